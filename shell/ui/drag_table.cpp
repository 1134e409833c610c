#include "shell/ui/drag_table.hpp"

#include <QMouseEvent>
#include <algorithm>

namespace kestrin {

MultiDragDropTreeview::MultiDragDropTreeview(QWidget* parent) : QTreeView(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setDragEnabled(false);  // our own drag, not the item-view drag and drop
  drag_timer_.setSingleShot(true);
  drag_timer_.setInterval(TIME_THRESHOLD_MS);
  connect(&drag_timer_, &QTimer::timeout, this, &MultiDragDropTreeview::enable_drag);
}

void MultiDragDropTreeview::setModel(QAbstractItemModel* m) {
  if (model()) disconnect(model(), &QAbstractItemModel::modelAboutToBeReset, this, nullptr);
  QTreeView::setModel(m);
  if (m) connect(m, &QAbstractItemModel::modelAboutToBeReset, this, &MultiDragDropTreeview::cancel_hold);
}

void MultiDragDropTreeview::cancel_hold() {
  drag_timer_.stop();
  clicked_row_ = QPersistentModelIndex();
  initial_selection_.clear();
  drag_start_row_ = QPersistentModelIndex();
  is_dragging_ = false;
  moved_ = false;
}

std::vector<int> MultiDragDropTreeview::selected_row_numbers() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void MultiDragDropTreeview::select_row_numbers(const std::vector<int>& rows) {
  QItemSelection selection;
  for (int r : rows) selection.select(model()->index(r, 0), model()->index(r, model()->columnCount() - 1));
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool MultiDragDropTreeview::should_suppress_default_click(QMouseEvent* event) const {
  if (!clicked_row_.isValid()) return false;
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
  return std::any_of(initial_selection_.begin(), initial_selection_.end(),
                     [&](const QPersistentModelIndex& i) { return i.row() == clicked_row_.row(); });
}

void MultiDragDropTreeview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !model()) {
    QTreeView::mousePressEvent(event);
    return;
  }
  is_dragging_ = false;
  moved_ = false;
  const QModelIndex at = indexAt(event->position().toPoint());
  clicked_row_ = at.isValid() ? model()->index(at.row(), 0) : QModelIndex();
  initial_selection_.clear();
  for (int r : selected_row_numbers()) initial_selection_.emplace_back(model()->index(r, 0));
  if (clicked_row_.isValid()) drag_timer_.start();
  if (should_suppress_default_click(event)) {
    held_press_row_ = clicked_row_;
    selectionModel()->setCurrentIndex(clicked_row_, QItemSelectionModel::NoUpdate);
    event->accept();
    return;
  }
  held_press_row_ = QPersistentModelIndex();
  QTreeView::mousePressEvent(event);
}

// The view emits a double-click only on the row of the press it saw last. A press on a selected
// row is kept from it (a drag may start there), so after the table was reloaded under a row still
// selected (a save over another program's change) it has no press of its own: the double-click
// on that row is emitted here, as the view would.
void MultiDragDropTreeview::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at.isValid() && held_press_row_.isValid() &&
      held_press_row_.row() == at.row()) {
    held_press_row_ = QPersistentModelIndex();
    event->accept();
    emit doubleClicked(at);
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
}

void MultiDragDropTreeview::enable_drag() {
  if (!clicked_row_.isValid()) return;  // the row went away during the hold
  std::vector<int> block;
  for (const auto& i : initial_selection_)
    if (i.isValid()) block.push_back(i.row());
  if (std::find(block.begin(), block.end(), clicked_row_.row()) == block.end()) block.push_back(clicked_row_.row());
  select_row_numbers(block);
  is_dragging_ = true;
  drag_start_row_ = clicked_row_;
  emit drag_started();
}

void MultiDragDropTreeview::move_selection_onto(int target) {
  std::vector<int> selected = selected_row_numbers();
  if (selected.empty() || target < 0 || target >= row_count()) return;
  const bool moving_down = target > selected.front();
  if (moving_down && selected.size() > 1) target += 1;
  // Persistent indices follow the rows while they move.
  std::vector<QPersistentModelIndex> rows;
  for (int r : selected) rows.emplace_back(model()->index(r, 0));
  const QPersistentModelIndex current = currentIndex();
  for (const auto& row : rows) {
    const int from = row.row();
    // The position is the row's index after the move; beyond the end means the end.
    const int to = std::min(target, row_count() - 1);
    if (from != to) model()->moveRows({}, from, 1, {}, to > from ? to + 1 : to);
    if (!moving_down) target += 1;
  }
  std::vector<int> now;
  for (const auto& row : rows) now.push_back(row.row());
  select_row_numbers(now);
  if (current.isValid()) selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  moved_ = true;
}

void MultiDragDropTreeview::mouseMoveEvent(QMouseEvent* event) {
  if (!is_dragging_ || !drag_start_row_.isValid()) {
    if (drag_timer_.isActive()) return;  // no rubber-band selection while a hold may start a drag
    QTreeView::mouseMoveEvent(event);
    return;
  }
  const QModelIndex under = indexAt(event->position().toPoint());
  if (!under.isValid() || under.row() == drag_start_row_.row()) return;
  move_selection_onto(under.row());
  drag_start_row_ = model()->index(under.row(), 0);
}

void MultiDragDropTreeview::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_timer_.isActive()) {
    drag_timer_.stop();
    clicked_row_ = QPersistentModelIndex();
    initial_selection_.clear();
    QTreeView::mouseReleaseEvent(event);
    return;
  }
  const bool moved = moved_;
  is_dragging_ = false;
  drag_start_row_ = QPersistentModelIndex();
  moved_ = false;
  QTreeView::mouseReleaseEvent(event);
  if (moved) emit rows_reordered();
}

}  // namespace kestrin
