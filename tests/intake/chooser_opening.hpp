#pragma once
// The loader tests' ways of using the windows as a user does: "Load from" and one of the chooser's
// three buttons; a press that waits for the picker's answer; choosing candidate rows.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <initializer_list>

#include "intake/ui/load_windows.hpp"
#include "intake/ui/two_list_picker.hpp"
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

// Presses `button` and waits up to ten seconds for the picker's `finished` signal (or for the window
// to go); the signal's outcome, false without one.
inline bool press_and_wait(intake::TwoListPicker* picker, QPushButton* button,
                           void (intake::TwoListPicker::*finished)(bool)) {
  QPointer<intake::TwoListPicker> alive(picker);
  bool ok = false, done = false;
  auto c = QObject::connect(picker, finished, [&](bool r) {
    ok = r;
    done = true;
  });
  button->click();
  QElapsedTimer t;
  t.start();
  while (!done && alive && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (alive) QObject::disconnect(c);
  return ok;
}

// Selects candidate rows and presses "선택 항목 추가".
inline void choose_candidates(intake::TwoListPicker* picker, std::initializer_list<int> rows) {
  auto* view = picker->candidate_view();
  view->selectionModel()->clear();
  for (int r : rows)
    view->selectionModel()->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  picker->add_selected_button()->click();
}

}  // namespace kestrin::test
