// "정답 채우기" on fresh papers as viewers copy them: each shape a viewer or a typesetter gives a
// paper (a notice headed by a year, a chart's statements at a line start, a title or a stem
// wrapped anywhere, a slot across a page break, a boxed given sentence, a wrapped summary, the
// listening section before 18, a vocabulary item with a footnote, a broken "[3점]") beside the
// paper's tidy form. The copy fills word for word like the tidy form, notices and all; a copy that
// mixed the columns, a line or a paragraph of each in turn, is refused with its warning.
#include <gtest/gtest.h>

#include "intake/answer_fill.hpp"
#include "intake/copied_lines.hpp"
#include "intake/text_util.hpp"
#include "filled_text.hpp"
#include "text_lines.hpp"

namespace kestrin::intake {
namespace copied_shapes_test {

// This notice is part of a successful fill, not a refusal. The item 30 row expects it after the
// passage, on the same line and separated by one space, because neither form of that paper carries
// a line saying how the wrong word should be corrected. The comparison there is exact, so the
// constant must match the produced text character for character.
const char* kMissingCorrectionNotice =
    "수정할 표현이 발견되지 않았습니다. 어떤 표현을 어떻게 고쳐야 하는지 문재 아래에 다음과 같이 적어주세요.";

// One row of the table test. The tidy form must fill into the expected text in full, which shows
// that the expectation holds before line breaks come into play. The copied form is then held
// either to that same text or, when the row names a warning, to the opening of that warning.
struct FreshShape {
  // Used only in the failure message, where it is printed with the form that failed, so a broken
  // row can be found without a line for each shape.
  const char* name;
  // Both are whole papers with the same items. They differ in where lines end, and in some rows in
  // page furniture or blank lines. The wraps need different joins: "Workshop" and "에 관한" meet
  // without a space, as do "문" and "장은?", while "일치하는" and "것은?" need one. A joiner that treated
  // Korean line ends uniformly would fail one row or another.
  QString copied, tidy;
  // Compared exactly, spaces and newlines included. An item comes out as its stem, or just its
  // number for a sentence insertion, followed by the passage. The options and the answer line are
  // gone.
  std::string expected;                 // what the tidy form fills into
  // Empty by default, which means that the copy has to fill just as the tidy form does. The last
  // two rows set it, and there the expected text applies to the tidy form alone.
  std::string copy_refused_with = {};  // the warning a copy that lost the paper's order gets instead
};

// Only the opening of the warning is kept here, because the check looks at how the result starts.
// The wording after it can change without touching these rows. The text covers mixing by line and
// mixing by paragraph, so both mixed rows share it.
const char* kMixedColumnsWarning =
    "<warning> 붙여 넣은 글은 시험지의 단(세로 칸)이 한 줄씩 또는 한 문단씩 번갈아 섞여 있어 문제를 구분할 수 없습니다.";

// Four items in their tidy form, and what they fill into.
const QStringList kFourItems{
    "18. 다음 글의 목적으로 가장 적절한 것은?",
    "Dear members, our reading club will meet in the library from next week, as the hall is being painted.",
    "① 모임 장소 변경을 알리려고", "② 회원을 모집하려고", "정답 ①", "19. 다음 글의 요지로 가장 적절한 것은?",
    "Sleep helps the brain keep what we have learned during the day, so a good night's rest before a test is worth "
    "more than an hour of study.",
    "① 잠은 기억을 돕는다.", "② 잠은 시간 낭비다.", "정답 ①", "20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?",
    "Mistakes are a sign that learning is going on, and teachers should welcome them.", "① 오류를 환영해야 한다.",
    "② 오류를 즉시 고쳐야 한다.", "정답 ①", "21. 다음 글의 제목으로 가장 적절한 것은?",
    "The first erasers were made of bread, until a chance discovery showed that rubber worked far better.",
    "① From Bread to Rubber", "② Why Bread Is Good for You", "정답 ①"};
// None of these four items has a blank, a slot or a numbered word in its passage, so filling
// leaves the passages as they are and drops the options and answers: four stems and four passages
// make eight lines. Both mixed rows use it to show that the same four items fill normally when
// their order is intact.
const char* kFourItemsFilled =
    "18. 다음 글의 목적으로 가장 적절한 것은?\nDear members, our reading club will meet in the library from next week, "
    "as the hall is being painted.\n19. 다음 글의 요지로 가장 적절한 것은?\nSleep helps the brain keep what we have "
    "learned during the day, so a good night's rest before a test is worth more than an hour of study.\n20. 다음 글에서 "
    "필자가 주장하는 바로 가장 적절한 것은?\nMistakes are a sign that learning is going on, and teachers should welcome "
    "them.\n21. 다음 글의 제목으로 가장 적절한 것은?\nThe first erasers were made of bread, until a chance discovery "
    "showed that rubber worked far better.";

// The answer in each paper decides what the expected text looks like. In item 29, answer ① turns
// the blank into "20th". In item 35, answer ③ removes the sentence about honey. In item 36, answer
// ③ stands for (B)-(C)-(A), so the paragraphs follow the given text in that order without their
// labels. In item 39, answer ② puts the given sentence between "every bay and island." and "It
// placed a rock". The chart item keeps all five statements and loses just the marks, and item 40
// loses its summary sentence.
TEST(CopiedShapes, EachShapeOfAFreshPaperFillsLikeItsTidyForm) {
  // Several copies hold lines that resemble something else. "30 places are open" starts with a
  // number but belongs to notice 28, and "① Linden had" starts a line like an option though it is
  // a chart statement. The lines "5" and "6 영어 영역" fall inside the slot "( ① )" and must vanish
  // for the slot to close. Blank lines around a boxed sentence, or inside "( ③ )", must not end
  // the item. Listening items 1 and 10 leave no output, so that paper's result starts at 18.
  const std::vector<FreshShape> shapes{
      {"a notice headed by a year",
       lines({"27. 다음 글의 제목으로 가장 적절한 것은?", "Small habits shape a life far more than the big plans",
              "we make at the start of each year.", "① Small Habits, Big Lives", "② Why Plans Fail", "정답 ①",
              "28. 2027 Junior Robotics Camp에 관한 다음 안내문의 내용과 일치하는 것은?", "2027 Junior Robotics Camp",
              "Students aged 10 to 14 can build and program their", "own robots over five days.",
              "30 places are open, so sign up early.",
              "① 10세부터 참가할 수 있다.", "② 사흘 동안 열린다.", "정답 ①",
              "29. 20회 청소년 과학 캠프에 관한 다음 안내문의 내용과 일치하지 않는 것은?", "20회 청소년 과학 캠프",
              "Join the ________ camp for young scientists this", "summer.", "① 20th", "② 21st", "정답 ①"}),
       lines({"27. 다음 글의 제목으로 가장 적절한 것은?",
              "Small habits shape a life far more than the big plans we make at the start of each year.",
              "① Small Habits, Big Lives", "② Why Plans Fail", "정답 ①",
              "28. 2027 Junior Robotics Camp에 관한 다음 안내문의 내용과 일치하는 것은?", "2027 Junior Robotics Camp",
              "Students aged 10 to 14 can build and program their own robots over five days. 30 places are open, so "
              "sign up early.",
              "① 10세부터 참가할 수 있다.", "② 사흘 동안 열린다.", "정답 ①",
              "29. 20회 청소년 과학 캠프에 관한 다음 안내문의 내용과 일치하지 않는 것은?", "20회 청소년 과학 캠프",
              "Join the ________ camp for young scientists this summer.", "① 20th", "② 21st", "정답 ①"}),
       "27. 다음 글의 제목으로 가장 적절한 것은?\nSmall habits shape a life far more than the big plans we make at "
       "the start of each year.\n28. 2027 Junior Robotics Camp에 관한 다음 안내문의 내용과 일치하는 것은?\n2027 "
       "Junior Robotics Camp\nStudents aged 10 to 14 can build and program their own robots over five days. 30 "
       "places are open, so sign up early.\n29. 20회 청소년 과학 캠프에 관한 다음 안내문의 내용과 일치하지 않는 것은?\n20회 "
       "청소년 과학 캠프\nJoin the 20th camp for young scientists this summer."},
      {"a chart item whose statement mark falls at a line start",
       lines({"25. 다음 도표의 내용과 일치하지 않는 것은?", "The graph shows the percentage of students who walked to",
              "school in four towns in 2016 and 2026.", "① Linden had the highest percentage",
              "of students walking in both years. ② In 2016, Maple", "was lower than Oakton. ③ Cedar fell from 2016",
              "to 2026. ④ Oakton rose by ten points. ⑤ Maple was the", "lowest in 2026.", "정답 ④"}),
       lines({"25. 다음 도표의 내용과 일치하지 않는 것은?",
              "The graph shows the percentage of students who walked to school in four towns in 2016 and 2026. ① "
              "Linden had the highest percentage of students walking in both years. ② In 2016, Maple was lower than "
              "Oakton. ③ Cedar fell from 2016 to 2026. ④ Oakton rose by ten points. ⑤ Maple was the lowest in 2026.",
              "정답 ④"}),
       "25. 다음 도표의 내용과 일치하지 않는 것은?\nThe graph shows the percentage of students who walked to school in "
       "four towns in 2016 and 2026. Linden had the highest percentage of students walking in both years. In 2016, "
       "Maple was lower than Oakton. Cedar fell from 2016 to 2026. Oakton rose by ten points. Maple was the lowest "
       "in 2026."},
      {"a title wrapped before its particle",
       lines({"27. 다음 글의 요지로 가장 적절한 것은?", "Sleep helps the brain keep what we have learned during",
              "the day.", "① 잠은 기억을 돕는다.", "② 잠은 짧을수록 좋다.", "정답 ①",
              "28. Night Sky Photography Workshop", "에 관한 다음 안내문의 내용과 일치하는", "것은?",
              "Night Sky Photography Workshop", "Learn to take pictures of the stars with", "your own camera.",
              "① 별 사진 찍는 법을 배운다.", "② 카메라를 빌려준다.", "정답 ①"}),
       lines({"27. 다음 글의 요지로 가장 적절한 것은?", "Sleep helps the brain keep what we have learned during the day.",
              "① 잠은 기억을 돕는다.", "② 잠은 짧을수록 좋다.", "정답 ①",
              "28. Night Sky Photography Workshop에 관한 다음 안내문의 내용과 일치하는 것은?",
              "Night Sky Photography Workshop", "Learn to take pictures of the stars with your own camera.",
              "① 별 사진 찍는 법을 배운다.", "② 카메라를 빌려준다.", "정답 ①"}),
       "27. 다음 글의 요지로 가장 적절한 것은?\nSleep helps the brain keep what we have learned during the day.\n28. "
       "Night Sky Photography Workshop에 관한 다음 안내문의 내용과 일치하는 것은?\nNight Sky Photography "
       "Workshop\nLearn to take pictures of the stars with your own camera."},
      {"stems broken inside a Korean word",
       lines({"35. 다음 글에서 전체 흐름과 관계 없는 문", "장은?", "Bees carry pollen from flower to flower. ① Without",
              "them, many plants could not make seeds. ② Farmers", "therefore depend on bees for their crops. ③ Honey",
              "has been eaten by people for thousands of years. ④ In", "some regions, farmers even rent hives in spring.",
              "⑤ Losing bees would make food more expensive.", "정답 ③",
              "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시", "오.",
              "Many people think that talent decides success.", "(A) But practice changes the brain",
              "itself.", "(B) Studies of musicians tell another story.", "(C) Those who practised most played",
              "best.", "① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A)", "④ (C)-(A)-(B) ⑤ (C)-(B)-(A)", "정답 ③",
              "39. 글의 흐름으로 보아, 주어진 문장이 들", "어가기에 가장 적절한 곳을 고르시오.",
              "Yet the map was wrong in one important way.", "For centuries, sailors trusted an old map of the",
              "coast. ( ① ) It showed every bay and island. ( ② ) It", "placed a rock far from where it really was.",
              "( ③ ) Many ships were lost there. ( ④ ) A new survey", "finally corrected it. ( ⑤ )", "정답 ②"}),
       lines({"35. 다음 글에서 전체 흐름과 관계 없는 문장은?",
              "Bees carry pollen from flower to flower. ① Without them, many plants could not make seeds. ② Farmers "
              "therefore depend on bees for their crops. ③ Honey has been eaten by people for thousands of years. ④ "
              "In some regions, farmers even rent hives in spring. ⑤ Losing bees would make food more expensive.",
              "정답 ③", "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.",
              "Many people think that talent decides success.", "(A) But practice changes the brain itself.",
              "(B) Studies of musicians tell another story.", "(C) Those who practised most played best.",
              "① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A)", "④ (C)-(A)-(B) ⑤ (C)-(B)-(A)", "정답 ③",
              "39. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.",
              "Yet the map was wrong in one important way.",
              "For centuries, sailors trusted an old map of the coast. ( ① ) It showed every bay and island. ( ② ) It "
              "placed a rock far from where it really was. ( ③ ) Many ships were lost there. ( ④ ) A new survey "
              "finally corrected it. ( ⑤ )",
              "정답 ②"}),
       "35. 다음 글에서 전체 흐름과 관계 없는 문장은?\nBees carry pollen from flower to flower. Without them, many "
       "plants could not make seeds. Farmers therefore depend on bees for their crops. In some regions, farmers even "
       "rent hives in spring. Losing bees would make food more expensive.\n36. 주어진 글 다음에 이어질 글의 순서로 "
       "가장 적절한 것을 고르시오.\nMany people think that talent decides success. Studies of musicians tell another "
       "story. Those who practised most played best. But practice changes the brain itself.\n39.\nFor centuries, "
       "sailors trusted an old map of the coast. It showed every bay and island. Yet the map was wrong in one "
       "important way. It placed a rock far from where it really was. Many ships were lost there. A new survey "
       "finally corrected it."},
      {"slots broken over a page break and over a blank line",
       lines({"38. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.",
              "At first, only the rich drank coffee.", "Coffee came to Europe in the 1600s. It was sold as a",
              "medicine, and only those with money could afford it. (", "5", "6 영어 영역",
              "① ) The beans were roasted in small shops. ( ② ) Later,", "prices fell as trade grew. ( ③", "",
              ") Coffee houses opened in every city. ( ④ ) Soon workers", "drank it daily. ( ⑤ )", "정답 ①"}),
       lines({"38. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.",
              "At first, only the rich drank coffee.",
              "Coffee came to Europe in the 1600s. It was sold as a medicine, and only those with money could afford "
              "it. ( ① ) The beans were roasted in small shops. ( ② ) Later, prices fell as trade grew. ( ③ ) Coffee "
              "houses opened in every city. ( ④ ) Soon workers drank it daily. ( ⑤ )",
              "정답 ①"}),
       "38.\nCoffee came to Europe in the 1600s. It was sold as a medicine, and only those with money could afford "
       "it. At first, only the rich drank coffee. The beans were roasted in small shops. Later, prices fell as trade "
       "grew. Coffee houses opened in every city. Soon workers drank it daily."},
      {"a given sentence boxed as a block between blank lines",
       lines({"38. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.", "",
              "As a result, the town began to grow", "quickly.", "",
              "In the early 1800s, the place was a small village. ( ① ) Then a",
              "railway reached the valley in 1835. ( ② ) Factories drew workers from",
              "the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ )",
              "Today, it is the largest town of the region. ( ⑤ )", "정답 ③"}),
       lines({"38. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.",
              "As a result, the town began to grow quickly.",
              "In the early 1800s, the place was a small village. ( ① ) Then a railway reached the valley in 1835. ( ② "
              ") Factories drew workers from the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ ) "
              "Today, it is the largest town of the region. ( ⑤ )",
              "정답 ③"}),
       "38.\nIn the early 1800s, the place was a small village. Then a railway reached the valley in 1835. Factories "
       "drew workers from the countryside. As a result, the town began to grow quickly. Within 20 years, the "
       "population tripled. Today, it is the largest town of the region."},
      {"a summary whose sentence and stem wrap before a label",
       lines({"40. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A),", "(B)에 들어갈 말로 가장 적절한 것은?",
              "People often say they want interesting work. Yet when they choose",
              "a job, most of them pick the one that pays better.", "In short, people tend to value",
              "(A) more than", "(B) when they choose a job.", "(A) (B)", "① money ...... interest",
              "② interest ...... money", "정답 ①"}),
       lines({"40. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?",
              "People often say they want interesting work. Yet when they choose a job, most of them pick the one "
              "that pays better.",
              "In short, people tend to value (A) more than (B) when they choose a job.", "(A) (B)",
              "① money ...... interest", "② interest ...... money", "정답 ①"}),
       "40. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?\nPeople "
       "often say they want interesting work. Yet when they choose a job, most of them pick the one that pays "
       "better."},
      {"the listening section before 18",
       lines({"영어 영역", "1번부터 17번까지는 듣고 답하는 문제입니다. 1번부터 15번까지는 한 번만",
              "들려주고, 16번부터 17번까지는 두 번 들려줍니다. 방송을 잘 듣고 답을 하기 바랍니다.",
              "1. 다음을 듣고, 남자가 하는 말의 목적으로 가장 적절한 것을 고르시오.", "① 도서관 이용 시간 변경을 안내하려고",
              "② 독서 모임 가입을 권유하려고", "10. 다음 표를 보면서 대화를 듣고, 두 사람이 구입할 텐트를 고르시오.",
              "Camping Tents", "Model Price Weight Color", "① A $25 2 kg green", "② B $40 3 kg blue",
              "이제 듣기 문제는 끝났습니다. 18번부터는 문제지의 지시에 따라 답을 하시기", "바랍니다.",
              "18. 다음 글의 목적으로 가장 적절한 것은?", "Dear members, our reading club will meet in the",
              "library from next week, as the hall is being painted.", "① 모임 장소 변경을 알리려고",
              "② 회원을 모집하려고", "정답 ①"}),
       lines({"1번부터 17번까지는 듣고 답하는 문제입니다. 1번부터 15번까지는 한 번만 들려주고, 16번부터 17번까지는 두 "
              "번 들려줍니다. 방송을 잘 듣고 답을 하기 바랍니다.",
              "1. 다음을 듣고, 남자가 하는 말의 목적으로 가장 적절한 것을 고르시오.", "① 도서관 이용 시간 변경을 안내하려고",
              "② 독서 모임 가입을 권유하려고", "10. 다음 표를 보면서 대화를 듣고, 두 사람이 구입할 텐트를 고르시오.",
              "Camping Tents", "Model Price Weight Color", "① A $25 2 kg green", "② B $40 3 kg blue",
              "18. 다음 글의 목적으로 가장 적절한 것은?",
              "Dear members, our reading club will meet in the library from next week, as the hall is being painted.",
              "① 모임 장소 변경을 알리려고", "② 회원을 모집하려고", "정답 ①"}),
       "18. 다음 글의 목적으로 가장 적절한 것은?\nDear members, our reading club will meet in the library from next "
       "week, as the hall is being painted."},
      {"a vocabulary item with a footnote and no correction line",
       lines({"30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?",
              "Memory ① fades, but a scene we ② love can ③ stay with", "us. What we ④ fear has been almost completely",
              "⑤ remembered.", "*fade: 희미해지다", "정답 ⑤"}),
       lines({"30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?",
              "Memory ① fades, but a scene we ② love can ③ stay with us. What we ④ fear has been almost completely ⑤ "
              "remembered.",
              "*fade: 희미해지다", "정답 ⑤"}),
       std::string("30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?\nMemory fades, but a scene we "
                   "love can stay with us. What we fear has been almost completely remembered. ") +
           kMissingCorrectionNotice},
      {"[3점] broken over a line end either side of its figure",
       lines({"20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은? [", "3점]",
              "Mistakes are a sign that learning is going on, and teachers", "should welcome them.",
              "① 오류를 환영해야 한다.", "② 오류를 즉시 고쳐야 한다.", "정답 ①",
              "24. 다음 글의 제목으로 가장 적절한 것은? [3점", "]", "The first erasers were made of bread, until a",
              "chance discovery showed that rubber worked far better.", "① From Bread to Rubber",
              "② Why Bread Is Good for You", "정답 ①"}),
       lines({"20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은? [3점]",
              "Mistakes are a sign that learning is going on, and teachers should welcome them.",
              "① 오류를 환영해야 한다.", "② 오류를 즉시 고쳐야 한다.", "정답 ①", "24. 다음 글의 제목으로 가장 적절한 것은? [3점]",
              "The first erasers were made of bread, until a chance discovery showed that rubber worked far better.",
              "① From Bread to Rubber", "② Why Bread Is Good for You", "정답 ①"}),
       "20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?\nMistakes are a sign that learning is going on, and "
       "teachers should welcome them.\n24. 다음 글의 제목으로 가장 적절한 것은?\nThe first erasers were made of bread, "
       "until a chance discovery showed that rubber worked far better."},
      // A viewer reading across two columns, a line of each in turn: item 18 and 19 beside 20 and 21.
      {"columns mixed a line at a time",
       lines({"18. 다음 글의 목적으로 가장 적절한 것은?", "20. 다음 글에서 필자가 주장하는 바로 가장",
              "Dear members, our reading club will meet", "적절한 것은?", "in the library from next week, as the",
              "Mistakes are a sign that learning is", "hall is being painted.", "going on, and teachers should welcome",
              "① 모임 장소 변경을 알리려고", "them.", "② 회원을 모집하려고", "① 오류를 환영해야 한다.", "정답 ①",
              "② 오류를 즉시 고쳐야 한다.", "19. 다음 글의 요지로 가장 적절한 것은?", "정답 ①",
              "Sleep helps the brain keep what we have", "21. 다음 글의 제목으로 가장 적절한 것은?",
              "learned during the day, so a good night's", "The first erasers were made of bread,",
              "rest before a test is worth more than an", "until a chance discovery showed that", "hour of study.",
              "rubber worked far better.", "① 잠은 기억을 돕는다.", "① From Bread to Rubber", "② 잠은 시간 낭비다.",
              "② Why Bread Is Good for You", "정답 ①", "정답 ①"}),
       kFourItems.join(QLatin1Char('\n')), kFourItemsFilled, kMixedColumnsWarning},
      // Across three columns a paragraph of each in turn: the titles first, then the passages, then
      // the options.
      {"columns mixed a paragraph at a time",
       lines({"18. 다음 글의 목적으로 가장 적절한 것은?", "", "19. 다음 글의 요지로 가장 적절한 것은?", "",
              "20. 다음 글에서 필자가 주장하는", "바로 가장 적절한 것은?", "",
              "Dear members, our reading club will", "meet in the library from next week,", "as the hall is being painted.",
              "", "Sleep helps the brain keep what we", "have learned during the day, so a", "good night's rest before a test is",
              "worth more than an hour of study.", "", "Mistakes are a sign that learning is",
              "going on, and teachers should", "welcome them.", "", "① 모임 장소 변경을 알리려고", "② 회원을 모집하려고",
              "정답 ①", "", "① 잠은 기억을 돕는다.", "② 잠은 시간 낭비다.", "정답 ①", "", "① 오류를 환영해야 한다.",
              "② 오류를 즉시 고쳐야 한다.", "정답 ①", "", "21. 다음 글의 제목으로 가장 적절한", "것은?",
              "The first erasers were made of", "bread, until a chance discovery", "showed that rubber worked far",
              "better.", "① From Bread to Rubber", "② Why Bread Is Good for You", "정답 ①"}),
       kFourItems.join(QLatin1Char('\n')), kFourItemsFilled, kMixedColumnsWarning},
  };
  // Failures are recorded without stopping, so one run reports each broken shape and shows whether
  // a change hurt a single row or many.
  for (const FreshShape& s : shapes) {
    // The tidy form goes first: if it fails too, the filling itself has changed, while a failure
    // of the copy alone points to the joining of lines. Deducing std::pair turns both literals
    // into const char*, so the two pairs have one type. The braced list needs that, since the
    // literals differ in length.
    for (const auto& [form, text] : {std::pair{"the tidy form", s.tidy}, std::pair{"as copied", s.copied}}) {
      // True only for the copied form of a row that names a warning. Wrapping the literal in
      // std::string makes this a comparison of characters; comparing two const char* values would
      // compare addresses.
      const bool refused = form == std::string("as copied") && !s.copy_refused_with.empty();
      // The result is one string whether the paper was filled or refused, a refusal being marked
      // by "<warning> " at its front. That lets a single variable serve both checks below.
      const std::string got = filled_text(text);
      // The whole conditional is the failure condition. With a start position of 0, rfind can
      // match only at the very beginning, so it returns 0 when the text starts with the warning
      // and npos otherwise. A warning that appeared after some filled text would therefore still
      // fail. Without a refusal, the full text has to be equal.
      if (refused ? got.rfind(s.copy_refused_with, 0) != 0 : got != s.expected)
        ADD_FAILURE() << s.name << ", " << form << ":\n"
                      << got << "\n--- wanted:\n"
                      << (refused ? s.copy_refused_with : s.expected);
    }
  }
}

// A title cut off by the line below it, which opens an item of its own: the warning names that line.
TEST(CopiedShapes, AWarningForATitleCutOffNamesTheLineBelowIt) {
  // The line under title 28 starts with "30" and no full stop, and the lines below it hold a
  // blank, options and a further "( ① )" slot, which is more than one item's worth of material
  // under one title. The table's first row is the counterpart: there "30 places are open" also
  // stands inside a notice, yet the paper fills, so a leading number alone must not bring up this
  // warning.
  const std::string got = filled_text(
      lines({"28. Spring Camp에 관한 다음 안내문의 내용과 일치하지 않는 것은?", "30 다양한 활동이 준비되어 있습니다.",
             "A passage with ___ and more words in it.", "① a", "② b", "Another ( ① ) passage here.", "정답 1"}));
  // The warning says that two or more items were recognised without a title. It has to be the
  // start of the result, so no partly filled paper may come before it. The result is streamed so
  // that a mismatch shows what came back instead.
  EXPECT_EQ(got.rfind("<warning> 제목이 없는 채로 2개 이상의 문제가 인식되었습니다.", 0), 0u) << got;
  // Searched for anywhere, since the text between the opening and this part is not fixed by the
  // test. The quoted line must appear whole, number included, so that a user can find it in the
  // pasted paper.
  EXPECT_NE(got.find("문제가 된 줄: 30 다양한 활동이 준비되어 있습니다."), std::string::npos) << got;
}

// Two columns side by side on each line, as a viewer that keeps the page's layout copies them.
QString side_by_side(const QStringList& left, const QStringList& right) {
  // Gathers one output line per row of the page, so the two columns end up interleaved within
  // lines and not one after the other.
  QStringList out;
  // Runs to the length of the longer column, and the shorter one supplies empty strings once it
  // ends. The left part is padded to 48 characters but not cut, and the four extra spaces keep a
  // gap even after a longer line. For example, "Dear members, our reading club will meet" has 40
  // characters, so it gets 8 spaces of padding and 4 of gap, and the right column starts at index
  // 52. The padding counts characters, not their width on screen.
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i)
    out << (i < left.size() ? left[i] : QString()).leftJustified(48) + QStringLiteral("    ") +
               (i < right.size() ? right[i] : QString());
  // Joining puts line breaks only between rows, so the paper does not end in an extra empty line.
  return out.join(QLatin1Char('\n'));
}

// Such a copy is refused with its warning, and the box keeps it; a tidy paper whose notice aligns
// its details with runs of spaces is no such copy.
TEST(CopiedShapes, ACopyWithItsColumnsSideBySideIsRefusedWithItsWarning) {
  // Both columns have ten lines, so no row has an empty half. Row 1 holds stems 18 and 20 together
  // and row 7 holds two answer lines. Item 19 stops before its options, as item 21 does in the
  // other column, so the refusal is expected even when the last items are incomplete.
  const QStringList left = QString::fromUtf8(
                               "18. 다음 글의 목적으로 가장 적절한 것은?\nDear members, our reading club will meet\nin "
                               "the library from next week, as the\nhall is being painted.\n① 모임 장소 변경을 "
                               "알리려고\n② 회원을 모집하려고\n정답 ①\n19. 다음 글에 드러난 심경 변화로 가장 적절한\n것은?\nTom "
                               "waited at the gate for an hour.")
                               .split(QLatin1Char('\n'));
  // The stem of item 20 wraps at row 2, where the left column is already in its passage. Reading a
  // row straight across would therefore splice the end of this stem onto an English sentence of
  // item 18.
  const QStringList right = QString::fromUtf8(
                                "20. 다음 글에서 필자가 주장하는 바로 가장\n적절한 것은?\nMistakes are a sign that "
                                "learning is\ngoing on, and teachers should welcome\nthem.\n① 오류를 환영해야 한다.\n정답 "
                                "①\n21. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nPeople who travel often say that\n"
                                "________ matters more than comfort.")
                                .split(QLatin1Char('\n'));
  // Calls the filler directly, not through filled_text, because the kind, title, message and text
  // of the outcome are checked one by one.
  const EditOutcome refused = fill_answers(side_by_side(left, right), default_fill_settings());
  // The expectations on this outcome are not fatal, so a wrong kind still lets the title and
  // message be printed, which helps to tell which other outcome was returned.
  EXPECT_EQ(refused.kind, EditOutcome::Kind::Warning);
  EXPECT_EQ(refused.title.toStdString(), "경고");
  // Checked in full and without the "<warning> " mark that appears in filled_text results. It
  // differs from the mixed-column warning: here the columns run on within a single line, and the
  // user is told to copy them from the PDF one at a time and paste them in order.
  EXPECT_EQ(refused.message.toStdString(),
            "붙여 넣은 글은 시험지의 단(세로 칸)이 한 줄에 나란히 이어져 있어 문제를 구분할 수 없습니다. PDF에서 단을 "
            "하나씩 복사해서 차례대로 붙여 넣어주세요.");
  // A refusal hands back no text at all, so a caller cannot mistake a partly filled paper for a
  // result.
  EXPECT_TRUE(refused.text.isEmpty());

  // The five detail lines come close to the refused layout. Their values all start at index 31,
  // after gaps of four to eight spaces, and side_by_side leaves gaps of at least four. "Date and
  // time of the fair:" has 26 characters and 5 spaces, and "Place where it is held:" has 23 and 8.
  // A check that looked only for wide gaps at a steady position would refuse this notice.
  const QString notice = lines({"27. Riverside Science Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?",
                                "Riverside Science Fair", "Date and time of the fair:     Saturday, May 3, 10 a.m.",
                                "Place where it is held:        Riverside High School gym",
                                "Who may take part in it:       students aged 12 to 18",
                                "What each entry must show:     a working model",
                                "How to register your entry:    visit our website", "① 토요일에 열린다.", "정답 ①"});
  // The runs of spaces must survive unchanged, and the details must stay on five separate lines.
  // This is the opposite of the prose in the notices above, whose wrapped lines are joined into
  // one paragraph, so a change to the joining has to keep the two apart.
  EXPECT_EQ(filled_text(notice),
            "27. Riverside Science Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?\nRiverside Science Fair\nDate "
            "and time of the fair:     Saturday, May 3, 10 a.m.\nPlace where it is held:        Riverside High School "
            "gym\nWho may take part in it:       students aged 12 to 18\nWhat each entry must show:     a working "
            "model\nHow to register your entry:    visit our website");
}

// A passage of many lines, hyphenated words among them, joins in linear time: every character is
// written into its paragraph once (a split word's first part twice), however long the paragraph grows.
TEST(CopiedShapes, APassageOfManyLinesJoinsWritingEachCharacterOnce) {
  // The only line that the item test below accepts, so whatever follows it belongs to one single
  // passage. That gives the longest paragraph these lines can form, which is the worst case for
  // the joining.
  QStringList copied{QStringLiteral("18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?")};
  // Measures the passage alone. The stem is left out, which makes the limit at the end slightly
  // stricter, not looser.
  qsizetype characters = 0;
  for (int i = 0; i < 20000; ++i) {
    // Every 50 lines a word is split as "embar-" and "rassed", which gives 400 split words in
    // 20000 lines. The two halves sit at remainders 0 and 1, so the second always follows the
    // first directly.
    copied << (i % 50 == 0 ? QStringLiteral("the river ran on and the children were embar-")
                           : i % 50 == 1 ? QStringLiteral("rassed that nobody came to the old mill")
                                         : QStringLiteral("people who travel often say that it matters"));
    // The extra one stands for the line end, which becomes a space when ordinary lines are joined.
    // The total comes to 879,200.
    characters += copied.back().size() + 1;
  }
  // Counting the written characters, not measuring time, keeps the result the same on fast and
  // slow machines.
  TidyWork work;
  // The caller decides which lines open an item by passing a predicate, so this test needs no real
  // stem recognition. The last argument receives the count of the work done.
  const QStringList tidy = tidy_paper_lines(copied, [](const QString& l) { return l.startsWith(QStringLiteral("18.")); },
                                            &work);
  // Fatal, unlike the checks after it, because they read the second line and would index past the
  // end of a shorter list. The two lines are the stem and the whole passage.
  ASSERT_EQ(tidy.size(), 2);
  // Shows that the split word lost its hyphen and gained no space. Without this, the work limit
  // could be met by a joiner that never repairs split words.
  EXPECT_TRUE(tidy[1].contains(QStringLiteral("were embarrassed that nobody")));
  // The limit is 1,758,400 characters. A join that copied the whole paragraph again for each added
  // line would write about half the final length 20000 times, some 8.8 billion characters, so the
  // factor of two leaves room for rewriting split words but none for quadratic growth.
  EXPECT_LE(work.characters_written, 2 * characters);
}

}  // namespace copied_shapes_test
}  // namespace kestrin::intake
