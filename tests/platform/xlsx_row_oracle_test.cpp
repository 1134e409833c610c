// LibreOffice as the oracle of row deletes and inserts: each case runs our delete or insert and
// LibreOffice's own (its row commands, through python3-uno) on copies of one question workbook
// holding every feature that names rows, and openpyxl reads both results back. Where the two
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

// Our delete (Workbook::delete_rows), and our insert as the main table's save makes one: the
// sheet's rows read whole, blank rows put in, the rows' formulas, the sheet's features and the
// formulas elsewhere following, the rows written back.
void or_ours(const test::OfficeRowJob& job) {
  fs::copy_file(job.in, job.out, fs::copy_options::overwrite_existing);
  Workbook wb;
  expect_ok(wb.open(job.out));
  if (job.op == test::OfficeRowJob::Op::Delete) {
    expect_ok(wb.delete_rows(job.sheet, job.row, job.count));
  } else {
    std::vector<Row> rows;
    expect_ok(wb.read_sheet(job.sheet, rows));
    const RowChange change = RowChange::inserted(job.row, job.count);
    rows.insert(rows.begin() + std::min<long>(job.row - 1, long(rows.size())), std::size_t(job.count), Row{});
    follow_row_changes(rows, job.sheet, {change});
    expect_ok(wb.follow_row_changes(job.sheet, {change}));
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

TEST(XlsxRowOracle, DeletesAndInsertsMoveEveryFeatureAsLibreOfficesOwn) {
  if (auto missing = test::office_rows_missing())
    GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  using Op = test::OfficeRowJob::Op;
  struct Case {
    const char* what;
    Op op;
    int row, count;
    std::vector<OrKept> kept;
  };
  // LibreOffice deletes a picture that lies wholly in deleted rows; ours stays, at the row that
  // took their place, so no picture is lost.
  const Case cases[] = {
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
      {"insert a row at 8, just below the table", Op::Insert, 8, 1, {}},
      {"insert a row at 1", Op::Insert, 1, 1, {}},
  };
  test::TempDir dir;
  const fs::path book = dir / "book.xlsx";
  testing::make_row_features_book(book);
  std::vector<test::OfficeRowJob> office, ours;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    office.push_back({book, dir / ("office" + std::to_string(i) + ".xlsx"), kOrSheet, c.op, c.row, c.count});
    ours.push_back({book, dir / ("ours" + std::to_string(i) + ".xlsx"), kOrSheet, c.op, c.row, c.count});
  }
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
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

}  // namespace
}  // namespace kestrin::xlsx
