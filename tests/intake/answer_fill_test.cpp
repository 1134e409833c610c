// "정답 채우기": exam items pasted from a test paper turned back into passages, per item type.
#include <gtest/gtest.h>

#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"
#include "text_lines.hpp"

#include <QRegularExpression>

namespace kestrin::intake {
namespace {

// Settings most tests here start from: the built-in stem prefixes and phrases, plus a two-line
// Korean hint in exception_text, which says that lines starting with this text are exempt from
// deletion and that entries are separated by Enter. It stands there as ordinary text, so it must
// not disturb a result; no input line in these tests begins with either of its lines. Tests that
// need other lists take this value and change single fields, which keeps the rest of the setup
// equal.
AnswerFillSettings defaults() {
  AnswerFillSettings s;
  s.unwanted_prefixes = default_unwanted_prefixes();
  s.unwanted_phrases = default_unwanted_phrases();
  s.exception_text = QStringLiteral("이 문자로 시작시 삭제 예외\n(여러 항목은 엔터로 구분)");
  return s;
}

// Folds the three outcomes of fill_answers into one string, so that a whole table of cases can be
// compared with EXPECT_EQ. A warning becomes "<warning> " plus its message, an unchanged text
// becomes "<unchanged>", and any other kind gives the resulting text itself. A test that expects a
// passage therefore also fails, with a readable value, when the call warns or does nothing.
std::string fill(const QString& text, const AnswerFillSettings& s = defaults()) {
  const EditOutcome o = fill_answers(text, s);
  // The message is kept behind the tag, since the warning tests look for the item kind named in
  // it.
  if (o.kind == EditOutcome::Kind::Warning) return "<warning> " + o.message.toStdString();
  // No text is returned here, so a caller can tell "nothing to do" from a run that produced a text
  // equal to its input. The plain titled section below counts as the second: its expected value is
  // the text, not this tag.
  if (o.kind == EditOutcome::Kind::Unchanged) return "<unchanged>";
  return o.text.toStdString();
}

// Title of a blank item, shared with the printed-forms test further down. The first test spells
// the same title out inside its expected strings, while the later one builds them from this
// constant, so a change here has to be repeated in the first test.
const char* kBlankTitle = "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?";

// One small exam item per type, with its answer, and the passage it must turn into. The title line
// stays, while options, answer line, correction line and footnote go. For the first case, "정답 ③"
// points at "③ effort", so "___" becomes "effort" and the "*important" footnote disappears. For
// the order case, ② reads (B)-(A)-(C), which gives "Lead. Part B. Part A. Part C.".
TEST(AnswerFill, ItemTypesGiveTheirPassages) {
  struct Case {
    const char* name;
    QString text;
    // The whole result, line breaks included. They differ by type: a three-part order is joined
    // into one line after its title, while the parts of a 43-45 set stay on separate lines.
    std::string expected;
  };
  // The cases vary how the same fact is written. An answer comes as ③, as a digit, after a colon,
  // or as the mark ㅁ beside an option or inside a slot; a correction uses ">" or "->"; marks are
  // circled numbers or letters, so "정답 2" means (b) in the lettered item. The irrelevant-sentence
  // item appears twice because a sentence in the middle ends at the next mark, while the fifth has
  // no mark after it and runs to the end of the text.
  const std::vector<Case> cases{
      {"blank with an answer line",
       lines({kBlankTitle, "People think that ___ is important.", "*important: 중요한", "① money", "② luck", "③ effort",
              "④ talent", "⑤ time", "정답 ③"}),
       "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nPeople think that effort is important."},
      {"blank with the answer mark",
       lines({kBlankTitle, "People think that ___ is important.", "*important: 중요한", "① money", "② luck",
              "③ effort ㅁ", "④ talent", "⑤ time"}),
       "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nPeople think that effort is important."},
      {"blank of four spaces, options side by side",
       lines({"31.", "Success needs      and patience.", "① luck ② money ③ effort ④ fame ⑤ time", "정답: 3"}),
       "31.\nSuccess needs effort and patience."},
      {"three-part order",
       lines({"19. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.", "Lead.", "(A) Part A.",
              "(B) Part B.", "(C) Part C.", "① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A) ④ (C)-(A)-(B) ⑤ (C)-(B)-(A)",
              "정답 ②"}),
       "19. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.\nLead. Part B. Part A. Part C."},
      {"insertion",
       lines({"[문제]", "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.", "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       "[문제]\nOne. Two. Three. Given. Four. Five. Six."},
      {"insertion with the marked slot", lines({"38.", "Given.", "One. ( ① ) Two. ( ②ㅁ ) Three. ( ③ ) Four."}),
       "38.\nOne. Two. Given. Three. Four."},
      {"grammar with a correction",
       lines({"29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
              "The boy ① was happy because he ② had found ③ a cold weather day.", "정답 ③", "cold > hot"}),
       "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\nThe boy was happy because he had found a hot weather day."},
      {"vocabulary with lettered marks",
       lines({"30.", "We (a) saw it, and (b) gave a big cheer to them.", "정답 2", "big -> small"}),
       "30.\nWe saw it, and gave a small cheer to them."},
      {"irrelevant sentence",
       lines({"35. 다음 글에서 전체 흐름과 관계 없는 문장은?", "Intro. ① One. ② Two. ③ Off topic. ④ Four. ⑤ Five.",
              "정답 ③"}),
       "35. 다음 글에서 전체 흐름과 관계 없는 문장은?\nIntro. One. Two. Four. Five."},
      {"irrelevant sentence, the fifth",
       lines(
           {"35. 다음 글에서 전체 흐름과 관계 없는 문장은?", "Intro. ① One. ② Two. ③ Three. ④ Four. ⑤ Off.", "정답 5"}),
       "35. 다음 글에서 전체 흐름과 관계 없는 문장은?\nIntro. One. Two. Three. Four."},
      {"summary drops the summary sentence",
       lines({"40. 다음 글의 내용을 한 문장으로 요약하고자 한다.", "Body text of the summary item.",
              "Thus, (A) leads to (B).", "정답 ①"}),
       "40. 다음 글의 내용을 한 문장으로 요약하고자 한다.\nBody text of the summary item."},
      {"41-42 set keeps the passage and the vocabulary item",
       lines({"41-42", "다음 글을 읽고, 물음에 답하시오.", "We (a) saw it and (b) gave a big cheer to (c) them all.",
              "문제1) 윗글의 제목으로 가장 적절한 것은?", "① A", "② B",
              "문제2) 밑줄 친 (a)~(e) 중에서 문맥상 낱말의 쓰임이 적절하지 않은 것은?", "정답 2", "big > small"}),
       "41-42\nWe saw it and gave a small cheer to them all."},
      {"43-45 set puts the parts in the answer's order",
       lines({"43-45", "다음 글을 읽고, 물음에 답하시오.", "(A)", "Start.", "(B)", "Bee.", "(C)", "Cee.", "(D)", "Dee.",
              "문제1) 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?",
              "① (B)-(D)-(C) ② (C)-(B)-(D)", "정답 ②",
              "문제2) 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?"}),
       "43-45\nStart.\nCee.\nBee.\nDee."},
      {"a plain titled section passes unchanged", lines({"20", "A passage with nothing to fill in at all."}),
       "20\nA passage with nothing to fill in at all."},
      {"no title and no marks: nothing", QStringLiteral("just some words"), "<unchanged>"},
  };
  // EXPECT rather than ASSERT: one failing type still lets the remaining types run, and the name
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(fill(c.text), c.expected) << c.name;
}

// Texts that hold more than one item, or seem to, with no title between them. Which answer belongs
// to which passage can't be told, so the expected outcome is a warning that names the kind of
// item, not a text filled by guesswork.
TEST(AnswerFill, SeveralItemsThatCannotBeToldApartWarn) {
  struct Case {
    const char* name;
    QString text;
    // A fragment of the message, searched for anywhere in it. The first row expects the general
    // sentence about items without a title, the other rows the kind that was found twice, so a
    // warning raised for the wrong reason fails as well.
    const char* kind;
  };
  // The first text mixes a blank with an insertion slot, so no single kind can be named. The
  // grammar text has one marked sentence and one answer; what sets it apart from the grammar items
  // that do get filled is the missing title and the second correction line. The order text repeats
  // its three labels on seven lines.
  const std::vector<Case> cases{
      {"untitled kinds", lines({"A passage with ___ and more words.", "① a", "Another ( ① ) passage here.", "정답 1"}),
       "제목이 없는 채로 2개 이상의 문제가 인식되었습니다."},
      {"blanks", lines({"First ___ passage goes here.", "① a", "② b", "Second ___ passage here.", "① c", "② d"}),
       "빈칸추론 문제가 2개 이상"},
      {"insertions", lines({"Given one.", "One (①) two (②).", "More (①) text."}), "삽입 문제가 2개 이상"},
      {"grammar", lines({"The ① cat sat ② on the mat.", "정답 1", "cat > dog", "mat > rug"}),
       "어법/어휘 문제가 2개 이상"},
      {"orders",
       lines({"(A) a (B) b (C) c", "(A) a (B) b (C) c", "(A) a (B) b (C) c", "(A) a (B) b (C) c", "(A) a (B) b (C) c",
              "(A) a (B) b (C) c", "(A) a (B) b (C) c"}),
       "순서 문제가 2개 이상"},
  };
  for (const auto& c : cases) {
    const std::string got = fill(c.text);
    // With a start position of 0, rfind can match at index 0 or not at all, so this is a
    // starts-with test. Both checks print the text that came back, which shows what was filled in
    // if no warning was raised.
    EXPECT_EQ(got.rfind("<warning> ", 0), 0u) << c.name << ": " << got;
    EXPECT_NE(got.find(c.kind), std::string::npos) << c.name << ": " << got;
  }
}

// An item without an answer is treated differently by position. In the first text item 18 lacks
// one and item 19 follows, so no notice is expected; in the second, item 18 is the last section
// and the notice must appear. A numbered set whose blank can't be matched to a question is a
// separate matter, tested further down: it gets the notice even with another section behind it.
TEST(AnswerFill, MissingAnswerNoticeOnlyInTheLastSection) {
  const QString no_answer_first =
      lines({"18.", "Fill ___ here please.", "① x", "② y", "19.", "Other ___ text.", "① p", "② q", "정답 2"});
  const std::string first = fill(no_answer_first);
  EXPECT_EQ(first.find("정답이 발견되지 않았습니다"), std::string::npos) << first;
  // Guards against a pass for the wrong reason: the absence of the notice would also hold for an
  // unchanged text or some other warning. "정답 2" selects "② q", so finding "Other q text." proves
  // that the second section was really filled.
  EXPECT_NE(first.find("Other q text."), std::string::npos) << first;

  // The same item 18 as above, now with nothing behind it, so its position is the one thing that
  // differs.
  const QString no_answer_last = lines({"18.", "Fill ___ here please.", "① x", "② y"});
  EXPECT_NE(
      fill(no_answer_last).find("정답이 발견되지 않았습니다. 각 문제마다 지문 아래에 다음과 같이 정답을 적어주세요"),
      std::string::npos);
}

// "cold >" names the wrong phrase but gives nothing to put in its place. The expected text keeps
// "cold" and adds the notice about the missing correction; the phrase must not be replaced by an
// empty string.
TEST(AnswerFill, MissingCorrectionJoinsTheNotice) {
  const std::string out =
      fill(lines({"29.", "The boy ① was happy because he ② had found ③ a cold weather day.", "정답 ③", "cold >"}));
  // The searched text runs from the sentence into the notice with one space between them, so this
  // also fixes where the notice goes: on the passage's own line, directly after its full stop.
  EXPECT_NE(out.find("a cold weather day. 수정할 표현이 발견되지 않았습니다."), std::string::npos) << out;
}

// A grammar item with an answer but no correction line at all. The marks can still be removed, so
// the sentence is kept in its wrong form and the notice asks for the correction. The last case is
// the counterpart: a line of side-by-side options also contains ① to ⑤, and must not turn a
// reading item into a grammar item that asks for a correction.
TEST(AnswerFill, GrammarItemWithoutCorrectionLineKeepsItsSentence) {
  const char* title = "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?";
  const char* passage = "The boy ① was happy because he ② had found ③ a cold weather day.";
  // Starts with a space because the notice continues the passage's line. The comparison below is
  // exact, so this string has to match the message character for character.
  const std::string notice =
      " 수정할 표현이 발견되지 않았습니다. 어떤 표현을 어떻게 고쳐야 하는지 문재 아래에 다음과 같이 적어주세요.";
  struct Case {
    const char* name;
    QString text;
    std::string expected;
  };
  // In the second case the answer is given by ㅁ after the mark ③, without an answer line, and ㅁ
  // has to vanish along with the marks. In the third, item 30 has its own correction and is filled
  // from big to small, while the notice stays at the end of item 29. So this notice appears in a
  // section that isn't the last one, unlike the notice about a missing answer.
  const std::vector<Case> cases{
      {"the item alone", lines({title, passage, "정답 ③"}),
       std::string(title) + "\nThe boy was happy because he had found a cold weather day." + notice},
      {"the answer marked in the passage",
       lines({title, "The boy ① was happy because he ② had found ③ ㅁ a cold day."}),
       std::string(title) + "\nThe boy was happy because he had found a cold day." + notice},
      {"beside an item that has its correction",
       lines(
           {title, passage, "정답 ③", "30.", "We ① saw it, and ② gave a big cheer to them.", "정답 2", "big -> small"}),
       std::string(title) + "\nThe boy was happy because he had found a cold weather day." + notice +
           "\n30.\nWe saw it, and gave a small cheer to them."},
      // Options side by side start their line with ①: such an item stays plain.
      {"options side by side are no grammar item",
       lines({"20. 다음 글의 목적으로 가장 적절한 것은?", "The writer asks for a refund of the fee.",
              "① 요청 ② 감사 ③ 사과 ④ 거절 ⑤ 초대", "정답 ①"}),
       "20. 다음 글의 목적으로 가장 적절한 것은?\nThe writer asks for a refund of the fee."},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.text), c.expected) << c.name;
}

// Two edge cases of line filtering that have nothing else in common. The first fixes a known loss
// of a passage line; the second makes sure that cleared settings really switch the stem filter
// off.
TEST(AnswerFill, OptionLikePassageLineAndEmptyStemLists) {
  // A passage line starting with a digit 1-5 is taken for an option line.
  const std::string out = fill(lines({"18.", "3 people said ___ matters.", "① luck", "② time", "정답 ②"}));
  // The digit line stands directly after the title here. The printed-forms test below has lines
  // such as "3 million people visit the old city" further inside a passage, and there they must
  // survive, so a change to how option lines are recognised has to satisfy both.
  EXPECT_EQ(out.find("3 people"), std::string::npos) << out;
  // Both stem lists emptied: the stem filter drops nothing.
  AnswerFillSettings s = defaults();
  // Both lists have to be cleared, since the sentence is worded like a question stem and either
  // list could catch it. An empty list has to mean that nothing matches. If it were treated as one
  // empty entry, every line would match, because every text starts with and contains the empty
  // string.
  s.unwanted_prefixes.clear();
  s.unwanted_phrases.clear();
  EXPECT_EQ(fill(lines({"20", "다음 글의 요지로 가장 적절한 것은 무엇일까요 그것은"}), s),
            "20\n다음 글의 요지로 가장 적절한 것은 무엇일까요 그것은");
}

// User triggers make a line a title although it has none of the usual forms, and with a title the
// text below it is handled as an item: "정답 ②" puts "gap" into the blank. Triggers are given as one
// string with an entry per line.
TEST(AnswerFill, UserTitleTriggersOpenItems) {
  AnswerFillSettings s = defaults();
  // The newline at the end leaves an empty last entry, as happens when a user presses Enter after
  // typing. It must not act as a trigger: every line begins with an empty text, so the passage and
  // the options would open items of their own.
  s.title_triggers = QStringLiteral("Q1\n");
  EXPECT_EQ(fill(lines({"Q1 Title", "A text with a ___ to fill.", "① hole", "② gap", "정답 ②"}), s),
            "Q1 Title\nA text with a gap to fill.");
  // A lone number is a page number unless the user's triggers make it a title.
  s.title_triggers = QStringLiteral("7");
  // Both uses of a lone number are in one input. "7" is listed as a trigger and stays as the
  // title; "8" at the end isn't listed, and is absent from the expected text.
  EXPECT_EQ(fill(lines({"7", "A text with a ___ to fill.", "① hole", "② gap", "정답 ②", "8"}), s),
            "7\nA text with a gap to fill.");
}

}  // namespace
}  // namespace kestrin::intake

namespace kestrin::intake {
namespace {

// Each stem the mode removes: written on a line of its own, or after the item's title (or other
// text) on the same line, as papers print it, and with the "[3점]" of a 3-point item after it. All
// forms give the same, right result.
TEST(AnswerFill, AStemOnTheTitleLineGivesTheSameResultAsOnItsOwnLine) {
  // The second round adds the Korean "[3점]", worth three points, to the end of the stems. The
  // expected strings are the same in both rounds, so the suffix has to go together with the stem
  // and leave nothing behind.
  for (const std::string points : {"", " [3점]"}) {
    const std::string insertion_text =
        "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오." + points;
    const std::string reading_text = "다음 글을 읽고, 물음에 답하시오." + points;
    const std::string order_text = "주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?" + points;
    // The pointers refer to the three strings above, which are const and live until the end of
    // this round. The lambdas capture the pointers by reference and are called in this same loop
    // body, so none of them outlives the text it reads.
    const char* insertion_stem = insertion_text.c_str();
    const char* reading_stem = reading_text.c_str();
    const char* order_stem = order_text.c_str();
    // Builds the same item in two layouts that differ in a single character: after "38." comes
    // either a line break or a space, then the stem. The body below is shared, so a difference in
    // the result can come from nowhere but the place of the stem. Answer ③ moves "As a result, the
    // town began to grow quickly." between the sentence about the factories and "Within twenty
    // years".
    const auto insertion = [&](bool alone) {
      const QString head =
          alone ? lines({"38.", insertion_stem}) : QStringLiteral("38. ") + QString::fromUtf8(insertion_stem);
      return head + QLatin1Char('\n') +
             lines({"As a result, the town began to grow quickly.",
                    "In the early 1800s, the place was a small village. ( ① ) Then a railway reached the valley. ( ② ) "
                    "Factories drew workers from the countryside. ( ③ ) Within twenty years, the population tripled. "
                    "( ④ ) Today, it is the largest town of the region. ( ⑤ )",
                    "정답 ③"});
    };
    // The same pair of layouts with "[문제]" in place of an item number, so that finding the stem
    // behind a title doesn't depend on the title being a number.
    const auto untitled_insertion = [&](bool alone) {
      const QString head =
          alone ? lines({"[문제]", insertion_stem}) : QStringLiteral("[문제] ") + QString::fromUtf8(insertion_stem);
      return head + QLatin1Char('\n') +
             lines({"Given.", "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"});
    };
    // Question 1 has options of its own, "① A" and "② B", while the answer and correction belong
    // to question 2. "정답 2" must therefore be read as the mark (b) in the passage, where "big"
    // becomes "small", and not as option ② of the first question.
    const auto set_41 = [&](bool alone) {
      const QString head =
          alone ? lines({"41-42", reading_stem}) : QStringLiteral("41-42 ") + QString::fromUtf8(reading_stem);
      return head + QLatin1Char('\n') +
             lines({"We (a) saw it and (b) gave a big cheer to (c) them all.",
                    "문제1) 윗글의 제목으로 가장 적절한 것은?", "① A", "② B",
                    "문제2) 밑줄 친 (a)~(e) 중에서 문맥상 낱말의 쓰임이 적절하지 않은 것은?", "정답 2", "big > small"});
    };
    // Two stems can move independently here: the reading stem relative to the title, and the order
    // stem relative to the text of part (D). Both flags true is the plain layout; the cases below
    // change one flag at a time, so that a failure points at one stem.
    const auto set_43 = [&](bool reading_alone, bool order_alone) {
      // When the order stem is run on, "Dee." shares its line with the marker and the question.
      // That line can't be dropped as a whole: the cut has to come after "Dee.", or the last part
      // of the passage would be lost.
      const QString head =
          reading_alone ? lines({"43-45", reading_stem}) : QStringLiteral("43-45 ") + QString::fromUtf8(reading_stem);
      // The sub-question's stem after its "문제1)", or run on after the last part's text.
      const QString last_part = order_alone ? QStringLiteral("Dee.\n문제1) ") + QString::fromUtf8(order_stem)
                                            : QStringLiteral("Dee. 문제1) ") + QString::fromUtf8(order_stem);
      // Option ② reads (C)-(B)-(D), and (A) is the fixed beginning, so the result is Start, Cee,
      // Bee, Dee in both layouts. Question 2 has no answer here, and the expected text carries no
      // notice about that.
      return head + QLatin1Char('\n') + lines({"(A)", "Start.", "(B)", "Bee.", "(C)", "Cee.", "(D)"}) +
             QLatin1Char('\n') + last_part + QLatin1Char('\n') +
             lines({"① (B)-(D)-(C) ② (C)-(B)-(D)", "정답 ②",
                    "문제2) 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?"});
    };
    struct Case {
      // A label for the failure message, not the stem's own text; it also tells the two cases of
      // the 43-45 set apart.
      const char* stem;
      QString alone, on_title_line;
      std::string expected;
    };
    // Five cases in two layouts and two rounds make twenty comparisons. The last two rows share
    // their plain form and differ in the second one: the first joins the reading stem to the
    // title, the second joins the order stem to "Dee.". For that last row, "on_title_line" means
    // the line of the last part rather than that of the title.
    const std::vector<Case> cases{
        {"insertion, numbered item", insertion(true), insertion(false),
         "38.\nIn the early 1800s, the place was a small village. Then a railway reached the valley. Factories drew "
         "workers from the countryside. As a result, the town began to grow quickly. Within twenty years, the "
         "population tripled. Today, it is the largest town of the region."},
        {"insertion, \"[문제]\"", untitled_insertion(true), untitled_insertion(false),
         "[문제]\nOne. Two. Three. Given. Four. Five. Six."},
        {"the 41-42 set's reading stem", set_41(true), set_41(false),
         "41-42\nWe saw it and gave a small cheer to them all."},
        {"the 43-45 set's reading stem", set_43(true, true), set_43(false, true), "43-45\nStart.\nCee.\nBee.\nDee."},
        {"the 43-45 set's order stem", set_43(true, true), set_43(true, false), "43-45\nStart.\nCee.\nBee.\nDee."},
    };
    for (const auto& c : cases) {
      // Both layouts are compared with the expected text and not with each other, since two
      // results that are wrong in the same way would otherwise pass.
      EXPECT_EQ(fill(c.alone), c.expected) << c.stem << points << ", on its own line";
      EXPECT_EQ(fill(c.on_title_line), c.expected) << c.stem << points << ", on the title line";
    }
  }
}

// A paper of several item types, as composed text and as decomposed text (copied from some PDF
// viewers): both give the same composed result.
TEST(AnswerFill, DecomposedKoreanGivesTheComposedResult) {
  // Four item types in one paper, so that titles, stems, answer lines and the Korean words in them
  // all have to be recognised in both encodings. The item numbers run 29, 35, 36, 31, which also
  // shows that sections keep their place in the input and aren't sorted by number.
  const QString paper = lines({
      "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
      "Many of us ① believe that we ② are good at ③ judge other people.",
      "정답 ③",
      "judge > judging",
      "35. 다음 글에서 전체 흐름과 관계 없는 문장은?",
      "Intro. ① One. ② Two. ③ Off topic. ④ Four. ⑤ Five.",
      "정답 ③",
      "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.",
      "Lead.",
      "(A) Part A.",
      "(B) Part B.",
      "(C) Part C.",
      "① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A) ④ (C)-(A)-(B) ⑤ (C)-(B)-(A)",
      "정답 ②",
      "31. 다음 빈칸에 들어갈 말로 가장 적절한 것은?",
      "People think that ________ is important.",
      "① money",
      "② luck",
      "③ effort",
      "④ talent",
      "⑤ time",
      "정답 ③",
  });
  // Composed text is expected for both inputs. The sections follow one another with a single line
  // break and no empty line.
  const std::string expected =
      "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\nMany of us believe that we are good at judging other people.\n"
      "35. 다음 글에서 전체 흐름과 관계 없는 문장은?\nIntro. One. Two. Four. Five.\n"
      "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.\nLead. Part B. Part A. Part C.\n"
      "31. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nPeople think that effort is important.";
  // Form D splits a Korean syllable into its letters: "정", one character when composed, becomes
  // three. A plain search for "정답" then finds nothing, although both texts look alike on screen.
  // Circled numbers such as ③ aren't changed by this form, so the marks are the same in both
  // inputs.
  const QString decomposed = paper.normalized(QString::NormalizationForm_D);
  // Makes sure the second input really differs. If the paper held nothing to decompose, the
  // "decomposed" check below would just repeat the first one.
  ASSERT_NE(decomposed, paper);
  EXPECT_EQ(fill(paper), expected) << "composed";
  EXPECT_EQ(fill(decomposed), expected) << "decomposed";
  // Lists typed (or pasted) decomposed match composed text too.
  AnswerFillSettings s = defaults();
  // The reverse direction: the settings are decomposed and the text is composed. The prefix list
  // is replaced by this one entry, so the line "참고 줄" can be matched by no other prefix, and the
  // trigger "[문항]" has to open the item. If either side were left as typed, the two would not
  // compare equal.
  s.unwanted_prefixes = {QStringLiteral("참고").normalized(QString::NormalizationForm_D)};
  s.title_triggers = QStringLiteral("[문항]").normalized(QString::NormalizationForm_D);
  // The expected text shows both settings at work: "[문항] 제목" is kept as the title and "참고 줄" is
  // gone, while the blank is filled with option ②.
  EXPECT_EQ(fill(lines({"[문항] 제목", "참고 줄", "A text with a ___ to fill.", "① hole", "② gap", "정답 ②"}), s),
            "[문항] 제목\nA text with a gap to fill.");
}

}  // namespace
}  // namespace kestrin::intake

namespace kestrin::intake {
namespace {

const char* kOrderTitle = "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.";
// The five orders side by side on one line, as the key to an order item. An answer is looked up
// here: ② gives (B)-(A)-(C) and ⑤ gives (C)-(B)-(A), the two used below. Most labels in this line
// are the same as those that open the parts, so it must not be read as more passage text.
const char* kOrderOptions = "① (A)-(C)-(B) ② (B)-(A)-(C) ③ (B)-(C)-(A) ④ (C)-(A)-(B) ⑤ (C)-(B)-(A)";
const char* kInsertionStem = "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.";
// Joined in two ways in the expected strings. After an order item, an insertion item or a set it
// follows an empty line; after a grammar item it continues the passage's line behind one space.
// The tidy forms are compared exactly, so the difference counts there.
const char* kNoAnswer = "정답이 발견되지 않았습니다. 각 문제마다 지문 아래에 다음과 같이 정답을 적어주세요";

// Items as papers print them, each beside the tidy form of the same item: both give the same text,
// the words of the passage in their order, nothing lost and nothing of the options or stems.
TEST(AnswerFill, PrintedFormsGiveTheTidyFormsText) {
  // Reference input for several printed variants: each part on one line behind its label, then
  // options and answer. The answer has to stay the last line, because the case without an answer
  // cuts it off with section(0, -2).
  const QString tidy_order =
      lines({kOrderTitle, "Many towns once depended on a single factory.",
             "(A) This is why the town council began to look for new kinds of work.",
             "(B) When the factory closed, thousands of people lost their jobs at once.",
             "(C) Within ten years, small shops and studios filled the old buildings.", kOrderOptions, "정답 ②"});
  // The parts in the order of answer ②: the lead, then (B) about the closing, (A) about the
  // council and (C) about the studios. The printed order would be (A), (B), (C), so a text whose
  // parts weren't moved can't match.
  const std::string order_text =
      "Many towns once depended on a single factory. When the factory closed, thousands of people lost their jobs "
      "at once. This is why the town council began to look for new kinds of work. Within ten years, small shops and "
      "studios filled the old buildings.";
  const std::string no_answer = std::string("\n\n") + kNoAnswer;
  // Deliberately ends without an answer. One case uses it as it is and expects the given sentence
  // and all five slots to stay in place; another appends "정답 ③" and expects the sentence inserted.
  const QString tidy_insertion =
      lines({"38.", kInsertionStem, "Given.", "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six."});
  // The blank belongs to question 2, whose stem mentions it ("빈칸"), so "courage" from that
  // question's ③ goes in. Question 1 has an option and an answer too; taking those would put "A
  // Town That Rescued Itself" into the sentence.
  const QString tidy_set =
      lines({"[41~42] 다음 글을 읽고, 물음에 답하시오.",
             "The town did not wait for help. What saved it was not money from outside but the "
             "________ of its own people.",
             "문제1) 윗글의 제목으로 가장 적절한 것은?", "① Money from Outside", "② A Town That Rescued Itself",
             "③ Jobs for All", "정답 ②", "문제2) 윗글의 빈칸에 들어갈 말로 가장 적절한 것은?", "① luck", "② patience",
             "③ courage", "정답 ③"});
  const std::string set_text =
      "[41~42]\nThe town did not wait for help. What saved it was not money from outside but the courage of its own "
      "people.";
  // The same set with its questions numbered 41 and 42 in place of the "문제1)" markers. It stops
  // before any answer, and question 42 is kept apart below, so that the cases can put the answers
  // after each question or all on one line at the end. The case that asks the blank question first
  // spells out its own passage and question 41.
  const QString printed_questions =
      lines({"[41~42] 다음 글을 읽고, 물음에 답하시오.",
             "The town did not wait for help. What saved it was not money from outside but the ________ of its own "
             "people.",
             "41. 윗글의 제목으로 가장 적절한 것은?", "① Money from Outside", "② A Town That Rescued Itself",
             "③ Jobs for All"});
  const QString printed_blank_question =
      lines({"42. 윗글의 빈칸에 들어갈 말로 가장 적절한 것은?", "① luck", "② patience", "③ courage"});
  const QString tidy_long =
      lines({"43-45", "다음 글을 읽고, 물음에 답하시오.", "(A)", "Start.", "(B)", "Bee.", "(C)", "Cee.", "(D)", "Dee.",
             "문제1) 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?",
             "① (B)-(D)-(C) ② (C)-(B)-(D)", "정답 ②",
             "문제2) 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?"});
  // Several cases are made from this text by replacing "41-42" or the "문제1) " markers, or by
  // removing "\nbig > small". QString's replace and remove do nothing when the pattern isn't
  // found, so a change of wording here would leave such a case testing the unmodified text without
  // any error.
  const QString tidy_vocabulary_set =
      lines({"41-42", "다음 글을 읽고, 물음에 답하시오.", "We (a) saw it and (b) gave a big cheer to (c) them all.",
             "문제1) 윗글의 제목으로 가장 적절한 것은?", "① A", "② B",
             "문제2) 밑줄 친 (a)~(e) 중에서 문맥상 낱말의 쓰임이 적절하지 않은 것은?", "정답 2", "big > small"});
  const char* grammar_title = "29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?";
  // The numbers are chosen for where a line may break. At the start of a line, "25" resembles an
  // item or page number, and "18.5" begins just like the title "18."; the printed form breaks
  // before 1847, 25 and 18.5 to check that the passage isn't split there.
  const char* topic_text =
      "Trains changed the way people thought about time. By 1847, British railways kept one clock for the whole "
      "country, and 25 cities set their towers by it. Before that, a trip of 18.5 hours could cross a dozen local "
      "times.";
  // Carries ① to ⑤ in front of whole sentences and also has the digits 3 and 2 inside them. The
  // printed form breaks its lines before those digits, so a line starting with "3 countries" must
  // not pass for option 3.
  const char* chart_printed =
      "The graph shows how many hours a week teenagers in 25 countries spent online in 2020. ① On average, they spent "
      "18.5 hours a week online. ② Teenagers in 3 countries spent more than 30 hours. ③ Girls spent more time online "
      "than boys. ④ Only 2 countries had fewer than 10 hours. ⑤ The youngest group spent the least time.";
  // Derived from the printed text so that the two can't drift apart. The pattern takes the space
  // before a mark together with the mark: "2020. ① On average" becomes "2020. On average", with a
  // single space left between the sentences.
  const std::string chart_text =
      QString::fromUtf8(chart_printed).remove(QRegularExpression(QStringLiteral(" [①②③④⑤]"))).toStdString();
  // The figures 3 and 2 lie in the range of option numbers. When wrapped, "3 million people" and
  // "2 years after" open lines of the passage while the real options start with circled numbers,
  // so the answer ② has to lead to "history" and not to the line starting with 2.
  const char* blank_text =
      "Every year about 3 million people visit the old city, yet few of them notice its ________. The walls were "
      "built 2 years after the great fire.";
  // The last slot stands after the final sentence, so nothing follows ⑤. One line of the printed
  // form starts with "1835. ( ② )", a number and a full stop as in an item title, and another with
  // "20 years".
  const char* insertion_printed =
      "In the early 1800s, the place was a small village. ( ① ) Then a railway reached the valley in 1835. ( ② ) "
      "Factories drew workers from the countryside. ( ③ ) Within 20 years, the population tripled. ( ④ ) Today, it "
      "is the largest town of the region. ( ⑤ )";
  const std::string insertion_text =
      "38.\nIn the early 1800s, the place was a small village. Then a railway reached the valley in 1835. Factories "
      "drew workers from the countryside. As a result, the town began to grow quickly. Within 20 years, the "
      "population tripled. Today, it is the largest town of the region.";
  // The corrected text, with "tagged". The printed input has "tagging", in one case split as
  // "tag-" and "ging" over two lines, so the word must be joined before the correction "tagging >
  // tagged" can find it.
  const char* farm_text =
      "Having grown up on a farm, Mina knew every animal by name. The calves, tagged with bright labels, ran to the "
      "gate whenever she called.";
  const char* art_printed = "Great art does not tell everything. It leaves ________ to complete in their own way.";
  // The title itself names (A) and (B), the labels that order items use for their parts, so these
  // labels alone must not make this an order item.
  const char* kSummaryTitle = "40. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?";
  const std::string no_correction =
      " 수정할 표현이 발견되지 않았습니다. 어떤 표현을 어떻게 고쳐야 하는지 문재 아래에 다음과 같이 적어주세요.";
  // A printed form, the tidy form of the same item and the text both must give. An empty tidy form
  // means that there is no second input for that row, and its check is skipped.
  struct Case {
    const char* name;
    QString printed, tidy;
    std::string expected;
  };
  // The rows cover what copying from a paper does to a text: lines broken anywhere, words split at
  // a hyphen, labels alone on a line or glued to their text, page headers between lines, and
  // answers collected at the end. A hyphen at a line end is ambiguous: "com-" and "fortable" join
  // into "comfortable", but "well-" and "known" keep theirs, and that same text has "well-known"
  // unbroken earlier. In an answer table, "38 ③ 39 ②" gives each section the answer behind its own
  // number.
  const std::vector<Case> cases{
      {"three-part order, parts wrapped over lines",
       lines({kOrderTitle, "Many towns once depended on a", "single factory.", "(A) This is why the town council",
              "began to look for new", "kinds of work.", "(B) When the factory closed, thousands",
              "of people lost their jobs at once.", "(C) Within ten years, small shops and",
              "studios filled the old buildings.", kOrderOptions, "정답 ②"}),
       tidy_order, std::string(kOrderTitle) + "\n" + order_text},
      {"three-part order, each label alone on its line",
       lines({kOrderTitle, "Many towns once depended on a single factory.", "(A)",
              "This is why the town council began to look for new kinds of work.", "(B)",
              "When the factory closed, thousands of people lost their jobs at once.", "(C)",
              "Within ten years, small shops and studios filled the old buildings.", kOrderOptions, "정답 ②"}),
       tidy_order, std::string(kOrderTitle) + "\n" + order_text},
      {"three-part order, labels run on to their text",
       lines({kOrderTitle, "Many towns once depended on a single factory.",
              "(A)This is why the town council began to look for new kinds of work.",
              "(B)When the factory closed, thousands of people lost their jobs at once.",
              "(C)Within ten years, small shops and studios filled the old buildings.", kOrderOptions, "정답 ②"}),
       tidy_order, std::string(kOrderTitle) + "\n" + order_text},
      {"three-part order without an answer keeps the printed order",
       lines({kOrderTitle, "Many towns once depended on a single factory.", "(A)", "This is why the town council",
              "began to look for new kinds of work.", "(B) When the factory closed, thousands of people",
              "lost their jobs at once.", "(C) Within ten years, small shops and studios filled the old buildings.",
              kOrderOptions}),
       tidy_order.section(QLatin1Char('\n'), 0, -2),
       std::string(kOrderTitle) +
           "\nMany towns once depended on a single factory. This is why the town council began to look for new kinds "
           "of work. When the factory closed, thousands of people lost their jobs at once. Within ten years, small "
           "shops and studios filled the old buildings." +
           no_answer},
      {"insertion without an answer keeps its given sentence and slots",
       lines({"38. 글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오. [3점]", "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six."}),
       tidy_insertion, "38.\nGiven.\nOne. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six." + no_answer},
      {"insertion, the passage wrapped at its slots",
       lines({"38.", kInsertionStem, "Given.", "One. ( ① )", "Two. ( ② ) Three. ( ③ )", "Four. ( ④ ) Five.",
              "( ⑤ ) Six.", "정답 ③"}),
       tidy_insertion + QStringLiteral("\n정답 ③"), "38.\nOne. Two. Three. Given. Four. Five. Six."},
      {"3-point insertion stem on its own line",
       lines({"39.", "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오. [3점]", "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       lines({"39.", kInsertionStem, "Given.", "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.",
              "정답 ③"}),
       "39.\nOne. Two. Three. Given. Four. Five. Six."},
      {"four-part order without an answer keeps the printed order", tidy_long.section(QLatin1Char('\n'), 0, 10),
       QString(), "43-45\nStart.\nBee.\nCee.\nDee." + no_answer},
      {"[41~42] set with its questions numbered as printed",
       printed_questions + QStringLiteral("\n정답 ②\n") + printed_blank_question + QStringLiteral("\n정답 ③"), tidy_set,
       set_text},
      {"[41~42] set as printed, the answers on one line",
       printed_questions + QLatin1Char('\n') + printed_blank_question + QStringLiteral("\n정답 41 ② 42 ③"), tidy_set,
       set_text},
      {"[41~42] set as printed, the blank question first",
       lines({"[41~42] 다음 글을 읽고, 물음에 답하시오.",
              "The town did not wait for help. What saved it was not money from outside but the ________ of its own "
              "people."}) +
           QLatin1Char('\n') + printed_blank_question + QStringLiteral("\n정답 ③\n") +
           lines({"41. 윗글의 제목으로 가장 적절한 것은?", "① Money from Outside", "② A Town That Rescued Itself",
                  "정답 ②"}),
       tidy_set, set_text},
      {"[41~42] vocabulary set keeps its title's brackets",
       QString(tidy_vocabulary_set).replace(QStringLiteral("41-42"), QStringLiteral("[41~42]")), QString(),
       "[41~42]\nWe saw it and gave a small cheer to them all."},
      {"43-45 set with its questions numbered as printed",
       lines({"[43~45] 다음 글을 읽고, 물음에 답하시오.", "(A)", "Start.", "(B)", "Bee.", "(C)", "Cee.", "(D)", "Dee.",
              "43. 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?",
              "① (B)-(D)-(C) ② (C)-(B)-(D)", "44. 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?",
              "① (a) ② (b) ③ (c)", "45. 윗글에 관한 내용으로 적절하지 않은 것은?", "① Bee came first.",
              "정답 43 ② 44 ③ 45 ①"}),
       QString(tidy_long).replace(QStringLiteral("43-45"), QStringLiteral("[43~45]")),
       "[43~45]\nStart.\nCee.\nBee.\nDee."},
      {"43-45 set, the markers alone on their lines",
       QString(tidy_long)
           .replace(QStringLiteral("문제1) "), QStringLiteral("문제1)\n"))
           .replace(QStringLiteral("문제2) "), QStringLiteral("문제2)\n")),
       tidy_long, "43-45\nStart.\nCee.\nBee.\nDee."},
      {"41-42 set, the markers alone on their lines",
       QString(tidy_vocabulary_set)
           .replace(QStringLiteral("문제1) "), QStringLiteral("문제1)\n"))
           .replace(QStringLiteral("문제2) "), QStringLiteral("문제2)\n")),
       tidy_vocabulary_set, "41-42\nWe saw it and gave a small cheer to them all."},
      {"grammar item marked ⓐ-ⓔ",
       lines(
           {grammar_title, "The boy ⓐ was happy because he ⓑ had found ⓒ a cold weather day.", "정답 ③", "cold > hot"}),
       lines(
           {grammar_title, "The boy ① was happy because he ② had found ③ a cold weather day.", "정답 ③", "cold > hot"}),
       std::string(grammar_title) + "\nThe boy was happy because he had found a hot weather day."},
      // Papers as a PDF viewer copies them: lines wrapped anywhere (before a year, a figure or a
      // digit 1-5), words split by a hyphen, page furniture, answer tables, stems on their own line.
      {"topic item, wrapped lines start with a year and figures",
       lines({"23. 다음 글의 주제로 가장 적절한 것은?", "Trains changed the way people thought about time. By",
              "1847, British railways kept one clock for the whole country, and",
              "25 cities set their towers by it. Before that, a trip of",
              "18.5 hours could cross a dozen local times.", "① 시간의 표준화", "② 철도의 역사", "③ 도시의 성장",
              "정답 ①"}),
       lines({"23. 다음 글의 주제로 가장 적절한 것은?", topic_text, "① 시간의 표준화", "② 철도의 역사",
              "③ 도시의 성장", "정답 ①"}),
       std::string("23. 다음 글의 주제로 가장 적절한 것은?\n") + topic_text},
      {"chart item, wrapped lines start with figures",
       lines({"25. 다음 도표의 내용과 일치하지 않는 것은?", "The graph shows how many hours a week teenagers in",
              "25 countries spent online in 2020. ① On average, they spent",
              "18.5 hours a week online. ② Teenagers in",
              "3 countries spent more than 30 hours. ③ Girls spent more time online than boys. ④ Only",
              "2 countries had fewer than 10 hours. ⑤ The youngest group spent the least time.", "정답 ④"}),
       lines({"25. 다음 도표의 내용과 일치하지 않는 것은?", chart_printed, "정답 ④"}),
       std::string("25. 다음 도표의 내용과 일치하지 않는 것은?\n") + chart_text},
      {"blank item, wrapped lines start with 3 and 2",
       lines({kBlankTitle, "Every year about", "3 million people visit the old city, yet few of them notice its",
              "________. The walls were built", "2 years after the great fire.", "① money", "② history",
              "③ silence", "④ noise", "⑤ size", "정답 ②"}),
       lines({kBlankTitle, blank_text, "① money", "② history", "③ silence", "④ noise", "⑤ size", "정답 ②"}),
       std::string(kBlankTitle) + "\n" + QString::fromUtf8(blank_text).replace(QStringLiteral("________"), QStringLiteral("history")).toStdString()},
      {"lines after a sentence end start with a year and with 3",
       lines({kBlankTitle, "Trains changed the way people thought about time.",
              "1847 was the year British railways agreed to keep one clock for", "the whole country.",
              "3 million people still visit the old stations, yet few notice their", "________.", "① money",
              "② history", "③ silence", "정답 ②"}),
       lines({kBlankTitle,
              "Trains changed the way people thought about time. 1847 was the year British railways agreed to keep "
              "one clock for the whole country. 3 million people still visit the old stations, yet few notice their "
              "________.",
              "① money", "② history", "③ silence", "정답 ②"}),
       std::string(kBlankTitle) +
           "\nTrains changed the way people thought about time. 1847 was the year British railways agreed to keep one "
           "clock for the whole country. 3 million people still visit the old stations, yet few notice their "
           "history."},
      {"grammar item without its answer, its passage starting with ①",
       lines({"29.", "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
              "① Having grown up on a farm, Mina ② knew every animal by name. The calves, ③ tagging with bright",
              "labels, ④ ran to the gate ⑤ whenever she called."}),
       lines({"29.", "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
              "① Having grown up on a farm, Mina ② knew every animal by name. The calves, ③ tagging with bright "
              "labels, ④ ran to the gate ⑤ whenever she called."}),
       "29.\nHaving grown up on a farm, Mina knew every animal by name. The calves, tagging with bright labels, ran "
       "to the gate whenever she called. " + std::string(kNoAnswer)},
      {"three-part order, a part's lines start with numbers",
       lines({kOrderTitle, "The town had one school for 200 children.", "(A) Within",
              "20 years, the new school had grown to", "900 pupils.",
              "(B) So in 1950 the council built a second school by the river.", "(C) But by",
              "1948 the number of children had more than doubled.", kOrderOptions, "정답 ⑤"}),
       lines({kOrderTitle, "The town had one school for 200 children.",
              "(A) Within 20 years, the new school had grown to 900 pupils.",
              "(B) So in 1950 the council built a second school by the river.",
              "(C) But by 1948 the number of children had more than doubled.", kOrderOptions, "정답 ⑤"}),
       std::string(kOrderTitle) +
           "\nThe town had one school for 200 children. But by 1948 the number of children had more than doubled. So "
           "in 1950 the council built a second school by the river. Within 20 years, the new school had grown to 900 "
           "pupils."},
      {"insertion, wrapped lines start with numbers",
       lines({"38.", kInsertionStem, "As a result, the town began to grow quickly.",
              "In the early 1800s, the place was a small village. ( ① ) Then a railway reached the valley in",
              "1835. ( ② ) Factories drew workers from the countryside. ( ③ ) Within",
              "20 years, the population tripled. ( ④ ) Today, it is the largest town of the region. ( ⑤ )", "정답 ③"}),
       lines({"38.", kInsertionStem, "As a result, the town began to grow quickly.", insertion_printed, "정답 ③"}),
       insertion_text},
      {"grammar item, its stem alone and its passage starting with its first mark",
       lines({"29.", "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은? [3점]",
              "ⓐ Having grown up on a farm, Mina ⓑ knew every animal by", "name. The calves, ⓒ tag-",
              "ging with bright labels, ⓓ ran to the gate ⓔ whenever she called.", "정답 ③", "tagging > tagged"}),
       lines({"29.", "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
              "ⓐ Having grown up on a farm, Mina ⓑ knew every animal by name. The calves, ⓒ tagging with bright "
              "labels, ⓓ ran to the gate ⓔ whenever she called.",
              "정답 ③", "tagging > tagged"}),
       std::string("29.\n") + farm_text},
      {"grammar item, its stem alone and its passage starting with ①",
       lines({"29.", "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
              "① Having grown up on a farm, Mina ② knew every animal by name. The calves, ③ tagging with bright",
              "labels, ④ ran to the gate ⑤ whenever she called.", "정답 ③", "tagging > tagged"}),
       QString(), std::string("29.\n") + farm_text},
      {"vocabulary item, its target split by a hyphen at a line end",
       lines({"30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?",
              "People who travel often ① adapt quickly. Still, they often feel ③ com-",
              "fortable in strange beds, and ④ sleep ⑤ badly at first.", "정답 ③", "comfortable > uncomfortable"}),
       lines({"30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?",
              "People who travel often ① adapt quickly. Still, they often feel ③ comfortable in strange beds, and ④ "
              "sleep ⑤ badly at first.",
              "정답 ③", "comfortable > uncomfortable"}),
       "30. 다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?\nPeople who travel often adapt "
       "quickly. Still, they often feel uncomfortable in strange beds, and sleep badly at first."},
      {"compounds split at their hyphen keep it where the text says so",
       lines({kBlankTitle, "A well-known writer once lived in this long-", "forgotten town. Her well-",
              "known garden, ________ for a century, still blooms.", "① ignored", "② loved", "정답 ②"}),
       lines({kBlankTitle,
              "A well-known writer once lived in this long-forgotten town. Her well-known garden, ________ for a "
              "century, still blooms.",
              "① ignored", "② loved", "정답 ②"}),
       std::string(kBlankTitle) +
           "\nA well-known writer once lived in this long-forgotten town. Her well-known garden, loved for a century, "
           "still blooms."},
      {"a copied paper with CR LF line ends, decomposed",
       lines({"23. 다음 글의 주제로 가장 적절한 것은?", "Trains changed the way people thought about time. By",
              "1847, British railways kept one clock for the whole country, and",
              "25 cities set their towers by it. Before that, a trip of",
              "18.5 hours could cross a dozen local times.", "① 시간의 표준화", "② 철도의 역사", "정답 ①"})
           .replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
           .normalized(QString::NormalizationForm_D),
       lines({"23. 다음 글의 주제로 가장 적절한 것은?", topic_text, "① 시간의 표준화", "② 철도의 역사", "정답 ①"}),
       std::string("23. 다음 글의 주제로 가장 적절한 것은?\n") + topic_text},
      {"blank item, its options wrapped",
       lines({"32. 다음 빈칸에 들어갈 말로 가장 적절한 것은?", art_printed, "① room for its", "viewers",
              "② answers for curious", "minds", "③ questions that take", "time", "④ colours that fade", "slowly",
              "⑤ lines that guide", "the eye", "정답 ①"}),
       lines({"32. 다음 빈칸에 들어갈 말로 가장 적절한 것은?", art_printed, "① room for its viewers",
              "② answers for curious minds", "③ questions that take time", "④ colours that fade slowly",
              "⑤ lines that guide the eye", "정답 ①"}),
       "32. 다음 빈칸에 들어갈 말로 가장 적절한 것은?\nGreat art does not tell everything. It leaves room for its "
       "viewers to complete in their own way."},
      {"[41~42] set as printed, its long options wrapped",
       printed_questions + QStringLiteral("\n정답 ②\n") +
           lines({"42. 윗글의 빈칸에 들어갈 말로 가장 적절한 것은?", "① luck that came from", "outside",
                  "② patience of the", "old leaders", "③ courage and hard", "work", "정답 ③"}),
       printed_questions + QStringLiteral("\n정답 ②\n") +
           lines({"42. 윗글의 빈칸에 들어갈 말로 가장 적절한 것은?", "① luck that came from outside",
                  "② patience of the old leaders", "③ courage and hard work", "정답 ③"}),
       "[41~42]\nThe town did not wait for help. What saved it was not money from outside but the courage and hard "
       "work of its own people."},
      {"insertion, the given sentence wrapped",
       lines({"38.", kInsertionStem, "As a result, the town, which had long been quiet, began",
              "to grow quickly.", "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       lines({"38.", kInsertionStem, "As a result, the town, which had long been quiet, began to grow quickly.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       "38.\nOne. Two. Three. As a result, the town, which had long been quiet, began to grow quickly. Four. Five. "
       "Six."},
      {"summary, the summary sentence wrapped below its arrow",
       lines({kSummaryTitle, "People often say they want interesting work. Yet when they choose",
              "a job, most of them pick the one that pays better.", "↓",
              "In short, people tend to value (A) more", "than (B) when they choose a job.", "(A) (B)",
              "① money ...... interest", "② interest ...... money", "정답 ①"}),
       lines({kSummaryTitle,
              "People often say they want interesting work. Yet when they choose a job, most of them pick the one "
              "that pays better.",
              "↓", "In short, people tend to value (A) more than (B) when they choose a job.", "(A) (B)",
              "① money ...... interest", "② interest ...... money", "정답 ①"}),
       std::string(kSummaryTitle) +
           "\nPeople often say they want interesting work. Yet when they choose a job, most of them pick the one that "
           "pays better."},
      {"blank item, a page header between its passage and its options",
       lines({kBlankTitle, "People think that ________ is", "4 영어 영역", "important for success.", "영어 영역 5",
              "① money", "② luck", "③ effort", "④ talent", "⑤ time", "정답 ③"}),
       lines({kBlankTitle, "People think that ________ is important for success.", "① money", "② luck", "③ effort",
              "④ talent", "⑤ time", "정답 ③"}),
       std::string(kBlankTitle) + "\nPeople think that effort is important for success."},
      {"page footer, number and copyright line between items",
       lines({"20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?", "Children learn best when they are allowed",
              "to make mistakes.", "① 실수", "② 칭찬", "정답 ①", "영어 영역", "3",
              "이 문제지에 관한 저작권은 출제 기관에 있습니다.", "21. 다음 글의 요지로 가장 적절한 것은?",
              "Small habits, kept every day, shape a life.", "① 습관", "② 운명", "정답 ①"}),
       lines({"20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?",
              "Children learn best when they are allowed to make mistakes.", "① 실수", "② 칭찬", "정답 ①",
              "21. 다음 글의 요지로 가장 적절한 것은?", "Small habits, kept every day, shape a life.", "① 습관",
              "② 운명", "정답 ①"}),
       "20. 다음 글에서 필자가 주장하는 바로 가장 적절한 것은?\nChildren learn best when they are allowed to make "
       "mistakes.\n21. 다음 글의 요지로 가장 적절한 것은?\nSmall habits, kept every day, shape a life."},
      {"an answer table on one line at the end",
       lines({"38.", kInsertionStem, "Given.", "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.",
              "39.", kInsertionStem, "Taken.", "Uno. ( ① ) Dos. ( ② ) Tres. ( ③ ) Cuatro. ( ④ ) Cinco. ( ⑤ ) Seis.",
              "정답표 38 ③ 39 ②"}),
       lines({"38.", kInsertionStem, "Given.", "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.",
              "정답 ③", "39.", kInsertionStem, "Taken.",
              "Uno. ( ① ) Dos. ( ② ) Tres. ( ③ ) Cuatro. ( ④ ) Cinco. ( ⑤ ) Seis.", "정답 ②"}),
       "38.\nOne. Two. Three. Given. Four. Five. Six.\n39.\nUno. Dos. Taken. Tres. Cuatro. Cinco. Seis."},
      {"an answer table in rows at the end",
       lines({"31.", "Success needs ___ and patience.", "① luck", "② money", "③ effort", "36.",
              "Many towns once depended on a single factory.", "(A) Part A.", "(B) Part B.", "(C) Part C.",
              kOrderOptions, "38.", kInsertionStem, "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답", "31 ③ 36 ②", "38 ③"}),
       lines({"31.", "Success needs ___ and patience.", "① luck", "② money", "③ effort", "정답 ③", "36.",
              "Many towns once depended on a single factory.", "(A) Part A.", "(B) Part B.", "(C) Part C.",
              kOrderOptions, "정답 ②", "38.", kInsertionStem, "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       "31.\nSuccess needs effort and patience.\n36.\nMany towns once depended on a single factory. Part B. Part A. "
       "Part C.\n38.\nOne. Two. Three. Given. Four. Five. Six."},
      {"[41~42] set as printed, the answers numbered in brackets",
       printed_questions + QLatin1Char('\n') + printed_blank_question + QStringLiteral("\n정답 (41) ② (42) ③"),
       tidy_set, set_text},
      {"short options side by side in a paper with slots",
       lines({"31.", "Old buildings need ________ more than new ones.", "① protecting ② rebuilding ③ forgetting",
              "④ measuring ⑤ isolating", "정답 ②", "38.", kInsertionStem, "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       lines({"31.", "Old buildings need ________ more than new ones.", "① protecting", "② rebuilding",
              "③ forgetting", "④ measuring", "⑤ isolating", "정답 ②", "38.", kInsertionStem, "Given.",
              "One. ( ① ) Two. ( ② ) Three. ( ③ ) Four. ( ④ ) Five. ( ⑤ ) Six.", "정답 ③"}),
       "31.\nOld buildings need rebuilding more than new ones.\n38.\nOne. Two. Three. Given. Four. Five. Six."},
      {"notice item, aligned with runs of spaces",
       lines({"27. Spring Book Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?", "Spring Book Fair",
              "Join us for a day of books and stories!", "Date:        Saturday, May 5",
              "Time:        10 a.m. - 6 p.m.", "Place:       City Library", "① It is held on a Saturday.",
              "② It ends at 6 p.m.", "③ It takes place in the library.", "④ It lasts two days.", "정답 ④"}),
       lines({"27. Spring Book Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?", "Spring Book Fair",
              "Join us for a day of books and stories!", "Date: Saturday, May 5", "Time: 10 a.m. - 6 p.m.",
              "Place: City Library", "① It is held on a Saturday.", "② It ends at 6 p.m.",
              "③ It takes place in the library.", "④ It lasts two days.", "정답 ④"}),
       "27. Spring Book Fair에 관한 다음 안내문의 내용과 일치하지 않는 것은?\nSpring Book Fair\nJoin us for a day of "
       "books and stories!\nDate: Saturday, May 5\nTime: 10 a.m. - 6 p.m.\nPlace: City Library"},
      {"grammar item marked (a)-(e) without its correction",
       lines({"30.", "다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?",
              "We (a) saw it, and (b) gave a big cheer to (c) them. The crowd (d) stayed (e)", "late.", "정답 ②"}),
       lines({"30.", "다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?",
              "We (a) saw it, and (b) gave a big cheer to (c) them. The crowd (d) stayed (e) late.", "정답 ②"}),
       std::string("30.\nWe saw it, and gave a big cheer to them. The crowd stayed late.") + no_correction},
      {"[41~42] vocabulary set as printed, without its correction",
       lines({"[41~42] 다음 글을 읽고, 물음에 답하시오.", "We (a) saw it and (b) gave a big cheer to (c) them all.",
              "41. 윗글의 제목으로 가장 적절한 것은?", "① A Cheer", "② A Game", "정답 ①",
              "42. 밑줄 친 (a)~(c) 중에서 문맥상 낱말의 쓰임이 적절하지 않은 것은?", "① (a) ② (b) ③ (c)", "정답 ②"}),
       QString(tidy_vocabulary_set)
           .replace(QStringLiteral("41-42"), QStringLiteral("[41~42]"))
           .remove(QStringLiteral("\nbig > small")),
       std::string("[41~42]\nWe saw it and gave a big cheer to them all.") + no_correction},
      {"mood item without an answer",
       lines({"19. 다음 글에 드러난 Mina의 심경 변화로 가장 적절한 것은?", "Mina waited at the gate for hours. When",
              "the bus finally came, her brother stepped out and waved.", "① nervous → relieved", "② bored → angry",
              "③ calm → sad", "④ happy → jealous", "⑤ proud → ashamed"}),
       lines({"19. 다음 글에 드러난 Mina의 심경 변화로 가장 적절한 것은?",
              "Mina waited at the gate for hours. When the bus finally came, her brother stepped out and waved.",
              "① nervous → relieved", "② bored → angry", "③ calm → sad", "④ happy → jealous", "⑤ proud → ashamed"}),
       "19. 다음 글에 드러난 Mina의 심경 변화로 가장 적절한 것은?\nMina waited at the gate for hours. When the bus "
       "finally came, her brother stepped out and waved."},
      {"chart, content and notice stems on their own line",
       lines({"25.", "다음 도표의 내용과 일치하지 않는 것은?", chart_printed, "정답 ④", "26.",
              "Marie Laurent에 관한 다음 글의 내용과 일치하지 않는 것은?", "Marie Laurent was born in a small port town.",
              "① 항구 도시에서 태어났다.", "정답 ①", "27.", "Spring Book Fair에 관한 다음 안내문의 내용과 일치하는 것은?",
              "Join us for a day of books and stories!", "① 토요일에 열린다.", "정답 ①"}),
       QString(), "25.\n" + chart_text + "\n26.\nMarie Laurent was born in a small port town.\n27.\nJoin us for a day of "
                  "books and stories!"},
  };
  // The printed form may keep a wrapped line's break where the tidy form has a space.
  const auto words = [](const std::string& s) {
    // Turns any run of white space into one space and drops it at the ends. A line break where a
    // space is expected is therefore accepted, but a lost word, a doubled word or a word split in
    // two still shows. Where lines break, and the empty line before a notice, are not checked
    // through this; the exact comparison of the tidy form covers them for rows that have one.
    return QString::fromStdString(s)
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
        .join(QLatin1Char(' '))
        .toStdString();
  };
  for (const auto& c : cases) {
    if (!c.tidy.isEmpty()) {
      // Exact, line breaks included. If this fails together with the printed check, the expected
      // text or the item type is the likely cause; if only the printed check fails, the layout is.
      EXPECT_EQ(fill(c.tidy), c.expected) << c.name << ", the tidy form";
    }
    const std::string printed = fill(c.printed);
    // Both sides go through the same folding, since the expected texts contain line breaks too.
    // The message shows the result before folding, so the real line breaks can be seen.
    EXPECT_EQ(words(printed), words(c.expected)) << c.name << ", as printed:\n" << printed;
  }
}

// A set whose numbered questions do not tell which one the blank answers: the blank stays, none
// of the options goes into it, and the item gets the notice though it is not the last one.
TEST(AnswerFill, PrintedSetThatCannotTellItsQuestionKeepsTheBlankWithTheNotice) {
  // Question 41 asks for a title and 42 for the main point; neither stem mentions a blank, unlike
  // question 42 of the set above. Both have ② as their answer, which would offer "Rescue" and
  // "courage" for the same gap, with nothing to decide between them. The "[문제]" section is there
  // so that the set isn't the last one.
  const std::string out = fill(lines(
      {"[41~42] 다음 글을 읽고, 물음에 답하시오.", "What saved it was not money but the ________ of its people.",
       "41. 윗글의 제목으로 가장 적절한 것은?", "① Money", "② Rescue", "정답 ②", "42. 윗글의 요지로 가장 적절한 것은?",
       "① luck", "② courage", "정답 ②", "[문제]", "A closing passage that stays as it is."}));
  // The comparison covers the whole text: the underscores are still there, no option is left over,
  // and the notice stands after an empty line inside its own section, before the closing passage
  // begins.
  EXPECT_EQ(out, "[41~42]\nWhat saved it was not money but the ________ of its people.\n\n" + std::string(kNoAnswer) +
                     "\n[문제]\nA closing passage that stays as it is.");
}

// A chart item numbers its sentences and has no correction: every sentence stays, without its
// numbers and without the notice a grammar item gets.
TEST(AnswerFill, ChartItemKeepsEverySentenceWithoutANotice) {
  // The marks stand both inside lines and at their start, where "② Watching videos" and "⑤
  // Drawing" look like option lines. The answer ④ names the sentence that doesn't fit the chart.
  // In an irrelevant-sentence item the sentence so named is removed; here it has to stay, as it is
  // part of the text being asked about.
  const QString chart =
      lines({"25. 다음 도표의 내용과 일치하지 않는 것은?",
             "The graph above shows how students spent their free time. ① Reading books was the most popular activity.",
             "② Watching videos came second. ③ Fewer students played sports than watched videos. ④ Cooking was more "
             "popular than reading.",
             "⑤ Drawing was the least popular activity.", "정답 ④"});
  // All six sentences on one line: the opening one and the five numbered ones, among them the one
  // about cooking that the answer points at.
  const std::string chart_text =
      "25. 다음 도표의 내용과 일치하지 않는 것은?\nThe graph above shows how students spent their free time. Reading "
      "books was the most popular activity. Watching videos came second. Fewer students played sports than watched "
      "videos. Cooking was more popular than reading. Drawing was the least popular activity.";
  EXPECT_EQ(fill(chart), chart_text) << "alone";
  // The chart item comes first, followed by a grammar item that has an answer but no correction.
  // The notice has to be decided for each section by itself: it belongs at the end of item 29, and
  // the chart text must equal the result it gave alone. The empty line between the two items in
  // the input becomes a single line break.
  EXPECT_EQ(
      fill(chart + QStringLiteral("\n\n29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\n"
                                  "The boy ① was happy because he ② had found ③ a cold weather day.\n정답 ③")),
      chart_text +
          "\n29. 다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\nThe boy was happy because he had found a cold weather "
          "day. 수정할 표현이 발견되지 않았습니다. 어떤 표현을 어떻게 고쳐야 하는지 문재 아래에 다음과 같이 "
          "적어주세요.")
      << "beside a grammar item that lacks its correction";
}

}  // namespace
}  // namespace kestrin::intake
