/*
 * Keeps preview rows under ids that stay fixed while positions shift, and swaps whole-table
 * snapshots for undo and redo. Row edits address rows by position. The edits save no snapshot
 * themselves, so a caller must save the state before an edit it wants to undo.
 */
#include "intake/preview_table.hpp"

#include <algorithm>

namespace kestrin::intake {

PreviewRows PreviewTable::rows() const {
  PreviewRows out;
  for (const auto& item : items_) out.push_back(item.row);
  return out;
}

void PreviewTable::replace_rows(const PreviewRows& rows) {
  items_.clear();
  for (const auto& row : rows) items_.push_back({next_id_++, row});
}

void PreviewTable::restore(const PreviewState& state) {
  items_ = state;
  // The counter only rises: restored ids 4 and 7 make it at least 8, so a later row cannot share
  // an id with a restored one.
  for (const auto& item : items_) next_id_ = std::max(next_id_, item.id + 1);
}

int PreviewTable::insert_at(int position) {
  position = std::clamp(position, 0, size());
  items_.insert(items_.begin() + position, PreviewItem{next_id_++, {}});
  return position;
}

int PreviewTable::insert_above(const std::vector<int>& selected) {
  if (selected.empty()) return insert_at(size());
  return insert_at(*std::min_element(selected.begin(), selected.end()));
}

int PreviewTable::insert_below(const std::vector<int>& selected) {
  if (selected.empty()) return insert_at(size());
  // Only the topmost selected row counts: selecting 2 and 5 inserts at 3.
  return insert_at(*std::min_element(selected.begin(), selected.end()) + 1);
}

void PreviewTable::delete_rows(const std::vector<int>& selected) {
  std::vector<int> sel;
  for (int i : selected)
    if (i >= 0 && i < size()) sel.push_back(i);
  std::sort(sel.begin(), sel.end());
  // Repeated indices would spoil the count compared with size() and erase a further row.
  sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
  if (!sel.empty() && static_cast<int>(sel.size()) == size()) {
    const PreviewItem last{items_[sel.back()].id, {}};
    items_ = {last};
    return;
  }
  // Erasing from the bottom keeps the smaller indices valid: of 1 and 3, row 3 goes first.
  for (auto it = sel.rbegin(); it != sel.rend(); ++it) items_.erase(items_.begin() + *it);
  if (items_.empty()) insert_at(0);
}

bool PreviewTable::set_cell(int row, int column, const QString& text) {
  if (row < 0 || row >= size() || column < 0 || column > 1) return false;
  (column == 0 ? items_[row].row.id : items_[row].row.passage) = text;
  return true;
}

QString PreviewTable::cell(int row, int column) const {
  if (row < 0 || row >= size() || column < 0 || column > 1) return {};
  return column == 0 ? items_[row].row.id : items_[row].row.passage;
}

void UndoManager1::save_state(const PreviewTable& table) {
  undo_stack_.push_back(table.items());
  redo_stack_.clear();
}

void UndoManager1::step(PreviewTable& table, std::vector<PreviewState>& from, std::vector<PreviewState>& to) {
  if (from.empty()) return;
  // The present rows must be saved before restore overwrites them; undo and redo differ only in
  // which stack they pass first.
  to.push_back(table.items());
  table.restore(from.back());
  from.pop_back();
  if (on_change_callback_) on_change_callback_();
}

void UndoManager1::undo(PreviewTable& table) { step(table, undo_stack_, redo_stack_); }
void UndoManager1::redo(PreviewTable& table) { step(table, redo_stack_, undo_stack_); }

}  // namespace kestrin::intake
