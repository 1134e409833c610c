// The single-item actions without a window: dispatch, line-break rules, refusals, local quizzes,
// the request loop, and the passage of parallel questions.
#include <gtest/gtest.h>

#include "editor/item_actions.hpp"
#include "generation/core/sample_results.hpp"
#include "shell/core/app_state.hpp"

using namespace kestrin;
using namespace kestrin::editor;

namespace {

// The adjacent literals join into one line without a line break. ResultsLandInTheirBoxes relies on
// this: it adds "\n" and a marked summary line, and expects exactly this text back once that line
// is dropped.
const char* kItemPassage =
    "Many people believe that creativity is a gift given to only a few. However, research suggests that creative "
    "thinking can be learned. When students are encouraged to ask questions, they begin to see problems from new "
    "angles. Teachers who reward curiosity create classrooms where ideas grow.";

// The expected value comes from running the named splitter on the same text, so a row checks which
// splitter is chosen, not what it produces. 요약 and 요약문 need different splitters although one name
// begins with the other, and the two 내용일치_Normal rows differ only in the mock flag.
TEST(Dispatch, FirstMatchingTypeDecidesTheSplitter) {
  struct Case {
    const char* sheet_type;
    bool mock;
    std::function<SplitResult(std::string_view)> want;  // nullptr: the dispatch writes nothing
  } cases[] = {
      {"빈칸추론_Hard", false, [](std::string_view t) { return result가공_빈칸추론(t); }},  // before 추론
      {"추론불가_Normal", false, [](std::string_view t) { return result가공_문제만(t); }},
      {"요약_Normal", false, [](std::string_view t) { return result가공_문제만(t); }},
      {"요약문_Normal", false, [](std::string_view t) { return SplitResult::one_cell(std::string(t)); }},
      {"동반의어_Normal", false, [](std::string_view t) { return SplitResult::one_cell(std::string(t)); }},
      {"어휘1단계_Normal", false, [](std::string_view t) { return SplitResult::one_cell(std::string(t)); }},
      {"내용일치_Normal", false, [](std::string_view t) { return result가공_내용일치(t); }},
      {"내용일치_Normal", true, [](std::string_view t) { return result가공_내용일치_실모(t); }},
      {"요지_Normal", false, [](std::string_view t) { return result가공_옵션anal말고exp(t); }},
      {"커스텀_Normal", false, [](std::string_view t) { return result가공_커스텀(t); }},
      {"기출문제세트1", false, nullptr},
      {"내 시트", false, nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = sample_result_text(c.sheet_type, "7", kItemPassage);
    const auto got = split_regenerated(text, c.sheet_type, c.mock, kItemPassage, "7");
    // An unknown sheet must give an empty optional, which callers can tell apart from a
    // SplitResult with empty cells.
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.sheet_type;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.sheet_type;
    EXPECT_EQ(*got, c.want(text)) << c.sheet_type << (c.mock ? " (mock)" : "");
  }
}

// For 빈칸추론 both heads go, each with its line break, not just the one at the start. 내용일치 is covered
// too but keeps its head. An empty optional means the type has no re-explanation, and
// run_item_action then reports no result.
TEST(Dispatch, ReexplainCoversItsTypesAndDropsTheOptionAnalysisHead) {
  EXPECT_EQ(reexplained("1. Option Analysis:\n① a\n1. Option Analysis:\n② b", "빈칸추론_Normal"), "① a\n② b");
  EXPECT_EQ(reexplained("1. Option Analysis:\nx", "내용일치_Hard"), "1. Option Analysis:\nx");
  EXPECT_EQ(reexplained("x", "제목_Normal"), "x");
  EXPECT_FALSE(reexplained("x", "순서_Normal").has_value());
}

// Pairs are replaced once, from left to right, without looking at the output again: three breaks
// are one pair plus one left over, so two remain, and four are two pairs, so again two remain. The
// run version leaves a single break whatever the length.
TEST(LineBreaks, PairsForRegenerationRunsForReexplanation) {
  const std::pair<const char*, const char*> pairs[] = {
      {"a\n\nb", "a\nb"}, {"a\n\n\nb", "a\n\nb"}, {"a\n\n\n\nb", "a\n\nb"}, {"a\nb", "a\nb"}};
  for (const auto& [in, out] : pairs) EXPECT_EQ(collapse_line_break_pairs(in), out) << in;
  const std::pair<const char*, const char*> runs[] = {
      {"a\n\nb", "a\nb"}, {"a\n\n\n\nb\n\nc", "a\nb\nc"}, {"a\nb", "a\nb"}};
  for (const auto& [in, out] : runs) EXPECT_EQ(collapse_line_break_runs(in), out) << in;
}

// Only the text after the last "#Your Passage" heading counts as the passage, so a passage that
// already carries one or two samples does not grow when it is sent again. In the summary case the
// line with an unclosed "[[" is gone from the result as well as the one with complete marks.
TEST(ParallelPassage, SendsTheStoredSampleOnce) {
  EXPECT_EQ(parallel_passage("S", "P"), "S\n\n#Your Passage\nP");
  EXPECT_EQ(parallel_passage("S", "OLD\n\n#Your Passage\nP"), "S\n\n#Your Passage\nP");
  EXPECT_EQ(parallel_passage("S", "A\n\n#Your Passage\nB\n\n#Your Passage\nP"), "S\n\n#Your Passage\nP");
  EXPECT_EQ(summary_passage_without_marks("line one\nsummary [[a]] and [[b]]\nx [[y"), "line one");
}

// Records what run_item_action sends and plays back prepared answers. The lambdas from backend()
// capture this, so the Recorder must outlive the backend and stay where it is.
struct Recorder {
  std::vector<GenerationRequest> generated;
  std::vector<ItemRequest> items;
  std::vector<std::optional<std::string>> answers;  // one per call, the last repeats
  std::optional<std::string> next() {
    // The index comes from the requests already recorded, so a lambda must push its request before
    // it calls next(); with nothing recorded the subtraction would wrap around. With one answer,
    // calls 1, 2 and 3 give n = 0, 1 and 2, all clamped to index 0.
    const size_t n = generated.size() + items.size() - 1;
    return answers.empty() ? std::nullopt : answers[std::min(n, answers.size() - 1)];
  }
  ActionBackend backend() {
    ActionBackend b;
    b.generate = [this](const GenerationRequest& r) {
      generated.push_back(r);
      FetchReport rep;
      rep.text = next();
      return rep;
    };
    // One lambda serves both members, so re-explanations and extra choices share the items list,
    // and a test tells them apart by the box that is filled.
    b.reexplain = b.more_choices = [this](const ItemRequest& r) {
      items.push_back(r);
      FetchReport rep;
      rep.text = next();
      return rep;
    };
    return b;
  }
};

// The fixed short values let a test recognise each field when it turns up in a request. The sample
// is left unset, which matters to the parallel question type.
ActionInput input(ItemAction action, const char* sheet_type, const char* passage = kItemPassage) {
  ActionInput in;
  in.action = action;
  in.sheet_type = sheet_type;
  in.title = "7";
  in.passage = passage;
  in.question = "Q";
  in.answer = "A";
  in.explanation = "E";
  in.custom_prompt = "my prompt";
  in.ai = "claude";
  return in;
}

// The single "Error" is repeated for each call, so only the loop's own limit ends it. After the
// third call the text is accepted as a result and split like any other answer, which is why the
// question equals the splitter's output for "Error".
TEST(Actions, ThreeErrorAnswersGiveExactlyThreeCallsThenTheMarker) {
  Recorder rec;
  rec.answers = {std::string("Error")};
  const ActionOutcome out = run_item_action(input(ItemAction::Regenerate, "주제_Normal"), rec.backend());
  EXPECT_EQ(rec.generated.size(), 3u);
  EXPECT_TRUE(out.result);
  EXPECT_EQ(out.question, result가공_문제만("Error").question);
  EXPECT_EQ(rec.generated[0].custom_prompt, "my prompt");
  EXPECT_EQ(rec.generated[0].ai, "claude");
  EXPECT_EQ(rec.generated[0].title, "7");
}

// A text such as "Error - openAI 정책위반" gives no result, unlike the bare "Error" of the previous
// test, which ends up in the question. The other rows cover a missing answer, a sheet without a
// splitter, an empty passage and a type without re-explanation.
TEST(Actions, RefusalsNoAnswersAndUncoveredTypesGiveNoResult) {
  const struct {
    ItemAction action;
    const char* sheet_type;
    std::optional<std::string> answer;
    const char* passage;
  } cases[] = {
      {ItemAction::Regenerate, "주제_Normal", std::string("Error - openAI 정책위반"), kItemPassage},
      {ItemAction::Regenerate, "주제_Normal", std::nullopt, kItemPassage},
      {ItemAction::Regenerate, "내 시트", std::string("some text"), kItemPassage},
      {ItemAction::Regenerate, "주제_Normal", std::string("x"), ""},
      {ItemAction::Reexplain, "순서_Normal", std::string("x"), kItemPassage},
      {ItemAction::Reexplain, "주제_Normal", std::nullopt, kItemPassage},
      {ItemAction::MoreChoices, "주제_Normal", std::string("Error - Claude 정책위반"), kItemPassage},
  };
  for (const auto& c : cases) {
    Recorder rec;
    rec.answers = {c.answer};
    const ActionOutcome out = run_item_action(input(c.action, c.sheet_type, c.passage), rec.backend());
    EXPECT_FALSE(out.result) << c.sheet_type << " " << c.answer.value_or("(none)");
    // A failed action must leave each box unset rather than set to an empty string, so that a
    // caller has nothing to write over the existing content.
    EXPECT_FALSE(out.question || out.answer || out.explanation || out.memo || out.passage) << c.sheet_type;
    // An empty passage is turned down before the backend is asked, so not even one request may be
    // recorded.
    if (std::string(c.passage).empty()) {
      EXPECT_TRUE(rec.generated.empty());
    }
  }
}

// The passage of these types is a word table, and the quiz is built from its rows alone. No
// answers are prepared, so a request would yield no text. Only a non-empty question is checked,
// not its wording.
TEST(Actions, LocalQuizzesSendNothing) {
  const char* table =
      "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|\n"
      "| happy | 행복한 | glad, cheerful, joyful | sad, gloomy, unhappy |\n"
      "| big | 큰 | large, huge, vast | small, tiny, little |";
  for (const char* type : {"동반의어문제1_Normal", "동반의어문제2_Normal"}) {
    Recorder rec;
    const ActionOutcome out = run_item_action(input(ItemAction::Regenerate, type, table), rec.backend());
    EXPECT_TRUE(out.result) << type;
    EXPECT_TRUE(rec.generated.empty()) << type;
    EXPECT_FALSE(out.question.value_or("").empty()) << type;
  }
}

TEST(Actions, ResultsLandInTheirBoxes) {
  Recorder rec;
  // The same text passes through both line-break rules: three breaks become one in the
  // re-explanation, where runs collapse, and two in the memo, where pairs do. The ★정답오류★ marker
  // stays in the text and also sets explanation_red.
  rec.answers = {std::string("first\n\n\nsecond ★정답오류★")};
  ActionOutcome out = run_item_action(input(ItemAction::Reexplain, "빈칸추론_Normal"), rec.backend());
  EXPECT_EQ(out.explanation, "first\nsecond ★정답오류★");
  EXPECT_TRUE(out.explanation_red);
  EXPECT_EQ(rec.items.at(0).question, "Q");
  out = run_item_action(input(ItemAction::MoreChoices, "주제_Normal"), rec.backend());
  EXPECT_EQ(out.memo, "first\n\nsecond ★정답오류★");
  EXPECT_FALSE(out.explanation);
  // A 요약 row's passage loses its marked summary line, after the result.
  rec.answers = {sample_result_text("요약_Normal", "7", kItemPassage)};
  const std::string with_summary = std::string(kItemPassage) + "\nCreativity [[grows]] from [[habits]].";
  out = run_item_action(input(ItemAction::Regenerate, "요약_Normal", with_summary.c_str()), rec.backend());
  // The request still carries the marked summary line; only the passage handed back in the outcome
  // has lost it. Stripping it before the request would fail here.
  EXPECT_EQ(rec.generated.back().passage, with_summary);
  EXPECT_EQ(out.passage, kItemPassage);
}

// Without a stored sample the action stops before any request, even though the backend has a
// usable answer ready. Once the sample is set, a single request goes out with the sample first,
// then the heading, then the passage.
TEST(Actions, ParallelQuestionsNeedTheStoredSample) {
  Recorder rec;
  rec.answers = {sample_result_text("동형문제_Normal", "7", kItemPassage)};
  ActionInput in = input(ItemAction::Regenerate, "동형문제_Normal");
  ActionOutcome out = run_item_action(in, rec.backend());
  EXPECT_FALSE(out.result);  // no sample was ever read
  EXPECT_TRUE(rec.generated.empty());
  in.sample = "[Passage] s";
  out = run_item_action(in, rec.backend());
  ASSERT_EQ(rec.generated.size(), 1u);
  EXPECT_EQ(rec.generated[0].passage, std::string("[Passage] s\n\n#Your Passage\n") + kItemPassage);
}

}  // namespace
