#include "options/ui/wheel_rule.hpp"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>

namespace kestrin {
namespace {

// One filter for every control given the rule.
class WheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    return pass_wheel_to_list(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
  }
};

WheelOnlyWithFocus* shared_filter() {
  static QPointer<WheelOnlyWithFocus> filter;
  if (!filter) filter = new WheelOnlyWithFocus(QCoreApplication::instance());
  return filter;
}

QAbstractScrollArea* enclosing_list(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
    if (p->isWindow()) break;
  }
  return nullptr;
}

}  // namespace

bool pass_wheel_to_list(QWidget* control, QWheelEvent* event) {
  if (control->hasFocus()) return false;
  if (QAbstractScrollArea* list = enclosing_list(control)) {
    // The list scrolls as if the pointer were over its free space.
    QWheelEvent turn(list->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                     event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                     event->inverted());
    QCoreApplication::sendEvent(list->viewport(), &turn);
    event->accept();
  } else {
    event->ignore();
  }
  return true;
}

void take_wheel_only_with_focus(QWidget* control) {
  if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(shared_filter());
}

}  // namespace kestrin
