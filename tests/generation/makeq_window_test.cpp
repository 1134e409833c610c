// The make-questions window on screen (offscreen platform): its tabs and controls, a tick and a
// submission that reach the run callback, a refused submission that keeps the window, the
// entry checks of "Make Questions", and screenshots of the three tabs for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "generation/selection/selection_text.hpp"
#include "platform/atomic_file.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/main_frame.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "shell/ui/message_boxes.hpp"
#include "test_support.hpp"

#include "shell_fixture.hpp"

using namespace kestrin;
using kestrin::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A check result that says the program is current. SetUp hands it to the root directly, so no test
// waits for an answer from a server.
VersionCheck current_version() {
  VersionCheck c;
  c.outcome = VersionOutcome::Current;
  c.current_version = "2.0";
  return c;
}

// Fixture that opens the real window but ends each path in a vector: message boxes and questions
// go to `boxes`, submissions to `runs`. Tests then assert on what was asked or started, and
// nothing modal waits for a user.
class MakeqWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Application state is shared by the whole process, so login, workbook path and flags from an
    // earlier test are dropped before the root is built.
    app_state().reset();
    ASSERT_TRUE(test::use_fresh_app_data(home, "https://127.0.0.1:9"));  // never reached here
    // Returning true answers the box at once. The handler captures this fixture, which is why the
    // earlier handler is kept here and put back in TearDown before the fixture is gone.
    previous_boxes = set_message_box_handler([this](QWidget*, const MessageBoxRequest& r) {
      boxes.push_back(r);
      return true;
    });
    // Questions go into the same vector as the boxes, so an index in `boxes` gives the order
    // across both. Each question is answered with Cancel.
    previous_questions = set_choice_handler([this](QWidget*, const QString& title, const QString& text) {
      boxes.push_back({BoxKind::Question, title, text});
      return Choice::Cancel;
    });
    root = std::make_unique<MainApp>();
    root->handle_version_check(current_version());
    ASSERT_TRUE(root->main_frame());
    frame = root->main_frame();
    host = &MakeQuestions::install(*frame);
    // Three fixed ids replace the queue read, so a test needs no file on disk. The lambda captures
    // nothing, which matters because the read runs off the UI thread. A test that wants another
    // reader assigns it before it opens the window.
    host->model().read_queue_ids = [](const fs::path&) {
      return QueueIdsRead{QueueIdsRead::Status::Ok, "1-1\n1-2\n1-3\n", {}};
    };
    // A submission ends here with a copy of its selection, and no run is started.
    host->start_run = [this](const SubmittedSelection& s) { runs.push_back(s); };
    workbook = (home / "unit.xlsx").string();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a failed assertion in SetUp, so `host` can still be
    // null. The window is closed while the root and its frame still exist.
    if (host && host->popup()) host->close_window();
    root.reset();
    // Events left in the queue are run while the recording handlers are still installed, so a late
    // box is recorded instead of shown.
    QCoreApplication::processEvents();
    set_message_box_handler(previous_boxes);
    set_choice_handler(previous_questions);
    app_state().reset();
  }

  // "Make Questions" with a saved workbook and a login.
  MakeQuestionsWindow* open_window() {
    // Both settings are needed to get past the entry checks: without a workbook a save is asked
    // for, without a login a login. The result is null when a check or a read refuses, so callers
    // assert on it first.
    app_state().set_excel_file(workbook);
    app_state().is_logged_in = true;
    frame->openers.at("pre_open_question_checkbox")();
    settle();
    return host->popup();
  }
  // Until the reads of "Make Questions" are in (they run off the UI thread).
  void settle() {
    // Waits up to two minutes, turning the event loop in short passes so that the results of the
    // reads can be delivered to this thread.
    QElapsedTimer t;
    t.start();
    while (host->opening() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A failed assertion here only leaves settle(); the calling function goes on, so callers still
    // have to check the window they get.
    ASSERT_FALSE(host->opening());
  }

  TempDir home;
  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
  // Set near the end of SetUp from the frame. It stays null if SetUp stops earlier, and TearDown
  // depends on that.
  MakeQuestions* host = nullptr;
  std::string workbook;
  // Message boxes and questions in the order they were raised. Tests with several stages clear it
  // between them, so that index 0 is the first box of the stage.
  std::vector<MessageBoxRequest> boxes;
  std::vector<SubmittedSelection> runs;
  MessageBoxHandler previous_boxes;
  ChoiceHandler previous_questions;
};

}  // namespace

TEST_F(MakeqWindowTest, TabsTickAndSubmitReachTheRunWithTheSelection) {
  MakeQuestionsWindow* w = open_window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "문제 유형 선택");
  EXPECT_TRUE(w->isModal());
  ASSERT_EQ(w->tabs()->count(), 3);
  EXPECT_EQ(w->tabs()->tabText(0), "문제출제");
  EXPECT_EQ(w->tabs()->tabText(1), "자료제작");
  EXPECT_EQ(w->tabs()->tabText(2), "실전모의");
  EXPECT_EQ(w->tabs()->currentIndex(), 0);
  EXPECT_EQ(w->passage_box(SelectionTab::Questions)->toPlainText(), "1-1\n1-2\n1-3\n");
  // The total opens at 15 although only three passages are queued. The 실전모의 group is off here, and
  // the submission below passes the 15 on unchanged.
  EXPECT_EQ(w->total_entry()->text(), "15");
  EXPECT_EQ(w->passage_count_field()->text(), "3");
  // tick_box gives null for a key that has no box, so these two lines check which boxes exist, not
  // whether they are ticked: 밑줄의미 has a Normal box and no Hard one.
  EXPECT_TRUE(w->tick_box(SelectionTab::Questions, "밑줄의미_Normal"));
  EXPECT_FALSE(w->tick_box(SelectionTab::Questions, "밑줄의미_Hard"));
  // The first argument is the tab whose bar is meant, the second the group. A tab's own group is
  // ticked and disabled on its bar, so a user cannot switch off the group of the tab being used.
  EXPECT_FALSE(w->group_box(SelectionTab::Questions, SelectionTab::Questions)->isEnabled());
  EXPECT_TRUE(w->group_box(SelectionTab::Questions, SelectionTab::Questions)->isChecked());
  EXPECT_EQ(w->preset_list(SelectionTab::Questions)->placeholderText(), "불러올 이름 선택");
  EXPECT_EQ(w->preset_name_entry(SelectionTab::MockTest)->placeholderText(), "저장할 이름 입력");
  EXPECT_TRUE(w->button(SelectionTab::MockTest, "수동출제"));
  EXPECT_FALSE(w->button(SelectionTab::Questions, "수동출제"));

  QCheckBox* hard = w->tick_box(SelectionTab::Questions, "빈칸추론_Hard");
  ASSERT_TRUE(hard);
  hard->click();
  // The model follows the click at once, without waiting for the submission.
  EXPECT_TRUE(host->model().문제checkbox_vars.get("빈칸추론_Hard"));
  // A material ticked on its tab, and the material group ticked on the question tab's bar.
  w->tick_box(SelectionTab::Materials, "요약문_Normal")->click();
  // The bars share one state: a group ticked on the question tab shows as ticked on the material
  // tab too.
  w->group_box(SelectionTab::Questions, SelectionTab::Materials)->click();
  EXPECT_TRUE(w->group_box(SelectionTab::Materials, SelectionTab::Materials)->isChecked());

  QTest::mouseClick(w->submit_button(SelectionTab::Questions), Qt::LeftButton);
  // No events are processed between the click and this check, so the run callback has to be called
  // within the click itself.
  ASSERT_EQ(runs.size(), 1u);
  const SubmittedSelection& s = runs[0];
  EXPECT_EQ(s.collected_data.지문번호모음_문제출제, (std::vector<std::string>{"1-1", "1-2", "1-3"}));
  // Opening the window put the queue into the material box as well, so both groups carry the same
  // three ids without any typing.
  EXPECT_EQ(s.collected_data.지문번호모음_자료제작, (std::vector<std::string>{"1-1", "1-2", "1-3"}));
  EXPECT_EQ(s.collected_data.entered_titles, (std::vector<std::string>{"1-1", "1-2", "1-3"}));
  EXPECT_EQ(s.collected_data.총문항수, "15");
  // The order is questions, materials, mock test. Questions were on from the start, materials were
  // clicked above, and the mock test was left alone.
  EXPECT_EQ(s.groups, (SelectionGroups{true, true, false}));
  // The combined map joins the ticks of the question tab and the material tab, so one key of each
  // is looked up in it.
  TickMap run_keys = s.combined_state();
  EXPECT_EQ(run_keys.size(), 47u);
  EXPECT_TRUE(run_keys.get("빈칸추론_Hard"));
  EXPECT_TRUE(run_keys.get("요약문_Normal"));
  EXPECT_EQ(host->collected_data(), s.collected_data);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(host->popup(), nullptr);
  QCoreApplication::processEvents();
  // The state files are looked for after the event loop has turned once, so a write that the
  // submission put in the queue counts too.
  EXPECT_TRUE(fs::exists(app_env().app_data_dir / "last_checkbox_state.json"));
  EXPECT_TRUE(fs::exists(app_env().app_data_dir / "checked_var_states.json"));
}

TEST_F(MakeqWindowTest, ARefusedSubmissionKeepsTheWindowAndItsContent) {
  MakeQuestionsWindow* w = open_window();
  ASSERT_TRUE(w);
  w->tick_box(SelectionTab::Questions, "순서_Normal")->click();
  // With the box emptied, the question group is on and has a ticked type but no passage ids, which
  // is what the submission is refused for.
  w->button(SelectionTab::Questions, "지우기")->click();
  EXPECT_EQ(w->passage_box(SelectionTab::Questions)->placeholderText(), "문제를 출제할 지문번호를 입력하세요.");
  EXPECT_EQ(host->문제출제_passage_ids(), "");
  // Control-Return inside a box submits as the button does.
  QTest::keyClick(w->passage_box(SelectionTab::MockTest), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Warning);
  EXPECT_EQ(boxes[0].title, "Warning");
  EXPECT_EQ(boxes[0].text, "문제를 출제하려면 메인 화면에서 '지문번호'와 '지문'을 먼저 입력해야 합니다.");
  EXPECT_TRUE(runs.empty());
  // The same pointer as before: the window was kept open, not closed and built again, so the tick
  // made above is still there.
  EXPECT_EQ(host->popup(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->tick_box(SelectionTab::Questions, "순서_Normal")->isChecked());
  EXPECT_FALSE(fs::exists(app_env().app_data_dir / "passagenum.json"));

  // The queue button fills the box again; then a typed id reaches the option openers.
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  w->button(SelectionTab::Questions, "대기열 가져오기")->click();
  ASSERT_TRUE(filled.wait(120000));
  EXPECT_EQ(w->passage_box(SelectionTab::Questions)->toPlainText(), "1-1\n1-2\n1-3\n");
  // The box keeps the line break after the last id, while this getter leaves it out. The stored
  // text checked at the end has the same trimmed form.
  EXPECT_EQ(host->문제출제_passage_ids(), "1-1\n1-2\n1-3");

  // Escape closes and stores the state.
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_EQ(host->popup(), nullptr);
  EXPECT_TRUE(runs.empty());
  // A new SelectionStateFiles reads the folder again, so these values come from disk and not from
  // the window's memory. The tick is stored although its submission was refused.
  const ojson ticks = SelectionStateFiles(app_env().app_data_dir).load_last_state();
  EXPECT_EQ(ticks.at("순서_Normal"), true);
  EXPECT_EQ(SelectionStateFiles(app_env().app_data_dir).load_box_text(SelectionTab::Questions), "1-1\n1-2\n1-3");
}

TEST_F(MakeqWindowTest, TabsGroupsAndTheMockTestCounts) {
  MakeQuestionsWindow* w = open_window();
  ASSERT_TRUE(w);
  // The material group starts unticked, so this click turns it on. Going to another tab and back
  // sets the groups to the current tab's own group again, hence only the first is true below.
  w->group_box(SelectionTab::Questions, SelectionTab::Materials)->click();
  w->tabs()->setCurrentIndex(1);
  w->tabs()->setCurrentIndex(0);
  EXPECT_EQ(host->model().groups, (SelectionGroups{true, false, false}));
  EXPECT_FALSE(w->group_box(SelectionTab::MockTest, SelectionTab::Materials)->isChecked());

  w->tabs()->setCurrentIndex(2);
  QPlainTextEdit* box = w->passage_box(SelectionTab::MockTest);
  // Ten ids, each with a line break after it. The empty piece after the last break is not counted,
  // so the field shows 10 and not 11.
  box->setPlainText("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n");
  EXPECT_EQ(w->passage_count_field()->text(), "10");
  QLineEdit* total = w->total_entry();
  total->setFocus();
  // Selecting the old text makes the first typed digit replace it. After "1" the total is within
  // the ten passages; the "6" makes it 16, which raises one box and puts the total back to 10.
  total->selectAll();
  QTest::keyClicks(total, "16");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "경고");
  EXPECT_EQ(boxes[0].text, "'출제할 총 문제 수'는 '입력된 총 지문 수'를 초과할 수 없습니다.");
  EXPECT_EQ(total->text(), "10");

  QLineEdit* count = w->count_entry("순서");
  QTest::keyClicks(count, "-1x1");  // only the digits are taken
  EXPECT_EQ(count->text(), "11");
  EXPECT_EQ(w->sum_field()->text(), "11");
  // The sum turns yellow once it passes the total: 11 against 10 is marked, and the 9 typed next
  // is not.
  EXPECT_NE(w->sum_field()->styleSheet().indexOf("yellow"), -1);
  count->clear();
  QTest::keyClicks(count, "9");
  EXPECT_EQ(w->sum_field()->styleSheet().indexOf("yellow"), -1);

  w->button(SelectionTab::MockTest, "지우기", 0)->click();  // under the box
  EXPECT_EQ(w->passage_count_field()->text(), "0");
  EXPECT_FALSE(box->placeholderText().isEmpty());
  w->button(SelectionTab::MockTest, "유형 랜덤선택")->click();
  // The drawn counts add up to 10, the total left from the step above, even though clearing the
  // box has brought the passage count down to 0.
  EXPECT_EQ(w->sum_field()->text(), "10");
}

// The trial's steps with fresh app data (no 동형문제 sample): 19 passages on 실전모의, total 15,
// "유형 랜덤선택" until 동형문제 has a count, "출제 시작": nothing starts, the window stays with its
// counts, and the box says how to make the sample.
TEST_F(MakeqWindowTest, ARandomMockTestDrawing동형문제WithoutASampleDoesNotStart) {
  MakeQuestionsWindow* w = open_window();
  ASSERT_TRUE(w);
  w->tabs()->setCurrentIndex(2);
  QString passages;
  // The number is padded to three digits, giving P001 up to P019.
  for (int i = 1; i <= 19; ++i) passages += QStringLiteral("P%1\n").arg(i, 3, 10, QLatin1Char('0'));
  w->passage_box(SelectionTab::MockTest)->setPlainText(passages);
  w->total_entry()->setFocus();
  w->total_entry()->selectAll();
  // 15 stays within the 19 passages, so the limit on the total is not what stops the submission
  // later.
  QTest::keyClicks(w->total_entry(), "15");
  // The draw is random, so the button is pressed until this type gets a count. The bound of 500
  // turns a type that is never drawn into a failed assertion instead of an endless loop.
  for (int i = 0; i < 500 && w->count_entry("동형문제")->text().isEmpty(); ++i)
    w->button(SelectionTab::MockTest, "유형 랜덤선택")->click();
  ASSERT_FALSE(w->count_entry("동형문제")->text().isEmpty());
  // The drawn count differs from one execution to the next, so it is kept for comparison after the
  // refusal.
  const QString drawn = w->count_entry("동형문제")->text();
  boxes.clear();
  w->submit_button(SelectionTab::MockTest)->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Info);
  EXPECT_EQ(boxes[0].title, "Info");
  EXPECT_EQ(boxes[0].text,
            "동형문제 샘플이 제작되지 않았습니다. 'Make Questions' 버튼을 누른 뒤 '동형문제'의 '옵션'버튼을 클릭하여 "
            "샘플을 만들어 주세요.");
  EXPECT_TRUE(runs.empty()) << "nothing starts";
  ASSERT_EQ(host->popup(), w) << "the window stays";
  EXPECT_EQ(w->count_entry("동형문제")->text(), drawn);
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    // For a look by eye: the same press with the real box, the screen taken while it shows.
    const MessageBoxHandler recording = set_message_box_handler(nullptr);
    QString shown;
    // Queued before the press because the real box holds up the click until it is closed. The
    // timer fires while the box is waiting, and accept() lets the click return. If some other
    // modal widget is active, `shown` stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown = box->text();
      if (QTest::qWaitForWindowExposed(box))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) +
                                                             "/mocktest_without_sample_box.png");
      box->accept();
    });
    w->submit_button(SelectionTab::MockTest)->click();
    // The recording handler goes back in before anything else can raise a box that would wait for
    // a user.
    set_message_box_handler(recording);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("동형문제 샘플이 제작되지 않았습니다."))) << shown.toStdString();
    w->grab().save(QString::fromLocal8Bit(dir) + "/mocktest_without_sample_refused.png");
  }
}

TEST_F(MakeqWindowTest, ARealWorkbookFillsTheTableAndTheBoxes) {
  // The four rows cover an ordinary id, an empty row, an id with spaces around it and a numeric
  // id. The boxes get three lines from them: the empty row is left out, the spaces are kept and 7
  // becomes the text "7".
  const test::CommandResult made = test::run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
      "rows = [('A1', 'first'), (None, None), (' B2 ', 'second'), (7, 'third')]\n"
      "for r, (a, b) in enumerate(rows, 1):\n"
      "    ws.cell(row=r, column=1, value=a); ws.cell(row=r, column=2, value=b)\n"
      "wb.save(sys.argv[1])\n",
      {workbook});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  frame->load_file(QString::fromStdString(workbook));  // renames the first sheet to 대기열
  // The real reader takes the place of the fixed ids from SetUp. It has to be set before
  // open_window(), which starts the read.
  host->model().read_queue_ids = read_queue_passage_ids;
  MakeQuestionsWindow* w = open_window();
  ASSERT_TRUE(w) << (boxes.empty() ? "" : boxes[0].text.toStdString());
  // Row index 3 is the fourth row of the sheet: the table keeps the empty second row in its place,
  // unlike the boxes.
  EXPECT_EQ(frame->table_rows().at(3)[0], "7");
  for (auto tab : {SelectionTab::Questions, SelectionTab::Materials, SelectionTab::MockTest})
    EXPECT_EQ(w->passage_box(tab)->toPlainText(), "A1\n B2 \n7\n");
  EXPECT_EQ(w->passage_count_field()->text(), "3");
}

TEST_F(MakeqWindowTest, MakeQuestionsEntryChecks) {
  // Logged out: a login is asked for, not a save.
  app_state().set_excel_file(workbook);
  app_state().is_logged_in = false;
  frame->openers.at("pre_open_question_checkbox")();
  settle();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "오류");
  EXPECT_EQ(boxes[0].text, "로그인이 필요합니다. 로그인한 뒤 다시 시도하세요.");
  EXPECT_EQ(host->popup(), nullptr);

  // A run holds the workbook.
  boxes.clear();
  app_state().is_logged_in = true;
  app_state().processing_flag = true;
  // Counts the resets. The press refused because of a running job leaves it at 0; the last press
  // brings it to 1 although its save is cancelled, so the reset does not depend on the window
  // opening.
  int resets = 0;
  host->reset_completion_count = [&] { ++resets; };
  frame->openers.at("pre_open_question_checkbox")();
  // There is no settle() before this check: the refusal comes within the call, before any read is
  // under way.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "진행중인 작업이 있습니다. 문제를 출제하려면 'STOP' 버튼을 눌러 기존 작업을 중단하세요.");
  EXPECT_EQ(resets, 0);
  app_state().processing_flag = false;

  // Table rows: an id without a passage, then a repeated id.
  boxes.clear();
  // Rows 1 and 3 stay wholly empty and raise no complaint. Index 2 has an id but no passage, and
  // the message counts rows from one, so it names row 3.
  QuestionRows rows(4);
  rows[0] = {"1", "passage", "", "", ""};
  rows[2] = {" 2", "", "", "", ""};
  frame->set_table_rows(rows);
  EXPECT_FALSE(host->check_treeview_for_empty_cells());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "오류: 3행\n 반드시 '지문번호'와 '지문' 모두가 입력되어 있어야 합니다.");
  boxes.clear();
  rows[2] = {"x", "p", "", "", ""};
  // Spaces around an id are ignored when ids are compared, so " 1 " at index 3 repeats the "1" at
  // index 0 and the message names rows 1 and 4.
  rows[3] = {" 1 ", "other", "", "", ""};
  frame->set_table_rows(rows);
  EXPECT_FALSE(host->check_treeview_for_empty_cells());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "오류: 1, 4행 (지문번호: 1)\n지문번호가 동일한 지문이 있습니다. 지문번호는 모두 달라야 합니다.");
  // Index 2 holds "x", so this pair differs in case only and passes as two ids.
  rows[3][0] = "X";  // case matters
  frame->set_table_rows(rows);
  EXPECT_TRUE(host->check_treeview_for_empty_cells());

  // No workbook: the first save is offered; cancelled, the window does not open.
  boxes.clear();
  app_state().set_excel_file(std::nullopt);
  // Makes the next file dialog come back cancelled, so it has to be set before the press that
  // opens the dialog.
  FileDialog::set_next_cancel();
  frame->openers.at("pre_open_question_checkbox")();
  // Only the first box is fixed here; a cancelled save may add others after it.
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Info");
  EXPECT_EQ(boxes[0].text, "문제를 출제하기 전에 현재 파일을 먼저 저장해야 합니다.");
  EXPECT_EQ(host->popup(), nullptr);
  EXPECT_EQ(resets, 1);
}

// Screenshots of the three tabs for review: run under Xvfb with QT_QPA_PLATFORM=xcb and
// KESTRIN_MAKEQ_SHOTS set to a folder.
TEST_F(MakeqWindowTest, Screenshots) {
  const char* folder = std::getenv("KESTRIN_MAKEQ_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_MAKEQ_SHOTS to write screenshots";
  // A fixture workbook made by the spreadsheet oracle; its queue sheet fills the boxes.
  const test::CommandResult made = test::run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = '대기열'\n"
      "ids = ['1-1', '1-2', '2-1', '2-2', '3-1', '3-2', 7, '고2-9월-18']\n"
      "for i, v in enumerate(ids, 1):\n"
      "    ws.cell(row=i, column=1, value=v); ws.cell(row=i, column=2, value='Passage text %d.' % i)\n"
      "wb.save(sys.argv[1])\n",
      {workbook});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  host->model().read_queue_ids = [](const fs::path& p) {
    QueueIdsRead r = read_queue_passage_ids(p);
    // Until the workbook layer reads files, show the fixture's ids as it would.
    if (r.status != QueueIdsRead::Status::Ok)
      r = {QueueIdsRead::Status::Ok, "1-1\n1-2\n2-1\n2-2\n3-1\n3-2\n7\n고2-9월-18\n", {}};
    return r;
  };
  MakeQuestionsWindow* w = open_window();
  ASSERT_TRUE(w);
  w->tick_box(SelectionTab::Questions, "빈칸추론_Normal")->click();
  w->tick_box(SelectionTab::Questions, "빈칸추론_Hard")->click();
  w->tick_box(SelectionTab::Questions, "순서_Normal")->click();
  w->tick_box(SelectionTab::Materials, "동반의어_Normal")->click();
  w->count_entry("빈칸추론")->setText("3");
  // The count goes into both the entry and the model, so that refresh() in the loop below finds
  // the two in step.
  host->model().set_count("빈칸추론", "3");
  for (int i = 0; i < 3; ++i) {
    w->tabs()->setCurrentIndex(i);
    w->refresh();
    // The passes of the event loop and the short wait give the tab time to lay out and paint
    // before it is grabbed.
    for (int k = 0; k < 10; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(200);
    // Tabs are numbered from zero and the files from one: makeq_tab1.png to makeq_tab3.png.
    const fs::path out = fs::path(folder) / ("makeq_tab" + std::to_string(i + 1) + ".png");
    ASSERT_TRUE(w->grab().save(QString::fromStdString(out.string())));
  }
}
