// The split of pasted exam text into preview rows, over the three modes and both number rules.
#include <gtest/gtest.h>

#include "intake/passage_split.hpp"
#include "text_lines.hpp"

namespace kestrin::intake {
namespace {

// Turns a result into one string so that whole splits can be compared at a glance. An error gives
// its tag instead of rows, and anything other than NotFound is shown as the first-passage error.
// Each row ends in " | ", the last one too, so expected texts must keep that tail.
std::string show(const SplitResult& r) {
  if (r.error != SplitError::None) return r.error == SplitError::NotFound ? "<not found>" : "<first passage>";
  std::string out;
  for (const auto& row : r.rows)
    out += (row.id + QStringLiteral(": ") + row.passage + QStringLiteral(" | ")).toStdString();
  return out;
}

// The group size is text because the setting is text, which lets a case pass a word such as
// "many".
struct SplitCase {
  const char* name;
  QString text;
  SplitMode mode;
  const char* words_per_group;
  const char* expected;
};

// Only the mode and the group size change from case to case; all other settings keep their
// defaults.
TEST(PassageSplit, WorkedSplitsGiveTheirRows) {
  const QString two = lines({"1", "A b c.", "D e f.", "2", "G h i."});
  // Groups of five: "A b c." has 3 words, too few, and "D e f." brings 6, which closes the group
  // as 1-2; the next line starts group 3. With 0 each line closes its own group. A passage that
  // gives one row gets no suffix, unless its heading appears twice. Text before the first number
  // joins that passage in whole mode and is an error in the others. A number line at the very end
  // gives no row, but one followed by another number line gives an empty row.
  const std::vector<SplitCase> cases{
      {"whole", two, SplitMode::Whole, "150", "1: A b c.\nD e f. | 2: G h i. | "},
      {"paragraphs", two, SplitMode::Paragraphs, "150", "1 (1): A b c. | 1 (2): D e f. | 2: G h i. | "},
      {"groups of five words", lines({"1", "A b c.", "D e f.", "G h."}), SplitMode::Groups, "5",
       "1 (1-2): A b c.\nD e f. | 1 (3): G h. | "},
      {"one-line passages", lines({"1", "A b c.", "2", "G h i."}), SplitMode::Groups, "150",
       "1: A b c. | 2: G h i. | "},
      {"intro in whole mode", lines({"Intro line.", "1", "A b c."}), SplitMode::Whole, "150",
       "1: Intro line.\nA b c. | "},
      {"intro in paragraph mode", lines({"Intro line.", "1", "A b c."}), SplitMode::Paragraphs, "150",
       "<first passage>"},
      {"intro in group mode", lines({"Intro line.", "1", "A b c."}), SplitMode::Groups, "150", "<first passage>"},
      {"M of zero: a group a line", lines({"1", "A b c.", "D e f."}), SplitMode::Groups, "0",
       "1 (1): A b c. | 1 (2): D e f. | "},
      {"M as text counts as 150", lines({"1", "A b c.", "D e f."}), SplitMode::Groups, "many",
       "1 (1-2): A b c.\nD e f. | "},
      {"number line followed by number line", lines({"1", "2", "A b."}), SplitMode::Whole, "150", "1:  | 2: A b. | "},
      {"last number line alone", lines({"1", "A b.", "2"}), SplitMode::Whole, "150", "1: A b. | "},
      {"same heading twice in paragraph mode", lines({"1", "A b.", "1", "C d."}), SplitMode::Paragraphs, "150",
       "1 (1): A b. | 1 (1): C d. | "},
      {"nothing but sentences", lines({"A b c.", "D e f."}), SplitMode::Whole, "150", "<not found>"},
  };
  for (const auto& c : cases) {
    // Fresh settings for each case, so nothing carries over from the one before.
    SplitSettings s;
    s.mode = c.mode;
    s.words_per_group = QString::fromUtf8(c.words_per_group);
    EXPECT_EQ(show(split_passages(c.text, s)), std::string(c.expected)) << c.name;
  }
}

// Follows one page through the cleaning and the split. The heading line, the arrow line and the
// blank line disappear, curly quotes become straight, and the form feed and the tab after 19 are
// gone from the rows.
TEST(PassageSplit, RealPastedExamPageBecomesOneRowPerItem) {
  const QString page = QString::fromUtf8(
      "2024학년도 3월 고1 전국연합학력평가\n"
      "18\n"
      "Dear Ms. Carter, I am writing to ask about the “summer reading” program.\n"
      "   → 다음 글의 목적으로 가장 적절한 것은?\n"
      "\n"
      "We hope you’ll consider it.\f\n"
      "19\t\n"
      "The crowd roared as the runner crossed the line first.\n");
  SplitSettings s;
  // The page's first line has four words and no end mark, short enough to pass for a number line.
  // This entry keeps it from becoming an item.
  s.extra_unwanted = QStringLiteral("2024");
  const SplitResult r = split_passages(page, s);
  ASSERT_EQ(r.error, SplitError::None);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].id, QStringLiteral("18"));
  EXPECT_EQ(
      r.rows[0].passage,
      QStringLiteral(
          "Dear Ms. Carter, I am writing to ask about the \"summer reading\" program.\nWe hope you'll consider it."));
  EXPECT_EQ(r.rows[1].id, QStringLiteral("19")) << "tabs go from ids in whole mode";
}

// A number line has fewer words than the limit and no ticked end mark. The default limit is 10, so
// ten words fail and nine pass. With a limit of 0 no line can have fewer words, so even "18"
// fails.
TEST(PassageSplit, TitleTestFollowsWordLimitAndTickedEndings) {
  SplitSettings s;
  EXPECT_TRUE(is_title(QStringLiteral("18"), s));
  EXPECT_TRUE(is_title(QStringLiteral("[18~20]"), s));
  EXPECT_FALSE(is_title(QStringLiteral("18."), s));
  EXPECT_FALSE(is_title(QStringLiteral("one two three four five six seven eight nine ten"), s));
  s.not_period = false;
  EXPECT_TRUE(is_title(QStringLiteral("18."), s));
  s.word_limit = QStringLiteral("0");
  EXPECT_FALSE(is_title(QStringLiteral("18"), s)) << "N of 0 makes no number line";
  s.word_limit = QStringLiteral("12.5");
  EXPECT_TRUE(is_title(QStringLiteral("a b c d e f g h i"), s)) << "12.5 falls back to 10";
}

// Under the automatic rule two lines go: the plain Hangul one and the one starting with 가). The
// second comes back once the manual rule lists its prefix.
TEST(PassageSplit, HangulFilterKeepsIndentedExceptedAndManualPrefixedLines) {
  SplitSettings s;
  s.drop_hangul = true;
  // The trailing newline leaves an empty last entry. It must not count as an exception, since
  // every line starts with an empty text and the filter would then drop nothing.
  s.hangul_exceptions = QStringLiteral("정답\n");
  const QString text = QString::fromUtf8("18\n다음 글의 목적\n  들여쓴 한글\n정답 ③\nEnglish line.\n가)수동");
  QStringList kept = prepare_lines(text, s);
  EXPECT_EQ(kept, (QStringList{QStringLiteral("18"), QStringLiteral("  들여쓴 한글"), QStringLiteral("정답 ③"),
                               QStringLiteral("English line.")}));
  s.rule = NumberRule::Manual;
  s.manual_prefixes = QStringLiteral("가)");
  EXPECT_TRUE(prepare_lines(text, s).contains(QStringLiteral("가)수동")));
}

// The hint gets no special treatment: it is one more prefix, and no line here starts with it.
// Whole mode then reports that nothing was found, while the other two modes stop at the first line
// because it belongs to no number.
TEST(PassageSplit, SideBoxHintIsReadAsAnEntry) {
  const QString text = lines({"1", "A b c.", "2", "D e f."});
  SplitSettings s;
  s.rule = NumberRule::Manual;
  s.manual_prefixes = QStringLiteral("대소문자 구분, 여러개 입력시 엔터로 구분");  // the box shows its hint
  s.mode = SplitMode::Whole;
  EXPECT_EQ(split_passages(text, s).error, SplitError::NotFound);
  s.mode = SplitMode::Paragraphs;
  EXPECT_EQ(split_passages(text, s).error, SplitError::FirstPassage);
  s.mode = SplitMode::Groups;
  EXPECT_EQ(split_passages(text, s).error, SplitError::FirstPassage);

  // The Hangul exception box showing its hint: the hint is the one exception.
  SplitSettings h;
  h.drop_hangul = true;
  // The first line starts with the hint and stays; the second is Hangul without an exception and
  // goes, which leaves one.
  h.hangul_exceptions = QStringLiteral("여러개 입력시 엔터로 구분");
  EXPECT_EQ(prepare_lines(QStringLiteral("여러개 입력시 엔터로 구분 이 줄은 남는다\n다른 줄"), h).size(), 1);
}

// With no prefixes listed, whole mode still finds both items, while the other modes meet text
// before any number line and report the first passage.
TEST(PassageSplit, ManualRuleWithEmptyListFallsBackOnlyInWholeMode) {
  const QString text = lines({"1", "A b c.", "2", "D e f."});
  SplitSettings s;
  s.rule = NumberRule::Manual;
  s.mode = SplitMode::Whole;
  EXPECT_EQ(split_passages(text, s).rows.size(), 2u);
  s.mode = SplitMode::Paragraphs;
  EXPECT_EQ(split_passages(text, s).error, SplitError::FirstPassage);
  s.mode = SplitMode::Groups;
  EXPECT_EQ(split_passages(text, s).error, SplitError::FirstPassage);
  // One prefix per line. The same text and mode that failed just above now split into two rows.
  s.manual_prefixes = QStringLiteral("1\n2");
  s.mode = SplitMode::Paragraphs;
  EXPECT_EQ(show(split_passages(text, s)), "1: A b c. | 2: D e f. | ");
}

// The three modes treat the same heading differently: whole mode removes both tabs, paragraph mode
// keeps both, and group mode removes only the leading one.
TEST(PassageSplit, TabsInIdsPerMode) {
  const QString text = lines({"\t1\t", "A b c.", "D e."});
  SplitSettings s;
  EXPECT_EQ(split_passages(text, s).rows[0].id, QStringLiteral("1"));
  s.mode = SplitMode::Paragraphs;
  EXPECT_EQ(split_passages(text, s).rows[0].id, QStringLiteral("\t1\t (1)"));
  s.mode = SplitMode::Groups;
  // With a group size of 1 the first line closes its group at once, so the suffix is (1). A large
  // size would put both lines into one group, 1-2.
  s.words_per_group = QStringLiteral("1");
  EXPECT_EQ(split_passages(text, s).rows[0].id, QStringLiteral("1\t (1)"));
}

// A filled paper that prints the number and the stem on one line, as the README tells a teacher:
// 자동 인식 finds no number there (unticking "?" finds only the short stems), 수동 인식 with the
// item numbers finds every item.
TEST(PassageSplit, NumbersPrintedWithTheirStemsNeedTheManualRule) {
  const QString filled = lines({"18. 다음 글의 목적으로 가장 적절한 것은?", "Dear Mr. Kim, we need a room for six weeks.",
                                "19. 다음 글에 드러난 Jisoo의 심경 변화로 가장 적절한 것은?", "Jisoo's hands would not stop shaking.",
                                "36. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.", "Many think talent decides it."});
  SplitSettings automatic;
  EXPECT_EQ(show(split_passages(filled, automatic)), "<not found>");
  SplitSettings question_unticked;
  // Stem 18 has 7 words and passes the limit of 10. Stem 19 has exactly 10 and fails, and stem 36
  // ends in a period, which is still ticked. Everything after 18 therefore falls into one passage.
  question_unticked.not_question = false;
  EXPECT_EQ(show(split_passages(filled, question_unticked)),
            "18. 다음 글의 목적으로 가장 적절한 것은?: Dear Mr. Kim, we need a room for six weeks.\n19. 다음 글에 드러난 "
            "Jisoo의 심경 변화로 가장 적절한 것은?\nJisoo's hands would not stop shaking.\n36. 주어진 글 다음에 이어질 "
            "글의 순서로 가장 적절한 것을 고르시오.\nMany think talent decides it. | ");
  SplitSettings manual;
  manual.rule = NumberRule::Manual;
  // A prefix at the start of the line is enough here. Neither the word limit nor the end marks
  // count, so stem 36, with 11 words and a period, is a heading too.
  manual.manual_prefixes = QStringLiteral("18\n19\n36");
  EXPECT_EQ(show(split_passages(filled, manual)),
            "18. 다음 글의 목적으로 가장 적절한 것은?: Dear Mr. Kim, we need a room for six weeks. | 19. 다음 글에 드러난 "
            "Jisoo의 심경 변화로 가장 적절한 것은?: Jisoo's hands would not stop shaking. | 36. 주어진 글 다음에 이어질 "
            "글의 순서로 가장 적절한 것을 고르시오.: Many think talent decides it. | ");
}

}  // namespace
}  // namespace kestrin::intake
