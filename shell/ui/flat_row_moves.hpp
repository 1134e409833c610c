#pragma once
// moveRows for flat table models that keep their rows in a vector: checks the arguments the way
// QAbstractItemModel asks (no parents, a real move), then moves the block between the model's
// beginMoveRows and endMoveRows, which the model passes in because they are protected.
#include <QModelIndex>
#include <algorithm>

namespace kestrin {

// begin(first, last, destination) -> bool wraps beginMoveRows; end() wraps endMoveRows.
template <class Rows, class Begin, class End>
bool move_flat_rows(Rows& rows, const QModelIndex& source_parent, int source_row, int count,
                    const QModelIndex& destination_parent, int destination_child, Begin begin, End end) {
  const int n = static_cast<int>(rows.size());
  if (source_parent.isValid() || destination_parent.isValid() || count <= 0 || source_row < 0 ||
      source_row + count > n || destination_child < 0 || destination_child > n)
    return false;
  if (destination_child >= source_row && destination_child <= source_row + count) return false;  // no move
  if (!begin(source_row, source_row + count - 1, destination_child)) return false;
  auto first = rows.begin() + source_row, last = first + count;
  if (destination_child < source_row)
    std::rotate(rows.begin() + destination_child, first, last);
  else
    std::rotate(first, last, rows.begin() + destination_child);
  end();
  return true;
}

}  // namespace kestrin
