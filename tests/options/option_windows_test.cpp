// The per-type option windows as their openers show them: what they write, their row checks, the
// launchers in both modes, and the editor's "옵션".
#include <QRadioButton>

#include "generation/core/generation_options.hpp"
#include "options/ui/copy_question_popup.hpp"
#include "options/ui/marking_windows.hpp"
#include "options/ui/option_windows.hpp"
#include "options_fixture.hpp"
#include "platform/atomic_file.hpp"

namespace kestrin {
namespace {

using test::OptionsFixture;

// Drives the per-type option windows the way the program does: a test opens one by its key through
// the frame's openers, finds the visible window by class, edits its boxes, then confirms it or
// clicks a button. Results are read back from the options JSON file, from the recorded message
// boxes and from which windows are still visible. The text in box_ids plays the passage number
// box, so it has to be set before a launcher window is opened in normal mode.
class OptionWindows : public OptionsFixture {
 protected:
  // When nothing can be read the result is a null JSON, so a comparison fails with "null" in its
  // message instead of throwing.
  ojson options_file() const {
    return read_json_file(app_env().app_data_dir / kMakeQuestionsOptionsFileName).value_or(ojson());
  }
  // The order is normal minimum, normal maximum, hard minimum, hard maximum.
  void set_boxes(RangeOptionsWindow* w, std::array<const char*, 4> texts) {
    for (int i = 0; i < 4; ++i) w->box(i)->setText(QString::fromUtf8(texts[i]));
  }
};

TEST_F(OptionWindows, InferenceWindowShowsDefaultsAndWritesItsFiveKeys) {
  // With no stored file the window can only show its built-in defaults, and the later confirm must
  // produce the file although the folder was removed here.
  std::filesystem::remove_all(app_env().app_data_dir);
  ASSERT_TRUE(frame->openers.open("추론_option"));
  auto* w = find_window<QuestionOptions추론>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "추론 옵션");
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal) << "the opener gives it the input grab";
  // The four texts joined: 10 to 15 for normal, 17 to 22 for hard.
  EXPECT_EQ(w->box(0)->text() + w->box(1)->text() + w->box(2)->text() + w->box(3)->text(), "10151722");
  EXPECT_EQ(w->mode(), 1);
  // Covers three accepted forms: "007" is stored as typed, " 12 " is stored trimmed, and equal
  // bounds (5 and 5) are a valid row.
  set_boxes(w, {"007", " 12 ", "5", "5"});
  w->set_mode(2);
  EXPECT_TRUE(w->on_confirm()) << (warnings().empty() ? "" : warnings()[0]);
  QCoreApplication::processEvents();
  EXPECT_EQ(find_window<QuestionOptions추론>(), nullptr);
  // The whole text is compared, so key order counts too, and so do the types: lengths are strings,
  // the mode is a number.
  EXPECT_EQ(
      options_file().dump(),
      R"({"추론normal_min_val":"007","추론normal_max_val":"12","추론hard_min_val":"5","추론hard_max_val":"5","추론mode":2})");

  // 빈칸추론 afterwards keeps them, and the 추론 window opens with what was saved.
  box_ids = "1";
  ASSERT_TRUE(frame->openers.open("빈칸추론_option"));
  auto* blank = find_window<QuestionOptions빈칸추론>();
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(blank->on_confirm());
  // Five keys of 추론 plus five of 빈칸추론: a confirm merges its own keys into the file and leaves the
  // others.
  EXPECT_EQ(options_file().size(), 10u);
  frame->openers.open("추론_option");
  w = find_window<QuestionOptions추론>();
  EXPECT_EQ(w->box(0)->text(), "007");
  EXPECT_EQ(w->mode(), 2);
}

TEST_F(OptionWindows, TwoWarningsInOrderThenTheCorrectedRowSaves) {
  frame->openers.open("내용일치_option");
  auto* w = find_window<QuestionOptions내용일치>();
  ASSERT_NE(w, nullptr);
  // One fault per row: 3 is below 8 in the first, and "x" is no number in the second.
  set_boxes(w, {"8", "3", "x", "4"});
  EXPECT_FALSE(w->on_confirm());
  // One confirm checks both rows. The first row's correction does not end the check, so the second
  // row's warning follows it.
  EXPECT_EQ(warnings(), (std::vector<std::string>{"경고/우측 값이 좌측 값보다 작습니다. 우측 값을 8으로 설정합니다.",
                                                  "경고/숫자를 입력해주세요."}));
  EXPECT_EQ(w->box(1)->text(), "8");
  // The first row was already corrected to 8 and 8, yet nothing is written while the other row is
  // bad.
  EXPECT_FALSE(std::filesystem::exists(app_env().app_data_dir / kMakeQuestionsOptionsFileName));
  w->box(2)->setText("4");
  EXPECT_TRUE(w->on_confirm());
  EXPECT_EQ(options_file()["내용일치normal_max_val"], "8");
  EXPECT_EQ(options_file()["내용일치mode"], 1);  // no mode row: the stored mode, 1 when none
}

TEST_F(OptionWindows, DefaultsOfOneRowPutTheOtherRowBackToItsOpeningValues) {
  frame->openers.open("내용일치한_option");
  auto* w = find_window<QuestionOptions내용일치한>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "내용일치(한) 옵션");
  EXPECT_EQ(w->box(1)->text() + "/" + w->box(3)->text(), "20/25");
  // All four boxes leave their opening values, so the return of the hard row from 30 and 40 to 15
  // and 25 shows, although the button pressed belongs to the normal row.
  set_boxes(w, {"1", "2", "30", "40"});
  click(w, "normal_defaults");
  EXPECT_EQ(w->box(0)->text() + w->box(1)->text() + w->box(2)->text() + w->box(3)->text(), "10201525");
}

TEST_F(OptionWindows, TheMainIdeaWindowSavesItsModeAlone) {
  frame->openers.open("요지_option");
  auto* w = find_window<QuestionOptions요지>();
  ASSERT_NE(w, nullptr);
  w->set_mode(2);
  click(w, "confirm");
  EXPECT_EQ(options_file().dump(), R"({"요지mode":2})");
}

TEST_F(OptionWindows, AnUnwritableOptionsFileGivesAnErrorAndTheWindowStays) {
  // A folder in the file's place makes the write fail. The child inside keeps it from being
  // removed as an empty folder.
  std::filesystem::create_directories(app_env().app_data_dir / kMakeQuestionsOptionsFileName / "blocked");
  frame->openers.open("추론불가_option");
  auto* w = find_window<QuestionOptions추론불가>();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->on_confirm());
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "오류");
  EXPECT_TRUE(boxes[0].text.contains("make_questions_options.json"));
  EXPECT_EQ(find_window<QuestionOptions추론불가>(), w);
}

TEST_F(OptionWindows, LaunchersNeedPassageIdsInNormalMode) {
  box_ids = "";
  // The opener returns true although only a message box appears, so its result does not mean that
  // a window is shown.
  EXPECT_TRUE(frame->openers.open("순서_option"));
  EXPECT_EQ(find_window<QuestionOptions순서>(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title + "/" + boxes[0].text, "Info/출제할 지문번호가 입력되지 않았습니다.");
  // The plain windows open whatever the box holds.
  frame->openers.open("내용일치_option");
  EXPECT_NE(find_window<QuestionOptions내용일치>(), nullptr);

  // Ids are read one per line, with blanks trimmed and empty lines dropped, which leaves 3 and 5
  // and so two rows below.
  box_ids = " 3\n\n 5 \n";
  frame->openers.open("순서_option");
  auto* launcher = find_window<QuestionOptions순서>();
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->button()->text(), "순서 수동출제");
  launcher->button()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(find_window<QuestionOptions순서>(), nullptr);
  auto* list = find_window<ManualQuestionPopup문제선택>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->row_count(), 2);
  EXPECT_EQ(list->status_text(1), "자동");
}

TEST_F(OptionWindows, MockTestModeNeedsItsRowAndOpensTheMarkingWindowOfThatRow) {
  // The mock-test flag lets the launcher open with an empty passage box. The row index is left
  // out, which is noticed only when the button is pressed.
  frame->openers.open("삽입_option", {{"실모flag", true}, {"수동출제할지문번호", "3"}, {"난이도", "Normal"}});
  auto* launcher = find_window<QuestionOptions삽입>();
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->button()->text(), "삽입 수동출제\n(현재 문항)");
  launcher->button()->click();
  EXPECT_EQ(warnings(), (std::vector<std::string>{"오류/필요한 정보가 부족합니다."}));
  EXPECT_EQ(find_window<QuestionOptions삽입>(), launcher);

  // Called as the composer does (passage 3, row 2, Hard): no passage box is read.
  box_ids = "";
  frame->openers.open("빈칸추론_option",
                      {{"실모flag", true}, {"수동출제할지문번호", "3"}, {"row_idx", 2}, {"난이도", "Hard"}});
  auto* blank = find_window<QuestionOptions빈칸추론>();
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->launcher_button()->text(), "빈칸 위치 수동출제\n(현재 문항)");
  blank->launcher_button()->click();
  QCoreApplication::processEvents();
  auto* marking = find_window<ManualPlacementPopup>();
  ASSERT_NE(marking, nullptr);
  // The key joins the passage and the type with its difficulty: 3, 빈칸추론 and Hard.
  EXPECT_EQ(marking->key(), "3 // 빈칸추론_Hard");
  EXPECT_EQ(find_window<QuestionOptions빈칸추론>(), nullptr) << "its rows were fine: saved and closed";
}

TEST_F(OptionWindows, BlankInferenceButtonWithABadRowLeavesBothWindowsOpen) {
  box_ids = "7";
  frame->openers.open("빈칸추론_option");
  auto* w = find_window<QuestionOptions빈칸추론>();
  ASSERT_NE(w, nullptr);
  w->box(3)->setText("x");
  // The button tries to save the rows first. The "x" stops the save and gives the warning, but the
  // marking list still opens.
  w->launcher_button()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(warnings(), (std::vector<std::string>{"경고/숫자를 입력해주세요."}));
  EXPECT_EQ(find_window<QuestionOptions빈칸추론>(), w);
  auto* list = find_window<ManualQuestionPopup문제선택>();
  ASSERT_NE(list, nullptr);
  // Activation depends on the windowing platform, so being the active modal widget is accepted as
  // well.
  EXPECT_TRUE(list->isActiveWindow() || QApplication::activeModalWidget() == list);
  EXPECT_FALSE(std::filesystem::exists(app_env().app_data_dir / kMakeQuestionsOptionsFileName));
}

TEST_F(OptionWindows, EditorOptionButtonTable) {
  struct Case {
    const char* sheet;
    const char* type;  // the editor's mock-test menus, joined
    const char* passage_id;
    const char* opens;  // object name of the window, "" for none
  };
  // The sheet name picks the window, except on a mock-test sheet, where the joined type does, with
  // or without a difficulty suffix.
  const Case cases[] = {
      {"빈칸추론_Hard", "", "7", "QuestionOptions빈칸추론"},
      {"내용일치(한)_Normal", "", "7", "QuestionOptions내용일치한"},
      {"실전모의고사 2회", "순서_Normal", "4", "QuestionOptions순서"},
      {"실전모의고사 2회", "추론", "4", "QuestionOptions추론"},
      {"동형문제_Normal", "", "1", "CopyQuestionPopup"},
      {"대기열", "", "1", ""},
      {"어휘1단계_Normal", "", "1", ""},
      {"요약_Normal", "", "", ""},  // no id on the row and an empty passage box: the info box
  };
  for (const Case& c : cases) {
    // Cleared in each round, so the check after the loop sees only the boxes of the last case. A
    // case added below that one changes what it checks.
    boxes.clear();
    box_ids = "";
    frame->openers.open(opener::kEditorOptions, {{"sheet_name", QString::fromUtf8(c.sheet)},
                                                 {"type", QString::fromUtf8(c.type)},
                                                 {"passage_id", QString::fromUtf8(c.passage_id)}});
    QWidget* shown = nullptr;
    // The expected class differs per case, so windows are matched by object name and not through
    // find_window.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      const QString n = w->objectName();
      if (w->isVisible() &&
          (n.startsWith(QStringLiteral("QuestionOptions")) || n == QStringLiteral("CopyQuestionPopup")))
        shown = w;
    }
    EXPECT_EQ(shown ? shown->objectName().toStdString() : std::string(), c.opens) << c.sheet << " " << c.type;
    if (shown) {
      // A launcher takes the row's id as its passage ids.
      if (auto* l = dynamic_cast<MarkingLauncher*>(shown)) {
        EXPECT_EQ(l->context().passage_ids, c.passage_id);
      }
      // A range window may carry a launcher as a part instead of being one, as 빈칸추론 does. Those
      // without one are skipped.
      if (auto* r = dynamic_cast<RangeOptionsWindow*>(shown); r && r->launcher()) {
        EXPECT_EQ(r->launcher()->context().passage_ids, c.passage_id);
      }
      // Left open, this window could be taken for the next case's result.
      shown->close();
      QCoreApplication::processEvents();
    }
  }
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Info/출제할 지문번호가 입력되지 않았습니다."}));
}

}  // namespace
}  // namespace kestrin
