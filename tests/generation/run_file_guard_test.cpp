// A run saves its own copy of the workbook after every item: before each save it looks whether the
// file still holds what it last wrote, and when another program saved into it meanwhile the run
// ends with a line naming the file, writes nothing over it, and keeps the items saved so far.
// The items come from the stand-in; openpyxl writes the workbook while the fourth one is asked
// for, and that answer is given only once the write is done.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "generation/core/backend_client.hpp"
#include "generation/ui/run_control.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;

namespace {
const char* kRunKey = "주제_Normal";

// What another program does to the workbook: a sheet of its own, a cell of the queue sheet and a
// queue row, then a save.
void write_with_openpyxl(const std::filesystem::path& file) {
  const auto r = test::run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "wb.create_sheet('외부메모')['A1'] = 'memo'\n"
      "wb['대기열']['C1'] = '외부 메모'\n"
      "wb['대기열'].append(['P041', 'Passage forty-one.'])\n"
      "wb.save(sys.argv[1])\n",
      {file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}
}  // namespace

class RunFileGuard : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    test::MainWindowFixture::SetUp();
    path = home / "guarded.xlsx";
    ordered_json queue = ordered_json::array();
    for (const char* id : {"P001", "P002", "P003", "P004", "P005"})
      queue.push_back({id, std::string("Passage ") + id + ". It has words. And more words."});
    test::make_workbook(path, {{"대기열", queue}});
    frame->load_file(QString::fromStdString(path.string()));
    token = standin->login_token();
    BackendClientConfig config;
    config.base_url = standin->base_url();
    config.app_data_dir = app_env().app_data_dir;
    config.sleeper = [](std::chrono::milliseconds) {};
    client = std::make_unique<BackendClient>(config);
  }
  // Sends every item to the stand-in; before the answer for `writer_at` is used, `writer` runs.
  void items_from_standin(const std::string& writer_at, std::function<void()> writer) {
    RunController* run = RunController::of(*frame);
    ASSERT_TRUE(run);
    run->fetch_override = [this, writer_at, writer](const GenerationRequest& r) -> std::optional<std::string> {
      asked.push_back(r.title);
      auto text = client->fetch_and_retry_result({"teacher", token, true}, r).text;
      if (r.title == writer_at) writer();
      return text;
    };
  }
  void run_over(const std::vector<std::string>& ids) {
    RunSelection sel;
    sel.question_keys = {{kRunKey, true}};
    sel.question_ids = ids;
    RunController* run = RunController::of(*frame);
    run->set_selection(sel);
    ASSERT_TRUE(run->run_processing_threaded());
    ASSERT_TRUE(wait_until([&] { return !run->running(); }, 60000));
    QCoreApplication::processEvents();
  }
  std::filesystem::path path;
  std::string token;
  std::unique_ptr<BackendClient> client;
  std::vector<std::string> asked;  // worker thread; read once the run has ended
};

TEST_F(RunFileGuard, AnotherProgramsSaveDuringARunEndsItAndKeepsBothWrites) {
  items_from_standin("P004", [this] { write_with_openpyxl(path); });
  run_over({"P001", "P002", "P003", "P004", "P005"});

  const auto book = test::read_workbook(path);
  const auto& sheets = book["sheets"];
  EXPECT_NE(std::find(sheets.begin(), sheets.end(), "외부메모"), sheets.end()) << book.dump();
  const auto& queue = book["cells"]["대기열"];
  ASSERT_GE(queue.size(), 6u) << book.dump();
  EXPECT_EQ(queue[0][2], "외부 메모");
  EXPECT_EQ(queue[5][0], "P041");
  std::vector<std::string> made;
  for (const auto& row : book["cells"][kRunKey]) made.push_back(row[0]);
  EXPECT_EQ(made, (std::vector<std::string>{"P001", "P002", "P003"})) << "the items saved before stay";
  EXPECT_EQ(asked, (std::vector<std::string>{"P001", "P002", "P003", "P004"})) << "no item after the stop";

  const QString log = frame->monitoring_window()->toPlainText();
  const QString line = QStringLiteral("출제를 멈췄습니다: '%1' 파일을 읽거나 마지막으로 저장한 뒤에 다른 프로그램이 바꿨습니다.")
                           .arg(QString::fromStdString(path.string()));
  EXPECT_TRUE(log.contains(line)) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("관리자에게"))) << "no fault of the program's";
  EXPECT_FALSE(log.contains(QStringLiteral("작업 완료"))) << "no second pass";
  EXPECT_FALSE(app_state().processing_flag);
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    QCoreApplication::processEvents();
    root->grab().save(QString::fromLocal8Bit(dir) + "/run_stopped_by_outside_write.png");
  }

  // The next run opens the file afresh and goes on over it.
  items_from_standin("", [] {});
  asked.clear();
  run_over({"P004", "P005"});
  made.clear();
  const auto after = test::read_workbook(path);
  for (const auto& row : after["cells"][kRunKey]) made.push_back(row[0]);
  EXPECT_EQ(made, (std::vector<std::string>{"P001", "P002", "P003", "P004", "P005"}));
  EXPECT_EQ(after["cells"]["대기열"][0][2], "외부 메모");
}

// The mock test after the keys saves through the same look: a write during one of its rows ends
// the run the same way, with no error box, and the rows written before stay.
TEST_F(RunFileGuard, AWriteDuringTheMockTestEndsItTheSameWay) {
  items_from_standin("P002", [this] { write_with_openpyxl(path); });
  RunSelection sel;
  sel.question_keys = {{kRunKey, false}};
  sel.question_ids = {"P001"};
  sel.mocktest_group = true;
  sel.mocktest.total_text = "3";
  sel.mocktest.entered_titles = {"P001", "P002", "P003"};
  sel.mocktest.counts = {{"주제", "3"}};
  RunController* run = RunController::of(*frame);
  run->set_selection(sel);
  // Rows in the order drawn; the writer runs at whichever row draws P002.
  ASSERT_TRUE(run->run_processing_threaded());
  ASSERT_TRUE(wait_until([&] { return !run->running(); }, 60000));
  QCoreApplication::processEvents();
  const auto book = test::read_workbook(path);
  const auto& sheets = book["sheets"];
  EXPECT_NE(std::find(sheets.begin(), sheets.end(), "외부메모"), sheets.end());
  EXPECT_EQ(book["cells"]["대기열"][0][2], "외부 메모");
  ASSERT_TRUE(book["cells"].contains("실전모의고사 1회"));
  const auto& rows = book["cells"]["실전모의고사 1회"];
  const auto at = std::find(asked.begin(), asked.end(), "P002") - asked.begin();
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(rows.size()); ++i)
    EXPECT_EQ(rows[static_cast<size_t>(i)].size() > 2 && !rows[static_cast<size_t>(i)][2].is_null(), i < at)
        << "row " << i + 1 << ": written before the outside save, and only those";
  EXPECT_TRUE(frame->monitoring_window()->toPlainText().contains(QStringLiteral("출제를 멈췄습니다: '")));
  EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
}

// After the stop the table shows the queue sheet as the other program left it, so the next table
// operation works on that: "행 삭제" of P002 keeps the other program's C1 and its row P041.
TEST_F(RunFileGuard, AfterTheStopTheTableShowsTheFileAndTheNextRowDeleteKeepsTheOtherProgramsSave) {
  items_from_standin("P002", [this] { write_with_openpyxl(path); });
  run_over({"P001", "P002", "P003"});
  ASSERT_TRUE(frame->monitoring_window()->toPlainText().contains(QStringLiteral("출제를 멈췄습니다: '")));
  const QuestionRows shown = frame->table_rows();
  ASSERT_GE(shown.size(), 6u);
  EXPECT_EQ(shown[0][2], "외부 메모");
  EXPECT_EQ(shown[5][0], "P041");

  frame->select_rows({1}, 1);
  frame->delete_row();
  const auto queue = test::read_workbook(path)["cells"]["대기열"];
  std::vector<std::string> ids;
  for (const auto& row : queue)
    if (!row.empty() && row[0].is_string()) ids.push_back(row[0]);
  EXPECT_EQ(ids, (std::vector<std::string>{"P001", "P003", "P004", "P005", "P041"}));
  EXPECT_EQ(queue[0][2], "외부 메모");
  EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    frame->treeview()->scrollToTop();
    QCoreApplication::processEvents();
    root->grab().save(QString::fromLocal8Bit(dir) + "/table_after_run_stopped_by_outside_write.png");
  }
}

// The workbook's file is deleted while a run goes on: the item whose save finds it gone, and every
// item before it, are the run's only copy. They go to a new file beside the lost one, under a name
// nothing holds (a file of the teacher's under the first name stays as it was), and the stop line
// says so and names it, instead of pointing at the file that is gone.
TEST_F(RunFileGuard, AFileDeletedDuringARunGoesToANewFileBesideItThatTheLineNames) {
  struct Case {
    const char* what;
    bool first_name_taken;
    const char* rescued;
  };
  for (const Case& c : {Case{"a free name", false, "guarded (복구).xlsx"},
                        Case{"the first name taken", true, "guarded (복구 2).xlsx"}}) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"guarded (복구).xlsx", "guarded (복구 2).xlsx"}) std::filesystem::remove(home / name);
    const std::string teachers = "a workbook of the teacher's own";
    if (c.first_name_taken) std::ofstream(home / "guarded (복구).xlsx") << teachers;
    ASSERT_TRUE(std::filesystem::exists(path));
    frame->monitoring_window()->clear();
    asked.clear();
    items_from_standin("P003", [this] { std::filesystem::remove(path); });
    run_over({"P001", "P002", "P003", "P004", "P005"});

    const std::filesystem::path rescued = home / c.rescued;
    ASSERT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(std::filesystem::exists(rescued));
    const auto book = test::read_workbook(rescued);
    std::vector<std::string> made, queue;
    for (const auto& row : book["cells"][kRunKey]) made.push_back(row[0]);
    for (const auto& row : book["cells"]["대기열"]) queue.push_back(row[0]);
    EXPECT_EQ(made, (std::vector<std::string>{"P001", "P002", "P003"})) << "the run's items, the last one too";
    EXPECT_EQ(queue, (std::vector<std::string>{"P001", "P002", "P003", "P004", "P005"})) << "the whole workbook";
    EXPECT_EQ(asked, (std::vector<std::string>{"P001", "P002", "P003"})) << "no item after the stop";
    if (c.first_name_taken) {
      EXPECT_EQ(test::read_or_missing(home / "guarded (복구).xlsx"), teachers);
    }

    const QString log = frame->monitoring_window()->toPlainText();
    const QString line = QStringLiteral(
                             "출제를 멈췄습니다: '%1' 파일이 읽거나 마지막으로 저장한 뒤에 지워지거나 옮겨졌습니다. "
                             "지금까지 출제한 문항은 모두 새 파일 '%2'에 저장했습니다.")
                             .arg(QString::fromStdString(path.string()), QString::fromStdString(rescued.string()));
    EXPECT_TRUE(log.contains(line)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("파일에 그대로 있습니다"))) << "the file is gone";
    EXPECT_FALSE(app_state().processing_flag);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();

    // The next case starts from the workbook as it was.
    test::make_workbook(path, {{"대기열", ordered_json::array({{"P001", "Passage P001. It has words. And more words."},
                                                             {"P002", "Passage P002. It has words. And more words."},
                                                             {"P003", "Passage P003. It has words. And more words."},
                                                             {"P004", "Passage P004. It has words. And more words."},
                                                             {"P005", "Passage P005. It has words. And more words."}})}});
    frame->load_file(QString::fromStdString(path.string()));
  }
}

// The folder went with the file: no new file can be made beside it, so the teacher is told and
// asked where the work goes, and it goes there.
TEST_F(RunFileGuard, AFolderDeletedDuringARunAsksWhereTheWorkGoes) {
  const std::filesystem::path folder = home / "class";
  std::filesystem::create_directories(folder);
  const std::filesystem::path book = folder / "week1.xlsx";
  std::filesystem::copy_file(path, book);
  frame->load_file(QString::fromStdString(book.string()));
  const std::filesystem::path chosen = home / "saved_here.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(chosen.string()));
  items_from_standin("P002", [&] { std::filesystem::remove_all(folder); });
  run_over({"P001", "P002", "P003"});

  ASSERT_EQ(FileDialog::asked_count(), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(book.string()))) << boxes[0].text.toStdString();
  std::vector<std::string> made;
  const auto saved = test::read_workbook(chosen);
  for (const auto& row : saved["cells"][kRunKey]) made.push_back(row[0]);
  EXPECT_EQ(made, (std::vector<std::string>{"P001", "P002"}));
  EXPECT_TRUE(frame->monitoring_window()->toPlainText().contains(
      QStringLiteral("지금까지 출제한 문항은 모두 새 파일 '%1'에 저장했습니다.").arg(QString::fromStdString(chosen.string()))));
}

// After the rescue the new file is the open workbook: the table shows it, the path line and the
// recent files name it, the log says so, and the next "행 삭제" works on it (read back by openpyxl).
TEST_F(RunFileGuard, TheRescuedFileBecomesTheOpenWorkbook) {
  items_from_standin("P002", [this] { std::filesystem::remove(path); });
  run_over({"P001", "P002", "P003"});
  const std::filesystem::path rescued = home / "guarded (복구).xlsx";
  ASSERT_TRUE(std::filesystem::exists(rescued));
  ASSERT_TRUE(wait_until([&] { return app_state().excel_file() == rescued.string(); }))
      << "the open workbook is still " << app_state().excel_file().value_or("none");
  const QString shown = QString::fromStdString(rescued.string());
  EXPECT_TRUE(frame->filepath_label()->text().contains(shown)) << frame->filepath_label()->text().toStdString();
  ASSERT_FALSE(frame->recent_files().empty());
  EXPECT_EQ(frame->recent_files().front(), rescued.string());
  const QString log = frame->monitoring_window()->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("출제한 문항을 저장한 새 파일 '%1'을(를) 엽니다.").arg(shown)))
      << log.toStdString();
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열"));
  const QuestionRows rows = frame->table_rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "P001");

  frame->select_rows({1}, 1);
  frame->delete_row();
  std::vector<std::string> ids;
  const auto after = test::read_workbook(rescued);
  for (const auto& row : after["cells"]["대기열"])
    if (!row.empty() && row[0].is_string()) ids.push_back(row[0]);
  EXPECT_EQ(ids, (std::vector<std::string>{"P001", "P003", "P004", "P005"})) << after.dump();
  EXPECT_FALSE(frame->monitoring_window()->toPlainText().contains(QStringLiteral("파일이 존재하지 않습니다")));
  EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written under the lost name";
}

// Another program that had the workbook open before the run saved P002 and P003 saves its copy
// over them: the stop line says what the file holds, read back, and names the items gone, instead
// of saying that every item saved so far is still there. When nothing was wiped it says so.
TEST_F(RunFileGuard, TheStopLineSaysWhichSavedItemsTheOtherProgramsSaveWiped) {
  const std::filesystem::path copy = home / "opened_elsewhere.xlsx";
  items_from_standin("", [] {});
  RunController* run = RunController::of(*frame);
  const auto fetch = run->fetch_override;
  run->fetch_override = [&](const GenerationRequest& r) -> std::optional<std::string> {
    // P001 is saved when P002 is asked for: the other program opens the file then, and saves it
    // when P004 is asked for, P002 and P003 having been saved meanwhile.
    if (r.title == "P002") std::filesystem::copy_file(path, copy);
    if (r.title == "P004") {
      const auto w = test::run_python(
          "import sys, openpyxl\n"
          "wb = openpyxl.load_workbook(sys.argv[1])\n"
          "wb['대기열']['C1'] = '외부 메모'\n"
          "wb.save(sys.argv[2])\n",
          {copy.string(), path.string()});
      EXPECT_EQ(w.exit_code, 0) << w.err;
    }
    return fetch(r);
  };
  run_over({"P001", "P002", "P003", "P004", "P005"});
  std::vector<std::string> made;
  const auto book = test::read_workbook(path);
  for (const auto& row : book["cells"][kRunKey]) made.push_back(row[0]);
  ASSERT_EQ(made, (std::vector<std::string>{"P001"})) << "the other program's save holds P001 only: " << book.dump();

  const QString log = frame->monitoring_window()->toPlainText();
  EXPECT_FALSE(log.contains(QStringLiteral("지금까지 저장된 문항은 파일에 그대로 있습니다"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("다른 프로그램의 저장으로 지금까지 저장한 문항 3개 중 2개가 파일에서 "
                                          "사라졌습니다: 주제_Normal 'P002', 주제_Normal 'P003'. 나머지 1개는 파일에 있습니다.")))
      << log.toStdString();
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    QCoreApplication::processEvents();
    root->grab().save(QString::fromLocal8Bit(dir) + "/run_stop_line_items_wiped.png");
  }
}
