/*
 * Runs process_excel_실모 over small workbooks in a temporary directory, then checks both the
 * returned MockTestOutcome and the file as read back from disk. Each test builds a workbook, fills
 * a MockTestStep with automatic counts or a manual list, opens the file through HeldWorkbook and
 * starts the run. Question texts come from the step's fetch callback, which asks a BackendClient
 * in one test and gives canned replies in another. App state is shared by the whole process, so
 * each test resets it before it starts.
 */
#include <gtest/gtest.h>

#include "generation/core/backend_client.hpp"
#include "generation/run/first_pass_steps.hpp"
#include "log_capture.hpp"
#include "platform/http_client.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "standin_process.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;

namespace {}  // namespace

// Five items over eight passages make "실전모의고사 1회"; the next run makes "실전모의고사 2회".
TEST(RunMockTest, NumberedSheetsOneItemPerPassageAgainstTheStandIn) {
  app_state().reset();
  test::StandInProcess standin;
  test::TempDir dir;
  ordered_json queue = ordered_json::array();
  for (int i = 1; i <= 8; ++i)
    queue.push_back(
        {std::to_string(i), "Passage " + std::to_string(i) + ". One sentence here. Another there. And more. Fin."});
  const auto path = dir / "mock.xlsx";
  // The second sheet shares the mock-test prefix but has no number, so it must not count: the
  // first run still has to make 1회.
  test::make_workbook(path, {{"대기열", queue}, {"실전모의고사 연습", {{"x"}}}});

  BackendClientConfig config;
  config.base_url = standin.base_url();
  config.app_data_dir = dir.path();
  config.sleeper = [](std::chrono::milliseconds) {};
  auto client = std::make_shared<BackendClient>(config);
  RequestContext context{"teacher", standin.login_token(), true};

  MockTestStep step;
  step.automatic.total_text = "5";
  // The titles carry blanks that the queue's ids lack, so the run can write its items only if it
  // trims them. Eight passages are offered for five items, which leaves room to give each item its
  // own.
  for (int i = 1; i <= 8; ++i) step.automatic.entered_titles.push_back(" " + std::to_string(i) + " ");
  // The counts add up to total_text: 2 + 2 + 1 = 5.
  step.automatic.counts = {{"주제", "2"}, {"제목", "2"}, {"빈칸추론", "1"}};
  step.automatic.hard_ticks = {{"빈칸추론_Hard", true}};
  step.fetch = [&](const std::string& key, const std::string& id, const std::string& passage) {
    return client->fetch_result(context, {key, id, passage, "", "gpt-4o"}).text;
  };
  step.stop_requested = [] { return false; };
  std::vector<std::string> boxes;
  step.show_error_box = [&](const std::string& t) { boxes.push_back(t); };

  for (int run = 1; run <= 2; ++run) {
    // The second round opens the file anew, so it learns of 1회 from what the first run saved, not
    // from memory.
    xlsx::Workbook wb;
    HeldWorkbook held(wb);
    ASSERT_TRUE(held.open(path));
    MockTestOutcome out = process_excel_실모(held, step);
    EXPECT_EQ(out.sheet, "실전모의고사 " + std::to_string(run) + "회");
    EXPECT_EQ(out.written, 5);
  }
  EXPECT_TRUE(boxes.empty());
  auto book = test::read_workbook(path);
  auto rows = book["cells"]["실전모의고사 1회"];
  ASSERT_EQ(rows.size(), 5u);
  std::set<std::string> ids;
  int hard = 0;
  for (auto& r : rows) {
    const std::string key = r[0];
    // Column A holds the passage id, then " // ", then more text naming the type. Five rows giving
    // five different ids in the set show that no passage was used twice.
    auto sep = key.find(" // ");
    ASSERT_NE(sep, std::string::npos) << key;
    ids.insert(key.substr(0, sep));
    if (key.find("빈칸추론_Hard") != std::string::npos) ++hard;
    EXPECT_FALSE(r[2].is_null()) << key;
  }
  EXPECT_EQ(ids.size(), 5u) << "one item per passage";
  EXPECT_EQ(hard, 1) << "the Hard tick makes the blank item Hard";
  EXPECT_EQ(book["sheets"].back(), "실전모의고사 2회");
}

TEST(RunMockTest, AnEmptyMockTestMakesNoSheet) {
  app_state().reset();
  test::TempDir dir;
  const auto path = dir / "empty.xlsx";
  test::make_workbook(path, {{"대기열", {{"1", "p"}}}});
  MockTestStep step;
  step.automatic.total_text = "0";
  step.automatic.entered_titles = {"1"};
  xlsx::Workbook wb;
  HeldWorkbook held(wb);
  ASSERT_TRUE(held.open(path));
  MockTestOutcome out = process_excel_실모(held, step);
  EXPECT_TRUE(out.sheet.empty());
  EXPECT_EQ(test::read_workbook(path)["sheets"].size(), 1u);
}

namespace {
// Column E's width and the wrap flag of A to E in rows 1..n of a sheet, as openpyxl reads them.
nlohmann::json layout_of(const std::filesystem::path& file, const std::string& sheet, int rows) {
  static const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
n = int(sys.argv[3])
wrap = all(bool(ws.cell(r, c).alignment.wrap_text) for r in range(1, n + 1) for c in range(1, 6))
print(json.dumps({"E": ws.column_dimensions["E"].width, "A": ws.column_dimensions["A"].width, "wrap": wrap}))
)";
  auto r = test::run_python(script, {file.string(), sheet, std::to_string(rows)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // A failed script gives a null value, so its output is never parsed. The exit code is checked
  // with EXPECT because ASSERT can't be used in a function that returns a value.
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}
}  // namespace

// A new mock-test sheet has E at 60 and wrap text on all of A to E; E becomes 50 once a row is
// written. STOP between rows is logged as an error and sets 작업중단flag.
TEST(RunMockTest, SheetLayoutAndStop) {
  struct Case {
    const char* name;
    bool answer;     // the backend gives texts (else every request fails for good)
    int stop_after;  // rows made before STOP (0: no STOP)
    double e_width;
  };
  for (const Case c : {Case{"no row written", false, 0, 60}, Case{"rows written", true, 0, 50},
                       Case{"stopped after one row", true, 1, 50}}) {
    SCOPED_TRACE(c.name);
    app_state().reset();
    test::TempDir dir;
    const auto path = dir / "layout.xlsx";
    test::make_workbook(path, {{"대기열",
                                {{"1", "Passage one. A. B. C. D."},
                                 {"2", "Passage two. A. B. C. D."},
                                 {"3", "Passage three. A. B. C. D."}}}});
    MockTestStep step;
    step.manual = std::make_pair(std::vector<std::string>{"1", "2", "3"},
                                 std::vector<std::string>{"주제_Normal", "제목_Normal", "요지_Normal"});
    int made = 0;
    // Counts requests, answered or not; stop_requested below compares this number with stop_after.
    step.fetch = [&](const std::string&, const std::string&, const std::string&) -> std::optional<std::string> {
      ++made;
      if (!c.answer) return std::nullopt;
      return std::string("Q\nAnswer: ②\n1. Option Analysis: why");
    };
    // With stop_after 1 this is false until the first request, then true, so the first row is
    // still written and the second is never asked for. With 0 it stays false.
    step.stop_requested = [&] { return c.stop_after && made >= c.stop_after; };
    // The run reports STOP through this hook; the flag checked below is set here.
    step.set_work_stopped = [] { app_state().작업중단flag = true; };
    test::LogCapture log;
    xlsx::Workbook wb;
    HeldWorkbook held(wb);
    ASSERT_TRUE(held.open(path));
    const MockTestOutcome out = process_excel_실모(held, step);
    EXPECT_FALSE(out.failed()) << out.error;
    EXPECT_EQ(out.stopped, c.stop_after > 0);
    // All three rows are checked for wrap text even when one or none was written, since the layout
    // must not depend on the rows.
    const auto layout = layout_of(path, "실전모의고사 1회", 3);
    EXPECT_EQ(layout["E"], c.e_width);
    EXPECT_EQ(layout["A"], 10);
    EXPECT_TRUE(layout["wrap"]) << "every cell of A to E, written or not";
    EXPECT_EQ(log.has(LogLevel::Error, "★실전모의고사 출제가 중단되었습니다.★"), c.stop_after > 0);
    EXPECT_EQ(app_state().작업중단flag.load(), c.stop_after > 0);
    EXPECT_EQ(log.has(LogLevel::Info, "실전모의고사 출제 완료."), c.stop_after == 0);
  }
  // Clears the flag that the last case set, so later tests don't start stopped.
  app_state().reset();
}
