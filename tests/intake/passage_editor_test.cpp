// The passage editor window over a real main frame: tools through the edit box's undo, the
// preview table's undo, and the import into the queue sheet (checked with openpyxl).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTest>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "intake/ui/option_popups.hpp"
#include "intake/ui/passage_editor.hpp"
#include "appearance.hpp"
#include "drawn_text.hpp"
#include "log_capture.hpp"
#include "platform/atomic_file.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "passage_editor_fixture.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"
#include "copied_paper.hpp"

namespace kestrin::test {
namespace {

using intake::PassageEditor;

// Shared helpers for the window tests below. `type_into` enters text as key presses, `set_text`
// replaces the whole text in one go, and the base fixture's `paste_and_fill_answers` goes through
// the clipboard. `boxes`, `home` and `frame` also come from the base fixtures: the message boxes
// asked for, the test's folder and the main frame.
class PassageEditorTest : public PassageEditorWindowFixture {
 protected:
  // The box gets the focus and the events that brings are handled before the first key, so that
  // whatever the box does on gaining focus cannot touch the typed text. Real key events matter
  // here: the find and specific-string boxes change the mode or tick a rule in answer to them.
  static void type_into(QPlainTextEdit* box, const QString& text) {
    box->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(box, text);
  }
  // Focus comes first because it takes the hint out of the box; the text is then set whole. In Qt
  // `setPlainText` also resets the undo history, so the first Control-Z afterwards takes back what
  // a tool did and not this filling.
  static void set_text(PassageEditor* e, const QString& text) {
    e->edit_box()->setFocus();
    QCoreApplication::processEvents();
    e->edit_box()->setPlainText(text);
  }
  // Gives copies of the requests whose title matches exactly, in the order they were asked. An
  // empty result means no such box was shown, which is how the import tests tell whether an error
  // was reported.
  std::vector<MessageBoxRequest> boxes_titled(const QString& title) const {
    std::vector<MessageBoxRequest> out;
    for (const auto& b : boxes)
      if (b.title == title) out.push_back(b);
    return out;
  }
};

TEST_F(PassageEditorTest, OpensWithItsDefaultsAndHints) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->windowTitle(), QStringLiteral("지문 편집기"));
  EXPECT_GE(e->width(), 1100);
  // The hint is ordinary text in the box, so `toPlainText()` returns it. Code that reads the box
  // has to tell the hint from real input; the tool checks further down rely on that.
  EXPECT_EQ(e->edit_box()->toPlainText(), QStringLiteral("Write here."));
  EXPECT_EQ(e->manual_number_box()->toPlainText(), QStringLiteral("대소문자 구분, 여러개 입력시 엔터로 구분"));
  EXPECT_FALSE(e->manual_number_box()->isEnabled());
  EXPECT_TRUE(e->word_limit_entry()->isEnabled());
  // Choosing "수동 인식" swaps which inputs can be used: the number box comes on, while the word limit
  // and the ending boxes go off.
  click(e->rule_radio(2));
  EXPECT_TRUE(e->manual_number_box()->isEnabled());
  EXPECT_FALSE(e->word_limit_entry()->isEnabled());
  EXPECT_FALSE(e->ending_box(0)->isEnabled());
  EXPECT_TRUE(e->ending_box(0)->isChecked()) << "a disabled box keeps its tick";
  // Focusing the edit box removes its hint.
  e->edit_box()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(e->edit_box()->toPlainText().isEmpty());
}

// A check box or radio button of the side panel as drawn on the panel: the colour at the middle
// of its mark, and the ink of its label (of the pixels right of the mark, the one farthest from
// the panel colour).
struct PanelControlLook {
  // `mark` is one sampled pixel, so its position has to lie inside the tick or dot; `label` is the
  // result of a search over the rest of the control.
  QColor mark, label;
};
// The parent page is grabbed, cut to the control's rectangle, so that the panel's own background
// lies behind the control as on screen. The mark is read 12 pixels from the left at half height. A
// control no wider than 30 pixels would leave `label` at the panel colour.
PanelControlLook panel_control_look(QWidget* control) {
  QWidget* page = control->parentWidget();
  const QImage image = page->grab(QRect(control->mapTo(page, QPoint(0, 0)), control->size())).toImage();
  PanelControlLook seen{image.pixelColor(12, image.height() / 2), color(palette::kForest)};
  int farthest = -1;
  // The search starts at x = 30 to keep the mark out of it. Smoothed letter edges are mixtures of
  // ink and panel colour, so the pixel farthest from the panel is the nearest thing to pure ink.
  // `farthest` starts at -1, so the first pixel is taken even at distance 0.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 30; x < image.width(); ++x)
      if (const int d = colour_distance(image.pixelColor(x, y), color(palette::kForest)); d > farthest) {
        farthest = d;
        seen.label = image.pixelColor(x, y);
      }
  return seen;
}

// Checks drawn pixels and not palette settings, so a style sheet that fails to reach one of the
// controls shows up. The cases span both tabs; the disabled state is checked at the end because it
// needs "수동 인식" chosen.
TEST_F(PassageEditorTest, PanelControlsDrawLightTextAndAGreyDisabledState) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QRadioButton* fill_mode = nullptr;
  for (auto* r : e->findChildren<QRadioButton*>())
    if (r->text() == QStringLiteral("정답 채우기")) fill_mode = r;
  ASSERT_NE(fill_mode, nullptr);
  const QColor cream = color(palette::kCream), grey(QStringLiteral("gray"));  // #808080
  // Gives the wanted colour's name when the seen one lies within a distance of 60, else the seen
  // colour's own name. The comparison thus allows for smoothing, and a failure prints the colour
  // that was really drawn.
  const auto near = [](const QColor& seen, const QColor& want) {
    return colour_distance(seen, want) <= 60 ? want.name().toStdString() : seen.name().toStdString();
  };
  struct Case {
    const char* name;
    int tab;
    QWidget* control;
  };
  const std::vector<Case> cases{
      {"\".로 끝나지 않음\"", 0, e->ending_box(0)},
      {"\"한글 삭제\"", 0, e->hangul_delete_box()},
      {"\"지문 통째로 사용하기\"", 0, e->split_mode_radio(1)},
      {"\"자동 인식\"", 0, e->rule_radio(1)},
      {"\"공백 2칸\"", 1, e->rule_box(0)},
      {"\"수능 독해 발문\"", 1, e->rule_box(8)},
      {"\"정답 채우기\"", 1, fill_mode},
  };
  for (const auto& c : cases) {
    // The control's tab is brought to the front and events are run before the grab, so that its
    // page is laid out and shown when the pixels are read.
    e->side_tabs()->setCurrentIndex(c.tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(near(panel_control_look(c.control).label, cream), cream.name().toStdString()) << c.name;
  }
  // Under "수동 인식" the three ending boxes cannot be used, and look so: grey text, grey mark.
  e->side_tabs()->setCurrentIndex(0);
  // Taken while "자동 인식" is still chosen. It shows that a usable ticked box has a coloured mark, so
  // the grey found after the click below is a real change.
  EXPECT_EQ(near(panel_control_look(e->ending_box(0)).mark, color(palette::kHover)),
            color(palette::kHover).name().toStdString())
      << "a ticked box that can be used";
  click(e->rule_radio(2));
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) {
    const PanelControlLook seen = panel_control_look(e->ending_box(i));
    EXPECT_EQ(near(seen.label, grey), grey.name().toStdString()) << "ending box " << i + 1;
    EXPECT_EQ(near(seen.mark, grey), grey.name().toStdString()) << "ending box " << i + 1;
  }
  EXPECT_EQ(near(panel_control_look(e->rule_radio(2)).label, cream), cream.name().toStdString());
}

// The lines the box's own layout wraps its text into, and the lines of text its viewport shows.
int laid_out_lines(QPlainTextEdit* box) {
  int n = 0;
  // A block is one paragraph, and its layout's line count says how many lines wrapping made of it.
  // A single paragraph wrapped into three lines counts 3, where counting blocks would give 1.
  for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) n += b.layout()->lineCount();
  return n;
}
// The background is read 4 pixels in from the bottom right corner, so the same helper serves the
// grey disabled box and the white usable one. It needs that corner to be free of text.
InkRows box_ink_rows(QPlainTextEdit* box) {
  const QImage image = box->viewport()->grab().toImage();
  return ink_rows(image, image.pixelColor(image.width() - 4, image.height() - 4));
}

TEST_F(PassageEditorTest, ManualNumberBoxShowsItsWholeHintInThePanelsColours) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QPlainTextEdit* box = e->manual_number_box();
  QCoreApplication::processEvents();
  // "자동 인식": the box cannot be used; its hint is black on grey.
  EXPECT_EQ(shows(box, Qt::black, QColor(QStringLiteral("gray"))), "#000000 on #808080");
  // Ink bands are lines as drawn, `laid_out_lines` is lines as wrapped. If the box is too low for
  // its hint, the layout still counts the hidden line but the picture has no band for it, and the
  // two numbers part.
  const InkRows seen = box_ink_rows(box);
  EXPECT_EQ(seen.bands, laid_out_lines(box)) << "every wrapped line of the hint is shown";
  // At least two lines must exist, or the comparison above would say nothing about wrapping.
  EXPECT_GE(laid_out_lines(box), 2);
  // The count alone would accept a last line cut in half. In a viewport 60 pixels high the lowest
  // ink row may be 56 at most, which leaves a clear strip under the text.
  EXPECT_LT(seen.last_row, seen.height - 3) << "the last line is not cut at the bottom";
  // "수동 인식": usable, white, the hint grey.
  click(e->rule_radio(2));
  QCoreApplication::processEvents();
  // `Qt::gray` is #a0a0a4, while the colour named "gray", used above for the disabled box, is
  // #808080. The two must not be swapped for each other.
  EXPECT_EQ(shows(box, Qt::gray, Qt::white), "#a0a0a4 on #ffffff");
  EXPECT_EQ(box_ink_rows(box).bands, laid_out_lines(box));
}

// The text box and the preview table have separate undo histories, and the focus decides which one
// Control-Z reaches. Both are given something to undo, so a key that went to the wrong one would
// change rows or text that are checked.
TEST_F(PassageEditorTest, ToolResultIsUndoneByControlZInTheTextBox) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  set_text(e, QStringLiteral("18\n한국어 문장\nAn English line."));
  // Rule 3 takes out the Korean line and leaves the bare number 18, which the split needs later as
  // an item's start.
  e->rule_box(3)->setChecked(true);  // "한글 문장"
  click(button(e, "delete_button"));
  EXPECT_EQ(e->edit_box()->toPlainText(), QStringLiteral("18\nAn English line."));
  // The preview has a snapshot to undo too: Control-Z in the text box must not reach it.
  e->preview().replace_rows({{QStringLiteral("1"), QStringLiteral("x")}});
  // A snapshot holds the rows as they are at the call, so it is taken before the change: row "1"
  // is stored, then row "2" replaces it. Saved after the change, undo would bring back "2".
  e->undo_manager().save_state(e->preview());
  e->preview().replace_rows({{QStringLiteral("2"), QStringLiteral("y")}});
  e->edit_box()->setFocus();
  QTest::keyClick(e->edit_box(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(e->edit_box()->toPlainText(), QStringLiteral("18\n한국어 문장\nAn English line."));
  EXPECT_EQ(e->preview().rows()[0].id, QStringLiteral("2")) << "the preview keeps its rows";
  // In the preview table Control-Z undoes the preview.
  e->tree_view()->setFocus();
  QTest::keyClick(e->tree_view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(e->preview().rows()[0].id, QStringLiteral("1"));
  // Control-Shift-Z redoes in the table: the undo brought back row "1", and this returns to row
  // "2".
  QTest::keyClick(e->tree_view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(e->preview().rows()[0].id, QStringLiteral("2"));
}

TEST_F(PassageEditorTest, ToolChecksAndModeSevenWithoutMatch) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  // Neither a rule nor a mode has been chosen yet, so each button stops at its own first check and
  // asks for one. The text is not looked at until a choice exists.
  click(button(e, "delete_button"));
  click(button(e, "edit_button"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("삭제할 유형을 선택하세요."));
  EXPECT_EQ(boxes[1].text, QStringLiteral("편집할 유형을 선택하세요."));
  // With a rule ticked the first check passes and the next one is reached. The box still holds its
  // opening hint, and that has to be treated as no text.
  e->rule_box(0)->setChecked(true);
  click(button(e, "delete_button"));
  EXPECT_EQ(boxes.back().text, QStringLiteral("지문을 입력하세요")) << "the hint counts as empty";
  set_text(e, QStringLiteral("no meanings here"));
  // The word-meaning mode finds nothing to work on in this text. The text must come back unchanged
  // and a notice must say so, so that the teacher is not left wondering whether the button worked.
  e->set_edit_mode(intake::EditMode::WordMeaning);
  click(button(e, "edit_button"));
  EXPECT_EQ(e->edit_box()->toPlainText(), QStringLiteral("no meanings here"));
  EXPECT_EQ(boxes.back().title, QStringLiteral("알림"));
}

// The answer ③ names the wrong expression, but no "wrong > right" line follows it. The marks and
// the answer line go, the words stay as printed, and the notice is added to the end of the same
// paragraph. The papers below do carry such a line and get the correction.
TEST_F(PassageEditorTest, AnswerFillingKeepsAGrammarSentenceWithoutItsCorrection) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  const QString pasted = QStringLiteral(
      "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\n"
      "The boy ① was happy because he ② had found ③ a cold weather day.\n정답 ③");
  set_text(e, pasted);
  e->findChild<QTabWidget*>()->setCurrentIndex(1);
  QRadioButton* fill = nullptr;
  for (auto* r : e->findChildren<QRadioButton*>())
    if (r->text() == QStringLiteral("정답 채우기")) fill = r;
  ASSERT_NE(fill, nullptr);
  click(fill);
  click(button(e, "edit_button"));
  EXPECT_EQ(e->edit_box()->toPlainText(),
            QStringLiteral("29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\n"
                           "The boy was happy because he had found a cold weather day. 수정할 표현이 발견되지 "
                           "않았습니다. 어떤 표현을 어떻게 고쳐야 하는지 문재 아래에 다음과 같이 적어주세요."));
  if (const char* folder = std::getenv("KESTRIN_LABEL_SHOTS"))
    e->grab().save(QString::fromUtf8(folder) + QStringLiteral("/answer_filling.png"));
  e->edit_box()->setFocus();
  // One Control-Z is enough, so the tool has to write its result into the box as a single undo
  // step and must not reset the box's history.
  QTest::keyClick(e->edit_box(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(e->edit_box()->toPlainText(), pasted) << "the box's own undo brings the pasted text back";
}

// A paper of several items, pasted in composed and in decomposed Korean (as some PDF viewers copy
// it), filled, split by the manual numbers and imported: the queue sheet, reread, holds the same
// rows for both. The insertion item prints its number and stem on one line.
TEST_F(PassageEditorTest, FilledPaperImportsTheSameRowsFromDecomposedText) {
  // The items stand in the order 29, 35, 36, 31, 38, not by number. The rows are expected in that
  // order too, so the place in the text decides and not the order of the numbers typed for the
  // split.
  const QString paper = QStringLiteral(
      "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\n"
      "Many of us ① believe that we ② are good at ③ judge other people.\n정답 ③\njudge > judging\n"
      "35. 다음 글에서 전체 흐름과 관계 없는 문장은?\nIntro. ① One. ② Two. ③ Off topic. ④ Four. ⑤ Five.\n정답 ③\n"
      "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.\nLead.\n(A) Part A.\n(B) Part B.\n"
      "(C) Part C.\n① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A) ④ (C)-(A)-(B) ⑤ (C)-(B)-(A)\n정답 ②\n"
      "31. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nPeople think that ________ is important.\n"
      "① money\n② luck\n③ effort\n④ talent\n⑤ time\n정답 ③\n"
      "38. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.\n"
      "As a result, the town began to grow quickly.\n"
      "In the early 1800s, the place was a small village. ( ① ) Then a railway reached the valley. ( ② ) "
      "Factories drew workers from the countryside. ( ③ ) Within twenty years, the population tripled. ( ④ ) "
      "Today, it is the largest town of the region. ( ⑤ )\n정답 ③");
  const auto file = home / "paper.xlsx";
  // The file name is given once, before the loop. The first import creates the workbook, and the
  // second adds its rows to it: 5 + 5 = 10.
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  // Form D breaks each Korean syllable into its letters: "글" becomes three code points. It looks
  // the same but no longer matches a composed search word, so the tools must cope with both. The
  // circled numbers have no canonical decomposition and stay as they are.
  for (const QString& pasted : {paper, paper.normalized(QString::NormalizationForm_D)}) {
    PassageEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    set_text(e, pasted);
    e->side_tabs()->setCurrentIndex(1);
    for (auto* r : e->findChildren<QRadioButton*>())
      if (r->text() == QStringLiteral("정답 채우기")) click(r);
    ASSERT_EQ(e->edit_mode(), intake::EditMode::FillAnswers);
    click(button(e, "edit_button"));
    if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty())
      e->grab().save(QString::fromUtf8(dir) + (pasted == paper ? "/filled_nfc.png" : "/filled_nfd.png"));
    e->side_tabs()->setCurrentIndex(0);
    // "수동 인식" has to be chosen first, because the number box is disabled until then. Focusing the
    // box next clears its hint, which would otherwise stand where the numbers go.
    click(e->rule_radio(2));
    e->manual_number_box()->setFocus();
    e->manual_number_box()->setPlainText(QStringLiteral("29.\n31.\n35.\n36.\n38."));
    click(button(e, "split_button"));
    ASSERT_EQ(e->preview().size(), 5) << e->edit_box()->toPlainText().toStdString();
    click(button(e, "save_button"));
    QCoreApplication::processEvents();
  }
  const auto rows = read_workbook(file)["cells"]["대기열"];
  ASSERT_EQ(rows.size(), 10u);
  // Rows 0 to 4 come from the composed paper and rows 5 to 9 from the decomposed one, so row i
  // must equal row i + 5 in both id and passage.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i][0], rows[i + 5][0]) << "row " << i + 1;
    EXPECT_EQ(rows[i][1], rows[i + 5][1]) << "row " << i + 1;
  }
  EXPECT_EQ(rows[0][1], "Many of us believe that we are good at judging other people.");
  // The answer ③ names the sentence that does not belong, so "Off topic." is dropped and the other
  // marks are removed around their sentences.
  EXPECT_EQ(rows[1][1], "Intro. One. Two. Four. Five.");
  // The answer ② picks the second printed order, (B)-(A)-(C), so Part B moves in front of Part A.
  // The labels and the options line are gone.
  EXPECT_EQ(rows[2][1], "Lead. Part B. Part A. Part C.");
  EXPECT_EQ(rows[3][1], "People think that effort is important.");
  // The id is the number as it was typed for the split, with its full stop; the stem on the same
  // line does not become part of it.
  EXPECT_EQ(rows[4][0], "38.");
  // The answer ③ puts the given sentence where "( ③ )" stood, between the countryside and the
  // twenty years. The four other slots vanish without leaving double spaces.
  EXPECT_EQ(rows[4][1],
            "In the early 1800s, the place was a small village. Then a railway reached the valley. Factories drew "
            "workers from the countryside. As a result, the town began to grow quickly. Within twenty years, the "
            "population tripled. Today, it is the largest town of the region.");
}

TEST_F(PassageEditorTest, FindBoxKeysChooseAndClearTheReplaceMode) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  type_into(e->find_box(), QStringLiteral("ab"));
  EXPECT_EQ(e->edit_mode(), intake::EditMode::FindReplace);
  // Two characters were typed, so two Backspaces empty the box. The mode follows its content: with
  // nothing left to find, replacing is switched off again.
  QTest::keyClick(e->find_box(), Qt::Key_Backspace);
  QTest::keyClick(e->find_box(), Qt::Key_Backspace);
  EXPECT_EQ(e->edit_mode(), intake::EditMode::None);
  // Tab chooses the replace mode even though the find box is empty, and moves on to the replace
  // box. It must not be entered as a character, or every later search would look for a tab.
  QTest::keyClick(e->find_box(), Qt::Key_Tab);
  EXPECT_EQ(e->edit_mode(), intake::EditMode::FindReplace);
  EXPECT_TRUE(e->replace_box()->hasFocus());
  EXPECT_FALSE(e->find_box()->toPlainText().contains(QLatin1Char('\t')));
  // The specific-string box ticks its rule while it holds text.
  type_into(e->specific_box(), QStringLiteral("x"));
  EXPECT_TRUE(e->rule_box(6)->isChecked());
  QTest::keyClick(e->specific_box(), Qt::Key_Backspace);
  EXPECT_FALSE(e->rule_box(6)->isChecked());
}

// Each delete records a snapshot before it acts, even one that changes nothing. The split does
// not, so there is no undo step that would lead back to the rows before a split.
TEST_F(PassageEditorTest, RowEditsSnapshotAndUndoRestoresIds) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  set_text(e, QStringLiteral("1\nA b c.\n2\nD e f.\n3\nG h i."));
  click(button(e, "split_button"));
  ASSERT_EQ(e->preview().size(), 3);
  EXPECT_TRUE(e->undo_manager().undo_stack().empty()) << "the split records no snapshot";
  const auto before = e->preview().items();
  e->delete_row();  // nothing selected: no change, but a snapshot
  EXPECT_EQ(e->undo_manager().undo_stack().size(), 1u);
  // Deleting every row does not leave an empty preview: one row with an empty id remains. Undo
  // then has to bring back all three items with the ids they had before, not newly made ones.
  e->tree_view()->selectAll();
  e->delete_row();
  ASSERT_EQ(e->preview().size(), 1);
  EXPECT_TRUE(e->preview().rows()[0].id.isEmpty());
  e->undo_preview();
  EXPECT_EQ(e->preview().items(), before);
  // The second row's background is checked because undo rebuilds the table's look as well as its
  // contents.
  EXPECT_EQ(e->tree_view()->topLevelItem(1)->background(0).color(), QColor(QStringLiteral("#FAFAFA")));
}

// The visible hover tips: the program's tip windows and Qt's own.
std::vector<QWidget*> shown_tip_windows() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::ToolTip) out.push_back(w);
  return out;
}

// The preview's hover tip is the program's tip: the cell's full text, black on #ffffe0, wrapped at
// 650 pixels; it follows the pointer and goes when the pointer leaves the table or clicks in it.
TEST_F(PassageEditorTest, PreviewHoverTipIsTheProgramsTipWithTheCellsFullText) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QString passage;
  // The sentence with its space is 40 characters, so the passage is about 1600 long. That is far
  // more than one line of 650 pixels, which forces the tip to wrap.
  for (int i = 0; i < 40; ++i) passage += QStringLiteral("Every sentence of this passage is long. ");
  passage = passage.trimmed();
  set_text(e, QStringLiteral("1\n") + passage);
  click(button(e, "split_button"));
  ASSERT_EQ(e->preview().size(), 1);
  QTreeWidget* tree = e->tree_view();
  // `visualRect` gives the cell in viewport coordinates, so the mouse events go to the viewport
  // and not to the tree widget. Column 1 is the passage.
  const QRect cell = tree->visualRect(tree->model()->index(0, 1));
  QTest::mouseMove(tree->viewport(), cell.center());
  QCoreApplication::processEvents();
  std::vector<QWidget*> tips = shown_tip_windows();
  // The helper counts Qt's own tips too, so exactly one window also proves that no built-in tip
  // appears beside the program's.
  ASSERT_EQ(tips.size(), 1u) << "one tip shows at once";
  auto* label = qobject_cast<QLabel*>(tips[0]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), passage);
  const QImage image = tips[0]->grab().toImage();
  const SeenText seen = seen_text(image, image.rect());
  EXPECT_EQ(seen.face.name().toStdString(), "#ffffe0");
  // Ten pixels are allowed on either side of 650.
  EXPECT_GE(image.width(), 640) << "wrapped at 650 pixels";
  EXPECT_LE(image.width(), 660) << "wrapped at 650 pixels";
  // The tip stands 20 pixels right of and below the pointer, in screen coordinates, so it does not
  // cover the spot being pointed at.
  EXPECT_EQ(tips[0]->pos(), tree->viewport()->mapToGlobal(cell.center()) + QPoint(20, 20));

  QTest::mouseMove(tree->viewport(), cell.center() + QPoint(3, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown_tip_windows().size(), 1u) << "a move shows the tip again, not a second one";
  // Press and release are sent apart so that the state in between can be checked: the tip must go
  // on the press already.
  QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, cell.center());
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown_tip_windows().empty()) << "a click hides the tip";
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseMove(tree->viewport(), cell.center());
  QCoreApplication::processEvents();
  ASSERT_EQ(shown_tip_windows().size(), 1u);
  // The Leave event is handed straight to the viewport, so the check does not depend on where the
  // system's pointer is.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(tree->viewport(), &leave);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown_tip_windows().empty()) << "leaving the table hides the tip";
}

TEST_F(PassageEditorTest, CellPopupSavesOnlyChangedTextWithGuard) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  e->preview().replace_rows({{QStringLiteral("1"), QStringLiteral("old")}});
  e->on_treeview_change();
  qint64 now = 1'000'000;  // the guard's clock moves only when the test steps it
  // The clock reads `now` by reference, so adding to the variable moves the guard's time on. No
  // real waiting is needed and the 0.3 s limit can be tested to the millisecond.
  e->set_click_clock([&now] { return now; });
  e->select_rows({0});
  e->edit_cell(0, 1);
  auto* popup = e->findChild<QDialog*>(QStringLiteral("edit_cell_popup"));
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->windowTitle(), QStringLiteral("Edit Cell"));
  now += 299;
  e->edit_cell(0, 1);  // within 0.3 s: ignored
  EXPECT_EQ(e->findChildren<QDialog*>(QStringLiteral("edit_cell_popup")).size(), 1);
  auto* text = popup->findChild<QPlainTextEdit*>(QStringLiteral("cell_text"));
  text->setPlainText(QStringLiteral("new\n"));
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(e->preview().rows()[0].passage, QStringLiteral("new")) << "saved without the final line break";
  EXPECT_EQ(e->undo_manager().undo_stack().size(), 1u);
  // The clock now stands at 1,000,300, exactly 300 ms after the click that was accepted. Had the
  // ignored click at 1,000,299 been stored as the last one, just 1 ms would have passed and the
  // popup would not open.
  now += 1;  // 0.3 s after the click that opened the popup: the ignored one left the time as it was
  e->select_rows({0});
  e->edit_cell(0, 1);
  popup = e->findChild<QDialog*>(QStringLiteral("edit_cell_popup"));
  ASSERT_NE(popup, nullptr);
  // Saving without a change must not record a snapshot, or the teacher would have to press undo
  // for a step that does nothing. The count stays at the one step from the first save.
  popup->findChild<QPushButton*>(QStringLiteral("cell_save"))->click();
  EXPECT_EQ(e->undo_manager().undo_stack().size(), 1u) << "unchanged text records no step";
}

TEST_F(PassageEditorTest, TextMenuPasteCleansAndCopyWithoutSelectionEmpties) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  set_text(e, QString());
  QApplication::clipboard()->setText(QStringLiteral("a\u2028b\fc"));
  e->paste_text();
  EXPECT_EQ(e->edit_box()->toPlainText(), QStringLiteral("a\nbc"));
  // Nothing is selected, so the copy puts empty text on the clipboard and what was pasted from it
  // is gone. A later paste would then insert nothing.
  e->copy_text();
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// The two popups store things at different times. The stem popup's "기본값" writes the eight default
// stems into the settings at once, so Escape does not take them back, though it leaves the rule
// unticked. The answer popup stores its triggers and chooses its mode on 확인.
TEST_F(PassageEditorTest, StemPopupDefaultsStayAfterEscape) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  e->delete_settings().unwanted_prefixes = {QStringLiteral("x")};
  e->open_rule_popup(8);
  auto* popup = e->findChild<intake::OptionPopup*>();
  ASSERT_NE(popup, nullptr);
  for (auto* b : popup->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("기본값")) b->click();
  QTest::keyClick(popup, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(e->delete_settings().unwanted_prefixes.size(), 8);
  EXPECT_FALSE(e->rule_box(8)->isChecked()) << "Escape ticks no rule";
  // The answer-filling popup shows its usage text and stores the triggers on 확인.
  e->open_answer_fill_popup();
  popup = e->findChild<intake::OptionPopup*>();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(
      popup->findChild<QLabel*>(QStringLiteral("usage_label"))->text().startsWith(QStringLiteral("[사용방법]")));
  popup->findChild<QPlainTextEdit*>(QStringLiteral("title_triggers"))->setPlainText(QStringLiteral("Q1"));
  popup->ok_button()->click();
  EXPECT_EQ(e->title_triggers(), QStringLiteral("Q1"));
  EXPECT_EQ(e->edit_mode(), intake::EditMode::FillAnswers);
}

// --- import --------------------------------------------------------------------------------

class PassageImportTest : public PassageEditorTest {};

TEST_F(PassageImportTest, EmptyPreviewSaysSoAndStaysOpen) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  // A `QPointer` turns null when the editor is destroyed, so it can be tested after a click that
  // may have closed the window, when the plain pointer could not be used.
  QPointer<PassageEditor> alive(e);
  click(button(e, "save_button"));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, QStringLiteral("'대기열 미리보기'가 비어 있습니다."));
  EXPECT_TRUE(alive);
}

// Covers the first save of a new document. The cancelled dialog must leave the editor, its rows
// and the unset workbook path alone, so that the same rows can be saved at the second try without
// splitting again.
TEST_F(PassageImportTest, NewDocumentCancelKeepsRowsThenSaveImports) {
  LogCapture log;
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QPointer<PassageEditor> alive(e);
  set_text(e, QStringLiteral("18\nFirst passage text.\n19\nSecond passage text."));
  click(button(e, "split_button"));
  FileDialog::set_next_cancel();
  // Control-Return in the window starts the same import as the save button, so both ways are
  // covered: the key for the cancelled try and the button for the one that succeeds.
  QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
  QCoreApplication::processEvents();
  ASSERT_TRUE(alive) << "a cancelled first save keeps the editor";
  EXPECT_EQ(e->preview().size(), 2);
  EXPECT_FALSE(app_state().excel_file());

  // The file name holds Korean letters and a space, so the path has to come through the dialog,
  // the save and the reread unharmed.
  const auto file = home / "새 문서.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  click(button(e, "save_button"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(alive) << "the import closes the editor";
  const auto wb = read_workbook(file);
  ASSERT_EQ(wb["sheets"][0], "대기열");
  const auto rows = wb["cells"]["대기열"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "18");
  EXPECT_EQ(rows[0][1], "First passage text.");
  EXPECT_EQ(rows[1][0], "19");
  EXPECT_TRUE(log.has(LogLevel::Info, "저장 성공"));
}

TEST_F(PassageImportTest, OpenWorkbookKeepsCellsAndDropsBlankRows) {
  const auto file = home / "queue.xlsx";
  // The queue has five rows, the second and fourth blank. After the import the filled ones close
  // up to rows 1 to 3 and the new one follows as row 4. The text in column F and the number 42
  // show that more than id and passage has to be handled.
  make_workbook(
      file,
      {{"대기열", {{"1", "one", nullptr, nullptr, nullptr, "keep F"}, {nullptr}, {"2", 42}, {nullptr}, {"3", "three"}}},
       {"빈칸추론_Normal", {{"1", "p", "q", "a", "e"}}}});
  frame->load_file(QString::fromStdString(file.string()));
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  e->preview().replace_rows({{QStringLiteral(" 4 "), QStringLiteral(" four ")}});
  click(button(e, "save_button"));
  const auto wb = read_workbook(file);
  const auto rows = wb["cells"]["대기열"];
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][5], "keep F");
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(rows[2][0], "3");
  EXPECT_EQ(rows[3][0], "4") << "the appended values are trimmed";
  EXPECT_EQ(rows[3][1], "four");
  EXPECT_EQ(wb["cells"]["빈칸추론_Normal"][0][2], "q");
  EXPECT_EQ(app_state().excel_file(), file.string()) << "the path is kept as it is";
}

// The save cannot put its file in place (as for a workbook another program holds read-only; the
// tests run as root, so file permissions cannot stand in): the temp file becomes a folder.
void fail_rename(const std::filesystem::path& temp) {
  // A folder cannot be renamed onto an existing file, so the save fails at its last step and the
  // workbook keeps its old content. The error codes are taken and dropped so that the hook itself
  // throws nothing into the save.
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  std::filesystem::create_directory(temp, ec);
}

TEST_F(PassageImportTest, UnwritableWorkbookGivesAnErrorAndNoSuccessLine) {
  LogCapture log;
  const auto file = home / "locked.xlsx";
  make_workbook(file, {{"대기열", {{"1", "one"}}}});
  frame->load_file(QString::fromStdString(file.string()));
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  QPointer<PassageEditor> alive(e);
  e->preview().replace_rows({{QStringLiteral("2"), QStringLiteral("two")}});
  // The hook is set just around the click. It is shared by the whole process, so it has to be
  // cleared before anything else is saved, and before the checks, which can end the test early.
  set_atomic_write_hook_for_tests(&fail_rename);
  click(button(e, "save_button"));
  set_atomic_write_hook_for_tests(nullptr);
  // A failed save must leave everything as it was: the editor stays open with its row, the main
  // table does not take the row over, and the file still has its single one. The teacher can then
  // try again.
  EXPECT_TRUE(alive);
  EXPECT_EQ(e->preview().size(), 1);
  EXPECT_FALSE(boxes_titled(QStringLiteral("Error")).empty());
  EXPECT_FALSE(log.has(LogLevel::Info, "저장 성공"));
  for (const auto& r : frame->table_rows()) EXPECT_NE(r[0], "2") << "the main table holds what the file holds";
  EXPECT_EQ(read_workbook(file)["cells"]["대기열"].size(), 1u);
}

TEST_F(PassageImportTest, RefusesWhileARunHoldsTheWorkbook) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  e->preview().replace_rows({{QStringLiteral("2"), QStringLiteral("two")}});
  app_state().processing_flag = true;
  // A file name is ready, so an import that went ahead would create x.xlsx. Its absence shows that
  // the refusal came before anything was written.
  FileDialog::set_next_file_name(QString::fromStdString((home / "x.xlsx").string()));
  click(button(e, "save_button"));
  // The flag belongs to the shared application state, so it is put back before the checks.
  app_state().processing_flag = false;
  EXPECT_FALSE(std::filesystem::exists(home / "x.xlsx"));
  EXPECT_FALSE(boxes_titled(QStringLiteral("Error")).empty());
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// A pasted page cleaned, split and shown; with KESTRIN_SCREENSHOT_DIR set the window is saved
// there as a PNG for a look by eye.
TEST_F(PassageEditorTest, PastedPageSplitsIntoTheWindowsPreview) {
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  set_text(e,
           QStringLiteral(
               "18. 다음 글의 목적으로 가장 적절한 것은?\n18\nDear Ms. Carter, I am writing about the summer program.\n"
               "정답 ③\n19\nThe crowd roared as the runner crossed the line.\n정답 ②\n"));
  // The deletion takes out the printed stem and the answer lines, which are Korean. What remains
  // is a bare 18 and a bare 19, each followed by its English passage, and the automatic rule makes
  // two rows of that.
  e->rule_box(3)->setChecked(true);
  click(button(e, "delete_button"));
  click(button(e, "split_button"));
  ASSERT_EQ(e->preview().size(), 2);
  EXPECT_EQ(e->tree_view()->topLevelItem(1)->text(0), QStringLiteral("19"));
  if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
    e->grab().save(QString::fromUtf8(dir) + QStringLiteral("/passage_editor_split_tab.png"));
    click(e->rule_radio(2));
    e->grab().save(QString::fromUtf8(dir) + QStringLiteral("/passage_editor_manual_numbers.png"));
    e->side_tabs()->setCurrentIndex(1);
    e->grab().save(QString::fromUtf8(dir) + QStringLiteral("/passage_editor.png"));
  }
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// The import drops the queue's blank rows as a spreadsheet program deletes rows: a formula whose
// row moves up keeps reading the row above the blank one, and LibreOffice computes the value it
// computed before the import.
TEST_F(PassageImportTest, BlankRowsGoWithoutBreakingTheFormulasOfTheRowsBelow) {
  const auto file = home / "formulas.xlsx";
  // The value 42 stands in G of row 1 and the formula in H of row 3, with a blank row between.
  // When that row goes, the formula's row becomes row 2, but G1 lies above the gap and must stay
  // G1. Shifting the reference along with its row would point it at a row 0 that does not exist.
  make_workbook(file, {{"대기열",
                        {{"1", "one", nullptr, nullptr, nullptr, nullptr, 42},
                         {nullptr},
                         {"3", "three", nullptr, nullptr, nullptr, nullptr, nullptr, "=G1*2"}}}});
  // The value of H for each passage id, as LibreOffice computes the queue sheet.
  auto computed = [&](const char* what) {
    std::map<std::string, std::string> by_id;
    auto r = libreoffice_convert(file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,1",
                                 home / what);
    // A failed conversion gives an empty map. After the first call the count check for "3" then
    // ends the test, before `at` is asked for a key that is not there.
    EXPECT_TRUE(r.ok()) << r.last_run.err;
    if (!r.ok()) return by_id;
    std::ifstream in(r.output);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::stringstream cells(line);
      // Splits at every comma without regard to quotes, so the workbook's cells must hold no
      // commas. An empty last field is not produced: "1,one,,,,,42," gives seven fields, and the
      // row is skipped by the size check, as column H is the eighth.
      for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
      if (fields.size() > 7 && !fields[0].empty()) by_id[fields[0]] = fields[7];
    }
    return by_id;
  };
  const auto before = computed("before");
  ASSERT_EQ(before.count("3"), 1u);
  // 42 * 2 = 84, computed by LibreOffice before the import; the same value is asked for after it.
  EXPECT_EQ(before.at("3"), "84");

  frame->load_file(QString::fromStdString(file.string()));
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  e->preview().replace_rows({{QStringLiteral("4"), QStringLiteral("four")}});
  click(button(e, "save_button"));

  const auto rows = read_workbook(file)["cells"]["대기열"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "3") << "the blank row went";
  EXPECT_EQ(rows[1][7], "=G1*2");
  EXPECT_EQ(rows[2][0], "4");
  EXPECT_EQ(computed("after").at("3"), "84");
  if (const QByteArray shots = qgetenv("KESTRIN_SCREENSHOT_DIR"); !shots.isEmpty()) {
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    // Several rounds of events let the resized window finish its layout before it is drawn.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    root->grab().save(QString::fromUtf8(shots) + QStringLiteral("/import_blank_row.png"));
  }
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// A mock-test paper of items 18 to 45 as a PDF viewer copies it: passages wrapped over lines,
// three-part order items with their parts wrapped (36 with each label alone on its line), stems
// with "[3점]", a grammar item marked ⓐ-ⓔ, a chart item, and both long-reading sets with their
// questions numbered as printed. Each item knows the passage it must give with and without its
// answers.
struct MockItem {
  // For the two sets this is the bracketed range, "[41~42]". The same text is typed as the split
  // number, compared with the row's id and read by the sort.
  QString number;                    // the start of its title line
  QStringList answered, unanswered;  // the lines as pasted, with and without answers
  // Both are written out by the test from the sentences themselves, not taken from the program, so
  // the comparison is independent of the code under test.
  QString filled, left;              // the passage each gives
  // True for the items whose passage cannot be put right without an answer: 29, 30, 35 to 39 and
  // the last set. A blank that is merely left open, as in 31 to 34, gives no notice.
  bool notice_when_unanswered = false;
};

// Builds a sentence from fixed tables, the same at every run. For n = 18, k = 0 the indexes are 2,
// 6, 2 and 6: "Every visitor followed the narrow bridge during the festival." Stepping k moves the
// indexes by 1, 1, 3 and 5, all odd, so the eight sentences k = 0 to 7 of one item differ. Items
// eight numbers apart share their sentences.
QString mock_sentence(int n, int k) {
  static const char* subjects[] = {"The old farmer", "A young teacher",  "Every visitor",    "The small museum",
                                   "Our neighbour",  "The city council", "A careful reader", "The morning train"};
  static const char* verbs[] = {"noticed",    "remembered", "described", "welcomed",
                                "questioned", "repaired",   "followed",  "painted"};
  static const char* objects[] = {"the quiet harbour", "a forgotten letter", "the narrow bridge", "an empty garden",
                                  "the busy market",   "a broken clock",     "the distant hills", "a simple idea"};
  static const char* tails[] = {"before the rain began.", "with great patience.", "after a long day.",
                                "for the whole village.", "without any help.",    "in the early spring.",
                                "during the festival.",   "near the river."};
  return QStringLiteral("%1 %2 %3 %4")
      .arg(QString::fromUtf8(subjects[(n + k) % 8]), QString::fromUtf8(verbs[(n * 3 + k) % 8]),
           QString::fromUtf8(objects[(n * 5 + k * 3) % 8]), QString::fromUtf8(tails[(n * 7 + k * 5) % 8]));
}

// Sentences `from` up to but not including `to`, so (n, 0, 3) and (n, 3, 6) join without a gap or
// a repeat. The expected passages are put together that way.
QString mock_sentences(int n, int from, int to) {
  QStringList out;
  for (int k = from; k < to; ++k) out << mock_sentence(n, k);
  return out.join(QLatin1Char(' '));
}

// Wrapped at about 60 characters, as a PDF viewer copies a column; a line is only broken before
// a word that starts with a letter.
QStringList mock_wrap(const QString& text) {
  // Starting with one empty line gives `back()` something to add to, and callers can use the first
  // line even for empty text.
  QStringList lines{QString()};
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The length is tested before the word is added, so a line ends after it has passed 60
    // characters: one of 58 still takes a word. Circled marks, brackets and the underscores of a
    // blank are not letters and stay on the line, so no wrapped line opens with a mark the way an
    // option line does.
    if (lines.back().size() > 60 && word[0].isLetter()) lines << QString();
    lines.back() += (lines.back().isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  return lines;
}

std::vector<MockItem> mock_paper() {
  std::vector<MockItem> items;
  const QStringList korean_options{QStringLiteral("① 요청"), QStringLiteral("② 감사"), QStringLiteral("③ 사과"),
                                   QStringLiteral("④ 거절"), QStringLiteral("⑤ 초대")};
  // Puts the answers at the very end of an item; both pasted forms share the same head and body.
  // The item is filled by position, and `filled` and `left` are both strings, so swapping them
  // would still compile.
  const auto add = [&](const QString& number, const QStringList& head, const QStringList& body,
                       const QStringList& answers, const QString& filled, const QString& left, bool notice) {
    MockItem item{number, head + body + answers, head + body, filled, left, notice};
    items.push_back(item);
  };
  // Item 25 is left out here because its sentences are numbered; it has its own block below.
  const std::map<int, const char*> plain{{18, "다음 글의 목적으로 가장 적절한 것은?"},
                                         {19, "다음 글에 드러난 심경의 변화로 가장 적절한 것은?"},
                                         {20, "다음 글에서 필자가 주장하는 바로 가장 적절한 것은?"},
                                         {21, "밑줄 친 부분이 다음 글에서 의미하는 바로 가장 적절한 것은? [3점]"},
                                         {22, "다음 글의 요지로 가장 적절한 것은?"},
                                         {23, "다음 글의 주제로 가장 적절한 것은?"},
                                         {24, "다음 글의 제목으로 가장 적절한 것은?"},
                                         {26, "다음 글의 내용과 일치하지 않는 것은?"},
                                         {27, "다음 안내문의 내용과 일치하지 않는 것은?"},
                                         {28, "다음 안내문의 내용과 일치하는 것은?"}};
  for (const auto& [n, stem] : plain) {
    const QString text = mock_sentences(n, 0, 5);
    // The answer to these items does not alter the passage, so both expected texts are the same
    // and the five options must vanish from both.
    add(QStringLiteral("%1.").arg(n), {QStringLiteral("%1. %2").arg(n).arg(QString::fromUtf8(stem))},
        mock_wrap(text) + korean_options, {QStringLiteral("정답 ③")}, text, text, false);
  }
  {  // 25, a chart item: its sentences numbered, no correction.
    // Six sentences with five marks between them, the same shape as item 35. Here the answer ④
    // must not remove a sentence: the stem decides what an answer does, and the marks alone do
    // not.
    const QString printed = mock_sentence(25, 0) + QStringLiteral(" ① ") + mock_sentence(25, 1) +
                            QStringLiteral(" ② ") + mock_sentence(25, 2) + QStringLiteral(" ③ ") +
                            mock_sentence(25, 3) + QStringLiteral(" ④ ") + mock_sentence(25, 4) +
                            QStringLiteral(" ⑤ ") + mock_sentence(25, 5);
    add(QStringLiteral("25."), {QStringLiteral("25. 다음 도표의 내용과 일치하지 않는 것은?")}, mock_wrap(printed),
        {QStringLiteral("정답 ④")}, mock_sentences(25, 0, 6), mock_sentences(25, 0, 6), false);
  }
  {  // 29, grammar.
    const QString printed = QStringLiteral("Many of us ① believe that we ② are good at ③ judge other people. ") +
                            mock_sentences(29, 0, 2) + QStringLiteral(" They ④ often trust ⑤ first impressions.");
    // One template serves both results: the place marker takes "judging" when the correction is
    // given and "judge" when it is not.
    const QString plain_text = QStringLiteral("Many of us believe that we are good at %1 other people. ") +
                               mock_sentences(29, 0, 2) + QStringLiteral(" They often trust first impressions.");
    add(QStringLiteral("29."), {QStringLiteral("29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은? [3점]")},
        mock_wrap(printed), {QStringLiteral("정답 ③"), QStringLiteral("judge > judging")},
        plain_text.arg(QStringLiteral("judging")), plain_text.arg(QStringLiteral("judge")), true);
  }
  {  // 30, vocabulary marked ⓐ-ⓔ.
    // The answer is given as ② while the passage is marked with letters, so it has to be read as
    // the second mark, ⓑ. The word to correct, "big", does not follow the mark directly but stands
    // two words further on.
    const QString printed = QStringLiteral("We ⓐ saw it, and ⓑ gave a big cheer to ⓒ them. ") +
                            mock_sentences(30, 0, 2) + QStringLiteral(" The crowd ⓓ stayed ⓔ late.");
    const QString plain_text = QStringLiteral("We saw it, and gave a %1 cheer to them. ") + mock_sentences(30, 0, 2) +
                               QStringLiteral(" The crowd stayed late.");
    add(QStringLiteral("30."),
        {QStringLiteral("30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?")},
        mock_wrap(printed), {QStringLiteral("정답 ②"), QStringLiteral("big > small")},
        plain_text.arg(QStringLiteral("small")), plain_text.arg(QStringLiteral("big")), true);
  }
  for (int n = 31; n <= 34; ++n) {
    // The place marker takes the printed underscores in the pasted text, option ③ "effort" in the
    // filled one, and the underscores again when there is no answer.
    const QString text = mock_sentences(n, 0, 2) + QStringLiteral(" People value %1 above all. ") + mock_sentence(n, 2);
    add(QStringLiteral("%1.").arg(n),
        {QStringLiteral("%1. 다음 빈칸에 들어갈 말로 가장 적절한 것은?%2").arg(n).arg(n == 34 ? " [3점]" : "")},
        mock_wrap(text.arg(QStringLiteral("________"))) +
            QStringList{QStringLiteral("① money"), QStringLiteral("② luck"), QStringLiteral("③ effort"),
                        QStringLiteral("④ talent"), QStringLiteral("⑤ time")},
        {QStringLiteral("정답 ③")}, text.arg(QStringLiteral("effort")), text.arg(QStringLiteral("________")), false);
  }
  {  // 35, the irrelevant sentence.
    QString printed = mock_sentence(35, 0);
    // U+2460 is ①, so k = 1 to 5 gives ① to ⑤, each placed before sentence k. The answer ③ removes
    // sentence 3, which leaves 0 to 2 and 4 to 5.
    for (int k = 1; k <= 5; ++k) printed += QStringLiteral(" %1 ").arg(QChar(0x2460 + k - 1)) + mock_sentence(35, k);
    add(QStringLiteral("35."), {QStringLiteral("35. 다음 글에서 전체 흐름과 관계 없는 문장은?")}, mock_wrap(printed),
        {QStringLiteral("정답 ③")}, mock_sentences(35, 0, 3) + QLatin1Char(' ') + mock_sentences(35, 4, 6),
        mock_sentences(35, 0, 6), true);
  }
  for (int n : {36, 37}) {  // three-part order, the parts wrapped; 36 with each label alone on its line
    // The lead and the three parts take two sentences each, k = 0 to 7. All eight differ, so a
    // part put in the wrong place cannot go unnoticed.
    const QString lead = mock_sentences(n, 0, 2), a = mock_sentences(n, 2, 4), b = mock_sentences(n, 4, 6),
                  c = mock_sentences(n, 6, 8);
    QStringList body = mock_wrap(lead);
    for (const auto& [label, text] : {std::pair{"(A)", a}, std::pair{"(B)", b}, std::pair{"(C)", c}}) {
      // Wrapping gives at least one line, so the label can be set before the first one. The two
      // items then test both layouts: label on a line of its own, and label followed by text.
      QStringList part = mock_wrap(text);
      if (n == 36)
        part.prepend(QString::fromUtf8(label));
      else
        part[0] = QString::fromUtf8(label) + QLatin1Char(' ') + part[0];
      body << part;
    }
    // The answer ② stands for (B)-(A)-(C), so the filled passage is the lead, B, A, C. Without an
    // answer the printed order A, B, C stays.
    body << QStringLiteral("① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A) ④ (C)-(A)-(B) ⑤ (C)-(B)-(A)");
    add(QStringLiteral("%1.").arg(n),
        {QStringLiteral("%1. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.%2")
             .arg(n)
             .arg(n == 37 ? " [3점]" : "")},
        body, {QStringLiteral("정답 ②")}, QStringList{lead, b, a, c}.join(QLatin1Char(' ')),
        QStringList{lead, a, b, c}.join(QLatin1Char(' ')), true);
  }
  for (int n : {38, 39}) {  // insertion; 39 prints its number alone and its stem with "[3점]"
    const QString given = QStringLiteral("As a result, the town began to grow quickly.");
    QString printed = mock_sentence(n, 0);
    // Slot k stands between sentences k - 1 and k. For the answer ③ the given sentence therefore
    // goes after sentences 0 to 2 and before 3 to 5. Without an answer it stays in front, and the
    // slots stay in the text.
    for (int k = 1; k <= 5; ++k) printed += QStringLiteral(" ( %1 ) ").arg(QChar(0x2460 + k - 1)) + mock_sentence(n, k);
    const QString stem = QStringLiteral("글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.");
    const QStringList head = n == 38 ? QStringList{QStringLiteral("38. ") + stem}
                                     : QStringList{QStringLiteral("39."), stem + QStringLiteral(" [3점]")};
    add(QStringLiteral("%1.").arg(n), head, QStringList{given} + mock_wrap(printed), {QStringLiteral("정답 ③")},
        mock_sentences(n, 0, 3) + QLatin1Char(' ') + given + QLatin1Char(' ') + mock_sentences(n, 3, 6),
        given + QLatin1Char(' ') + printed, true);
  }
  {  // 40, the summary.
    // The passage alone is kept. The summary line, its (A) (B) heading and the options are dropped
    // with or without the answer.
    const QString text = mock_sentences(40, 0, 4);
    add(QStringLiteral("40."),
        {QStringLiteral(
            "40. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?")},
        mock_wrap(text) + QStringList{QStringLiteral("→ In short, people value (A) more than (B)."),
                                      QStringLiteral("(A) (B)"), QStringLiteral("① trust ...... money"),
                                      QStringLiteral("② money ...... trust")},
        {QStringLiteral("정답 ①")}, text, text, false);
  }
  {  // 41-42 as printed: each question numbered, with its options and answer.
    const QString text =
        mock_sentences(41, 0, 2) +
        QStringLiteral(" What saved the town was not money from outside but the %1 of its own people. ") +
        mock_sentence(41, 2);
    QStringList body = mock_wrap(text.arg(QStringLiteral("________")));
    body << QStringLiteral("41. 윗글의 제목으로 가장 적절한 것은?") << QStringLiteral("① Money from Outside")
         << QStringLiteral("② A Town That Rescued Itself") << QStringLiteral("③ Jobs for All");
    // The first question's answer stands in the middle of the item, before question 42. `add` can
    // only put answers at the end, so this item is pushed directly.
    QStringList answered = body;
    answered << QStringLiteral("정답 ②");
    const QStringList second{QStringLiteral("42. 윗글의 빈칸에 들어갈 말로 가장 적절한 것은?"),
                             QStringLiteral("① luck"),
                             QStringLiteral("② patience"),
                             QStringLiteral("③ courage"),
                             QStringLiteral("④ money"),
                             QStringLiteral("⑤ silence")};
    const QStringList head{QStringLiteral("[41~42] 다음 글을 읽고, 물음에 답하시오.")};
    // The blank belongs to question 42, so it takes that question's option ③, "courage". The ②
    // given for 41 must not be used, although it comes first; it would put in "patience".
    items.push_back({QStringLiteral("[41~42]"), head + answered + second + QStringList{QStringLiteral("정답 ③")},
                     head + body + second, text.arg(QStringLiteral("courage")), text.arg(QStringLiteral("________")),
                     false});
  }
  {  // 43-45 as printed, the answers on one line.
    const QString a = mock_sentence(43, 0) + QStringLiteral(" The girl said (a) she was ready."),
                  b = mock_sentences(43, 1, 3) + QStringLiteral(" Then (b) she left."), c = mock_sentences(43, 3, 5),
                  d = mock_sentences(43, 5, 7) + QStringLiteral(" At last (c) she smiled.");
    // Each capital label stands alone on its line. The small letters (a) to (c) inside the parts
    // mark the expressions question 44 asks about and are not part labels.
    QStringList body;
    for (const auto& [label, text] :
         {std::pair{"(A)", a}, std::pair{"(B)", b}, std::pair{"(C)", c}, std::pair{"(D)", d}})
      body << QString::fromUtf8(label) << mock_wrap(text);
    body << QStringLiteral("43. 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?")
         << QStringLiteral("① (B)-(D)-(C) ② (C)-(B)-(D) ③ (C)-(D)-(B) ④ (D)-(B)-(C) ⑤ (D)-(C)-(B)")
         << QStringLiteral("44. 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?")
         << QStringLiteral("① (a) ② (b) ③ (c) ④ (d) ⑤ (e)")
         << QStringLiteral("45. 윗글에 관한 내용으로 적절하지 않은 것은?") << QStringLiteral("① The girl was ready.")
         << QStringLiteral("② She left at once.");
    // The small reference marks disappear from the expected passage with the space after them, so
    // that single spaces are left.
    const auto plain_of = [](QString t) {
      return t.remove(QStringLiteral("(a) ")).remove(QStringLiteral("(b) ")).remove(QStringLiteral("(c) "));
    };
    // One line answers three questions. Just the first pair, 43 ③, changes the order: option ③ is
    // (C)-(D)-(B), so the passage runs A, C, D, B. The answers to 44 and 45 leave no trace.
    add(QStringLiteral("[43~45]"), {QStringLiteral("[43~45] 다음 글을 읽고, 물음에 답하시오.")}, body,
        {QStringLiteral("정답 43 ③ 44 ④ 45 ②")}, plain_of(QStringList{a, c, d, b}.join(QLatin1Char(' '))),
        plain_of(QStringList{a, b, c, d}.join(QLatin1Char(' '))), true);
  }
  // The blocks above push 25 after 28, so the items are put in printed order by their first
  // number. A leading bracket is skipped: "[41~42]" sorts as 41.
  std::sort(items.begin(), items.end(), [](const MockItem& x, const MockItem& y) {
    return x.number.mid(x.number.startsWith(QLatin1Char('[')) ? 1 : 0, 2).toInt() <
           y.number.mid(y.number.startsWith(QLatin1Char('[')) ? 1 : 0, 2).toInt();
  });
  return items;
}

// Joins the words with single spaces, so wrapping and line breaks do not count in a comparison.
// Word order, spelling and punctuation still do.
std::string mock_words(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
      .join(QLatin1Char(' '))
      .toStdString();
}

// The paper pasted with its answers and again without them, filled, split by the item numbers and
// imported: each row, reread, holds its item's passage word for word; without answers every part
// and given sentence stays, in the printed order, with the notice.
TEST_F(PassageEditorTest, FullPaperAsPrintedKeepsEveryWordWithAndWithoutAnswers) {
  const std::vector<MockItem> paper = mock_paper();
  // 23 single items, 18 to 40, and two sets. The row arithmetic at the end rests on this number.
  ASSERT_EQ(paper.size(), 25u);
  QStringList numbers;
  for (const MockItem& item : paper) numbers << item.number;
  const auto file = home / "mock.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  const QString notice =
      QStringLiteral("정답이 발견되지 않았습니다. 각 문제마다 지문 아래에 다음과 같이 정답을 적어주세요");
  // The answered paper goes first and creates the workbook, the unanswered one is added below it.
  // Rows 0 to 24 therefore have answers and rows 25 to 49 have none.
  for (const bool answered : {true, false}) {
    QStringList pasted;
    for (const MockItem& item : paper) pasted << (answered ? item.answered : item.unanswered);
    PassageEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    paste_and_fill_answers(e, pasted.join(QLatin1Char('\n')));
    const QString filled = e->edit_box()->toPlainText();
    EXPECT_FALSE(filled.contains(QStringLiteral("수정할 표현이"))) << "no item lacks its correction";
    if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty())
      e->grab().save(QString::fromUtf8(dir) + (answered ? "/mock_paper_answered.png" : "/mock_paper_unanswered.png"));
    e->side_tabs()->setCurrentIndex(0);
    click(e->rule_radio(2));
    e->manual_number_box()->setFocus();
    e->manual_number_box()->setPlainText(numbers.join(QLatin1Char('\n')));
    click(button(e, "split_button"));
    ASSERT_EQ(e->preview().size(), 25) << filled.toStdString();
    click(button(e, "save_button"));
    QCoreApplication::processEvents();
  }
  const auto rows = read_workbook(file)["cells"]["대기열"];
  ASSERT_EQ(rows.size(), 50u);
  for (size_t i = 0; i < 50; ++i) {
    // Row 25 is the first item again, this time without its answer.
    const MockItem& item = paper[i % 25];
    const bool answered = i < 25;
    const QString id = QString::fromStdString(rows[i][0].get<std::string>());
    QString cell = QString::fromStdString(rows[i][1].get<std::string>());
    const std::string where = (answered ? "with answers, " : "without answers, ") + item.number.toStdString();
    EXPECT_TRUE(id.startsWith(item.number)) << where << ": row id " << id.toStdString();
    const bool notice_expected = !answered && item.notice_when_unanswered;
    // Comparing the two truth values catches a missing notice as well as one that should not be
    // there.
    EXPECT_EQ(cell.contains(notice), notice_expected) << where << ":\n" << cell.toStdString();
    // The notice is cut out once it has been checked, so that the rest can be compared word for
    // word with the passage.
    cell.remove(notice);
    EXPECT_EQ(mock_words(cell), mock_words(answered ? item.filled : item.left)) << where << ":\n" << cell.toStdString();
  }
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

using intake::PaperAnswers;

// The paper of items 18 to 45 pasted as a PDF viewer copies it, filled, split by the default
// automatic rule and imported: with its answer lines, without answers, and with an answer table
// at the end. Each form gives the rows its tidy form (one line per paragraph) gives, id for id and
// word for word, and the queue sheet, reread, holds them with no page furniture, option or answer.
TEST_F(PassageEditorTest, ReadingPaperCopiedFromAPdfViewerSplitsIntoOneRowPerItem) {
  const QStringList paper = intake::reading_paper_lines();
  ASSERT_FALSE(paper.isEmpty());
  const auto file = home / "copied.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  // Fills the text in the window and splits it; the rows are imported, or the window is closed.
  const auto fill_and_split = [&](const QString& text, bool import, const char* shot) {
    PassageEditor* e = open_editor();
    // An `ASSERT` cannot be used in a lambda that returns a value. Empty rows are given instead,
    // and the caller's check for 25 rows ends the test.
    if (!e) return intake::PreviewRows{};
    paste_and_fill_answers(e, text);
    e->side_tabs()->setCurrentIndex(0);
    EXPECT_TRUE(e->rule_radio(1)->isChecked()) << "the automatic rule is the default";
    return split_then_import_or_close(e, import, shot ? QString::fromUtf8(shot) : QString());
  };
  // The automatic rule gives bare numbers, without the full stop that the manual numbers above
  // carry, and the sets keep their brackets.
  const QStringList ids{"18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
                        "32", "33", "34", "35", "36", "37", "38", "39", "40", "[41~42]", "[43~45]"};
  const struct {
    PaperAnswers answers;
    const char* name;
  } forms[] = {{PaperAnswers::Lines, "copied_answered"},
               {PaperAnswers::None, "copied_unanswered"},
               {PaperAnswers::Table, "copied_answer_table"}};
  std::vector<intake::PreviewRows> expected;
  for (const auto& form : forms) {
    const QString copied = intake::copied_paper(paper, form.answers);
    // What makes the copy hard: lines that start with a number inside a passage, words split by a
    // hyphen, page headers, footers and numbers, options side by side.
    EXPECT_GE(copied.count(QRegularExpression(QStringLiteral("\\n[0-9][0-9,.]* [a-z]"))), 3) << form.name;
    EXPECT_TRUE(copied.contains(QRegularExpression(QStringLiteral("[a-z]-\\n[a-z]")))) << form.name;
    EXPECT_TRUE(copied.contains(QStringLiteral("\n4 영어 영역\n"))) << form.name;
    EXPECT_TRUE(copied.contains(QStringLiteral("① protecting ② rebuilding ③ forgetting\n"))) << form.name;
    // The tidy form is split by the same program but not imported; its window is closed. It serves
    // as the measure for the copied form and adds nothing to the sheet.
    const intake::PreviewRows tidy_rows = fill_and_split(intake::tidy_paper(paper, form.answers), false, nullptr);
    ASSERT_EQ(tidy_rows.size(), 25u) << form.name << ", the tidy form";
    const intake::PreviewRows rows = fill_and_split(copied, true, form.name);
    ASSERT_EQ(rows.size(), 25u) << form.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      // The tidy ids are held against the fixed list before the copied ids are held against them,
      // so a fault shared by both forms does not pass.
      EXPECT_EQ(tidy_rows[i].id, ids[static_cast<qsizetype>(i)]) << form.name << ", the tidy form";
      EXPECT_EQ(rows[i].id, tidy_rows[i].id) << form.name;
      EXPECT_EQ(mock_words(rows[i].passage), mock_words(tidy_rows[i].passage))
          << form.name << ", " << rows[i].id.toStdString();
    }
    expected.push_back(tidy_rows);
  }
  const auto sheet = read_workbook(file)["cells"]["대기열"];
  // Three copied forms of 25 rows each. Stopping here on any other count also keeps the indexes
  // below within `expected` and `forms`.
  ASSERT_EQ(sheet.size(), 75u);
  // Without answers an insertion item keeps its slots (and the notice says why).
  const QRegularExpression foreign(
      QStringLiteral("영어 영역|저작권|정답 ?[①-⑤0-9]|^[0-9]{1,2}$|↓|[①-⑤](?! \\))"),
      QRegularExpression::MultilineOption);
  for (size_t i = 0; i < sheet.size(); ++i) {
    // The forms were imported one after another: row 30 is in form 1, "copied_unanswered", and is
    // its sixth item, 23.
    const intake::PreviewRow& want = expected[i / 25][i % 25];
    // The cell types are checked before they are read, because asking the JSON library for a
    // string throws when the cell holds a number or is empty.
    ASSERT_TRUE(sheet[i].size() >= 2 && sheet[i][0].is_string() && sheet[i][1].is_string()) << i << ": " << sheet[i].dump();
    const QString id = QString::fromStdString(sheet[i][0].get<std::string>());
    const QString passage = QString::fromStdString(sheet[i][1].get<std::string>());
    const std::string where = std::string(forms[i / 25].name) + ", " + id.toStdString();
    EXPECT_EQ(id, want.id) << where;
    EXPECT_EQ(mock_words(passage), mock_words(want.passage)) << where;
    // Looks for page headings, answer lines, lines holding just a page number, and circled
    // numbers. A circled number followed by a space and a closing bracket is let through, as that
    // is an insertion slot.
    EXPECT_FALSE(passage.contains(foreign)) << where << ":\n" << passage.toStdString();
    // With answers given, as lines or as a table, no blank, slot or notice may be left. The
    // unanswered form is left out, since it has to keep them.
    if (forms[i / 25].answers != PaperAnswers::None) {
      EXPECT_FALSE(passage.contains(QStringLiteral("___")) || passage.contains(QStringLiteral("( ①"))) << where;
      EXPECT_FALSE(passage.contains(QStringLiteral("발견되지 않았습니다"))) << where;
    }
  }
}

}  // namespace
}  // namespace kestrin::test
