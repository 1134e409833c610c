#pragma once
// The wheel rule of menus and spin boxes inside scrolling lists: such a control takes the mouse
// wheel only while it has the focus (a click or Tab gave it); otherwise the wheel scrolls the list
// that holds it. Without the rule, a teacher scrolling a long list of rows changes, unseen, every
// menu that passes under the pointer.
//
// UI thread only. A control outside any scrolling list keeps the rule too: without the focus its
// wheel turns go on to the widget below it, as for any widget that does not take them.
class QWheelEvent;
class QWidget;

namespace kestrin {

// The rule, for a control's own wheelEvent: true when the turn was passed on to the list around
// `control` (or left to the widgets below it) and the control must not act on it; false when the
// control has the focus and takes the turn itself. Give the control a focus policy without
// Qt::WheelFocus (Qt::StrongFocus), so that the wheel does not give it the focus first.
bool pass_wheel_to_list(QWidget* control, QWheelEvent* event);

}  // namespace kestrin
