// What goes over the wire: body bytes, headers, routes; and the stand-in's generation routes.
#include <gtest/gtest.h>

#include "generation/core/backend_client.hpp"
#include "generation/core/generation_options.hpp"
#include "generation/core/sample_results.hpp"
#include "platform/http_client.hpp"
#include "platform/json_state.hpp"
#include "shell/core/app_state.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;
using kestrin::test::TempDir;

namespace {

// Python's own json.dumps of the same document: the form a backend written against the
// original client receives.
std::string python_dumps(const ojson& doc) {
  auto r = kestrin::test::run_python("import json,sys\nsys.stdout.write(json.dumps(json.loads(sys.stdin.read())))", {},
                                     doc.dump(-1, ' ', true));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

class ClientRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_state().reset();
    token = standin.login_token();
    config.base_url = standin.base_url();
    config.app_data_dir = data.path();
    // Set by hand so that the expected bodies are the same on whatever system runs the tests.
    config.os_name = "Linux";
    // Waits between attempts take no time; a test that needs to act during a wait puts its own
    // function here.
    config.sleeper = [](std::chrono::milliseconds) {};
    context.username = "teacher";
    context.token = token;
  }
  void TearDown() override { app_state().reset(); }

  StandInProcess standin;
  TempDir data;
  std::string token;
  BackendClientConfig config;
  RequestContext context;
};

// The ClientBody tests call the body builders directly, so they need neither the fixture nor a
// server.
TEST(ClientBody, GenerationBodyIsCompactEscapedInFieldOrder) {
  RequestContext ctx{"선생님", "secret-token", true};
  GenerationRequest req{"빈칸추론_Hard", "3-01", "He said \"hi\"\n\t— 한글 😀", "쉽게", "OPENAI GPT-4o"};
  // The limits are strings but mode is a number, and both kinds must go out as they are: 2 without
  // quotes, "1" with them.
  const ojson option = {
      {"normal_min_val", "1"}, {"normal_max_val", "4"}, {"hard_min_val", "5"}, {"hard_max_val", "10"}, {"mode", 2}};
  const std::string body = generation_request_body(ctx, req, option, "Linux");
  EXPECT_EQ(body,
            "{\"username\": \"\\uc120\\uc0dd\\ub2d8\", \"sheet_type\": \"\\ube48\\uce78\\ucd94\\ub860_Hard\", "
            "\"title\": \"3-01\", \"passage\": \"He said \\\"hi\\\"\\n\\t\\u2014 \\ud55c\\uae00 \\ud83d\\ude00\", "
            "\"custom_prompt\": \"\\uc27d\\uac8c\", \"ai\": \"gpt-4o\", \"option\": {\"normal_min_val\": \"1\", "
            "\"normal_max_val\": \"4\", \"hard_min_val\": \"5\", \"hard_max_val\": \"10\", \"mode\": 2}, "
            "\"os\": \"Linux\"}");
  // The token belongs in the Authorization header, not in the body.
  EXPECT_EQ(body.find("secret-token"), std::string::npos);
  // The loop variable must be unsigned: where char is signed, a byte such as 0xEC would be
  // negative and pass the comparison.
  for (unsigned char c : body) EXPECT_LT(c, 0x80) << "non-ASCII byte in the body";
  // The body is parsed and written again by Python. Equal text means that field order, spacing and
  // escapes all match what json.dumps gives.
  EXPECT_EQ(body, python_dumps(*parse_json(body)));

  // An empty option array and control characters, against the oracle too.
  // A model id the window does not list goes out as it is.
  GenerationRequest other{"요약_Normal",
                          "a\x01"
                          "b",
                          "x\ry\b\f", "", "claude-3-opus-20240229"};
  // The title above is written as two literals because "\x01b" would be read as the single escape
  // 0x1B.
  const std::string body2 = generation_request_body(ctx, other, ojson::array(), "MacOS");
  EXPECT_NE(body2.find("\"ai\": \"claude-3-opus-20240229\", \"option\": [], \"os\": \"MacOS\"}"), std::string::npos)
      << body2;
  EXPECT_EQ(body2, python_dumps(*parse_json(body2)));
}

// The order is read from the parsed object, which works because ojson keeps insertion order; a
// sorted object would list "answer" first.
TEST(ClientBody, ItemBodyHasSevenFieldsInOrder) {
  RequestContext ctx{"teacher", "t", false};
  ItemRequest req{"요지_Normal", "1-02", "지문", "문제", "③", "해설"};
  const std::string body = item_request_body(ctx, req);
  auto j = parse_json(body);
  ASSERT_TRUE(j);
  std::vector<std::string> keys;
  for (auto it = j->begin(); it != j->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"username", "sheet_type", "title", "passage", "question", "answer",
                                            "explanation"}));
  EXPECT_EQ(body, python_dumps(*j));
}

TEST(ClientBody, OsNameOfThisSystem) {
#if defined(__linux__)
  // On other systems the test body is empty and passes.
  EXPECT_EQ(current_os_name(), "Linux");
#endif
}

TEST_F(ClientRequest, ProcessPassageCarriesBodyAndHeadersAsSent) {
  BackendClient client(config);
  GenerationRequest req{"빈칸추론_Normal", "3-01", "The passage — 지문.", "프롬프트", "claude-3-5-sonnet-latest"};
  FetchReport r = client.fetch_result(context, req);
  ASSERT_EQ(r.outcome, FetchOutcome::Result);
  ASSERT_TRUE(r.text);
  EXPECT_EQ(*r.text, sample_result_text(req.sheet_type, req.title, req.passage));

  auto recorded = standin.requests("/process_passage");
  ASSERT_EQ(recorded.size(), 1u);
  const auto& q = recorded[0];
  EXPECT_EQ(q["method"], "POST");
  EXPECT_EQ(q["headers"]["Authorization"], "Bearer " + token);
  EXPECT_EQ(q["headers"]["Content-Type"], "application/json");
  // No options file: the group's defaults, mode "1".
  const ojson option = {
      {"normal_min_val", "1"}, {"normal_max_val", "4"}, {"hard_min_val", "5"}, {"hard_max_val", "10"}, {"mode", "1"}};
  // Compared as the recorded string, not as parsed JSON, so a difference in spacing or escapes
  // would show. The ClientBody tests pin what the builder itself writes.
  EXPECT_EQ(q["body"].get<std::string>(), generation_request_body(context, req, option, "Linux"));
  EXPECT_NE(q["body"].get<std::string>().find("\"ai\": \"claude-3-5-sonnet-latest\""), std::string::npos);
}

TEST_F(ClientRequest, KoreanRoutesGoPercentEncodedAndMatch) {
  BackendClient client(config);
  // Single-item requests are made from outside a run.
  context.inside_run = false;
  ItemRequest item{"내용일치_Normal", "2-05", "Passage text 한글", "Q", "A", "E"};

  FetchReport re = client.fetch_result_재해설(context, item);
  ASSERT_EQ(re.outcome, FetchOutcome::Result) << fetch_outcome_name(re.outcome);
  EXPECT_NE(re.text->find("[stand-in explanation]"), std::string::npos);
  FetchReport more = client.fetch_result_추가선지(context, item);
  ASSERT_EQ(more.outcome, FetchOutcome::Result);
  // The circled six marks a choice added after the usual five.
  EXPECT_NE(more.text->find("⑥"), std::string::npos);

  auto a = standin.requests("/process_재해설");
  ASSERT_EQ(a.size(), 1u);
  // The lookup uses the readable route, while "target" holds the path as it was sent: the first
  // syllable is the UTF-8 bytes EC 9E AC and so becomes %EC%9E%AC.
  EXPECT_EQ(a[0]["target"], "/process_%EC%9E%AC%ED%95%B4%EC%84%A4");
  EXPECT_EQ(a[0]["headers"]["Authorization"], "Bearer " + token);
  EXPECT_EQ(a[0]["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(a[0]["body"].get<std::string>(), item_request_body(context, item));
  auto b = standin.requests("/process_추가선지");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]["target"], "/process_%EC%B6%94%EA%B0%80%EC%84%A0%EC%A7%80");
}

TEST_F(ClientRequest, StandInRefusesUnknownTokenAndGarbledBodies) {
  // Straight at the routes, as any client would send.
  for (const std::string route : {"/process_passage", "/process_재해설", "/process_추가선지"}) {
    SCOPED_TRACE(route);
    const std::string url = standin.base_url() + percent_encode_path(route);
    // For the two item routes this body also lacks fields, yet the answer is 403: the token is
    // judged before the fields are. The "{}" sent without a token below shows the same.
    auto bad_token = http_send(HttpRequest::post_json(url,
                                                      "{\"username\":\"teacher\",\"sheet_type\":\"요지_Normal\","
                                                      "\"title\":\"1\",\"passage\":\"p\"}")
                                   .bearer("standin.not-issued"));
    EXPECT_EQ(bad_token.status, 403);
    auto j = parse_json(bad_token.body);
    ASSERT_TRUE(j && j->is_object() && j->contains("error"));

    auto no_token = http_send(HttpRequest::post_json(url, "{}"));
    EXPECT_EQ(no_token.status, 403);

    // With an issued token the request gets past the 403, so what is refused here is the broken
    // JSON.
    auto garbled = http_send(HttpRequest::post_json(url, "{not json").bearer(token));
    EXPECT_EQ(garbled.status, 400);
    auto g = parse_json(garbled.body);
    ASSERT_TRUE(g && g->contains("error") && g->contains("retries"));

    // A body that lacks a field of its route.
    auto short_body = http_send(HttpRequest::post_json(url,
                                                       "{\"username\":\"teacher\",\"sheet_type\":\"a\","
                                                       "\"title\":\"1\",\"passage\":\"p\"}")
                                    .bearer(token));
    // One body serves all three routes: /process_passage misses custom_prompt, ai, option and os
    // in it, the item routes miss question, answer and explanation.
    EXPECT_EQ(short_body.status, 400);
    EXPECT_NE(short_body.body.find("Missing field"), std::string::npos);
  }
}

TEST_F(ClientRequest, StandInAnswersAreDeterministicAndFollowThePassage) {
  BackendClient client(config);
  GenerationRequest a{"주제_Normal", "1-01", std::string(200, 'x') + "한글한글", "", "gpt-4o"};
  // A copy that differs in the passage alone, so a different answer below can come from nothing
  // else.
  GenerationRequest b = a;
  b.passage = "다른 지문 " + std::string(100, 'y');
  auto r1 = client.fetch_result(context, a);
  auto r2 = client.fetch_result(context, a);
  auto r3 = client.fetch_result(context, b);
  ASSERT_TRUE(r1.text && r2.text && r3.text);
  EXPECT_EQ(*r1.text, *r2.text);
  EXPECT_NE(*r1.text, *r3.text);
}

TEST_F(ClientRequest, OptionObjectBelongsToEachRequestAndIsReadEveryAttempt) {
  // A 요지 request, then one for a type outside the groups: the second carries [], never the
  // first's object.
  ASSERT_TRUE(write_json_file(data / kMakeQuestionsOptionsFileName,
                              ojson{{"요지mode", 3}, {"요지normal_min_val", "11"}}, JsonForm::indented(4)));
  BackendClient client(config);
  client.fetch_result(context, {"요지_Normal", "1", "p", "", "gpt-4o"});
  client.fetch_result(context, {"요약_Normal", "1", "p", "", "gpt-4o"});
  auto recorded = standin.requests("/process_passage");
  ASSERT_EQ(recorded.size(), 2u);
  auto first = parse_json(recorded[0]["body"].get<std::string>());
  auto second = parse_json(recorded[1]["body"].get<std::string>());
  // The file sets just the mode and normal_min_val; 15, 17 and 22 are defaults of the group,
  // filled in beside the stored values.
  EXPECT_EQ((*first)["option"], (ojson{{"normal_min_val", "11"},
                                       {"normal_max_val", "15"},
                                       {"hard_min_val", "17"},
                                       {"hard_max_val", "22"},
                                       {"mode", 3}}));
  EXPECT_EQ((*second)["option"], ojson::array());

  // The file changes during the wait between two attempts: the repeat carries the new values.
  standin.clear();
  standin.script("/process_passage",
                 {{{"status", 502}, {"json", {{"error", "busy"}}}}, {{"status", 200}, {"json", {{"result", "ok"}}}}});
  BackendClientConfig c = config;
  // The client calls the sleeper between two attempts, which makes it the place to change the file
  // after the first body has gone out and before the second is built.
  c.sleeper = [this](std::chrono::milliseconds) {
    write_json_file(data / kMakeQuestionsOptionsFileName, ojson{{"추론불가hard_max_val", "30"}}, JsonForm::indented(4));
  };
  BackendClient changing(c);
  auto r = changing.fetch_result(context, {"추론불가_Hard", "1", "p", "", "gpt-4o"});
  EXPECT_EQ(r.text, "ok");
  recorded = standin.requests("/process_passage");
  ASSERT_EQ(recorded.size(), 2u);
  // The first attempt went out with the default 22, before the file had a value for this type.
  // Options read once per call instead of once per attempt would give 22 in both bodies.
  EXPECT_EQ((*parse_json(recorded[0]["body"].get<std::string>()))["option"]["hard_max_val"], "22");
  EXPECT_EQ((*parse_json(recorded[1]["body"].get<std::string>()))["option"]["hard_max_val"], "30");
}

}  // namespace
