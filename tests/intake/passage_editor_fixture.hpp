// The main window with its passage editor opened from the left panel's "Editor" button, as a
// teacher opens it: what the passage editor's window tests share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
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
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  static QPushButton* button(intake::PassageEditor* e, const char* name) {
    return e->findChild<QPushButton*>(QString::fromUtf8(name));
  }
  // Pastes `text` over the edit box through the clipboard and runs "정답 채우기" on it.
  static void paste_and_fill_answers(intake::PassageEditor* e, const QString& text) {
    QApplication::clipboard()->setText(text);
    e->edit_box()->setFocus();
    e->edit_box()->selectAll();
    QTest::keyClick(e->edit_box(), Qt::Key_V, Qt::ControlModifier);
    e->side_tabs()->setCurrentIndex(1);
    for (auto* r : e->findChildren<QRadioButton*>())
      if (r->text() == QStringLiteral("정답 채우기")) click(r);
    click(button(e, "edit_button"));
  }
  // Presses "분류 실행" (saving the window as `shot`.png under KESTRIN_SCREENSHOT_DIR when named),
  // then imports the preview's rows ("저장") or closes the window; gives the rows it showed.
  static intake::PreviewRows split_then_import_or_close(intake::PassageEditor* e, bool import, const QString& shot) {
    click(button(e, "split_button"));
    if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty() && !shot.isEmpty())
      e->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + shot + QStringLiteral(".png"));
    const intake::PreviewRows rows = e->preview().rows();
    if (import)
      click(button(e, "save_button"));
    else
      e->close();
    QCoreApplication::processEvents();
    return rows;
  }
  // Opens the editor, pastes the text, runs "정답 채우기", splits by the item numbers (수동 인식)
  // and imports the rows or closes the window; gives the preview's rows.
  intake::PreviewRows fill_split(const QString& text, const QStringList& numbers, bool import, const QString& shot) {
    intake::PassageEditor* e = open_editor();
    if (!e) return {};
    paste_and_fill_answers(e, text);
    e->side_tabs()->setCurrentIndex(0);
    click(e->rule_radio(2));
    e->manual_number_box()->setFocus();
    e->manual_number_box()->setPlainText(numbers.join(QLatin1Char('\n')));
    return split_then_import_or_close(e, import, shot);
  }
};

}  // namespace kestrin::test
