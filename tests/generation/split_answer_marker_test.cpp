// The splitters of the answer-marker family: item, "Answer:" with its circled numbers, analysis.
#include <gtest/gtest.h>

#include <functional>

#include "generation/core/result_split.hpp"
#include "log_capture.hpp"
#include "platform/logger.hpp"

namespace kestrin {
namespace {

using test::LogCapture;

// Runs splitters over tables of texts and checks the question, answer and explanation cells cut
// from each. A row pairs a splitter with an input and the three cells expected; run_cases calls
// the splitter and compares, and also counts the error lines logged during the call. The failed
// flag stands last with a default, so a row names it only when the cut must fail. The 순서 test adds
// checks of its own, because it also looks at the wording and level of the log lines.
struct Case {
  const char* name;
  std::function<SplitResult(std::string_view)> split;
  std::string text;
  std::string c, d, e;
  bool failed = false;
};

// Binds the second argument to "3-01", so that the splitter fits the one-argument signature of
// Case. The log lines expected in the 순서 test quote this id.
SplitResult 순서(std::string_view t) { return result가공_순서(t, "3-01"); }

void run_cases(const std::vector<Case>& cases) {
  for (const auto& k : cases) {
    // Declared before the split so that it is listening when the splitter logs, and inside the
    // loop so that one row's error cannot count towards the next.
    LogCapture log;
    const SplitResult r = k.split(k.text);
    EXPECT_EQ(r.question, k.c) << k.name;
    EXPECT_EQ(r.answer, k.d) << k.name;
    EXPECT_EQ(r.explanation, k.e) << k.name;
    // Holds for rows with an "Error" or marker text too: they still fill three cells, the last two
    // empty.
    EXPECT_TRUE(r.three_cells) << k.name;
    EXPECT_EQ(r.failed, k.failed) << k.name;
    // A failed cut is told to the user once, on the "app" log.
    EXPECT_EQ(log.count(LogLevel::Error), k.failed ? 1 : 0) << k.name;
  }
}

// The options carry circled numbers of their own ahead of "Answer:". A splitter that took the
// first number of the whole text would answer ① where the first row expects ②④.
const std::string kItem = "Which is true?\n① a\n② b\n③ c";

// Question and answer are cut at different places: the question runs to the last "Answer:", the
// answer comes from the first one that has a number from ① to ⑤ after it. With ① and later ③, the
// question therefore keeps "Answer: ①" and the answer is ①. Missing markers leave cells empty and
// do not fail.
TEST(SplitAnswerMarker, 문제만) {
  run_cases({
      {"run of numbers", result가공_문제만, kItem + "\nAnswer: ②④\n1. Option Analysis:\n① wrong", kItem, "②④",
       "① wrong"},
      {"no blank", result가공_문제만, kItem + "\nAnswer:③\n1. Option Analysis: x", kItem, "③", "x"},
      {"two blanks", result가공_문제만, kItem + "\nAnswer:  ③\n1. Option Analysis: x", kItem, "③", "x"},
      {"up to the last Answer:, D from the first", result가공_문제만,
       "Q\nAnswer: ①\nmore\nAnswer: ③\n1. Option Analysis:\nx", "Q\nAnswer: ①\nmore", "①", "x"},
      {"first Answer: without a number", result가공_문제만, "Q\nAnswer: none\nAnswer: ④", "Q\nAnswer: none", "④", ""},
      {"only ① to ⑤", result가공_문제만, "Q\nAnswer: ⑥", "Q", "", ""},
      {"no markers", result가공_문제만, "just text", "", "", ""},
      {"Error", result가공_문제만, "Error", "Error", "", ""},
  });
}

// Here a run such as ②④ gives ② alone. A text without "Answer:" is kept, trimmed, as the question,
// where 문제만 leaves that cell empty.
TEST(SplitAnswerMarker, 옵션anal말고exp) {
  run_cases({
      {"single number of a run", result가공_옵션anal말고exp, "Q\nAnswer: ②④\nExplanation: because", "Q", "②",
       "because"},
      {"no blank", result가공_옵션anal말고exp, "Q\nAnswer:②\nExplanation: because", "Q", "②", "because"},
      {"no Answer: keeps the whole text", result가공_옵션anal말고exp, "  whole\ntext ", "whole\ntext", "", ""},
      {"Explanation: after the Answer: only", result가공_옵션anal말고exp,
       "Explanation: early\nQ\nAnswer: ①\nExplanation: late", "Explanation: early\nQ", "①", "late"},
      {"Error", result가공_옵션anal말고exp, "Error", "Error", "", ""},
  });
}

// The explanation is the note, a line break, then the analysis; the break is there even without a
// note. Both note forms come out without angle brackets. A missing "Answer:" yields the same cells
// as the input "Error", so the failed flag and the logged error are what tell the two apart.
TEST(SplitAnswerMarker, 빈칸추론) {
  run_cases({
      {"with the note", result가공_빈칸추론,
       "Fill ___.\n① x\nAnswer: ③\n<Original expression: make up>\n1. Option Analysis:\nanalysis", "Fill ___.\n① x",
       "③", "Original expression: make up\nanalysis"},
      {"without the note E starts with a line break", result가공_빈칸추론,
       "Fill ___.\nAnswer:  ②\n1. Option Analysis:\nanalysis", "Fill ___.", "②", "\nanalysis"},
      {"the note as a labelled line", result가공_빈칸추론,
       "Fill ___.\nAnswer: ③\nOriginal expression: <make up for>\n1. Option Analysis:\nanalysis", "Fill ___.", "③",
       "Original expression: make up for\nanalysis"},
      {"the labelled line indented", result가공_빈칸추론,
       "Q\nAnswer: ①\n  Original expression: <give in>\n1. Option Analysis: z", "Q", "①",
       "Original expression: give in\nz"},
      {"the earlier of the two forms counts", result가공_빈칸추론,
       "Q\nAnswer: ①\nOriginal expression: <first>\n<Original expression: second>\n1. Option Analysis: z", "Q", "①",
       "Original expression: first\nz"},
      {"a labelled line without brackets is no note", result가공_빈칸추론,
       "Q\nAnswer: ①\nOriginal expression: give in\n1. Option Analysis: z", "Q", "①", "\nz"},
      {"the label inside a line is no labelled line", result가공_빈칸추론,
       "Q\nAnswer: ①\nSee Original expression: <x>\n1. Option Analysis: z", "Q", "①", "\nz"},
      {"a note across lines is no note", result가공_빈칸추론,
       "Q\nAnswer: ①\n<Original expression: a\nb>\n1. Option Analysis: z", "Q", "①", "\nz"},
      {"no Answer: fails", result가공_빈칸추론, "Fill ___.\n1. Option Analysis: x", "Error", "", "", true},
      {"Error", result가공_빈칸추론, "Error", "Error", "", ""},
  });
}

TEST(SplitAnswerMarker, 함축의미와삽입) {
  // Both splitters must pass the same rows, so a change to one that alters these results has to be
  // made to the other as well.
  for (auto split : {std::function<SplitResult(std::string_view)>(result가공_3단분리),
                     std::function<SplitResult(std::string_view)>(result가공_삽입)}) {
    run_cases({
        {"single number", split, "Q\nAnswer: ②④\n1. Option Analysis:\nx", "Q", "②", "x"},
        {"no blank", split, "Q\nAnswer:⑤\n1. Option Analysis:\nx", "Q", "⑤", "x"},
        {"missing markers", split, "Q only", "", "", ""},
        {"Error", split, "Error", "Error", "", ""},
    });
  }
}

// The answer is a chain of three or four bracketed parts, or a circled number. In "(B) - (A) - (C)
// - x" the chain ends at the third part. An answer in another form empties only that cell; the
// question is still cut.
TEST(SplitAnswerMarker, 순서) {
  run_cases({
      {"four parts", 순서, "Order\nAnswer: (B) - (D) - (A) - (C)\n1. Option Analysis:\nx", "Order",
       "(B) - (D) - (A) - (C)", "x"},
      {"three parts", 순서, "Order\nAnswer:(C) - (A) - (B)\n1. Option Analysis:\nx", "Order", "(C) - (A) - (B)", "x"},
      {"three parts before other text", 순서, "Order\nAnswer: (B) - (A) - (C) - x", "Order", "(B) - (A) - (C)", ""},
      {"digits", 순서, "Order\nAnswer: (2) - (1) - (3)", "Order", "(2) - (1) - (3)", ""},
      {"circled", 순서, "Order\nAnswer:  ③\n1. Option Analysis:\nx", "Order", "③", "x"},
      {"no answer form", 순서, "Order\nAnswer: B, A, C", "Order", "", ""},
  });
  // This one capture spans both calls below, which is why the second message is looked up at index
  // 1.
  LogCapture log;
  // The text also holds "Answer: ①", yet the sentence that no item was set wins and the result is
  // a marker.
  const SplitResult none = 순서("이 지문은 문장이 적어 문제 미출제입니다.\nAnswer: ①");
  EXPECT_EQ(none, SplitResult::marker("문제 미출제 (문장 수 부족)"));
  // An ASSERT, since the next check indexes the list and must not run on an empty one.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            (std::pair<LogLevel, std::string>{
                LogLevel::Info, "지문번호 '3-01'는 문장 수가 부족하여 순서 문제가 출제되지 않았습니다."}));
  // This is logged as Info, not Error, so it would not add to the error count that run_cases
  // checks.
  const SplitResult error = 순서("Error");
  EXPECT_EQ(error, SplitResult::marker("Error"));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1],
            (std::pair<LogLevel, std::string>{LogLevel::Info, "지문번호 '3-01' 출제시 에러가 발생했습니다."}));
}

// The connective splitter needs "Explanation:" to find the end of the answer: without it "However"
// is lost and the cell is empty. Its marker is compared with the trimmed text as a whole, so a
// trailing line break is accepted but a full stop is not. The custom splitter keeps unmarked text
// as the question.
TEST(SplitAnswerMarker, 연결어와커스텀) {
  run_cases({
      {"connective", result가공_연결어, "Q (A) ___\nAnswer: However\nExplanation: e", "Q (A) ___", "However", "e"},
      {"answer across lines", result가공_연결어, "Q\nAnswer: (A) However\n(B) Thus\nExplanation: e", "Q",
       "(A) However\n(B) Thus", "e"},
      {"no Explanation:", result가공_연결어, "Q\nAnswer: However", "Q", "", ""},
      {"marker", result가공_연결어, "연결어 없음", "연결어 없음", "", ""},
      {"marker with a line break", result가공_연결어, "연결어 없음\n", "연결어 없음", "", ""},
      {"marker with a full stop is cut as usual", result가공_연결어, "연결어 없음.", "", "", ""},
      {"Error", result가공_연결어, "Error", "Error", "", ""},
      {"custom", result가공_커스텀, "Q\nAnswer: A\nExplanation: E", "Q", "A", "E"},
      {"custom empty answer", result가공_커스텀, "Q\nAnswer:Explanation: E", "Q", "", "E"},
      {"custom free text", result가공_커스텀, "free text\n", "free text", "", ""},
      {"custom Error", result가공_커스텀, "Error", "Error", "", ""},
  });
}

}  // namespace
}  // namespace kestrin
