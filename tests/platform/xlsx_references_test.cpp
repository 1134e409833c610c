// Nothing changes that nobody edited: carriage returns in untouched cells, references into other
// workbooks, and everything that names a renamed sheet (charts, validations, conditional formats,
// hyperlinks), checked with openpyxl and LibreOffice; times of day through a whole-sheet rewrite.
#include <gtest/gtest.h>

#include "office_slot.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;

// Runs a Python script and parses what it prints as JSON. A non-zero exit records a failure with
// the script's error output and gives a null value, so the calling test goes on unless it checks
// for that. A script that succeeds but prints nothing makes json::parse throw, so even one that
// only writes a file has to print some JSON.
json python_json(const char* script, const std::vector<std::string>& args) {
  auto r = test::run_python(script, args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

// XML parsers fold a literal carriage return into a line feed, so the ones in A1 live only as long
// as they are stored escaped. Writing B1 alone makes the sheet be written again, and A1 has to
// come through that with both its CR LF and its lone CR.
TEST(XlsxReferences, CarriageReturnsOfUntouchedCellsSurviveARewrite) {
  test::TempDir dir;
  const auto file = dir / "cr.xlsx";
  // The string is raw for C++, so it is Python that turns \r and \n into control characters.
  testing::make_with_openpyxl(file, R"(
ws["A1"] = "첫 줄\r\n둘째 줄\r끝"
ws["B1"] = "그대로")");
  Workbook wb;
  expect_ok(wb.open(file));
  Cell cell;
  expect_ok(wb.read_cell("대기열", 1, 1, cell));
  EXPECT_EQ(cell.text, "첫 줄\r\n둘째 줄\r끝");
  // The area reads as first row, first column, width, clear below, style: row 1, column 2, one
  // column wide.
  expect_ok(wb.write_text_rows("대기열", {{"바뀜"}}, {1, 2, 1, false, CellStyle::Keep}));  // B1 only
  expect_ok(wb.save());
  const json dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["cells"]["대기열"][0][0], "첫 줄\r\n둘째 줄\r끝");
  EXPECT_EQ(dump["cells"]["대기열"][0][1], "바뀜");
  // A new Workbook reads the saved file, so this checks what is on disk and not what wb still
  // holds in memory.
  Workbook again;
  expect_ok(again.open(file));
  expect_ok(again.read_cell("대기열", 1, 1, cell));
  EXPECT_EQ(cell.text, "첫 줄\r\n둘째 줄\r끝");
}

// A workbook whose sheet "대기열" is named by a chart series, a validation list, a conditional
// format, an internal hyperlink, a formula and a defined name; and by a link into another workbook
// ("[1]대기열!A1"), which is that workbook's sheet.
const char* kMakeLinked = R"(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.hyperlink import Hyperlink
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
data = wb.active
data.title = "대기열"
for r in range(1, 4):
    data.cell(r, 1, r * 10)
ws = wb.create_sheet("보기")
chart = BarChart()
chart.add_data(Reference(data, min_col=1, min_row=1, max_row=3))
ws.add_chart(chart, "D2")
dv = DataValidation(type="list", formula1="'대기열'!$A$1:$A$3")
dv.add("B1")
ws.add_data_validation(dv)
ws.conditional_formatting.add("B2", FormulaRule(formula=["'대기열'!$A$1>5"], fill=PatternFill("solid", fgColor="FF0000")))
ws["B3"] = "이동"
ws["B3"].hyperlink = Hyperlink(ref="B3", location="'대기열'!A1")
ws["B4"] = "='대기열'!A2+1"
ws["B5"] = "=[1]대기열!A1"
wb.defined_names.append(DefinedName("로컬", attr_text="'대기열'!$A$1:$A$3"))
wb.defined_names.append(DefinedName("외부", attr_text="[1]대기열!$A$1"))
wb.save(sys.argv[1])
)";

// Where each of those points, as openpyxl reads it.
const char* kLinkedDump = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
out = {"sheets": wb.sheetnames,
       "names": {n.name: n.attr_text for n in wb.defined_names.definedName},
       "validation": [d.formula1 for d in ws.data_validations.dataValidation],
       "conditional": [r.formula for rng in ws.conditional_formatting for r in rng.rules],
       "hyperlinks": [ws[c].hyperlink.location for c in ("B3",) if ws[c].hyperlink],
       "formulas": [ws["B4"].value, ws["B5"].value],
       "charts": [s.val.numRef.f for ch in ws._charts for s in ch.series]}
print(json.dumps(out, ensure_ascii=False))
)";

// The new name has a space, so each reference that follows the rename must also gain quotes:
// '대기열'!A1 becomes 'Queue 1'!A1. In "[1]대기열!A1" the same sheet name stands behind a workbook index
// and must be left as written.
TEST(XlsxReferences, EverythingThatNamesARenamedSheetFollowsButLinksToOtherWorkbooksStay) {
  test::TempDir dir;
  const auto file = dir / "linked.xlsx";
  // The script only saves a workbook, so print(0) is added to give python_json something to parse.
  // The joined string is a temporary that lives until the whole call ends, which keeps its c_str()
  // valid for the run.
  python_json((std::string(kMakeLinked) + "\nprint(0)").c_str(), {file.string()});
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.rename_sheet("대기열", "Queue 1"));
  expect_ok(wb.save());

  const json after = python_json(kLinkedDump, {file.string(), "보기"});
  EXPECT_EQ(after["sheets"], json({"Queue 1", "보기"}));
  EXPECT_EQ(after["names"]["로컬"], "'Queue 1'!$A$1:$A$3");
  EXPECT_EQ(after["names"]["외부"], "[1]대기열!$A$1");
  EXPECT_EQ(after["validation"], json({"'Queue 1'!$A$1:$A$3"}));
  // One level deeper than the validations, because openpyxl holds the formulas of a conditional
  // format rule as a list: one rule with one formula gives [["..."]].
  EXPECT_EQ(after["conditional"], json({{"'Queue 1'!$A$1>5"}}));
  EXPECT_EQ(after["hyperlinks"], json({"'Queue 1'!A1"}));
  EXPECT_EQ(after["formulas"], json({"='Queue 1'!A2+1", "=[1]대기열!A1"}));
  EXPECT_EQ(after["charts"], json({"'Queue 1'!$A$1:$A$3"}));

  // LibreOffice resolves them against the new name: what it writes back still names the sheet,
  // where a reference to a sheet it could not find would be #REF!.
  test::TempDir lo;
  // A profile folder of its own keeps this run apart from the settings and the lock of any other
  // LibreOffice instance. The output goes to another folder, so the file under test stays as our
  // save left it for the delete further down.
  auto r = test::run_office({"--headless", "-env:UserInstallation=file://" + (lo / "profile").string(), "--convert-to",
                             "xlsx", "--outdir", (lo / "out").string(), file.string()},
                            240);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json back = python_json(kLinkedDump, {(lo / "out" / "linked.xlsx").string(), "보기"});
  // Stops the test here if the dump failed: back is const, and looking up a key in a const null
  // value is an error, not an empty result.
  ASSERT_FALSE(back.is_null());
  const std::string text = back.dump();
  EXPECT_EQ(text.find("#REF"), std::string::npos) << text;
  // Only the sheet name is looked for, not the whole reference, so LibreOffice may spell the rest
  // of it in its own way.
  for (const char* what : {"validation", "conditional", "charts"})
    EXPECT_NE(back[what].dump().find("Queue 1"), std::string::npos) << what << ": " << back[what].dump();
  EXPECT_NE(back["formulas"][0].get<std::string>().find("Queue 1"), std::string::npos);

  // Deleting the local sheet drops what named it, but not another workbook's defined name.
  Workbook del;
  // The file on disk already carries the rename, so the sheet to delete is "Queue 1" and not
  // "대기열".
  expect_ok(del.open(file));
  expect_ok(del.delete_sheet("Queue 1"));
  expect_ok(del.save());
  const json names = python_json(kLinkedDump, {file.string(), "보기"})["names"];
  // A list holding one pair that starts with a string becomes a JSON object, so this asks for
  // exactly one name left: "외부" with its text unchanged, and "로컬" gone.
  EXPECT_EQ(names, json({{"외부", "[1]대기열!$A$1"}}));
}

// A chart's drawing links to "#Sheet1!A1" (a relationship of the drawing), and a shape there
// shows the text of Sheet1!A1: both follow the rename the opening makes.
TEST(XlsxReferences, DrawingLinksAndTextLinksFollowARenamedSheet) {
  test::TempDir dir;
  const auto file = dir / "drawing_link.xlsx";
  // The script saves a normal openpyxl workbook to memory, then copies it entry by entry into the
  // real file, putting in its own drawing and adding the rIdLink relationship. The drawing still
  // names the chart as rId1, the id openpyxl gave it, so that relationship has to stay beside the
  // new one.
  python_json(R"(
import io, sys, zipfile, openpyxl
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Sheet1"
for r in range(1, 4):
    ws.cell(r, 1, r)
chart = BarChart()
chart.add_data(Reference(ws, min_col=1, min_row=1, max_row=3))
ws.add_chart(chart, "C2")
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(buf)
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
drawing = ('<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
           'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
           '<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>'
           '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="5400000" cy="2700000"/><xdr:graphicFrame>'
           '<xdr:nvGraphicFramePr><xdr:cNvPr id="1" name="Chart 1"><a:hlinkClick r:id="rIdLink"/></xdr:cNvPr>'
           '<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData '
           'uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart '
           'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId1"/></a:graphicData></a:graphic>'
           '</xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor>'
           '<xdr:oneCellAnchor><xdr:from><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>'
           '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="900000" cy="300000"/>'
           '<xdr:sp macro="" textlink="Sheet1!$A$1"><xdr:nvSpPr><xdr:cNvPr id="9" name="Box"/><xdr:cNvSpPr/></xdr:nvSpPr>'
           '<xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/>'
           '</xdr:oneCellAnchor></xdr:wsDr>')
for item in src.infolist():
    data = src.read(item).decode("utf-8")
    if item.filename == "xl/drawings/drawing1.xml":
        data = drawing
    if item.filename == "xl/drawings/_rels/drawing1.xml.rels":
        data = data.replace('</Relationships>', '<Relationship Id="rIdLink" Type="http://schemas.openxmlformats.org/'
                            'officeDocument/2006/relationships/hyperlink" Target="#Sheet1!A1"/></Relationships>')
    out.writestr(item, data)
out.close()
print(0)
)",
              {file.string()});
  // Shows that the drawing was really replaced. If the entry had another name, the script would
  // copy openpyxl's own drawing and the test would have no link to follow.
  const std::string before = testing::zip_entries(file)["xl/drawings/drawing1.xml"];
  ASSERT_NE(before.find("hlinkClick"), std::string::npos) << before;
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.rename_sheet("Sheet1", "대기열"));
  expect_ok(wb.save());
  auto entries = testing::zip_entries(file);
  const std::string rels = entries["xl/drawings/_rels/drawing1.xml.rels"];
  EXPECT_NE(rels.find("Target=\"#'대기열'!A1\""), std::string::npos) << rels;
  // Neither part may name the old sheet anywhere, which also catches a second reference added
  // beside the old one.
  EXPECT_EQ(rels.find("Sheet1"), std::string::npos) << rels;
  const std::string drawing = entries["xl/drawings/drawing1.xml"];
  EXPECT_NE(drawing.find("textlink=\"'대기열'!$A$1\""), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find("Sheet1"), std::string::npos) << drawing;
  // Another reader still opens it, with the chart.
  const json charts = python_json(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([s.val.numRef.f for ch in wb["대기열"]._charts for s in ch.series], ensure_ascii=False))
)",
                                  {file.string()});
  // The series formula lies in the chart's own part, apart from the drawing and its relationships,
  // and has to follow the rename as well.
  EXPECT_EQ(charts, json({"'대기열'!$A$1:$A$3"}));
}

// In the file all four cells can be plain numbers: 2024-03-01 is 45352, 09:30 on that day about
// 45352.396, 13:45 about 0.573. Only the number format tells them apart, so a rewrite that lost
// the kind of a cell could turn the time into a number, or 0.25 into 06:00.
TEST(XlsxReferences, AWholeSheetRewriteKeepsTimesDatesAndDateTimesApart) {
  test::TempDir dir;
  const auto file = dir / "times.xlsx";
  testing::make_with_openpyxl(
      file,
      "ws.append([datetime.time(13, 45, 0), datetime.date(2024, 3, 1), datetime.datetime(2024, 3, 1, 9, 30), 0.25])");
  Workbook wb;
  expect_ok(wb.open(file));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("대기열", rows));
  // Stops before the indexing below if a cell is missing; at() throws if there is no row at all.
  ASSERT_EQ(rows.at(0).size(), 4u);
  EXPECT_EQ(rows[0][0].text, "13:45:00");
  expect_ok(wb.replace_sheet("대기열", rows));
  expect_ok(wb.save());
  const json cells = testing::openpyxl_dump(file)["cells"]["대기열"][0];
  // openpyxl gives a date cell as a datetime at midnight, hence T00:00:00 on the second value. The
  // first has no date part, which shows that it is still a time of day.
  EXPECT_EQ(cells, json({"13:45:00", "2024-03-01T00:00:00", "2024-03-01T09:30:00", 0.25}));
  Workbook again;
  expect_ok(again.open(file));
  expect_ok(again.read_sheet("대기열", rows));
  EXPECT_EQ(rows[0][0].kind, CellKind::Date);
  EXPECT_EQ(rows[0][0].text, "13:45:00");
  EXPECT_EQ(rows[0][3].kind, CellKind::Number);
}

}  // namespace
}  // namespace kestrin::xlsx
