#include <gtest/gtest.h>

#include "generation/core/backend_client.hpp"
#include "generation/run/first_pass_steps.hpp"
#include "platform/http_client.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "standin_process.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;

namespace {
}  // namespace

// Five items over eight passages make "실전모의고사 1회"; the next run makes "실전모의고사 2회".
TEST(RunMockTest, NumberedSheetsOneItemPerPassageAgainstTheStandIn) {
  app_state().reset();
  test::StandInProcess standin;
  test::TempDir dir;
  ordered_json queue = ordered_json::array();
  for (int i = 1; i <= 8; ++i)
    queue.push_back({std::to_string(i), "Passage " + std::to_string(i) + ". One sentence here. Another there. And more. Fin."});
  const auto path = dir / "mock.xlsx";
  test::make_workbook(path, {{"대기열", queue}, {"실전모의고사 연습", {{"x"}}}});

  BackendClientConfig config;
  config.base_url = standin.base_url();
  config.app_data_dir = dir.path();
  config.sleeper = [](std::chrono::milliseconds) {};
  auto client = std::make_shared<BackendClient>(config);
  RequestContext context{"teacher", standin.login_token(), true};

  MockTestStep step;
  step.automatic.total_text = "5";
  for (int i = 1; i <= 8; ++i) step.automatic.entered_titles.push_back(" " + std::to_string(i) + " ");
  step.automatic.counts = {{"주제", "2"}, {"제목", "2"}, {"빈칸추론", "1"}};
  step.automatic.hard_ticks = {{"빈칸추론_Hard", true}};
  step.fetch = [&](const std::string& key, const std::string& id, const std::string& passage) {
    return client->fetch_result(context, {key, id, passage, "", "gpt-4o"}).text;
  };
  step.stop_requested = [] { return false; };
  std::vector<std::string> boxes;
  step.show_error_box = [&](const std::string& t) { boxes.push_back(t); };

  for (int run = 1; run <= 2; ++run) {
    xlsx::Workbook wb;
    ASSERT_TRUE(wb.open(path));
    MockTestOutcome out = process_excel_실모(wb, step);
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
  ASSERT_TRUE(wb.open(path));
  MockTestOutcome out = process_excel_실모(wb, step);
  EXPECT_TRUE(out.sheet.empty());
  EXPECT_EQ(test::read_workbook(path)["sheets"].size(), 1u);
}
