// Edit Cell's close box, as the window system sends it: with typed text it asks as Escape does
// (취소 keeps the window and the text, 아니요 closes and leaves the file, 예 saves), without a
// change it closes at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include "editor_fixture.hpp"
#include "next_box.hpp"

namespace kestrin::test {
namespace {

using editor::QuestionEditorWindow;

const ordered_json kBook = {
    {"대기열", {{"1", "passage one"}, {"2", "passage two"}}},
    {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}, {"2", "passage two", "Q2", "A2", "E2"}}},
};
const QString kQuestion = QStringLiteral("Save Changes: 변경된 내용이 있습니다. 저장하시겠습니까?");

class EditorCloseBox : public EditorFixture {
 protected:
  // The close box of the title bar: the close event the window system sends the window.
  static void close_box(QWidget* w) {
    ASSERT_NE(w->windowHandle(), nullptr);
    QCloseEvent event;
    QCoreApplication::sendEvent(w->windowHandle(), &event);
    QCoreApplication::processEvents();
  }
  // Types at the end of the 해설 box, key by key.
  static void type_into_explanation(QuestionEditorWindow* w, const QString& text) {
    activate(w);
    QPlainTextEdit* box = w->explanation_box();
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    for (QChar ch : text) {
      if (ch == QLatin1Char('\n'))
        QTest::keyClick(box, Qt::Key_Return);
      else
        QTest::keyClicks(box, QString(ch));
    }
    QCoreApplication::processEvents();
  }
  std::string explanation_in_file() const {
    return read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][4].get<std::string>();
  }
};

TEST_F(EditorCloseBox, TypedTextAsksAndEachAnswerDoesWhatItSays) {
  const struct {
    Choice answer;
    bool closes;
    const char* in_file;  // 해설 of the row as another reader reads the file after it
    const char* name;
  } cases[] = {{Choice::Cancel, false, "E1", "취소"},
               {Choice::No, true, "E1", "아니요"},
               {Choice::Yes, true, "E1\nA line typed.", "예"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_workbook(kBook);
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
    ASSERT_NE(w, nullptr);
    QPointer<QuestionEditorWindow> alive(w);
    type_into_explanation(w, QStringLiteral("\nA line typed."));
    ASSERT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E1\nA line typed."));
    const std::string before = file_bytes(workbook);
    questions.clear();
    choices = {c.answer};
    close_box(w);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], kQuestion);
    if (c.closes) {
      EXPECT_EQ(editor(), nullptr);
      EXPECT_FALSE(alive && alive->isVisible());
    } else {
      ASSERT_TRUE(alive);
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(editor(), w);
      EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E1\nA line typed."));
      EXPECT_EQ(file_bytes(workbook), before);
    }
    if (c.answer == Choice::No) {
      EXPECT_EQ(file_bytes(workbook), before);
    }
    EXPECT_EQ(explanation_in_file(), c.in_file);
    discard_editor();
  }
}

TEST_F(EditorCloseBox, WithoutAChangeItClosesAtOnce) {
  const struct {
    QString typed_then_erased;
    const char* name;
  } cases[] = {{QString(), "nothing typed"}, {QStringLiteral("x"), "a letter typed and erased again"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_workbook(kBook);
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 1);
    ASSERT_NE(w, nullptr);
    if (!c.typed_then_erased.isEmpty()) {
      type_into_explanation(w, c.typed_then_erased);
      QTest::keyClick(w->explanation_box(), Qt::Key_Backspace);
      ASSERT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E2"));
    }
    const std::string before = file_bytes(workbook);
    questions.clear();
    choices = {Choice::Cancel};  // a question, had one come, would keep the window
    close_box(w);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(file_bytes(workbook), before);
  }
}

// The real question over the editor: the close box shows it, and Escape in it (취소) keeps both
// the window and the text.
TEST_F(EditorCloseBox, TheRealQuestionShowsOverTheEditor) {
  open_workbook(kBook);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  QPointer<QuestionEditorWindow> alive(w);
  type_into_explanation(w, QStringLiteral("\nA line typed."));
  const ChoiceHandler fake = set_choice_handler(nullptr);
  ShownBox shown;
  read_next_box_then_escape(shown, [w](QMessageBox* box, const QString& dir) {
    // The editor with the question painted where it stands over it.
    QPixmap shot = w->grab();
    QPainter painter(&shot);
    painter.drawPixmap(box->mapToGlobal(QPoint()) - w->mapToGlobal(QPoint()), box->grab());
    painter.end();
    shot.save(dir + QStringLiteral("/edit_cell_close_box_question.png"));
  });
  close_box(w);
  set_choice_handler(fake);
  EXPECT_EQ(shown.text, QStringLiteral("변경된 내용이 있습니다. 저장하시겠습니까?"));
  EXPECT_EQ(shown.buttons.size(), 3);
  ASSERT_TRUE(alive);
  EXPECT_EQ(editor(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E1\nA line typed."));
}

}  // namespace
}  // namespace kestrin::test
