#pragma once
// The passage editor's preview rows ("대기열 미리보기") with their row ids, the hand edits of the
// row menu and the cell popup, and UndoManager1: snapshot undo and redo of these rows without
// write-back, running a change callback after every restore. No widgets; the window shows the rows.
#include <functional>
#include <vector>

#include "intake/passage_split.hpp"

namespace kestrin::intake {

struct PreviewItem {
  int id = 0;
  PreviewRow row;
  bool operator==(const PreviewItem&) const = default;
};
using PreviewState = std::vector<PreviewItem>;

class PreviewTable {
 public:
  const PreviewState& items() const { return items_; }
  PreviewRows rows() const;
  int size() const { return static_cast<int>(items_.size()); }
  // The split: every row replaced (new ids).
  void replace_rows(const PreviewRows& rows);
  // Undo/redo: the rows of a snapshot, with their ids.
  void restore(const PreviewState& state);
  // "행 삽입(위)" / "행 삽입(아래)": a blank row before / after the first selected row, at the end
  // with no selection. Returns the new row's position.
  int insert_above(const std::vector<int>& selected);
  int insert_below(const std::vector<int>& selected);
  // "행 삭제": every row selected leaves the last selected one blank; otherwise the selected rows go
  // (none when nothing is selected), and an emptied table gets one blank row.
  void delete_rows(const std::vector<int>& selected);
  // column 0 id, 1 passage; false when out of range.
  bool set_cell(int row, int column, const QString& text);
  QString cell(int row, int column) const;

 private:
  int insert_at(int position);
  PreviewState items_;
  int next_id_ = 1;
};

class UndoManager1 {
 public:
  explicit UndoManager1(std::function<void()> on_change_callback = {})
      : on_change_callback_(std::move(on_change_callback)) {}
  void save_state(const PreviewTable& table);
  void undo(PreviewTable& table);
  void redo(PreviewTable& table);
  const std::vector<PreviewState>& undo_stack() const { return undo_stack_; }
  const std::vector<PreviewState>& redo_stack() const { return redo_stack_; }

 private:
  void step(PreviewTable& table, std::vector<PreviewState>& from, std::vector<PreviewState>& to);
  std::vector<PreviewState> undo_stack_, redo_stack_;
  std::function<void()> on_change_callback_;
};

}  // namespace kestrin::intake
