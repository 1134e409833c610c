// Sheets that hold formulas only (written by openpyxl, which stores no results) or a note only are
// not empty: the passage deletion tool, "Export Questions" and the sheet-order tool keep them, and
// remove only the sheets that hold nothing at all. Each path is checked through its window or
// button, with openpyxl reading the file back.
#include <gtest/gtest.h>

#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/passage_delete_window.hpp"
#include "shell/ui/tools/sorting_windows.hpp"
#include "tools_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;

namespace {

// 대기열 and one type sheet holding P1 only, beside formula-only sheets, a note-only sheet and a
// sheet that holds nothing.
void make_formula_book(const fs::path& path) {
  static const char* script = R"(
import sys, openpyxl
from openpyxl.comments import Comment
wb = openpyxl.Workbook()
q = wb.active
q.title = "대기열"
q["A1"] = "P1"; q["B1"] = "p1"
q["A2"] = "P2"; q["B2"] = "p2"
t = wb.create_sheet("빈칸추론_Normal")
t["A1"] = "P1"; t["B1"] = "p"; t["C1"] = "q1"
wb.create_sheet("계산")["B1"] = "=1+1"
wb.create_sheet("조건")["B1"] = '=IF(1>2,"x","")'
six = wb.create_sheet("여섯")
for r in range(1, 7):
    six.cell(row=r, column=2, value="=ROW()*%d" % r)
wb.create_sheet("메모")["C3"].comment = Comment("교사 메모", "교사")
wb.create_sheet("빈 시트")
wb.save(sys.argv[1])
)";
  const CommandResult r = run_python(script, {path.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// What openpyxl finds: sheet names, the formulas it reads back and whether the note is still there.
nlohmann::json reread(const fs::path& path) {
  static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
if "계산" in wb.sheetnames: out["계산"] = wb["계산"]["B1"].value
if "조건" in wb.sheetnames: out["조건"] = wb["조건"]["B1"].value
if "여섯" in wb.sheetnames: out["여섯"] = [wb["여섯"].cell(row=r, column=2).value for r in range(1, 7)]
if "메모" in wb.sheetnames: out["메모"] = wb["메모"]["C3"].comment.text if wb["메모"]["C3"].comment else None
print(json.dumps(out, ensure_ascii=False))
)";
  const CommandResult r = run_python(script, {path.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

void expect_formula_sheets_kept(const nlohmann::json& book, const std::vector<std::string>& sheets) {
  EXPECT_EQ(book["sheets"], nlohmann::json(sheets));
  EXPECT_EQ(book["계산"], "=1+1");
  EXPECT_EQ(book["조건"], "=IF(1>2,\"x\",\"\")");
  EXPECT_EQ(book["여섯"], nlohmann::json({"=ROW()*1", "=ROW()*2", "=ROW()*3", "=ROW()*4", "=ROW()*5", "=ROW()*6"}));
}

class FormulaSheets : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    path = dir / "formulas.xlsx";
    make_formula_book(path);
    open(path);
  }
  fs::path path;
};

TEST_F(FormulaSheets, ThePassageDeletionToolKeepsFormulaAndNoteSheets) {
  ExcelDeleteAppCurrent* w = open_excel_deleteapp_current(*frame);
  ASSERT_TRUE(w);
  w->confirm = [](const QString&) { return true; };
  w->delete_list()->setPlainText("P1");
  w->delete_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"Success | 성공적으로 삭제되었습니다."});
  const auto book = reread(path);
  // The type sheet emptied by the deletion and the sheet that held nothing go.
  expect_formula_sheets_kept(book, {"대기열", "계산", "조건", "여섯", "메모"});
  EXPECT_EQ(book["메모"], "교사 메모");
}

TEST_F(FormulaSheets, ExportQuestionsDropsOnlyTheSheetThatHoldsNothing) {
  int opened = 0;
  frame->openers[opener::kExport] = [&] { ++opened; };
  frame->open_extract_checkbox();
  EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
  EXPECT_EQ(opened, 1);
  const auto book = reread(path);
  expect_formula_sheets_kept(book, {"대기열", "빈칸추론_Normal", "계산", "조건", "여섯", "메모"});
  EXPECT_EQ(book["메모"], "교사 메모");
  EXPECT_EQ(frame->sheet_selector()->count(), 6);
}

TEST_F(FormulaSheets, TheSheetOrderToolDropsOnlyTheSheetThatHoldsNothing) {
  ExcelSheetSortingApp* w = open_excel_sheet_sorting_app(*frame);
  ASSERT_TRUE(w);
  w->run_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"Success | 실행이 완료되었습니다.\n빈 시트 삭제됨: 빈 시트"});
  const auto book = reread(path);
  expect_formula_sheets_kept(book, {"대기열", "빈칸추론_Normal", "계산", "메모", "여섯", "조건"});
  EXPECT_EQ(book["메모"], "교사 메모");
}

}  // namespace
