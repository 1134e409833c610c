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

// A reorder that would move some rows of an array formula over several rows, or rows of a merge
// over several rows (whose first cell alone shows: a row sorted into it would hide its value), is
// refused, in words, and changes nothing; one that leaves those rows in place goes through.
TEST(XlsxRowMap, AReorderThatWouldSplitAnArrayFormulaOrAMergeIsRefused) {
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
  for (const RowChange& sort : {RowChange::reordered(4, {1, 0}), RowChange::reordered(1, {1, 0})}) {
    const Status merged = wb.apply_row_changes(sheet, {sort});  // rows 4 and 5, rows 1 and 2 of Z2:Z4
    EXPECT_EQ(merged.code, ErrorCode::InvalidArgument);
    EXPECT_NE(merged.error.find("병합된 셀 Z2:Z4의 행은 정렬할 수 없습니다"), std::string::npos) << merged.error;
  }
  EXPECT_FALSE(wb.modified());
  const Status bad = wb.apply_row_changes(sheet, {RowChange::reordered(2, {0, 0})});
  EXPECT_EQ(bad.code, ErrorCode::InvalidArgument) << "no permutation";
  EXPECT_EQ(kestrin::read_whole_file(file).value_or(""), stored);
  expect_ok(wb.apply_row_changes(sheet, {RowChange::reordered(6, {1, 0})}));
}

// The rules of tests/data/xlsx/rule_formulas_book.py with its extension lists: the formats and
// validations (range, formula) of the main lists as openpyxl reads them, and of the extension
// lists as the sheet's XML holds them; and column A.
json main_and_extension_rules(const std::filesystem::path& file) {
  return testing::python_json(R"py(
import json, sys, zipfile, openpyxl
from openpyxl.xml.functions import fromstring
X14 = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
XM = "{http://schemas.microsoft.com/office/excel/2006/main}"
ws = openpyxl.load_workbook(sys.argv[1])["S"]
root = fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))
print(json.dumps({
    "main": {
        "formats": sorted([str(cf.sqref), cf.rules[0].formula[0]] for cf in ws.conditional_formatting),
        "validations": sorted([str(dv.sqref), dv.formula1] for dv in ws.data_validations.dataValidation)},
    "extensions": {
        "formats": sorted([cf.findtext(XM + "sqref"), cf.find(X14 + "cfRule").findtext(XM + "f")]
                          for cf in root.iter(X14 + "conditionalFormatting")),
        "validations": sorted([dv.findtext(XM + "sqref"), dv.findtext(X14 + "formula1/" + XM + "f")]
                              for dv in root.iter(X14 + "dataValidation"))},
    "column_a": [ws.cell(r, 1).value for r in range(1, 13)],
}))
)py",
                              {file.string()});
}

// The rules of the extension lists go through a reorder as those of the main lists do: a rule of
// one row travels with its row, a validation's cells each go with their own row, a format over
// several rows stays, and each formula is its range's top-left cell's, copied to where that cell
// went. The opposite reorder
// with what the first took gives them back as stored.
TEST(XlsxRowMap, ExtensionListRulesFollowAReorderAsTheMainListsDo) {
  test::TempDir dir;
  const auto book = dir / "rules.xlsx";
  const auto made = test::run_command(
      {test::kSystemPython, testing::fixture("rule_formulas_book.py").string(), book.string(), "extensions"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const json before = main_and_extension_rules(book);
  ASSERT_EQ(before["extensions"], before["main"]);
  ASSERT_EQ(before["main"]["validations"].size(), 10u) << before;
  const struct {
    const char* what;
    RowChange change;
  } cases[] = {
      {"row 9 dragged to row 2", RowChange::reordered(2, {7, 0, 1, 2, 3, 4, 5, 6})},
      {"rows 1-12 sorted descending", RowChange::reordered(1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir / (std::string(c.what) + ".xlsx");
    std::filesystem::copy_file(book, file);
    Workbook wb;
    expect_ok(wb.open(file));
    RowFeatures taken;
    expect_ok(wb.apply_row_changes("S", {c.change}, nullptr, &taken));
    expect_ok(wb.save());
    const json after = main_and_extension_rules(file);
    EXPECT_NE(after["main"]["validations"], before["main"]["validations"]);
    EXPECT_EQ(after["extensions"], after["main"]);
    expect_ok(wb.apply_row_changes("S", {opposite(c.change)}, nullptr, nullptr, &taken));
    expect_ok(wb.save());
    EXPECT_EQ(main_and_extension_rules(file), before);
  }
}

}  // namespace
}  // namespace kestrin::xlsx
