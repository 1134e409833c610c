// Every label of the passage intake's windows shows whole at the default UI font: each label,
// button, radio button and check box is at least as large as its own size hint (a wrapped label as
// high as its text needs at its width). With KESTRIN_LABEL_SHOTS naming a folder, the windows are
// also written there as screenshots for review.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <cstdlib>

#include "chooser_opening.hpp"
#include "intake/ui/load_windows.hpp"
#include "intake/ui/passage_editor.hpp"
#include "intake/ui/past_exam_loader.hpp"
#include "intake/ui/variant_set_loader.hpp"
#include "shell_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;

// "text: widget WxH, needs WxH", a line for each visible label or button of `window` that is cut.
std::string cut_labels(QWidget* window) {
  QStringList out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    QString text;
    QSize needs;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty()) continue;
      text = l->text();
      needs = l->sizeHint();
      if (l->wordWrap()) needs = QSize(l->minimumSizeHint().width(), l->heightForWidth(l->width()));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (b->text().isEmpty()) continue;
      text = b->text();
      needs = b->sizeHint();
    } else {
      continue;
    }
    if (w->width() < needs.width() || w->height() < needs.height())
      out << QStringLiteral("%1: widget %2x%3, needs %4x%5")
                 .arg(text)
                 .arg(w->width())
                 .arg(w->height())
                 .arg(needs.width())
                 .arg(needs.height());
  }
  return out.join(QLatin1Char('\n')).toStdString();
}

// The lines of `box` that begin inside a word, as its text is laid out at its width.
std::string lines_broken_in_words(QPlainTextEdit* box) {
  QStringList out;
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    const QString text = block.text();
    for (int i = 1; i < layout->lineCount(); ++i) {
      const int start = layout->lineAt(i).textStart();
      if (start > 0 && !text[start - 1].isSpace()) out << text.mid(start, layout->lineAt(i).textLength());
    }
  }
  return out.join(QLatin1Char('|')).toStdString();
}

void shoot(QWidget* window, const char* name) {
  if (const char* folder = std::getenv("KESTRIN_LABEL_SHOTS"))
    window->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
}

class LabelsWhole : public MainWindowFixture {
 protected:
  void settle(QWidget* w) {
    w->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  std::string check(QWidget* window, const char* name) {
    settle(window);
    shoot(window, name);
    return cut_labels(window);
  }
};

TEST_F(LabelsWhole, LoadFromAndItsLoaders) {
  LoadTextOrQuestionPopup* chooser = open_chooser(*frame);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(check(chooser, "load_from"), "") << "the chooser";
  auto* passages = open_through_chooser<LoadQuestionsPopup>(chooser, 0);
  ASSERT_NE(passages, nullptr);
  EXPECT_EQ(check(passages, "passage_loader"), "") << "the passage loader";
  passages->close();

  auto* questions = open_through_chooser<DragDropDialogTK>(open_chooser(*frame), 1);
  ASSERT_NE(questions, nullptr);
  EXPECT_EQ(check(questions, "question_loader"), "") << "the question loader";
  questions->close();

  auto* variants = open_through_chooser<LoadQuestions_변형문제>(open_chooser(*frame), 2);
  ASSERT_NE(variants, nullptr);
  EXPECT_EQ(check(variants, "variant_loader"), "") << "the variant set loader";
  variants->close();
}

TEST_F(LabelsWhole, PassageEditorOnBothTabs) {
  frame->button_1_clicked();
  QCoreApplication::processEvents();
  PassageEditor* editor = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<PassageEditor*>(w); e && e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  auto* tabs = editor->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(check(editor, "passage_editor_split"), "") << "the split tab";
  for (QPlainTextEdit* box :
       {editor->manual_number_box(), editor->hangul_exception_box(), editor->specific_box(), editor->exception_box()}) {
    ASSERT_FALSE(box->toPlainText().isEmpty()) << "each box shows its hint";
    EXPECT_EQ(lines_broken_in_words(box), "") << box->toPlainText().toStdString() << ": its hint wraps between words";
  }
  tabs->setCurrentIndex(1);
  EXPECT_EQ(check(editor, "passage_editor_tools"), "") << "the tools tab";
  editor->close();
}

}  // namespace
}  // namespace kestrin::test
