#pragma once
// A table (a flat tree view over a row model) with multi-row selection whose selected rows are
// dragged into a new order after the pointer has been held down for 200 ms. A quick click on a
// row that is already selected keeps the whole selection.
//
// The hold keeps rows as persistent indices, so a rebuild of the model during the hold (a run's
// reload, an undo) cannot leave it pointing at freed rows; a model reset cancels a pending hold
// or drag outright. Rows move through the model's moveRows.
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>
#include <vector>

namespace kestrin {

class MultiDragDropTreeview : public QTreeView {
  Q_OBJECT
 public:
  static constexpr int TIME_THRESHOLD_MS = 200;
  explicit MultiDragDropTreeview(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  bool is_dragging() const { return is_dragging_; }
  bool hold_pending() const { return drag_timer_.isActive(); }
  int row_count() const { return model() ? model()->rowCount() : 0; }
  // The selected rows, in table order.
  std::vector<int> selected_row_numbers() const;
  // Moves the selected rows as one drag step onto `target_row` (the algorithm of a drag motion).
  void move_selection_onto(int target_row);

 signals:
  // The hold time passed: a drag of the selection begins.
  void drag_started();
  // After a drag that moved rows, when the button is released.
  void rows_reordered();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool should_suppress_default_click(QMouseEvent* event) const;
  void enable_drag();
  void cancel_hold();
  void select_row_numbers(const std::vector<int>& rows);

  QPersistentModelIndex clicked_row_;
  // The row of the last press kept from the view as a drag's possible start (a selected row): the
  // view did not see that press, so a double-click on the row is taken here.
  QPersistentModelIndex held_press_row_;
  std::vector<QPersistentModelIndex> initial_selection_;
  QTimer drag_timer_;
  bool is_dragging_ = false;
  bool moved_ = false;
  QPersistentModelIndex drag_start_row_;
};

}  // namespace kestrin
