// The edit tool's modes over pasted text, and the checks of "편집 실행".
#include <gtest/gtest.h>

#include "intake/edit_tool.hpp"
#include "platform/tagger/pos_tagger.hpp"

namespace kestrin::intake {
namespace {

// Tags "John", "Seoul" and "Kim" as proper nouns and everything else as a common noun.
class FakeTagger final : public PosTagger {
 public:
  // Splits at spaces and compares whole words, so "John," with its comma would be tagged as a
  // common noun. The scramble test therefore depends on punctuation being gone before the tagger
  // sees a word.
  std::vector<TaggedToken> tag(std::string_view sentence) const override {
    std::vector<TaggedToken> out;
    for (const auto& w :
         QString::fromUtf8(sentence.data(), int(sentence.size())).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const bool proper = w == QStringLiteral("John") || w == QStringLiteral("Seoul") || w == QStringLiteral("Kim");
      out.emplace_back(w.toStdString(), proper ? "nnp" : "nn");
    }
    return out;
  }
};

TEST(EditTool, SplitSentencesGoldenLines) {
  // Full stops in titles, "U.S.", "e.g." and "3.5" end no sentence, and a line break in the input
  // counts as a space. The first row also fixes the spacing around closing marks: a space before
  // "Then" and an empty line after "(he left.)".
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("Mr. Smith came in. He said \"Hi.\" Then (he left.) Done! OK? Yes."),
       QStringLiteral("Mr. Smith came in. He said \"Hi.\"\n Then (he left.)\n\nDone!\nOK?\nYes.")},
      {QStringLiteral("The U.S. army left. e.g. this"), QStringLiteral("The U.S. army left.\ne.g. this")},
      {QStringLiteral("Mr.\nSmith"), QStringLiteral("Mr. Smith")},
      {QStringLiteral("It cost 3.5 dollars. ok"), QStringLiteral("It cost 3.5 dollars.\nok")},
      {QStringLiteral("• Dr. Lee ran. • Go."), QStringLiteral("• Dr. Lee ran.\n• Go.")},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(split_sentences(in).toStdString(), out.toStdString()) << in.toStdString();
}

TEST(EditTool, JoinSentencesKeepsTitlesApartAndUserBullets) {
  // A line that starts with the given title gets a line of its own, with a break before it. "19."
  // isn't given as a title, so that line is joined like plain text.
  EXPECT_EQ(join_sentences(QStringLiteral("18. Title\na\nb\n19. x"), QStringLiteral("18.")).toStdString(),
            "\n18. Title\n a b 19. x");
  EXPECT_EQ(join_sentences(QStringLiteral("Dr. Kim\nmet  • her"), QString()).toStdString(), "Dr. Kim met • her");
}

TEST(EditTool, FindReplaceIsLiteralWithTwoEscapes) {
  // The search text is typed as a backslash and an "n" and is read as a line break. Both "a" plus
  // break pairs become "b", which gives "b", "b", "b", "c".
  EXPECT_EQ(find_replace(QStringLiteral("a\nba\nc"), QStringLiteral("a\\n"), QStringLiteral("b")).text.toStdString(),
            "bbbc");
  // As a pattern, "." would match all three characters. "\d" is no known escape, so its backslash
  // stays.
  EXPECT_EQ(find_replace(QStringLiteral("x.y"), QStringLiteral("."), QStringLiteral("\\d")).text.toStdString(),
            "x\\dy");
  EXPECT_EQ(find_replace(QStringLiteral("x"), QString(), QStringLiteral("y")).message,
            QStringLiteral("찾을 텍스트를 왼쪽 텍스트창에 입력하세요."));
  // A search without a match is reported as information, apart from a result with unchanged text.
  const EditOutcome none = find_replace(QStringLiteral("abc"), QStringLiteral("z"), QStringLiteral("y"));
  EXPECT_EQ(none.kind, EditOutcome::Kind::Info);
  EXPECT_EQ(none.message, QStringLiteral("일치하는 텍스트를 찾지 못했습니다."));
}

TEST(EditTool, ScrambleShufflesWordsAndKeepsProperNounCapitals) {
  FakeTagger tagger;
  std::mt19937 rng(7);
  const QString out = scramble_sentences(QStringLiteral("Don't worry, John.\nJohn likes Seoul.\n\n"), &tagger, rng);
  const QStringList lines = out.split(QLatin1Char('\n'));
  // The empty lines at the end give no output lines. The test stops here on a wrong count, because
  // both lines are read by index below.
  ASSERT_EQ(lines.size(), 2);
  QStringList first = lines[0].split(QStringLiteral(" / "));
  // Sorting takes the shuffled order out of the comparison, so the test checks which words come
  // out and not where the seed puts them. "Don't" loses its capital as a common word, while "John"
  // keeps it.
  first.sort();
  EXPECT_EQ(first, (QStringList{QStringLiteral("John"), QStringLiteral("don't"), QStringLiteral("worry")}));
  QStringList second = lines[1].split(QStringLiteral(" / "));
  second.sort();
  EXPECT_EQ(second, (QStringList{QStringLiteral("John"), QStringLiteral("Seoul"), QStringLiteral("likes")}));
}

TEST(EditTool, BilingualInterleavesOrExplains) {
  // The first line under (A) is paired with the first under (B), and so on, with a number before
  // each pair.
  EXPECT_EQ(process_bilingual_text(QStringLiteral("(A)\n가\n나\n(B)\nx\ny")).toStdString(), "1. 가\nx\n\n2. 나\ny\n");
  const QString mismatch = QStringLiteral("(A)\n가\n나\n(B)\nx");
  // Two lines against one can't be paired. The input follows the error text, so the user loses
  // nothing.
  EXPECT_EQ(process_bilingual_text(mismatch),
            QStringLiteral("Error: The number of Korean and English sentences does not match.\n\n") + mismatch);
  EXPECT_TRUE(process_bilingual_text(QStringLiteral("just text")).endsWith(QStringLiteral("------\n\njust text")));
  // The box's hint counts as no text and is replaced by the empty (A) and (B) form.
  EXPECT_EQ(prepare_bilingual(QStringLiteral("Write here.")), QStringLiteral("(A)\n\n(B)\n\n"));
}

TEST(EditTool, WordMeaningSplitsPairsAndLeavesTextWithoutPairs) {
  // The break falls where the Korean begins, not at the first space, so "carry out" stays
  // together. The comma inside a meaning splits nothing.
  EXPECT_EQ(split_word_meanings(QStringLiteral("abandon 버리다\nability 능력, 재능\ncarry out 수행하다")).toStdString(),
            "abandon\t버리다\nability\t능력, 재능\ncarry out\t수행하다\n");
  std::mt19937 rng(1);
  EditSettings s;
  s.mode = EditMode::WordMeaning;
  // Splitting word pairs needs no tagger, so none is given.
  const EditOutcome none = run_edit(QStringLiteral("only english words here"), s, nullptr, rng, {});
  EXPECT_EQ(none.kind, EditOutcome::Kind::Info) << "the box keeps its text";
}

TEST(EditTool, ChecksComeFirst) {
  std::mt19937 rng(1);
  EditSettings s;
  EXPECT_EQ(run_edit(QStringLiteral("x"), s, nullptr, rng, {}).message, QStringLiteral("편집할 유형을 선택하세요."));
  s.mode = EditMode::SplitSentences;
  // The hint counts as no text even with blanks and a line break around it.
  EXPECT_EQ(run_edit(QStringLiteral("  Write here. \n"), s, nullptr, rng, {}).message,
            QStringLiteral("지문을 입력하세요"));
  EXPECT_EQ(run_edit(QStringLiteral(" \n"), s, nullptr, rng, {}).message, QStringLiteral("지문을 입력하세요"));
}

}  // namespace
}  // namespace kestrin::intake
