#include "shell/ui/message_boxes.hpp"

#include <QMessageBox>

namespace kestrin {
namespace {
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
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
  return box.exec() != QMessageBox::No;
}

bool show(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  MessageBoxRequest r{kind, title, text};
  return handler() ? handler()(parent, r) : real_box(parent, r);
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

}  // namespace kestrin
