#pragma once
// Opens a loader as a user does: "Load from", then one of the chooser's three buttons.
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>

#include "intake/ui/load_windows.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin::test {

// The chooser that "Load from" showed, or nullptr.
inline intake::LoadTextOrQuestionPopup* open_chooser(MainFrame& frame) {
  frame.load_questions();
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<intake::LoadTextOrQuestionPopup*>(w); c && c->isVisible()) return c;
  return nullptr;
}

// The visible window of type W after a press of the chooser's button `column`, or nullptr.
template <class W>
W* open_through_chooser(intake::LoadTextOrQuestionPopup* chooser, int column) {
  if (!chooser) return nullptr;
  chooser->button(column)->click();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* l = dynamic_cast<W*>(w); l && l->isVisible()) return l;
  return nullptr;
}

}  // namespace kestrin::test
