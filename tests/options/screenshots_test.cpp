// Screenshots of the option windows for review: run under Xvfb with QT_QPA_PLATFORM=xcb and
// KESTRIN_OPTIONS_SHOTS set to a folder.
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>

#include "generation/ui/mocktest/manual_launch.hpp"
#include "options/ui/copy_question_popup.hpp"
#include "options/ui/marking_windows.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "options/ui/option_windows.hpp"
#include "options/ui/prompt_windows.hpp"
#include "options/ui/voice_window.hpp"
#include "options_fixture.hpp"

namespace kestrin {
namespace {

TEST(OptionScreens, Screenshots) {}

// Adds nothing to the fixture; its name only gives these tests a suite that a gtest filter can
// pick.
class OptionShots : public test::OptionsFixture {};

// Each window is opened through the frame's openers, as the program does it, then filled, grabbed
// and closed or cancelled before the next one. find_window looks windows up by type, so one left
// open could be mistaken for a later one of the same type.
TEST_F(OptionShots, Screenshots) {
  const char* folder = std::getenv("KESTRIN_OPTIONS_SHOTS");
  // A run without the variable counts as skipped, not failed, and everything below may rely on
  // folder being non-null.
  if (!folder) GTEST_SKIP() << "set KESTRIN_OPTIONS_SHOTS to write screenshots";
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  app_env().settings.voice_sample_base_url = standin->base_url();
  open_workbook({{"1", "The first passage. It has two sentences."},
                 {"2", "The second passage, longer, about reading.\n\nIt has a second paragraph."},
                 {"3", "Third."}});
  // ASSERT_NE needs a function returning void, which this lambda is. For a window that was not
  // found it reports the shot's name and leaves the lambda only, not the test.
  auto shot = [&](QWidget* w, const char* name) {
    ASSERT_NE(w, nullptr) << name;
    // qWait keeps the event loop running, so pending layout and paint work is done before the
    // grab.
    QTest::qWait(150);
    w->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
  };
  // One id per line, matching the three passages of the workbook above.
  box_ids = "1\n2\n3";
  frame->openers.open("빈칸추론_option");
  auto* blank = find_window<QuestionOptions빈칸추론>();
  blank->box(2)->setText("6");
  shot(blank, "blank_options");
  blank->launcher_button()->click();
  QCoreApplication::processEvents();
  auto* list = find_window<ManualQuestionPopup문제선택>();
  // The key is the passage id, " // " and the question type, and the marked part stands in double
  // brackets. The text goes straight into the store instead of through the marking window, so the
  // list is told to update the label of passage 2 before its shot.
  manual_edited_texts().store("2 // 빈칸추론", "x [[y]]");
  list->update_current_status_label(2, "2");
  shot(list, "marking_list");
  list->row_button(1)->click();
  QCoreApplication::processEvents();
  auto* marking = find_window<ManualPlacementPopup>();
  shot(marking, "marking_window");
  marking->on_cancel();
  list->start();
  QCoreApplication::processEvents();

  // Opened with the arguments of a mock test row: one passage number, a row index and a level, in
  // place of the ids in the box.
  frame->openers.open("요약_option",
                      {{"실모flag", true}, {"수동출제할지문번호", "2"}, {"row_idx", 1}, {"난이도", "Normal"}});
  auto* summary_launcher = find_window<QuestionOptions요약>();
  shot(summary_launcher, "summary_launcher_mock");
  summary_launcher->button()->click();
  QCoreApplication::processEvents();
  shot(find_window<ManualPlacementPopup>(), "summary_marking");
  find_window<ManualPlacementPopup>()->on_cancel();

  frame->openers.open("추론_option");
  shot(find_window<QuestionOptions추론>(), "inference_options");
  find_window<QuestionOptions추론>()->close();
  frame->openers.open("요지_option");
  shot(find_window<QuestionOptions요지>(), "gist_options");
  find_window<QuestionOptions요지>()->close();

  frame->openers.open("동형문제_option");
  auto* sample = find_window<CopyQuestionPopup>();
  // The three boxes take, in this order, the passage, the question and the answer.
  sample->box(0)->setPlainText("A sample passage with a [bracketed] part.");
  sample->box(1)->setPlainText("Which of the following is true?");
  sample->box(2)->setPlainText("③");
  shot(sample, "sample_editor");
  sample->close();

  frame->openers.open(opener::kCustomOptionsFromMenu);
  auto* custom = find_window<CustomOptionWindow>();
  custom->prompt_box()->setPlainText("쉬운 어휘로 출제하세요.");
  shot(custom, "custom_prompt");
  custom->close();
  frame->openers.open(opener::kUpdatePrompt);
  shot(find_window<PromptEditor>(), "prompt_editor");
  find_window<PromptEditor>()->close();

  frame->openers.open(opener::kVoiceOptions);
  auto* voice = find_window<VoiceOptionsWindow>();
  voice->toggle_audio("Echo (남성)");
  // The button turns to ⏸ only once the sample has arrived and started, so the shot shows a voice
  // playing. The wait ends after 5000 ms at the latest.
  wait_until([&] { return voice->play_button("Echo (남성)")->text() == "⏸"; }, 5000);
  shot(voice, "voice_window");
  voice->close();

  frame->openers.open(opener::kManualMockTestComposer, {{"count", 3}});
  auto* composer = find_window<ManualMocktestPopup>();
  // Row 1 gets a type and a level, row 2 a type alone, and row 3 stays as it opened, so one shot
  // shows three states.
  composer->on_problem_type_change(1, "빈칸추론");
  composer->on_hardness_change(1, "Hard");
  composer->on_problem_type_change(2, "요지");
  shot(composer, "composer");
  composer->close();
}

// The composer at its upper count over a queue as long: its top rows, the bottom rows with "+",
// and the screen with a passage menu open.
TEST_F(OptionShots, ComposerAtItsUpperCountScreenshots) {
  const char* folder = std::getenv("KESTRIN_OPTIONS_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_OPTIONS_SHOTS to write screenshots";
  nlohmann::ordered_json queue = nlohmann::ordered_json::array();
  // Two strings in braces become a two-element array, because queue is itself an array: the first
  // entry is ["P1", "Passage 1."].
  for (int i = 1; i <= kMaxManualItems; ++i)
    queue.push_back({"P" + std::to_string(i), "Passage " + std::to_string(i) + "."});
  open_workbook(queue);
  frame->openers.open(opener::kManualMockTestComposer, {{"count", kMaxManualItems}});
  auto* w = find_window<ManualMocktestPopup>();
  ASSERT_NE(w, nullptr);
  // Stops here if the composer opened with fewer rows, since the shots would then not show the
  // upper count.
  ASSERT_EQ(w->row_count(), kMaxManualItems);
  w->on_problem_type_change(1, "빈칸추론");
  w->on_hardness_change(1, "Hard");
  w->on_problem_type_change(2, "요지");
  manual_edited_texts().store("P2 // 빈칸추론_Hard", "Passage [[2]].");
  // The text above was put into the store directly, so the labels are refreshed by hand before the
  // first grab.
  w->refresh_all_status_labels();
  w->on_waiting_type_change(4, "P900");
  const QString dir = QString::fromUtf8(folder) + "/";
  QTest::qWait(200);
  w->grab().save(dir + "composer_full_top.png");
  auto* scroll = w->findChild<QScrollArea*>();
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QTest::qWait(200);
  w->grab().save(dir + "composer_full_bottom.png");
  // Back to the top, because the menus and buttons used below belong to rows 1, 2 and 4.
  scroll->verticalScrollBar()->setValue(0);
  QTest::qWait(100);
  // The screen with a menu open (its list is a window of its own), and the window with the pointer
  // over a row's buttons.
  auto screen_shot = [&](QComboBox* menu, const char* name) {
    menu->showPopup();
    QTest::qWait(300);
    // Window id 0 means the whole screen, so the open list is in the picture; w->grab() would draw
    // only the composer.
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + name + ".png");
    menu->hidePopup();
    QTest::qWait(100);
  };
  screen_shot(w->passage_menu(4), "composer_full_passage_menu");
  screen_shot(w->type_menu(1), "composer_full_type_menu");
  screen_shot(w->level_menu(1), "composer_full_level_menu");
  // The casts give both buttons one pointer type, which the braced list needs for its elements to
  // be deduced.
  for (QWidget* target : {static_cast<QWidget*>(w->option_button(1)), static_cast<QWidget*>(w->remove_button(2))}) {
    // Moves the pointer to the middle of the button; the wait after it gives the hover look time
    // to be painted.
    QTest::mouseMove(target);
    QTest::qWait(200);
    w->grab().save(dir + (target == w->option_button(1) ? "composer_full_hover_option" : "composer_full_hover_minus") +
                   ".png");
  }
  w->close();
}

}  // namespace
}  // namespace kestrin
