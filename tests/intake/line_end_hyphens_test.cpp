// A hyphen at the end of a copied line: a break inside a word, joined, or a compound's own hyphen,
// kept, as the paper and the spelling dictionary say.
#include <gtest/gtest.h>

#include <QSet>

#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"
#include "intake/line_end_hyphens.hpp"

namespace kestrin::intake {
namespace {

TEST(LineEndHyphen, TheDictionaryAndThePaperDecideBreakOrCompound) {
  const struct {
    const char *prev, *next, *joined;
    QSet<QString> paper_words;
  } cases[] = {
      // Breaks: the joined word is a word, in any case, inflected, a name.
      {"and Sud-", "denly the hall", "and Suddenly the hall", {}},
      {"the Com-", "munity hall", "the Community hall", {}},
      {"Mr. Har-", "rison said", "Mr. Harrison said", {}},
      {"their ex-", "periments failed", "their experiments failed", {}},
      {"hard to pre-", "dict.", "hard to predict.", {}},
      {"a so-", "lution,", "a solution,", {}},
      // A British spelling, though its parts are two words of American English.
      {"is can-", "celled if", "is cancelled if", {}},
      {"the com-", "munity's hall", "the community's hall", {}},
      {"\"SUD-", "DENLY\"", "\"SUDDENLY\"", {}},
      {"a name, Vas-", "seur, unknown", "a name, Vasseur, unknown", {}},
      // Compounds: the hyphenated form is the word, or a part makes it one.
      {"a blue-", "green sea", "a blue-green sea", {}},
      {"a horse-", "race", "a horse-race", {}},
      {"state-of-the-", "art tools", "state-of-the-art tools", {}},
      {"a U-", "shaped arch", "a U-shaped arch", {}},
      {"the 3D-", "printed part", "the 3D-printed part", {}},
      {"Anglo-", "Saxon", "Anglo-Saxon", {}},
      // The paper writes the word elsewhere: as it writes it.
      {"an e-", "mail", "an e-mail", {QStringLiteral("e-mail")}},
      {"a blue-", "green sea", "a bluegreen sea", {QStringLiteral("bluegreen")}},
      // A town's name made of two words, "Alden" and "ford": one word where the paper names it again.
      {"of Alden-", "ford in", "of Aldenford in", {QStringLiteral("aldenford")}},
      // Both forms in the paper: the dictionary decides.
      {"to re-", "cover", "to recover", {QStringLiteral("recover"), QStringLiteral("re-cover")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(join_split_word(QString::fromUtf8(c.prev), QString::fromUtf8(c.next), c.paper_words).toStdString(),
              c.joined)
        << c.prev << " / " << c.next;
  // A soft hyphen is a break whatever the words.
  EXPECT_EQ(join_split_word(QStringLiteral("a blue") + QChar(0x00AD), QStringLiteral("green sea"), {}),
            QStringLiteral("a bluegreen sea"));
}

// Without a dictionary (hunspell-en-us missing) the paper's own words and the shape of the parts
// still decide; a compound the paper writes nowhere else is then taken for a break.
TEST(LineEndHyphen, WithoutADictionaryThePaperAndThePartsDecide) {
  const struct {
    const char *fragment, *rest;
    QSet<QString> paper_words;
    bool compound;
  } cases[] = {
      {"Sud", "denly", {}, false},
      {"blue", "green", {QStringLiteral("blue-green")}, true},
      {"blue", "green", {}, false},
      {"U", "shaped", {}, true},
      {"3D", "printed", {}, true},
      {"Anglo", "Saxon", {}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_compound_at_line_end(QString::fromUtf8(c.fragment), QString::fromUtf8(c.rest), c.paper_words, nullptr),
              c.compound)
        << c.fragment << "-" << c.rest;
}

TEST(LineEndHyphen, AHyphenatedCopyReadsAsItsTidyFormAsEitherViewerCopiesIt) {
  const QStringList lines{
      QStringLiteral("18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?"),
      QStringLiteral("Sud-"),
      QStringLiteral("denly the com-"),
      QStringLiteral("munity found a so-"),
      QStringLiteral("lution to the blue-"),
      QStringLiteral("green algae. Their horse-"),
      QStringLiteral("race, well-known, ________ every"),
      QStringLiteral("year."),
      QStringLiteral("① patience"),
      QStringLiteral("정답 ①"),
  };
  // pdftotext -raw: line by line. mupdf: a blank line between the lines, a justified line's
  // spaces stretched.
  QStringList mupdf;
  for (const QString& l : lines) mupdf << QString(l).replace(QStringLiteral(" the "), QStringLiteral("  the  ")) << QString();
  AnswerFillSettings s;
  s.unwanted_prefixes = default_unwanted_prefixes();
  s.unwanted_phrases = default_unwanted_phrases();
  for (const QStringList& copied : {lines, mupdf}) {
    const EditOutcome o = fill_answers(copied.join(QLatin1Char('\n')), s);
    ASSERT_EQ(o.kind, EditOutcome::Kind::Replace) << o.message.toStdString();
    EXPECT_EQ(o.text.simplified().toStdString(),
              "18. 다음 빈칸에 들어갈 말로 가장 적절한 것은? Suddenly the community found a solution to the blue-green "
              "algae. Their horse-race, well-known, patience every year.")
        << copied.join(QLatin1Char('|')).toStdString();
  }
}

}  // namespace
}  // namespace kestrin::intake
