// LibreOffice as the oracle of row deletes, inserts and reorders: each case runs our delete, insert
// or sort and LibreOffice's own (its row commands and its sort with formats bound to the content,
// through python3-uno) on copies of one question workbook holding every feature that names rows
// (charts over it among them), and openpyxl reads both results back. Where the two
// differ, ours follows LibreOffice, except where LibreOffice loses something there; those places
// are listed in the table, with why.
#include <gtest/gtest.h>

#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/support/office_rows.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;
namespace fs = std::filesystem;

const char* kOrSheet = testing::kRowFeaturesSheet;

// Our delete (Workbook::delete_rows); our sort, as the table's and the tools' sorts make one: the
// rows' order by column A (in character-code order, as for texts) handed to the sheet's row map;
// and our insert as the main table's save makes one: the sheet's rows read whole, blank rows put
// in, the rows' formulas following, the row map applied to the sheet, the rows written back.
void or_ours(const test::OfficeRowJob& job) {
  fs::copy_file(job.in, job.out, fs::copy_options::overwrite_existing);
  Workbook wb;
  expect_ok(wb.open(job.out));
  if (job.op == test::OfficeRowJob::Op::Delete) {
    expect_ok(wb.delete_rows(job.sheet, job.row, job.count));
  } else if (job.op == test::OfficeRowJob::Op::Move) {
    expect_ok(wb.apply_row_changes(job.sheet, {RowChange::moved(job.row, job.count, job.before)}));
  } else if (job.op == test::OfficeRowJob::Op::Sort) {
    std::vector<Row> rows;
    expect_ok(wb.read_sheet(job.sheet, rows));
    std::vector<int> from(std::size_t(job.count));
    for (int i = 0; i < job.count; ++i) from[std::size_t(i)] = i;
    auto key = [&](int i) { return rows[std::size_t(job.row - 1 + i)].at(0).text; };
    std::stable_sort(from.begin(), from.end(), [&](int a, int b) { return job.descending ? key(b) < key(a) : key(a) < key(b); });
    expect_ok(wb.apply_row_changes(job.sheet, {RowChange::reordered(job.row, from)}));
  } else {
    std::vector<Row> rows;
    expect_ok(wb.read_sheet(job.sheet, rows));
    const RowChange change = RowChange::inserted(job.row, job.count);
    rows.insert(rows.begin() + std::min<long>(job.row - 1, long(rows.size())), std::size_t(job.count), Row{});
    follow_row_changes(rows, job.sheet, {change});
    expect_ok(wb.apply_row_changes(job.sheet, {change}));
    WriteArea area;
    area.clear_below = true;
    expect_ok(wb.write_rows(job.sheet, rows, area));
  }
  expect_ok(wb.save());
}

// Where ours keeps what LibreOffice's own delete loses: the value openpyxl reads of ours, and of
// LibreOffice's result.
struct OrKept {
  const char* key;
  const char* ours;
  const char* theirs;
};

// The charts' series (see testing::row_features) after deleting rows 2-7 and row 2: ours, and
// LibreOffice's, which differ in the series name of Other's chart, whose cell went.
const char* const kOrChartsAfterDeleting2To7 = R"({
  "빈칸추론_Normal": [[[["categories", "빈칸추론_Normal!A1"], ["values", "빈칸추론_Normal!H1"]]]],
  "Other": [[[["name", "#REF!"], ["values", "빈칸추론_Normal!H2"]]]],
  "Chart": [[[["categories", "빈칸추론_Normal!A2:A6"], ["values", "빈칸추론_Normal!H2:H6"]]]]})";
const char* const kOrChartsAfterDeleting2To7Theirs = R"({
  "빈칸추론_Normal": [[[["categories", "빈칸추론_Normal!A1"], ["values", "빈칸추론_Normal!H1"]]]],
  "Other": [[[["name", "빈칸추론_Normal!H2"], ["values", "빈칸추론_Normal!H2"]]]],
  "Chart": [[[["categories", "빈칸추론_Normal!A2:A6"], ["values", "빈칸추론_Normal!H2:H6"]]]]})";
const char* const kOrChartsAfterDeleting2 = R"({
  "빈칸추론_Normal": [[[["categories", "빈칸추론_Normal!A1:A4"], ["values", "빈칸추론_Normal!H1:H4"]]]],
  "Other": [[[["name", "#REF!"], ["values", "빈칸추론_Normal!H2:H7"]]]],
  "Chart": [[[["categories", "빈칸추론_Normal!A5:A11"], ["values", "빈칸추론_Normal!H5:H11"]]]]})";
const char* const kOrChartsAfterDeleting2Theirs = R"({
  "빈칸추론_Normal": [[[["categories", "빈칸추론_Normal!A1:A4"], ["values", "빈칸추론_Normal!H1:H4"]]]],
  "Other": [[[["name", "빈칸추론_Normal!H2"], ["values", "빈칸추론_Normal!H2:H7"]]]],
  "Chart": [[[["categories", "빈칸추론_Normal!A5:A11"], ["values", "빈칸추론_Normal!H5:H11"]]]]})";
// After dragging rows 2-4 below row 7: LibreOffice's sheet holds its chart twice.
const char* const kOrChartsAfterDragging2To4 = R"({
  "Chart": [[[["categories", "빈칸추론_Normal!A3:A12"], ["values", "빈칸추론_Normal!H3:H12"]]]],
  "Other": [[[["name", "빈칸추론_Normal!H5"], ["values", "빈칸추론_Normal!H2:H8"]]]],
  "빈칸추론_Normal": [[[["categories", "빈칸추론_Normal!A1:A2"], ["values", "빈칸추론_Normal!H1:H2"]]]]})";
const char* const kOrChartsAfterDragging2To4Theirs = R"({
  "Chart": [[[["categories", "빈칸추론_Normal!A3:A12"], ["values", "빈칸추론_Normal!H3:H12"]]]],
  "Other": [[[["name", "빈칸추론_Normal!H5"], ["values", "빈칸추론_Normal!H2:H8"]]]],
  "빈칸추론_Normal": [[[["categories", "빈칸추론_Normal!A1:A2"], ["values", "빈칸추론_Normal!H1:H2"]]],
                      [[["categories", "빈칸추론_Normal!A1:A2"], ["values", "빈칸추론_Normal!H1:H2"]]]]})";
using OrOp = test::OfficeRowJob::Op;
struct OrCase {
  const char* what;
  OrOp op;
  int row, count;
  std::vector<OrKept> kept;
  bool descending = false;
  int before = 0;  // a move's new place
};

// Runs every case on copies of `book`, in one LibreOffice start and ours, and compares what
// openpyxl reads of both.
void or_compare(const test::TempDir& dir, const fs::path& book, const std::vector<OrCase>& cases) {
  std::vector<test::OfficeRowJob> office, ours;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OrCase& c = cases[i];
    office.push_back(
        {book, dir / ("office" + std::to_string(i) + ".xlsx"), kOrSheet, c.op, c.row, c.count, c.descending, c.before});
    ours.push_back(
        {book, dir / ("ours" + std::to_string(i) + ".xlsx"), kOrSheet, c.op, c.row, c.count, c.descending, c.before});
  }
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    or_ours(ours[i]);
    json theirs = testing::row_features(office[i].out, kOrSheet), mine = testing::row_features(ours[i].out, kOrSheet);
    ASSERT_FALSE(theirs.is_null() || mine.is_null());
    for (const OrKept& k : cases[i].kept) {
      EXPECT_EQ(mine[k.key], json::parse(k.ours)) << k.key << " (ours)";
      EXPECT_EQ(theirs[k.key], json::parse(k.theirs)) << k.key << " (LibreOffice)";
      mine.erase(k.key), theirs.erase(k.key);
    }
    for (const auto& [key, value] : theirs.items()) EXPECT_EQ(mine[key], value) << key;
    EXPECT_EQ(mine.size(), theirs.size());
  }
}

TEST(XlsxRowOracle, DeletesAndInsertsMoveEveryFeatureAsLibreOfficesOwn) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  using Op = OrOp;
  using Case = OrCase;
  // LibreOffice deletes a picture that lies wholly in deleted rows; ours stays, at the row that
  // took their place, so no picture is lost.
  // The fixed picture (editAs="absolute") keeps its place on the page: both place it anew from the
  // heights of the rows around it (row 6 is three rows high, the hidden row 8 has none), so its
  // rows change wherever a change moves rows of other heights past it.
  const std::vector<Case> cases = {
      {"delete row 3", Op::Delete, 3, 1, {{"pictures", "[3, 8]", "[8]"}}},
      {"insert 2 rows at 3", Op::Insert, 3, 2, {}},
      // The ends of the ranges the rows ended move up: the table to X1:Y6, the conditional format
      // to C2:C6, the validation to B5:B7, the print area to row 10; a range to row 1048576 still
      // reaches it.
      {"delete rows 7-8, the last rows of ranges", Op::Delete, 7, 2, {}},
      // The table keeps its one data row left (X1:Y2), as LibreOffice does.
      {"delete rows 3-7, every data row of the table but one", Op::Delete, 3, 5,
       {{"pictures", "[3, 4]", "[4]"}}},
      // Every data row of the table goes:
      // - LibreOffice leaves the table its header row alone (X1:Y1): Excel reports such a table as
      //   damaged and repairs the file by dropping it. Ours keeps one, now blank, data row.
      // - The conditional format's top row went with the others: LibreOffice turns its formula
      //   into #REF!>30, which no longer holds for any cell; ours keeps $H2>30 for the row that is
      //   now its top.
      // - The series name of Other's chart stood in row 2: ours is #REF!, as a cell's reference
      //   to it; LibreOffice's chart takes the name from the cell that took its place.
      {"delete rows 2-7, every data row of the table",
       Op::Delete,
       2,
       6,
       {{"pictures", "[2, 3]", "[3]"},
        {"table", R"({"Table1": ["X1:Y2", "X1:Y2"]})", R"({"Table1": ["X1:Y1", "X1:Y1"]})"},
        {"conditional", R"([["C2", [["$H2>30"]]]])", R"([["C2", [["#REF!>30"]]]])"},
        {"charts", kOrChartsAfterDeleting2To7, kOrChartsAfterDeleting2To7Theirs}}},
      // A row right below the table does not join it; one inside the conditional format's range
      // (its last row) grows it.
      // LibreOffice gives the new row the hidden flag of the row it comes before (P-8); ours is
      // shown, so the blank row the teacher inserted is not out of sight in a spreadsheet program.
      {"insert a row at 8, just below the table", Op::Insert, 8, 1, {{"hidden_rows", "[9]", "[8, 9]"}}},
      {"insert a row at 1", Op::Insert, 1, 1, {}},
      // The charts' series shrink and grow with their rows, on the sheet, on Other and on the
      // chart sheet.
      // As above, for the conditional format whose top row went and the series name in row 2;
      // LibreOffice also drops the merge Z2:Z4 whose first row went, which ours keeps as Z2:Z3.
      {"delete row 2 (P-2)",
       Op::Delete,
       2,
       1,
       {{"conditional", R"([["C2:C7", [["$H2>30"]]], ["C3:C4", [["$H3>30"]]]])",
         R"([["C2:C7", [["#REF!>30"]]], ["C3:C4", [["$H3>30"]]]])"},
        {"merges", R"(["Z2:Z3"])", "[]"},
        {"charts", kOrChartsAfterDeleting2, kOrChartsAfterDeleting2Theirs}}},
      // The inserted rows are as high as the row above them (row 1's 30 points): the fixed
      // picture now stands over rows 3-4.
      {"insert 2 rows at 2", Op::Insert, 2, 2, {}},
      // Its end falls past the hidden row that came up under it.
      {"delete rows 5-6, under the fixed picture", Op::Delete, 5, 2, {}},
  };
  test::TempDir dir;
  const fs::path book = dir / "book.xlsx";
  testing::make_row_features_book(book);
  or_compare(dir, book, cases);
}

// A sort of rows is one reorder: each row's cells, its hidden flag and what belongs to its
// cells alone (note, hyperlink, validation, a picture anchored to its cells) go where the row goes;
// a range over several rows (the table, the conditional format, the merge), the rows' heights and
// outline levels, the defined names and every reference from elsewhere stay; formulas of moved
// rows shift as copied cells' do. The workbook is the sortable one: an array formula over two rows
// refuses every reorder that moves its rows (see XlsxRowMap).
// The fixed picture: as for deletes and inserts, it is placed anew after a sort that moves the
// hidden row past it.
TEST(XlsxRowOracle, SortsCarryEachRowsOwnFeaturesAsLibreOfficesSort) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  // LibreOffice's sort takes each cell's validation along with the cell, so that its validation over
  // B5:B9 is taken apart and spread over the rows those passages go to; ours keeps a validation over
  // several rows over them, as the conditional format and the merge over several rows stay.
  const std::vector<OrCase> cases = {
      {"sort rows 1-12 by column A",
       OrOp::Sort,
       1,
       12,
       {{"validations", R"([["A9", "\"e,f\""], ["B5:B9", "\"c,d\""], ["B6", "\"a,b\""]])",
         R"([["A9", "\"e,f\""], ["B6", "\"a,b\""], ["B8:B12", "\"c,d\""]])"}}},
      {"sort rows 1-12 by column A, descending",
       OrOp::Sort,
       1,
       12,
       {{"validations", R"([["A4", "\"e,f\""], ["B5:B9", "\"c,d\""], ["B7", "\"a,b\""]])",
         R"([["A4", "\"e,f\""], ["B1:B5", "\"c,d\""], ["B7", "\"a,b\""]])"}},
       true},
      {"sort rows 4-5, descending (P-5 before P-4)",
       OrOp::Sort,
       4,
       2,
       {{"validations", R"([["A6", "\"e,f\""], ["B3", "\"a,b\""], ["B5:B9", "\"c,d\""]])",
         R"([["A6", "\"e,f\""], ["B3", "\"a,b\""], ["B4 B6:B9", "\"c,d\""]])"}},
       true},
      {"sort rows 3-9, descending: inside the table, the validation and the conditional format",
       OrOp::Sort,
       3,
       7,
       {{"validations", R"([["A6", "\"e,f\""], ["B5:B9", "\"c,d\""], ["B9", "\"a,b\""]])",
         R"([["A6", "\"e,f\""], ["B3:B7", "\"c,d\""], ["B9", "\"a,b\""]])"}},
       true},
  };
  test::TempDir dir;
  const fs::path book = dir / "book.xlsx";
  testing::make_row_features_book(book, false, true);
  or_compare(dir, book, cases);
}

// A move (up, down, a drag) is a cut and insert of the rows: every formula naming the moved cells
// follows them (this sheet's, Other's, the defined names, the charts), and so does every feature
// of the moved rows, as LibreOffice's own cut and insert moves them.
TEST(XlsxRowOracle, MovesAreACutAndInsertOfTheRowsAsLibreOfficesOwn) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  // Where ours differs, LibreOffice's own cut and insert leaves something behind or makes it twice:
  // - it leaves the outline levels on their places, and gives the rows it inserts the level of
  //   the group they come into: a passage moved into a group joins it, one moved out leaves its
  //   level to the passage that takes its place. Ours: a moved row keeps its own.
  // - it copies a picture or chart anchored in the moved cells and leaves the old one (the
  //   picture or chart twice), or leaves it where it was; ours moves it with its row.
  // - it moves a picture anchored to keep its place on the page with the cells; ours keeps it on
  //   its place, as for deletes and inserts.
  // - the rows it inserts before a hidden row are hidden, the moved passages with them.
  // - a conditional format whose top-left cell the move takes elsewhere: ours takes the formula
  //   of the cell now at the top (as copied to it, then followed); its own names rows no cell of
  //   the format stands in.
  // - it writes the ranges of a rule in the order of their cells' positions before ("C6 C4").
  const char* kPictureTwice = "[3, 9, 9]";
  const std::vector<OrCase> cases = {
      {"move P-6 up",
       OrOp::Move,
       6,
       1,
       {{"conditional", R"([["C2:C8", [["$H2>30"]]], ["C4 C6", [["$H4>30"]]]])",
         R"([["C2:C8", [["$H2>30"]]], ["C6 C4", [["$H4>30"]]]])"}},
       false,
       5},
      {"move P-5 down", OrOp::Move, 5, 1, {}, false, 7},
      // The table's last data row moved below the table leaves it, cells and all: the table and
      // its autofilter end a row higher (X1:Y6), as LibreOffice's cut and insert leaves them.
      {"move P-7, the table's last row, down",
       OrOp::Move,
       7,
       1,
       {{"table", R"({"Table1": ["X1:Y6", "X1:Y6"]})", R"({"Table1": ["X1:Y6", "X1:Y6"]})"}},
       false,
       9},
      // The row below the table moved into it joins it (X1:Y8). The hidden P-8 stays hidden where
      // it goes; LibreOffice's inserted row takes the flag of the shown row it comes before.
      {"move P-8, just below the table, up",
       OrOp::Move,
       8,
       1,
       {{"table", R"({"Table1": ["X1:Y8", "X1:Y8"]})", R"({"Table1": ["X1:Y8", "X1:Y8"]})"},
        {"hidden_rows", "[7]", "[]"}},
       false,
       7},
      {"move P-9 down into the outline group",
       OrOp::Move,
       9,
       1,
       {{"outline_rows", R"({"9": 1, "11": 1})", R"({"9": 1, "10": 1, "11": 1})"},
        {"pictures", "[3, 10]", kPictureTwice}},
       false,
       11},
      {"drag P-5 and P-6 below P-10",
       OrOp::Move,
       5,
       2,
       {{"outline_rows", R"({"8": 1, "11": 1})", R"({"8": 1, "9": 1, "10": 1, "11": 1})"},
        {"fixed_pictures", "[[5, 7]]", "[[11, 12]]"}},
       false,
       11},
      {"drag P-12 to the top", OrOp::Move, 12, 1, {}, false, 1},
      {"drag P-2..P-4 with their merge below P-7",
       OrOp::Move,
       2,
       3,
       {{"conditional", R"([["C2 C7", [["$H2>30"]]], ["C2:C8", [["$H2>30"]]]])",
         R"([["C2 C7", [["$H6>30"]]], ["C2:C8", [["$H6>30"]]]])"},
        {"hidden_rows", "[8]", "[5, 6, 7, 8]"},
        {"pictures", "[6, 9]", "[3, 9]"},
        {"charts", kOrChartsAfterDragging2To4, kOrChartsAfterDragging2To4Theirs}},
       false,
       8},
  };
  test::TempDir dir;
  const fs::path book = dir / "book.xlsx";
  testing::make_row_features_book(book, false, true, /*merged=*/true);
  or_compare(dir, book, cases);
}

// Sheet S of six passages P-6..P-1 (so a sort by A turns them round): a validation on B5 whose
// bounds D1 and E1 lie above its row, one on B2 whose bounds D6 and E6 lie below it, a list over
// B3:B4 and a conditional format over C3:C4 (the two over the two middle rows, which a sort
// swaps); a chart over D1:D6 anchored to move with its cells at H2. (A merge over those rows would
// refuse the sort.)
const char* kOrSortRulesBook = R"py(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for r in range(1, 7):
    ws.cell(r, 1, "P-%d" % (7 - r))
    ws.cell(r, 4, r)
    ws.cell(r, 5, r * 100)
for ref, low, high in (("B5", "D1", "E1"), ("B2", "D6", "E6")):
    dv = DataValidation(type="whole", operator="between", formula1=low, formula2=high)
    dv.add(ref)
    ws.add_data_validation(dv)
dv = DataValidation(type="list", formula1='"a,b"')
dv.add("B3:B4")
ws.add_data_validation(dv)
ws.conditional_formatting.add("C3:C4", FormulaRule(formula=["$D3>2"], fill=PatternFill("solid", fgColor="FF0000")))
chart = BarChart()
chart.add_data(Reference(ws, min_col=4, min_row=1, max_row=6))
ws.add_chart(chart, "H2")
wb.save(sys.argv[1])
)py";

const char* kOrSortRulesRead = R"py(
import json, re, sys, zipfile, openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.cell_range import CellRange
ws = openpyxl.load_workbook(sys.argv[1])["S"]
def cells(sqref):
    out = []
    for part in str(sqref).split():
        r = CellRange(part)
        out += [get_column_letter(c) + str(row) for row in range(r.min_row, r.max_row + 1)
                for c in range(r.min_col, r.max_col + 1)]
    return sorted(out)
print(json.dumps({
    # A list has no second formula (LibreOffice writes one all the same).
    "validations": sorted([cells(v.sqref), v.formula1, v.formula2 if v.type != "list" else None]
                          for v in ws.data_validations.dataValidation),
    "conditional": sorted([cells(cf.sqref), [r.formula for r in cf.rules]] for cf in ws.conditional_formatting),
    "merges": sorted(str(m) for m in ws.merged_cells.ranges),
    "column_a": [ws.cell(r, 1).value for r in range(1, 7)],
    # The first row of each chart's anchor (from 1).
    "charts_at": sorted(int(m) + 1 for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.startswith("xl/drawings/drawing")
                        and n.endswith(".xml") for m in re.findall(
                            r"<(?:xdr:)?from>.*?<(?:xdr:)?row>(\d+)</", zipfile.ZipFile(sys.argv[1]).read(n).decode(), re.S)),
}, ensure_ascii=False))
)py";

// A sort keeps every rule whole: a validation of one row goes with its row and keeps its formulas
// as written (as LibreOffice's sort keeps them: its bounds above or below the row are no copy's,
// so none turns to #REF!), and one over several rows stays over them, as the conditional format
// over those rows does. A chart stays where it stood, as LibreOffice's sort leaves it.
TEST(XlsxRowOracle, ASortKeepsValidationsAndChartsAsLibreOfficesSort) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  test::TempDir dir;
  const fs::path book = dir / "sort-rules.xlsx";
  {
    const auto r = test::run_python(kOrSortRulesBook, {book.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  const std::vector<test::OfficeRowJob> office = {
      {book, dir / "office-sort.xlsx", "S", test::OfficeRowJob::Op::Sort, 1, 6}};
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  const test::OfficeRowJob mine_job{book, dir / "ours-sort.xlsx", "S", test::OfficeRowJob::Op::Sort, 1, 6};
  or_ours(mine_job);
  const json theirs = testing::python_json(kOrSortRulesRead, {office[0].out.string()});
  const json mine = testing::python_json(kOrSortRulesRead, {mine_job.out.string()});
  ASSERT_FALSE(theirs.is_null() || mine.is_null());
  EXPECT_EQ(mine["column_a"], json({"P-1", "P-2", "P-3", "P-4", "P-5", "P-6"}));
  EXPECT_EQ(mine["charts_at"], json({2})) << "the chart stays over the rows it stood over";
  EXPECT_EQ(mine["validations"], json::parse(R"([[["B2"], "D1", "E1"], [["B3", "B4"], "\"a,b\"", null],
                                                [["B5"], "D6", "E6"]])"));
  EXPECT_EQ(mine, theirs);
}

// What the rule formulas of tests/data/xlsx/rule_formulas_book.py read as: for each rule, by the
// column of its conditional format's range, the format's [cells, formula] and its twin
// validation's, the validation's cells moved back onto the format's columns. The cells are listed
// one by one, in row order: LibreOffice joins ranges that meet ("G2:G3 G4:G5" -> "G2:G5").
const char* kOrRulesScript = R"py(
import json, re, sys, zipfile, openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.cell_range import CellRange

def cells(sqref, col_shift=0):
    out = []
    for part in str(sqref).split():
        cr = CellRange(part)
        cr.shift(col_shift=col_shift)
        out += [(r, c) for r in range(cr.min_row, cr.max_row + 1) for c in range(cr.min_col, cr.max_col + 1)]
    return sorted(out)

def coords(cells):
    return " ".join(get_column_letter(c) + str(r) for r, c in cells)

ws = openpyxl.load_workbook(sys.argv[1])["S"]
rules = {}
for cf in ws.conditional_formatting:
    at = cells(cf.sqref)
    rules.setdefault(get_column_letter(at[0][1]), {})["format"] = [coords(at), cf.rules[0].formula[0]]
for dv in ws.data_validations.dataValidation:
    at = cells(dv.sqref, -14)
    rules.setdefault(get_column_letter(at[0][1]), {})["validation"] = [coords(at), dv.formula1]
print(json.dumps(rules, ensure_ascii=False))
)py";

json or_rules(const fs::path& file) {
  const auto r = test::run_python(kOrRulesScript, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

// A conditional format's or validation's formula is the formula of its range's top-left cell, whose
// references follow their rows as a cell formula's do: each rule after our change equals
// LibreOffice's conditional format after its own. Its validations are no oracle here: LibreOffice
// leaves their formulas as written whatever rows go or come, so each validation is held to its
// twin format instead. Where the change takes the top-left cell itself, the cell now at the top
// holds the formula (the old one as copied to it), which ours follows; LibreOffice keeps the old
// text with its references followed, so that the new top names other rows than it did (or loses
// a reference it still had). Those places are listed, with LibreOffice's format.
TEST(XlsxRowOracle, RuleFormulasFollowAsTheirTopLeftCellsFormula) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  using Op = test::OfficeRowJob::Op;
  struct Kept {
    const char* rule;  // the column of its range
    const char* ours;
    const char* theirs;
  };
  struct Case {
    const char* what;
    Op op;
    int row, count;
    std::vector<Kept> kept;
  };
  const Case cases[] = {
      {"delete row 3",
       Op::Delete,
       3,
       1,
       {{"F", R"(["F3 F4", "#REF!>0"])", R"(["F3 F4", "H2>0"])"},
        {"I", R"(["I3 I4 I5 I6 I7 I8", "$H3>30"])", R"(["I3 I4 I5 I6 I7 I8", "#REF!>30"])"}}},
      {"delete row 2",
       Op::Delete,
       2,
       1,
       {{"D", R"(["D2 D3 D4 D5 D6 D7", "H3<>#REF!"])", R"(["D2 D3 D4 D5 D6 D7", "H2<>#REF!"])"},
        {"G", R"(["G2 G5 G6", "H2>0"])", R"(["G2 G5 G6", "#REF!>0"])"}}},
      {"delete rows 4-5",
       Op::Delete,
       4,
       2,
       {{"C", R"(["C4", "$H3>20"])", R"(["C4", "$H1>20"])"},
        {"E", R"(["E4 E5 E6 E7", "SUM(H2:H3)>0"])", R"(["E4 E5 E6 E7", "SUM(H1:H3)>0"])"},
        {"J", R"(["J4", "COUNTIF($H$1:$H4,H4)<3"])", R"(["J4", "COUNTIF($H$1:$H3,#REF!)<3"])"}}},
      {"delete row 1", Op::Delete, 1, 1, {{"A", R"(["A1", "B5>45"])", R"(["A1", "B4>45"])"}}},
      {"insert 2 rows at 2", Op::Insert, 2, 2, {}},
      {"insert a row at 5", Op::Insert, 5, 1, {}},
  };
  test::TempDir dir;
  const fs::path book = dir / "rules.xlsx";
  {
    const auto r = test::run_command({test::kSystemPython, testing::fixture("rule_formulas_book.py").string(), book.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  std::vector<test::OfficeRowJob> office, ours;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    office.push_back({book, dir / ("office-rules" + std::to_string(i) + ".xlsx"), "S", c.op, c.row, c.count});
    ours.push_back({book, dir / ("ours-rules" + std::to_string(i) + ".xlsx"), "S", c.op, c.row, c.count});
  }
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    or_ours(ours[i]);
    const json theirs = or_rules(office[i].out), mine = or_rules(ours[i].out);
    ASSERT_FALSE(theirs.is_null() || mine.is_null());
    for (const auto& [rule, value] : theirs.items()) {
      json expected = value["format"];
      for (const Kept& k : cases[i].kept)
        if (rule == k.rule) {
          EXPECT_EQ(expected, json::parse(k.theirs)) << rule << " (LibreOffice)";
          expected = json::parse(k.ours);
        }
      EXPECT_EQ(mine[rule]["format"], expected) << rule << " (format)";
      EXPECT_EQ(mine[rule]["validation"], expected) << rule << " (validation)";
    }
    EXPECT_EQ(mine.size(), theirs.size()) << mine.dump();
  }
}

}  // namespace
}  // namespace kestrin::xlsx
