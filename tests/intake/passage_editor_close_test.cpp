// Closing the passage editor: Escape or the close box asks before a pasted paper, its corrections
// or the preview rows go; a window as it opened, or one whose rows were imported, closes at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "intake/ui/passage_editor.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/main_frame.hpp"
#include "passage_editor_fixture.hpp"
#include "next_box.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

using intake::PassageEditor;

const QString kCloseQuestion = QStringLiteral("편집한 내용이 사라집니다. 창을 닫을까요?");

class PassageEditorClose : public PassageEditorWindowFixture {
 protected:
  // Pastes a small paper into the edit box, as a teacher does.
  static void type_paper(PassageEditor* e) {
    e->edit_box()->setFocus();
    QCoreApplication::processEvents();
    QApplication::clipboard()->setText(QStringLiteral("18\nFirst passage text.\n19\nSecond passage text."));
    QTest::keyClick(e->edit_box(), Qt::Key_V, Qt::ControlModifier);
  }
  static void split(PassageEditor* e) {
    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("split_button")), Qt::LeftButton);
  }
  // The rows the preview table shows, id and passage, as the teacher reads them.
  static QStringList shown_rows(PassageEditor* e) {
    QStringList out;
    for (int i = 0; i < e->tree_view()->topLevelItemCount(); ++i)
      out << e->tree_view()->topLevelItem(i)->text(0) + QStringLiteral(" | ") + e->tree_view()->topLevelItem(i)->text(1);
    return out;
  }
  int close_questions() const {
    int n = 0;
    for (const auto& b : boxes) n += b.text == kCloseQuestion;
    return n;
  }
  // Escape, or the window's close box.
  static void close_by(PassageEditor* e, bool escape) {
    if (escape)
      QTest::keyClick(e, Qt::Key_Escape);
    else
      e->close();
    QCoreApplication::processEvents();
  }
};

// What the teacher has done in the window before closing it: typed a paper, split it, or split
// it and cleared the text again (only the preview differs then).
enum class Edit { Typed, TypedAndSplit, SplitThenCleared };

TEST_F(PassageEditorClose, AnEditedWindowAsksAndCancelKeepsTextAndPreview) {
  const struct {
    Edit edit;
    bool escape;
    const char* name;
  } cases[] = {{Edit::Typed, true, "typed, Escape"},
               {Edit::TypedAndSplit, true, "split, Escape"},
               {Edit::TypedAndSplit, false, "split, the close box"},
               {Edit::SplitThenCleared, true, "split then cleared, Escape"}};
  for (const auto& c : cases) {
    boxes.clear();
    PassageEditor* e = open_editor();
    ASSERT_NE(e, nullptr) << c.name;
    QPointer<PassageEditor> alive(e);
    type_paper(e);
    if (c.edit != Edit::Typed) split(e);
    if (c.edit == Edit::SplitThenCleared) {
      e->edit_box()->selectAll();
      QTest::keyClick(e->edit_box(), Qt::Key_Delete);
      e->setFocus();
    }
    const QString text = e->edit_box()->toPlainText();
    const QStringList rows = shown_rows(e);
    if (c.edit != Edit::Typed) {
      ASSERT_EQ(rows.size(), 2) << c.name;
    }

    answer_questions = false;  // "취소"
    close_by(e, c.escape);
    ASSERT_TRUE(alive) << c.name << ": 취소 keeps the window";
    EXPECT_TRUE(e->isVisible()) << c.name;
    ASSERT_EQ(close_questions(), 1) << c.name;
    const MessageBoxRequest& asked = boxes.back();
    EXPECT_EQ(asked.yes_label, QStringLiteral("닫기")) << c.name;
    EXPECT_EQ(asked.no_label, QStringLiteral("취소")) << c.name;
    EXPECT_EQ(e->edit_box()->toPlainText(), text) << c.name;
    EXPECT_EQ(shown_rows(e), rows) << c.name;

    answer_questions = true;  // "닫기"
    close_by(e, c.escape);
    EXPECT_EQ(close_questions(), 2) << c.name;
    EXPECT_FALSE(alive && alive->isVisible()) << c.name << ": 닫기 closes the window";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PassageEditorClose, AWindowAsItOpenedClosesAtOnce) {
  for (const bool escape : {true, false}) {
    boxes.clear();
    PassageEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    QPointer<PassageEditor> alive(e);
    // Focusing the box takes its hint away and leaving it puts the hint back: no edit.
    e->edit_box()->setFocus();
    QCoreApplication::processEvents();
    e->setFocus();
    QCoreApplication::processEvents();
    close_by(e, escape);
    EXPECT_FALSE(alive && alive->isVisible()) << (escape ? "Escape" : "the close box");
    EXPECT_EQ(close_questions(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PassageEditorClose, TheImportClosesTheWindowWithoutAQuestion) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QPointer<PassageEditor> alive(e);
  type_paper(e);
  split(e);
  const auto file = home / "imported.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("save_button")), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(alive && alive->isVisible()) << "the import closes the editor";
  EXPECT_EQ(close_questions(), 0);
  const auto wb = read_workbook(file);
  ASSERT_EQ(wb["cells"]["대기열"].size(), 2u);
  EXPECT_EQ(wb["cells"]["대기열"][0][0], "18");
}

// The real box: its two buttons say 닫기 and 취소, Escape in it is 취소, and 취소 keeps the window.
TEST_F(PassageEditorClose, TheRealQuestionNamesItsButtonsAndEscapeCancels) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QPointer<PassageEditor> alive(e);
  type_paper(e);
  split(e);
  const MessageBoxHandler fake = set_message_box_handler(nullptr);
  ShownBox shown;
  read_next_box_then_escape(shown, [e](QMessageBox* box, const QString& dir) {
    e->grab().save(dir + QStringLiteral("/passage_editor_close_window.png"));
    box->grab().save(dir + QStringLiteral("/passage_editor_close_question.png"));
  });
  QTest::keyClick(e, Qt::Key_Escape);
  QCoreApplication::processEvents();
  set_message_box_handler(fake);
  EXPECT_EQ(shown.text, kCloseQuestion);
  shown.buttons.sort();
  EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("닫기"), QStringLiteral("취소")}));
  ASSERT_TRUE(alive);
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(e->preview().size(), 2);
}

}  // namespace
}  // namespace kestrin::test
