// Workbooks the layer can read more than one way (a row stored twice, two sheets naming one part):
// they open and read, reads_one_way says why and where at open, and every write of the cells or rows
// that would write them wrong is refused; rows merely out of order read and write one way.
#include <gtest/gtest.h>

#include <functional>

#include "platform/atomic_file.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/platform/xlsx_two_ways_fixture.hpp"

namespace kestrin::xlsx {
namespace {
using testing::expect_ok;

constexpr const char* kTypeSheet = "유형_Normal";

TEST(XlsxTwoWays, APackageReadTwoWaysOpensSaysWhereAndRefusesTheEditsThatWouldWriteItWrong) {
  struct Edit {
    const char* what;
    std::function<Status(Workbook&, const char* sheet)> run;
  };
  const Edit edits[] = {
      {"row delete", [](Workbook& wb, const char* sheet) { return wb.delete_rows(sheet, 2, 1); }},
      {"row changes followed",
       [](Workbook& wb, const char* sheet) { return wb.follow_row_changes(sheet, {RowChange::deleted(2, 1)}); }},
      {"cell write",
       [](Workbook& wb, const char* sheet) {
         return wb.write_cells(sheet, {{2, 3, Cell::make_text("새 문제")}});
       }},
      {"whole-sheet rewrite",
       [](Workbook& wb, const char* sheet) { return wb.replace_sheet(sheet, {{Cell::make_text("P-9")}}); }},
  };
  struct Case {
    const char* kind;
    std::string where;                 // what reads_one_way and each refusal name
    std::vector<const char*> refused;  // the sheets whose writes are refused
  } cases[] = {
      {"row twice", "'유형_Normal' 시트에 2행이 두 번 들어 있어", {kTypeSheet}},
      {"row twice, prefixed", "'유형_Normal' 시트에 2행이 두 번 들어 있어", {kTypeSheet}},
      {"one relationship",
       "'대기열' 시트와 '유형_Normal' 시트가 파일 안의 같은 내용(xl/worksheets/sheet1.xml)",
       {"대기열", kTypeSheet}},
      {"one part",
       "'대기열' 시트와 '유형_Normal' 시트가 파일 안의 같은 내용(xl/worksheets/sheet1.xml)",
       {"대기열", kTypeSheet}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const auto file = dir / (std::string(c.kind) + ".xlsx");
    testing::make_two_ways_book(file, c.kind);
    {
      // Told before the sheet is read (from the part's text) and after (from its tree).
      Workbook wb;
      expect_ok(wb.open(file), c.kind);
      expect_ok(wb.can_save(), c.kind);
      for (const char* when : {"unread", "read"}) {
        if (std::string_view(when) == "read") {
          std::vector<Row> rows;
          expect_ok(wb.read_sheet(kTypeSheet, rows), c.kind);
        }
        const Status at_open = wb.reads_one_way();
        EXPECT_EQ(at_open.code, ErrorCode::NotXlsx) << c.kind << ", " << when;
        EXPECT_NE(at_open.error.find(c.where), std::string::npos) << c.kind << ", " << when << ": " << at_open.error;
      }
    }
    const std::string bytes = read_whole_file(file).value_or("?");
    for (const char* sheet : c.refused)
      for (const auto& edit : edits) {
        Workbook wb;
        expect_ok(wb.open(file), c.kind);
        const Status s = edit.run(wb, sheet);
        EXPECT_FALSE(s.ok()) << c.kind << ", " << edit.what << " on " << sheet;
        EXPECT_NE(s.error.find(c.where), std::string::npos) << c.kind << ", " << edit.what << ": " << s.error;
        EXPECT_FALSE(wb.modified()) << c.kind << ", " << edit.what << ": the refused edit changed the workbook";
      }
    EXPECT_TRUE(read_whole_file(file).value_or("!") == bytes) << c.kind << ": the file was written";
  }
  // A sheet that reads one way in such a workbook still takes its edits.
  const auto file = dir / "row twice.xlsx";
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.delete_rows("대기열", 2, 1));
  expect_ok(wb.save());
  const auto cells = testing::openpyxl_dump(file)["cells"];
  EXPECT_EQ(cells["대기열"], nlohmann::json::parse(R"([["P-1", "지문 1"], ["P-3", "지문 3"]])"));
}

// Rows stored out of order, each number once, are one reading: the layer puts them in order, a
// row delete takes the row it names, and the package opens without a word.
TEST(XlsxTwoWays, RowsOutOfOrderReadAndDeleteOneWay) {
  test::TempDir dir;
  const auto file = dir / "out of order.xlsx";
  testing::make_two_ways_book(file, "rows out of order");
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.can_save());
  expect_ok(wb.reads_one_way());
  std::vector<std::vector<std::string>> texts;
  expect_ok(wb.read_sheet_text(kTypeSheet, texts, 1));
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"P-1"}, {"P-2"}, {"P-3"}}));
  expect_ok(wb.delete_rows(kTypeSheet, 2, 1));
  expect_ok(wb.save());
  const auto cells = testing::openpyxl_dump(file)["cells"];
  EXPECT_EQ(cells[kTypeSheet], nlohmann::json::parse(R"([["P-1", "지문 1", "문제 1"], ["P-3", "지문 3", "문제 3"]])"));
}

// The rows and cells of 유형_Normal in the order they stand, each with its own number (or none).
nlohmann::json type_sheet_rows(const std::filesystem::path& file) {
  const test::CommandResult r = test::run_python(R"py(
import json, re, sys, zipfile
data = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet2.xml").decode()
tags = re.findall(r'<(?:x:)?(row|c)\b([^>]*)>', data)
print(json.dumps([[name, (re.findall(r'\br="([^"]*)"', attributes) or [""])[0]] for name, attributes in tags]))
)py",
                                                 {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// A sheet that names a row twice is refused at every write, and the refusal changes nothing of it:
// the rows read as before, a second write is refused as the first, and an edit the sheet does take
// (its column widths) saves its rows and cells as they were stored, in their order, unnumbered
// ones unnumbered.
TEST(XlsxTwoWays, ASheetNamingARowTwiceIsLeftAsStoredByARefusedWrite) {
  test::TempDir dir;
  for (const char* kind : {"row twice", "row twice, prefixed"}) {
    const auto file = dir / (std::string(kind) + ".xlsx");
    testing::make_two_ways_book(file, kind);
    const nlohmann::json stored = type_sheet_rows(file);
    Workbook wb;
    expect_ok(wb.open(file), kind);
    std::vector<std::vector<std::string>> before;
    expect_ok(wb.read_sheet_text(kTypeSheet, before), kind);
    for (const char* attempt : {"first", "second"}) {
      const Status cells = wb.write_cells(kTypeSheet, {{3, 3, Cell::make_text("새 문제")}});
      const Status rows = wb.write_rows(kTypeSheet, {{Cell::make_text("P-9")}}, {3, 1, 1, false, CellStyle::Keep});
      for (const Status& s : {cells, rows}) {
        EXPECT_EQ(s.code, ErrorCode::NotXlsx) << kind << ", " << attempt;
        EXPECT_NE(s.error.find("2행이 두 번"), std::string::npos) << kind << ", " << attempt << ": " << s.error;
      }
      std::vector<std::vector<std::string>> after;
      expect_ok(wb.read_sheet_text(kTypeSheet, after), kind);
      EXPECT_EQ(after, before) << kind << ", after the " << attempt << " refused write";
    }
    EXPECT_FALSE(wb.modified()) << kind;
    expect_ok(wb.set_column_widths(kTypeSheet, {20}), kind);
    expect_ok(wb.save(), kind);
    EXPECT_EQ(type_sheet_rows(file), stored) << kind;
  }
}

// Rows stored out of order and rows and cells without a number, then written: each write lands on
// the row readers count, rows written later (a new row between, one after the last, a delete) are
// found again, and the file saves with its rows numbered and in order.
TEST(XlsxTwoWays, RowsOutOfOrderOrUnnumberedTakeWritesWhereReadersCountThem) {
  // Rows as stored: 1, (none) = 2, 5 (its cells named "A9" and "b5"), 3 (B3 before A3), (none) = 4;
  // every cell "A<n>", "B<n>".
  static const char* script = R"py(
import re, sys, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
for i in range(1, 6):
    ws.append([f"A{i}", f"B{i}"])
plain = path + ".plain.xlsx"
wb.save(plain)
with zipfile.ZipFile(plain) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for item in src.infolist():
        data = src.read(item.filename).decode()
        if item.filename == "xl/worksheets/sheet1.xml":
            rows = re.findall(r'<row r="\d+".*?</row>', data)
            assert len(rows) == 5
            bare = lambda row: re.sub(r' r="[A-Z]*\d+"', "", row)
            cells = re.findall(r"<c .*?</c>", rows[2])
            swapped = rows[2].replace(cells[0] + cells[1], cells[1] + cells[0])
            misnamed = rows[4].replace('r="A5"', 'r="A9"').replace('r="B5"', 'r="b5"')
            data = data.replace("".join(rows), rows[0] + bare(rows[1]) + misnamed + swapped + bare(rows[3]))
        out.writestr(item, data)
)py";
  using Texts = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::function<Status(Workbook&)> write;
    Texts expected;  // A-C of rows 1 to the last
  } cases[] = {
      {"cells into numbered, unnumbered and new rows",
       [](Workbook& wb) {
         return wb.write_cells("대기열", {{6, 1, Cell::make_text("A6")},
                                          {2, 2, Cell::make_text("새 B2")},
                                          {4, 3, Cell::make_text("C4")},
                                          {5, 1, Cell::make_text("새 A5")},
                                          {3, 3, Cell::make_text("C3")}});
       },
       {{"A1", "B1", ""},
        {"A2", "새 B2", ""},
        {"A3", "B3", "C3"},
        {"A4", "B4", "C4"},
        {"새 A5", "B5", ""},
        {"A6", "", ""}}},
      {"an area over an unnumbered row",
       [](Workbook& wb) {
         return wb.write_rows("대기열", {{Cell::make_text("새 A4")}, {Cell::make_text("새 A5")}},
                              {4, 1, 1, false, CellStyle::Keep});
       },
       {{"A1", "B1", ""}, {"A2", "B2", ""}, {"A3", "B3", ""}, {"새 A4", "B4", ""}, {"새 A5", "B5", ""}}},
      {"cells, a row deleted, cells again",
       [](Workbook& wb) {
         if (Status s = wb.write_cells("대기열", {{8, 1, Cell::make_text("A8")}}); !s) return s;
         if (Status s = wb.delete_rows("대기열", 2, 1); !s) return s;
         return wb.write_cells("대기열", {{1, 3, Cell::make_text("C1")},
                                          {3, 3, Cell::make_text("C3")},
                                          {6, 1, Cell::make_text("A6")},
                                          {7, 2, Cell::make_text("B7")}});
       },
       {{"A1", "B1", "C1"},
        {"A3", "B3", ""},
        {"A4", "B4", "C3"},
        {"A5", "B5", ""},
        {"", "", ""},
        {"A6", "", ""},
        {"A8", "B7", ""}}},
  };
  test::TempDir dir;
  const auto stored = dir / "stored.xlsx";
  const test::CommandResult made = test::run_python(script, {stored.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const Case& c : cases) {
    const auto file = dir / (std::string(c.what) + ".xlsx");
    std::filesystem::copy_file(stored, file);
    Workbook wb;
    expect_ok(wb.open(file), c.what);
    expect_ok(c.write(wb), c.what);
    Texts texts;
    expect_ok(wb.read_sheet_text("대기열", texts, 3), c.what);
    EXPECT_EQ(texts, c.expected) << c.what;
    expect_ok(wb.save(), c.what);
    // Another reader takes the rows as this one does, from rows numbered once each, in order.
    const test::CommandResult saved = test::run_python(R"py(
import json, re, sys, zipfile, openpyxl
data = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
numbers = [int(n) for n in re.findall(r'<row r="(\d+)"', data)]
assert numbers == sorted(set(numbers)) and len(numbers) == data.count("<row"), numbers
for number, cells in re.findall(r'<row r="(\d+)"[^>]*>(.*?)</row>', data):
    refs = re.findall(r'<c\b[^>]*?\br="([A-Z]+)(\d+)"', cells)
    assert len(refs) == cells.count("<c") and all(row == number for _, row in refs), (number, refs)
ws = openpyxl.load_workbook(sys.argv[1])["대기열"]
print(json.dumps([[c or "" for c in row] for row in ws.iter_rows(max_col=3, values_only=True)], ensure_ascii=False))
)py",
                                                       {file.string()});
    ASSERT_EQ(saved.exit_code, 0) << c.what << ": " << saved.err;
    EXPECT_EQ(nlohmann::json::parse(saved.out), nlohmann::json(c.expected)) << c.what;
  }
}

}  // namespace
}  // namespace kestrin::xlsx
