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

// {formula, the sheet it stands on, the change} -> its text after the change, as a spreadsheet
// program rewrites it when rows of 빈칸추론_Normal are deleted or inserted.
struct ChangeCase {
  const char* formula;
  const char* sits_on;
  RowChange change;
  const char* expected;
};
const char* const kChanged = "빈칸추론_Normal";
const ChangeCase kChangeCases[] = {
    // Row 2 (blank) deleted below G1: a reference above stays, wherever its cell moves.
    {"G1*2", kChanged, RowChange::deleted(2, 1), "G1*2"},
    // P-3 (row 3) deleted: a reference into it is gone, one above it stays, one below moves up.
    {"H3-H2", kChanged, RowChange::deleted(3, 1), "#REF!-H2"},
    {"H2-H1", kChanged, RowChange::deleted(3, 1), "H2-H1"},
    {"H4+H5", kChanged, RowChange::deleted(3, 1), "H3+H4"},
    {"ROW(3:3)=ROW()", kChanged, RowChange::deleted(3, 1), "ROW(#REF!)=ROW()"},
    {"ROW(4:4)=ROW()", kChanged, RowChange::deleted(3, 1), "ROW(3:3)=ROW()"},
    {"SUM($3:$5)", kChanged, RowChange::deleted(3, 1), "SUM($3:$4)"},
    // Absolute rows move on a delete or insert; the column part stays as written.
    {"$H$5", kChanged, RowChange::deleted(3, 1), "$H$4"},
    {"$H3+H$7", kChanged, RowChange::deleted(1, 2), "$H1+H$5"},
    // A range cut by a delete loses its deleted rows; one wholly deleted is gone.
    {"SUM(H2:H6)", kChanged, RowChange::deleted(3, 2), "SUM(H2:H4)"},
    {"SUM(H3:H6)", kChanged, RowChange::deleted(1, 4), "SUM(H1:H2)"},
    {"SUM(H3:H4)", kChanged, RowChange::deleted(3, 2), "SUM(#REF!)"},
    {"SUM(H6:H2)", kChanged, RowChange::deleted(3, 2), "SUM(H4:H2)"},
    // An insert above a range moves it; one inside it grows it; one below leaves it.
    {"SUM(H3:H5)", kChanged, RowChange::inserted(2, 2), "SUM(H5:H7)"},
    {"SUM(H3:H5)", kChanged, RowChange::inserted(4, 1), "SUM(H3:H6)"},
    {"SUM(H3:H5)", kChanged, RowChange::inserted(6, 1), "SUM(H3:H5)"},
    {"H3*2", kChanged, RowChange::inserted(3, 1), "H4*2"},
    {"ROW(3:3)=ROW()", kChanged, RowChange::inserted(1, 1), "ROW(4:4)=ROW()"},
    {"H1048576", kChanged, RowChange::inserted(1, 1), "#REF!"},
    // Another sheet's references into the changed sheet follow; its own references stay.
    {"빈칸추론_Normal!H5+H5", "Other", RowChange::deleted(3, 1), "빈칸추론_Normal!H4+H5"},
    {"빈칸추론_Normal!H5", "Other", RowChange::inserted(5, 1), "빈칸추론_Normal!H6"},
    {"SUM(빈칸추론_normal!H3:H4)", "Other", RowChange::deleted(3, 1), "SUM(빈칸추론_normal!H3:H3)"},
    {"빈칸추론_Normal!H3", "Other", RowChange::deleted(3, 1), "#REF!"},  // without the prefix, which some readers refuse
    // On the changed sheet, a reference into another sheet stays.
    {"Other!H5+H5", kChanged, RowChange::deleted(3, 1), "Other!H5+H4"},
    {"'빈칸추론 Normal'!H5", "Other", RowChange::deleted(3, 1), "'빈칸추론 Normal'!H5"},
    // Strings, names, function names, whole columns and other workbooks are no references.
    {"\"H5\"&H5", kChanged, RowChange::deleted(3, 1), "\"H5\"&H4"},
    {"LOG10(H5)+Total", kChanged, RowChange::deleted(3, 1), "LOG10(H4)+Total"},
    {"SUM(H:H)+COUNTA(A:C)", kChanged, RowChange::deleted(3, 1), "SUM(H:H)+COUNTA(A:C)"},
    {"[1]빈칸추론_Normal!H5", "Other", RowChange::deleted(3, 1), "[1]빈칸추론_Normal!H5"},
};

TEST(XlsxFormulaMoves, RowDeletesAndInsertsRewriteReferencesAsSpreadsheetProgramsDo) {
  for (const auto& c : kChangeCases) {
    SCOPED_TRACE(std::string(c.formula) + " on " + c.sits_on);
    EXPECT_EQ(follow_row_change(c.formula, c.sits_on, kChanged, c.change), c.expected);
  }
  const ChangeCase quoted{"'빈칸추론 Normal'!H5+'빈칸추론 Normal'!3:3", "Other", RowChange::deleted(3, 1),
                          "'빈칸추론 Normal'!H4+#REF!"};
  EXPECT_EQ(follow_row_change(quoted.formula, quoted.sits_on, "빈칸추론 Normal", quoted.change), quoted.expected);
}

// A workbook whose formulas stand on both sides of a deleted row: on 빈칸추론_Normal (H holds
// numbers, I the formulas), on "Other", in a defined name and in a shared formula over J4:J6.
std::filesystem::path make_change_book(const test::TempDir& dir) {
  static const char* script = R"py(
import re, sys, zipfile, openpyxl
from openpyxl.workbook.defined_name import DefinedName
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "빈칸추론_Normal"
for r in range(1, 7):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 8, r * 10)
ws["I1"] = "=H2-H1"
ws["I2"] = "=H3-H2"
ws["I5"] = "=H1*2"
ws["I6"] = "=SUM(H2:H6)"
other = wb.create_sheet("Other")
other["A1"] = "=빈칸추론_Normal!H5"
other["A2"] = "=빈칸추론_Normal!H3"
wb.defined_names.append(DefinedName("picked", attr_text="빈칸추론_Normal!$H$5"))
wb.save(path)
z = zipfile.ZipFile(path)
items = {i.filename: z.read(i) for i in z.infolist()}
z.close()
xml = items["xl/worksheets/sheet1.xml"].decode()
for r in range(4, 7):
    f = '<f t="shared" ref="J4:J6" si="0">H4+1</f>' if r == 4 else '<f t="shared" si="0"/>'
    xml = re.sub(r'(<c r="H%d"[^>]*><v>%d</v></c>)' % (r, r * 10),
                 lambda m: m.group(1) + '<c r="J%d">%s<v>%d</v></c>' % (r, f, r * 10 + 1), xml)
assert xml.count('si="0"') == 3, xml
items["xl/worksheets/sheet1.xml"] = xml.encode()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for k, v in items.items():
        out.writestr(k, v)
drop_calc_pr(path)
)py";
  auto file = dir / "changes.xlsx";
  auto r = test::run_python(std::string(kDropCalcPr) + script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return file;
}

TEST(XlsxFormulaMoves, DeletingARowRewritesEveryFormulaThatRefersIntoTheSheet) {
  test::TempDir dir;
  const auto file = make_change_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.delete_rows("빈칸추론_Normal", 3, 1));  // P-3
  expect_ok(wb.save());
  EXPECT_EQ(formula_dump(file, "빈칸추론_Normal"),
            json({{"I1", "=H2-H1"},
                  {"I2", "=#REF!-H2"},
                  {"I4", "=H1*2"},
                  {"I5", "=SUM(H2:H5)"},
                  {"J3", "=H3+1"},
                  {"J4", "=H4+1"},
                  {"J5", "=H5+1"}}));
  EXPECT_EQ(formula_dump(file, "Other"), json({{"A1", "=빈칸추론_Normal!H4"}, {"A2", "=#REF!"}}));
  EXPECT_TRUE(marked_for_full_calc(file));
  const json dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["names"]["picked"][0], "빈칸추론_Normal!$H$4");
  // Stored results stay (each reference still reads the cell it read), but a formula that now
  // holds #REF! stores that error.
  EXPECT_EQ(dump["cells"]["빈칸추론_Normal"][0][8], nullptr) << "openpyxl never stored a result here";
  EXPECT_EQ(dump["cells"]["빈칸추론_Normal"][1][8], "#REF!");
  EXPECT_EQ(dump["cells"]["빈칸추론_Normal"][3][9], 51);
  EXPECT_EQ(dump["cells"]["Other"][1][0], "#REF!");
  // LibreOffice reads the bare #REF! as the error (a sheet prefix before it, it reads as Err:509).
  test::TempDir lo;
  const std::string other = testing::soffice_csv(file, 2, lo);
  EXPECT_NE(other.find("\n#REF!"), std::string::npos) << other;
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
      {"ROW(3:3)=ROW()", 2, "S", "ROW(5:5)=ROW()"},      // whole rows move as cells do
      {"SUM($3:$5)+SUM(H:H)", 2, "S", "SUM($3:$5)+SUM(H:H)"},
      {"SUM(H2:H3)", -2, "S", "SUM(#REF!)"},  // a range moved off the sheet goes whole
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
