/*
 * Asks a three-way question through an installed handler or, when none is set, through a modal Qt
 * message box.
 */
#include "editor/ui/three_way_question.hpp"

#include <QMessageBox>

namespace kestrin::editor {
namespace {
ChoiceHandler& handler() {
  static ChoiceHandler h;
  return h;
}
}  // namespace

ChoiceHandler set_choice_handler(ChoiceHandler h) {
  ChoiceHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

Choice ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) {
  if (handler()) return handler()(parent, title, text);
  // Cancel is the default button, and an answer other than Yes or No falls through to Cancel.
  const auto answer = QMessageBox::question(
      parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return Choice::Yes;
  if (answer == QMessageBox::No) return Choice::No;
  return Choice::Cancel;
}

}  // namespace kestrin::editor
