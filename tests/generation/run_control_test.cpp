#include <fstream>

#include "generation/core/sample_results.hpp"
#include "platform/settings.hpp"
#include "log_capture.hpp"
#include "generation/ui/run_control.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;

namespace {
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
  bool wait_idle() {
    return wait_until([&] { return !RunController::of(*frame)->running(); }, 30000);
  }
  std::filesystem::path path;
};
}  // namespace

TEST_F(RunControlTest, ARunEndsWithItsFlagsClearAndTheButtonsReset) {
  test::LogCapture log;
  std::atomic<int> calls{0};
  RunController::of(*frame)->fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    // The first pass fails the fourth item; the second pass fills it.
    if (++calls == 4) return std::nullopt;
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  EXPECT_TRUE(app_state().processing_flag);
  EXPECT_TRUE(frame->abort_button()->isEnabled());
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(app_state().abort_flag);
  EXPECT_FALSE(frame->abort_button()->isEnabled());
  EXPECT_EQ(RunController::of(*frame)->completion_count(), 2);
  EXPECT_EQ(calls, 13) << "12 items, and the failed one again in the second pass";
  EXPECT_TRUE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
  int progress_lines = 0;
  for (const auto& m : log.messages()) progress_lines += m.rfind("●", 0) == 0;
  EXPECT_EQ(progress_lines, 13);
  auto book = test::read_workbook(path);
  EXPECT_EQ(book["cells"]["주제_Normal"].size(), 6u);
  EXPECT_EQ(book["cells"]["제목_Normal"].size(), 6u);
}

TEST_F(RunControlTest, StopEndsAfterTheItemInProgressWithoutASecondPass) {
  test::LogCapture log;
  std::atomic<int> calls{0};
  RunController::of(*frame)->fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    if (++calls == 3) {
      // STOP while the third item is with the backend.
      QMetaObject::invokeMethod(frame, [this] { RunController::of(*frame)->abort_processing(); },
                                Qt::BlockingQueuedConnection);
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
  EXPECT_EQ(test::read_workbook(path)["cells"]["주제_Normal"].size(), 3u) << "the item in progress was saved";
  // A new run may start again.
  RunController::of(*frame)->fetch_override = [](const GenerationRequest&) { return std::optional<std::string>("x"); };
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
}

TEST_F(RunControlTest, NoWorkbookStartsNothing) {
  frame->newfile_clicked();
  EXPECT_FALSE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "No file selected.");
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(frame->abort_button()->isEnabled());
}

TEST_F(RunControlTest, AManualMockTestMakesItsSheetAndNoSecondPass) {
  test::LogCapture log;
  app_state().set_user_token(standin->login_token());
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
  sel.question_group = false;
  sel.material_keys = {{"음성파일_Normal", true}};
  sel.material_ids = {"1", "2", "3"};
  sel.tts_folder = out.path().string();
  RunController::of(*frame)->set_selection(sel);
  ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
  ASSERT_TRUE(wait_idle());
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) {
    EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    EXPECT_GT(std::filesystem::file_size(out / name), 1000u) << name;
  }
  EXPECT_EQ(standin->requests("/speech/v1/audio/speech").size(), 3u);
}
