/*
 * Runs process_excel_pass on workbooks built for each test and checks which rows it fills, skips,
 * redoes or leaves alone. The fixture joins a BackendClient to a StandInProcess, counts the
 * requests that go through its fetch callback, and can raise the abort flag at a chosen request.
 * Tests call input_for and hooks to start a pass, then read the saved file back, so they see what
 * reached the disk. A second pass is a further call on the same workbook with pass_counter set to
 * 1.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "generation/core/backend_client.hpp"
#include "generation/run/generation_pass.hpp"
#include "platform/http_client.hpp"
#include "platform/tagger/pos_tagger.hpp"
#include "shell/core/app_state.hpp"
#include "log_capture.hpp"
#include "standin_process.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

class RunPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_state().reset();
    BackendClientConfig config;
    config.base_url = standin.base_url();
    config.app_data_dir = dir.path();
    config.sleeper = [](std::chrono::milliseconds) {};
    client = std::make_unique<BackendClient>(config);
    context.username = "teacher";
    context.token = standin.login_token();
  }
  // The same ids serve as question and material selection, and the fixed seed keeps random choices
  // alike between runs. The fetch callback captures the fixture, so the input must not outlive the
  // test.
  PassInput input_for(const fs::path& workbook, std::vector<std::string> keys, std::vector<std::string> ids) {
    PassInput in;
    in.workbook = workbook;
    for (auto& k : keys) in.selection.question_keys.push_back({k, true});
    in.selection.question_ids = ids;
    in.selection.material_ids = ids;
    in.fetch = [this](const GenerationRequest& r) {
      ++requests;
      // The flag goes up before the request is sent, yet its answer is still returned. With
      // stop_after 2 the second item is therefore saved and the pass ends at its next look at the
      // flag; 0 turns this off.
      if (stop_after && requests >= stop_after) app_state().abort_flag = true;
      return client->fetch_and_retry_result(context, r).text;
    };
    in.random_seed = 7;
    return in;
  }
  PassHooks hooks() {
    PassHooks h;
    h.stop_requested = [] { return app_state().abort_flag.load(); };
    return h;
  }
  static ordered_json queue(int n) {
    ordered_json rows = ordered_json::array();
    for (int i = 1; i <= n; ++i)
      rows.push_back({std::to_string(i), "Passage number " + std::to_string(i) +
                                             ". It has sentences. Many of them. "
                                             "Enough to cut. And one more."});
    return rows;
  }
  test::StandInProcess standin;
  test::TempDir dir;
  std::unique_ptr<BackendClient> client;
  RequestContext context;
  std::atomic<int> requests{0};
  int stop_after = 0;
};

// Column A of a row as text; an empty cell reads back as null, which get<std::string> would throw
// on.
std::string a(const nlohmann::json& row) { return row[0].is_null() ? "" : row[0].get<std::string>(); }
}  // namespace

// Where each item goes: a blank row between filled rows, an "Error" row redone in place, a done
// row skipped, a trimmed id found, an unknown id appended, a repeated id given a second row.
TEST_F(RunPassTest, TargetRowTable) {
  const fs::path wb = dir / "target.xlsx";
  test::make_workbook(wb, {{"대기열", queue(5)},
                           {"주제_Normal",
                            {{"1", "p1", "done question", "keep D", "keep E"},
                             {"", "", "", "", ""},
                             {"3", "p3", "Error", "", ""},
                             {" 4 ", "p4", "", "", ""}}}});
  // Traced by sheet row: 1 is done and skipped, 2 fills blank row 2, 3 is redone in row 3, " 4"
  // matches " 4 " in row 4, 5 is appended as row 5 and the second 2 as row 6. That makes five
  // requests.
  PassOutcome out = process_excel_pass(input_for(wb, {"주제_Normal"}, {"1", "2", "3", " 4", "5", "2"}), hooks());
  ASSERT_FALSE(out.failed) << out.error;
  EXPECT_EQ(out.items_written, 5);
  EXPECT_EQ(requests, 5) << "1 is done; 2, entered twice, is asked twice";
  auto rows = test::read_workbook(wb)["cells"]["주제_Normal"];
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(a(rows[5]), "2") << "the present ids are taken once per key: the repeat gets a row of its own";
  EXPECT_EQ(rows[0][2], "done question");
  EXPECT_EQ(rows[0][3], "keep D");
  EXPECT_EQ(a(rows[1]), "2") << "the blank row is filled first";
  EXPECT_EQ(a(rows[2]), "3");
  EXPECT_NE(rows[2][2], "Error") << "redone in place";
  EXPECT_EQ(a(rows[3]), "4") << "an id with blanks around it is found, not appended";
  EXPECT_EQ(a(rows[4]), "5");
  for (int r = 1; r < 6; ++r) EXPECT_FALSE(rows[static_cast<size_t>(r)][2].is_null()) << r;

  // The second pass finds the first row of each id, done: nothing is asked or added.
  PassInput again = input_for(wb, {"주제_Normal"}, {"1", "2", "3", " 4", "5", "2"});
  again.pass_counter = 1;
  ASSERT_FALSE(process_excel_pass(again, hooks()).failed);
  EXPECT_EQ(requests, 5);
  EXPECT_EQ(test::read_workbook(wb)["cells"]["주제_Normal"].size(), 6u);
}

TEST_F(RunPassTest, SecondPassFillsExactlyTheItemsTheFirstPassMissed) {
  const fs::path wb = dir / "two.xlsx";
  test::make_workbook(wb, {{"대기열", queue(4)}, {"Memo", {{"keep", "me", 42}}}});
  // The second and third requests fail for good (three attempts each).
  standin.script("/process_passage", {{{"status", 200}, {"json", {{"result", nullptr}}}}});
  PassInput in = input_for(wb, {"제목_Normal"}, {"1", "2", "3", "4"});
  // Keeps a copy of the fixture's callback, because the new one replaces it in the same field and
  // would otherwise call itself.
  auto fetch = in.fetch;
  int call = 0;
  in.fetch = [&](const GenerationRequest& r) -> std::optional<std::string> {
    ++call;
    // Calls 2 and 3 are refused here and never reach the client. Call 1 meets the scripted null
    // result, so only call 4, for id 4, writes a row.
    if (call == 2 || call == 3) return std::nullopt;
    return fetch(r);
  };
  PassOutcome first = process_excel_pass(in, hooks());
  EXPECT_EQ(first.items_failed, 3) << "the scripted null result and two refusals";
  auto rows = test::read_workbook(wb)["cells"]["제목_Normal"];
  const size_t written_first = rows.size();
  EXPECT_EQ(written_first, 1u);

  in.pass_counter = 1;
  // Counting on from 10 can't hit 2 or 3 again, so the second pass gets no refusals.
  call = 10;
  PassOutcome second = process_excel_pass(in, hooks());
  EXPECT_EQ(second.items_written, 3);
  auto after = test::read_workbook(wb);
  rows = after["cells"]["제목_Normal"];
  ASSERT_EQ(rows.size(), 4u);
  // The rows are compared as a set because id 4 was written first. Four rows with four different
  // ids also rule out duplicates.
  std::set<std::string> ids;
  for (auto& r : rows) ids.insert(a(r));
  EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3", "4"}));
  // Other sheets are as they were.
  EXPECT_EQ(after["cells"]["Memo"][0][2], 42);
  EXPECT_EQ(after["sheets"], (nlohmann::json{"대기열", "Memo", "제목_Normal"}));
}

TEST_F(RunPassTest, StopBetweenItemsKeysAndTheWordListPreStep) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int stop_after;
    int expect_requests;
  };
  // In the second case the third request is the last item of the first key, so the second key must
  // ask for nothing. In the third case the one request is for a word list.
  const Case cases[] = {
      {"between items", {"주제_Normal"}, 2, 2},
      {"between keys", {"주제_Normal", "제목_Normal"}, 3, 3},
      {"during the word-list pre-step", {"동반의어문제1_Normal"}, 1, 1},
  };
  for (const auto& c : cases) {
    // The previous case left the abort flag up and the counter at its limit; without both resets
    // the next pass would stop too early.
    app_state().reset();
    requests = 0;
    stop_after = c.stop_after;
    const fs::path wb = dir / (std::string("stop") + std::to_string(c.stop_after) + c.keys[0] + ".xlsx");
    test::make_workbook(wb, {{"대기열", queue(3)}});
    PassOutcome out = process_excel_pass(input_for(wb, c.keys, {"1", "2", "3"}), hooks());
    EXPECT_TRUE(out.stopped) << c.what;
    EXPECT_EQ(requests, c.expect_requests) << c.what;
    // The workbook holds exactly what was saved: one row per answered request.
    auto book = test::read_workbook(wb);
    size_t rows = 0;
    // Rows are summed over all sheets but the queue, so the third case's single row is found in
    // the word-list sheet, while the quiz sheet stays empty.
    for (auto& [name, cells] : book["cells"].items())
      if (name != "대기열") rows += cells.size();
    EXPECT_EQ(rows, static_cast<size_t>(c.expect_requests)) << c.what;
    if (std::string(c.keys[0]) == "동반의어문제1_Normal") {
      EXPECT_TRUE(book["cells"]["동반의어문제1_Normal"].empty()) << "no quiz rows after a stopped pre-step";
    }
  }
  app_state().reset();
}

TEST_F(RunPassTest, WordListsComeFirstAndQuizzesAreBuiltFromThem) {
  const fs::path wb = dir / "quiz.xlsx";
  test::make_workbook(wb, {{"대기열", queue(2)}});
  // Only the quiz key is selected; the pass adds the word-list sheet by itself. Two passages cost
  // two requests, and the quiz rows cost none.
  PassOutcome out = process_excel_pass(input_for(wb, {"동반의어문제1_Normal"}, {"1", "2"}), hooks());
  ASSERT_FALSE(out.failed) << out.error;
  EXPECT_EQ(requests, 2) << "only the word lists go to the backend";
  auto book = test::read_workbook(wb);
  // The quiz sheet stands before the word-list sheet although the lists are filled first.
  EXPECT_EQ(book["sheets"], (nlohmann::json{"대기열", "동반의어문제1_Normal", "동반의어_Normal"}));
  EXPECT_EQ(book["cells"]["동반의어_Normal"].size(), 2u);
  ASSERT_EQ(book["cells"]["동반의어문제1_Normal"].size(), 2u);
  EXPECT_FALSE(book["cells"]["동반의어문제1_Normal"][0][2].is_null());
}

// A result text from the backend longer than a cell may hold is written cut at the limit, and the
// log names the sheet and the row; the rest of the row is written as usual.
TEST_F(RunPassTest, ABackendTextPastTheCellLimitIsWrittenCutWithALogLine) {
  const fs::path wb = dir / "long.xlsx";
  test::make_workbook(wb, {{"대기열", queue(2)}});
  std::string question;
  // Each character is one UTF-16 unit but three bytes in UTF-8, so the text is 33,000 units, 233
  // past the limit, and 99,000 bytes. A cut counted in bytes would leave far fewer characters.
  for (int i = 0; i < 33000; ++i) question += "가";
  standin.script("/process_passage",
                 {{{"status", 200}, {"json", {{"result", question + "\nAnswer: ②\nExplanation: 해설"}}}}});
  test::LogCapture log;
  PassOutcome out = process_excel_pass(input_for(wb, {"커스텀_Normal"}, {"2"}), hooks());
  ASSERT_FALSE(out.failed) << out.error;
  EXPECT_EQ(out.items_written, 1);
  // Encoding to UTF-16 and halving the byte count measures the cell in the units of the limit. The
  // other values show that the answer and the explanation, which follow the long question, were
  // split off before the cut.
  const auto r = test::run_python(
      "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1])['커스텀_Normal']\n"
      "print(len(ws['C1'].value.encode('utf-16-le')) // 2, ws['A1'].value, ws['D1'].value, ws['E1'].value)\n",
      {wb.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "32767 2 ② 해설\n");
  // The lambda is called only when the check fails, and then lists every captured message.
  EXPECT_TRUE(log.has(LogLevel::Warning, "'커스텀_Normal' 시트 C1: 한 칸에 담을 수 있는 32,767자를 넘어")) << [&] {
    std::string all;
    for (const auto& m : log.messages()) all += m + "\n";
    return all;
  }();
}
