/*
 * Finds the nearest scroll area around an unfocused control and gives it a copy of the wheel event
 * in its own coordinates, so that it scrolls in place of the control.
 */
#include "options/ui/wheel_rule.hpp"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>

namespace kestrin {
namespace {

QAbstractScrollArea* enclosing_list(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    // Tested before isWindow(), so a window that is itself a scroll area still counts.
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
    // Accepted, or Qt would offer the turn to the parents too and the list could scroll twice.
    event->accept();
  } else {
    event->ignore();
  }
  return true;
}

}  // namespace kestrin
