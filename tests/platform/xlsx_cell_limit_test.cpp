// The most a cell may hold (32,767 UTF-16 code units): no write of the layer passes it, whatever
// the caller hands in; a longer text is cut on a code-point boundary, and the log names the cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.hpp"
#include "platform/xlsx/workbook.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {

// Checks the cell-length limit at two levels, using one table of texts. The first test asks the
// counting and cutting functions directly. The second sends the same texts through four ways of
// writing a row, saves, and compares the lengths openpyxl reads, the layer's own read-back and the
// captured log. The last test covers the opposite case, where a text that just fits must come back
// whole and leave the log empty.
std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units

struct LimitCase {
  const char* what;
  std::string text;
  std::size_t units_kept;  // as openpyxl counts them (UTF-16 code units)
};

// The order matters: the writer test puts case i in column i + 1 of row 2, so the first case is A2
// and the last F2. Only the first fits, which is why the expected log line lists B2 to F2; a new
// or moved case changes that list. The trailing "b" makes the pair and ill-formed texts too long:
// 32,765 + 2 is exactly 32,767, so the pair stays and "b" goes, while 32,766 + 2 would be 32,768,
// so the pair goes too.
std::vector<LimitCase> limit_cases() {
  return {
      {"exactly the limit", repeat("a", 32767), 32767},
      {"one past it", repeat("a", 32768), 32767},
      {"Hangul, three bytes a character", repeat("가", 40000), 32767},
      {"a pair that would straddle the limit is dropped whole", repeat("a", 32766) + kEmoji + "b", 32766},
      {"a pair that ends on the limit stays", repeat("a", 32765) + kEmoji + "b", 32767},
      {"an ill-formed byte counts as its U+FFFD", repeat("a", 32766) + "\xC3" + "b", 32767},
  };
}

// UTF-16 lengths of the cells of one sheet's rows, and whether any lone surrogate was read.
nlohmann::json openpyxl_units(const std::filesystem::path& file, const std::string& sheet) {
  // Python's len() counts an emoji as one, so the script encodes to UTF-16 and halves the byte
  // count. With 'surrogatepass' a lone surrogate is reported in the third field instead of raising
  // an error.
  static const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
out = []
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if isinstance(v, str):
            lone = any(0xD800 <= ord(ch) <= 0xDFFF for ch in v)
            out.append([c.coordinate, len(v.encode('utf-16-le', 'surrogatepass')) // 2, lone])
print(json.dumps(out))
)";
  auto r = test::run_python(script, {file.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::array();
}

TEST(CellLimit, CountsAndCutsInUtf16UnitsOnCodePointBoundaries) {
  for (const LimitCase& c : limit_cases()) {
    SCOPED_TRACE(c.what);
    // The result is a byte offset into the UTF-8 text, not a count of units: 32,767 Hangul
    // syllables give 98,301.
    const std::size_t fit = cell_text_fit(c.text);
    EXPECT_EQ(cell_text_units(c.text.substr(0, fit)), c.units_kept);
    EXPECT_EQ(fits_in_cell(c.text), fit == c.text.size());
    // UTF-8 continuation bytes have the form 10xxxxxx, so the first byte dropped must not match
    // that pattern.
    EXPECT_TRUE(fit == c.text.size() || (static_cast<unsigned char>(c.text[fit]) & 0xC0) != 0x80)
        << "the cut falls inside a UTF-8 sequence";
  }
  EXPECT_EQ(cell_text_units("가" + kEmoji + "a"), 4u);
  EXPECT_TRUE(fits_in_cell(""));
}

TEST(CellLimit, EveryWriterCutsALongTextAndTheLogNamesTheSheetAndCells) {
  using Write = std::function<Status(Workbook&, const std::vector<std::string>&)>;
  // Each writer must leave the texts in row 2 from column A, because the checks below are shared.
  // The last two put an "id" header in row 1 to get there.
  const std::vector<std::pair<const char*, Write>> writers = {
      {"write_text_rows",
       [](Workbook& wb, const std::vector<std::string>& texts) {
         return wb.write_text_rows("긴글", {texts}, {2, 1, 0, false, CellStyle::Keep});
       }},
      {"write_rows with wrap",
       [](Workbook& wb, const std::vector<std::string>& texts) {
         Row row;
         for (const auto& t : texts) row.push_back(Cell::make_text(t));
         return wb.write_rows("긴글", {row}, {2, 1, 0, false, CellStyle::Wrap});
       }},
      {"replace_sheet",
       [](Workbook& wb, const std::vector<std::string>& texts) {
         Row row;
         for (const auto& t : texts) row.push_back(Cell::make_text(t));
         return wb.replace_sheet("긴글", {{Cell::make_text("id")}, row});
       }},
      {"append_rows",
       [](Workbook& wb, const std::vector<std::string>& texts) {
         Row row;
         for (const auto& t : texts) row.push_back(Cell::make_text(t));
         if (auto st = wb.write_text_rows("긴글", {{"id"}}); !st) return st;
         return wb.append_rows("긴글", {row});
       }},
  };
  std::vector<std::string> texts;
  for (const LimitCase& c : limit_cases()) texts.push_back(c.text);
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const auto file = dir / "limit.xlsx";
    Workbook wb;
    ASSERT_TRUE(wb.create("대기열"));
    ASSERT_TRUE(wb.add_sheet("긴글"));
    // Capture starts before the write and runs through the save and the read-back, so the single
    // line expected below covers all of them: one warning for five cut cells, not one per cell.
    test::LogCapture log;
    ASSERT_TRUE(write(wb, texts));
    ASSERT_TRUE(wb.save_as(file));

    const nlohmann::json cells = openpyxl_units(file, "긴글");
    std::vector<std::pair<std::string, std::size_t>> seen;
    for (const auto& cell : cells) {
      if (cell[0] == "A1") continue;
      seen.push_back({cell[0].get<std::string>(), cell[1].get<std::size_t>()});
      EXPECT_FALSE(cell[2].get<bool>()) << cell[0] << " holds half a surrogate pair";
    }
    // Stops here on a mismatch, since the loop below indexes seen by case.
    ASSERT_EQ(seen.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(seen[i].first, column_letters(int(i) + 1) + "2");
      EXPECT_EQ(seen[i].second, limit_cases()[i].units_kept) << limit_cases()[i].what;
    }
    // Our own reader agrees, and the cut keeps the text's beginning.
    Workbook back;
    ASSERT_TRUE(back.open(file, OpenMode::ReadOnly));
    Cell b2;
    ASSERT_TRUE(back.read_cell("긴글", 2, 2, b2));
    EXPECT_EQ(b2.text, repeat("a", 32767));

    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0].second;
    EXPECT_EQ(log.lines()[0].first, LogLevel::Warning);
    EXPECT_NE(line.find("'긴글' 시트 B2, C2, D2, E2, F2:"), std::string::npos) << line;
    EXPECT_EQ(line.find("A2"), std::string::npos) << line;
    EXPECT_NE(line.find("32,767자"), std::string::npos) << line;
  }
}

TEST(CellLimit, TextsWithinTheLimitAreWrittenWholeWithoutALogLine) {
  test::TempDir dir;
  Workbook wb;
  ASSERT_TRUE(wb.create("대기열"));
  test::LogCapture log;
  // At the limit in UTF-16 units but three times that in bytes, so a limit counted in bytes would
  // cut it.
  const std::string whole = repeat("가", 32767);
  ASSERT_TRUE(wb.write_text_rows("대기열", {{"1", whole}}));
  ASSERT_TRUE(wb.save_as(dir / "fits.xlsx"));
  Workbook back;
  ASSERT_TRUE(back.open(dir / "fits.xlsx", OpenMode::ReadOnly));
  Cell b1;
  ASSERT_TRUE(back.read_cell("대기열", 1, 2, b1));
  EXPECT_EQ(b1.text, whole);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kestrin::xlsx
