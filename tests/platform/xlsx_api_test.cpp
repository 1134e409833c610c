// Value texts, sheet-name rules and the sheet operations' refusals, in memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "platform/utf8.hpp"
#include "platform/xlsx/detail.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::xlsx {
namespace {

TEST(XlsxApi, ColumnLetters) {
  EXPECT_EQ(column_letters(1), "A");
  EXPECT_EQ(column_letters(14), "N");
  EXPECT_EQ(column_letters(28), "AB");
  EXPECT_EQ(column_letters(16384), "XFD");
  EXPECT_EQ(column_letters(0), "");
  EXPECT_EQ(column_letters(16385), "");
}

TEST(XlsxApi, NumbersShowInTheirShortestTextForm) {
  const std::pair<double, const char*> cases[] = {
      {7, "7"},
      {-3, "-3"},
      {0, "0"},
      {3.5, "3.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {123456789012345.0, "123456789012345"},
      {1e16, "1e+16"},
      {-12345678.25, "-12345678.25"},
      {45296.430902777778, "45296.43090277778"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(XlsxApi, DatesAndTheirFormats) {
  using detail::DateKind;
  const std::pair<const char*, DateKind> formats[] = {
      {"General", DateKind::None},    {"0.00", DateKind::None},
      {"#,##0.00", DateKind::None},   {"0.00E+00", DateKind::None},
      {"yyyy-mm-dd", DateKind::Date}, {"[$-412]yyyy\"년\" m\"월\" d\"일\"", DateKind::Date},
      {"h:mm:ss", DateKind::Time},    {"[h]:mm", DateKind::None},
      {"\"day\" 0", DateKind::None},  {"mmm", DateKind::Date},
      {"[Red]0.00", DateKind::None},
  };
  for (const auto& [code, kind] : formats) EXPECT_EQ(detail::format_code_date_kind(code), kind) << code;
  EXPECT_EQ(detail::builtin_date_kind(14), DateKind::Date);
  EXPECT_EQ(detail::builtin_date_kind(22), DateKind::Date);
  EXPECT_EQ(detail::builtin_date_kind(20), DateKind::Time);
  EXPECT_EQ(detail::builtin_date_kind(4), DateKind::None);

  const std::tuple<double, bool, const char*> dates[] = {
      {1, false, "1900-01-01"},
      {59, false, "1900-02-28"},
      {61, false, "1900-03-01"},
      {45296, false, "2024-01-05"},
      {45296.430902777778, false, "2024-01-05 10:20:30"},
      {45296.99999999, false, "2024-01-06"},
      {0, true, "1904-01-01"},
      {43834, true, "2024-01-05"},
  };
  for (const auto& [serial, date1904, text] : dates)
    EXPECT_EQ(detail::date_text(serial, date1904, DateKind::Date).value_or("?"), text) << serial;
  EXPECT_EQ(detail::date_text(0.5, false, DateKind::Time).value_or("?"), "12:00:00");
  EXPECT_FALSE(detail::date_text(-1, false, DateKind::Date));
  EXPECT_EQ(detail::iso_to_serial("2024-01-05T10:20:30", false).value_or(0),
            45296 + (10 * 3600 + 20 * 60 + 30) / 86400.0);
  EXPECT_EQ(detail::iso_to_serial("1900-01-01", false).value_or(0), 1);
}

// The UTF-8 check and the cell string encoder take whole runs of text at a time; each must judge
// every byte sequence as one character at a time does, wherever it falls among the runs. The
// reference here is the decoder and the rules of cell strings, applied character by character.
TEST(XlsxApi, TheTextChecksAgreeWithTheDecoderOnEveryByteSequence) {
  auto reference_valid = [](std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp;
      const std::size_t n = decode_utf8(text, i, cp);
      if (n == 0) return false;
      i += n;
    }
    return true;
  };
  auto reference_encoded = [](std::string_view text) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp;
      const std::size_t n = decode_utf8(text, i, cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
        continue;
      }
      const bool allowed = cp == 0x9 || cp == 0xA || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
      if (!allowed) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "_x%04X_", unsigned(cp));
        out += escape;
      } else if (cp == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3]) &&
                 hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
        out += "_x005F_";
      } else {
        out.append(text.substr(i, n));
      }
      i += n;
    }
    return out;
  };
  // Bytes at every edge of the rules: controls, '_', each range of lead and continuation bytes.
  const std::vector<unsigned char> edges = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x5F, 0x7F, 0x80, 0x8F,
                                            0x90, 0x9F, 0xA0, 0xBE, 0xBF, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                            0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  // Around them: ASCII that puts them across the end of a sixteen-byte run, Hangul before, and an
  // escape-like text after.
  const std::vector<std::pair<std::string, std::string>> around = {
      {"", ""}, {"fifteen letters", ""}, {"지문의 내용과 ", "x0041_ and plain text after it"}};
  int checked = 0;
  auto check = [&](const std::string& sequence, std::size_t ways) {
    for (std::size_t w = 0; w < ways; ++w) {
      const std::string text = around[w].first + sequence + around[w].second;
      ASSERT_EQ(detail::is_valid_utf8(text), reference_valid(text)) << testing::PrintToString(text);
      ASSERT_EQ(detail::encode_cell_string(text), reference_encoded(text)) << testing::PrintToString(text);
      ++checked;
    }
  };
  // Every sequence of one to three of those bytes; of four, those led by a four-byte lead.
  std::string sequence;
  for (unsigned length = 1; length <= 4; ++length) {
    std::vector<std::size_t> digit(length, 0);
    for (;;) {
      sequence.clear();
      for (std::size_t d : digit) sequence.push_back(static_cast<char>(edges[d]));
      if (length < 4) {
        check(sequence, around.size());
        // And cut in two by sixteen ASCII bytes just after a run's end, which the checks could pass
        // over whole.
        if (length > 1) check("fifteen letters" + sequence.substr(0, 1) + "sixteen letters!" + sequence.substr(1), 1);
      } else if (static_cast<unsigned char>(sequence[0]) >= 0xF0)
        check(sequence, 2);
      if (testing::Test::HasFatalFailure()) return;
      std::size_t d = 0;
      while (d < length && ++digit[d] == edges.size()) digit[d++] = 0;
      if (d == length) break;
    }
  }
  EXPECT_GT(checked, 100000);
}

TEST(XlsxApi, SheetNamesFollowExcelsRules) {
  for (const char* good :
       {"대기열", "빈칸추론_Normal", "실전모의고사 1회", "a", "it's", "1234567890123456789012345678901"})
    EXPECT_TRUE(check_sheet_name(good).ok()) << good;
  const char* bad[] = {"",
                       "a:b",
                       "a\\b",
                       "a/b",
                       "a?",
                       "a*",
                       "[a",
                       "a]",
                       "'a",
                       "a'",
                       "12345678901234567890123456789012",
                       "tab\there",
                       "bad\xff",
                       "U+FFFF \xEF\xBF\xBF",
                       "U+FFFE \xEF\xBF\xBE"};
  for (const char* name : bad) {
    Status s = check_sheet_name(name);
    EXPECT_EQ(s.code, ErrorCode::InvalidName) << name;
    EXPECT_FALSE(s.error.empty());
  }
  // 31 characters means 31 UTF-16 units: Korean counts one each.
  std::string korean;
  for (int i = 0; i < 31; ++i) korean += "가";
  EXPECT_TRUE(check_sheet_name(korean).ok());
  EXPECT_FALSE(check_sheet_name(korean + "가").ok());
}

TEST(XlsxApi, SheetOperationsRefuseWhatExcelWouldNot) {
  Workbook wb;
  ASSERT_TRUE(wb.create().ok());
  EXPECT_EQ(wb.add_sheet("Sheet").code, ErrorCode::None);
  EXPECT_EQ(wb.add_sheet("SHEET").code, ErrorCode::DuplicateName);
  EXPECT_EQ(wb.add_sheet("대기열").code, ErrorCode::DuplicateName);
  EXPECT_EQ(wb.add_sheet("a/b").code, ErrorCode::InvalidName);
  EXPECT_EQ(wb.rename_sheet("Sheet", "대기열").code, ErrorCode::DuplicateName);
  EXPECT_EQ(wb.rename_sheet("missing", "x").code, ErrorCode::NoSuchSheet);
  EXPECT_TRUE(wb.rename_sheet("Sheet", "sheet").ok());  // a change of case only is the same sheet
  EXPECT_TRUE(wb.rename_sheet("sheet", "sheet").ok());
  EXPECT_EQ(wb.reorder_sheets({"sheet"}).code, ErrorCode::InvalidArgument);
  EXPECT_EQ(wb.reorder_sheets({"sheet", "sheet"}).code, ErrorCode::InvalidArgument);
  EXPECT_TRUE(wb.move_sheet("sheet", 0).ok());
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"sheet", "대기열"}));
  EXPECT_EQ(wb.active_sheet(), 1);  // the active tab followed the queue sheet
  EXPECT_TRUE(wb.delete_sheet("sheet").ok());
  EXPECT_EQ(wb.delete_sheet("대기열").code, ErrorCode::InvalidArgument);  // the last sheet stays
  EXPECT_EQ(wb.active_sheet(), 0);
  EXPECT_EQ(wb.write_text_rows("missing", {{"x"}}).code, ErrorCode::NoSuchSheet);
  EXPECT_EQ(wb.write_text_rows("대기열", {{"x"}}, {0, 1, 0, false, CellStyle::Keep}).code, ErrorCode::InvalidArgument);
  EXPECT_EQ(wb.save().code, ErrorCode::Io);  // no path yet
  Workbook closed;
  std::vector<std::vector<std::string>> rows;
  EXPECT_FALSE(closed.read_sheet_text("대기열", rows).ok());
}

TEST(XlsxApi, ReadCellAndWriteIntoTheMiddleOfASheet) {
  Workbook wb;
  ASSERT_TRUE(wb.create().ok());
  ASSERT_TRUE(wb.write_text_rows("대기열", {{"A1", "B1"}, {}, {"A3"}}).ok());
  // Into row 2 and column C, between existing cells: rows and cells stay in order.
  ASSERT_TRUE(wb.write_text_rows("대기열", {{"C2"}}, {2, 3, 1, false, CellStyle::Keep}).ok());
  ASSERT_TRUE(wb.write_rows("대기열", {{Cell::make_number(5)}}, {1, 3, 1, false, CellStyle::Keep}).ok());
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(wb.read_sheet_text("대기열", rows).ok());
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"A1", "B1", "5"}, {"", "", "C2"}, {"A3", ""}}));  // the area is as wide as the widest row
  // An empty text is an empty cell: a row of them is blank.
  ASSERT_TRUE(
      wb.write_rows("대기열", {{Cell::make_text(""), Cell::make_text("")}}, {4, 1, 0, false, CellStyle::Wrap}).ok());
  ASSERT_TRUE(wb.read_sheet_text("대기열", rows, 0, true).ok());
  EXPECT_EQ(rows.size(), 3u);
  Cell cell;
  ASSERT_TRUE(wb.read_cell("대기열", 4, 1, cell).ok());
  EXPECT_TRUE(cell.empty());
  ASSERT_TRUE(wb.read_cell("대기열", 1, 3, cell).ok());
  EXPECT_EQ(cell.kind, CellKind::Number);
  ASSERT_TRUE(wb.read_cell("대기열", 9, 9, cell).ok());
  EXPECT_TRUE(cell.empty());
  // A row a write adds below or between the others, and rows a delete moves up, read where they
  // now stand.
  auto text_at = [&](int row, int column) {
    Cell at;
    EXPECT_TRUE(wb.read_cell("대기열", row, column, at).ok());
    return at.text;
  };
  ASSERT_TRUE(wb.write_cells("대기열", {{7, 2, Cell::make_text("B7")}, {5, 1, Cell::make_text("A5")}}).ok());
  EXPECT_EQ(text_at(7, 2), "B7");
  EXPECT_EQ(text_at(5, 1), "A5");
  EXPECT_EQ(text_at(6, 1), "");
  ASSERT_TRUE(wb.delete_rows("대기열", 1, 2).ok());
  EXPECT_EQ(text_at(1, 1), "A3");
  EXPECT_EQ(text_at(5, 2), "B7");
  EXPECT_EQ(text_at(7, 2), "");
}

}  // namespace
}  // namespace kestrin::xlsx
