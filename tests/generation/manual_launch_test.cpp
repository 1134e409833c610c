// The manual mock-test launch as a user goes through it: "수동출제" on the 실전모의 tab, the count
// popup with its checks, the composer (a stand-in opener here) handing its rows back, and a run
// that makes that mock test alone; and the launch's failure paths.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "generation/core/sample_results.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "generation/ui/mocktest/manual_launch.hpp"
#include "generation/ui/run_control.hpp"
#include "log_capture.hpp"
#include "platform/atomic_file.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/openers.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Makes a file or folder unchangeable, even for root, while it lives.
class Immutable {
 public:
  // Sets the immutable flag with chattr. The command fails without the needed rights or on a file
  // system that lacks the flag, and then nothing is locked, so callers have to look at ok() before
  // they rely on it.
  explicit Immutable(fs::path path) : path_(std::move(path)) {
    ok_ = test::run_command({"chattr", "+i", path_.string()}).exit_code == 0;
  }
  // The flag is taken off only if this object set it. Left on, it would keep the test's temporary
  // folder from being deleted.
  ~Immutable() {
    if (ok_) test::run_command({"chattr", "-i", path_.string()});
  }
  bool ok() const { return ok_; }

 private:
  // Objects of this class should not be copied: the destructor of a copy would take the flag off
  // while the first object still counts on it.
  fs::path path_;
  bool ok_ = false;
};

// Fixture with a real workbook, a logged-in user and generated results that come from samples. The
// composer opener is replaced by one that notes its count and can hand back prepared rows.
class ManualLaunchTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The base goes first because the home folder, the frame and the login token used below come
    // from it.
    test::MainWindowFixture::SetUp();
    ordered_json queue = ordered_json::array();
    for (int i = 1; i <= 4; ++i) queue.push_back({std::to_string(i), "Passage " + std::to_string(i) + ". A. B. C. D."});
    queue.push_back({"  ", ""});  // a blank id is no passage
    path = home / "manual.xlsx";
    test::make_workbook(path, {{"대기열", queue}});
    frame->load_file(QString::fromStdString(path.string()));
    app_state().is_logged_in = true;
    app_state().set_user_token(standin->login_token());
    // Each generation request is answered on the spot with a sample for its type and passage, and
    // counted. The counter tells a test how many rows were really asked for.
    run()->fetch_override = [this](const GenerationRequest& r) -> std::optional<std::string> {
      ++fetches;
      return sample_result_text(r.sheet_type, r.title, r.passage);
    };
    // The composer: records its count and, when told to, starts at once with `rows`.
    frame->openers[opener::kManualMockTestComposer] = [this](const OpenerArgs& args) {
      composer_counts.push_back(args.value(QStringLiteral("count")).toInt());
      // Without this flag the composer only notes the count, so tests of the popup alone start no
      // run.
      if (!start_with_rows) return;
      QStringList titles, types;
      // The rows are split into two lists in step: the title at one index belongs to the type at
      // the same index, and a passage may occur more than once.
      for (const auto& [id, key] : rows) {
        titles << QString::fromStdString(id);
        types << QString::fromStdString(key);
      }
      frame->openers.open(kProcessExcelMockWrapper,
                          OpenerArgs{{QStringLiteral("titles"), titles}, {QStringLiteral("types"), types}});
    };
  }
  void TearDown() override {
    // `launch()` can be null if SetUp stopped early. An open popup is closed while the main window
    // behind it still exists.
    if (launch() && launch()->popup()) launch()->on_popup_close();
    QCoreApplication::processEvents();
    test::MainWindowFixture::TearDown();
  }
  RunController* run() const { return RunController::of(*frame); }
  ManualMockTestLaunch* launch() const { return ManualMockTestLaunch::of(*frame); }
  MakeQuestions* makeq() const { return MakeQuestions::of(*frame); }
  // True means that no run is active, not that one took place: it holds at once if nothing was
  // started. Tests check the fetches, the log or the sheet for the rest.
  bool wait_idle() {
    return wait_until([&] { return !run()->running(); }, 30000);
  }
  // "Make Questions", then "수동출제" on the 실전모의 tab.
  void press_manual_button() {
    makeq()->open_question_checkbox();
    ASSERT_TRUE(makeq()->popup());
    QPushButton* manual = makeq()->popup()->button(SelectionTab::MockTest, QStringLiteral("수동출제"));
    ASSERT_TRUE(manual);
    // The queue is counted after the click returns and the result is announced by signal, so the
    // spy has to be connected before the click.
    QSignalSpy counted(launch(), &ManualMockTestLaunch::queue_counted);
    manual->click();
    ASSERT_TRUE(counted.wait(30000)) << "the queue was not counted";
    QCoreApplication::processEvents();
  }
  // "수동출제" pressed without the make-questions window: the popup or the box, once counted.
  void open_count_popup() {
    QSignalSpy counted(launch(), &ManualMockTestLaunch::queue_counted);
    launch()->open_question_count_popup();
    // Without a workbook the popup is refused at once and nothing is being counted. Waiting for
    // the signal would then run into the timeout, so the wait is made only while a count is under
    // way.
    if (launch()->counting()) {
      ASSERT_TRUE(counted.wait(30000)) << "the queue was not counted";
    }
  }
  // Plain strings, which GoogleTest can print when a comparison fails.
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.text.toStdString());
    return out;
  }

  fs::path path;
  std::atomic<int> fetches{0};
  std::vector<int> composer_counts;
  bool start_with_rows = false;
  std::vector<std::pair<std::string, std::string>> rows;
};

}  // namespace

TEST_F(ManualLaunchTest, PopupShowsTheQueueCountAndClosesTheMakeQuestionsWindow) {
  // The make-questions window's state files are not written by this route.
  const fs::path state = app_env().app_data_dir / "last_checkbox_state.json";
  press_manual_button();
  QDialog* popup = launch()->popup();
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->windowTitle(), "출제 문항 수 설정");
  EXPECT_EQ(popup->size(), QSize(300, 200));
  EXPECT_EQ(popup->minimumSize(), popup->maximumSize()) << "not resizable";
  EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal) << "takes the input grab";
  QStringList texts;
  for (QLabel* l : popup->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("현재 대기열 지문 수: ")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("4")) << "four ids; the blank one does not count";
  EXPECT_TRUE(texts.contains("출제할 문항 수: "));
  ASSERT_TRUE(popup->findChild<QPushButton*>());
  EXPECT_EQ(popup->findChild<QPushButton*>()->text(), "확인");
  QCoreApplication::processEvents();
  EXPECT_FALSE(makeq()->popup()) << "the make-questions window is gone";
  EXPECT_FALSE(fs::exists(state));
  EXPECT_TRUE(boxes.empty());

  // Escape closes the popup; nothing starts.
  QTest::keyClick(launch()->question_count_entry(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(launch()->popup());
  EXPECT_TRUE(composer_counts.empty());
  EXPECT_FALSE(run()->running());
}

// Types each text into a new popup and confirms with Return. An accepted text closes the popup and
// reaches the composer as a number; a refused one gives a single box and leaves the popup open.
TEST_F(ManualLaunchTest, CountChecks) {
  struct Case {
    const char* text;
    std::optional<int> count;  // nullopt: "올바른 숫자를 입력하세요." and the popup stays
  };
  // Spaces around the number and a leading plus are accepted, so " +7 " gives 7. Zero and negative
  // numbers are passed on as they are. 1000 is accepted and 1001 is not, and twenty digits are
  // refused like a word. The full-width digit is refused as well.
  const Case cases[] = {
      {"3", 3},
      {" +7 ", 7},
      {"0", 0},
      {"-2", -2},
      {"1000", 1000},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"3.5", std::nullopt},
      {"1 2", std::nullopt},
      {"+", std::nullopt},
      {"1001", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"３", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    composer_counts.clear();
    // Each case needs its own popup, since an accepted count closes it. The refused cases close
    // theirs by hand at the end of the loop body.
    open_count_popup();
    ASSERT_TRUE(launch()->popup());
    QLineEdit* entry = launch()->question_count_entry();
    entry->setText(QString::fromUtf8(c.text));
    QTest::keyClick(entry, Qt::Key_Return);
    QCoreApplication::processEvents();
    if (c.count) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_FALSE(launch()->popup());
      EXPECT_EQ(composer_counts, std::vector<int>{*c.count});
      // The launch keeps the accepted number too, equal to the one given to the composer.
      EXPECT_EQ(launch()->question_count(), *c.count);
    } else {
      EXPECT_EQ(box_texts(), std::vector<std::string>{"올바른 숫자를 입력하세요."});
      EXPECT_TRUE(launch()->popup()) << "the popup stays for another try";
      EXPECT_TRUE(composer_counts.empty());
      launch()->on_popup_close();
      QCoreApplication::processEvents();
    }
  }
}

TEST_F(ManualLaunchTest, PopupRefusesWithoutAWorkbook) {
  frame->newfile_clicked();
  app_state().set_excel_file(std::nullopt);
  launch()->open_question_count_popup();
  // Checked right after the call with no waiting: without a workbook the refusal is immediate.
  EXPECT_FALSE(launch()->popup());
  ASSERT_FALSE(boxes.empty());
  // The last box is looked at, not the first, because starting a new file may have raised boxes of
  // its own.
  EXPECT_EQ(boxes.back().title, "Error");
  EXPECT_EQ(boxes.back().text, "No excel file loaded.");

  // A file that is no workbook: the load failure, with its reason.
  boxes.clear();
  const fs::path broken = home / "broken.xlsx";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // popup tries to read it.
  std::ofstream(broken) << "not a zip";
  app_state().set_excel_file(broken.string());
  open_count_popup();
  EXPECT_FALSE(launch()->popup());
  ASSERT_EQ(boxes.size(), 1u);
  // Only the start of the message is compared; what follows is the reason given by the loader.
  EXPECT_TRUE(boxes[0].text.startsWith("Failed to load the 대기열 sheet: ")) << boxes[0].text.toStdString();
}

TEST_F(ManualLaunchTest, ThreeComposedItemsBecomeAMockTestAndNothingElse) {
  test::LogCapture log;
  // The last submission ticked question types; a manual run makes none of them.
  RunSelection earlier;
  earlier.question_keys = {{"주제_Normal", true}};
  earlier.question_ids = {"1", "2"};
  earlier.mocktest_group = true;
  // This earlier selection is there to be ignored. If the run took it up, its ticked type for
  // passages 1 and 2 would add requests beyond the three counted below and another sheet.
  run()->set_selection(earlier);
  start_with_rows = true;
  rows = {{"3", "주제_Normal"}, {"1", "빈칸추론_Hard"}, {"3", "순서_Normal"}};  // one passage, two items
  press_manual_button();
  launch()->question_count_entry()->setText("3");
  QTest::mouseClick(launch()->popup()->findChild<QPushButton*>(), Qt::LeftButton);
  ASSERT_TRUE(wait_idle());

  EXPECT_EQ(composer_counts, std::vector<int>{3});
  const CollectedData& data = makeq()->collected_data();
  // The composed order and the repeated passage both survive: the ids are neither sorted nor made
  // unique, because each entry pairs with the type at the same index.
  EXPECT_EQ(data.entered_titles, (std::vector<std::string>{"3", "1", "3"}));
  EXPECT_EQ(data.entered_types, (std::vector<std::string>{"주제_Normal", "빈칸추론_Hard", "순서_Normal"}));
  EXPECT_EQ(fetches, 3) << "three rows, no type sheet, no second pass";
  EXPECT_EQ(run()->completion_count(), 0);
  auto book = test::read_workbook(path);
  EXPECT_EQ(book["sheets"], (nlohmann::json{"대기열", "실전모의고사 1회"}));
  auto sheet = book["cells"]["실전모의고사 1회"];
  ASSERT_EQ(sheet.size(), 3u);
  // Column A joins the id and the type of the row. Column C, index 2 in the loop below, holds the
  // generated result, and each of the three rows has to have one.
  EXPECT_EQ(sheet[0][0], "3 // 주제_Normal");
  EXPECT_EQ(sheet[1][0], "1 // 빈칸추론_Hard");
  EXPECT_EQ(sheet[2][0], "3 // 순서_Normal");
  for (const auto& row : sheet) EXPECT_FALSE(row[2].is_null()) << row;
  EXPECT_TRUE(log.has(LogLevel::Info, "실전모의고사 출제 완료."));
  EXPECT_TRUE(log.has(LogLevel::Info, "★★★작업 완료★★★"));
  EXPECT_FALSE(app_state().processing_flag);
  EXPECT_FALSE(frame->abort_button()->isEnabled());
  // The text after << is evaluated only when the check fails, and then there is at least one box
  // to index.
  EXPECT_TRUE(boxes.empty()) << box_texts()[0];
}

// The mock test's failures end the run through its error end: the error box, no "작업 완료",
// and the workbook as it was.
TEST_F(ManualLaunchTest, AWorkbookThatCannotBeWrittenShowsTheErrorBox) {
  // ReadOnlyFile locks the workbook itself. FolderRefusesWrite locks its folder, in which no file
  // can then be created or renamed. Damaged replaces the content after SetUp has loaded it.
  enum class Fault { ReadOnlyFile, FolderRefusesWrite, Damaged };
  struct Case {
    const char* name;
    Fault fault;
  };
  for (const Case c :
       {Case{"read-only workbook", Fault::ReadOnlyFile}, Case{"folder refuses the write", Fault::FolderRefusesWrite},
        Case{"damaged since it was loaded", Fault::Damaged}}) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    if (c.fault == Fault::Damaged) {
      // This case comes last in the list because the workbook is not restored afterwards; a case
      // after it would start from a broken file.
      ASSERT_TRUE(write_file_atomic(path, "PK no longer a workbook"));
    }
    // Read after the damage is done, so in that case "unchanged" means that the damaged bytes are
    // left as they are.
    const std::string before = read_whole_file(path).value_or("");
    ASSERT_FALSE(before.empty());
    test::LogCapture log;
    {
      // The lock lives in this inner block, so it is released before the checks and before the
      // next case. It is optional because a damaged file needs no lock.
      std::optional<Immutable> lock;
      if (c.fault != Fault::Damaged) {
        lock.emplace(c.fault == Fault::FolderRefusesWrite ? path.parent_path() : path);
        if (!lock->ok()) GTEST_SKIP() << "chattr is not available here";
      }
      // The launch itself is accepted and returns true. The failure appears only during the run,
      // so the box is looked for after the wait.
      ASSERT_TRUE(launch()->process_excel_실모_wrapper({"1", "2", "3"}, {"주제_Normal", "제목_Normal", "요지_Normal"}));
      ASSERT_TRUE(wait_idle());
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(read_whole_file(path).value_or(""), before) << "the workbook is unchanged";
    bool error_box = false;
    for (const auto& b : boxes) error_box |= b.title == "Error" && b.text.startsWith("An error occurred: ");
    EXPECT_TRUE(error_box) << ::testing::PrintToString(box_texts());
    EXPECT_FALSE(log.has(LogLevel::Info, "작업 완료"));
    EXPECT_FALSE(log.has(LogLevel::Info, "실전모의고사 출제 완료."));
    // The run fails before it asks for a single result. The counter is not cleared between cases,
    // so zero here covers the earlier ones as well.
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(app_state().processing_flag);
    EXPECT_FALSE(app_state().작업중단flag) << "a failure is no stop";
    EXPECT_FALSE(frame->abort_button()->isEnabled());
  }
}

// A 동형문제 row without any stored sample: the sample loader's notice, then the error box; the
// run ends without "작업 완료" and without 작업중단flag.
TEST_F(ManualLaunchTest, AParallelRowWithoutASampleEndsTheMockTest) {
  test::LogCapture log;
  // The first row can be made from its passage alone, while the second needs a stored sample, so
  // the run fails partway and not at its start.
  ASSERT_TRUE(launch()->process_excel_실모_wrapper({"1", "2"}, {"주제_Normal", "동형문제_Normal"}));
  ASSERT_TRUE(wait_idle());
  QCoreApplication::processEvents();
  ASSERT_GE(boxes.size(), 2u) << ::testing::PrintToString(box_texts());
  EXPECT_EQ(boxes[0].title, "Info");
  EXPECT_TRUE(boxes[0].text.startsWith("동형문제 샘플이 제작되지 않았습니다.")) << boxes[0].text.toStdString();
  EXPECT_EQ(boxes[1].title, "Error");
  EXPECT_TRUE(boxes[1].text.startsWith("An error occurred: "));
  EXPECT_FALSE(log.has(LogLevel::Info, "작업 완료"));
  EXPECT_FALSE(app_state().작업중단flag);
  // One fetch means that the second row was given up before any result was requested for it.
  EXPECT_EQ(fetches, 1) << "the row before it was made";
  // The sheet keeps what was done before the failure: both rows are there, the first with its
  // result.
  auto sheet = test::read_workbook(path)["cells"]["실전모의고사 1회"];
  ASSERT_EQ(sheet.size(), 2u);
  EXPECT_FALSE(sheet[0][2].is_null());
  EXPECT_TRUE(sheet[1][2].is_null()) << "the 동형문제 row keeps an empty C";
}

// Screenshots of the popup and of the main window after a composed mock test, for review, when
// KESTRIN_MANUAL_SHOTS names a folder.
TEST_F(ManualLaunchTest, Screenshots) {
  const char* folder = std::getenv("KESTRIN_MANUAL_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_MANUAL_SHOTS to write screenshots";
  root->resize(1100, 650);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  press_manual_button();
  ASSERT_TRUE(launch()->popup());
  launch()->question_count_entry()->setText("3");
  QCoreApplication::processEvents();
  ASSERT_TRUE(launch()->popup()->grab().save(QString::fromUtf8(folder) + "/count_popup.png"));
  // Set only now, since the composer is opened by the confirmation below and not by the popup that
  // was just grabbed.
  start_with_rows = true;
  rows = {{"1", "주제_Normal"}, {"2", "빈칸추론_Hard"}, {"4", "내용일치_Normal"}};
  launch()->on_confirm_question_count("3");
  ASSERT_TRUE(wait_idle());
  // Several turns of the event loop let updates still queued at the end of the run finish before
  // the table is filled with the new sheet.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  frame->load_excel_into_treeview(QString::fromStdString(path.string()), QStringLiteral("실전모의고사 1회"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->grab().save(QString::fromUtf8(folder) + "/after_mocktest.png"));
}
