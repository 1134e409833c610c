// How the client acts on each kind of answer: attempts, log lines, waits, results, flags.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "generation/core/backend_client.hpp"
#include "generation/core/generation_options.hpp"
#include "platform/http_client.hpp"
#include "platform/json_state.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "log_capture.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using namespace std::chrono_literals;
using kestrin::test::StandInProcess;
using kestrin::test::TempDir;

namespace {

// A loopback port where nothing listens.
int closed_port() {
  // Binding to port 0 lets the system pick a free port, getsockname tells which one, and closing
  // the socket leaves it without a listener. A connection is then refused, as long as no other
  // process takes the port in between.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  // The port is stored in network byte order.
  return ntohs(a.sin_port);
}

using kestrin::test::LogCapture;

// A line that ends in "*" matches any line starting with what comes before it.
void expect_lines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // The sizes must match before the loop indexes both lists. A fatal failure leaves only this
  // helper; the calling test goes on with its other checks.
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < want.size(); ++i) {
    // The empty check has to come before back(). rfind with position 0 tries the start of the line
    // alone, so it acts as a "starts with" test: "Unexpected error: *" accepts whatever cause
    // follows the blank.
    if (!want[i].empty() && want[i].back() == '*')
      EXPECT_EQ(got[i].rfind(want[i].substr(0, want[i].size() - 1), 0), 0u) << "line " << i << ": " << got[i];
    else
      EXPECT_EQ(got[i], want[i]) << "line " << i;
  }
}

// Stops before the attempt number; the cases append "1 of 3" and the server's message.
const std::string k503 = "Error code: 503. Claude 서버에 문제가 있습니다. Attempt ";
// Follows an answer whose status calls for another try, such as 429, 500, 502 or 503.
const std::string kRetryStatus = "다시 시도중입니다...";
// Follows an attempt that gave no readable answer: text that is no JSON object, a time limit
// passed or a failed connection.
const std::string kRetryUnreadable = "재시도중...";
const std::string kPolicy =
    "지문에 openAI 정책을 위반하는 내용이 있어 출제가 거부되었습니다. 자세한 사항은 관리자에게 문의해주세요.";
// Logged for a 403 to a generation request. A 403 to a single-item request gives a line with the
// code instead.
const std::string kRefused = "서버에 연결할 수 없습니다. 관리자에게 문의하세요.";

// A silent server holds the line this long; the client's limit in those cases is kShortLimit.
constexpr int kSilence = 1200;
constexpr auto kShortLimit = 500ms;

// The cases fill this by position, so the order of the fields matters. The two flags after the
// answers are neighbours of the same type, and swapping them would still compile.
struct AnswerCase {
  std::string name;
  ojson answers;  // scripted for /process_passage
  bool sticky = false;
  bool no_server = false;  // send to a closed port
  int attempts;
  std::vector<std::string> log;
  // One entry for each gap between attempts: three attempts give 1000 and 2000 ms, and none
  // follows the last.
  std::vector<std::chrono::milliseconds> waits;
  // Empty means that the caller gets no text at all, which differs from the text "Error" that
  // marks a failed item.
  std::optional<std::string> text;
  FetchOutcome outcome;
  bool abort_in_wait = false;
};

std::vector<AnswerCase> answer_cases() {
  // This page cannot be parsed and so is tried again, whereas the 403 case below, also with an
  // HTML body, is refused at once: there the status decides, not the body.
  const ojson html404 = {
      {"status", 404}, {"body", "<html><body>Not Found</body></html>"}, {"content_type", "text/html"}};
  // Five lines for three attempts, because the retry line appears only when another attempt
  // follows.
  const std::vector<std::string> three_unreadable = {"Unexpected error: *", kRetryUnreadable, "Unexpected error: *",
                                                     kRetryUnreadable, "Unexpected error: *"};
  // In the answers the outer braces form the JSON array and each list of string-keyed pairs inside
  // it one answer object. A level of braces more or less changes what is scripted.
  return {
      {"ok",
       {{{"status", 200}, {"json", {{"result", "문제 본문"}}}}},
       false,
       false,
       1,
       {},
       {},
       "문제 본문",
       FetchOutcome::Result},
      {"null result",
       {{{"status", 200}, {"json", {{"result", nullptr}}}}},
       false,
       false,
       1,
       {},
       {},
       std::nullopt,
       FetchOutcome::NoResult},
      {"no result field",
       {{{"status", 200}, {"json", {{"other", 1}}}}},
       false,
       false,
       1,
       {},
       {},
       std::nullopt,
       FetchOutcome::NoResult},
      {"429 then 200",
       {{{"status", 429}, {"json", {{"error", "rate limited"}}}}, {{"status", 200}, {"json", {{"result", "R"}}}}},
       false,
       false,
       2,
       {"Error code: 429. Attempt 1 of 3\nServer error message: rate limited", kRetryStatus},
       {1000ms},
       "R",
       FetchOutcome::Result},
      {"500 without error, 502, then 200",
       {{{"status", 500}, {"json", ojson::object()}},
        {{"status", 502}, {"json", {{"error", "gw"}}}},
        {{"status", 200}, {"json", {{"result", "R3"}}}}},
       false,
       false,
       3,
       {"Error code: 500. Attempt 1 of 3\nServer error message: An unknown error occurred.", kRetryStatus,
        "Error code: 502. Attempt 2 of 3\nServer error message: gw", kRetryStatus},
       {1000ms, 2000ms},
       "R3",
       FetchOutcome::Result},
      {"503 three times",
       {{{"status", 503}, {"json", {{"error", "overloaded"}}}}},
       true,
       false,
       3,
       {k503 + "1 of 3\nServer error message: overloaded", kRetryStatus,
        k503 + "2 of 3\nServer error message: overloaded", kRetryStatus,
        k503 + "3 of 3\nServer error message: overloaded"},
       {1000ms, 2000ms},
       std::nullopt,
       FetchOutcome::Unavailable},
      {"888 policy",
       {{{"status", 888}, {"json", {{"error", "Error - openAI 정책위반"}}}}},
       true,
       false,
       1,
       {kPolicy},
       {},
       "Error - openAI 정책위반",
       FetchOutcome::PolicyRefusal},
      {"403 refused",
       {{{"status", 403}, {"body", "<html>Forbidden</html>"}, {"content_type", "text/html"}}},
       true,
       false,
       1,
       {kRefused},
       {},
       std::nullopt,
       FetchOutcome::Refused},
      {"400 failed condition",
       {{{"status", 400}, {"json", {{"error", "Failed to comply with condition: 5 choices"}, {"retries", 3}}}}},
       true,
       false,
       1,
       {},
       {},
       "Error",
       FetchOutcome::FailedItem},
      {"400 other",
       {{{"status", 400}, {"json", {{"error", "bad sheet_type"}, {"retries", 2}}}}},
       true,
       false,
       1,
       {"Error: bad sheet_type\nTries: 2"},
       {},
       std::nullopt,
       FetchOutcome::Rejected},
      {"422 without fields",
       {{{"status", 422}, {"json", ojson::object()}}},
       true,
       false,
       1,
       {"Error: An unknown error occurred.\nTries: 1"},
       {},
       std::nullopt,
       FetchOutcome::Rejected},
      {"HTML 404",
       {html404},
       true,
       false,
       3,
       three_unreadable,
       {1000ms, 2000ms},
       std::nullopt,
       FetchOutcome::Unavailable},
      {"non-JSON 200",
       {{{"status", 200}, {"body", "Internal hiccup"}, {"content_type", "text/plain"}}},
       true,
       false,
       3,
       three_unreadable,
       {1000ms, 2000ms},
       std::nullopt,
       FetchOutcome::Unavailable},
      {"JSON array 200 then ok",
       {{{"status", 200}, {"body", "[1,2]"}}, {{"status", 200}, {"json", {{"result", "ok"}}}}},
       false,
       false,
       2,
       {"Unexpected error: *", kRetryUnreadable},
       {1000ms},
       "ok",
       FetchOutcome::Result},
      {"timeout",
       {{{"delay_ms", kSilence}, {"drop", true}}},
       true,
       false,
       3,
       three_unreadable,
       {1000ms, 2000ms},
       std::nullopt,
       FetchOutcome::Unavailable},
      {"refused connection",
       ojson::array(),
       false,
       true,
       3,
       three_unreadable,
       {1000ms, 2000ms},
       std::nullopt,
       FetchOutcome::Unavailable},
      // STOP is the run's to see between items: the request in progress keeps its attempts.
      {"STOP during the first wait",
       {{{"status", 503}, {"json", {{"error", "x"}}}}},
       true,
       false,
       3,
       {k503 + "1 of 3\nServer error message: x", kRetryStatus, k503 + "2 of 3\nServer error message: x", kRetryStatus,
        k503 + "3 of 3\nServer error message: x"},
       {1000ms, 2000ms},
       std::nullopt,
       FetchOutcome::Unavailable,
       true},
  };
}

// Replaces the client's waiting and its failure notice with recorders, so a test can compare both
// with what it expects and no real second passes. A test that sends several rounds has to clear
// the recorders between them.
class ClientRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    app_state().reset();
    token = standin.login_token();
    // A fatal failure in SetUp keeps the test body from running. An empty token would also spoil
    // the search for it in the log lines, since an empty string is found in any line.
    ASSERT_FALSE(token.empty());
    context = {"teacher", token, true};
  }
  void TearDown() override { app_state().reset(); }

  // Generous time limits, except where a test waits for one to pass.
  BackendClientConfig config_for(const std::string& base_url, std::chrono::milliseconds limit = 10000ms) {
    BackendClientConfig c;
    c.base_url = base_url;
    c.app_data_dir = data.path();
    // Stays at 5 seconds even with the short limit, so a silent server is caught by the limit on
    // the answer and not by the one on connecting.
    c.connect_timeout = 5000ms;
    c.generation_timeout = limit;
    c.action_timeout = limit;
    // Notes the requested wait and returns at once. Raising the abort flag here acts as a STOP
    // that arrives while the client waits.
    c.sleeper = [this](std::chrono::milliseconds d) {
      waits.push_back(d);
      if (abort_in_wait) app_state().abort_flag = true;
    };
    // Called for a failure that ends the request for good; the notice is copied so that it can be
    // checked after the call.
    c.on_final_failure = [this](const FailureNotice& n) { notices.push_back(n); };
    return c;
  }

  StandInProcess standin;
  TempDir data;
  std::string token;
  RequestContext context;
  // Filled in call order, so a comparison checks the order of the waits as well as their lengths.
  std::vector<std::chrono::milliseconds> waits;
  std::vector<FailureNotice> notices;
  bool abort_in_wait = false;
};

TEST_F(ClientRetry, EachKindOfAnswer) {
  std::vector<std::string> every_line;
  for (const AnswerCase& c : answer_cases()) {
    SCOPED_TRACE(c.name);
    // Also forgets the requests of the case before, so the count below belongs to this case alone.
    standin.clear();
    if (!c.answers.empty()) standin.script("/process_passage", c.answers, c.sticky);
    app_state().reset();
    app_state().processing_flag = true;  // inside a run
    waits.clear();
    notices.clear();
    abort_in_wait = c.abort_in_wait;

    // The connection is refused before any TLS handshake could begin, so no server certificate is
    // involved in that case.
    const std::string base = c.no_server ? "https://127.0.0.1:" + std::to_string(closed_port()) : standin.base_url();
    // The size is tested first because the closed-port case has no element 0. Only the timeout
    // case carries "drop"; the others keep 10 seconds, so a slow machine does not turn them into
    // timeouts.
    const bool silent = c.answers.size() == 1 && c.answers[0].value("drop", false);
    BackendClient client(config_for(base, silent ? kShortLimit : 10000ms));
    // Created inside the loop so that it holds the lines of this case alone.
    LogCapture log;
    FetchReport r = client.fetch_result(context, {"요지_Normal", "1-01", "A passage.", "", "gpt-4o"});

    EXPECT_EQ(r.outcome, c.outcome) << fetch_outcome_name(r.outcome);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.attempts, c.attempts);
    if (!c.no_server) {
      EXPECT_EQ(standin.requests("/process_passage").size(), static_cast<size_t>(c.attempts));
    }
    expect_lines(log.messages(), c.log);
    EXPECT_TRUE(log.all_errors());
    EXPECT_EQ(waits, c.waits);

    // Inside a run a final failure leaves the run's flag alone and only informs the caller.
    EXPECT_TRUE(app_state().processing_flag);
    // The client neither raises nor clears the abort flag: it is set afterwards only where the
    // sleeper set it.
    EXPECT_EQ(app_state().abort_flag.load(), c.abort_in_wait);
    // Only these two outcomes mean that the backend is out of reach. A rejected, failed or
    // policy-refused item is an answer about that item, so no notice goes out for it.
    EXPECT_EQ(r.final_failure(), c.outcome == FetchOutcome::Refused || c.outcome == FetchOutcome::Unavailable);
    ASSERT_EQ(notices.size(), r.final_failure() ? 1u : 0u);
    if (!notices.empty()) {
      EXPECT_TRUE(notices[0].inside_run);
      EXPECT_EQ(notices[0].outcome, c.outcome);
      EXPECT_EQ(notices[0].route, "/process_passage");
      EXPECT_EQ(notices[0].sheet_type, "요지_Normal");
      EXPECT_EQ(notices[0].title, "1-01");
      // The wording is left open here; it just must not be blank.
      EXPECT_FALSE(notices[0].status_text.empty());
    }
    for (auto& m : log.messages()) every_line.push_back(m);
  }
  // The token goes out in the header of each request, and no log line of any case may repeat it,
  // error texts from the connection included.
  for (const auto& line : every_line) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

// The counterpart to the case inside a run: with no run to look after processing_flag, the client
// lowers it itself when the failure is final.
TEST_F(ClientRetry, FinalFailureOutsideARunGivesTheFlagBack) {
  standin.script("/process_passage", {{{"status", 503}, {"json", {{"error", "x"}}}}}, true);
  app_state().processing_flag = true;
  context.inside_run = false;
  BackendClient client(config_for(standin.base_url()));
  FetchReport r = client.fetch_result(context, {"주제_Normal", "1", "p", "", "gpt-4o"});
  EXPECT_EQ(r.outcome, FetchOutcome::Unavailable);
  EXPECT_FALSE(app_state().processing_flag);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_FALSE(notices[0].inside_run);

  // A rejected request (readable answer) is no final failure: the flag stays.
  standin.clear();
  standin.script("/process_passage", {{{"status", 400}, {"json", {{"error", "no"}}}}});
  // The first half left the flag down, so it is raised again. The context is still outside a run,
  // which leaves the kind of outcome as the only reason for the different result.
  app_state().processing_flag = true;
  notices.clear();
  client.fetch_result(context, {"주제_Normal", "1", "p", "", "gpt-4o"});
  EXPECT_TRUE(app_state().processing_flag);
  EXPECT_TRUE(notices.empty());
}

TEST_F(ClientRetry, DefaultSleeperSitsOutTheWaitThroughStop) {
  standin.script("/process_passage",
                 {{{"status", 503}, {"json", {{"error", "x"}}}}, {{"status", 200}, {"json", {{"result", "R"}}}}});
  BackendClientConfig c = config_for(standin.base_url());
  // Without a function of its own the client falls back on its built-in wait, so this test takes
  // about a second of real time.
  c.sleeper = nullptr;
  BackendClient client(c);
  LogCapture log;
  // STOP arrives while the client waits its first second; the item still gets its answer.
  log.on_line = [](const std::string& m) {
    // The retry line is logged before the wait starts, so the flag is up for the whole of it; a
    // wait that watched the flag would end early and fail the time check below.
    if (m == "다시 시도중입니다...") app_state().abort_flag = true;
  };
  const auto start = std::chrono::steady_clock::now();
  FetchReport r = client.fetch_result(context, {"주제_Normal", "1", "p", "", "gpt-4o"});
  // The wait is 1000 ms; the 50 ms of slack allow for timer tolerance.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 950ms);
  EXPECT_EQ(r.outcome, FetchOutcome::Result);
  EXPECT_EQ(r.text, "R");
  EXPECT_EQ(r.attempts, 2);
}

// The model is asked for again at each attempt, through the selected_ai callback, which takes
// precedence over the "unused" given in the request.
TEST_F(ClientRetry, EachAttemptTakesTheModelSelectedThen) {
  standin.script("/process_passage", {{{"status", 503}, {"json", {{"error", "x"}}}},
                                      {{"status", 500}, {"json", {{"error", "y"}}}},
                                      {{"status", 200}, {"json", {{"result", "R"}}}}});
  BackendClientConfig c = config_for(standin.base_url());
  // The model window changes the model while the client waits between attempts.
  std::vector<std::string> models = {"claude-3-opus-20240229", "CLAUDE 3.5 Sonnet", "gpt-4o"};
  // Moves on by one at each wait. Three attempts have two waits, so it ends at 2, the last index
  // of the models.
  size_t next = 0;
  c.selected_ai = [&] { return models[next]; };
  c.sleeper = [&](std::chrono::milliseconds) { ++next; };
  BackendClient client(c);
  FetchReport r = client.fetch_result(context, {"주제_Normal", "1", "p", "", "unused"});
  EXPECT_EQ(r.text, "R");
  std::vector<std::string> sent;
  for (const auto& q : standin.requests("/process_passage"))
    sent.push_back((*parse_json(q["body"].get<std::string>()))["ai"].get<std::string>());
  // The middle one is a name as the model window shows it and is turned into its id; the other two
  // are ids already and go out unchanged.
  EXPECT_EQ(sent, (std::vector<std::string>{"claude-3-opus-20240229", "claude-3-5-sonnet-latest", "gpt-4o"}));
}

// Two layers of repeats meet here. fetch_result deals with one call and its up to three attempts;
// fetch_and_retry_result calls again while the text is one of the error texts, up to four calls.
// The attempts it reports are those of all its calls together.
TEST_F(ClientRetry, RunRepeatsErrorResultsUpToFourCalls) {
  BackendClient client(config_for(standin.base_url()));
  const GenerationRequest req{"빈칸추론_Hard", "2-01", "p", "", "gpt-4o"};
  {
    SCOPED_TRACE("four policy refusals");
    // Sticky, so the refusal is there for however many calls the client makes, and the count below
    // is the client's own limit.
    standin.script("/process_passage", {{{"status", 888}, {"json", {{"error", "Error - Claude 정책위반"}}}}}, true);
    LogCapture log;
    FetchReport r = client.fetch_and_retry_result(context, req);
    // After the last call the refusal text is replaced by the plain "Error" and the outcome
    // becomes FailedItem, so the caller sees one form for an item that could not be made.
    EXPECT_EQ(r.text, "Error");
    EXPECT_EQ(r.outcome, FetchOutcome::FailedItem);
    EXPECT_EQ(r.attempts, 4);
    // A refusal by Claude logs the same line as one by openAI, once for each call.
    EXPECT_EQ(log.messages(), std::vector<std::string>(4, kPolicy));
  }
  {
    SCOPED_TRACE("two failed items, then a result");
    standin.clear();
    const ojson failed = {{"status", 400}, {"json", {{"error", "Failed to comply with condition"}}}};
    standin.script("/process_passage", {failed, failed, {{"status", 200}, {"json", {{"result", "R"}}}}});
    FetchReport r = client.fetch_and_retry_result(context, req);
    EXPECT_EQ(r.text, "R");
    // Each of the two failed calls took one attempt and so did the successful one, which makes 3.
    EXPECT_EQ(r.attempts, 3);
  }
  {
    SCOPED_TRACE("no result ends the repeats at once");
    standin.clear();
    standin.script("/process_passage", {{{"status", 400}, {"json", {{"error", "nope"}}}}}, true);
    FetchReport r = client.fetch_and_retry_result(context, req);
    // A rejected request has no text to compare with the error texts, so it is not called again.
    EXPECT_FALSE(r.text);
    EXPECT_EQ(r.outcome, FetchOutcome::Rejected);
    EXPECT_EQ(standin.requests("/process_passage").size(), 1u);
  }
  {
    SCOPED_TRACE("an other error text is a result");
    standin.clear();
    standin.script("/process_passage", {{{"status", 888}, {"json", {{"error", "Error - 기타"}}}}}, true);
    FetchReport r = client.fetch_and_retry_result(context, req);
    // Status 888 alone does not cause a repeat. This text names no policy violation, so it comes
    // back unchanged after one request.
    EXPECT_EQ(r.text, "Error - 기타");
    EXPECT_EQ(standin.requests("/process_passage").size(), 1u);
  }
  {
    SCOPED_TRACE("STOP between calls lets the item finish its calls");
    standin.clear();
    standin.script("/process_passage", {{{"status", 888}, {"json", {{"error", "Error - openAI 정책위반"}}}}}, true);
    LogCapture log;
    // The first line is logged during the first call, so the flag is up before the second one
    // starts; four requests below show that the calls go on regardless.
    log.on_line = [](const std::string&) { app_state().abort_flag = true; };
    FetchReport r = client.fetch_and_retry_result(context, req);
    EXPECT_EQ(r.text, "Error");
    EXPECT_EQ(standin.requests("/process_passage").size(), 4u);
    app_state().abort_flag = false;
  }
}

// The two item routes share their rules, so one table serves both. Unlike a generation request, a
// status of 500 is not tried again and a 403 is an ordinary rejection, not a final failure.
TEST_F(ClientRetry, SingleItemRequestsTryOnce) {
  context.inside_run = false;
  const ItemRequest item{"빈칸추론_Normal", "3-02", "p", "q", "a", "e"};
  struct ItemCase {
    std::string name;
    ojson answers;
    bool no_server;
    std::vector<std::string> log;
    FetchOutcome outcome;
    // Also tells whether a notice is due: these requests are made outside a run, so a final
    // failure both lowers the flag and sends one notice, and anything else does neither.
    bool flag_after;  // processing_flag after the call (set before)
  };
  const std::vector<ItemCase> cases = {
      {"ok", ojson::array(), false, {}, FetchOutcome::Result, true},
      {"no final_result", {{{"status", 200}, {"json", {{"x", 1}}}}}, false, {}, FetchOutcome::NoResult, true},
      {"500",
       {{{"status", 500}, {"json", {{"error", "boom"}}}}},
       false,
       {"오류(code: 500)\n"},
       FetchOutcome::Rejected,
       true},
      {"403",
       {{{"status", 403}, {"json", {{"error", "no"}}}}},
       false,
       {"오류(code: 403)\n"},
       FetchOutcome::Rejected,
       true},
      {"non-JSON 200",
       {{{"status", 200}, {"body", "<html/>"}, {"content_type", "text/html"}}},
       false,
       {"Unexpected error: *"},
       FetchOutcome::Unavailable,
       false},
      {"timeout",
       {{{"delay_ms", kSilence}, {"drop", true}}},
       false,
       {"Unexpected error: *"},
       FetchOutcome::Unavailable,
       false},
      {"refused connection", ojson::array(), true, {"Unexpected error: *"}, FetchOutcome::Unavailable, false},
  };
  for (const std::string route : {"/process_재해설", "/process_추가선지"}) {
    for (const ItemCase& c : cases) {
      SCOPED_TRACE(route + " " + c.name);
      standin.clear();
      // Sticky, so an unwanted second attempt would meet the same answer and show up in the
      // request count.
      if (!c.answers.empty()) standin.script(route, c.answers, true);
      app_state().processing_flag = true;
      notices.clear();
      const std::string base = c.no_server ? "https://127.0.0.1:" + std::to_string(closed_port()) : standin.base_url();
      const bool silent = c.answers.size() == 1 && c.answers[0].value("drop", false);
      BackendClient client(config_for(base, silent ? kShortLimit : 10000ms));
      LogCapture log;
      FetchReport r = route == "/process_재해설" ? client.fetch_result_재해설(context, item)
                                                 : client.fetch_result_추가선지(context, item);
      EXPECT_EQ(r.outcome, c.outcome) << fetch_outcome_name(r.outcome);
      EXPECT_EQ(r.text.has_value(), c.outcome == FetchOutcome::Result);
      EXPECT_EQ(r.attempts, 1);
      if (!c.no_server) {
        EXPECT_EQ(standin.requests(route).size(), 1u);
      }
      expect_lines(log.messages(), c.log);
      EXPECT_EQ(app_state().processing_flag.load(), c.flag_after);
      EXPECT_EQ(notices.size(), c.flag_after ? 0u : 1u);
      // waits is not cleared between the cases, so this covers all rounds up to here.
      EXPECT_TRUE(waits.empty());
    }
  }
}

// One client is shared by 18 threads, three rounds of six keys. Option objects kept in the client
// between requests could end up in another thread's body, which is what the comparison by key
// would show.
TEST_F(ClientRetry, ThreadsSendAtOnceWithTheirOwnOptions) {
  // Three groups get values that differ from each other, so options swapped between them can be
  // told apart.
  ASSERT_TRUE(write_json_file(data / "make_questions_options.json",
                              ojson{{"빈칸추론mode", 2}, {"요지mode", 5}, {"내용일치normal_min_val", "8"}},
                              JsonForm::indented(4)));
  BackendClient client(config_for(standin.base_url()));
  const std::vector<std::string> keys = {"빈칸추론_Normal",     "요지_Hard",        "요약_Normal",
                                         "내용일치(한)_Normal", "어휘1단계_Normal", "추론_Hard"};
  std::vector<std::thread> threads;
  for (int round = 0; round < 3; ++round)
    for (const auto& k : keys)
      threads.emplace_back([&, k, round] {
        // Each thread builds its own context. The key and the round are captured by value, because
        // the loop variables change or end while the thread is still running.
        RequestContext ctx{"teacher", token, true};
        auto r = client.fetch_result(ctx, {k, std::to_string(round), "p " + k, "", "gpt-4o"});
        EXPECT_EQ(r.outcome, FetchOutcome::Result);
      });
  // All threads must be done before the recorded requests are counted.
  for (auto& t : threads) t.join();
  auto recorded = standin.requests("/process_passage");
  ASSERT_EQ(recorded.size(), keys.size() * 3);
  // Requests arrive in no fixed order, so each body is checked by the sheet_type it carries.
  for (const auto& q : recorded) {
    auto body = *parse_json(q["body"].get<std::string>());
    const std::string key = body["sheet_type"];
    SCOPED_TRACE(key);
    const ojson& option = body["option"];
    // Stays an empty array for the two keys without an option group, 요약_Normal and 어휘1단계_Normal.
    ojson want = ojson::array();
    if (key == "빈칸추론_Normal") want = option_object_for(data.path(), "빈칸추론");
    if (key == "요지_Hard") want = option_object_for(data.path(), "요지");
    // The key with the added (한) shares the options of the plain group name.
    if (key == "내용일치(한)_Normal") want = option_object_for(data.path(), "내용일치");
    if (key == "추론_Hard") want = option_object_for(data.path(), "추론");
    EXPECT_EQ(option, want);
  }
}

}  // namespace

// An answer past the 16 MiB limit is cut off unread: the line says it was too large, and the
// limit, for the generation request (repeated as any unreadable answer) and for a single item.
TEST_F(ClientRetry, AnAnswerPastTheLimitIsLoggedAsTooLarge) {
  // The line names status 200: the answer began well and was given up only when its body grew past
  // the limit.
  const std::string too_large = "Unexpected error: status 200: the answer is too large (over the 16 MiB limit)";
  // The client appends its routes to the base address, so this prefix leads both requests below to
  // the endless answer without a script.
  BackendClient client(config_for(standin.base_url() + "/limits/endless"));
  {
    LogCapture log;
    const FetchReport r = client.fetch_result(context, {"요지_Normal", "1-01", "A passage.", "", "gpt-4o"});
    EXPECT_FALSE(r.text);
    EXPECT_EQ(r.attempts, 3);
    // Treated like other unreadable answers: three attempts with a retry line between them, five
    // lines in all.
    expect_lines(log.messages(), {too_large, kRetryUnreadable, too_large, kRetryUnreadable, too_large});
  }
  {
    LogCapture log;
    const FetchReport r = client.fetch_result_재해설(context, {"요지_Normal", "1-01", "p", "q", "a", "e"});
    EXPECT_FALSE(r.text);
    // A single item is tried once, so the error stands alone with no retry line after it.
    expect_lines(log.messages(), {too_large});
  }
}
