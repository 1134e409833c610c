// The splitters with item forms of their own: vocabulary, grammar, content match, composition,
// parallel questions, reviews and the local quizzes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "generation/core/result_split.hpp"
#include "log_capture.hpp"
#include "platform/logger.hpp"

namespace kestrin {
namespace {

using test::LogCapture;

// Checks splitters for vocabulary, grammar, content match, composition, parallel questions,
// reviews and quizzes against exact cells. Results are compared whole: with cells for a normal
// cut, with a marker where the input "Error" is passed through, and with expect_failed where the
// cut must fail and log one error. Composition scrambles its words, so those tests fix the tags
// with FakeTagger or load the real lexicon, and sort the word list before comparing it.
SplitResult cells(std::string c, std::string d, std::string e) { return SplitResult::cells(c, d, e); }

// The capture must be declared before the split that is passed in, and must see that one failure
// only, since exactly one error is expected.
void expect_failed(const SplitResult& r, const LogCapture& log, const char* what) {
  EXPECT_TRUE(r.failed) << what;
  EXPECT_EQ(r.question, "Error") << what;
  EXPECT_EQ(r.answer, "") << what;
  EXPECT_EQ(r.explanation, "") << what;
  EXPECT_EQ(log.errors(), 1) << what;
}

// Says "proper noun" for the words it is given, ordinary tags otherwise.
class FakeTagger : public PosTagger {
 public:
  // Without names every word is tagged "nn", so no word counts as a proper noun.
  explicit FakeTagger(std::set<std::string> names = {}) : names_(std::move(names)) {}
  std::vector<TaggedToken> tag(std::string_view sentence) const override {
    std::vector<TaggedToken> out;
    std::string word;
    // The added blank closes the last word; without it "Busan is big" would lose "big".
    for (char c : std::string(sentence) + " ") {
      if (c == ' ') {
        // The test for an empty word skips double blanks. Punctuation stays on the word, so
        // "Busan," would not match the name "Busan".
        if (!word.empty()) out.emplace_back(word, names_.count(word) ? "nnp" : "nn");
        word.clear();
      } else {
        word += c;
      }
    }
    return out;
  }

 private:
  std::set<std::string> names_;
};

// Takes the scrambled list apart and sorts it, as the order is random. "b / a" is cut at 1, goes
// on at 4 and gives {"a", "b"}. An empty string gives one empty word, not an empty list. Sorting
// is by byte, so expected lists must put capitals before small letters.
std::vector<std::string> sorted_options(const std::string& scrambled) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t p = scrambled.find(" / ", start);
    words.push_back(scrambled.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    // Steps over the three characters of " / ".
    start = p + 3;
  }
  std::sort(words.begin(), words.end());
  return words;
}

TEST(SplitItems, 어휘3단계) {
  // The answer cell gathers the circled numbers across other text but leaves out ㉑, while the
  // explanation keeps everything after "Answer:", with "Explanation:" put on a line of its own.
  EXPECT_EQ(result가공_어휘3단계("Step 1:\nItem ① a ② b\nStep 2:\nwork\nAnswer: ③ and ⑳ ㉑\nExplanation:\nexp"),
            cells("Item ① a ② b", "③⑳", "③ and ⑳ ㉑\nExplanation:\nexp"));
  // The answer section is the first "Answer:" after "Step 2:".
  EXPECT_EQ(result가공_어휘3단계("Step 1: item Answer: ① Step 2: w Answer: ②④ Explanation: x"),
            cells("item Answer: ①", "②④", "②④ Explanation:\nx"));
  // Missing markers never fail.
  EXPECT_EQ(result가공_어휘3단계("Answer: ① Explanation: x"), cells("", "①", "① Explanation:\nx"));
  EXPECT_EQ(result가공_어휘3단계("Step 1: only the item"), cells("only the item", "", ""));
  EXPECT_EQ(result가공_어휘3단계("Error"), SplitResult::marker("Error"));
}

TEST(SplitItems, 어법1단계DropsTheFixedNonChoices) {
  // A dropped pair is replaced by its left option in the case it was written, so "❮ To / For ❯"
  // becomes "To". The pair "❮ has / have ❯" is a real choice and stays as it is.
  EXPECT_EQ(result가공_어법1단계("I want ❮ to / for ❯ go. ❮ To / For ❯ me, ❮ to the / to be the ❯ end, "
                                 "❮ to / toing ❯ x, ❮ to an / aning ❯ y and ❮ has / have ❯ z"),
            "I want to go. To me, to the end, to x, to an y and ❮ has / have ❯ z");
}

TEST(SplitItems, 어법2단계Normal) {
  const std::string item = "He ①[is] here and ③[has went] there.";
  // The answer number picks the bracket: ③ leads to "has went", and the rest of the "Original
  // form:" line follows the arrow. The explanation text itself is not kept.
  EXPECT_EQ(result가공_어법2단계(item + "\nAnswer: ③\nOriginal form: has gone\nExplanation: tense", "어법2단계_Normal"),
            cells(item, "③", "has went > has gone"));
  // Without a number the first bracket is the wrong phrase.
  EXPECT_EQ(result가공_어법2단계(item + "\nAnswer: see below\nOriginal form:  was ", "어법2단계_Normal"),
            cells(item, "", "is > was"));
  LogCapture log;
  expect_failed(result가공_어법2단계(item, "어법2단계_Normal"), log, "no Answer:");
  EXPECT_EQ(result가공_어법2단계("Error", "어법2단계_Normal"), SplitResult::marker("Error"));
}

TEST(SplitItems, 어법2단계HardUsesAllFortyNumbers) {
  const std::string item = "Text ②[goes] and ④[was] and ㉑[him] and ㊵[them].";
  // Each correction line is matched to the bracket with its number. Blank lines between them and
  // extra blanks after a number are skipped. ㉑ and ㊵ lie beyond ⑳, so a shorter number list would
  // miss them.
  EXPECT_EQ(result가공_어법2단계(item + "\nAnswer: ② ④ ㉑ ㊵\nOriginal form:\n② go\n\n④   were\n㉑ he\n㊵ they\n",
                                 "어법2단계_Hard"),
            cells(item, "② ④ ㉑ ㊵", "② goes > go\n④ was > were\n㉑ him > he\n㊵ them > they"));
  // A number without a bracket of its own gives an empty wrong phrase.
  EXPECT_EQ(result가공_어법2단계(item + "\nAnswer: ⑤\nOriginal form:\n⑤ are", "어법2단계_Hard"),
            cells(item, "⑤", "⑤  > are"));
  // Without "Original form:" there is nothing to correct, and the explanation is empty without a
  // failure.
  EXPECT_EQ(result가공_어법2단계(item + "\nAnswer: ②", "어법2단계_Hard"), cells(item, "②", ""));
  LogCapture log;
  // One incomplete line fails the whole item: the good correction for ② is not kept either.
  expect_failed(result가공_어법2단계(item + "\nAnswer: ② ④\nOriginal form:\n② go\n④", "어법2단계_Hard"), log,
                "a correction line without its form");
}

TEST(SplitItems, 내용일치) {
  const std::string text =
      "Questions:\n(1) A ❮ T / F ❯\n(2) B ❮ T / F ❯\n(3) C\nAnswers:\n(1) True. reason\n(2) False. reason\n(3) Not given.\n"
      " (4) True. indented lines are no answer lines";
  // "Not given." counts as F, and the indented (4) stays in the explanation without an answer.
  const SplitResult r = result가공_내용일치(text);
  EXPECT_EQ(
      r, cells("(1) A ❮ T / F ❯\n(2) B ❮ T / F ❯\n(3) C", "(1) T\n(2) F\n(3) F",
               "(1) True. reason\n(2) False. reason\n(3) Not given.\n (4) True. indented lines are no answer lines"));
  // The mock-test variant removes "❮ T / F ❯" from the question but leaves the blank before it,
  // hence "(1) A " with a blank at the end.
  EXPECT_EQ(result가공_내용일치_실모(text).question, "(1) A \n(2) B \n(3) C");
  EXPECT_EQ(result가공_내용일치_실모(text).answer, r.answer);
}

// A verdict word right after "(n)" decides; any other first word leaves it to "True." in the line.
TEST(SplitItems, 내용일치Verdicts) {
  // In "Not True." the first word decides, so it is F. "Partly" is no verdict word, so "True."
  // later in the line makes it T. The search minds case and the full stop: "is true," gives F.
  const std::pair<const char*, const char*> verdicts[] = {
      {"True.", "T"},
      {"True", "T"},
      {"True: it says so", "T"},
      {"true.", "T"},
      {"**True.**", "T"},
      {"**False.** The passage says otherwise; True. appears later", "F"},
      {"Not True.", "F"},
      {"NOT TRUE.", "F"},
      {"False.", "F"},
      {"Not given.", "F"},
      {"The statement is True.", "T"},
      {"The statement is true, as the passage says.", "F"},
      {"Partly True.", "T"},
      {"", "F"},
  };
  for (const auto& [verdict, expected] : verdicts) {
    const SplitResult r = result가공_내용일치(std::string("Questions:\n(1) S\nAnswers:\n(1) ") + verdict + "\n");
    EXPECT_EQ(r.answer, std::string("(1) ") + expected) << verdict;
  }
}

TEST(SplitItems, 내용일치Failures) {
  // The first text lacks "Answers:"; the second has both headings, but in the wrong order, which
  // fails as well.
  for (const char* text : {"Questions:\n(1) S\n(1) True.", "Answers:\n(1) True.\nQuestions:\n(1) S"}) {
    LogCapture log;
    expect_failed(result가공_내용일치(text), log, text);
  }
  LogCapture log;
  expect_failed(result가공_내용일치_실모("no markers"), log, "mock-test variant");
  EXPECT_EQ(result가공_내용일치("Error"), SplitResult::marker("Error"));
}

TEST(SplitItems, 영작1) {
  FakeTagger tagger;
  std::mt19937 rng(7);
  const SplitResult r = result가공_영작1(
      "Busan is a port. [[The city is known for its food]]. It is big.\n해석: 그 도시는 음식으로 유명하다.\n", tagger,
      rng);
  // The translation takes the place of the bracketed sentence, without its own full stop because
  // the one after "]]" remains. The translation line is gone from the end.
  const std::string head =
      "다음의 밑줄 친 부분을 영작하고자 한다. [보기]에 주어진 단어를 올바르게 배열하시오. (어형변화 불가, 단어추가 불가)\n"
      "Busan is a port. [[그 도시는 음식으로 유명하다]]. It is big.\n[보기] ";
  // An ASSERT, because the next line cuts the question at head.size(), which throws if the
  // question is shorter.
  ASSERT_EQ(r.question.substr(0, head.size()), head);
  // "The" appears as "the", so its capital does not give away the first word of the answer.
  EXPECT_EQ(sorted_options(r.question.substr(head.size())),
            (std::vector<std::string>{"city", "food", "for", "is", "its", "known", "the"}));
  EXPECT_EQ(r.answer, "해설참조");
  EXPECT_EQ(r.explanation, "The city is known for its food");
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(result가공_영작1("Error", tagger, rng), SplitResult::marker("Error"));
  // No brackets, no translation: never fails; the list is empty.
  const SplitResult plain = result가공_영작1("plain text", tagger, rng);
  EXPECT_FALSE(plain.failed);
  // An empty word list still leaves the heading "[보기] " with its blank, so the question is not
  // trimmed at its end.
  EXPECT_TRUE(plain.question.ends_with("\nplain text\n[보기] ")) << plain.question;
  EXPECT_EQ(plain.explanation, "");
  // A proper noun first keeps its capital.
  FakeTagger names({"Busan"});
  // The tagger reports "Busan" as "nnp", which keeps the capital that a plain first word loses.
  const SplitResult kept = result가공_영작1("[[Busan is big]]\n해석: 부산은 크다", names, rng);
  EXPECT_EQ(sorted_options(kept.question.substr(kept.question.find("[보기] ") + std::string("[보기] ").size())),
            (std::vector<std::string>{"Busan", "big", "is"}));
}

// Two engines with one seed give the same sequence, so the results differ if the scramble draws on
// another source of chance. Eight different words have 40320 orders, which makes a match by luck
// unlikely.
TEST(SplitItems, 영작1SameSeedSameScramble) {
  FakeTagger tagger;
  std::mt19937 a(42), b(42);
  const std::string text = "[[one two three four five six seven eight]]\n해석: 번역";
  EXPECT_EQ(result가공_영작1(text, tagger, a), result가공_영작1(text, tagger, b));
}

TEST(SplitItems, 영작2) {
  // The number in the instruction is counted from the bracketed phrase: "is known for its food"
  // has 5 words. Runs of line breaks shrink to one, and only the translation line is removed, so
  // "C" after it stays.
  const SplitResult r = result가공_영작2("A sentence.\n\n\n[[is known for its food]] B.\n\n해석: 음식으로 유명하다\nC");
  EXPECT_EQ(r,
            cells("[보기]에 주어진 단어를 활용하여 밑줄 친 부분을 5단어로 영작하시오. (어형변화 가능, 단어추가 가능)\n"
                  "A sentence.\n[[음식으로 유명하다]] B.\nC",
                  "해설참조", "is known for its food"));
  EXPECT_EQ(result가공_영작2("Error"), SplitResult::marker("Error"));
}

TEST(SplitItems, ScrambleFirstWord) {
  // Uses the real lexicon, as the cases turn on which first words are names. The word "The" is
  // lowered, while "Seoul", "NASA" and "McDonald" keep their form. Commas and full stops are
  // dropped, but quotation marks, hyphens and apostrophes stay, and a text of only commas and full
  // stops gives one empty word.
  const auto tagger = LexiconTagger::load();
  struct Case {
    const char* answer;
    std::vector<std::string> words;
  } cases[] = {
      {"The city is big.", {"big", "city", "is", "the"}},
      {"Hello, world.", {"hello", "world"}},
      {"Seoul is big", {"Seoul", "big", "is"}},
      {"John said so", {"John", "said", "so"}},
      {"NASA sent it", {"NASA", "it", "sent"}},
      {"Well-known artists came", {"Well-known", "artists", "came"}},
      {"Don't worry", {"Don't", "worry"}},
      {"I like it", {"I", "it", "like"}},
      {"However, it works", {"however", "it", "works"}},
      {"\"Quiet\" he said", {"\"Quiet\"", "he", "said"}},
      {"McDonald opened it", {"McDonald", "it", "opened"}},
      {" , . ", {""}},
  };
  // One engine runs through all the cases, so the order of words in a case depends on those before
  // it; sorting makes that irrelevant.
  std::mt19937 rng(1);
  for (const auto& c : cases) EXPECT_EQ(sorted_options(scramble_answer(c.answer, *tagger, rng)), c.words) << c.answer;
  // Each line on its own.
  const std::string two = scramble_answer("The dog runs\nA cat sleeps", *tagger, rng);
  const auto nl = two.find('\n');
  // Stops here if the line break is missing, since npos + 1 wraps to 0 and the second half would
  // be the whole text.
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(sorted_options(two.substr(0, nl)), (std::vector<std::string>{"dog", "runs", "the"}));
  EXPECT_EQ(sorted_options(two.substr(nl + 1)), (std::vector<std::string>{"a", "cat", "sleeps"}));
}

TEST(SplitItems, 동형문제) {
  // The passage loses its heading, but "[Question]" stays in the cell, set off by a blank line.
  EXPECT_EQ(result가공_동형문제("[Passage]\nP text\n[Question]\nQ?\n[Answer]\n②\n[Explanation]\nBecause."),
            cells("P text\n\n[Question]\nQ?", "②", "Because."));
  // The first text lacks "[Explanation]"; the second has all four headings with the question ahead
  // of the passage. Both must fail, so the order is required too.
  for (const char* text :
       {"[Passage]\nP\n[Question]\nQ\n[Answer]\nA", "[Question]\nQ\n[Passage]\nP\n[Answer]\nA\n[Explanation]\nE"}) {
    LogCapture log;
    expect_failed(result가공_동형문제(text), log, text);
  }
  EXPECT_EQ(result가공_동형문제("Error"), SplitResult::marker("Error"));
}

TEST(SplitItems, 어휘종합MarksThePassage) {
  // Item 1 gives a short phrase and a longer one around it: the longer finds the place, the short
  // one is what gets bracketed. Item 3 is not in the passages, so it leaves no mark there but
  // keeps its question and answer.
  const std::string questions = "(1) \"growth\" \"growth. It became\"\n① x ② y\n(2) \"abandoned\"\n(3) \"missing\"\n";
  const std::string answers = "\nAnswers:\n(1) ② since\n(2) ①\n(3) ④";
  struct Case {
    const char* passage;
    const char* marked;
  } cases[] = {
      {"The Growth. It became strong. They abandoned it.",
       "The (1)[Growth]. It became strong. They (2)[abandoned] it."},
      {"The Growth! It became strong. They abandoned it.",
       "The (1)[Growth]! It became strong. They (2)[abandoned] it."},
      {"The Growth It became strong. They Abandoned it.", "The (1)[Growth] It became strong. They (2)[Abandoned] it."},
      {"The growth,\nit became strong. Abandoned.", "The (1)[growth],\nit became strong. (2)[Abandoned]."},
      {"No match here; abandonedly.", "No match here; abandonedly."},
  };
  // The match bridges differences of case, punctuation and line breaks, and the mark keeps the
  // passage's own spelling. It needs whole words: "abandonedly" is not marked for "abandoned".
  for (const auto& c : cases) {
    const SplitResult r = result가공_어휘종합(c.passage, questions + answers);
    // The question cell is trimmed, so the last line break of questions is taken off for the
    // comparison.
    EXPECT_EQ(r, cells(std::string(c.marked) + "\n" + questions.substr(0, questions.size() - 1), "(1) ②\n(2) ①\n(3) ④",
                       "(1) ② since\n(2) ①\n(3) ④"))
        << c.passage;
  }
  // A long phrase not found is narrowed to the short one with a word either side.
  EXPECT_EQ(
      result가공_어휘종합("A rapid growth of towns.", "(1) \"the rapid growth of cities\" \"growth\"\nAnswers:\n(1) ①")
          .question,
      "A rapid (1)[growth] of towns.\n(1) \"the rapid growth of cities\" \"growth\"");
  EXPECT_EQ(result가공_어휘종합("p", "Error"), SplitResult::marker("Error"));
}

TEST(SplitItems, 내용종합) {
  // The passage argument leaves no trace in the cells. The answer keeps the item number and
  // circled number of each line; the explanation keeps the lines whole.
  EXPECT_EQ(result가공_내용종합("unused", "(1) Q one\n(2) Q two\nAnswers:\n(1) ③ because\n(2) ① since\n(3) ⑤ no"),
            cells("(1) Q one\n(2) Q two", "(1) ③\n(2) ①", "(1) ③ because\n(2) ① since\n(3) ⑤ no"));
  EXPECT_EQ(result가공_내용종합("p", "Error"), SplitResult::marker("Error"));
}

TEST(SplitItems, LocalQuizTexts) {
  for (auto split : {result가공_동반의어문제, result가공_영영정의문제}) {
    EXPECT_EQ(split("(1) item\n\nAnswers:\n(1) ②\n\nExplanations:\n(1) 뜻\n"), cells("(1) item", "(1) ②", "(1) 뜻"));
    // Both headings are required. Unlike in the tests above, "Error" is no marker here: it lacks
    // the headings, so it fails and is logged.
    for (const char* text : {"(1) item\nExplanations:\n(1) 뜻", "(1) item\nAnswers:\n(1) ②", "Error"}) {
      LogCapture log;
      expect_failed(split(text), log, text);
    }
  }
}

TEST(SplitItems, CircledNumbers) {
  const auto& list = circled_numbers();
  // Must stop the test on a wrong size, because the checks below index up to 39.
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[0], "①");
  EXPECT_EQ(list[19], "⑳");
  // The characters come from three separate Unicode ranges, with breaks after ⑳ and after ㉟. The
  // checks sit on both sides of each break, where adding an offset to ① would go wrong.
  EXPECT_EQ(list[20], "㉑");
  EXPECT_EQ(list[34], "㉟");
  EXPECT_EQ(list[35], "㊱");
  EXPECT_EQ(list[39], "㊵");
  // Numbers count from 1 while the list counts from 0, so n stands at list[n - 1].
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(circled_number_value(circled_number(n)), n);
  // Outside the range there is no exception: the text is empty one way, and the value is 0 the
  // other way.
  EXPECT_EQ(circled_number(41), "");
  EXPECT_EQ(circled_number_value("1"), 0);
}

}  // namespace
}  // namespace kestrin
