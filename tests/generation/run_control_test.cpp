#include <QDialog>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "generation/core/sample_results.hpp"
#include "platform/json_state.hpp"
#include "platform/settings.hpp"
#include "log_capture.hpp"
#include "generation/ui/run_control.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;

namespace {
// Starts each test with a loaded six-passage workbook and a selection of two keys over six ids,
// which makes 12 items. Tests that need other work replace the selection with their own
// set_selection call before starting.
class RunControlTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    test::MainWindowFixture::SetUp();
    ordered_json queue = ordered_json::array();
    for (int i = 1; i <= 6; ++i) queue.push_back({std::to_string(i), "Passage " + std::to_string(i) + ". A. B. C. D."});
    path = home / "run.xlsx";
    test::make_workbook(path, {{"대기열", queue}});
    frame->load_file(QString::fromStdString(path.string()));
    RunSelection sel;
    sel.question_keys = {{"주제_Normal", true}, {"제목_Normal", true}};
    sel.question_ids = {"1", "2", "3", "4", "5", "6"};
    RunController::of(*frame)->set_selection(sel);
  }
  // Gives false if the run is still going after 30 seconds, so callers assert on it before reading
  // results. The wait has to keep UI events flowing: several tests make the worker block on a call
  // queued to the UI thread, and that call would otherwise never return.
  bool wait_idle() {
    return wait_until([&] { return !RunController::of(*frame)->running(); }, 30000);
  }
  std::filesystem::path path;
};
}  // namespace

TEST_F(RunControlTest, ARunEndsWithItsFlagsClearAndTheButtonsReset) {
  test::LogCapture log;
  // Atomic because the override counts on the run's thread while the test body reads the value on
  // its own.
  std::atomic<int> calls{0};
  RunController::of(*frame)->fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    // The first pass fails the fourth item; the second pass fills it.
    if (++calls == 4) return std::nullopt;
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  // Checked straight after the start, with no wait between, so the flag and the STOP button must
  // already be set when run_processing_threaded returns.
  EXPECT_TRUE(app_state().processing_flag);
  EXPECT_TRUE(frame->abort_button()->isEnabled());
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(app_state().abort_flag);
  EXPECT_FALSE(frame->abort_button()->isEnabled());
  // Counts finished passes: the first one and the one that repeats the failed item. A run stopped
  // in its first pass ends at 1, as StopDuringARetryWaitLetsTheItemFinish expects.
  EXPECT_EQ(RunController::of(*frame)->completion_count(), 2);
  EXPECT_EQ(calls, 13) << "12 items, and the failed one again in the second pass";
  EXPECT_TRUE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
  int progress_lines = 0;
  // rfind with position 0 matches only at the start of the line, so this adds 1 for each line
  // beginning with the bullet. The repeated item logs its own line again, hence 12 + 1 = 13.
  for (const auto& m : log.messages()) progress_lines += m.rfind("●", 0) == 0;
  EXPECT_EQ(progress_lines, 13);
  auto book = test::read_workbook(path);
  // Six rows in both sheets show that the item that failed at call 4 was filled in by the second
  // pass and not left out or added twice.
  EXPECT_EQ(book["cells"]["주제_Normal"].size(), 6u);
  EXPECT_EQ(book["cells"]["제목_Normal"].size(), 6u);
}

TEST_F(RunControlTest, StopEndsAfterTheItemInProgressWithoutASecondPass) {
  test::LogCapture log;
  std::atomic<int> calls{0};
  RunController::of(*frame)->fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    // The blocking call holds the third item's answer back until abort_processing has returned on
    // the UI thread. The stop is therefore in place before this item finishes, and a fourth call
    // would mean it was ignored.
    if (++calls == 3) {
      // STOP while the third item is with the backend.
      QMetaObject::invokeMethod(
          frame, [this] { RunController::of(*frame)->abort_processing(); }, Qt::BlockingQueuedConnection);
    }
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(app_state().abort_flag);
  EXPECT_TRUE(log.has(LogLevel::Info, "작업 중단중..."));
  EXPECT_TRUE(log.has(LogLevel::Info, "작업이 중단되었습니다."));
  EXPECT_FALSE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
  // All three rows are in this one sheet because the run takes the ids of the first key before it
  // moves on to 제목_Normal.
  EXPECT_EQ(test::read_workbook(path)["cells"]["주제_Normal"].size(), 3u) << "the item in progress was saved";
  // A new run may start again.
  RunController::of(*frame)->fetch_override = [](const GenerationRequest&) { return std::optional<std::string>("x"); };
  // Starting again succeeds only if the stopped run left nothing behind that blocks a new one. The
  // result text "x" does not matter here, since only the start and the end are asserted.
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
}

TEST_F(RunControlTest, NoWorkbookStartsNothing) {
  // SetUp has already loaded a workbook, so it has to be dropped first for the start to be
  // refused.
  frame->newfile_clicked();
  EXPECT_FALSE(RunController::of(*frame)->run_processing_threaded());
  // An assert, not an expectation, because back() on an empty list is undefined behaviour.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "No file selected.");
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(frame->abort_button()->isEnabled());
}

TEST_F(RunControlTest, AManualMockTestMakesItsSheetAndNoSecondPass) {
  test::LogCapture log;
  app_state().set_user_token(standin->login_token());
  // The two lists are paired by position: "2" goes with 주제_Normal and "5" with 제목_Normal. This
  // gives two rows, not the four of every id with every key, each labelled "id // key".
  ASSERT_TRUE(RunController::of(*frame)->run_manual_mocktest({"2", "5"}, {"주제_Normal", "제목_Normal"}));
  ASSERT_TRUE(wait_idle());
  auto book = test::read_workbook(path);
  ASSERT_TRUE(book["cells"].contains("실전모의고사 1회"));
  auto rows = book["cells"]["실전모의고사 1회"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "2 // 주제_Normal");
  EXPECT_EQ(rows[1][0], "5 // 제목_Normal");
  EXPECT_TRUE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
  EXPECT_FALSE(app_state().processing_flag);
}

// The audio step of a run: three passages of the material tab become three MP3 files.
TEST_F(RunControlTest, PassageAudioLandsAsOneFilePerPassage) {
  auto settings = load_deployment_settings(std::filesystem::path(KESTRIN_PROGRAM_DIR) / kSettingsFileName);
  ASSERT_TRUE(settings.settings) << settings.error;
  app_env().settings.speech_base_url = standin->base_url() + "/speech";
  app_env().settings.speech_signing_key = settings.settings->speech_signing_key;
  app_state().set_user_token(standin->login_token());
  test::TempDir out;
  RunSelection sel;
  // With the question group off, the run has only the material tab's audio work to do.
  sel.question_group = false;
  sel.material_keys = {{"음성파일_Normal", true}};
  sel.material_ids = {"1", "2", "3"};
  sel.tts_folder = out.path().string();
  RunController::of(*frame)->set_selection(sel);
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) {
    EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    // The size floor catches a file that was created but holds no real audio.
    EXPECT_GT(std::filesystem::file_size(out / name), 1000u) << name;
  }
  // One request per passage also shows that finished audio is not asked for a second time.
  EXPECT_EQ(standin->requests("/speech/v1/audio/speech").size(), 3u);
}

namespace {
// Runs `task` on the UI thread from a worker and waits for it.
void on_ui(QObject* context, std::function<void()> task) {
  // The caller is held until the task has run, so lambdas passed here may capture locals by
  // reference. Calling it from the thread that owns context would deadlock.
  QMetaObject::invokeMethod(context, std::move(task), Qt::BlockingQueuedConnection);
}
// The recorded body is itself JSON text inside the recorded JSON, so it is parsed a second time.
// The field must hold a string; get throws for another type.
std::string body_field(const ordered_json& recorded, const char* field) {
  return (*parse_json(recorded["body"].get<std::string>()))[field].get<std::string>();
}
}  // namespace

// A logout and a new login while the first pass works: the second pass still sends the token
// the run started with, and STOP stays usable throughout.
TEST_F(RunControlTest, LogoutAndNewLoginDuringARunKeepTheRunsTokenAndStop) {
  // Kept in a local because app_state's token is replaced halfway through, and the requests are
  // compared with this one at the end.
  const std::string token = standin->login_token();
  app_state().set_user_token(token);
  app_state().is_logged_in = true;
  RunSelection sel;
  sel.question_keys = {{"주제_Normal", true}};
  sel.question_ids = {"1", "2"};
  RunController::of(*frame)->set_selection(sel);
  // Item 1 gets no result on the first pass, so the second pass has work.
  standin->script("/process_passage", {{{"status", 200}, {"json", {{"result", nullptr}}}}});
  std::atomic<bool> stop_enabled_after_login{false};
  test::LogCapture log;
  // The line for the second item marks a point where the first pass is surely under way. The
  // logout and login then run on the UI thread while the worker waits, so the rest of the run sees
  // the new login state.
  log.on_line = [&](const std::string& m) {
    if (m != "●주제_Normal - 출제중(2)") return;
    on_ui(frame, [&] {
      frame->perform_logout();
      app_state().set_user_token("token-of-a-new-login");
      app_state().is_logged_in = true;
      // Recomputes the buttons from the new login state; the next line reads STOP after that, when
      // a plain login refresh could have switched it off.
      frame->update_run_button_state();
      stop_enabled_after_login = frame->abort_button()->isEnabled();
    });
  };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(stop_enabled_after_login);
  EXPECT_EQ(RunController::of(*frame)->completion_count(), 2);
  const auto sent = standin->requests("/process_passage");
  ASSERT_EQ(sent.size(), 3u) << "two items, and item 1 again on the second pass";
  for (const auto& q : sent) EXPECT_EQ(q["headers"]["Authorization"], "Bearer " + token);
  // The order sent is 1, 2, 1: the null result was scripted for the first request only, so index 2
  // is the repeat of item 1.
  EXPECT_EQ(body_field(sent[2], "title"), "1");
  EXPECT_EQ(test::read_workbook(path)["cells"]["주제_Normal"].size(), 2u);
  EXPECT_FALSE(frame->abort_button()->isEnabled()) << "off once the run has ended";
}

// The model a request carries: a stored display name is mapped, a stored model id goes out as it
// is, and a model chosen during the run applies from the next request on.
TEST_F(RunControlTest, TheModelOfEachRequest) {
  struct Case {
    const char* stored;
    const char* sent;
  };
  for (const Case c : {Case{"CLAUDE 3.5 Sonnet", "claude-3-5-sonnet-latest"},
                       Case{"claude-3-opus-20240229", "claude-3-opus-20240229"}, Case{"gpt-4-turbo", "gpt-4-turbo"}}) {
    SCOPED_TRACE(c.stored);
    // As after a restart: app_options.json read when the main frame is built.
    root.reset();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the new MainApp reads it.
    std::ofstream(app_env().app_data_dir / "app_options.json") << ordered_json{{"last_ai", c.stored}}.dump();
    root = std::make_unique<MainApp>();
    VersionCheck current;
    current.outcome = VersionOutcome::Current;
    root->handle_version_check(current);
    // The old pointer belonged to the window destroyed by the reset, so it must be replaced before
    // anything uses frame again.
    frame = root->main_frame();
    test::make_workbook(path, {{"대기열", {{"1", "Passage 1. A. B. C. D."}, {"2", "Passage 2. A. B. C. D."}}}});
    frame->load_file(QString::fromStdString(path.string()));
    app_state().set_user_token(standin->login_token());
    // Drops the requests recorded for the previous case; otherwise the count of 2 and the indexes
    // below would be off.
    standin->clear();
    RunSelection sel;
    sel.question_keys = {{"제목_Normal", true}};
    sel.question_ids = {"1", "2"};
    RunController::of(*frame)->set_selection(sel);
    test::LogCapture log;
    // The change comes when item 2 is announced, after request 1 has gone out. Request 1 must
    // carry the stored model and request 2 the new one, so a model read once per run would fail
    // here.
    log.on_line = [&](const std::string& m) {
      if (m == "●제목_Normal - 출제중(2)") app_state().set_selected_ai("gpt-4o");  // the model window, meanwhile
    };
    ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
    ASSERT_TRUE(wait_idle());
    const auto sent = standin->requests("/process_passage");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(body_field(sent[0], "ai"), c.sent);
    EXPECT_EQ(body_field(sent[1], "ai"), "gpt-4o");
  }
}

// STOP while the client waits to repeat a request: the item finishes with its repeat and is
// written; no further item and no second pass follow.
TEST_F(RunControlTest, StopDuringARetryWaitLetsTheItemFinish) {
  app_state().set_user_token(standin->login_token());
  standin->script("/process_passage", {{{"status", 503}, {"json", {{"error", "busy"}}}}});
  test::LogCapture log;
  // Waiting for the UI call here puts the stop in place before the client sends its repeat.
  log.on_line = [&](const std::string& m) {
    if (m == "다시 시도중입니다...") on_ui(frame, [&] { RunController::of(*frame)->abort_processing(); });
  };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(standin->requests("/process_passage").size(), 2u) << "the first item's two attempts";
  auto rows = test::read_workbook(path)["cells"]["주제_Normal"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0][2].is_null()) << "the item in progress was written";
  EXPECT_EQ(RunController::of(*frame)->completion_count(), 1);
  EXPECT_FALSE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
}

// The 동형문제 sample is read before every item: a sample changed during the run reaches the
// next item; a run without any sample shows the loader's notice and ends through its error end.
TEST_F(RunControlTest, TheParallelSampleIsReadPerItem) {
  const auto sample_file = app_env().app_data_dir / "last_copy_question.txt";
  // Each call replaces the whole file, and the temporary stream closes it before the lambda
  // returns, so the next item reads complete text.
  auto write_sample = [&](const std::string& passage) {
    std::ofstream(sample_file) << "[Passage]\n" << passage << "\n[Question]\nq\n[Answer]\n①\n[Explanation]\ne";
  };
  write_sample("first sample");
  RunSelection sel;
  sel.question_keys = {{"동형문제_Normal", true}};
  sel.question_ids = {"1", "2"};
  RunController::of(*frame)->set_selection(sel);
  // Filled on the run's thread without a lock, so it is read only after wait_idle has succeeded.
  std::vector<std::string> sent;
  RunController::of(*frame)->fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    // Recorded before the file is rewritten. Item 1 therefore shows the first sample and item 2
    // the second; a sample cached for the run would give "first sample" twice.
    sent.push_back(r.passage);
    write_sample("second sample");  // the sample editor, meanwhile
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].starts_with("[Passage]\nfirst sample")) << sent[0];
  EXPECT_TRUE(sent[1].starts_with("[Passage]\nsecond sample")) << sent[1];
  // The passage sent is the sample followed by the item's own text under its heading.
  EXPECT_NE(sent[1].find("\n\n#Your Passage\nPassage 2."), std::string::npos);

  // No sample since the program started (a fresh main window): notice, error end.
  root.reset();
  std::filesystem::remove(sample_file);
  root = std::make_unique<MainApp>();
  VersionCheck current;
  current.outcome = VersionOutcome::Current;
  root->handle_version_check(current);
  frame = root->main_frame();
  frame->load_file(QString::fromStdString(path.string()));
  RunController::of(*frame)->set_selection(sel);
  // The new window has its own controller, so the override is set again. It would let the items
  // succeed, so a missing completion line can only come from the missing sample.
  RunController::of(*frame)->fetch_override = [](const GenerationRequest&) { return std::optional<std::string>("x"); };
  boxes.clear();
  test::LogCapture log;
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  // Lets events still queued for the UI thread run before the boxes are examined.
  QCoreApplication::processEvents();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].title, "Info");
  EXPECT_TRUE(boxes[0].text.startsWith("동형문제 샘플이 제작되지 않았습니다.")) << boxes[0].text.toStdString();
  EXPECT_FALSE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(frame->abort_button()->isEnabled());
}

// The audio step of the second pass makes nothing and names each id missing from "대기열".
TEST_F(RunControlTest, TheSecondPassReportsAudioIdsMissingFromTheQueue) {
  test::TempDir out;
  RunSelection sel;
  sel.question_keys = {{"주제_Normal", true}};
  sel.question_ids = {"1"};
  sel.material_keys = {{"음성파일_Normal", true}};
  // The queue holds ids 1 to 6, so "9" cannot be found there.
  sel.material_ids = {"9"};
  sel.tts_folder = out.path().string();
  RunController::of(*frame)->set_selection(sel);
  RunController::of(*frame)->fetch_override = [](const GenerationRequest& r) {
    return std::optional<std::string>(sample_result_text(r.sheet_type, r.title, r.passage));
  };
  test::LogCapture log;
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  int missing = 0;
  // Counts matches over level and text together, because has() would not reveal a line logged
  // twice.
  for (const auto& [level, m] : log.lines())
    missing += level == LogLevel::Error && m == "●지문번호 '9'가 '대기열'에 없습니다.";
  EXPECT_EQ(missing, 1) << "once, from the second pass\n" << log.all();
}

// The existing-audio-file question leaves the main window usable: it takes no input grab.
TEST_F(RunControlTest, TheExistingAudioFileQuestionTakesNoGrab) {
  test::TempDir out;
  std::ofstream(out / "1.mp3") << "earlier audio";
  RunSelection sel;
  sel.question_group = false;
  sel.material_keys = {{"음성파일_Normal", true}};
  sel.material_ids = {"1"};
  sel.tts_folder = out.path().string();
  RunController::of(*frame)->set_selection(sel);
  // Starts as true so that the test also fails if the dialog hook is never called.
  bool modal = true;
  QSize size;
  // Measures the dialog first and then clicks the skip button, found by its visible text. The
  // click answers the question so that the run can go on to its end.
  RunController::of(*frame)->on_existing_file_dialog = [&](QDialog* dialog) {
    modal = dialog->isModal() || dialog->windowModality() != Qt::NonModal;
    size = dialog->size();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "건너뛰기") b->click();
  };
  test::LogCapture log;
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(modal);
  EXPECT_EQ(size, QSize(500, 170));
  EXPECT_TRUE(log.has(LogLevel::Info, "Skipped creating speech file for 1"));
  std::stringstream kept;
  kept << std::ifstream(out / "1.mp3").rdbuf();
  // The earlier content must survive unchanged, which shows that skipping does not open the file
  // for writing.
  EXPECT_EQ(kept.str(), "earlier audio");
}
