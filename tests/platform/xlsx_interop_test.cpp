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
  EXPECT_EQ(rows[2],
            (std::vector<std::string>{"  앞뒤 공백  ", "tab\there", "0.1", "-12345678.25", "2024-01-05 10:20:30"}));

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

// The table save: columns A-E of every row of one sheet are written back (one row changed);
// its columns F-N, the other sheets and every part we did not change stay as they were.
TEST_P(Fixtures, TableSaveKeepsOtherColumnsSheetsAndParts) {
  test::TempDir dir;
  const auto original = fixture(GetParam());
  const auto copy = dir / "book.xlsx";
  std::filesystem::copy_file(original, copy);
  const auto before = testing::openpyxl_dump(original);

  Workbook wb;
  expect_ok(wb.open(copy));
  expect_ok(wb.rename_sheet(wb.sheet_names()[0], "대기열"));
  auto rows = texts(wb, "기출세트", 5);
  rows[1] = {"P-2", "바뀐 지문", "문제", "③", "해설"};
  WriteArea area;
  area.width = 5;
  area.clear_below = true;
  expect_ok(wb.write_text_rows("기출세트", rows, area));
  expect_ok(wb.save());

  const auto after = testing::openpyxl_dump(copy);
  ASSERT_FALSE(after.is_null());
  EXPECT_EQ(after["sheets"], (nlohmann::json{"대기열", "기출세트", "Styled"}));
  EXPECT_EQ(after["cells"]["대기열"], before["cells"]["Sheet1"]);
  EXPECT_EQ(after["cells"]["Styled"], before["cells"]["Styled"]);
  auto past = after["cells"]["기출세트"];
  ASSERT_EQ(past.size(), 3u);
  EXPECT_EQ(past[1], (nlohmann::json{"P-2", "바뀐 지문", "문제", "③", "해설", "F2", "G2", "H2", "I2", "J2", "K2", "L2",
                                     "M2", "N2"}));
  EXPECT_EQ(past[0], before["cells"]["기출세트"][0]);
  EXPECT_EQ(past[2], before["cells"]["기출세트"][2]);
  // The defined names still point where they did.
  EXPECT_EQ(after["names"]["LocalName"][1], 2);

  // Only the workbook (renamed sheet) and the edited sheet changed; everything else is byte-identical.
  auto old_entries = testing::zip_entries(original), new_entries = testing::zip_entries(copy);
  std::string edited;
  for (auto& [name, data] : old_entries)
    if (name.find("worksheets/sheet2.xml") != std::string::npos && name.find("_rels") == std::string::npos)
      edited = name;
  ASSERT_FALSE(edited.empty());
  for (auto& [name, data] : old_entries) {
    ASSERT_TRUE(new_entries.count(name)) << name;
    if (name == edited || name == "xl/workbook.xml") {
      EXPECT_NE(new_entries[name], data) << name;
      continue;
    }
    EXPECT_EQ(new_entries[name], data) << name << " changed";
  }
  EXPECT_EQ(new_entries.size(), old_entries.size());
  // The edited sheet's other cells keep their XML, style attribute included.
  auto cell_xml = [](const std::string& sheet, const std::string& ref) {
    auto start = sheet.find("<c r=\"" + ref + "\"");
    if (start == std::string::npos) return std::string();
    return sheet.substr(start, sheet.find("</c>", start) + 4 - start);
  };
  for (const char* ref : {"F1", "F2", "N2", "N3"}) {
    EXPECT_FALSE(cell_xml(old_entries[edited], ref).empty()) << ref;
    EXPECT_EQ(cell_xml(new_entries[edited], ref), cell_xml(old_entries[edited], ref)) << ref;
  }

  // LibreOffice reads the saved file with the same values.
  test::TempDir lo;
  auto csv = testing::soffice_csv(copy, 2, lo);
  EXPECT_NE(csv.find("P-2,바뀐 지문,문제,③,해설,F2,G2,H2,I2,J2,K2,L2,M2,N2"), std::string::npos) << csv;
  EXPECT_NE(csv.find("A3,B3,C3"), std::string::npos) << csv;
}

INSTANTIATE_TEST_SUITE_P(Xlsx, Fixtures, ::testing::Values("openpyxl.xlsx", "libreoffice.xlsx"));

}  // namespace
}  // namespace kestrin::xlsx
