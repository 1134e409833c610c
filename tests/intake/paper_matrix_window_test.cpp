// The papers' matrix in a real window: a full paper (the listening and the reading section, the
// heading and page numbers), hyphenated and set in three columns, copied by mupdf and by
// pdftotext -raw, pasted into the passage editor, filled ("정답 채우기"), split by the item numbers
// and imported: every passage word for word its tidy form's. A side-by-side copy is refused with
// a warning and fills nothing.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <QTabWidget>

#include "intake/ui/passage_editor.hpp"
#include "paper_matrix.hpp"
#include "passage_editor_fixture.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace paper_matrix_window {

using intake::PassageEditor;

using PaperMatrixWindowTest = PassageEditorWindowFixture;

TEST_F(PaperMatrixWindowTest, AHyphenatedThreeColumnFullPaperCopiedByMupdfAndPdftotextImportsItsTidyFormsPassages) {
  const intake::PaperMatrix matrix([](const std::string& paper, const intake::PaperLayout& l) {
    return paper == "lines" && l.hyphenated && l.columns == 3 && l.justified && std::string(l.font) == "Noto Serif CJK KR";
  });
  ASSERT_TRUE(matrix.error.empty()) << matrix.error;
  QStringList numbers;
  for (int n = 18; n <= 40; ++n) numbers << QString::number(n);
  numbers << QStringLiteral("[41~42]") << QStringLiteral("[43~45]");
  const auto file = home / "from_pdf.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  const std::string layout = "hyph_3col_justified_noto";
  const char* copiers[] = {"mutool", "raw"};
  intake::PreviewRows expected;
  for (const char* copier : copiers) {
    const intake::PaperCopy* copy = matrix.find("lines/" + layout + "/" + copier);
    ASSERT_NE(copy, nullptr) << copier;
    const QString words = copy->copied.simplified();
    ASSERT_TRUE(words.contains(QStringLiteral("전국연합학력평가")) && words.contains(QStringLiteral("듣고 답하는 문제입니다")))
        << copier << ": the heading and the listening section are in the copy";
    if (expected.empty()) expected = fill_split(copy->tidy, numbers, false, {});
    ASSERT_EQ(expected.size(), 25u) << "the tidy form";
    const intake::PreviewRows rows =
        fill_split(copy->copied, numbers, true, QStringLiteral("matrix_%1").arg(QString::fromUtf8(copier)));
    ASSERT_EQ(rows.size(), 25u) << copier;
  }
  EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), [](const auto& b) { return b.title == QStringLiteral("경고"); }));
  const auto sheet = read_workbook(file)["cells"]["대기열"];
  ASSERT_EQ(sheet.size(), 50u);
  const QString notice = QStringLiteral("정답이 발견되지 않았습니다");
  for (size_t i = 0; i < sheet.size(); ++i) {
    const intake::PreviewRow& want = expected[i % 25];
    ASSERT_TRUE(sheet[i].size() >= 2 && sheet[i][0].is_string() && sheet[i][1].is_string()) << sheet[i].dump();
    const QString id = QString::fromStdString(sheet[i][0].get<std::string>());
    const QString passage = QString::fromStdString(sheet[i][1].get<std::string>());
    const std::string where = std::string(copiers[i / 25]) + ", " + id.toStdString();
    EXPECT_EQ(id, want.id.trimmed()) << where;
    EXPECT_EQ(passage.simplified().toStdString(), want.passage.simplified().toStdString()) << where;
    // Every answer placed: no blank, slot or notice left.
    EXPECT_FALSE(passage.contains(QStringLiteral("___")) || passage.contains(QStringLiteral("( ①")) ||
                 passage.contains(notice))
        << where << ":\n" << passage.toStdString();
  }

  // Side by side: a warning, and the text stays as pasted.
  const intake::PaperCopy* side = matrix.find("lines/" + layout + "/layout");
  ASSERT_NE(side, nullptr);
  boxes.clear();
  PassageEditor* e = open_editor();
  ASSERT_NE(e, nullptr);
  paste_and_fill_answers(e, side->copied);
  e->edit_box()->moveCursor(QTextCursor::Start);  // the shot shows the paper's first lines
  if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty())
    e->grab().save(QString::fromUtf8(dir) + QStringLiteral("/matrix_side_by_side.png"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("경고"));
  EXPECT_EQ(e->edit_box()->toPlainText(), side->copied);
  e->close();
}

}  // namespace paper_matrix_window
}  // namespace kestrin::test
