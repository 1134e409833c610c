#include "shell/ui/drag_table.hpp"

#include <QMouseEvent>
#include <algorithm>

namespace kestrin {

MultiDragDropTreeview::MultiDragDropTreeview(QWidget* parent) : QTreeWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setDragEnabled(false);  // our own drag, not the item-view drag and drop
  drag_timer_.setSingleShot(true);
  drag_timer_.setInterval(TIME_THRESHOLD_MS);
  connect(&drag_timer_, &QTimer::timeout, this, &MultiDragDropTreeview::enable_drag);
}

bool MultiDragDropTreeview::should_suppress_default_click(QMouseEvent* event) const {
  if (!clicked_row_) return false;
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
  return initial_selection_.contains(clicked_row_);
}

void MultiDragDropTreeview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  is_dragging_ = false;
  moved_ = false;
  clicked_row_ = itemAt(event->position().toPoint());
  initial_selection_ = selectedItems();
  if (clicked_row_) drag_timer_.start();
  if (should_suppress_default_click(event)) {
    setCurrentItem(clicked_row_, 0, QItemSelectionModel::NoUpdate);
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void MultiDragDropTreeview::enable_drag() {
  is_dragging_ = true;
  QList<QTreeWidgetItem*> block = initial_selection_;
  if (clicked_row_ && !block.contains(clicked_row_)) block.push_back(clicked_row_);
  clearSelection();
  for (auto* item : block) item->setSelected(true);
  drag_start_item_ = clicked_row_;
  emit drag_started();
}

void MultiDragDropTreeview::move_selection_onto(QTreeWidgetItem* target_item) {
  QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty() || !target_item) return;
  std::sort(selected.begin(), selected.end(),
            [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return indexOfTopLevelItem(a) < indexOfTopLevelItem(b); });
  int target = indexOfTopLevelItem(target_item);
  const int first = indexOfTopLevelItem(selected.front());
  const bool moving_down = target > first;
  if (moving_down && selected.size() > 1) target += 1;
  QTreeWidgetItem* current = currentItem();
  for (QTreeWidgetItem* item : selected) {
    takeTopLevelItem(indexOfTopLevelItem(item));
    // The position is the row's index after the move; beyond the end means the end.
    insertTopLevelItem(std::min(target, topLevelItemCount()), item);
    if (!moving_down) target += 1;
  }
  for (QTreeWidgetItem* item : selected) item->setSelected(true);
  if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  moved_ = true;
}

void MultiDragDropTreeview::mouseMoveEvent(QMouseEvent* event) {
  if (!is_dragging_ || !drag_start_item_) {
    if (drag_timer_.isActive()) return;  // no rubber-band selection while a hold may start a drag
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  QTreeWidgetItem* under = itemAt(event->position().toPoint());
  if (!under || under == drag_start_item_) return;
  move_selection_onto(under);
  drag_start_item_ = under;
}

void MultiDragDropTreeview::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_timer_.isActive()) {
    drag_timer_.stop();
    clicked_row_ = nullptr;
    initial_selection_.clear();
    QTreeWidget::mouseReleaseEvent(event);
    return;
  }
  const bool moved = moved_;
  is_dragging_ = false;
  drag_start_item_ = nullptr;
  moved_ = false;
  QTreeWidget::mouseReleaseEvent(event);
  if (moved) emit rows_reordered();
}

}  // namespace kestrin
