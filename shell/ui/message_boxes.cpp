/*
 * Shows message boxes and turns the pressed button into a bool or a Choice. The info, warning,
 * error and yes/no calls become a MessageBoxRequest and pass through show, which gives it to the
 * installed handler or else to real_box. The three-button question has its own handler and builds
 * its own box. Those two handlers are the state kept between calls, and replacing one leaves the
 * other in place, so code that wants no window at all sets both.
 */
#include "shell/ui/message_boxes.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace kestrin {
namespace {
// Returns a reference to the one static, so set_message_box_handler can assign through it; an
// empty function means real boxes.
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
  return h;
}
ChoiceHandler& choice_handler() {
  static ChoiceHandler h;
  return h;
}

// Texts are shown as plain text, spaces and line breaks kept: a server's text must not become
// live HTML (a link whose shown text differs from its target, a local image).
bool real_box(QWidget* parent, const MessageBoxRequest& r) {
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (r.kind) {
    case BoxKind::Info:
      break;
    case BoxKind::Warning:
      icon = QMessageBox::Warning;
      break;
    case BoxKind::Error:
      icon = QMessageBox::Critical;
      break;
    case BoxKind::Question:
      icon = QMessageBox::Question;
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
  }
  QMessageBox box(icon, r.title, r.text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  if (r.kind == BoxKind::Question && !r.yes_label.isEmpty()) {
    // Removes the Yes and No given to the constructor; otherwise they would stand beside the two
    // labelled buttons.
    box.setStandardButtons(QMessageBox::NoButton);
    QPushButton* yes = box.addButton(r.yes_label, QMessageBox::YesRole);
    QPushButton* no = box.addButton(r.no_label, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // exec gives no StandardButton value for buttons added with own labels, so the answer comes
    // from comparing pointers.
    return box.clickedButton() == yes;
  }
  // With only an Ok button this is true however the box closes; a question is false on No, which
  // Escape also selects.
  return box.exec() != QMessageBox::No;
}

bool show(QWidget* parent, const MessageBoxRequest& r) {
  return handler() ? handler()(parent, r) : real_box(parent, r);
}
bool show(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  return show(parent, MessageBoxRequest{kind, title, text});
}
}  // namespace

MessageBoxHandler set_message_box_handler(MessageBoxHandler h) {
  MessageBoxHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

void show_info(QWidget* p, const QString& t, const QString& x) { show(p, BoxKind::Info, t, x); }
void show_warning(QWidget* p, const QString& t, const QString& x) { show(p, BoxKind::Warning, t, x); }
void show_error(QWidget* p, const QString& t, const QString& x) { show(p, BoxKind::Error, t, x); }
bool ask_yes_no(QWidget* p, const QString& t, const QString& x) { return show(p, BoxKind::Question, t, x); }
bool ask_yes_no(QWidget* p, const QString& t, const QString& x, const QString& yes_label, const QString& no_label) {
  return show(p, MessageBoxRequest{BoxKind::Question, t, x, yes_label, no_label});
}

ChoiceHandler set_choice_handler(ChoiceHandler h) {
  ChoiceHandler old = std::move(choice_handler());
  choice_handler() = std::move(h);
  return old;
}

Choice ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text, Choice default_button) {
  // default_button is not passed on: a handler sees only the parent, title and text.
  if (choice_handler()) return choice_handler()(parent, title, text);
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button == Choice::Yes  ? QMessageBox::Yes
                       : default_button == Choice::No ? QMessageBox::No
                                                      : QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Choice::Yes;
    case QMessageBox::No:
      return Choice::No;
    default:
      return Choice::Cancel;
  }
}

}  // namespace kestrin
