// What the option windows set reaches the generation requests: checked in the stand-in's record
// of a real run, after the windows were used as a teacher would.
#include <QRadioButton>
#include <cstdlib>
#include <mutex>

#include "generation/core/generation_options.hpp"
#include "generation/ui/run_control.hpp"
#include "options/ui/copy_question_popup.hpp"
#include "options/ui/marking_windows.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "options/ui/option_windows.hpp"
#include "options/ui/prompt_windows.hpp"
#include "options/ui/voice_window.hpp"
#include "options_fixture.hpp"
#include "platform/settings.hpp"

namespace kestrin {
namespace {

class OptionsReachRuns : public test::OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    ojson queue = ojson::array();
    // Each row is a title and its passage, such as "1" and "Passage 1. A. B. C. D.", and the
    // titles are the ids that runs select by.
    for (int i = 1; i <= 3; ++i) queue.push_back({std::to_string(i), "Passage " + std::to_string(i) + ". A. B. C. D."});
    book = open_workbook(queue);
    app_state().set_user_token(standin->login_token());
  }
  RunController& run() { return *RunController::of(*frame); }
  // False means either that the run did not start or that it was still going after 60 seconds, so
  // callers assert on the result before reading any requests.
  bool run_keys(std::vector<std::pair<std::string, bool>> keys, std::vector<std::string> ids) {
    RunSelection sel;
    sel.question_keys = std::move(keys);
    sel.question_ids = std::move(ids);
    run().set_selection(sel);
    if (!run().run_processing_threaded()) return false;
    return wait_until([&] { return !run().running(); }, 60000);
  }
  // The bodies of the recorded generation requests, by sheet type and title.
  std::map<std::string, ojson> requests() {
    // The key is built like "빈칸추론_Hard 3". A repeated request replaces the earlier one, so the
    // map's size counts distinct pairs and not calls.
    std::map<std::string, ojson> out;
    for (const auto& r : standin->requests("/process_passage")) {
      ojson body = *parse_json(r["body"].get<std::string>());
      out[body["sheet_type"].get<std::string>() + " " + body["title"].get<std::string>()] = body;
    }
    return out;
  }
  std::filesystem::path book;
};

TEST_F(OptionsReachRuns, LengthsMarkAndSampleSetInTheWindowsAreSent) {
  // 빈칸추론 Hard lengths.
  box_ids = "1";
  frame->openers.open("빈칸추론_option");
  auto* blank = find_window<QuestionOptions빈칸추론>();
  ASSERT_NE(blank, nullptr);
  // Only the hard row is changed. The normal row keeps its defaults, which the request below shows
  // as 1 and 4.
  blank->box(2)->setText("6");
  blank->box(3)->setText(" 12 ");
  blank->set_mode(2);
  ASSERT_TRUE(blank->on_confirm());
  // A 어휘3단계 passage marked by hand.
  box_ids = "2";
  frame->openers.open("어휘3단계_option");
  find_window<QuestionOptions어휘3단계>()->button()->click();
  QCoreApplication::processEvents();
  auto* list = find_window<ManualQuestionPopup문제선택>();
  ASSERT_NE(list, nullptr);
  // Rows count from 1: the list holds passage 2 alone, and this is its button.
  list->row_button(1)->click();
  QCoreApplication::processEvents();
  auto* marking = find_window<ManualPlacementPopup>();
  marking->passage_box()->setPlainText("[Passage] [2]. <A>. [B]. [C]. D.");
  marking->on_confirm();
  list->start();
  // A 동형문제 sample.
  frame->openers.open("동형문제_option");
  auto* sample = find_window<CopyQuestionPopup>();
  sample->box(0)->setPlainText("Sample passage.");
  sample->box(1)->setPlainText("Sample question?");
  sample->box(2)->setPlainText("③");
  // The explanation box is left alone, so the stored sample carries the placeholder sentence seen
  // in the request below.
  sample->save_and_close();
  QCoreApplication::processEvents();

  ASSERT_TRUE(run_keys({{"빈칸추론_Hard", true}, {"어휘3단계_Normal", true}, {"동형문제_Normal", true}}, {"2", "3"}));
  auto sent = requests();
  // Three sheet types times the two selected ids, 2 and 3. The ids typed for the windows play no
  // part in this selection.
  ASSERT_EQ(sent.size(), 6u);
  // The keys are sent without the type name they carry in the options file, and " 12 " arrives
  // trimmed.
  EXPECT_EQ(sent["빈칸추론_Hard 3"]["option"].dump(),
            R"({"normal_min_val":"1","normal_max_val":"4","hard_min_val":"6","hard_max_val":"12","mode":2})");
  // The mark replaces the passage of id 2 only. Id 3 still goes out with the text from the
  // workbook.
  EXPECT_EQ(sent["어휘3단계_Normal 2"]["passage"], "[Passage] [2]. <A>. [B]. [C]. D.");
  EXPECT_EQ(sent["어휘3단계_Normal 3"]["passage"], "Passage 3. A. B. C. D.");
  // This type has no lengths or mode to send, so its option is an empty array and not an object.
  EXPECT_EQ(sent["어휘3단계_Normal 2"]["option"], ojson::array());
  EXPECT_EQ(sent["동형문제_Normal 3"]["passage"],
            "[Passage]\nSample passage.\n[Question]\nSample question?\n[Answer]\n③\n[Explanation]\n"
            "(Write your own explanation for the answer(s))\n\n#Your Passage\nPassage 3. A. B. C. D.");
  // The run has ended: the mark made before it is gone.
  EXPECT_FALSE(manual_edited_texts().contains("2 // 어휘3단계"));
}

TEST_F(OptionsReachRuns, ARunReadsMarksLiveAndKeepsOnesMadeDuringIt) {
  manual_edited_texts().store("1 // 순서", "before // the // run // x");
  std::vector<std::string> passages;
  // The override may be called away from the test's thread, so the shared list is guarded.
  std::mutex m;
  run().fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    {
      std::lock_guard lock(m);
      passages.push_back(r.passage);
    }
    // Marked while the run is on its first item: the second item of this run already uses it.
    if (r.title == "1") manual_edited_texts().store("2 // 순서", "during // the // run // y");
    return std::nullopt;  // every item fails, so the second pass asks again
  };
  ASSERT_TRUE(run_keys({{"순서_Normal", true}}, {"1", "2"}));
  // At least two and not exactly two, since failed items are asked for again. The first two
  // entries belong to the first pass.
  ASSERT_GE(passages.size(), 2u);
  EXPECT_EQ(passages[0], "before // the // run // x");
  EXPECT_EQ(passages[1], "during // the // run // y");
  EXPECT_FALSE(manual_edited_texts().contains("1 // 순서"));
  // The mark for item 1 existed before the run and goes with it, while the one stored during the
  // run stays for the next.
  EXPECT_EQ(manual_edited_texts().find("2 // 순서").value_or(""), "during // the // run // y");
}

TEST_F(OptionsReachRuns, ChosenModelAndPromptAreSentAfterARestart) {
  frame->openers.open(opener::kCustomOptionsFromMenu);
  auto* w = find_window<CustomOptionWindow>();
  w->model_button("CLAUDE 3.5 Sonnet")->setChecked(true);
  w->prompt_box()->setPlainText("  쉬운 어휘로 \n");
  ASSERT_TRUE(w->on_confirm());
  // A new program start reads app_options.json again.
  root.reset();
  // The process state outlives the window, so it is set to another model first. The Claude value
  // expected below can then only come from the file.
  app_state().set_selected_ai("gpt-4o");
  root = std::make_unique<MainApp>();
  VersionCheck current;
  current.outcome = VersionOutcome::Current;
  root->handle_version_check(current);
  // The old frame went away with the old root, so the pointer must be replaced before openers or
  // run() are used again.
  frame = root->main_frame();
  frame->load_file(QString::fromStdString(book.string()));
  app_state().set_user_token(standin->login_token());
  EXPECT_EQ(app_state().selected_ai(), "claude-3-5-sonnet-latest");
  ASSERT_TRUE(run_keys({{"주제_Normal", true}}, {"1"}));
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent["주제_Normal 1"]["ai"], "claude-3-5-sonnet-latest");
  EXPECT_EQ(sent["주제_Normal 1"]["custom_prompt"], "쉬운 어휘로");
}

TEST_F(OptionsReachRuns, AComposedMockTestRunsItsRowsAndTheChosenVoiceSpeaks) {
  // The generation side's hand-over, as it installs it: the composed rows become a manual run.
  frame->openers["process_excel_실모_wrapper"] = [this](const OpenerArgs& args) {
    // Titles and types are parallel lists: entry i of both describes row i of the mock test.
    std::vector<std::string> titles, types;
    for (const QString& t : args.value("titles").toStringList()) titles.push_back(t.toStdString());
    for (const QString& t : args.value("types").toStringList()) types.push_back(t.toStdString());
    run().run_manual_mocktest(titles, types);
  };
  frame->openers.open(opener::kManualMockTestComposer, {{"count", 3}});
  auto* composer = find_window<ManualMocktestPopup>();
  ASSERT_NE(composer, nullptr);
  composer->on_problem_type_change(0, "주제");
  composer->on_problem_type_change(1, "빈칸추론");
  composer->on_hardness_change(1, "Hard");
  composer->on_problem_type_change(2, "제목");
  // The composer's rows take the passages in order, so row index 1 is passage 2. The mark has to
  // be stored under exactly that row's title to be picked up.
  manual_edited_texts().store("2 // 빈칸추론_Hard", "Marked [[two]].");
  composer->start();
  ASSERT_TRUE(wait_until([&] { return !run().running(); }, 60000));
  auto cells = test::read_workbook(book)["cells"];
  ASSERT_TRUE(cells.contains("실전모의고사 1회"));
  ASSERT_EQ(cells["실전모의고사 1회"].size(), 3u);
  EXPECT_EQ(cells["실전모의고사 1회"][1][0], "2 // 빈칸추론_Hard");
  // The request's title is the bare "2", although the sheet cell holds the full "2 // 빈칸추론_Hard".
  EXPECT_EQ(requests()["빈칸추론_Hard 2"]["passage"], "Marked [[two]].");

  // "Nova (여성2)" chosen in the voice window is the voice of passage audio.
  auto settings = load_deployment_settings(std::filesystem::path(KESTRIN_PROGRAM_DIR) / kSettingsFileName);
  ASSERT_TRUE(settings.settings) << settings.error;
  app_env().settings.speech_base_url = standin->base_url() + "/speech";
  app_env().settings.speech_signing_key = settings.settings->speech_signing_key;
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  frame->openers.open(opener::kVoiceOptions);
  auto* voice = find_window<VoiceOptionsWindow>();
  voice->voice_button("Nova (여성2)")->setChecked(true);
  ASSERT_TRUE(voice->on_confirm());
  // Receives the audio files, so it has to live until the run has ended.
  test::TempDir out;
  RunSelection sel;
  // Turns the question part off. One material key and one id then give exactly one speech request.
  sel.question_group = false;
  sel.material_keys = {{"음성파일_Normal", true}};
  sel.material_ids = {"1"};
  sel.tts_folder = out.path().string();
  run().set_selection(sel);
  ASSERT_TRUE(run().run_processing_threaded());
  ASSERT_TRUE(wait_until([&] { return !run().running(); }, 60000));
  auto speech = standin->requests("/speech/v1/audio/speech");
  ASSERT_EQ(speech.size(), 1u);
  EXPECT_EQ(parse_json(speech[0]["body"].get<std::string>()).value_or(ojson())["voice"], "nova");
}

}  // namespace
}  // namespace kestrin
