// The editor's boxes in the light and the dark appearance, as they show on screen: when opened, on
// locked sheets, greyed while an action runs and given back by each action.
#include <QPushButton>
#include <memory>

#include "appearance.hpp"
#include "editor_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;
using editor::QuestionEditorWindow;

namespace {

// Checks the text and background colours that the editor's boxes show in the light and the dark
// appearance. Each test runs a table of two cases, opens a row, brings the boxes into a state
// (editable, locked, busy or given back) and compares what shows() reports with the expected pair.
// The dark palette is held by the test object and stays on once set, so the dark case has to come
// last in a table.
const char* kLookPassage = "HHHH Many people believe that creativity is a gift.";

class EditorAppearanceTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    app_state().set_user_token(standin->login_token());
    QuestionEditorWindow::set_client_config_hook([](BackendClientConfig& c) {
      c.sleeper = [](std::chrono::milliseconds) {};
      c.generation_timeout = std::chrono::milliseconds(5000);
      c.action_timeout = std::chrono::milliseconds(5000);
    });
    // The sheet order matters: a move to the previous type from 어휘1단계_Normal must land on
    // 주제_Normal, where all the boxes are editable.
    open_workbook({{"대기열", {{"7", kLookPassage}}},
                   {"주제_Normal", {{"7", kLookPassage, "HHHH TQ", "HHHH TA", "HHHH TE"}}},
                   {"어휘1단계_Normal", {{"7", kLookPassage, "HHHH VQ", "HHHH VA", "HHHH VE"}}}});
  }
  void TearDown() override {
    QuestionEditorWindow::set_client_config_hook({});
    EditorFixture::TearDown();
    // The palette goes last, after the fixture has been taken down.
    dark.reset();
  }
  // Stays in force until TearDown releases the member, not just for the current case.
  void use_dark() { dark = std::make_unique<DarkPalette>(); }
  // Reads the window directly, so the editor must stay open for the whole wait.
  bool wait_done(QuestionEditorWindow* w) {
    return wait_until([&] { return !w->action_running(); }, 120000) &&
           wait_until([] { return !app_state().processing_flag.load(); });
  }
  std::unique_ptr<DarkPalette> dark;
};

const QColor kBlack(Qt::black), kWhite(Qt::white), kGray(Qt::gray);
const QColor kDarkText("#DBE1EC"), kDarkFace("#353638"), kLightLocked("#E6E6E6"), kLightGreyed("#d7d7d7");

// Writes a pair as text, so that a failed comparison prints both colours. QColor::name() gives
// lower-case hex: the dark pair reads "#dbe1ec on #353638".
std::string appearance_pair(const QColor& ink, const QColor& face) {
  return (ink.name() + " on " + face.name()).toStdString();
}

TEST_F(EditorAppearanceTest, TheBoxesShowTheColoursOfTheAppearance) {
  const struct {
    const char* name;
    bool dark;
    // Locking changes only the background: to light grey in the light appearance and to black in
    // the dark one. The text keeps its colour.
    QColor ink, face, locked_ink, locked_face;
  } cases[] = {
      {"light", false, kBlack, kWhite, kBlack, kLightLocked},
      {"dark", true, kDarkText, kDarkFace, kDarkText, kBlack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dark) use_dark();
    auto* w = open_row(QStringLiteral("어휘1단계_Normal"), 0);
    ASSERT_NE(w, nullptr);
    // The row's cells do not fill the memo, so it gets text of its own to show a text colour.
    w->memo_box()->setPlainText(QStringLiteral("HHHH memo"));
    QCoreApplication::processEvents();
    // 지문 and 문제 stay editable on this sheet; 정답, 해설 and the memo are locked.
    for (QPlainTextEdit* box : {w->passage_box(), w->question_box()})
      EXPECT_EQ(shows(box, c.ink, c.face), appearance_pair(c.ink, c.face));
    for (QPlainTextEdit* box : {w->answer_box(), w->explanation_box(), w->memo_box()})
      EXPECT_EQ(shows(box, c.locked_ink, c.locked_face), appearance_pair(c.locked_ink, c.locked_face));
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"); dir && c.dark)
      w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_dark_locked.png"));
    // A move to a sheet where every box is editable gives the locked boxes the normal colours back.
    w->previous_유형();
    QCoreApplication::processEvents();
    ASSERT_EQ(w->type_entry()->text(), QStringLiteral("주제_Normal"));
    for (QPlainTextEdit* box :
         {w->passage_box(), w->question_box(), w->answer_box(), w->explanation_box(), w->memo_box()})
      EXPECT_EQ(shows(box, c.ink, c.face), appearance_pair(c.ink, c.face));
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"); dir && c.dark)
      w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_dark.png"));
    w->close();
    QCoreApplication::processEvents();
  }
}

// The way the boxes come back depends on the action. A re-explanation restores the colours of the
// appearance, while a regeneration or further choices leave black on white, which in the dark case
// differs from the colours the editor opened with.
TEST_F(EditorAppearanceTest, EachActionGreysTheBoxesAndGivesThemBackInItsOwnColours) {
  const struct {
    const char* name;
    bool dark;
    QColor greyed_face, explanation_ink, explanation_face;
  } cases[] = {
      {"light", false, kLightGreyed, kBlack, kWhite},
      {"dark", true, kBlack, kDarkText, kDarkFace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dark) use_dark();
    auto* w = open_row(QStringLiteral("주제_Normal"), 0);
    ASSERT_NE(w, nullptr);
    // While it runs, every box is gray text on the greyed face.
    standin->script("/process_재해설",
                    {{{"delay_ms", 500}, {"status", 200}, {"json", {{"final_result", "HHHH new"}}}}});
    w->reprocess_explanation();
    QCoreApplication::processEvents();
    EXPECT_EQ(shows(w->passage_box(), kGray, c.greyed_face), appearance_pair(kGray, c.greyed_face));
    EXPECT_EQ(shows(w->question_box(), kGray, c.greyed_face), appearance_pair(kGray, c.greyed_face));
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"); dir && c.dark)
      w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_dark_busy.png"));
    ASSERT_TRUE(wait_done(w));
    // A new explanation gives the boxes their own colours back.
    EXPECT_EQ(shows(w->passage_box(), c.explanation_ink, c.explanation_face),
              appearance_pair(c.explanation_ink, c.explanation_face));
    // The regeneration and the further choices give black on white in either appearance.
    w->reprocess();
    ASSERT_TRUE(wait_done(w));
    for (QPlainTextEdit* box : {w->passage_box(), w->question_box()})
      EXPECT_EQ(shows(box, kBlack, kWhite), appearance_pair(kBlack, kWhite));
    // The regeneration has left the boxes black on white, which is also what the next check
    // expects. A newly opened editor makes sure the further choices themselves bring about that
    // result.
    w->close();
    QCoreApplication::processEvents();
    w = open_row(QStringLiteral("주제_Normal"), 0);
    ASSERT_NE(w, nullptr);
    standin->script("/process_추가선지", {{{"status", 200}, {"json", {{"final_result", "HHHH more"}}}}});
    w->provide_additional_options();
    ASSERT_TRUE(wait_done(w));
    for (QPlainTextEdit* box : {w->passage_box(), w->memo_box()})
      EXPECT_EQ(shows(box, kBlack, kWhite), appearance_pair(kBlack, kWhite));
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"); dir && c.dark)
      w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_dark_after_choices.png"));
    w->close();
    QCoreApplication::processEvents();
  }
}

}  // namespace
