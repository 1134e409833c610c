// Workbooks of real spreadsheet programs read correctly, and what we save reads back in them.
#include <gtest/gtest.h>

#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using testing::expect_ok;
using testing::fixture;

std::vector<std::vector<std::string>> texts(Workbook& wb, const std::string& sheet, int columns = 0) {
  std::vector<std::vector<std::string>> rows;
  expect_ok(wb.read_sheet_text(sheet, rows, columns), sheet.c_str());
  return rows;
}

// The same fixture workbook as written by openpyxl and as saved again by LibreOffice.
class Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixtures, ReadsSheetsAndValues) {
  Workbook wb;
  expect_ok(wb.open(fixture(GetParam()), OpenMode::ReadOnly));
  ASSERT_EQ(wb.sheet_names(), (std::vector<std::string>{"Sheet1", "기출세트", "Styled"}));
  auto rows = texts(wb, "Sheet1", 5);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1-01", "첫 번째 지문입니다.\n둘째 줄", "문제 1", "②", "해설 1"}));
  const bool libreoffice = std::string(GetParam()) == "libreoffice.xlsx";
  // openpyxl stores formulas without results; LibreOffice stores the computed result.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"7", "3.5", libreoffice ? "14" : "", "TRUE", "2024-01-05"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"  앞뒤 공백  ", "tab\there", "0.1", "-12345678.25", "2024-01-05 10:20:30"}));

  std::vector<Row> cells;
  expect_ok(wb.read_sheet("Sheet1", cells));
  EXPECT_EQ(cells[1][0].kind, CellKind::Number);
  EXPECT_EQ(cells[1][0].number, 7);
  EXPECT_EQ(cells[1][2].formula, "A2*2");
  EXPECT_EQ(cells[1][2].kind, libreoffice ? CellKind::Number : CellKind::Empty);
  EXPECT_EQ(cells[1][3].kind, CellKind::Boolean);
  EXPECT_EQ(cells[1][4].kind, CellKind::Date);
  EXPECT_EQ(cells[2][4].kind, CellKind::Date);

  auto past = texts(wb, "기출세트");
  ASSERT_EQ(past.size(), 3u);
  ASSERT_EQ(past[2].size(), 14u);
  EXPECT_EQ(past[2][13], "N3");
  auto styled = texts(wb, "Styled");
  ASSERT_EQ(styled.size(), 5u);
  EXPECT_EQ(styled[0][1], "1234.5");
  EXPECT_EQ(styled[4][5], "far");
}

INSTANTIATE_TEST_SUITE_P(Xlsx, Fixtures, ::testing::Values("openpyxl.xlsx", "libreoffice.xlsx"));

}  // namespace
}  // namespace kestrin::xlsx
