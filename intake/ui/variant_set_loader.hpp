#pragma once
// The variant set loader "모의고사 변형문제 불러오기": a two-list picker whose source is a variant set
// of the generation backend (grade, year, month). Its fetch lists the set's items; its import either
// saves the chosen items as a new workbook ("새로운 파일로 저장") or merges them into the open one
// ("현재 파일에 추가", through a kept copy of the set in the app-data folder).
//
// Downloads run off the UI thread, one action at a time; files are written on the UI thread after
// the answer has arrived, so a window closed mid-download writes nothing. A failure shows its box
// and leaves the window open; only an import that wrote closes it.
#include <QString>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include "intake/ui/two_list_picker.hpp"
#include "intake/variant_sets.hpp"
#include "intake/workbook_downloads.hpp"

class QComboBox;
class QPlainTextEdit;

namespace kestrin::intake {

// (No Q_OBJECT: its signals are the picker's, and the meta-object compiler does not read Hangul names.)
class LoadQuestions_변형문제 : public TwoListPicker {
 public:
  explicit LoadQuestions_변형문제(MainFrame& frame);

  QComboBox* grade_menu() const { return grade_; }
  QComboBox* year_menu() const { return year_; }
  QComboBox* month_menu() const { return month_; }
  QPlainTextEdit* target_line() const { return target_line_; }
  const std::vector<VariantSetEntry>& entries() const { return entries_; }
  const std::optional<QString>& last_fetched_file() const { return last_fetched_; }
  bool list_answered() const { return list_answered_; }

  void load_year_options_from_server();
  void update_year_options();
  void update_month_options();
  void on_grade_changed_left();
  void on_year_changed_left();
  // The file name of the menus' set ("23-3-g1.xlsx").
  QString chosen_file_name() const;
  void adjust_textbox_height();

  void on_fetch_button_click() override;
  void on_generate_set_button_click() override;

 private:
  void fetch_data_and_add_to_left_tree(const QString& file_name, VariantItems answer);
  void import_as_new_file(const QString& name, const QStringList& labels);
  void import_into_open_file(const QString& name, const QStringList& labels);
  void set_target_line();
  // Downloads the last fetched set again (busy meanwhile); on success and outside a run `write`
  // gets its bytes, else the failure is shown.
  void download_again(const QString& name, std::function<void(const std::string&)> write);
  void import_failed(const QString& text);
  void finish_import();

  std::vector<VariantSetEntry> entries_;
  bool list_answered_ = false;
  std::optional<QString> last_fetched_;
  QComboBox* grade_ = nullptr;
  QComboBox* year_ = nullptr;
  QComboBox* month_ = nullptr;
  QPlainTextEdit* target_line_ = nullptr;
};

}  // namespace kestrin::intake
