#pragma once
// The past-exam question loader "모의고사 원본문제 불러오기": a two-list picker whose source is a
// yearly exam workbook of the generation backend, taken as one whole exam (grade, year, month) or
// as every question of one exam type in a grade and year. Chosen questions go into a new set
// sheet "기출문제세트N" or an existing one of the open workbook (intake/past_exam_sets.hpp).
//
// Every download runs off the UI thread, one action at a time; the workbook is written on the UI
// thread after the answers have arrived, so a window closed mid-download writes nothing. A month
// answer for an earlier year or grade is dropped. Failures show their boxes and leave the window
// open; only an import that wrote closes it.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "intake/past_exam_sets.hpp"
#include "intake/ui/two_list_picker.hpp"

class QButtonGroup;
class QComboBox;
class QRadioButton;

namespace kestrin::intake {

// (No Q_OBJECT: its signals are the picker's, and the meta-object compiler does not read Hangul names.)
class DragDropDialogTK : public TwoListPicker {
 public:
  explicit DragDropDialogTK(MainFrame& frame);
  ~DragDropDialogTK() override;

  // --- the source column ----------------------------------------------------------------------
  QRadioButton* whole_exam_radio() const { return whole_radio_; }
  QRadioButton* by_type_radio() const { return type_radio_; }
  QComboBox* grade_menu_left() const { return grade_left_; }
  QComboBox* year_menu_left() const { return year_left_; }
  QComboBox* month_menu() const { return month_; }
  QComboBox* grade_menu_right() const { return grade_right_; }
  QComboBox* year_menu_right() const { return year_right_; }
  QComboBox* type_menu() const { return type_; }
  // The import target's menu of set sheets ("기존 세트 없음" when there are none).
  QComboBox* set_menu() const { return set_menu_; }
  // Both year lists answered (or failed) and the months shown for the first.
  bool years_shown() const { return left_years_shown_ && right_years_shown_; }
  // How many month refreshes have shown their result (tests wait on it).
  int months_shown() const { return months_shown_; }
  // The sort buttons: 0/1 rate down/up above the candidates; 2/3 id down/up, 4/5 rate down/up
  // above the chosen list.
  QPushButton* sort_button(int i) const { return sort_buttons_[i]; }

  void on_radio_toggle();
  void load_year_options_from_server();
  void load_year_options_for_right();
  void on_year_changed_left();
  void on_grade_changed_left();
  QString get_current_grade_left() const;
  QString get_current_grade_right() const;
  void update_month_options(const QString& year, const QString& grade_code);
  void reorder_tree(PickerListModel* list, SortKey key, bool ascending);
  void select_all_left_tree();
  void select_all_right_tree();
  // Both lists' columns at 50, 25 and 25 % of the candidate list's width.
  void update_column_widths(int candidate_width);
  void on_set_generation_toggle();
  // Choosing an entry of the set menu chooses "기존 세트에 추가".
  void 기존세트에추가체크();
  QStringList get_existing_sets() const;

  void on_fetch_button_click() override;
  void on_generate_set_button_click() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Fills a year menu from "/list_excel_files" ("2024", "2023" when none come), then runs `then`.
  void fill_year_menu(QComboBox* menu, std::function<void()> then);
  void fetch_data_and_add_to_left_tree(CandidateFetch answer);
  void add_item_to_left_tree(const ListRow& row, const QString& hover);
  void write_collected(Collection collection, ImportTarget target);
  void update_sheet_selector(const QString& sheet);
  void fill_set_menu(const QStringList& sets);
  void build_source_column();
  void build_sort_strips();

  QButtonGroup* mode_group_ = nullptr;
  QRadioButton* whole_radio_ = nullptr;
  QRadioButton* type_radio_ = nullptr;
  QComboBox* grade_left_ = nullptr;
  QComboBox* year_left_ = nullptr;
  QComboBox* month_ = nullptr;
  QComboBox* grade_right_ = nullptr;
  QComboBox* year_right_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* set_menu_ = nullptr;
  QPushButton* sort_buttons_[6] = {};
  unsigned month_request_ = 0;  // the newest month refresh; older answers are dropped
  int months_shown_ = 0;
  bool left_years_shown_ = false;
  bool right_years_shown_ = false;
  // Set when the window goes, so an import's remaining downloads are not started.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kestrin::intake
