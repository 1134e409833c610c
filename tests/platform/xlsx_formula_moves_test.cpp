// Formulas that move with their rows, shared formulas read cell by cell, and dates in style 0,
// checked with openpyxl as the independent reader.
#include <gtest/gtest.h>

#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;

// Formulas of one sheet as openpyxl reads them ("=..." texts), by cell name.
const char* kFormulaDump = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
print(json.dumps({c.coordinate: c.value for row in ws.iter_rows() for c in row
                  if isinstance(c.value, str) and c.value.startswith("=")}, ensure_ascii=False))
)";

json formula_dump(const std::filesystem::path& file, const std::string& sheet) {
  auto r = test::run_python(kFormulaDump, {file.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

// Whether the file asks spreadsheet programs to recalculate every formula when they open it.
bool marked_for_full_calc(const std::filesystem::path& file) {
  return testing::zip_entries(file)["xl/workbook.xml"].find("fullCalcOnLoad=\"1\"") != std::string::npos;
}

// openpyxl always asks for a full recalculation: the fixtures drop that, as other programs write.
const char* kDropCalcPr = R"(
def drop_calc_pr(path):
    import re, zipfile
    z = zipfile.ZipFile(path)
    items = {i.filename: z.read(i) for i in z.infolist()}
    z.close()
    items["xl/workbook.xml"] = re.sub(rb"<calcPr[^>]*/>", b"", items["xl/workbook.xml"])
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for k, v in items.items():
            out.writestr(k, v)
)";

struct MoveCase {
  const char* formula;  // in its row before the move, without '='
  const char* moved;    // after the row moved up one
};

// Each case stands in its own row of "빈칸추론_Normal" (from row 2, column I), beside sheets the
// references may name.
const MoveCase kMoveCases[] = {
    {"H3*2", "H2*2"},
    {"SUM(F3:H3)", "SUM(F2:H2)"},
    {"$H$3", "$H$3"},
    {"H$3", "H$3"},
    {"$H3+1", "$H2+1"},
    {"LOG10(H3)", "LOG10(H2)"},
    {"SUM(H:H)", "SUM(H:H)"},
    {"빈칸추론_Normal!H3", "빈칸추론_Normal!H2"},
    {"'빈칸추론_Normal'!H3:H4", "'빈칸추론_Normal'!H2:H3"},
    {"Sheet2!H3", "Sheet2!H3"},
    {"SUM(Sheet2!H3:H4)+H3", "SUM(Sheet2!H3:H4)+H2"},
    {"'my sheet'!H3", "'my sheet'!H3"},
    {"\"H3\"&H3", "\"H3\"&H2"},
    {"[1]Sheet1!A1", "[1]Sheet1!A1"},
    {"H1*2", "#REF!*2"},
};

std::filesystem::path make_move_book(const test::TempDir& dir) {
  static const char* script = R"(
import json, sys, openpyxl
cases = json.loads(sys.argv[2])
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "빈칸추론_Normal"
ws["A1"] = "head"
for i, f in enumerate(cases):
    r = i + 2
    ws.cell(r, 1, "id-%d" % r)
    ws.cell(r, 8, r * 10)
    ws.cell(r, 9, "=" + f)
wb.create_sheet("Sheet2")["H3"] = 5
wb.create_sheet("my sheet")["H3"] = 6
wb.save(sys.argv[1])
drop_calc_pr(sys.argv[1])
)";
  json cases = json::array();
  for (const auto& c : kMoveCases) cases.push_back(c.formula);
  auto file = dir / "moves.xlsx";
  auto r = test::run_python(std::string(kDropCalcPr) + script, {file.string(), cases.dump()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return file;
}

// Deleting the first row moves every case up one row: each formula moves as a copied row's would.
TEST(XlsxFormulaMoves, RowsMovedUpByADeletionShiftTheirFormulasIntoTheirOwnSheetOnly) {
  test::TempDir dir;
  const auto file = make_move_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.delete_rows("빈칸추론_Normal", 1, 1));
  expect_ok(wb.save());
  const json after = formula_dump(file, "빈칸추론_Normal");
  int row = 1;
  for (const auto& c : kMoveCases) {
    SCOPED_TRACE(c.formula);
    const std::string cell = "I" + std::to_string(row++);
    ASSERT_TRUE(after.contains(cell)) << after.dump();
    EXPECT_EQ(after[cell], std::string("=") + c.moved);
  }
  EXPECT_TRUE(marked_for_full_calc(file)) << "spreadsheet programs recalculate the moved formulas on open";
  // The sheets the references name are left alone.
  EXPECT_EQ(testing::openpyxl_dump(file)["cells"]["Sheet2"][2][7], 5);
}

TEST(XlsxFormulaMoves, ShiftsGoBothWaysAndOffTheSheetBecomeRefErrors) {
  struct Case {
    const char* formula;
    int rows;
    const char* sheet;
    const char* expected;
  };
  const Case cases[] = {
      {"H3*2", 2, "S", "H5*2"},
      {"s!H3+'S'!H3+T!H3", 1, "S", "s!H4+'S'!H4+T!H3"},  // sheet names compare without case
      {"'it''s'!H3+H3", -1, "it's", "'it''s'!H2+H2"},
      {"H1048576", 1, "S", "#REF!"},
      {"Total+LOG10(A1)", 1, "S", "Total+LOG10(A2)"},  // names and function names stay
  };
  for (const auto& c : cases) EXPECT_EQ(shift_formula_rows(c.formula, c.rows, c.sheet), c.expected) << c.formula;
}

// A sheet whose column J holds one shared formula over J2:J5 (master "H2*10"), as spreadsheet
// programs write it and openpyxl never does (patched in).
std::filesystem::path make_shared_book(const test::TempDir& dir) {
  static const char* script = R"(
import re, sys, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for r in range(1, 6):
    ws.cell(r, 1, "id-%d" % r)
    ws.cell(r, 8, r)
wb.save(path)
z = zipfile.ZipFile(path)
items = {i.filename: z.read(i) for i in z.infolist()}
z.close()
xml = items["xl/worksheets/sheet1.xml"].decode()
for r in range(2, 6):
    f = '<f t="shared" ref="J2:J5" si="0">H2*10</f>' if r == 2 else '<f t="shared" si="0"/>'
    cell = '<c r="J%d">%s<v>%d</v></c>' % (r, f, r * 10)
    xml = re.sub(r'(<c r="H%d"[^>]*><v>%d</v></c>)' % (r, r), lambda m: m.group(1) + cell, xml)
assert xml.count('si="0"') == 4, xml
items["xl/worksheets/sheet1.xml"] = xml.encode()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for k, v in items.items():
        out.writestr(k, v)
drop_calc_pr(path)
)";
  auto file = dir / "shared.xlsx";
  auto r = test::run_python(std::string(kDropCalcPr) + script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return file;
}

TEST(XlsxFormulaMoves, EveryCellOfASharedFormulaReadsAndKeepsItsOwnFormula) {
  test::TempDir dir;
  const auto file = make_shared_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("S", rows));
  ASSERT_EQ(rows.size(), 5u);
  for (int r = 2; r <= 5; ++r) {
    ASSERT_GE(rows[std::size_t(r - 1)].size(), 10u);
    EXPECT_EQ(rows[std::size_t(r - 1)][9].formula, "H" + std::to_string(r) + "*10") << "row " << r;
    EXPECT_EQ(rows[std::size_t(r - 1)][9].number, r * 10) << "the stored result stays";
  }
  Cell one;
  expect_ok(wb.read_cell("S", 4, 10, one));
  EXPECT_EQ(one.formula, "H4*10");

  // Rows 2 and 3 swap places as the table save writes them (only the rows that changed): the
  // group's first cell is overwritten, and the cells that never moved keep their formulas too.
  std::swap(rows[1], rows[2]);
  shift_row_formulas(rows[1], -1, "S");
  shift_row_formulas(rows[2], 1, "S");
  expect_ok(wb.write_rows("S", {rows[1], rows[2]}, {2, 1, 0, false, CellStyle::Keep}));
  expect_ok(wb.save());
  const json after = formula_dump(file, "S");
  EXPECT_EQ(after, json({{"J2", "=H2*10"}, {"J3", "=H3*10"}, {"J4", "=H4*10"}, {"J5", "=H5*10"}}));
  EXPECT_TRUE(marked_for_full_calc(file));
  const json values = testing::openpyxl_dump(file)["cells"]["S"];
  EXPECT_EQ(values[1][9], 30) << "the moved row keeps its stored result";
  EXPECT_EQ(values[4][9], 50);
}

TEST(XlsxFormulaMoves, AWorkbookIsNotMarkedForRecalculationWhenNoFormulaChanged) {
  test::TempDir dir;
  const auto file = make_shared_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.write_text_rows("S", {{"new id"}}, {4, 1, 1, false, CellStyle::Keep}));
  expect_ok(wb.save());
  EXPECT_FALSE(marked_for_full_calc(file));
  EXPECT_EQ(formula_dump(file, "S").size(), 4u);
}

// A workbook whose first cell format (xf 0) is a date-time format, as some programs write it;
// xf 1 is the same format. A2 holds a date with style 1, A3 a date with no style (style 0), A4 a
// plain number with the General xf 2.
std::filesystem::path make_date_xf0_book(const test::TempDir& dir) {
  static const char* script = R"(
import sys, zipfile
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + rel + '/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + ns + ' xmlns:r="' + rel + '"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + rel + '/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="' + rel + '/styles" Target="styles.xml"/></Relationships>',
 "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet ' + ns + '><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="22" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="22" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet ' + ns + '><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>head</t></is></c></row><row r="2"><c r="A2" s="1"><v>45000.5</v></c></row><row r="3"><c r="A3"><v>45001</v></c></row><row r="4"><c r="A4" s="2"><v>7.25</v></c></row></sheetData></worksheet>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items():
        z.writestr(k, v)
)";
  auto file = dir / "date-xf0.xlsx";
  auto r = test::run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return file;
}

TEST(XlsxFormulaMoves, DatesAndNumbersKeepTheirKindsInAWorkbookWhoseFirstFormatIsADate) {
  test::TempDir dir;
  const auto file = make_date_xf0_book(dir);
  std::vector<Row> rows;
  {
    Workbook wb;
    expect_ok(wb.open(file));
    expect_ok(wb.read_sheet("S", rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0].kind, CellKind::Date);
    EXPECT_EQ(rows[1][0].text, "2023-03-15 12:00:00");
    EXPECT_EQ(rows[2][0].kind, CellKind::Date) << "a cell without a style has the date format of style 0";
    EXPECT_EQ(rows[3][0].kind, CellKind::Number);
    // The rewrite gives every cell style 0 unless its kind needs another; a new cell written in
    // place (row 6) starts from style 0 too.
    expect_ok(wb.replace_sheet("S", rows, /*wrap=*/false));
    expect_ok(wb.write_rows("S", {{rows[1][0]}}, {6, 1, 1, false, CellStyle::Keep}));
    expect_ok(wb.save());
  }
  Workbook again;
  expect_ok(again.open(file, OpenMode::ReadOnly));
  std::vector<Row> back;
  expect_ok(again.read_sheet("S", back));
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(back[5][0].kind, CellKind::Date);
  EXPECT_EQ(back[5][0].text, "2023-03-15 12:00:00");
  EXPECT_EQ(back[1][0].kind, CellKind::Date);
  EXPECT_EQ(back[1][0].text, "2023-03-15 12:00:00");
  EXPECT_EQ(back[2][0].kind, CellKind::Date);
  EXPECT_EQ(back[2][0].text, "2023-03-16");
  EXPECT_EQ(back[3][0].kind, CellKind::Number);
  EXPECT_EQ(back[3][0].text, "7.25");
  // openpyxl sees the same kinds.
  const json cells = testing::openpyxl_dump(file)["cells"]["S"];
  EXPECT_EQ(cells[1][0], "2023-03-15T12:00:00");
  EXPECT_EQ(cells[2][0], "2023-03-16T00:00:00");
  EXPECT_EQ(cells[3][0], 7.25);
  EXPECT_EQ(cells[5][0], "2023-03-15T12:00:00");
}

}  // namespace
}  // namespace kestrin::xlsx
