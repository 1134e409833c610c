#pragma once
// The question workbooks the replace and save benchmarks work on: passage-like texts in a queue
// sheet and type sheets, written with our own writer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"

namespace kestrin::bench {

// Passage-like text of about `length` bytes; with `word`, the word stands in it once.
inline std::string passage(int n, std::size_t length, const char* word) {
  static const char* words[] = {"the",      "reading", "passage", "of",   "students", "지문의", "내용과", "일치하는",
                                "question", "answer",  "teacher", "exam", "다음",     "글의",   "요지로", "가장"};
  std::uint32_t x = std::uint32_t(n) * 2654435761u + 7;
  std::string out;
  while (out.size() < length) {
    x = x * 1103515245u + 12345u;
    out += words[(x >> 8) % 16];
    out += (x >> 4) % 40 == 0 ? "\n" : " ";
  }
  if (word) out.insert(out.size() / 2, std::string(" ") + word + " ");
  return out;
}

// Without type sheets: "대기열" of `rows` rows, each holding `word` in B, and 빈칸추론_Normal of
// rows / 8 rows, one holding it. With them: `type_sheets` type sheets of rows / (type_sheets + 1)
// rows each beside the queue, the first type sheet alone holding `word`, in one row.
inline std::filesystem::path make_book(const std::filesystem::path& path, int rows, int type_sheets, const char* word) {
  xlsx::Workbook wb;
  wb.create();
  const int per_type = type_sheets ? rows / (type_sheets + 1) : 0;
  // every_row: the word in every row; else in the middle row when `once`.
  auto fill = [&](const std::string& sheet, int count, bool every_row, bool once, int base) {
    std::vector<std::vector<std::string>> table;
    for (int r = 0; r < count; ++r)
      table.push_back({"3-" + std::to_string(base + r),
                       passage(base + r, 1200, (every_row || (once && r == count / 2)) ? word : nullptr),
                       passage(base + r + 1, 300, nullptr), "②", passage(base + r + 2, 400, nullptr)});
    xlsx::WriteArea area;
    area.style = xlsx::CellStyle::Wrap;
    wb.write_text_rows(sheet, table, area);
  };
  fill("대기열", type_sheets ? rows - per_type * type_sheets : rows, type_sheets == 0, false, 0);
  for (int s = 1; s <= type_sheets; ++s) {
    const std::string name = "유형" + std::to_string(s) + "_Normal";
    wb.add_sheet(name);
    fill(name, per_type, false, s == 1, s * 100000);
  }
  if (type_sheets == 0) {
    wb.add_sheet("빈칸추론_Normal");
    fill("빈칸추론_Normal", std::max(1, rows / 8), false, true, 500000);
  }
  if (auto s = wb.save_as(path); !s) std::fprintf(stderr, "cannot make the workbook: %s\n", s.error.c_str());
  return path;
}

}  // namespace kestrin::bench
