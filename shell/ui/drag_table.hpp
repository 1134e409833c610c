#pragma once
// A table (rows of a flat tree) with multi-row selection whose selected rows are dragged into a
// new order after the pointer has been held down for 200 ms. A quick click on a row that is
// already selected keeps the whole selection.
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

namespace kestrin {

class MultiDragDropTreeview : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr int TIME_THRESHOLD_MS = 200;
  explicit MultiDragDropTreeview(QWidget* parent = nullptr);

  bool is_dragging() const { return is_dragging_; }
  // Moves the selected rows as one drag step onto `target_row` (the algorithm of a drag motion).
  void move_selection_onto(QTreeWidgetItem* target_row);

 signals:
  // The hold time passed: a drag of the selection begins.
  void drag_started();
  // After a drag that moved rows, when the button is released.
  void rows_reordered();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool should_suppress_default_click(QMouseEvent* event) const;
  void enable_drag();

  QTreeWidgetItem* clicked_row_ = nullptr;
  QList<QTreeWidgetItem*> initial_selection_;
  QTimer drag_timer_;
  bool is_dragging_ = false;
  bool moved_ = false;
  QTreeWidgetItem* drag_start_item_ = nullptr;
};

}  // namespace kestrin
