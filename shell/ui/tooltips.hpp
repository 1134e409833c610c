#pragma once
// Hover texts: ToolTip is shown and hidden by its owner at given screen positions; ToolTip유형설명
// shows itself after a delay while the pointer rests on its widget.
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kestrin {

// Point size of hover texts on this system.
int tooltip_point_size();

class ToolTip {
 public:
  explicit ToolTip(QWidget* widget);
  ~ToolTip();
  // Opens the tip at (x + 20, y + 20) unless one is shown or the text is empty.
  void show_tip(const QString& text, int x, int y);
  void hide_tip();
  QLabel* tip_window() const { return tip_window_; }

 protected:
  void open_at(const QString& text, int x, int y, int padding);
  QPointer<QWidget> widget_;
  QPointer<QLabel> tip_window_;
  QString default_font_;
};

// (No Q_OBJECT: it needs no signals, and the meta-object compiler does not read Hangul names.)
class ToolTip유형설명 : public QObject, public ToolTip {
 public:
  // Over a drop-down the tip also hides when its list opens and when an entry is picked; over any
  // widget, when the pointer leaves it, it hides, or its window loses the focus.
  ToolTip유형설명(QWidget* widget, QString tip_text, QString default_font = QStringLiteral("Arial"), int delay = 500);
  void schedule(const QPoint& global_pos);
  void cancel();
  void enter(const QPoint& global_pos);
  // Opens the tip at exactly (x, y).
  void show_tip(const QString& text, int x, int y);
  const QString& tip_text() const { return tip_text_; }
  int delay() const { return delay_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString tip_text_;
  int delay_;
  QTimer timer_;
  QPoint enter_pos_;
};

}  // namespace kestrin
