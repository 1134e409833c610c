#pragma once
// The make-questions window "문제 유형 선택": three tabs ("문제출제", "자료제작", "실전모의") over the
// selection model of MakeQuestions. Every control shows the model's state and hands each user
// action to it; what the rules decide comes back to the controls through refresh().
#include <QDialog>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generation/selection/selection_model.hpp"
#include "shell/ui/async_task.hpp"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kestrin {

class MakeQuestions;
class ToolTip유형설명;

class MakeQuestionsWindow : public QDialog {
 public:
  MakeQuestionsWindow(MakeQuestions& host, QWidget* parent);
  ~MakeQuestionsWindow() override;

  // Shows the model's state in every control.
  void refresh();
  // The opening's reads are in (or the boxes took the queue's ids): the boxes show the model's
  // text and the controls that waited for them take input again.
  void show_queue_ids();
  // "대기열 가져오기" of a tab: the queue sheet's ids read off the UI thread, then the box filled
  // (see MakeQuestionsModel::fetch_from_waiting_sheet). Meanwhile the box and its buttons are
  // disabled and no submission is taken; the button starts no second read.
  void fetch_queue_ids(SelectionTab tab);
  // Whether the window takes a submission: the opening's reads are in and no box waits.
  bool ready() const;
  // "수동출제" waits (disabled) while its press counts the queue.
  void set_manual_waiting(bool on);
  // "출제 시작" and Control-Return (Command-Return on macOS).
  void submit_selections();
  // "취소", Escape and the close box: stores the state, then closes.
  void cancel_select();
  // Closes without storing anything.
  void finish();

  // ---- controls, for tests ---------------------------------------------------------------------
  QTabWidget* tabs() const { return tabs_; }
  // A Normal or Hard box of 문제출제 / 자료제작, or a 고난도 box of 실전모의 ("<type>_Hard").
  QCheckBox* tick_box(SelectionTab tab, const std::string& key) const;
  QLineEdit* count_entry(const std::string& type) const;
  QLineEdit* total_entry() const { return total_; }
  QLineEdit* sum_field() const { return sum_; }
  QLineEdit* passage_count_field() const { return passage_count_; }
  // The tab's passage-id box, filled with the model's text (a tab not shown yet fills it now).
  QPlainTextEdit* passage_box(SelectionTab tab);
  QCheckBox* remember_box(SelectionTab tab) const { return remember_[index(tab)]; }
  // The '함께 출제' box of `group` in the bottom bar of `shown_on`.
  QCheckBox* group_box(SelectionTab shown_on, SelectionTab group) const {
    return groups_[index(shown_on)][index(group)];
  }
  QPushButton* submit_button(SelectionTab tab) const { return submit_[index(tab)]; }
  QPushButton* cancel_button(SelectionTab tab) const { return cancel_[index(tab)]; }
  QComboBox* preset_list(SelectionTab tab) const { return preset_lists_[index(tab)]; }
  QLineEdit* preset_name_entry(SelectionTab tab) const { return preset_names_[index(tab)]; }
  // The n-th button with this text on a tab.
  QPushButton* button(SelectionTab tab, const QString& text, int nth = 0) const;

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static int index(SelectionTab tab) { return static_cast<int>(tab); }

  static QGridLayout* type_grid(QWidget* list);
  QWidget* new_tab_page(int index, QVBoxLayout*& v, QHBoxLayout*& top);
  QWidget* finish_list_tab(QWidget* page, QVBoxLayout* v, QHBoxLayout* top, QVBoxLayout* right, QWidget* list,
                           SelectionTab tab);
  QWidget* build_question_tab();
  QWidget* build_material_tab();
  QWidget* build_mock_tab();
  QWidget* build_box_column(SelectionTab tab, int box_width, int box_height, const QString& placeholder,
                            const QString& remember_text);
  QWidget* build_bottom_bar(SelectionTab tab);
  QLabel* type_label(const std::string& type, const char* background);
  QPushButton* make_button(const QString& text, int point_size, bool bold, const char* face, const char* text_colour);
  QCheckBox* make_tick(const QString& text, int point_size, bool bold);
  void add_tick(SelectionTab tab, const std::string& key, QCheckBox* box);

  void refresh_ticks();
  void refresh_boxes();
  void fill_box(int tab);
  void refresh_groups();
  void refresh_counts();
  void refresh_presets();
  void refresh_passage_count();
  void refresh_sum();
  // Disables what acts on the queue's ids while a box waits for them (see ready()).
  void refresh_waiting();
  void show_notice(const Notice& notice);
  void on_box_edited(SelectionTab tab);
  void on_total_edited(const QString& text);

  MakeQuestions& host_;
  MakeQuestionsModel& model_;
  QString family_;
  bool finished_ = false;
  bool refreshing_ = false;
  std::mt19937 rng_;

  QTabWidget* tabs_ = nullptr;
  std::array<std::map<std::string, QCheckBox*>, kSelectionTabCount> ticks_;
  std::map<std::string, QLineEdit*> counts_;
  QLineEdit* total_ = nullptr;
  QLineEdit* sum_ = nullptr;
  QLineEdit* passage_count_ = nullptr;
  std::array<QPlainTextEdit*, kSelectionTabCount> boxes_{};
  std::array<bool, kSelectionTabCount> box_filled_{};  // the box holds the model's text
  std::array<QString, kSelectionTabCount> placeholders_;
  std::array<QCheckBox*, kSelectionTabCount> remember_{};
  std::array<std::array<QCheckBox*, kSelectionTabCount>, kSelectionTabCount> groups_{};
  std::array<QPushButton*, kSelectionTabCount> fetch_{};
  std::array<QPushButton*, kSelectionTabCount> clear_{};
  std::array<OneReadAtATime, kSelectionTabCount> fetches_;
  QPushButton* manual_ = nullptr;
  bool manual_waits_ = false;
  std::vector<QPushButton*> marking_options_;  // "옵션" of the types whose passages are marked
  std::array<QPushButton*, kSelectionTabCount> submit_{};
  std::array<QPushButton*, kSelectionTabCount> cancel_{};
  std::array<QComboBox*, kSelectionTabCount> preset_lists_{};
  std::array<QLineEdit*, kSelectionTabCount> preset_names_{};
  std::array<QWidget*, kSelectionTabCount> tab_pages_{};
  std::vector<std::unique_ptr<ToolTip유형설명>> tooltips_;
};

}  // namespace kestrin
