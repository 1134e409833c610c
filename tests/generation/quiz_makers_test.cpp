// The synonym and definition quizzes built from word-list tables.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "generation/core/quizzes.hpp"
#include "generation/core/result_split.hpp"

namespace kestrin {
namespace {

// A word qualifies with three distinct synonyms and three distinct antonyms after cleaning. For
// "big", the repeated "large" and "Huge" go, as case is ignored, leaving large, huge and vast. For
// "bright", losing "dull" on both sides still leaves three and three. "calm" shows that a comma
// without a blank does not separate entries. The last row has no line break, so the end of the
// text must close a row too.
const std::string kSynonymTable =
    "| English Word | Korean Translation | Synonyms | Antonyms |\n"
    "|---|---|---|---|\n"
    "| happy | 행복한 | glad, joyful, cheerful | sad, unhappy, gloomy |\n"
    "| big | 큰 | large, huge, Huge, vast, large | small, tiny, little |\n"        // repeats count once
    "\n"                                                                           // blank: skipped
    "this line has no bars\n"                                                      // malformed: skipped
    "| fast | 빠른 | quick, rapid | slow, sluggish, unhurried |\n"                 // two synonyms: out
    "| old | 오래된 | ancient, aged, elderly | young, new |\n"                     // two antonyms: out
    "| calm | 차분한 | peaceful,quiet,still | agitated, restless, excited |\n"     // one synonym: out
    "| bright | 밝은 | shiny, vivid, dull, radiant | dull, dark, dim, gloomy |\n"  // "dull" on both sides: dropped
    "| strong | 강한 | powerful, sturdy, tough | weak, feeble, frail |";

// One quiz item put together again from the three cells. The answer is a position in options,
// counted from 1.
struct SynonymItem {
  std::string word;
  std::vector<std::string> options;
  std::string answer;       // circled number
  std::string explanation;  // Korean meaning
};

// Reads a synonym quiz back through its splitter.
std::vector<SynonymItem> read_quiz(const std::string& text, const std::string& question_head) {
  // The question cell holds a question line, an option line and a blank line per item, while the
  // answer and explanation cells hold one line each. The three streams advance together, so the
  // same running number must head all three parts of an item.
  const SplitResult cells = result가공_동반의어문제(text);
  EXPECT_FALSE(cells.failed);
  std::vector<SynonymItem> items;
  std::istringstream c(cells.question), d(cells.answer), e(cells.explanation);
  std::string q, opts, blank;
  int n = 0;
  while (std::getline(c, q)) {
    ++n;
    const std::string head = "(" + std::to_string(n) + ") " + question_head;
    EXPECT_EQ(q.substr(0, head.size()), head) << q;
    SynonymItem item;
    item.word = q.substr(head.size());
    EXPECT_TRUE(std::getline(c, opts));
    std::istringstream fields(opts);
    std::string field;
    int k = 0;
    // The quiz puts a tab after each option, the last included. getline yields no empty field
    // after a final tab, so four options are read as four.
    while (std::getline(fields, field, '\t')) {
      const std::string num = circled_number(++k) + " ";
      EXPECT_EQ(field.substr(0, num.size()), num) << opts;
      item.options.push_back(field.substr(num.size()));
    }
    std::string a, x;
    EXPECT_TRUE(std::getline(d, a));
    EXPECT_TRUE(std::getline(e, x));
    const std::string idx = "(" + std::to_string(n) + ") ";
    EXPECT_EQ(a.substr(0, idx.size()), idx);
    EXPECT_EQ(x.substr(0, idx.size()), idx);
    item.answer = a.substr(idx.size());
    item.explanation = x.substr(idx.size());
    items.push_back(item);
    // The result is not checked because the last item may have no blank line after it; in that
    // case the stream has ended and the loop stops.
    std::getline(c, blank);  // the blank line between items
  }
  return items;
}

// The rows of the table that should survive, with their lists already cleaned. The sets are kept
// per word because a term can serve two words: "gloomy" is an antonym of both happy and bright.
const std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> kEligible = {
    {"happy", {{"glad", "joyful", "cheerful"}, {"sad", "unhappy", "gloomy"}}},
    {"big", {{"large", "huge", "vast"}, {"small", "tiny", "little"}}},
    {"bright", {{"shiny", "vivid", "radiant"}, {"dark", "dim", "gloomy"}}},
    {"strong", {{"powerful", "sturdy", "tough"}, {"weak", "feeble", "frail"}}},
};
const std::map<std::string, std::string> kMeaning = {
    {"happy", "행복한"}, {"big", "큰"}, {"bright", "밝은"}, {"strong", "강한"}};

// The draw is random, so the rules are checked over 20 seeds. Choosing the synonym means one
// synonym among three antonyms; choosing the non-synonym means three synonyms and one antonym, and
// the odd one out is the answer.
TEST(QuizMakers, SynonymQuizBothKinds) {
  for (const auto kind : {SynonymQuizKind::ChooseSynonym, SynonymQuizKind::ChooseNonSynonym}) {
    const bool type1 = kind == SynonymQuizKind::ChooseSynonym;
    for (unsigned seed = 1; seed <= 20; ++seed) {
      std::mt19937 rng(seed);
      const auto text = 동반의어문제출제(kSynonymTable, kind, rng);
      ASSERT_TRUE(text.has_value());
      const auto items =
          read_quiz(*text, type1 ? "다음 단어의 동의어를 고르시오: " : "다음 단어의 동의어가 아닌 것을 고르시오: ");
      std::set<std::string> words;
      for (const auto& item : items) {
        words.insert(item.word);
        // Must come before the at() call, which would throw for a word outside the map.
        ASSERT_TRUE(kEligible.count(item.word)) << item.word;
        const auto& [syn, ant] = kEligible.at(item.word);
        ASSERT_EQ(item.options.size(), 4u);
        EXPECT_EQ(std::set<std::string>(item.options.begin(), item.options.end()).size(), 4u) << "options repeat";
        const int answer = circled_number_value(item.answer);
        // The bounds are asserted first because answer - 1 is used as an index into the options.
        ASSERT_GE(answer, 1);
        ASSERT_LE(answer, 4);
        const std::string& correct = item.options[static_cast<std::size_t>(answer - 1)];
        int synonyms = 0;
        for (const auto& o : item.options) {
          // Looks each option up in the cleaned lists of its own word, so a leftover "dull" for
          // bright or "Huge" for big would fail here.
          EXPECT_TRUE(syn.count(o) || ant.count(o)) << o;
          synonyms += static_cast<int>(syn.count(o));
        }
        EXPECT_EQ(synonyms, type1 ? 1 : 3);
        EXPECT_TRUE(type1 ? syn.count(correct) : ant.count(correct)) << item.word << " -> " << correct;
        EXPECT_EQ(item.explanation, kMeaning.at(item.word));
      }
      // The set shows that all four words appear, and the item count below shows that none appears
      // twice.
      EXPECT_EQ(words.size(), kEligible.size());
      EXPECT_EQ(items.size(), kEligible.size());
    }
  }
}

// With a single eligible word, what stays random is the choice and order of the options and thus
// the answer number. The text is therefore checked in pieces around those parts.
TEST(QuizMakers, SynonymQuizForm) {
  const std::string table =
      "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|\n"
      "| happy | 행복한 | glad, joyful, cheerful | sad, unhappy, gloomy |";
  std::mt19937 rng(3);
  const std::string text = *동반의어문제출제(table, SynonymQuizKind::ChooseSynonym, rng);
  // One item: question, options with a tab after each, then the two sections.
  EXPECT_TRUE(text.starts_with("(1) 다음 단어의 동의어를 고르시오: happy\n① ")) << text;
  EXPECT_NE(text.find("\t\n\nAnswers:\n(1) "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nExplanations:\n(1) 행복한")) << text;
}

// The engine is passed by reference and moves on, so a second call on it gives another quiz.
TEST(QuizMakers, SynonymQuizOrderChangesBetweenCalls) {
  std::mt19937 rng(11);
  const auto first = 동반의어문제출제(kSynonymTable, SynonymQuizKind::ChooseSynonym, rng);
  const auto second = 동반의어문제출제(kSynonymTable, SynonymQuizKind::ChooseSynonym, rng);
  EXPECT_NE(first, second);
  // Two engines with the same seed must give the same text, which holds only if the maker takes
  // its randomness from the engine it is given.
  std::mt19937 a(5), b(5);
  EXPECT_EQ(동반의어문제출제(kSynonymTable, SynonymQuizKind::ChooseNonSynonym, a),
            동반의어문제출제(kSynonymTable, SynonymQuizKind::ChooseNonSynonym, b));
}

TEST(QuizMakers, NoEligibleWordGivesNoResult) {
  std::mt19937 rng(1);
  // Each text must fail in both makers. In the last table "fast" has two synonyms, too few for one
  // quiz, and four cells, too many for the other, which takes three; the row "a | b" has too few
  // cells for either.
  for (const char* table :
       {"", "Error", "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|",
        "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|\n"
        "| fast | 빠른 | quick, rapid | slow, sluggish, unhurried |\n\n| a | b |"}) {
    EXPECT_FALSE(동반의어문제출제(table, SynonymQuizKind::ChooseSynonym, rng).has_value()) << table;
    EXPECT_FALSE(영영정의문제출제(table, rng).has_value()) << table;
  }
  EXPECT_EQ(synonym_quiz_kind("type1"), SynonymQuizKind::ChooseSynonym);
  EXPECT_EQ(synonym_quiz_kind("type2"), SynonymQuizKind::ChooseNonSynonym);
  // An unknown option name gives no kind, so the caller has to handle the empty result.
  EXPECT_FALSE(synonym_quiz_kind("type3").has_value());
}

// Three words remain. The bar inside the definition of "pipe" splits that row into four cells.
// "Abandon" counts as a repeat regardless of case, and the first row wins, so the meaning stays
// 버리다.
const std::string kDefinitionTable =
    "| English Word | Korean Translation | Definition |\n"
    "|---|---|---|\n"
    "| abandon | 버리다 | to leave behind for good |\n"
    "\n"
    "| vivid | 생생한 | producing clear images in the mind |\n"
    "| pipe | 관 | a tube | or a channel |\n"  // four cells: left out
    "| Abandon | 포기하다 | to give up |\n"    // the word again: left out
    "| sturdy | 튼튼한 | strongly built |";

TEST(QuizMakers, DefinitionQuiz) {
  // Keyed by word because the order of the items changes with the seed.
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"abandon", {"버리다", "to leave behind for good"}},
      {"vivid", {"생생한", "producing clear images in the mind"}},
      {"sturdy", {"튼튼한", "strongly built"}}};
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    const auto text = 영영정의문제출제(kDefinitionTable, rng);
    ASSERT_TRUE(text.has_value());
    const SplitResult cells = result가공_영영정의문제(*text);
    ASSERT_FALSE(cells.failed);
    // The question cell starts with the word bank and the instruction; from the third line on
    // there is one definition per line, matched by one line in each of the other two cells.
    std::istringstream c(cells.question), d(cells.answer), e(cells.explanation);
    std::string bank, instruction;
    std::getline(c, bank);
    std::getline(c, instruction);
    ASSERT_TRUE(bank.starts_with("[보기] "));
    std::set<std::string> bank_words;
    std::istringstream bank_stream(bank.substr(std::string("[보기] ").size()));
    // Splits at the slash and strips blanks from both ends, so the spacing around the separator is
    // not part of the check.
    for (std::string w; std::getline(bank_stream, w, '/');) {
      while (!w.empty() && w.front() == ' ') w.erase(0, 1);
      while (!w.empty() && w.back() == ' ') w.pop_back();
      bank_words.insert(w);
    }
    // Compared as a set, since the order in the bank is not fixed.
    EXPECT_EQ(bank_words, (std::set<std::string>{"abandon", "vivid", "sturdy"}));
    EXPECT_EQ(instruction, "아래 주어진 정의에 해당하는 단어를 위 [보기]에서 골라 쓰시오.");
    std::string def, ans, exp;
    int n = 0;
    while (std::getline(c, def)) {
      ++n;
      const std::string idx = "(" + std::to_string(n) + ") ";
      ASSERT_TRUE(std::getline(d, ans));
      ASSERT_TRUE(std::getline(e, exp));
      ASSERT_TRUE(def.starts_with(idx) && ans.starts_with(idx) && exp.starts_with(idx));
      const std::string word = ans.substr(idx.size());
      // The answer word is the link: its definition and its meaning must both be the ones listed
      // for that word, which would expose lists shuffled independently.
      ASSERT_TRUE(expected.count(word)) << word;
      EXPECT_EQ(def.substr(idx.size()), expected.at(word).second);
      EXPECT_EQ(exp.substr(idx.size()), expected.at(word).first);
    }
    // The loop ends quietly when definitions run out, so the count is what catches a missing item.
    EXPECT_EQ(n, 3);
  }
}

TEST(QuizMakers, DefinitionQuizForm) {
  std::mt19937 rng(1);
  const std::string table =
      "| English Word | Korean Translation | Definition |\n|---|---|---|\n| vivid | 생생한 | clear |";
  // A single word leaves nothing to shuffle, so the complete text can be compared. It ends with a
  // line break, whereas the synonym quiz ends directly after its last meaning.
  EXPECT_EQ(영영정의문제출제(table, rng),
            "[보기] vivid\n아래 주어진 정의에 해당하는 단어를 위 [보기]에서 골라 쓰시오.\n(1) clear\n"
            "\nAnswers:\n(1) vivid\n\nExplanations:\n(1) 생생한\n");
}

}  // namespace
}  // namespace kestrin
