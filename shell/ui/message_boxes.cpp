#include "shell/ui/message_boxes.hpp"

#include <QMessageBox>

namespace kestrin {
namespace {
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
  return h;
}

bool real_box(QWidget* parent, const MessageBoxRequest& r) {
  switch (r.kind) {
    case BoxKind::Info: QMessageBox::information(parent, r.title, r.text); return true;
    case BoxKind::Warning: QMessageBox::warning(parent, r.title, r.text); return true;
    case BoxKind::Error: QMessageBox::critical(parent, r.title, r.text); return true;
    case BoxKind::Question:
      return QMessageBox::question(parent, r.title, r.text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  return false;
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
