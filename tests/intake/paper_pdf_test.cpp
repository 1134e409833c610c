// The differential of "정답 채우기" over real PDFs: each tidy paper set by LibreOffice in two columns,
// copied back by pdftotext, fills word for word like the tidy paper itself.
#include <gtest/gtest.h>

#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"
#include "paper_pdfs.hpp"

namespace kestrin::intake {
namespace paper_pdf_test {

std::string fill_text(const QString& text) {
  AnswerFillSettings s;
  s.unwanted_prefixes = default_unwanted_prefixes();
  s.unwanted_phrases = default_unwanted_phrases();
  s.exception_text = QStringLiteral("이 문자로 시작시 삭제 예외\n(여러 항목은 엔터로 구분)");
  const EditOutcome o = fill_answers(text, s);
  if (o.kind == EditOutcome::Kind::Warning) return "<warning> " + o.message.toStdString();
  if (o.kind == EditOutcome::Kind::Unchanged) return "<unchanged>";
  return o.text.toStdString();
}

QStringList words_of(const std::string& s) {
  return QString::fromStdString(s).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The lines that open an item, as the split reads them.
QStringList title_lines(const std::string& s) {
  static const QRegularExpression opens(QStringLiteral("^(?:[0-9]{2}(?:\\.|\\s|$)|\\[[0-9]{2}~)"));
  QStringList out;
  for (const QString& line : QString::fromStdString(s).split(QLatin1Char('\n')))
    if (opens.match(line).hasMatch()) out << line;
  return out;
}

TEST(PaperPdf, EachPaperCopiedFromItsPdfFillsLikeItsTidyForm) {
  const PaperPdfs& pdfs = PaperPdfs::get();
  ASSERT_TRUE(pdfs.error.empty()) << pdfs.error;
  ASSERT_EQ(pdfs.papers.size(), 12u);
  for (const SetPaper& p : pdfs.papers) {
    // The copy is the viewer's: the heading on every page, page numbers, lines broken in sentences.
    EXPECT_TRUE(p.copied.contains(QStringLiteral("전국연합학력평가"))) << p.name;
    EXPECT_GT(p.copied.count(QLatin1Char('\n')), p.tidy.count(QLatin1Char('\n')) * 3 / 2) << p.name;
    const std::string tidy = fill_text(p.tidy), copied = fill_text(p.copied);
    ASSERT_EQ(tidy.rfind("<", 0), std::string::npos) << p.name << ", the tidy form: " << tidy;
    const QStringList want = words_of(tidy), got = words_of(copied);
    // The first word that differs, with what stands around it, says more than the whole texts.
    qsizetype at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    EXPECT_EQ(got.size(), want.size()) << p.name;
    EXPECT_EQ(at, want.size()) << p.name << ": from word " << at << "\n  tidy:   "
                               << want.mid(std::max<qsizetype>(0, at - 8), 20).join(QLatin1Char(' ')).toStdString()
                               << "\n  copied: "
                               << got.mid(std::max<qsizetype>(0, at - 8), 20).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(title_lines(copied), title_lines(tidy)) << p.name;
  }
}

}  // namespace paper_pdf_test
}  // namespace kestrin::intake
