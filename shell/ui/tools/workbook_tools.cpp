/*
 * Connects tool names to the functions that open their windows. install_workbook_tools() stores
 * one closure per tool in the frame's openers, and a window is built only when its closure is
 * called. Whoever looks up an opener must use the same key.
 */
#include "shell/ui/tools/workbook_tools.hpp"

#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/find_replace_window.hpp"
#include "shell/ui/tools/merger_window.hpp"
#include "shell/ui/tools/passage_delete_window.hpp"
#include "shell/ui/tools/sheet_tool_windows.hpp"
#include "shell/ui/tools/sorting_windows.hpp"

namespace kestrin {

void install_workbook_tools(MainFrame& frame) {
  // The closures copy this pointer, so they may be called only while the frame exists.
  MainFrame* f = &frame;
  frame.openers["find_replace"] = [f] { open_find_replace_window(*f); };
  frame.openers["passage_id_tool"] = [f] { open_number_edit_window(*f); };
  frame.openers["delete_sheet_tool"] = [f] { open_excel_sheet_delete_app(*f); };
  frame.openers["create_sheet_tool"] = [f] { open_excel_sheet_create_app(*f); };
  frame.openers["rename_sheet_tool"] = [f] { open_excel_sheet_rename_app(*f); };
  frame.openers["delete_passage_tool"] = [f] { open_excel_deleteapp_current(*f); };
  frame.openers["row_sort_tool"] = [f] { open_combined_sorting_app(*f); };
  frame.openers["sheet_sort_tool"] = [f] { open_excel_sheet_sorting_app(*f); };
  frame.openers["merge_excel_files"] = [f] { open_excel_merger(*f); };
}

}  // namespace kestrin
