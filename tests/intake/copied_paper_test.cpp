// "정답 채우기" on a paper as a PDF viewer copies it: each shape of the copy beside the paper's tidy
// form (one line per paragraph). Both give the same result, and the tidy form's result is the one
// the item asks for.
#include <gtest/gtest.h>

#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"
#include "filled_text.hpp"
#include "text_lines.hpp"

namespace kestrin::intake {
namespace copied_paper_test {

// The stem stands on its own line below a bare number such as "38.", and the expected texts keep
// the number but not the stem. The sentence after the stem is the one to insert. In item 39 it is
// wrapped over two lines with no blank line before the passage, so its end has to be found at
// "preparing the room."; with answer ① it then goes in right after "Guests arrive in silence."
const char* kInsertionStem = "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.";
// Unlike the insertion stem, this title carries its own number and comes back in the expected
// text. The item's answer ⑤ picks the marked word, and the line "remembered > forgotten" below it
// gives the replacement, so the passage ends in "forgotten". The marks ① to ④ disappear while
// their words stay.
const char* kVocabularyTitle = "30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?";
// Two shapes use this title, and both expect only the title and the passage back. The summary
// sentence with its (A) and (B), the arrow, the "(A) (B)" header and the options all drop out,
// although the item has an answer. A summary sentence that is not put together again would
// therefore show up as extra text after the passage.
const char* kSummaryTitle = "40. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?";
// Only the tidy form uses this constant. The copied form spells the same words out in two pieces,
// so a change here has to be made there too. The answer 43 ② selects "(C)-(B)-(D)", which is why
// the expected text runs Start, Cee, Bee, Dee under "[43~45]", without part labels or questions.
const char* kOrderStem = "43. 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?";

// The text's words in their order, one space between them.
std::string words(const std::string& s) {
  // simplified() trims both ends and turns each inner run of whitespace, line breaks included,
  // into one space, so "matters more\nthan" equals "matters more than". A word left in two pieces
  // still differs: "embar- rassed" does not match "embarrassed", nor does "U- shaped" match
  // "U-shaped".
  return QString::fromStdString(s).simplified().toStdString();
}

// One row of the table: the same paper as two inputs and the one output both must give. The rows
// are filled by position, so the order of the fields is part of the table's format.
struct Shape {
  // Goes into the failure messages, since all the rows run inside a single test and gtest would
  // not otherwise say which one failed.
  const char* name;
  // Both have the same type, so rows that swap them still compile. The copy comes first.
  QString copied, tidy;
  // Written out by hand instead of being taken from a run on the tidy form. The copy is compared
  // with this text too, so a mistake that spoils both forms alike cannot pass.
  std::string expected;  // the tidy form's result
  // Rows that stop after the expected text get true. The row with the lantern walk notice is the
  // one that sets false.
  bool line_by_line = true;  // false where only the tidy form shows a notice's short lines
};

// Builds three small papers with their results, combines them into the table of shapes, then runs
// each row through the same checks. The checks are EXPECT, not ASSERT, so one failing row does not
// hide those after it.
TEST(CopiedPaper, EachShapeOfACopyFillsLikeItsTidyForm) {
  // A blank item with its own answer line. Answer ① points at "patience", which has to replace the
  // ________ in the passage.
  const QString blank_tidy = lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?",
                                    "People who travel often say that ________ matters more than comfort.",
                                    "① patience", "② money", "③ luck", "④ speed", "⑤ fame", "정답 ①"});
  // The title, a line break and the filled passage. The options and the answer line are gone, and
  // the option's text arrives without its ① mark.
  const std::string blank_result =
      "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nPeople who travel often say that patience matters more than "
      "comfort.";
  // An insertion item in four parts: the number, the stem, the sentence to insert and a passage on
  // a single line with five slots. Answer ③ means the slot after "from the countryside.", so a
  // change to the answer or to the slots needs a new expected text below.
  const QString insertion_tidy =
      lines({"38.", kInsertionStem, "As a result, the town began to grow quickly.",
             "In the early 1800s, the place was a small village. ( ① ) Then a railway reached the valley in 1835. ( ② "
             ") Factories drew workers from the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ ) "
             "Today, it is the largest town of the region. ( ⑤ )",
             "정답 ③"});
  // "As a result, the town began to grow quickly." now stands between "the countryside." and
  // "Within 20 years". The slot marks vanish, the unused ones as well, and leave one space between
  // the sentences.
  const std::string insertion_result =
      "38.\nIn the early 1800s, the place was a small village. Then a railway reached the valley in 1835. Factories "
      "drew workers from the countryside. As a result, the town began to grow quickly. Within 20 years, the "
      "population tripled. Today, it is the largest town of the region.";
  // An item without an answer line. Nothing can be filled in, so the result is the paper less its
  // options. The English name occurs both inside the Korean title and as the notice's own heading,
  // and both must survive.
  const QString notice_tidy = lines({"26. Frostvale Winter Lantern Walk에 관한 다음 안내문의 내용과 일치하지 않는 것은?",
                                     "Frostvale Winter Lantern Walk",
                                     "Join us for an evening walk through the old town, lit by lanterns made by local "
                                     "children.",
                                     "① 마을 아이들이 등을 만들었다.", "② 저녁에 열린다."});
  // The notice's heading keeps a line to itself here. In the copied form that heading is followed
  // by wrapped text with nothing to mark the break, so this text is matched word by word for the
  // copy and line by line for the tidy form only.
  const std::string notice_result =
      "26. Frostvale Winter Lantern Walk에 관한 다음 안내문의 내용과 일치하지 않는 것은?\nFrostvale Winter Lantern "
      "Walk\nJoin us for an evening walk through the old town, lit by lanterns made by local children.";
  // Each row gives the copy, its tidy form and the result. Where the copy holds something the tidy
  // form lacks, such as page headers, a paper heading or the split "[3점]", the result must not
  // show it. In the answer table row, the pair "32 ①" breaks across two lines and no item 32
  // exists; 31 must still get ① and 38 must still get ③. The two hyphen rows pull against each
  // other: "embar-" and "rassed" lose the hyphen, "U-" and "shaped" keep it.
  const std::vector<Shape> shapes{
      {"the paper's heading, its short form, the listening section's closing line and a page header",
       lines({"2026학년도 9월 고3 전국연합학력평가 문제지", "이제 듣기 문제는 끝났습니다. 18번부터는 문제지의 지시에 따라 답을",
              "하시기 바랍니다.", "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?",
              "People who travel often say that ________ matters more", "than comfort.", "① patience", "② money",
              "③ luck", "④ speed", "⑤ fame", "정답 ①", "2026학년도 9월 고3 전국연합학력평가", "4 영어 영역", "38.",
              kInsertionStem, "As a result, the town began to grow quickly.",
              "In the early 1800s, the place was a small village. ( ① ) Then a",
              "railway reached the valley in 1835. ( ② ) Factories drew workers from",
              "the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ )",
              "Today, it is the largest town of the region. ( ⑤ )", "정답 ③"}),
       blank_tidy + QLatin1Char('\n') + insertion_tidy, blank_result + "\n" + insertion_result},
      {"a tidy paper under its heading",
       QStringLiteral("2026학년도 9월 고3 전국연합학력평가 문제지\n") + blank_tidy + QLatin1Char('\n') + insertion_tidy,
       blank_tidy + QLatin1Char('\n') + insertion_tidy, blank_result + "\n" + insertion_result},
      {"a vocabulary item whose marked word is among the last three",
       lines({kVocabularyTitle, "Memory ① fades, but a scene we ② love can ③ stay with us. What we ④ fear",
              "has been almost completely ⑤ remembered.", "정답 ⑤", "remembered > forgotten"}),
       lines({kVocabularyTitle,
              "Memory ① fades, but a scene we ② love can ③ stay with us. What we ④ fear has been almost completely ⑤ "
              "remembered.",
              "정답 ⑤", "remembered > forgotten"}),
       std::string(kVocabularyTitle) +
           "\nMemory fades, but a scene we love can stay with us. What we fear has been almost completely forgotten."},
      {"an insertion slot broken at a line end",
       lines({"38.", kInsertionStem, "As a result, the town began to grow quickly.",
              "In the early 1800s, the place was a small village. ( ① ) Then a",
              "railway reached the valley in 1835. (", "② ) Factories drew workers from the countryside. ( ③ ) Within",
              "20 years, the population tripled. ( ④ ) Today, it is the largest", "town of the region. ( ⑤ )",
              "정답 ③"}),
       insertion_tidy, insertion_result},
      {"a given sentence broken by a blank line",
       lines({"38.", kInsertionStem, "As a result, the town began", "", "to grow quickly.",
              "In the early 1800s, the place was a small village. ( ① ) Then a",
              "railway reached the valley in 1835. ( ② ) Factories drew workers from", "",
              "the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ )",
              "Today, it is the largest town of the region. ( ⑤ )", "정답 ③"}),
       insertion_tidy, insertion_result},
      {"a word split by a hyphen across a blank line",
       lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?", "He felt embar-", "", "rassed when people who travel often",
              "said that ________ matters more than comfort.", "① patience", "② money", "정답 ①"}),
       lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?",
              "He felt embarrassed when people who travel often said that ________ matters more than comfort.",
              "① patience", "② money", "정답 ①"}),
       "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nHe felt embarrassed when people who travel often said that "
       "patience matters more than comfort."},
      {"a summary sentence across a column break, its option header on two lines",
       lines({kSummaryTitle, "People often say they want interesting work. Yet when they choose",
              "a job, most of them pick the one that pays better.", "In short, people tend to value (A)", "",
              "more than (B) when they choose a job.", "(A)", "(B)", "① money ...... interest",
              "② interest ...... money", "정답 ①"}),
       lines({kSummaryTitle,
              "People often say they want interesting work. Yet when they choose a job, most of them pick the one "
              "that pays better.",
              "In short, people tend to value (A) more than (B) when they choose a job.", "(A) (B)",
              "① money ...... interest", "② interest ...... money", "정답 ①"}),
       std::string(kSummaryTitle) +
           "\nPeople often say they want interesting work. Yet when they choose a job, most of them pick the one that "
           "pays better."},
      {"a summary's label broken at a line end",
       lines({kSummaryTitle, "People often say they want interesting work. Yet when they choose",
              "a job, most of them pick the one that pays better.", "↓", "In short, people tend to value (",
              "A) more than (B) when they choose a job.", "(A) (B)", "① money ...... interest",
              "② interest ...... money", "정답 ①"}),
       lines({kSummaryTitle,
              "People often say they want interesting work. Yet when they choose a job, most of them pick the one "
              "that pays better.",
              "↓", "In short, people tend to value (A) more than (B) when they choose a job.", "(A) (B)",
              "① money ...... interest", "② interest ...... money", "정답 ①"}),
       std::string(kSummaryTitle) +
           "\nPeople often say they want interesting work. Yet when they choose a job, most of them pick the one that "
           "pays better."},
      {"a title with an English name, wrapped, after an item without its answer",
       lines({"25. 다음 도표의 내용과 일치하지 않는 것은?", "The graph shows how many hours a week teenagers",
              "spent online in 2020.", "① 한국", "② 일본",
              "26. Frostvale Winter Lantern Walk에 관한 다음 안내문의 내용과 일치하지 않는", "것은?",
              "Frostvale Winter Lantern Walk", "Join us for an evening walk through the old town, lit by",
              "lanterns made by local children.", "① 마을 아이들이 등을 만들었다.", "② 저녁에 열린다."}),
       lines({"25. 다음 도표의 내용과 일치하지 않는 것은?",
              "The graph shows how many hours a week teenagers spent online in 2020.", "① 한국", "② 일본"}) +
           QLatin1Char('\n') + notice_tidy,
       "25. 다음 도표의 내용과 일치하지 않는 것은?\nThe graph shows how many hours a week teenagers spent online in "
       "2020.\n" +
           notice_result, false},
      {"a set's order stem wrapped over two lines",
       lines({"[43~45] 다음 글을 읽고, 물음에 답하시오.", "(A)", "Start.", "(B)", "Bee came first and", "stayed.", "(C)",
              "Cee.", "(D)", "Dee went home and", "slept.", "43. 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장",
              "적절한 것은?",
              "① (B)-(D)-(C) ② (C)-(B)-(D)", "44. 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른",
              "것은?", "① (a) ② (b) ③ (c)", "45. 윗글에 관한 내용으로 적절하지 않은 것은?", "① Bee came first.",
              "정답 43 ② 44 ① 45 ⑤"}),
       lines({"[43~45] 다음 글을 읽고, 물음에 답하시오.", "(A)", "Start.", "(B)", "Bee came first and stayed.", "(C)",
              "Cee.", "(D)", "Dee went home and slept.", kOrderStem, "① (B)-(D)-(C) ② (C)-(B)-(D)", "44. 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?",
              "① (a) ② (b) ③ (c)", "45. 윗글에 관한 내용으로 적절하지 않은 것은?", "① Bee came first.",
              "정답 43 ② 44 ① 45 ⑤"}),
       "[43~45]\nStart.\nCee.\nBee came first and stayed.\nDee went home and slept."},
      {"a wrapped given sentence before the passage's first line",
       lines({"39.", kInsertionStem, "In a traditional tea ceremony, the host may", "spend 4 hours preparing the room.",
              "Guests arrive in silence. ( ① ) They", "admire the flowers. ( ② ) Then they sit",
              "down. ( ③ ) The host enters. ( ④ ) Tea is", "served. ( ⑤ )", "정답 ①"}),
       lines({"39.", kInsertionStem, "In a traditional tea ceremony, the host may spend 4 hours preparing the room.",
              "Guests arrive in silence. ( ① ) They admire the flowers. ( ② ) Then they sit down. ( ③ ) The host "
              "enters. ( ④ ) Tea is served. ( ⑤ )",
              "정답 ①"}),
       "39.\nGuests arrive in silence. In a traditional tea ceremony, the host may spend 4 hours preparing the room. "
       "They admire the flowers. Then they sit down. The host enters. Tea is served."},
      {"options wrapped with a Korean or a capitalised continuation, and [3점] split",
       lines({"20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은? [3", "점]",
              "Mistakes are a sign that learning is going on, and teachers", "should welcome them.",
              "① 외국어 학습에서의 오류는 학습이 진행되고 있다는", "증거이다.", "② 교사는 오류를 즉시 고쳐야 한다.", "정답 ①",
              "24. 다음 글의 제목으로 가장 적절한 것은?", "The first erasers were made of bread, until a",
              "chance discovery showed that rubber worked far better.", "① From Bread to Rubber: How the Eraser Was",
              "Born", "② Why Bread Is Good for You", "정답 ①"}),
       lines({"20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?",
              "Mistakes are a sign that learning is going on, and teachers should welcome them.",
              "① 외국어 학습에서의 오류는 학습이 진행되고 있다는 증거이다.", "② 교사는 오류를 즉시 고쳐야 한다.", "정답 ①",
              "24. 다음 글의 제목으로 가장 적절한 것은?",
              "The first erasers were made of bread, until a chance discovery showed that rubber worked far better.",
              "① From Bread to Rubber: How the Eraser Was Born", "② Why Bread Is Good for You", "정답 ①"}),
       "20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?\nMistakes are a sign that learning is going on, and "
       "teachers should welcome them.\n24. 다음 글의 제목으로 가장 적절한 것은?\nThe first erasers were made of bread, "
       "until a chance discovery showed that rubber worked far better."},
      {"an answer table wrapping inside a pair",
       lines({"31.", "People who travel often say that ________ matters more", "than comfort.", "① patience",
              "② money", "38.", kInsertionStem, "As a result, the town began to grow quickly.",
              "In the early 1800s, the place was a small village. ( ① ) Then a",
              "railway reached the valley in 1835. ( ② ) Factories drew workers from",
              "the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ )",
              "Today, it is the largest town of the region. ( ⑤ )", "정답표 31 ① 32", "① 38 ③"}),
       lines({"31.", "People who travel often say that ________ matters more than comfort.", "① patience", "② money",
              "정답 ①"}) +
           QLatin1Char('\n') + insertion_tidy,
       "31.\nPeople who travel often say that patience matters more than comfort.\n" + insertion_result},
      {"a compound split at its hyphen",
       lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?", "The old bridge had a U-",
              "shaped arch, and people who travel often said that ________", "matters more than comfort.",
              "① patience", "② money", "정답 ①"}),
       lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?",
              "The old bridge had a U-shaped arch, and people who travel often said that ________ matters more than "
              "comfort.",
              "① patience", "② money", "정답 ①"}),
       "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nThe old bridge had a U-shaped arch, and people who travel often "
       "said that patience matters more than comfort."},
      {"a full line that ends with a period is no paragraph end",
       lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?", "Travel is hard on the body and on the mind, they say.",
              "Yet people who travel often say that ________ matters more", "than comfort.", "① patience",
              "② money", "정답 ①"}),
       lines({"18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?",
              "Travel is hard on the body and on the mind, they say. Yet people who travel often say that ________ "
              "matters more than comfort.",
              "① patience", "② money", "정답 ①"}),
       "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nTravel is hard on the body and on the mind, they say. Yet "
       "people who travel often say that patience matters more than comfort."},
  };
  // A copy cannot show where the tidy form broke a notice's short lines: the words and the items
  // are what must agree.
  for (const Shape& s : shapes) {
    // Checked first and exactly. A failure here means the filling itself gives another result,
    // whatever happens to the wrapped lines; if only the checks below fail, the trouble lies in
    // how the copy's lines are read.
    EXPECT_EQ(filled_text(s.tidy), s.expected) << s.name << ", the tidy form";
    // Kept in a variable because both checks below and the failure message need the same result.
    const std::string copied = filled_text(s.copied);
    // Holds for every row, the notice included: no word lost, added, moved or left split. The
    // message prints the raw result because the compared strings no longer show where the lines
    // break.
    EXPECT_EQ(words(copied), words(s.expected)) << s.name << ", as copied:\n" << copied;
    if (s.line_by_line) {
      // The stricter check, with line breaks. When it fails although the words agree, only the
      // whitespace is wrong, for example two paragraphs joined or a wrapped line left broken.
      EXPECT_EQ(copied, s.expected) << s.name << ", as copied, line by line";
    }
  }
}

// A tidy paper whose notice lists prizes on lines starting with a figure is no copy: every line
// of its notice and letter stays as the teacher wrote it.
TEST(CopiedPaper, ATidyPaperWithAListLineStartingWithAFigureStaysAsWritten) {
  // Several lines here could be mistaken for wrapped text: "Prizes" and "See you there," end
  // without a full stop, and "1st place" and "2nd place" begin with a digit as an item number
  // does. The items also run 27 and then 18, so the numbers do not rise through the paper.
  const QString paper = lines(
      {"27. Riverside Science Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?", "Riverside Science Fair",
       "Show us what you have built!", "Prizes", "1st place: a 3D printer", "2nd place: a telescope",
       "Entries close on 30 April.", "① 상품은 두 가지이다.", "② 4월 30일에 마감한다.", "정답 ①",
       "18. 다음 글의 목적으로 가장 적절한 것은?", "Dear members,", "Our meeting moves to the library from next week.",
       "See you there,", "Hannah", "① 장소 변경을 알리려고", "② 회원을 모집하려고", "정답 ①"});
  // Compared as it stands, not through words(), because joined lines are just what this test has
  // to catch. The options and answer lines go, both titles stay, and the items keep the paper's
  // order.
  EXPECT_EQ(filled_text(paper),
            "27. Riverside Science Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?\nRiverside Science Fair\nShow us "
            "what you have built!\nPrizes\n1st place: a 3D printer\n2nd place: a telescope\nEntries close on 30 "
            "April.\n18. 다음 글의 목적으로 가장 적절한 것은?\nDear members,\nOur meeting moves to the library from next "
            "week.\nSee you there,\nHannah");
}

// A warning that stops the run names the line that made the item it could not tell apart.
TEST(CopiedPaper, AWarningNamesTheLineThatCausedIt) {
  // No line starts with an item number, yet there are two passages, one with a blank and options
  // and one with a slot. The run therefore cannot tell where the items begin, and the returned
  // text is a warning instead of a filled paper.
  const std::string got = filled_text(lines(
      {"Riverside High School spring reading practice, second week", "A passage with ___ and more words in it.",
       "① a", "② b", "Another ( ① ) passage here.", "정답 1"}));
  // rfind with position 0 can match only at the very start, so it returns 0 or npos; this is a
  // "starts with" test. The rest of the message may change without breaking it.
  EXPECT_EQ(got.rfind("<warning> 제목이 없는 채로 2개 이상의 문제가 인식되었습니다.", 0), 0u) << got;
  // The paper's first line must be quoted in full somewhere in the message, so that the user can
  // find it in the pasted text.
  EXPECT_NE(got.find("Riverside High School spring reading practice, second week"), std::string::npos) << got;
}

}  // namespace copied_paper_test
}  // namespace kestrin::intake
