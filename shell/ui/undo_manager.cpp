#include "shell/ui/undo_manager.hpp"

#include <algorithm>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

TableState UndoManager::current_state() const {
  return {app_state().excel_file().value_or(""), main_frame_.get_sheetname().toStdString(), main_frame_.whole_rows()};
}

void UndoManager::save_state() {
  undo_stack_.push_back(current_state());
  redo_stack_.clear();
}

void UndoManager::save_state(const WholeRows& rows) {
  TableState state = current_state();
  state.rows = rows;
  undo_stack_.push_back(std::move(state));
  redo_stack_.clear();
}

void UndoManager::drop_last_state() {
  if (!undo_stack_.empty()) undo_stack_.pop_back();
}

void UndoManager::clear() {
  undo_stack_.clear();
  redo_stack_.clear();
}

namespace {
template <typename Pred>
void erase_states(std::vector<TableState>& stack, Pred dropped) {
  stack.erase(std::remove_if(stack.begin(), stack.end(), dropped), stack.end());
}
}  // namespace

void UndoManager::drop_sheet(const std::string& workbook, const std::string& sheet) {
  auto dropped = [&](const TableState& s) { return s.workbook == workbook && s.sheet == sheet; };
  erase_states(undo_stack_, dropped);
  erase_states(redo_stack_, dropped);
}

void UndoManager::drop_workbook(const std::string& workbook, const std::vector<std::string>& kept) {
  auto dropped = [&](const TableState& s) {
    return s.workbook == workbook && std::find(kept.begin(), kept.end(), s.sheet) == kept.end();
  };
  erase_states(undo_stack_, dropped);
  erase_states(redo_stack_, dropped);
}

bool UndoManager::restore(const TableState& state) {
  const std::string open = app_state().excel_file().value_or("");
  if (state.workbook != open) {
    app_logger().warning("되돌릴 내용이 다른 파일의 것이라 건너뜁니다: " + state.workbook);
    return false;
  }
  if (!open.empty()) {
    std::vector<std::string> names;
    if (!read_sheet_names(open, names) || std::find(names.begin(), names.end(), state.sheet) == names.end()) {
      app_logger().warning("되돌릴 시트가 더 이상 없어 건너뜁니다: " + state.sheet);
      return false;
    }
  }
  const QString sheet = QString::fromStdString(state.sheet);
  main_frame_.set_whole_rows(state.rows);
  main_frame_.show_loaded_sheet(sheet);
  main_frame_.on_treeview_change();
  if (!open.empty()) main_frame_.save_treeview_to_excel(QString::fromStdString(open), sheet);
  return true;
}

bool UndoManager::step(std::vector<TableState>& from, std::vector<TableState>& to) {
  // States that cannot be restored any more are dropped, each with a log line, and write nothing.
  while (!from.empty()) {
    TableState state = std::move(from.back());
    from.pop_back();
    TableState now = current_state();
    if (restore(state)) {
      to.push_back(std::move(now));
      return true;
    }
  }
  return false;
}

void UndoManager::undo() {
  if (main_frame_.refuse_edit_while_processing()) return;
  step(undo_stack_, redo_stack_);
}

void UndoManager::redo() {
  if (main_frame_.refuse_edit_while_processing()) return;
  step(redo_stack_, undo_stack_);
}

}  // namespace kestrin
