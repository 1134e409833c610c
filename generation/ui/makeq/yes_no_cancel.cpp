/*
 * Puts a three-way question to the user and returns the choice as an Answer. An installed handler
 * answers in place of the box, which is then never built.
 */
#include "generation/ui/makeq/yes_no_cancel.hpp"

#include <QMessageBox>

namespace kestrin {
namespace {
YesNoCancelHandler& handler_slot() {
  static YesNoCancelHandler h;
  return h;
}
}  // namespace

YesNoCancelHandler set_yes_no_cancel_handler(YesNoCancelHandler handler) {
  YesNoCancelHandler old = std::move(handler_slot());
  handler_slot() = std::move(handler);
  return old;
}

Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) {
  if (handler_slot()) return handler_slot()(parent, title, text);
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape and the close box both press this button, so leaving without a choice reaches the
  // default branch below as Cancel.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return Answer::Cancel;
  }
}

}  // namespace kestrin
