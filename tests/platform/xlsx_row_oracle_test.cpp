// LibreOffice as the oracle of row deletes, inserts and reorders: each case runs our delete, insert
// or sort and LibreOffice's own (its row commands and its sort with formats bound to the content,
// through python3-uno) on copies of one question workbook holding every feature that names rows,
// and openpyxl reads both results back. Where the two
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

using OrOp = test::OfficeRowJob::Op;
struct OrCase {
  const char* what;
  OrOp op;
  int row, count;
  std::vector<OrKept> kept;
  bool descending = false;
};

// Runs every case on copies of `book`, in one LibreOffice start and ours, and compares what
// openpyxl reads of both.
void or_compare(const test::TempDir& dir, const fs::path& book, const std::vector<OrCase>& cases) {
  std::vector<test::OfficeRowJob> office, ours;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OrCase& c = cases[i];
    office.push_back({book, dir / ("office" + std::to_string(i) + ".xlsx"), kOrSheet, c.op, c.row, c.count, c.descending});
    ours.push_back({book, dir / ("ours" + std::to_string(i) + ".xlsx"), kOrSheet, c.op, c.row, c.count, c.descending});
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
  const std::vector<Case> cases = {
      {"delete row 3", Op::Delete, 3, 1, {{"pictures", "[3, 8]", "[8]"}}},
      {"insert 2 rows at 3", Op::Insert, 3, 2, {}},
      // The ends of the ranges the rows ended move up: the table to X1:Y6, the conditional format
      // to C2:C6, the validation to B5:B7, the print area to row 10; a range to row 1048576 still
      // reaches it.
      {"delete rows 7-8, the last rows of ranges", Op::Delete, 7, 2, {}},
      // The table keeps its one data row left (X1:Y2), as LibreOffice does.
      {"delete rows 3-7, every data row of the table but one", Op::Delete, 3, 5, {{"pictures", "[3, 4]", "[4]"}}},
      // Every data row of the table goes:
      // - LibreOffice leaves the table its header row alone (X1:Y1): Excel reports such a table as
      //   damaged and repairs the file by dropping it. Ours keeps one, now blank, data row.
      // - The conditional format's top row went with the others: LibreOffice turns its formula
      //   into #REF!>30, which no longer holds for any cell; ours keeps $H2>30 for the row that is
      //   now its top.
      {"delete rows 2-7, every data row of the table",
       Op::Delete,
       2,
       6,
       {{"pictures", "[2, 3]", "[3]"},
        {"table", R"({"Table1": ["X1:Y2", "X1:Y2"]})", R"({"Table1": ["X1:Y1", "X1:Y1"]})"},
        {"conditional", R"([["C2", [["$H2>30"]]]])", R"([["C2", [["#REF!>30"]]]])"}}},
      // A row right below the table does not join it; one inside the conditional format's range
      // (its last row) grows it.
      // LibreOffice gives the new row the hidden flag of the row it comes before (P-8); ours is
      // shown, so the blank row the teacher inserted is not out of sight in a spreadsheet program.
      {"insert a row at 8, just below the table", Op::Insert, 8, 1, {{"hidden_rows", "[9]", "[8, 9]"}}},
      {"insert a row at 1", Op::Insert, 1, 1, {}},
  };
  test::TempDir dir;
  const fs::path book = dir / "book.xlsx";
  testing::make_row_features_book(book);
  or_compare(dir, book, cases);
}

// A sort or a move of rows is one reorder: each row's cells, its hidden flag and what belongs to its
// cells alone (note, hyperlink, validation, a picture anchored to its cells) go where the row goes;
// a range over several rows (the table, the conditional format, the merge), the rows' heights and
// outline levels, the defined names and every reference from elsewhere stay; formulas of moved
// rows shift as copied cells' do. The workbook is the sortable one: an array formula over two rows
// refuses every reorder that moves its rows (see XlsxRowMap).
TEST(XlsxRowOracle, SortsAndMovesCarryEachRowsOwnFeaturesAsLibreOfficesSort) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  const std::vector<OrCase> cases = {
      {"sort rows 1-12 by column A", OrOp::Sort, 1, 12, {}},
      {"sort rows 1-12 by column A, descending", OrOp::Sort, 1, 12, {}, true},
      {"move P-5 up (rows 4-5 swapped)", OrOp::Sort, 4, 2, {}, true},
      {"sort rows 3-9, descending: inside the table, the validation and the conditional format", OrOp::Sort, 3, 7,
       {}, true},
  };
  test::TempDir dir;
  const fs::path book = dir / "book.xlsx";
  testing::make_row_features_book(book, false, true);
  or_compare(dir, book, cases);
}

}  // namespace
}  // namespace kestrin::xlsx
