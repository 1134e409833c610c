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

// Three rules, each twice: in the main lists (as openpyxl writes them) and in the extension lists
// (as a spreadsheet program writes newer rules), each a conditional format and a validation, on
// sheet "S" (P-1..P-6 in A, 10..60 in H): B5 with $H5>30, C2:C4 with $H2>30, D4:D6 with $H4>0.
const char* kExtensionRulesBook = R"py(
import io, sys, zipfile, openpyxl
from openpyxl.formatting.rule import FormulaRule
from openpyxl.worksheet.datavalidation import DataValidation
RULES = [("B5", "$H5>30"), ("C2:C4", "$H2>30"), ("D4:D6", "$H4>0")]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for r in range(1, 7):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 8, r * 10)
for ref, f in RULES:
    ws.conditional_formatting.add(ref, FormulaRule(formula=[f]))
    dv = DataValidation(type="custom", formula1=f)
    dv.add(ref)
    ws.add_data_validation(dv)
buf = io.BytesIO()
wb.save(buf)
X14 = 'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"'
XM = 'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"'
esc = lambda f: f.replace(">", "&gt;")
ext = ('<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" %s><x14:dataValidations count="3" %s>' % (X14, XM) +
       "".join('<x14:dataValidation type="custom" allowBlank="1"><x14:formula1><xm:f>%s</xm:f></x14:formula1>'
               '<xm:sqref>%s</xm:sqref></x14:dataValidation>' % (esc(f), ref) for ref, f in RULES) +
       '</x14:dataValidations></ext><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" %s><x14:conditionalFormattings>' % X14 +
       "".join('<x14:conditionalFormatting %s><x14:cfRule type="expression" priority="%d" '
               'id="{00000000-0000-0000-0000-00000000000%d}"><xm:f>%s</xm:f><x14:dxf/></x14:cfRule>'
               '<xm:sqref>%s</xm:sqref></x14:conditionalFormatting>' % (XM, 10 + i, i, esc(f), ref)
               for i, (ref, f) in enumerate(RULES)) +
       '</x14:conditionalFormattings></ext></extLst>')
src = zipfile.ZipFile(buf)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for item in src.infolist():
        data = src.read(item)
        if item.filename == "xl/worksheets/sheet1.xml":
            data = data.replace(b"</worksheet>", ext.encode() + b"</worksheet>")
        out.writestr(item, data)
)py";

// The rules of the extension lists go through a reorder as those of the main lists do: a rule of
// one row travels with its row, a validation's cells each with its own row, a format over several
// rows stays; each formula is its range's top-left cell's, copied to where that cell went. The
// opposite reorder with what the first took gives them back as stored.
TEST(XlsxRowMap, ExtensionListRulesFollowAReorderAsTheMainListsDo) {
  test::TempDir dir;
  const auto file = dir / "rules.xlsx";
  const auto made = test::run_python(kExtensionRulesBook, {file.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const json before = testing::row_features(file, "S");
  ASSERT_EQ(before["validations"].size(), 6u) << before["validations"];
  // Row 5 dragged to row 2: rows 2-4 move down one.
  const RowChange drag = RowChange::reordered(2, {3, 0, 1, 2});
  Workbook wb;
  expect_ok(wb.open(file));
  RowFeatures taken;
  expect_ok(wb.apply_row_changes("S", {drag}, nullptr, &taken));
  expect_ok(wb.save());
  const json after = testing::row_features(file, "S");
  // Each rule twice: the main list's and the extension list's.
  const json formats = json::parse(R"([["B2", [["$H2>30"]]], ["B2", [["$H2>30"]]], ["C2:C4", [["$H2>30"]]],
      ["C2:C4", [["$H2>30"]]], ["D4:D6", [["$H4>0"]]], ["D4:D6", [["$H4>0"]]]])");
  const json validations = json::parse(R"([["B2", "$H2>30"], ["B2", "$H2>30"], ["C3:C5", "$H3>30"],
      ["C3:C5", "$H3>30"], ["D2 D5:D6", "$H2>0"], ["D2 D5:D6", "$H2>0"]])");
  EXPECT_EQ(after["conditional"], formats);
  EXPECT_EQ(after["validations"], validations);
  EXPECT_EQ(after["column_a"], json::parse(R"(["P-1", "P-5", "P-2", "P-3", "P-4", "P-6"])"));
  expect_ok(wb.apply_row_changes("S", {opposite(drag)}, nullptr, nullptr, &taken));
  expect_ok(wb.save());
  const json back = testing::row_features(file, "S");
  for (const char* key : {"conditional", "validations", "column_a"}) EXPECT_EQ(back[key], before[key]) << key;
}

}  // namespace
}  // namespace kestrin::xlsx
