#pragma once
// Snapshot undo and redo of the main table. Each state remembers the workbook and the sheet it was
// taken on; restoring writes the rows back into exactly that sheet of that workbook, and only while
// that sheet still holds what the table's change left there (a digest read back from the file,
// shell/core/file_check.hpp: the same look a generation pass takes before each save), so nothing another writer put there since, a program outside or a tool that did not report
// itself, is ever written over.
//
// A change that deleted or inserted rows keeps them with its state (RowStep): the sheet's features
// (tables, validations, merges, hyperlinks, notes, pictures...) then follow the undo as they
// followed the change, by the same rule (the opposite change), and what the change took that the
// rule cannot give back (the deleted rows' own features, a range whose edge row went) is kept as
// stored and put back; redo makes the change again.
//
// States hold their rows as shared pieces (shell/core/shared_rows.hpp): a state shares every row
// that did not change with the state before it, so the stacks, which have no limit, grow with
// what changed and not with the length of the table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/shared_rows.hpp"
#include "shell/core/whole_rows.hpp"

namespace kestrin {

class MainFrame;

// The rows a change of the table deleted or inserted, in the order made, with what the sheet's
// features lost to them that the opposite changes would not give back (xlsx::RowFeatures). Undo
// of the change is the opposite changes, last first, with those features put back; redo is the
// changes again.
struct RowStep {
  std::vector<xlsx::RowChange> changes;
  xlsx::RowFeatures taken;
  bool empty() const { return changes.empty(); }
  // The opposite changes, last first, and the features to put back after each.
  std::vector<xlsx::RowChange> undo_changes() const;
  xlsx::RowFeatures undo_put_back() const;
};

struct TableState {
  std::string workbook;  // "" for a new document without a file
  std::string sheet;     // 기억할시트이름
  SharedRows rows;       // whole, every cell with its kind
  // The digest of what `sheet` of `workbook` held once the change that this state undoes was
  // written: the digest of `rows` when the state is taken (a change that writes nothing leaves the
  // sheet so), then that of the rows the change wrote. None when not known; such a state is never
  // written into a file.
  std::optional<std::uint64_t> left;
  // On the undo stack: the rows the change this state undoes deleted or inserted. On the redo
  // stack: the same rows, which its redo deletes or inserts again.
  RowStep step;
  // Not empty: no state but the place of states another writer made stale (drop_sheet): the
  // sheets they were taken on and what wrote there, said when the step finds nothing to restore.
  std::string gone_because;
  bool is_gone_note() const { return !gone_because.empty(); }
};

class UndoManager {
 public:
  explicit UndoManager(MainFrame& main_frame) : main_frame_(main_frame) {}
  void save_state();
  // The same, for rows the table held a moment ago (a drag snapshots at its start).
  void save_state(const WholeRows& rows);
  // Drops the newest snapshot (a change that could not be written). The change wrote nothing, so
  // the redo states the snapshot set aside come back.
  void drop_last_state();
  // The change made after the newest snapshot wrote `rows` into `sheet` of `workbook`: that
  // snapshot's undo may write over these rows, and over nothing else. `step`: the rows that change
  // deleted or inserted, which the undo inserts or deletes again (the sheet's features follow).
  void change_written(const std::string& workbook, const std::string& sheet, const WholeRows& rows,
                      const RowStep& step = {});
  // The same for a change that wrote the snapshot's rows in the order `from` (a sort: the row now
  // at i stood at from[i]), each as it was.
  void change_written_reordered(const std::string& workbook, const std::string& sheet, const std::vector<int>& from,
                                const RowStep& step);
  // Both refuse while a run holds the workbook (the "Error" box; the stacks stay as they are).
  // Before a state is written, the sheet it goes into is read back from the file: when it no longer
  // holds what the table left there, every state of that sheet leaves both stacks, one log line
  // says so and nothing is written. States another writer made stale are passed over: when
  // nothing is left to restore, a box says why nothing was undone (or redone); when an older state
  // is restored instead, one log line names the sheets passed over. A state whose save fails
  // (the file refuses it) stays where it was, and the table shows the sheet as the file holds it.
  // What a step takes from its sheet goes on the other stack,
  // whatever sheet the table shows: a redo brings back what the undo took, and the reverse.
  void undo();
  void redo();
  void clear();
  bool empty() const { return undo_stack_.empty() && redo_stack_.empty(); }
  // Another writer than the table's own recorded edits (a run's item, a workbook tool, an import)
  // changed `sheet` of `workbook`: the states of that sheet leave both stacks, so no undo or redo
  // writes an older state over what that writer wrote. States of other sheets stay. (The check
  // before each write keeps a writer that does not call this harmless too; the call keeps the
  // stacks short.) `by` says what wrote, as the box says it ("문제 출제로": "... 시트가 마지막 편집
  // 뒤에 문제 출제로 바뀌어"); where the newest dropped state stood, a note keeps it for undo. An
  // empty `by` leaves no note (the caller says why itself).
  void drop_sheet(const std::string& workbook, const std::string& sheet, const std::string& by = kOtherWriter);
  // The same for every sheet of `workbook` except those named in `kept`.
  void drop_workbook(const std::string& workbook, const std::vector<std::string>& kept = {},
                     const std::string& by = kOtherWriter);
  static constexpr const char* kOtherWriter = "다른 작업으로";
  static constexpr const char* kRunWriter = "문제 출제로";
  const std::vector<TableState>& undo_stack() const { return undo_stack_; }
  const std::vector<TableState>& redo_stack() const { return redo_stack_; }

 private:
  // The table's rows with the sheet the selector shows, sharing what they can with the rows of
  // the last state made.
  TableState current_state();
  void push_state(TableState state);
  // Puts a state's rows into the table and, with a workbook open, writes them into its sheet,
  // with the rows of its step inserted or deleted again (undoing: the opposite of the step);
  // true when that write succeeded (or there is no file to write).
  // `held`: the state's sheet as the file holds it, when the table does not show it.
  bool restore(const TableState& state, bool undoing, std::optional<WholeRows> held);
  bool step(std::vector<TableState>& from, std::vector<TableState>& to, bool undoing);
  // Drops the states `dropped` picks from both stacks, leaving one note per stack where the
  // newest of them stood (none when `by` is empty).
  template <typename Pred>
  void drop_states(Pred dropped, const std::string& why);
  MainFrame& main_frame_;
  std::vector<TableState> undo_stack_, redo_stack_;
  // The redo states a new snapshot cleared, until its change is written (then they go) or dropped
  // (then they come back).
  std::vector<TableState> redo_set_aside_;
  SharedRows recent_;  // the rows of the last state made or change written, to share with
};

}  // namespace kestrin
