/*
 * Declares two windows that reorder rows or sheets of a workbook. Both derive from ToolWindow, so
 * each is bound to the workbook open at its construction and inherits may_run() to check that
 * binding. The open_ functions are what install_workbook_tools() registers.
 */
#pragma once
// "지문번호 정렬 툴" (row sorts by passage id) and "유형순서 정렬 및 빈 시트 삭제 툴" (sheet order).
#include <QButtonGroup>

#include "shell/ui/tools/tool_window.hpp"

namespace kestrin {

class CombinedSortingApp : public ToolWindow {
  Q_OBJECT
 public:
  // Values start at 1, so the -1 that QButtonGroup::checkedId() returns with nothing checked
  // matches no method.
  enum Method { Ascending = 1, Descending = 2, QueueOrder = 3 };
  explicit CombinedSortingApp(MainFrame& frame);

  void execute_sorting_current();
  void execute_sorting_all();
  void update_buttons();
  void set_method(Method method);
  Method method() const;

  QPushButton* current_button() const { return current_button_; }
  QPushButton* all_button() const { return all_button_; }
  QButtonGroup* methods() const { return methods_; }

 private:
  QButtonGroup* methods_ = nullptr;
  QPushButton* current_button_ = nullptr;
  QPushButton* all_button_ = nullptr;
};

class ExcelSheetSortingApp : public ToolWindow {
  Q_OBJECT
 public:
  explicit ExcelSheetSortingApp(MainFrame& frame);
  void execute_sheet_sorting();
  QPushButton* run_button() const { return run_button_; }

 private:
  QPushButton* run_button_ = nullptr;
};

CombinedSortingApp* open_combined_sorting_app(MainFrame& frame);
ExcelSheetSortingApp* open_excel_sheet_sorting_app(MainFrame& frame);

}  // namespace kestrin
