// Cells written back as they were stored: an edited row keeps its array formulas, in-cell picture
// and rich strings; moved rows carry them; an array formula stays whole; a cell carried into
// another workbook falls back to its value. Checked in the saved XML, with openpyxl and with
// LibreOffice recalculating every formula.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/platform/xlsx_stored_fixture.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;
using testing::sheet1_xml;
using testing::stored_cell_xml;

const std::vector<std::string> kKept = {"A1", "B1", "D1", "E1", "F1", "G1", "H1", "I1", "J1", "K1", "X1", "Y1",
                                        "A2", "B2", "C2", "K2", "X2", "Y2", "A3", "D3", "Y3"};

std::vector<CellWrite> whole_row(const Row& row, int number) {
  std::vector<CellWrite> out;
  for (std::size_t c = 0; c < row.size(); ++c) out.push_back({number, int(c) + 1, row[c]});
  return out;
}

// Whether `s` is the refusal of a write that would break an array formula, the workbook left
// unchanged.
bool refused_for_an_array(const Status& s, const Workbook& wb, const char* what) {
  if (s.ok()) return false;
  EXPECT_EQ(s.code, ErrorCode::InvalidArgument) << what;
  EXPECT_NE(s.error.find("배열 수식"), std::string::npos) << what << ": " << s.error;
  EXPECT_FALSE(wb.modified()) << what;
  return true;
}

// The bold runs of cells of the first sheet, read from the package by Python's own XML reader
// (shared strings through the index the cell names).
json rich_runs(const std::filesystem::path& file, const std::string& b, const std::string& k) {
  const std::string script = R"(
import json, sys, zipfile
import xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
sst = ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns)
out = []
for ref in sys.argv[2:]:
    c = sheet.find(".//m:c[@r='%s']" % ref, ns)
    holder = sst[int(c.find("m:v", ns).text)] if c.get("t") == "s" else c.find("m:is", ns)
    out.append([[r.find("m:t", ns).text, r.find("m:rPr/m:b", ns) is not None]
                for r in holder.findall("m:r", ns) if r.find("m:rPr/m:b", ns) is not None])
print(json.dumps(out, ensure_ascii=False))
)";
  auto r = test::run_python(script, {file.string(), b, k});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

TEST(XlsxStoredCells, AnEditedRowKeepsEveryCellItDidNotChangeAsStored) {
  test::TempDir dir;
  const auto file = dir / "stored.xlsx";
  testing::make_stored_fixture(file);
  const std::string before = sheet1_xml(file);
  const std::string table_before = testing::zip_entries(file)["xl/sharedStrings.xml"];

  // Read whole, one cell of row 1 edited, the row written whole (as the table save writes it).
  std::vector<Row> rows;
  {
    Workbook wb;
    expect_ok(wb.open(file, OpenMode::ReadOnly));
    expect_ok(wb.read_sheet("대기열", rows));
  }
  rows[0][2] = Cell::make_text("바뀐 문제");
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.write_cells("대기열", whole_row(rows[0], 1)));
  expect_ok(wb.save());

  const std::string after = sheet1_xml(file);
  for (const auto& ref : kKept) EXPECT_EQ(stored_cell_xml(after, ref), stored_cell_xml(before, ref)) << ref;
  EXPECT_NE(stored_cell_xml(after, "C1").find("바뀐 문제"), std::string::npos);
  EXPECT_EQ(testing::zip_entries(file)["xl/sharedStrings.xml"], table_before);
  EXPECT_EQ(rich_runs(file, "B1", "K2"), json::parse(R"([[["굵은", true]], [["굵은", true]]])"));

  test::TempDir lo;
  const std::string csv = testing::recalculated_csv(file, lo.path());
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "1-01,굵은 지문 1,바뀐 문제,②,해설 1,2,3,32,#VALUE!,4,6,,,,,,,,,,,,,Key,Val");
}

// Rows that move carry their cells: swapped rows 1 and 3 keep every cell as stored, only the
// references renumbered (an array's range with them), and LibreOffice computes what it computed.
TEST(XlsxStoredCells, MovedRowsCarryTheirCellsAsStored) {
  test::TempDir dir;
  const auto file = dir / "moved.xlsx";
  testing::make_stored_fixture(file);
  const std::string before = sheet1_xml(file);
  Workbook wb;
  expect_ok(wb.open(file));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("대기열", rows));
  std::swap(rows[0], rows[2]);
  shift_row_formulas(rows[2], 2, "대기열");
  shift_row_formulas(rows[0], -2, "대기열");
  expect_ok(wb.write_rows("대기열", rows));
  expect_ok(wb.save());
  const std::string after = sheet1_xml(file);
  for (const char* col : {"A", "B", "D", "E", "F", "G", "I", "K", "X", "Y"})
    EXPECT_EQ(stored_cell_xml(after, std::string(col) + "3"), stored_cell_xml(before, std::string(col) + "1")) << col;
  EXPECT_EQ(stored_cell_xml(after, "H3"), "<c><f t=\"array\" ref=\"H3\">SUM(F3:G3*F4:G4)</f><v>32</v></c>");
  EXPECT_EQ(stored_cell_xml(after, "J3"), "<c cm=\"1\"><f t=\"array\" ref=\"J3:K3\">F3:G3*2</f><v>4</v></c>");
  EXPECT_EQ(stored_cell_xml(after, "B1"), stored_cell_xml(before, "B3"));
  EXPECT_EQ(rich_runs(file, "B3", "K2"), json::parse(R"([[["굵은", true]], [["굵은", true]]])"));
}

// An array over several cells changes or moves as a whole, or not at all.
TEST(XlsxStoredCells, AnArrayOverSeveralCellsStaysWhole) {
  struct Case {
    const char* what;
    std::function<void(std::vector<Row>&)> change;
    bool refused;
    const char* csv_j;  // column J of rows 1-3 after LibreOffice recalculated (when written), each after ","
  };
  const std::vector<Case> cases = {
      {"a value inside it changed", [](std::vector<Row>& r) { r[1][9] = Cell::make_number(1); }, true, ""},
      {"its first cell changed", [](std::vector<Row>& r) { r[0][9] = Cell::make_text("x"); }, true, ""},
      {"one of its rows moved",
       [](std::vector<Row>& r) {
         std::swap(r[0], r[1]);
         shift_row_formulas(r[1], 1, "대기열");
       },
       true, ""},
      {"both rows moved together",
       [](std::vector<Row>& r) {
         std::rotate(r.begin(), r.begin() + 2, r.end());  // row 3 first, then rows 1 and 2
         shift_row_formulas(r[1], 1, "대기열");
         shift_row_formulas(r[2], 1, "대기열");
       },
       false, ",,2,4"},
      {"both rows emptied", [](std::vector<Row>& r) { r[0][9] = Cell{}, r[1][9] = Cell{}; }, false, ",,,"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const auto file = dir / "array.xlsx";
    testing::make_with_openpyxl(file, R"(
ws["F1"], ws["F2"], ws["A3"] = 1, 2, "끝"
ws["J1"], ws["J2"] = "=F1:F2*2", 4
ws.formula_attributes["J1"] = {"t": "array", "ref": "J1:J2"})");
    Workbook wb;
    expect_ok(wb.open(file));
    std::vector<Row> rows;
    expect_ok(wb.read_sheet("대기열", rows, {10, false}));
    c.change(rows);
    const Status s = wb.write_rows("대기열", rows);
    if (c.refused) {
      EXPECT_TRUE(refused_for_an_array(s, wb, c.what));
      continue;
    }
    expect_ok(s, c.what);
    expect_ok(wb.save());
    test::TempDir lo;
    const std::string csv = testing::recalculated_csv(file, lo.path());
    std::string j;  // column J of each line
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string field;
      for (int k = 0; k < 10 && std::getline(fields, field, ','); ++k)
        if (k < 9) field.clear();
      j += "," + field;
    }
    EXPECT_EQ(j, c.csv_j) << c.what << "\n" << csv;
  }
}

// The same, when the sheet's first write is a write of single cells: a cell of the array written
// alone is refused, the whole array emptied or a cell beside it is written.
TEST(XlsxStoredCells, AnArrayStaysWholeWhenCellWritesAreTheSheetsFirst) {
  struct Case {
    const char* what;
    std::vector<CellWrite> cells;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a cell inside it", {{5, 4, Cell::make_number(1)}}, true},
      {"its first cell", {{4, 4, Cell::make_text("x")}}, true},
      {"its first cell emptied", {{4, 4, Cell{}}}, true},
      {"every cell of it emptied", {{5, 4, Cell{}}, {4, 4, Cell{}}}, false},
      {"cells beside it and below", {{4, 5, Cell::make_text("옆")}, {6, 4, Cell::make_text("아래")}}, false},
      {"over a plain formula", {{2, 5, Cell::make_number(7)}}, false},
  };
  test::TempDir dir;
  const auto file = dir / "array.xlsx";
  testing::make_with_openpyxl(file, R"(
for i in range(1, 7):
    ws.append([f"P-{i}", i])
ws["E2"] = "=B2+1"
ws["D4"], ws["D5"] = "=B4:B5*2", 10
ws.formula_attributes["D4"] = {"t": "array", "ref": "D4:D5"})");
  for (const Case& c : cases) {
    Workbook wb;
    expect_ok(wb.open(file), c.what);
    const Status s = wb.write_cells("대기열", c.cells);
    if (c.refused) {
      EXPECT_TRUE(refused_for_an_array(s, wb, c.what));
      continue;
    }
    expect_ok(s, c.what);
    for (const CellWrite& w : c.cells) {
      Cell now;
      expect_ok(wb.read_cell("대기열", w.row, w.column, now), c.what);
      EXPECT_EQ(now.kind, w.cell.kind) << c.what << ", row " << w.row << " column " << w.column;
      EXPECT_EQ(now.number, w.cell.number) << c.what << ", row " << w.row << " column " << w.column;
      if (w.cell.kind == CellKind::Text) {
        EXPECT_EQ(now.text, w.cell.text) << c.what;
      }
    }
  }
}

// A cell carried to another sheet of its workbook keeps its stored form (its shared string too);
// carried into another workbook it is written from its value, naming nothing of the first file.
TEST(XlsxStoredCells, CellsCarriedElsewhereKeepTheirFormOrFallBackToTheirValue) {
  test::TempDir dir;
  const auto file = dir / "source.xlsx";
  testing::make_stored_fixture(file);
  Workbook wb;
  expect_ok(wb.open(file));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("대기열", rows));
  expect_ok(wb.add_sheet("다른"));
  expect_ok(wb.write_rows("다른", {rows[0]}));
  expect_ok(wb.save());
  const std::string other = testing::zip_entries(file)["xl/worksheets/sheet2.xml"];
  EXPECT_NE(other.find("<c r=\"B1\" t=\"s\"><v>1</v></c>"), std::string::npos) << other;
  EXPECT_NE(other.find("<c r=\"I1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>"), std::string::npos) << other;

  const auto copy = dir / "copy.xlsx";
  Workbook fresh;
  expect_ok(fresh.create());
  expect_ok(fresh.write_rows("대기열", {rows[0]}));
  expect_ok(fresh.save_as(copy));
  const std::string written = sheet1_xml(copy);
  EXPECT_EQ(written.find("vm="), std::string::npos) << written;
  EXPECT_EQ(written.find("t=\"s\""), std::string::npos) << written;
  const json dump = testing::openpyxl_dump(copy);
  EXPECT_EQ(dump["cells"]["대기열"][0][1], "굵은 지문 1");
  EXPECT_EQ(dump["cells"]["대기열"][0][8], "#VALUE!");
}

// A kept shared string that another program moved in the table is found again, or added.
TEST(XlsxStoredCells, AKeptSharedStringStaysValidWhenTheTableChanged) {
  test::TempDir dir;
  const auto file = dir / "sst.xlsx";
  testing::make_stored_fixture(file);
  std::vector<Row> rows;
  {
    Workbook wb;
    expect_ok(wb.open(file, OpenMode::ReadOnly));
    expect_ok(wb.read_sheet("대기열", rows));
  }
  // Another program rewrites the table: the rich item is gone, its index names another text.
  auto r = test::run_python(R"(
import sys, zipfile
src = zipfile.ZipFile(sys.argv[1]); items = [(i, src.read(i)) for i in src.infolist()]; src.close()
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for i, d in items:
    if i.filename == "xl/sharedStrings.xml":
        d = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.openxmlformats.org/'
             'spreadsheetml/2006/main" count="2" uniqueCount="2"><si><t>평범</t></si><si><t>다른 글</t></si></sst>').encode()
    if i.filename == "xl/worksheets/sheet1.xml":
        d = d.replace(b'<c r="B1" t="s"><v>1</v></c>', b'<c r="B1" t="s"><v>1</v></c><c r="C9" t="s"><v>1</v></c>', 1)
    out.writestr(i, d)
out.close()
)",
                            {file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Workbook wb;
  expect_ok(wb.open(file));
  rows[0][2] = Cell::make_text("바뀐 문제");
  expect_ok(wb.write_cells("대기열", whole_row(rows[0], 1)));
  expect_ok(wb.save());
  EXPECT_EQ(rich_runs(file, "B1", "K2"), json::parse(R"([[["굵은", true]], [["굵은", true]]])"));
  const json dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["cells"]["대기열"][0][1], "굵은 지문 1");
}

}  // namespace
}  // namespace kestrin::xlsx
