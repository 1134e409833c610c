#pragma once
// Snapshot undo and redo of the main table. Each state remembers the workbook and the sheet it was
// taken on; restoring writes the rows back into exactly that sheet of that workbook.
#include <string>
#include <vector>

#include "shell/core/whole_rows.hpp"

namespace kestrin {

class MainFrame;

struct TableState {
  std::string workbook;  // "" for a new document without a file
  std::string sheet;     // 기억할시트이름
  WholeRows rows;        // whole, every cell with its kind
};

class UndoManager {
 public:
  explicit UndoManager(MainFrame& main_frame) : main_frame_(main_frame) {}
  void save_state();
  // The same, for rows the table held a moment ago (a drag snapshots at its start).
  void save_state(const WholeRows& rows);
  // Drops the newest snapshot (a change that could not be written).
  void drop_last_state();
  // Both refuse while a run holds the workbook (the "Error" box; the stacks stay as they are).
  void undo();
  void redo();
  void clear();
  // Another writer than the table's own recorded edits (a run's item, a workbook tool, an import)
  // changed `sheet` of `workbook`: the states of that sheet leave both stacks, so no undo or redo
  // writes an older state over what that writer wrote. States of other sheets stay.
  void drop_sheet(const std::string& workbook, const std::string& sheet);
  // The same for every sheet of `workbook` except those named in `kept`.
  void drop_workbook(const std::string& workbook, const std::vector<std::string>& kept = {});
  const std::vector<TableState>& undo_stack() const { return undo_stack_; }
  const std::vector<TableState>& redo_stack() const { return redo_stack_; }

 private:
  TableState current_state() const;
  // Restores a state; false (logged) when its workbook is not the open one or its sheet is gone.
  bool restore(const TableState& state);
  bool step(std::vector<TableState>& from, std::vector<TableState>& to);
  MainFrame& main_frame_;
  std::vector<TableState> undo_stack_, redo_stack_;
};

}  // namespace kestrin
