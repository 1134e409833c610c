// The differential of "정답 채우기" over real PDFs: each tidy paper set by LibreOffice in two columns,
// copied back by pdftotext, fills word for word like the tidy paper itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "intake/answer_fill.hpp"
#include "intake/ui/passage_editor.hpp"
#include "passage_editor_fixture.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"
#include "intake/text_util.hpp"
#include "filled_text.hpp"
#include "paper_pdfs.hpp"

namespace kestrin::intake {
namespace paper_pdf_test {

TEST(PaperPdf, EachPaperCopiedFromItsPdfFillsLikeItsTidyForm) {
  const PaperPdfs& pdfs = PaperPdfs::get();
  ASSERT_TRUE(pdfs.error.empty()) << pdfs.error;
  ASSERT_EQ(pdfs.papers.size(), 12u);
  for (const SetPaper& p : pdfs.papers) {
    // The copy is the viewer's: the heading on every page, page numbers, lines broken in sentences.
    EXPECT_TRUE(p.copied.contains(QStringLiteral("전국연합학력평가"))) << p.name;
    EXPECT_GT(p.copied.count(QLatin1Char('\n')), p.tidy.count(QLatin1Char('\n')) * 3 / 2) << p.name;
    // Hyphenated where the document says so, and only there, on every machine.
    EXPECT_EQ(shows_hyphenation(p.copied, p.tidy), p.hyphenated)
        << p.name << (p.hyphenated ? ": not hyphenated (is hyphen-en-us installed?)" : ": hyphenated");
    const std::string tidy = filled_text(p.tidy), copied = filled_text(p.copied);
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

namespace kestrin::test {
namespace paper_pdf_window {

using intake::PassageEditor;

using PaperPdfWindowTest = PassageEditorWindowFixture;

QString words(const QString& s) { return s.simplified(); }

// A full reading section set as a two-column PDF, copied with its page headings, with its answer
// lines, without answers and with an answer table: filled in the window, split by the item numbers and imported. The queue sheet,
// reread, holds per item its tidy form's passage word for word, no page furniture, option or
// answer, and with answers every answer placed.
TEST_F(PaperPdfWindowTest, FullSectionCopiedFromItsPdfImportsItsTidyFormsPassages) {
  const intake::PaperPdfs& pdfs = intake::PaperPdfs::get();
  ASSERT_TRUE(pdfs.error.empty()) << pdfs.error;
  QStringList numbers;
  for (int n = 18; n <= 40; ++n) numbers << QString::number(n);
  numbers << QStringLiteral("[41~42]") << QStringLiteral("[43~45]");
  const auto file = home / "from_pdf.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  const char* forms[] = {"full_lines_9pt", "full_none_10pt", "full_table_9pt"};
  std::vector<intake::PreviewRows> expected;
  for (const char* name : forms) {
    const intake::SetPaper* paper = pdfs.find(name);
    ASSERT_NE(paper, nullptr) << name;
    ASSERT_TRUE(paper->copied.startsWith(QStringLiteral("2026 학년도 9 월 고 3 전국연합학력평가 문제지\n"))) << name;
    const intake::PreviewRows tidy = fill_split(paper->tidy, numbers, false, {});
    ASSERT_EQ(tidy.size(), 25u) << name << ", the tidy form";
    const intake::PreviewRows rows = fill_split(paper->copied, numbers, true, QString::fromUtf8(name));
    ASSERT_EQ(rows.size(), 25u) << name;
    expected.push_back(tidy);
  }
  EXPECT_TRUE(boxes.empty() || std::none_of(boxes.begin(), boxes.end(), [](const auto& b) {
                return b.title == QStringLiteral("경고");
              }));
  const auto sheet = read_workbook(file)["cells"]["대기열"];
  ASSERT_EQ(sheet.size(), 75u);
  const QRegularExpression foreign(QStringLiteral("학년도|영어 영역|정답 ?[①-⑤0-9]|^[0-9]{1,2}$|↓|[①-⑤](?! \\))"),
                                   QRegularExpression::MultilineOption);
  const QString notice = QStringLiteral("정답이 발견되지 않았습니다");
  for (size_t i = 0; i < sheet.size(); ++i) {
    const bool answered = i < 25 || i >= 50;
    const intake::PreviewRow& want = expected[i / 25][i % 25];
    ASSERT_TRUE(sheet[i].size() >= 2 && sheet[i][0].is_string() && sheet[i][1].is_string()) << sheet[i].dump();
    const QString id = QString::fromStdString(sheet[i][0].get<std::string>());
    const QString passage = QString::fromStdString(sheet[i][1].get<std::string>());
    const std::string where = std::string(forms[i / 25]) + ", " + id.toStdString();
    EXPECT_EQ(id, want.id.trimmed()) << where;
    EXPECT_EQ(words(passage).toStdString(), words(want.passage).toStdString()) << where;
    EXPECT_FALSE(QString(passage).remove(notice).contains(foreign)) << where << ":\n" << passage.toStdString();
    if (answered) {
      EXPECT_FALSE(passage.contains(QStringLiteral("___")) || passage.contains(QStringLiteral("( ①")) ||
                   passage.contains(notice))
          << where << ":\n" << passage.toStdString();
    }
  }
}

}  // namespace paper_pdf_window
}  // namespace kestrin::test
