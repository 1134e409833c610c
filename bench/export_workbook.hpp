#pragma once
// The question workbook the export benchmarks export: passages x 5 regular types, each a type
// sheet of the generated form, and a queue sheet whose ids fill the passage box as the export
// window fills it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_request.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::bench {

inline std::string words(std::uint32_t seed, std::size_t length) {
  static const char* vocabulary[] = {"the",     "students",  "reading", "passage", "teacher", "question",
                                     "answer",  "글의",      "요지로",  "가장",    "적절한",  "것은?",
                                     "however", "therefore", "because", "which"};
  std::string out;
  while (out.size() < length) {
    seed = seed * 1103515245u + 12345u;
    out += vocabulary[(seed >> 8) % 16];
    out += (seed >> 4) % 30 == 0 ? "\n" : " ";
  }
  return out;
}

// `passages` rows on each type sheet; the queue holds `queue_ids` ids (at least `passages`), the
// ids past `passages` on no type sheet, so each of them logs one line per type.
inline word_export::ExportRequest make_export_workbook(const std::filesystem::path& dir, int passages,
                                                       int queue_ids = 0) {
  queue_ids = std::max(queue_ids, passages);
  xlsx::Workbook wb;
  (void)wb.create();
  std::vector<xlsx::Row> queue;
  std::string ids;
  for (int i = 1; i <= queue_ids; ++i) {
    queue.push_back({xlsx::Cell::make_number(i), xlsx::Cell::make_text(words(i, 600))});
    ids += std::to_string(i) + "\n";
  }
  (void)wb.write_rows("대기열", queue);
  word_export::ExportRequest r;
  const char* types[] = {"빈칸추론", "주제", "어휘1단계", "순서", "요지"};
  for (const char* type : types) {
    const std::string sheet = std::string(type) + "_Normal";
    (void)wb.add_sheet(sheet);
    std::vector<xlsx::Row> rows;
    for (int i = 1; i <= passages; ++i) {
      std::string q;
      if (std::strcmp(type, "어휘1단계") == 0)
        q = words(i, 300) + " ❮ ■ right / □ wrong ❯ " + words(i + 7, 300) + " ❮ ■ up / □ down ❯.";
      else if (std::strcmp(type, "순서") == 0)
        q = words(i, 200) + "\n(A) " + words(i + 1, 150) + "\n(B) " + words(i + 2, 150) + "\n① (A)-(B)";
      else
        q = words(i, 600) + "\nWhich of the following [is] best?\n① one\n② two\n③ three\n④ four\n⑤ five";
      rows.push_back({xlsx::Cell::make_number(i), xlsx::Cell::make_text(words(i, 600)), xlsx::Cell::make_text(q),
                      xlsx::Cell::make_text("③"), xlsx::Cell::make_text(words(i + 3, 200))});
    }
    (void)wb.write_rows(sheet, rows);
    r.rows_order.push_back(type);
    r.ticks[sheet] = true;
  }
  const std::string stem = "bench-" + std::to_string(passages) + "-" + std::to_string(queue_ids);
  r.workbook_path = dir / (stem + ".xlsx");
  (void)wb.save_as(r.workbook_path);
  r.output_path = dir / (stem + ".docx");
  r.passage_ids_text = ids;
  return r;
}

}  // namespace kestrin::bench
