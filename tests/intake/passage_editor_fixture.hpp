// The main window with its passage editor opened from the left panel's "Editor" button, as a
// teacher opens it: what the passage editor's window tests share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include "intake/ui/passage_editor.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"

namespace kestrin::test {

class PassageEditorWindowFixture : public MainWindowFixture {
 protected:
  // Opens the passage editor and makes it the active window; null (and a failure) when none shows.
  intake::PassageEditor* open_editor() {
    frame->button_1_clicked();
    QCoreApplication::processEvents();
    intake::PassageEditor* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<intake::PassageEditor*>(w); e && e->isVisible()) editor = e;
    EXPECT_NE(editor, nullptr);
    if (editor) {
      QApplication::setActiveWindow(editor);
      EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
    }
    return editor;
  }
};

}  // namespace kestrin::test
