// Which splitter a type-level key reaches.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "generation/core/result_split.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {
namespace {

// Checks that process_result_based_on_sheet_type hands a text to the splitter meant for its key.
// One map holds direct calls to the splitters, another names the splitter expected for a type, and
// the main test compares the dispatched result with the direct one. That comparison proves the
// route only if the splitters give different results, so the first test checks that they do on
// kRich and kOrder. Tagger and random engine are rebuilt with the same seed on both sides, so that
// scrambled word lists come out equal.
class PlainTagger : public PosTagger {
 public:
  // Ignores the sentence and returns a constant, so a composition result depends only on the text
  // and the seed.
  std::vector<TaggedToken> tag(std::string_view) const override { return {{"x", "nn"}}; }
};

// A text that holds every section marker, so that different splitters cut it differently.
const std::string kRich =
    "[Passage]\nP ❮ to / for ❯ (1) \"alpha\" [[beta gamma]]\n해석: 번역\nStep 1:\nQuestions:\n(1) S ②[is]\nStep 2:\n"
    "[Question]\nQ\nAnswer: ②④\nOriginal form: are\nExplanation: ex\n[Answer]\nA\n[Explanation]\n"
    "1. Option Analysis:\nan\nAnswers:\n(1) True. (1) ③\nExplanations:\nzz\n";
// Gives the 순서 splitter a chain it can read, "(B) - (A) - (C)", while kRich has "Answer: ②④",
// which separates splitters that take a run of numbers from those that take one.
const std::string kOrder =
    "Order (A) (B) (C)\nAnswer: (B) - (A) - (C)\n1. Option Analysis:\nan\nExplanation: z\nAnswer: ⑤";

using Splitter = std::function<SplitResult(const std::string& text, const std::string& key)>;

// Wraps functions of different signatures in one shape. The key is passed for the sake of 어법2단계,
// which reads the level from it; the other entries ignore it. The passage and id given here must
// equal those in dispatch.
const std::map<std::string, Splitter>& splitters() {
  static const std::map<std::string, Splitter> m = {
      {"whole", [](const std::string& t, const std::string&) { return SplitResult::one_cell(t); }},
      {"어법1단계",
       [](const std::string& t, const std::string&) { return SplitResult::one_cell(result가공_어법1단계(t)); }},
      {"어법2단계", [](const std::string& t, const std::string& k) { return result가공_어법2단계(t, k); }},
      {"어휘3단계", [](const std::string& t, const std::string&) { return result가공_어휘3단계(t); }},
      {"내용일치", [](const std::string& t, const std::string&) { return result가공_내용일치(t); }},
      {"옵션anal말고exp", [](const std::string& t, const std::string&) { return result가공_옵션anal말고exp(t); }},
      {"3단분리", [](const std::string& t, const std::string&) { return result가공_3단분리(t); }},
      {"빈칸추론", [](const std::string& t, const std::string&) { return result가공_빈칸추론(t); }},
      {"문제만", [](const std::string& t, const std::string&) { return result가공_문제만(t); }},
      {"순서", [](const std::string& t, const std::string&) { return result가공_순서(t, "id"); }},
      {"연결어", [](const std::string& t, const std::string&) { return result가공_연결어(t); }},
      {"영작1",
       [](const std::string& t, const std::string&) {
         PlainTagger tagger;
         // A new engine per call with the seed that dispatch uses. Another seed, or an engine kept
         // between calls, could order the words differently and make equal routes look unequal.
         std::mt19937 rng(5);
         return result가공_영작1(t, tagger, rng);
       }},
      {"영작2", [](const std::string& t, const std::string&) { return result가공_영작2(t); }},
      {"동형문제", [](const std::string& t, const std::string&) { return result가공_동형문제(t); }},
      {"어휘종합",
       [](const std::string& t, const std::string&) { return result가공_어휘종합("the alpha passage", t); }},
      {"내용종합",
       [](const std::string& t, const std::string&) { return result가공_내용종합("the alpha passage", t); }},
      {"quiz", [](const std::string& t, const std::string&) { return result가공_동반의어문제(t); }},
      {"커스텀", [](const std::string& t, const std::string&) { return result가공_커스텀(t); }},
  };
  return m;
}

std::string expected_splitter(const std::string& type) {
  static const std::map<std::string, std::string> m = {
      {"어휘1단계", "whole"},       {"어휘2단계", "whole"},   {"어휘3단계", "어휘3단계"},
      {"내용일치(한)", "내용일치"}, {"내용일치", "내용일치"}, {"밑줄의미", "옵션anal말고exp"},
      {"함축의미", "3단분리"},      {"빈칸추론", "빈칸추론"}, {"추론", "문제만"},
      {"추론불가", "문제만"},       {"순서", "순서"},         {"삽입", "3단분리"},
      {"주제", "문제만"},           {"제목", "문제만"},       {"요지", "옵션anal말고exp"},
      {"연결어", "연결어"},         {"요약", "문제만"},       {"어법1단계", "어법1단계"},
      {"어법2단계", "어법2단계"},   {"빈칸암기", "whole"},    {"어휘종합", "어휘종합"},
      {"내용종합", "내용종합"},     {"영작1", "영작1"},       {"영작2", "영작2"},
      {"동형문제", "동형문제"},     {"동반의어", "whole"},    {"동반의어문제1", "quiz"},
      {"동반의어문제2", "quiz"},    {"영영정의", "whole"},    {"영영정의문제", "quiz"},
      {"요약문", "whole"},          {"커스텀", "커스텀"},     {"음성파일", "whole"},
  };
  // at() throws for a type without a row, so a type added to the lists stops the key test until
  // its splitter is entered here.
  return m.at(type);
}

SplitResult dispatch(const std::string& text, const std::string& key) {
  PlainTagger tagger;
  std::mt19937 rng(5);
  return process_result_based_on_sheet_type(text, key, "the alpha passage", "id", tagger, rng);
}

// Two splitters that failed on both texts would share a signature too, as a failed cut gives fixed
// cells. A new splitter may therefore need a new marker in the texts.
TEST(SplitDispatch, TheTestTextsTellTheSplittersApart) {
  std::map<std::vector<std::string>, std::string> seen;
  for (const auto& [name, split] : splitters()) {
    std::vector<std::string> signature;
    for (const std::string& text : {kRich, kOrder}) {
      const SplitResult r = split(text, "어법2단계_Normal");
      // The cell count is part of the signature because a one-cell result and a three-cell one can
      // hold the same question.
      signature.insert(signature.end(), {r.question, r.answer, r.explanation, r.three_cells ? "3" : "1"});
    }
    const auto [it, added] = seen.emplace(signature, name);
    // emplace leaves an existing entry alone, so on a clash it->second is the splitter seen
    // earlier.
    EXPECT_TRUE(added) << name << " cuts the test texts as " << it->second << " does";
  }
}

TEST(SplitDispatch, EveryTypeLevelKeyReachesItsSplitter) {
  std::vector<std::pair<std::string, std::string>> keys;  // key, type
  for (const auto& list : {문제rows(), 자료rows()})
    for (const auto& type : list) {
      keys.emplace_back(type_level_key(type, "Normal"), type);
      // A Hard key is made only for types on the hard-level list; the others are tested with
      // Normal alone.
      if (list_contains(문제rows_with_hard_level(), type)) keys.emplace_back(type_level_key(type, "Hard"), type);
    }
  // The sum is 47 keys. It also keeps the loop below from passing on empty lists, and has to be
  // updated when a type or a hard level is added.
  EXPECT_EQ(keys.size(), 25u + 14u + 8u);
  for (const auto& [key, type] : keys) {
    const Splitter& split = splitters().at(expected_splitter(type));
    for (const std::string& text : {kRich, kOrder}) EXPECT_EQ(dispatch(text, key), split(text, key)) << key;
  }
}

TEST(SplitDispatch, OrderAndLevelCases) {
  // 추론불가 takes the run of numbers; 밑줄의미 one number.
  const std::string item = "Q\nAnswer: ②④\nExplanation: e\n1. Option Analysis:\nan";
  EXPECT_EQ(dispatch(item, "추론불가_Hard").answer, "②④");
  EXPECT_EQ(dispatch(item, "밑줄의미_Normal").answer, "②");
  // There is no analysis, but the line break that joins note and analysis remains at the end.
  EXPECT_EQ(dispatch("Q\nAnswer: ①\n<Original expression: x>", "빈칸추론_Normal").explanation,
            "Original expression: x\n");
  // C-only keys keep the text as it came.
  for (const char* key : {"요약문_Normal", "어휘1단계_Hard", "빈칸암기_Normal", "동반의어_Normal", "영영정의_Normal",
                          "실전모의고사 1회", "동반의어문제1_Hard"}) {
    // Nothing is trimmed: the leading blanks and the last line break survive. 동반의어문제1 has a quiz
    // splitter at Normal level, yet its Hard key lands here, as does a key without a level.
    const SplitResult r = dispatch("  Summary.\nAnswer: ①\n", key);
    EXPECT_EQ(r, SplitResult::one_cell("  Summary.\nAnswer: ①\n")) << key;
    EXPECT_EQ(dispatch("Error", key), SplitResult::one_cell("Error")) << key;
  }
  // The same text under a three-cell key is trimmed and cut, which shows that the key alone makes
  // the difference.
  EXPECT_EQ(dispatch("  Summary.\nAnswer: ①\n", "요약_Normal"), SplitResult::cells("Summary.", "①", ""));
  // The level of a grammar item is read from the key.
  const std::string grammar = "A ①[goes] B\nAnswer: ①\nOriginal form:\n① go";
  EXPECT_EQ(dispatch(grammar, "어법2단계_Hard").explanation, "① goes > go");
  // Normal takes the rest of the "Original form:" line, which is empty here, so nothing follows
  // the arrow. Hard reads the numbered lines below it.
  EXPECT_EQ(dispatch(grammar, "어법2단계_Normal").explanation, "goes > ");
  // Three-cell splitters turn "Error" into the marker.
  for (const char* key : {"영작1_Normal", "영작2_Hard", "동형문제_Normal", "내용일치(한)_Hard", "순서_Normal"})
    EXPECT_EQ(dispatch("Error", key), SplitResult::marker("Error")) << key;
}

}  // namespace
}  // namespace kestrin
