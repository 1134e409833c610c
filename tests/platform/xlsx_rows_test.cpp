// Row operations and packages opened from memory: delete_rows, append_rows, open_bytes, checked
// with openpyxl as the independent reader.
#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;
using testing::fixture;

// A sheet "대기열" of 8 rows and columns A-H as openpyxl writes it: texts, numbers, dates, booleans,
// a formula per row, styles and a row height, a merged block, a validation; H holds one shared
// formula over H2:H7 (patched in, as openpyxl never writes one); and a second sheet.
const char* kMakeRowsBook = R"(
import re, sys, zipfile, datetime, openpyxl
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
for r in range(1, 9):
    ws.cell(r, 1, "id-%d" % r)
    ws.cell(r, 2, "지문 %d\n둘째 줄" % r)
    ws.cell(r, 3, r * 1.5)
    ws.cell(r, 4, datetime.datetime(2024, 3, r))
    ws.cell(r, 5, r % 2 == 0)
    ws.cell(r, 6, "=C%d*2" % r)
    ws.cell(r, 7, "G%d" % r)
ws["A6"].font = Font(bold=True)
ws["G6"].fill = PatternFill("solid", fgColor="FFFF00")
ws.row_dimensions[6].height = 30
ws.merge_cells("B7:C8")
dv = DataValidation(type="list", formula1='"a,b"')
dv.add("G5:G8")
ws.add_data_validation(dv)
wb.create_sheet("다른시트")["A1"] = "그대로"
wb.save(path)
z = zipfile.ZipFile(path)
items = {i.filename: z.read(i) for i in z.infolist()}
z.close()
xml = items["xl/worksheets/sheet1.xml"].decode()
for r in range(2, 8):
    f = '<f t="shared" ref="H2:H7" si="0">C2+1</f>' if r == 2 else '<f t="shared" si="0"/>'
    cell = '<c r="H%d">%s<v>%s</v></c>' % (r, f, r * 1.5 + 1)
    xml = re.sub(r'(<c r="G%d"[^>]*><is><t>G%d</t></is></c>)' % (r, r), lambda m: m.group(1) + cell, xml)
assert xml.count('si="0"') == 6, xml[:2000]
items["xl/worksheets/sheet1.xml"] = xml.encode()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for k, v in items.items():
        out.writestr(k, v)
)";

// What openpyxl sees in one sheet: values (formulas as "=..." texts), kinds, and the formats
// that travel with cells.
const char* kRowsDump = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
def v(x):
    return x.isoformat() if hasattr(x, "isoformat") else x
out = {"rows": [[v(c.value) for c in row] for row in ws.iter_rows()],
       "types": [[c.data_type for c in row] for row in ws.iter_rows()],
       "bold": [c.coordinate for row in ws.iter_rows() for c in row if c.font and c.font.b],
       "filled": [c.coordinate for row in ws.iter_rows() for c in row if c.fill and c.fill.fgColor.rgb == "00FFFF00"],
       "heights": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height},
       "merged": sorted(str(m) for m in ws.merged_cells.ranges),
       "validations": [str(d.sqref) for d in ws.data_validations.dataValidation],
       "sheets": wb.sheetnames}
print(json.dumps(out, ensure_ascii=False))
)";

json rows_dump(const std::filesystem::path& file, const std::string& sheet) {
  auto r = test::run_python(kRowsDump, {file.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

std::filesystem::path make_rows_book(const test::TempDir& dir) {
  auto file = dir / "rows.xlsx";
  auto r = test::run_python(kMakeRowsBook, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return file;
}

TEST(XlsxRows, DeleteRowsMovesTheRowsBelowUpWithEverythingTheyHold) {
  test::TempDir dir;
  const auto file = make_rows_book(dir);
  const json before = rows_dump(file, "대기열");
  ASSERT_EQ(before["rows"].size(), 8u);

  struct Case {
    int first, count;
  };
  for (const Case c : {Case{3, 2}, Case{1, 1}, Case{6, 20}, Case{20, 3}, Case{4, 0}}) {
    SCOPED_TRACE("delete " + std::to_string(c.first) + " count " + std::to_string(c.count));
    const auto copy = dir / ("case-" + std::to_string(c.first) + "-" + std::to_string(c.count) + ".xlsx");
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    Workbook wb;
    expect_ok(wb.open(copy));
    expect_ok(wb.delete_rows("대기열", c.first, c.count));
    expect_ok(wb.save());
    const json after = rows_dump(copy, "대기열");

    // The model: the same rows without the deleted ones; every cell beyond E included. The
    // formulas of the rows that moved up read their own rows still; the shared formula's cells
    // read as their own formulas.
    json expected_rows = json::array(), expected_types = json::array();
    for (int r = 1; r <= 8; ++r) {
      if (r >= c.first && r < c.first + c.count) continue;
      json row = before["rows"][r - 1], types = before["types"][r - 1];
      const int at = r >= c.first + c.count ? r - c.count : r;
      row[5] = "=C" + std::to_string(at) + "*2";
      if (r >= 2 && r <= 7 && c.count > 0 && c.first <= 7) {
        row[7] = "=C" + std::to_string(at) + "+1";
        types[7] = "f";
      }
      expected_rows.push_back(row);
      expected_types.push_back(types);
    }
    if (c.count == 0 || c.first > 8) {
      EXPECT_EQ(after["rows"], before["rows"]);
      EXPECT_EQ(after["types"], before["types"]);
    } else {
      EXPECT_EQ(after["rows"], expected_rows);
      EXPECT_EQ(after["types"], expected_types);
    }
    EXPECT_EQ(after["sheets"], before["sheets"]);

    // Formats, merges and validations follow their rows.
    auto moved = [&](int row) {
      if (row >= c.first && row < c.first + c.count) return 0;
      return row >= c.first + c.count ? row - c.count : row;
    };
    auto ref = [&](const char* col, int row) { return std::string(col) + std::to_string(moved(row)); };
    if (moved(6)) {
      EXPECT_EQ(after["bold"], json::array({ref("A", 6)}));
      EXPECT_EQ(after["filled"], json::array({ref("G", 6)}));
      EXPECT_EQ(after["heights"], json({{std::to_string(moved(6)), 30}}));
    } else {
      EXPECT_EQ(after["bold"], json::array());
    }
    if (c.first == 3 && c.count == 2) {
      EXPECT_EQ(after["merged"], json::array({"B5:C6"}));
      EXPECT_EQ(after["validations"], json::array({"G3:G6"}));
    }
    if (c.first == 6) {  // rows 6.. gone: the merge is gone, the validation shrinks
      EXPECT_EQ(after["merged"], json::array());
      EXPECT_EQ(after["validations"], json::array({"G5"}));
    }
  }
}

TEST(XlsxRows, DeleteRowsRefusesWhatItCannotDo) {
  test::TempDir dir;
  const auto file = make_rows_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  EXPECT_EQ(wb.delete_rows("대기열", 0, 1).code, ErrorCode::InvalidArgument);
  EXPECT_EQ(wb.delete_rows("대기열", 2, -1).code, ErrorCode::InvalidArgument);
  EXPECT_EQ(wb.delete_rows("없는 시트", 1, 1).code, ErrorCode::NoSuchSheet);
  EXPECT_FALSE(wb.modified());
  Workbook ro;
  expect_ok(ro.open(file, OpenMode::ReadOnly));
  EXPECT_EQ(ro.delete_rows("대기열", 1, 1).code, ErrorCode::ReadOnly);
}

TEST(XlsxRows, AppendRowsWritesWholeRowsBelowTheLastValue) {
  test::TempDir dir;
  const auto file = make_rows_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  Cell formula = Cell::make_number(3);
  formula.formula = "C1*2";
  const std::vector<Row> rows = {
      {Cell::make_text("새-1"), Cell::make_text("새 지문"), Cell::make_number(42), Cell::make_date(45352),
       Cell::make_boolean(true), formula, Cell{}, Cell::make_text("H열")},
      {},
      {Cell::make_text("새-3")},
  };
  expect_ok(wb.append_rows("대기열", rows));
  expect_ok(wb.append_rows("다른시트", {{Cell::make_text("둘째")}}));
  expect_ok(wb.save());

  const json after = rows_dump(file, "대기열");
  ASSERT_EQ(after["rows"].size(), 11u);
  EXPECT_EQ(after["rows"][0][0], "id-1");  // nothing above moved
  EXPECT_EQ(after["rows"][7][6], "G8");
  const json& r9 = after["rows"][8];
  EXPECT_EQ(r9[0], "새-1");
  EXPECT_EQ(r9[2], 42);
  EXPECT_EQ(r9[3], "2024-03-01T00:00:00");
  EXPECT_EQ(r9[4], true);
  EXPECT_EQ(r9[5], "=C1*2");
  EXPECT_EQ(r9[7], "H열");
  EXPECT_EQ(after["types"][8], json({"s", "s", "n", "d", "b", "f", "n", "s"}));
  for (const auto& v : after["rows"][9]) EXPECT_TRUE(v.is_null());
  EXPECT_EQ(after["rows"][10][0], "새-3");
  EXPECT_EQ(rows_dump(file, "다른시트")["rows"], json({{"그대로"}, {"둘째"}}));

  Workbook empty;
  expect_ok(empty.create());
  expect_ok(empty.append_rows("대기열", {{Cell::make_text("첫 행")}}));
  std::vector<std::vector<std::string>> text;
  expect_ok(empty.read_sheet_text("대기열", text));
  EXPECT_EQ(text, (std::vector<std::vector<std::string>>{{"첫 행"}}));
}

TEST(XlsxRows, OpenBytesReadsADownloadedPackageWithTheSameBounds) {
  test::TempDir dir;
  const auto file = make_rows_book(dir);
  const std::string bytes = *read_whole_file(file);

  Workbook wb;
  expect_ok(wb.open_bytes(bytes));
  EXPECT_TRUE(wb.read_only());
  EXPECT_TRUE(wb.path().empty());
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"대기열", "다른시트"}));
  Cell cell;
  expect_ok(wb.read_cell("대기열", 2, 2, cell));
  EXPECT_EQ(cell.text, "지문 2\n둘째 줄");
  EXPECT_EQ(wb.save().code, ErrorCode::ReadOnly);
  EXPECT_EQ(wb.delete_rows("대기열", 1, 1).code, ErrorCode::ReadOnly);
  // A copy of a read-only download goes to a file of its own, atomically.
  const auto copy = dir / "받은 파일.xlsx";
  expect_ok(wb.save_as(copy));
  EXPECT_EQ(rows_dump(copy, "대기열")["rows"], rows_dump(file, "대기열")["rows"]);

  // Edit mode: a loader prunes, then saves as a new file; save() has no path to go to.
  Workbook edit;
  expect_ok(edit.open_bytes(bytes, OpenMode::Edit));
  expect_ok(edit.delete_rows("대기열", 1, 7));
  EXPECT_EQ(edit.save().code, ErrorCode::Io);
  const auto pruned = dir / "pruned.xlsx";
  expect_ok(edit.save_as(pruned));
  EXPECT_EQ(edit.path(), pruned);
  EXPECT_EQ(rows_dump(pruned, "대기열")["rows"][0][0], "id-8");

  // Hostile or damaged bytes: clear errors, and the workbook already open stays as it was.
  struct Bad {
    std::string bytes;
    OpenLimits limits;
    ErrorCode code;
  };
  OpenLimits tiny;
  tiny.max_file_bytes = 100;
  for (const Bad& bad :
       {Bad{"", {}, ErrorCode::NotXlsx}, Bad{"PK\x03\x04 garbage", {}, ErrorCode::NotXlsx},
        Bad{bytes.substr(0, bytes.size() / 2), {}, ErrorCode::NotXlsx}, Bad{bytes, tiny, ErrorCode::TooLarge}}) {
    Status s = wb.open_bytes(bad.bytes, OpenMode::ReadOnly, bad.limits);
    EXPECT_EQ(s.code, bad.code) << s.error;
    EXPECT_FALSE(s.error.empty());
    EXPECT_EQ(wb.sheet_names().size(), 2u);
    expect_ok(wb.read_cell("대기열", 8, 1, cell));
    EXPECT_EQ(cell.text, "id-8");
  }
}

}  // namespace
}  // namespace kestrin::xlsx
