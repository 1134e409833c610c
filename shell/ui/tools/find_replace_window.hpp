#pragma once
// "찾아 바꾸기" and "지문번호 일괄수정 툴": text replacement in the shown sheet or every sheet, and a
// text added before or after every passage id. Both stay open after a run.
#include <QButtonGroup>
#include <QPlainTextEdit>

#include "shell/core/tools/find_replace.hpp"
#include "shell/ui/tools/tool_window.hpp"

namespace kestrin {

class FindReplaceWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit FindReplaceWindow(MainFrame& frame);

  // "실행" with the window's choices.
  void run();
  // The choices as texts: the column ("전체", "지문번호", ...), the sheets ("현재유형"/"전체유형"),
  // the letter case ("구분 있음"/"구분 없음").
  void on_find_replace_confirm(const QString& find, const QString& replace, const QString& column_choice,
                               const QString& sheet_choice, const QString& case_choice);
  void find_replace_current_type(const FindReplaceSpec& spec);
  void find_replace_all_types(const FindReplaceSpec& spec);

  QPlainTextEdit* find_box() const { return find_box_; }
  QPlainTextEdit* replace_box() const { return replace_box_; }
  QPushButton* run_button() const { return run_button_; }
  QButtonGroup* column_group() const { return columns_; }
  QButtonGroup* sheet_group() const { return sheets_; }
  QButtonGroup* case_group() const { return case_; }

 private:
  QPlainTextEdit* find_box_ = nullptr;
  QPlainTextEdit* replace_box_ = nullptr;
  QPushButton* run_button_ = nullptr;
  QButtonGroup* columns_ = nullptr;
  QButtonGroup* sheets_ = nullptr;
  QButtonGroup* case_ = nullptr;
};

class PassageIdWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit PassageIdWindow(MainFrame& frame);

  void run();
  // where: "모든 지문번호 앞"/"모든 지문번호 뒤"; sheets: "전체유형"/"현재유형".
  void on_number_edit_confirm(const QString& text, const QString& where, const QString& sheet_choice);

  QPlainTextEdit* text_box() const { return text_box_; }
  QPushButton* run_button() const { return run_button_; }
  QButtonGroup* where_group() const { return where_; }
  QButtonGroup* sheet_group() const { return sheets_; }

 private:
  QPlainTextEdit* text_box_ = nullptr;
  QPushButton* run_button_ = nullptr;
  QButtonGroup* where_ = nullptr;
  QButtonGroup* sheets_ = nullptr;
};

FindReplaceWindow* open_find_replace_window(MainFrame& frame);
PassageIdWindow* open_number_edit_window(MainFrame& frame);

}  // namespace kestrin
