#pragma once
// "현재 파일에서 지문 전체 삭제 툴": deletes the rows of chosen passage ids from every sheet.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>

#include "shell/ui/tools/tool_window.hpp"

namespace kestrin {

class ExcelDeleteAppCurrent : public ToolWindow {
  Q_OBJECT
 public:
  explicit ExcelDeleteAppCurrent(MainFrame& frame);

  void fetch_from_waiting_sheet();
  void execute_delete();
  void perform_deletion(const std::vector<std::string>& ids);

  // The confirmation before a deletion: given the dialog's text, true to go on. Tests replace it;
  // by default it runs the modal dialog of make_deletion_confirm_dialog.
  std::function<bool(const QString& text)> confirm;

  QPlainTextEdit* delete_list() const { return delete_list_; }
  QCheckBox* exclude_waiting() const { return exclude_waiting_var_; }
  QPushButton* fetch_button() const { return fetch_button_; }
  QPushButton* delete_button() const { return delete_button_; }
  QLabel* label() const { return label_; }
  static QString placeholder_text();

 private:
  QLabel* label_ = nullptr;
  QPlainTextEdit* delete_list_ = nullptr;
  QCheckBox* exclude_waiting_var_ = nullptr;
  QPushButton* fetch_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
};

// The text of the confirmation: the two warning lines, an empty line and the ids, one per line.
QString deletion_confirm_text(const std::vector<std::string>& ids, bool exclude_queue);

// The modal "경고" dialog: its text scrolls inside a box that never grows past the screen, over the
// buttons "취소" (reject) and "확인" (accept).
QDialog* make_deletion_confirm_dialog(QWidget* parent, const QString& text);

ExcelDeleteAppCurrent* open_excel_deleteapp_current(MainFrame& frame);

}  // namespace kestrin
