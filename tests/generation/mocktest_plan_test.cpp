/*
 * Tests the mock-test generator from sheet naming to filled rows. Counts typed as text become type
 * keys, a plan pairs those keys with passages from the queue, and each planned item becomes one
 * row whose text is fetched, split and written. The planning tests pass in a seeded random engine,
 * so they check properties of a draw, not one fixed order. The row tests replace the network with
 * a scripted fetch and listen to the application logger.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "generation/mocktest/mocktest.hpp"
#include "platform/logger.hpp"

using namespace kestrin;
using namespace kestrin::mocktest;

namespace {

// Row i holds id "P<i>" and text "passage <i>", so a test can work out the right passage from an
// id alone. ids() produces the same ids, which means ids(n) resolves fully against queue_of(m)
// when n is at most m.
QueueRows queue_of(int n) {
  QueueRows q;
  for (int i = 1; i <= n; ++i) q.push_back({"P" + std::to_string(i), "passage " + std::to_string(i)});
  return q;
}

std::vector<std::string> ids(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("P" + std::to_string(i));
  return v;
}

// Records what the application logger emits while the object lives. The sink captures this, so the
// object has to stay where it was built, and the destructor removes the sink before the vector it
// writes to is destroyed.
class LogLines {
 public:
  LogLines() {
    id_ = app_logger().add_sink([this](LogLevel l, const std::string& m) { lines.push_back({l, m}); });
  }
  ~LogLines() { app_logger().remove_sink(id_); }
  // Level and whole text must both match; a substring is not enough, so expected messages are
  // spelled out completely.
  bool has(LogLevel level, const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& p) { return p.first == level && p.second == text; });
  }
  std::vector<std::pair<LogLevel, std::string>> lines;

 private:
  int id_;
};

}  // namespace

// The result is the highest usable number plus one, and 1 when there is none. A negative number
// does not pull it below that: "-3" gives 1, not -2. With 12 and 2 present the answer is 13,
// whereas comparing as text would rank "2" first and give 3.
TEST(MockTestSheet, NumberIsOneMoreThanTheHighestPresent) {
  struct Case {
    std::vector<std::string> names;
    int expected;
  };
  const Case cases[] = {
      {{}, 1},
      {{"대기열", "빈칸추론_Normal"}, 1},
      {{"대기열", "실전모의고사 1회", "실전모의고사 3회"}, 4},  // gaps are not filled
      {{"실전모의고사 1회", "실전모의고사 1회 복사본"}, 2},     // a free sheet with a further word
      {{"실전모의고사 1회", "실전모의고사 연습"}, 2},
      {{"실전모의고사3회"}, 4},                         // no blank needed
      {{"실전모의고사 12회", "실전모의고사 2회"}, 13},  // numbers, not texts, are compared
      {{"실전모의고사 2회회"}, 3},                      // every "회" goes
      {{"실전모의고사 +5회"}, 6},
      {{"실전모의고사 0회"}, 1},
      {{"실전모의고사 -3회"}, 1},
      {{"Copy 실전모의고사 9회", "기출문제세트1"}, 1},  // must begin with the word
      {{"실전모의고사 99999999999999회"}, 1},           // beyond any count: passed over
  };
  for (const auto& c : cases) {
    // The cases carry no label, so the bracketed names identify the failing one; brackets also
    // make stray blanks visible.
    std::string joined;
    for (const auto& n : c.names) joined += "[" + n + "]";
    EXPECT_EQ(next_sheet_number(c.names), c.expected) << joined;
  }
  EXPECT_EQ(next_sheet_name({"실전모의고사 1회", "실전모의고사 3회"}), "실전모의고사 4회");
  EXPECT_EQ(sheet_name_for(1), "실전모의고사 1회");
}

TEST(MockTestKey, FormAndParse) {
  EXPECT_EQ(item_key("24-03 18번", "빈칸추론_Hard"), "24-03 18번 // 빈칸추론_Hard");
  // Blanks and the line break around the cell text are dropped, and the stored key is the trimmed
  // form, so it can be compared with item_key() output.
  auto k = parse_item_key("  24-03 18번 // 빈칸추론_Hard \n");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->key, "24-03 18번 // 빈칸추론_Hard");
  EXPECT_EQ(k->passage_id, "24-03 18번");
  EXPECT_EQ(k->type_level_key, "빈칸추론_Hard");
  // The split is at the first " // ": the id is "a" and everything after it, further separators
  // included, belongs to the type part.
  auto twice = parse_item_key("a // b // c");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->passage_id, "a");
  EXPECT_EQ(twice->type_level_key, "b // c");
  // The blanks are part of the separator, so bare slashes do not make a key.
  EXPECT_FALSE(parse_item_key("a//b"));
  EXPECT_FALSE(parse_item_key(""));
}

TEST(MockTestTypes, CountsInTypeOrderWithTheHardRules) {
  // Counts arrive as the user typed them: " 3 " is read as 3, while "0" and a blank entry add
  // nothing. That leaves 1 + 1 + 3 + 2 = 7 keys. A std::map would hand out 내용일치 before 어휘3단계, so
  // the expected list proves that the order comes from the type list and not from the map.
  const std::map<std::string, std::string> counts = {{"추론", "2"}, {"빈칸추론", " 3 "}, {"어휘3단계", "1"},
                                                     {"순서", "0"}, {"제목", "  "},      {"내용일치", "1"}};
  // Ticks are looked up by the full "_Hard" key. 내용일치 has no entry here and is treated as not
  // ticked.
  const std::map<std::string, bool> hard = {
      {"빈칸추론_Hard", true}, {"어휘3단계_Hard", true}, {"추론_Hard", false}};  // 어휘3단계 has no Hard level
  auto keys = type_keys_from_counts(counts, hard);
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (std::vector<std::string>{"어휘3단계_Normal", "내용일치_Normal", "빈칸추론_Hard", "빈칸추론_Hard",
                                             "빈칸추론_Hard", "추론_Normal", "추론_Normal"}));
  std::string why;
  // One unreadable count refuses the whole set, and the reason names the type so the user can find
  // the field. The reason pointer may be left out, as in the negative case below.
  EXPECT_FALSE(type_keys_from_counts({{"추론", "two"}}, {}, &why));
  EXPECT_NE(why.find("추론"), std::string::npos);
  EXPECT_FALSE(type_keys_from_counts({{"추론", "-1"}}, {}));
}

// The counts 2 + 3 agree with the total of 5, and eight ids leave room for choice, so each seed
// must succeed while the outcome varies.
TEST(MockTestPlan, FiveItemsFromEightIdsOnePerPassage) {
  AutomaticInput in;
  in.total_text = "5";
  in.entered_titles = ids(8);
  in.counts = {{"추론", "2"}, {"빈칸추론", "3"}};
  in.hard_ticks = {{"빈칸추론_Hard", true}};
  const QueueRows queue = queue_of(8);
  std::set<std::string> first_ids, orders;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    Plan p = plan_automatic(in, queue, random_index_from(rng));
    ASSERT_TRUE(p.ok()) << p.message;
    ASSERT_EQ(p.items.size(), 5u);
    std::set<std::string> distinct;
    int infer = 0, blank_hard = 0;
    std::string order;
    for (const Item& item : p.items) {
      distinct.insert(item.passage_id);
      // Cutting the "P" from "P3" leaves "3", so this shows that the passage text stayed with its
      // id through the draw and the shuffle.
      EXPECT_EQ(item.passage, "passage " + item.passage_id.substr(1));
      infer += item.type_level_key == "추론_Normal";
      blank_hard += item.type_level_key == "빈칸추론_Hard";
      EXPECT_EQ(item.key(), item.passage_id + " // " + item.type_level_key);
      order += item.type_level_key == "추론_Normal" ? 'I' : 'B';
    }
    EXPECT_EQ(distinct.size(), 5u) << "one item per passage";
    EXPECT_EQ(infer, 2);
    EXPECT_EQ(blank_hard, 3);
    first_ids.insert(p.items[0].passage_id);
    orders.insert(order);
  }
  // Eight ids could come first. A plan that kept the entry order would put P1 first for each seed
  // and leave this set with one member.
  EXPECT_GE(first_ids.size(), 6u) << "the draw is random";
  EXPECT_GE(orders.size(), 5u) << "the types are shuffled";
}

TEST(MockTestPlan, DrawIsUniformAndNeverTakesBlankLines) {
  AutomaticInput in;
  in.total_text = "1";
  in.entered_titles = {"P1", "", "  ", "P2", "P3", "\t", "P4"};
  in.counts = {{"주제", "1"}};
  const QueueRows queue = queue_of(4);
  // The engine is created once, outside the loop; seeding it anew in each round would repeat the
  // same draw 4000 times.
  std::mt19937 rng(7);
  std::map<std::string, int> seen;
  for (int i = 0; i < 4000; ++i) {
    Plan p = plan_automatic(in, queue, random_index_from(rng));
    ASSERT_TRUE(p.ok());
    ++seen[p.items.at(0).passage_id];
  }
  // Four lines hold an id, so each should be drawn about 4000 / 4 = 1000 times. The standard
  // deviation is about 27, which puts the tolerance of 150 beyond five deviations.
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& [id, n] : seen) EXPECT_NEAR(n, 1000, 150) << id;

  // Every non-blank line is drawn when the total asks for all of them; an id entered twice twice.
  in.total_text = "5";
  // Five lines are not blank and the total is 5, so nothing is left to chance. " P2 " is trimmed
  // but not merged with the earlier P2.
  in.entered_titles = {"P1", "", "P2", " P2 ", "P3", "P4"};
  in.counts = {{"주제", "5"}};
  Plan all = plan_automatic(in, queue, random_index_from(rng));
  ASSERT_TRUE(all.ok()) << all.message;
  // A multiset keeps both P2 entries; a set would hide a lost duplicate.
  std::multiset<std::string> drawn;
  for (const auto& item : all.items) drawn.insert(item.passage_id);
  EXPECT_EQ(drawn, (std::multiset<std::string>{"P1", "P2", "P2", "P3", "P4"}));
}

TEST(MockTestPlan, IdsMatchTrimmedAsTextOnBothSides) {
  // Two rows reduce to the id "7" after trimming, which settles which one wins, and the row with a
  // blank id must not disturb the lookup.
  const QueueRows queue = {{"", "blank id"}, {" 7 ", "seven"}, {"7", "later seven"}, {"24-03 18번", "text"}};
  // Titles and type keys are parallel lists: entry i of one goes with entry i of the other, and
  // the result keeps that order. The level is already part of the key here.
  Plan manual = plan_manual({"7", " 24-03 18번 "}, {"순서_Normal", "추론_Hard"}, queue);
  ASSERT_TRUE(manual.ok()) << manual.message;
  EXPECT_EQ(manual.items[0].passage, "seven") << "the first matching row";
  EXPECT_EQ(manual.items[1].passage_id, "24-03 18번");
  EXPECT_EQ(manual.items[1].key(), "24-03 18번 // 추론_Hard");
  AutomaticInput in{"1", {" 7\t"}, {{"요지", "1"}}, {}};
  std::mt19937 rng(1);
  Plan automatic = plan_automatic(in, queue, random_index_from(rng));
  ASSERT_TRUE(automatic.ok()) << automatic.message;
  EXPECT_EQ(automatic.items[0].passage_id, "7");
  EXPECT_EQ(automatic.items[0].passage, "seven");
}

TEST(MockTestPlan, RefusalsSayWhyAndMakeNoItems) {
  const QueueRows queue = queue_of(3);
  std::mt19937 rng(3);
  struct Case {
    const char* what;
    AutomaticInput in;
    PlanError error;
    std::string message;
    // True for a missing passage alone; the other refusals leave the caller free to continue.
    bool stop_run;
  };
  // Each input is built to trip one check. In "missing id" the total equals the number of ids, so
  // P9 is certain to be drawn; with a spare id the outcome would depend on the seed. In "counts
  // and total differ" there are three ids for a total of 2, so the shortage check cannot answer
  // first.
  const Case cases[] = {
      {"not enough ids",
       {"4", ids(3), {{"주제", "4"}}, {}},
       PlanError::NotEnoughTitles,
       "Not enough titles entered.",
       false},
      {"blank lines do not count",
       {"3", {"P1", "", "P2"}, {{"주제", "3"}}, {}},
       PlanError::NotEnoughTitles,
       "Not enough titles entered.",
       false},
      {"missing id",
       {"2", {"P1", "P9"}, {{"주제", "2"}}, {}},
       PlanError::MissingPassage,
       "지문번호 'P9'로 실전모의고사를 출제하려고 시도했으나 해당 지문이 '대기열'에 없습니다.",
       true},
      {"counts and total differ",
       {"2", ids(3), {{"주제", "3"}}, {}},
       PlanError::Mismatch,
       "Mismatch between number of question types and selected titles/passages.",
       false},
      {"total not a number", {"two", ids(3), {{"주제", "2"}}, {}}, PlanError::BadNumber, "", false},
  };
  for (const auto& c : cases) {
    Plan p = plan_automatic(c.in, queue, random_index_from(rng));
    EXPECT_EQ(p.error, c.error) << c.what;
    EXPECT_TRUE(p.items.empty()) << c.what;
    // An empty expected message means the wording is left open, but some text must still be given.
    if (!c.message.empty()) {
      EXPECT_EQ(p.message, c.message) << c.what;
    } else {
      EXPECT_FALSE(p.message.empty()) << c.what;
    }
    EXPECT_EQ(p.stop_run, c.stop_run) << c.what;
  }
  // A missing id is logged twice and stops the run (no second pass).
  Plan missing = plan_automatic({"2", {"P1", "P9"}, {{"주제", "2"}}, {}}, queue, random_index_from(rng));
  // The plan returns the lines to log as data, in this order. The first is also the message that
  // the manual plan shows, while the automatic plan shows a longer one.
  EXPECT_EQ(missing.log_errors,
            (std::vector<std::string>{"지문번호 'P9'가 '대기열'에 없습니다.", "실전모의고사 출제 실패"}));
  Plan manual_missing = plan_manual({"P1", "P9"}, {"주제_Normal", "주제_Normal"}, queue);
  EXPECT_EQ(manual_missing.error, PlanError::MissingPassage);
  EXPECT_EQ(manual_missing.message, "지문번호 'P9'가 '대기열'에 없습니다.");
  EXPECT_TRUE(manual_missing.stop_run);
  EXPECT_EQ(plan_manual({"P1"}, {}, queue).error, PlanError::Mismatch);
}

TEST(MockTestPlan, ZeroItemsMakeNoSheetAndSaySo) {
  const QueueRows queue = queue_of(3);
  std::mt19937 rng(5);
  // Zero is reached in two ways: titles without counts, and an explicit "0" count without titles.
  // The second shows that an empty title list is not reported as a shortage when nothing is asked
  // for.
  for (const AutomaticInput& in : {AutomaticInput{"0", ids(3), {}, {}}, AutomaticInput{"0", {}, {{"주제", "0"}}, {}}}) {
    Plan p = plan_automatic(in, queue, random_index_from(rng));
    EXPECT_EQ(p.error, PlanError::NoItems);
    EXPECT_TRUE(p.items.empty());
    EXPECT_TRUE(p.message.empty()) << "no error box";
    EXPECT_FALSE(p.log_info.empty());
    EXPECT_FALSE(p.stop_run);
  }
  // Two empty lists have equal length, so this is the no-items case and not a mismatch.
  EXPECT_EQ(plan_manual({}, {}, queue).error, PlanError::NoItems);
}

TEST(MockTestRow, AttemptsMarkersAndPassages) {
  // The lookup uses the full item key, so a marked text replaces the passage for that one type and
  // not for other items on P2. The context holds a pointer to this map, which must therefore
  // outlive it.
  const std::map<std::string, std::string> manual = {{"P2 // 추론_Normal", "marked [[passage]]"}};
  std::vector<std::string> answers;
  std::vector<std::string> sent;
  RowContext ctx;
  ctx.sheet_name = "실전모의고사 1회";
  ctx.manual_texts = &manual;
  ctx.fetch = [&](const std::string& key, const std::string& id,
                  const std::string& passage) -> std::optional<std::string> {
    sent.push_back(key + "|" + id + "|" + passage);
    if (answers.empty()) return std::nullopt;
    std::string a = answers.front();
    answers.erase(answers.begin());
    if (a == "<none>") return std::nullopt;
    return a;
  };
  ctx.load_sample = [] { return std::optional<std::string>("[Passage]\nS"); };
  struct Case {
    const char* what;
    std::string key_cell, passage_cell;
    std::vector<std::string> answers;
    RowStatus status;
    int attempts;
    std::string question;  // C after splitting
    std::string passage_sent;
  };
  // A plain "Error" is asked again, up to three attempts, while a refusal or a failed request ends
  // after one. Extra "unused" answers prove the stop: a further call would raise the attempt
  // count. A row that ends on "Error" still counts as written, with the marker in the question
  // cell.
  const Case cases[] = {
      {"plain item",
       "P1 // 주제_Normal",
       "text one",
       {"What is the topic?\nAnswer: ①"},
       RowStatus::Written,
       1,
       "What is the topic?",
       "text one"},
      {"Error twice, then an item",
       "P1 // 주제_Normal",
       "t",
       {"Error", "Error", "Q3\nAnswer: ②"},
       RowStatus::Written,
       3,
       "Q3",
       "t"},
      {"Error three times",
       "P1 // 주제_Normal",
       "t",
       {"Error", "Error", "Error", "unused"},
       RowStatus::Written,
       3,
       "Error",
       "t"},
      {"policy refusal is the Error marker",
       "P1 // 주제_Normal",
       "t",
       {"Error - openAI 정책위반", "unused"},
       RowStatus::Written,
       1,
       "Error",
       "t"},
      {"Claude refusal", "P1 // 주제_Normal", "t", {"Error - Claude 정책위반"}, RowStatus::Written, 1, "Error", "t"},
      {"request failed", "P1 // 주제_Normal", "t", {"<none>"}, RowStatus::Failed, 1, "", "t"},
      {"marked passage",
       " P2 // 추론_Normal ",
       "queue text",
       {"Q\nAnswer: ③"},
       RowStatus::Written,
       1,
       "Q",
       "marked [[passage]]"},
      {"parallel question gets the sample",
       "P3 // 동형문제_Normal",
       "mine",
       {"<none>"},
       RowStatus::Failed,
       1,
       "",
       "[Passage]\nS\n\n#Your Passage\nmine"},
      {"empty passage", "P4 // 주제_Normal", "", {"unused"}, RowStatus::Skipped, 0, "", ""},
  };
  for (const auto& c : cases) {
    answers = c.answers;
    sent.clear();
    // Built inside the loop so that each case sees its own lines; the sink goes away at the end of
    // the round.
    LogLines log;
    RowResult r = generate_row(2, c.key_cell, c.passage_cell, ctx);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.attempts, c.attempts) << c.what;
    EXPECT_EQ(r.passage_sent, c.passage_sent) << c.what;
    // The cases that write nothing leave the expected question blank, so there is no cell to
    // compare.
    if (c.status == RowStatus::Written) {
      EXPECT_EQ(r.cells.question, c.question) << c.what;
    }
    if (c.attempts > 0) {
      // One send per attempt. This is an ASSERT because the next check reads sent[0].
      ASSERT_EQ(sent.size(), static_cast<size_t>(c.attempts)) << c.what;
      // The first argument of fetch is the type key with its level, not the whole item key, and
      // the passage is the one after marking or sample insertion.
      EXPECT_EQ(sent[0], r.type_level_key + "|" + r.passage_id + "|" + c.passage_sent) << c.what;
      EXPECT_TRUE(log.has(LogLevel::Info, "●실전모의고사 1회 - 2행 출제중(" + r.passage_id + ")")) << c.what;
    } else {
      EXPECT_TRUE(sent.empty()) << c.what;
      EXPECT_TRUE(log.lines.empty()) << c.what << ": skipped without a message";
    }
    if (c.status == RowStatus::Failed) {
      EXPECT_TRUE(log.has(LogLevel::Error, "Failed to process row 2")) << c.what;
    }
    // Comparing through std::string looks at the characters; comparing two char pointers would
    // look at addresses.
    if (std::string(c.what) == "Error three times") {
      EXPECT_TRUE(log.has(LogLevel::Error,
                          "2행-P1 // 주제_Normal: GPT가 문제를 제대로 출제하지 못하여 에러가 발생했습니다. 메인 창에서 "
                          "'문제'란에 Error라고 표시된 것을 더블클릭 한 후 '문제 재출제' 버튼을 클릭하세요."));
    }
  }
  // Without a sample the mock test ends; a key without " // " fails the row.
  ctx.load_sample = [] { return std::optional<std::string>(); };
  EXPECT_EQ(generate_row(1, "P3 // 동형문제_Normal", "x", ctx).status, RowStatus::NoSample);
  EXPECT_EQ(generate_row(1, "P3 동형문제_Normal", "x", ctx).status, RowStatus::Failed);
}

TEST(MockTestRow, LineBreakPairsAndRefusals) {
  // Each pair of breaks becomes one, in a single pass from the left, and an odd one stays. Two
  // breaks give 1, three give 2 and four give 2; the result is not collapsed again.
  EXPECT_EQ(collapse_line_break_pairs("a\n\nb"), "a\nb");
  EXPECT_EQ(collapse_line_break_pairs("a\n\n\nb"), "a\n\nb");
  EXPECT_EQ(collapse_line_break_pairs("a\n\n\n\nb\nc"), "a\n\nb\nc");
  // The whole trimmed text must be a refusal message. A bare "Error" is not one, which is what
  // lets it be retried, and a passage that merely mentions the phrase must pass as content.
  EXPECT_TRUE(is_refusal_text("Error - openAI 정책위반"));
  EXPECT_TRUE(is_refusal_text(" Error - Claude 정책위반\n"));
  EXPECT_FALSE(is_refusal_text("Error"));
  EXPECT_FALSE(is_refusal_text("정책위반에 관한 지문입니다"));
}

TEST(MockTestRow, SplittersByType) {
  std::mt19937 rng(1);
  LogLines log;
  const std::string text = "Which is the title?\n① A\n② B\nAnswer: ②\n1. Option Analysis: because";
  auto r = split_result(text, "제목_Normal", "P1", nullptr, rng);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.answer, "②");
  // An unknown type is reported through the failed flag and puts the "Error" marker in the
  // question cell.
  auto unknown = split_result(text, "없는유형_Normal", "P1", nullptr, rng);
  EXPECT_TRUE(unknown.failed);
  EXPECT_EQ(unknown.question, "Error");
  // This type is given a null fourth argument and must answer with the failed flag; the title type
  // above gets the same null and succeeds.
  auto no_tagger = split_result("x", "영작1_Hard", "P1", nullptr, rng);
  EXPECT_TRUE(no_tagger.failed);
}
