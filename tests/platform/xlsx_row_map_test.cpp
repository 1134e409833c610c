// Rows put into another order (RowChange::Kind::Reorder, the row map of a sort, a move or a drag)
// through Workbook::apply_row_changes: the map a list of origins makes, what a reorder refuses, and
// that its opposite gives back the sheet as stored, every feature included. Where each feature
// goes is checked against LibreOffice's own sort in xlsx_row_oracle_test.cpp.
#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/row_change.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;

TEST(XlsxRowMap, AListOfOriginsMakesAReorderOfTheRowsThatMovedOnly) {
  struct Case {
    std::vector<int> from;
    int first;                // the map's first row (0: no change)
    std::vector<int> order;   // its own list of origins
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 0, {}},
      {{0, 2, 1, 3}, 2, {1, 0}},           // rows 2 and 3 swapped (a move of the third row up)
      {{3, 0, 1, 2, 4}, 1, {3, 0, 1, 2}},  // row 4 dragged to the top
      {{0, 1, 4, 2, 3}, 3, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    const auto change = reorder_of(c.from);
    ASSERT_EQ(change.has_value(), c.first != 0);
    if (!change) continue;
    EXPECT_EQ(change->first, c.first);
    EXPECT_EQ(change->from, c.order);
    // Each row goes where the list says, and the opposite brings it back.
    for (int i = 0; i < int(c.from.size()); ++i) {
      EXPECT_EQ(change->row_after(c.from[std::size_t(i)] + 1), i + 1);
      EXPECT_EQ(opposite(*change).row_after(i + 1), c.from[std::size_t(i)] + 1);
    }
  }
}

// A sort and its opposite, with the rows as they were read written back over what the opposite
// leaves (the undo of a sort: a formula that a move took off the sheet comes back so), leave the
// file as it was: every feature, row attribute, cell and formula openpyxl reads.
TEST(XlsxRowMap, TheOppositeOfAReorderGivesTheSheetBackAsStored) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  testing::make_row_features_book(file, false, true);
  const std::string sheet = testing::kRowFeaturesSheet;
  const json before = testing::row_features(file, sheet);
  std::vector<std::vector<std::string>> cells_before, cells_after;
  std::vector<Row> rows;
  const RowChange sort = RowChange::reordered(1, {0, 9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8});
  {
    Workbook wb;
    expect_ok(wb.open(file));
    expect_ok(wb.read_sheet_text(sheet, cells_before));
    expect_ok(wb.read_sheet(sheet, rows));
    RowFeatures taken;
    expect_ok(wb.apply_row_changes(sheet, {sort}, nullptr, &taken));
    expect_ok(wb.save());
    EXPECT_NE(testing::row_features(file, sheet)["column_a"], before["column_a"]);
    expect_ok(wb.apply_row_changes(sheet, {opposite(sort)}, nullptr, nullptr, &taken));
    expect_ok(wb.write_rows(sheet, rows));
    expect_ok(wb.read_sheet_text(sheet, cells_after));
    expect_ok(wb.save());
  }
  for (auto* cells : {&cells_before, &cells_after})  // the write pads a row with empty cells
    for (auto& row : *cells)
      while (!row.empty() && row.back().empty()) row.pop_back();
  EXPECT_EQ(cells_after, cells_before);
  const json after = testing::row_features(file, sheet);
  for (const auto& [key, value] : before.items()) EXPECT_EQ(after[key], value) << key;
}

// A reorder that would move some rows of an array formula over several rows is refused, in words,
// and changes nothing; one that leaves the array's rows in place goes through.
TEST(XlsxRowMap, AReorderThatWouldSplitAnArrayFormulaIsRefused) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  testing::make_row_features_book(file);  // {=H10:H11*2} over K10:K11
  const std::string sheet = testing::kRowFeaturesSheet;
  const std::string stored = kestrin::read_whole_file(file).value_or("");
  Workbook wb;
  expect_ok(wb.open(file));
  const Status refused = wb.apply_row_changes(sheet, {RowChange::reordered(9, {1, 0})});  // rows 9 and 10
  EXPECT_EQ(refused.code, ErrorCode::InvalidArgument);
  EXPECT_NE(refused.error.find("K10:K11"), std::string::npos) << refused.error;
  EXPECT_FALSE(wb.modified());
  const Status bad = wb.apply_row_changes(sheet, {RowChange::reordered(2, {0, 0})});
  EXPECT_EQ(bad.code, ErrorCode::InvalidArgument) << "no permutation";
  EXPECT_EQ(kestrin::read_whole_file(file).value_or(""), stored);
  expect_ok(wb.apply_row_changes(sheet, {RowChange::reordered(4, {1, 0})}));
}

}  // namespace
}  // namespace kestrin::xlsx
