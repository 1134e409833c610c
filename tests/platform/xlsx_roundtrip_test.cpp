// Writes and reads back: new workbooks, texts, kinds of values, the whole-sheet rewrite and the
// sheet operations, checked with our reader and with openpyxl / LibreOffice.
#include <gtest/gtest.h>

#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;
using testing::fixture;

// The workbook is loaded without data_only, so a formula cell gives its formula and not its cached
// result. Dates and times are turned into ISO text because json.dumps cannot write them. "values"
// and "types" leave out empty cells, while "wrap" covers each cell of the used range.
const char* kStyleDump = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
out = {"widths": {k: v.width for k, v in ws.column_dimensions.items()},
       "wrap": {c.coordinate: bool(c.alignment.wrap_text) for row in ws.iter_rows() for c in row},
       "values": {c.coordinate: (c.value if not hasattr(c.value, "isoformat") else c.value.isoformat())
                  for row in ws.iter_rows() for c in row if c.value is not None},
       "types": {c.coordinate: c.data_type for row in ws.iter_rows() for c in row if c.value is not None}}
print(json.dumps(out, ensure_ascii=False))
)";

// Gives a null value after recording the failure when Python exits with an error, so the checks
// that follow fail as well.
json style_dump(const std::filesystem::path& file, const std::string& sheet) {
  auto r = test::run_python(kStyleDump, {file.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

TEST(XlsxRoundTrip, NewWorkbookWithGenerationRowOpensInOpenpyxlAndLibreOffice) {
  test::TempDir dir;
  const auto file = dir / "새 파일.xlsx";
  Workbook wb;
  expect_ok(wb.create());
  EXPECT_EQ(wb.sheet_names(), std::vector<std::string>{"대기열"});
  // save_as makes this file the workbook's path, which is where the plain save() below writes the
  // added sheet.
  expect_ok(wb.save_as(file));
  EXPECT_EQ(wb.path(), file);
  // A generation item: a type sheet appended, one row written with wrap, the widths set.
  expect_ok(wb.add_sheet("빈칸추론_Normal"));
  WriteArea area;
  area.style = CellStyle::Wrap;
  expect_ok(wb.write_text_rows("빈칸추론_Normal", {{"1-01", "지문\n둘째 줄", "문제", "②", "해설"}}, area));
  expect_ok(wb.set_column_widths("빈칸추론_Normal", kGenerationColumnWidths));
  expect_ok(wb.save());

  auto dump = testing::openpyxl_dump(file);
  // The parentheses keep the commas of the braced list from being read as further macro arguments.
  EXPECT_EQ(dump["sheets"], (json{"대기열", "빈칸추론_Normal"}));
  EXPECT_EQ(dump["cells"]["빈칸추론_Normal"][0], (json{"1-01", "지문\n둘째 줄", "문제", "②", "해설"}));
  auto styles = style_dump(file, "빈칸추론_Normal");
  EXPECT_EQ(styles["widths"]["A"], 10);
  EXPECT_EQ(styles["widths"]["B"], 80);
  EXPECT_EQ(styles["widths"]["E"], 50);
  for (const char* ref : {"A1", "B1", "C1", "D1", "E1"}) EXPECT_TRUE(styles["wrap"][ref].get<bool>()) << ref;

  test::TempDir lo;
  // The sheet number counts from 1, so 2 is the added sheet. CSV puts quotes around the cell with
  // the line break, and that break stays inside the field.
  EXPECT_NE(testing::soffice_csv(file, 2, lo).find("1-01,\"지문\n둘째 줄\",문제,②,해설"), std::string::npos);
}

// Texts that need care in XML come back as they went in.
TEST(XlsxRoundTrip, TextsKeepSpacesLineBreaksAndUnusualCharacters) {
  // The text given to the writer, the text our reader must return, and the text openpyxl shows.
  // The last two differ where the writer escapes a character, because openpyxl leaves the _xHHHH_
  // form as it stands.
  struct Case {
    std::string written, read_back, openpyxl;
  };
  // Text that already looks like an escape gets its first underscore escaped: _x0041_ is stored as
  // _x005F_x0041_, which reads back as "_" followed by "x0041_". Invalid UTF-8 costs one U+FFFD
  // per byte, so the two bytes of a cut-off Hangul syllable become two and an encoded surrogate
  // three. Among the longer runs, the \x01 stands at byte offset 8 and the carriage return at
  // offset 15. When adding a case, remember that a C++ \x escape takes in every hex digit after
  // it, so the next character must not be one.
  const std::vector<Case> cases = {
      {"한국어 지문입니다.", "한국어 지문입니다.", "한국어 지문입니다."},
      {"첫 줄\n둘째 줄\n", "첫 줄\n둘째 줄\n", "첫 줄\n둘째 줄\n"},
      {"  앞 공백", "  앞 공백", "  앞 공백"},
      {"뒤 공백  ", "뒤 공백  ", "뒤 공백  "},
      {" ", " ", " "},
      {"\t탭", "\t탭", "\t탭"},
      {"a\r\nb", "a\r\nb", "a_x000D_\nb"},                           // CR would be folded by XML parsers: escaped
      {"bell\x07vt\x0b", "bell\x07vt\x0b", "bell_x0007_vt_x000B_"},  // not allowed in XML: escaped
      {"_x0041_ stays", "_x0041_ stays", "_x005F_x0041_ stays"},     // a literal escape-like text
      {"<&>\"'", "<&>\"'", "<&>\"'"},
      {"bad \xff utf8", "bad \xEF\xBF\xBD utf8", "bad \xEF\xBF\xBD utf8"},            // invalid UTF-8: U+FFFD
      {"끝 \xEA\xB0", "끝 \xEF\xBF\xBD\xEF\xBF\xBD", "끝 \xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short at the end
      {"😀 ①㊵", "😀 ①㊵", "😀 ①㊵"},
      // The same behind a run of plain text or Hangul, which the writer and the reader pass over
      // many bytes at a time.
      {"plain text run_x0041_ stays", "plain text run_x0041_ stays", "plain text run_x005F_x0041_ stays"},
      {"eight by\x01tes and more", "eight by\x01tes and more", "eight by_x0001_tes and more"},
      {"abcdefghijklmno\r", "abcdefghijklmno\r", "abcdefghijklmno_x000D_"},
      {"long ascii run \xff bad", "long ascii run \xEF\xBF\xBD bad", "long ascii run \xEF\xBF\xBD bad"},
      {"지문의 내용과 \xED\xA0\x80 surrogate", "지문의 내용과 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate",
       "지문의 내용과 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
      {"overlong forms \xE0\x80\xAF \xC0\xAF", "overlong forms \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD",
       "overlong forms \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"not a character \xEF\xBF\xBF", "not a character \xEF\xBF\xBF", "not a character _xFFFF_"},
      {"한글 뒤 \xEF\xBF\xBE 끝", "한글 뒤 \xEF\xBF\xBE 끝", "한글 뒤 _xFFFE_ 끝"},
      {"café ü \xEE\x80\x80 \xED\x9F\xBF \xC2\x85 한글", "café ü \xEE\x80\x80 \xED\x9F\xBF \xC2\x85 한글",
       "café ü \xEE\x80\x80 \xED\x9F\xBF \xC2\x85 한글"},
      {"지문의 내용과 일치하는 \xEA\xB0", "지문의 내용과 일치하는 \xEF\xBF\xBD\xEF\xBF\xBD",
       "지문의 내용과 일치하는 \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  test::TempDir dir;
  const auto file = dir / "texts.xlsx";
  Workbook wb;
  expect_ok(wb.create());
  std::vector<std::vector<std::string>> rows;
  // One case per row in column A, so the index of a case is also its row index in both dumps and
  // can name the failing case.
  for (const auto& c : cases) rows.push_back({c.written});
  expect_ok(wb.write_text_rows("대기열", rows));
  expect_ok(wb.save_as(file));

  Workbook back;
  expect_ok(back.open(file, OpenMode::ReadOnly));
  std::vector<std::vector<std::string>> read;
  expect_ok(back.read_sheet_text("대기열", read, 1));
  // Needed before read[i] below. It also shows that the row holding a single space counts as a
  // row.
  ASSERT_EQ(read.size(), cases.size());
  auto dump = testing::openpyxl_dump(file);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(read[i][0], cases[i].read_back) << i;
    EXPECT_EQ(dump["cells"]["대기열"][i][0], cases[i].openpyxl) << i;
  }
}

// Only "_x" and four hex digits is an escape: "_X0000_" written by another program is the text it
// is, and a copy of it writes no NUL character.
TEST(XlsxRoundTrip, ACapitalXIsNoEscape) {
  test::TempDir dir;
  const auto file = dir / "capital.xlsx";
  testing::make_with_openpyxl(file, R"(ws["A1"] = "_X0000_ 대문자 _X0041_")");
  Workbook wb;
  expect_ok(wb.open(file));
  Cell cell;
  expect_ok(wb.read_cell("대기열", 1, 1, cell));
  EXPECT_EQ(cell.text, "_X0000_ 대문자 _X0041_");
  // Writes the cell just read into A2, so the text passes through both the reader's decoding and
  // the writer's escaping.
  expect_ok(wb.write_rows("대기열", {{cell}}, {2, 1, 1, false, CellStyle::Keep}));
  expect_ok(wb.save());
  const json dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["cells"]["대기열"][1][0], "_X0000_ 대문자 _X0041_");
  const std::string sheet = testing::zip_entries(file)["xl/worksheets/sheet1.xml"];
  // Looks at the raw XML because a lower-case _x0000_ there would mean the text had been taken for
  // a NUL character and escaped as one.
  EXPECT_EQ(sheet.find("_x0000_"), std::string::npos) << sheet;
}

TEST(XlsxRoundTrip, NumbersFormulasBooleansAndDatesKeepTheirKind) {
  test::TempDir dir;
  const auto file = dir / "kinds.xlsx";
  Workbook wb;
  expect_ok(wb.create());
  // The number is the cached result stored beside the formula: A1 holds 7, so A1*2 is 14. The
  // formula is given without its leading "=".
  Cell formula = Cell::make_number(14);
  formula.formula = "A1*2";
  Cell text_formula = Cell::make_text("ab");
  text_formula.formula = "\"a\"&\"b\"";
  // Date serials count days, with the time as a fraction: 45296 is 2024-01-05 and 45296.5 is noon
  // that day. The last cell is a formula whose cached result is text, which has to be stored as
  // another type than a numeric one.
  expect_ok(wb.write_rows("대기열", {{Cell::make_number(7), Cell::make_number(0.1), formula, Cell::make_boolean(true),
                                      Cell::make_date(45296), Cell::make_date(45296.5), text_formula}}));
  expect_ok(wb.save_as(file));

  Workbook back;
  expect_ok(back.open(file));
  std::vector<Row> rows;
  expect_ok(back.read_sheet("대기열", rows));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 7u);
  EXPECT_EQ(rows[0][0].kind, CellKind::Number);
  EXPECT_EQ(rows[0][0].text, "7");
  EXPECT_EQ(rows[0][1].text, "0.1");
  EXPECT_EQ(rows[0][2].formula, "A1*2");
  EXPECT_EQ(rows[0][2].text, "14");
  EXPECT_EQ(rows[0][3].text, "TRUE");
  EXPECT_EQ(rows[0][4].kind, CellKind::Date);
  // A whole serial gives the date alone; the fraction in the next cell adds the time.
  EXPECT_EQ(rows[0][4].text, "2024-01-05");
  EXPECT_EQ(rows[0][5].text, "2024-01-05 12:00:00");
  EXPECT_EQ(rows[0][6].formula, "\"a\"&\"b\"");
  EXPECT_EQ(rows[0][6].text, "ab");

  auto values = style_dump(file, "대기열");
  EXPECT_EQ(values["values"]["A1"], 7);
  EXPECT_EQ(values["types"]["A1"], "n");
  // openpyxl puts back the "=" that our Cell leaves out.
  EXPECT_EQ(values["values"]["C1"], "=A1*2");
  EXPECT_EQ(values["values"]["D1"], true);
  EXPECT_EQ(values["values"]["E1"], "2024-01-05T00:00:00");
  EXPECT_EQ(values["values"]["F1"], "2024-01-05T12:00:00");
  // This dump gives cached results where style_dump gives formulas. openpyxl computes nothing
  // itself, so the 14 can only come from the value we stored.
  auto cached = testing::openpyxl_dump(file);
  EXPECT_EQ(cached["cells"]["대기열"][0][2], 14);
}

// A workbook of the 1904 date system: dates read and copy like any other.
TEST(XlsxRoundTrip, DatesOfThe1904SystemCopyUnchanged) {
  test::TempDir dir;
  const auto mac = dir / "mac.xlsx", other = dir / "other.xlsx";
  auto r = test::run_python(R"(
import datetime, sys, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook()
wb.epoch = CALENDAR_MAC_1904
wb.active.append([datetime.datetime(2024, 1, 5), datetime.datetime(2024, 1, 5, 10, 20, 30)])
wb.save(sys.argv[1])
)",
                            {mac.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Workbook wb;
  expect_ok(wb.open(mac));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("Sheet", rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].text, "2024-01-05");
  // The serial is given in the 1900 system whatever the workbook uses. The two systems lie 1462
  // days apart, so the file itself stores 43834 for this day, and 43834 + 1462 = 45296.
  EXPECT_EQ(rows[0][0].number, 45296);
  EXPECT_EQ(rows[0][1].text, "2024-01-05 10:20:30");
  // Into a 1900 workbook and back into the 1904 one.
  Workbook copy;
  expect_ok(copy.create());
  expect_ok(copy.write_rows("대기열", rows));
  expect_ok(copy.save_as(other));
  // Writes the same rows under the originals in the 1904 workbook. The writer has to take the 1462
  // days off again, or A2 and B2 would come out about four years late.
  expect_ok(wb.write_rows("Sheet", rows, {2, 1, 0, false, CellStyle::Keep}));
  expect_ok(wb.save());
  EXPECT_EQ(style_dump(other, "대기열")["values"]["A1"], "2024-01-05T00:00:00");
  auto values = style_dump(mac, "Sheet")["values"];
  EXPECT_EQ(values["A2"], "2024-01-05T00:00:00");
  EXPECT_EQ(values["B2"], "2024-01-05T10:20:30");
}

// The whole-sheet rewrite: read whole, reorder, write back in place with widths and wrap.
TEST(XlsxRoundTrip, WholeSheetRewriteKeepsValuesAndDropsFormatting) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  std::filesystem::copy_file(fixture("libreoffice.xlsx"), file);
  // Keeps the bytes of each part as they were before any change, to compare the untouched parts
  // after the save.
  const auto before = testing::zip_entries(file);
  Workbook wb;
  expect_ok(wb.open(file));
  for (const std::string sheet : {"Sheet1", "Styled"}) {
    std::vector<Row> rows;
    expect_ok(wb.read_sheet(sheet, rows, {0, true}));
    // Reversing three rows leaves the middle one in row 2, so its formula A2*2 still names its own
    // row, while the row of "1-01" goes from first to last.
    std::reverse(rows.begin(), rows.end());
    expect_ok(wb.replace_sheet(sheet, rows));
    expect_ok(wb.set_column_widths(sheet, kRewriteColumnWidths));
  }
  expect_ok(wb.save());
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Sheet1", "기출세트", "Styled"}));

  Workbook back;
  expect_ok(back.open(file, OpenMode::ReadOnly));
  std::vector<Row> rows;
  expect_ok(back.read_sheet("Sheet1", rows, {5, false}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0].text, "1-01");
  EXPECT_EQ(rows[1][0].kind, CellKind::Number);
  EXPECT_EQ(rows[1][2].formula, "A2*2");
  EXPECT_EQ(rows[1][4].kind, CellKind::Date);
  EXPECT_EQ(rows[1][4].text, "2024-01-05");
  EXPECT_EQ(rows[0][4].text, "2024-01-05 10:20:30");

  auto styles = style_dump(file, "Sheet1");
  EXPECT_EQ(styles["widths"]["C"], 80);
  EXPECT_EQ(styles["widths"]["E"], 60);
  // The rewrite sets wrap on the whole sheet, so this goes through each cell openpyxl lists and
  // not a chosen few.
  for (auto& [ref, wrap] : styles["wrap"].items()) EXPECT_TRUE(wrap.get<bool>()) << ref;
  EXPECT_EQ(styles["types"]["A2"], "n");
  EXPECT_EQ(styles["values"]["E2"], "2024-01-05T00:00:00");

  // The rewritten Styled sheet lost its comments with their drawing; the package stays whole.
  auto after = testing::zip_entries(file);
  EXPECT_FALSE(after.count("xl/comments3.xml"));
  EXPECT_FALSE(after.count("xl/drawings/vmlDrawing1.vml"));
  EXPECT_FALSE(after.count("xl/worksheets/_rels/sheet3.xml.rels"));
  // The sheet "기출세트" was not rewritten, so its part must be the same byte for byte. The shared
  // strings must be too, since cells refer to them by index and a changed order would give an
  // untouched sheet other texts.
  EXPECT_EQ(after["xl/worksheets/sheet2.xml"], before.at("xl/worksheets/sheet2.xml"));
  EXPECT_EQ(after["xl/sharedStrings.xml"], before.at("xl/sharedStrings.xml"));
  // A content type entry for a part that is gone would leave the package inconsistent.
  EXPECT_EQ(after["[Content_Types].xml"].find("comments"), std::string::npos);
  auto dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["cells"]["Styled"][0][5], "far");
  test::TempDir lo;
  EXPECT_NE(testing::soffice_csv(file, 1, lo).find("1-01"), std::string::npos);
}

// The table save of a queue sheet writes blank rows as empty cells: they count as rows until a
// rewrite drops them; rows below a shorter table lose columns A-E only.
TEST(XlsxRoundTrip, BlankRowsAndClearBelow) {
  Workbook wb;
  expect_ok(wb.create());
  // Thirty rows of five empty texts, of which the first twelve are then filled.
  std::vector<std::vector<std::string>> table(30, std::vector<std::string>(5));
  for (int i = 0; i < 12; ++i) table[std::size_t(i)] = {"id" + std::to_string(i), "p", "", "", ""};
  WriteArea area;
  area.width = 5;
  area.clear_below = true;
  expect_ok(wb.write_text_rows("대기열", table, area));
  // Column F lies outside the table's five columns, so these four cells show whether a later table
  // write stays within A-E.
  expect_ok(wb.write_text_rows("대기열", {{"F1"}, {"F2"}, {"F3"}, {"F4"}}, {1, 6, 1, false, CellStyle::Keep}));
  std::vector<std::vector<std::string>> rows;
  // Reading five columns counts the 18 blank rows because their empty cells were written. With the
  // last argument true, the next read drops them and 12 remain.
  expect_ok(wb.read_sheet_text("대기열", rows, 5));
  EXPECT_EQ(rows.size(), 30u);
  expect_ok(wb.read_sheet_text("대기열", rows, 0, true));
  EXPECT_EQ(rows.size(), 12u);

  // A table of two rows: rows 3.. lose A-E, F3 and F4 stay.
  table.resize(2);
  expect_ok(wb.write_text_rows("대기열", table, area));
  expect_ok(wb.read_sheet_text("대기열", rows, 0, true));
  // Two rows come from the shorter table, and rows 3 and 4 remain only because F3 and F4 still
  // hold text.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"id0", "p", "", "", "", "F1"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", "", "", "", "F3"}));
  EXPECT_EQ(rows[3][5], "F4");
}

TEST(XlsxRoundTrip, SheetOperationsKeepNamesActiveTabAndParts) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  std::filesystem::copy_file(fixture("openpyxl.xlsx"), file);
  Workbook wb;
  expect_ok(wb.open(file));
  // The cell's text is the formula's cached result. The formula names the sheet twice, once as a
  // reference and once inside a string, so the rename below has to tell the two apart.
  Cell reference = Cell::make_text("A1");
  reference.formula = "기출세트!A1&\"기출세트!\"";
  expect_ok(wb.write_rows("Sheet1", {{reference}}, {1, 6, 1, false, CellStyle::Keep}));
  expect_ok(wb.set_active_sheet("Styled"));
  expect_ok(wb.reorder_sheets({"Styled", "Sheet1", "기출세트"}));
  // The active tab is kept by sheet and not by position: Styled was made active and then moved to
  // the front, so the index is now 0. Inserting a sheet at index 1 leaves it there.
  EXPECT_EQ(wb.active_sheet(), 0);
  expect_ok(wb.rename_sheet("기출세트", "세트 1"));
  expect_ok(wb.add_sheet("새 시트", 1));
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Styled", "새 시트", "Sheet1", "세트 1"}));
  expect_ok(wb.save());

  auto dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["sheets"], (json{"Styled", "새 시트", "Sheet1", "세트 1"}));
  EXPECT_EQ(dump["active"], 0);
  // The second value is the index of the sheet that the name is local to. It has to be renumbered
  // on a reorder, or the name would pass to whichever sheet took the old place.
  EXPECT_EQ(dump["names"]["LocalName"][1], 0);  // follows its sheet
  EXPECT_EQ(dump["names"]["GlobalName"][0], "'세트 1'!$A$1:$N$3");
  EXPECT_EQ(dump["cells"]["세트 1"][2][13], "N3");
  // A formula that named the renamed sheet follows it (the text in quotes is no reference).
  EXPECT_EQ(style_dump(file, "Sheet1")["values"]["F1"], "='세트 1'!A1&\"기출세트!\"");

  // Deleting a sheet takes its comments and drawing along, and its local names.
  expect_ok(wb.delete_sheet("Styled"));
  expect_ok(wb.save());
  dump = testing::openpyxl_dump(file);
  EXPECT_EQ(dump["sheets"], (json{"새 시트", "Sheet1", "세트 1"}));
  EXPECT_FALSE(dump["names"].contains("LocalName"));
  EXPECT_TRUE(dump["names"].contains("GlobalName"));
  auto entries = testing::zip_entries(file);
  EXPECT_FALSE(entries.count("xl/comments/comment1.xml"));
  EXPECT_FALSE(entries.count("xl/drawings/commentsDrawing1.vml"));
  EXPECT_TRUE(entries.count("xl/theme/theme1.xml"));
  test::TempDir lo;
  // With Styled gone, the third sheet counted from 1 is the renamed "세트 1", and LibreOffice still
  // finds its cells.
  EXPECT_NE(testing::soffice_csv(file, 3, lo).find("A1,B1"), std::string::npos);
}

}  // namespace
}  // namespace kestrin::xlsx
