// The cost of a row delete and a row insert through the main table against the layer's own change
// and save of the same result, measured in the same run (medians of alternated rounds, CPU time):
// - table: what the window does on 행 삭제 / 행 삽입 (위) of row 2, after it holds the sheet's rows:
//   the rows changed in memory (remove_table_rows / insert_table_rows, their formulas following),
//   then write_whole_rows with the changes (open, the row map applied to the sheet, only differing
//   rows written, save, the saved rows and what an undo needs kept);
// - layer (the anchor): open, Workbook::delete_rows (for the insert, apply_row_changes of the same
//   insert), save.
// On a question sheet of ROWS rows (A-E short passages) beside a second sheet of ROWS/4, at three
// sizes; the growth exponent of each path between the sizes is printed beside the ratio.
//
// --short: 2,000 and 4,000 rows, one round each, for the test command.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/shared_rows.hpp"
#include "shell/core/whole_rows.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace kestrin;
using kestrin::bench::cpu_now;
using kestrin::bench::median;
namespace fs = std::filesystem;

const char* kRcSheet = "빈칸추론_Normal";

std::string rc_text(int n, std::size_t length) {
  std::string out;
  std::uint32_t x = std::uint32_t(n) * 2654435761u + 7;
  while (out.size() < length) {
    x = x * 1103515245u + 12345u;
    out += "word" + std::to_string((x >> 8) % 997) + (((x >> 4) % 9 == 0) ? " 지문의 " : " ");
  }
  return out;
}

bool rc_make(const fs::path& path, int rows) {
  xlsx::Workbook wb;
  if (!wb.create("대기열")) return false;
  auto fill = [&](const std::string& sheet, int count) {
    std::vector<std::vector<std::string>> table;
    for (int r = 0; r < count; ++r)
      table.push_back({"P-" + std::to_string(r + 1), rc_text(r, 300), rc_text(r + 1, 120), "②", rc_text(r + 2, 150)});
    return wb.write_text_rows(sheet, table).ok();
  };
  return fill("대기열", rows / 4) && wb.add_sheet(kRcSheet).ok() && fill(kRcSheet, rows) && wb.save_as(path).ok();
}

enum class RcOp { Delete, Insert };

// One change through the table; the rows it holds are read beforehand (not counted).
double rc_table(const fs::path& file, const WholeRows& held, RcOp op) {
  WholeRows rows = held;
  const double start = cpu_now();
  std::vector<xlsx::RowChange> changes;
  if (op == RcOp::Delete)
    remove_table_rows(rows, {1}, kRcSheet, &changes);
  else
    insert_table_rows(rows, 1, 1, kRcSheet, &changes);
  WholeRows saved;
  xlsx::RowFeatures taken;
  // The table hands its save what it last read, which the save checks the file against.
  const DocResult r =
      write_whole_rows(file, kRcSheet, rows, sheet_digest(held), nullptr, changes, nullptr, &saved, &taken);
  const double spent = cpu_now() - start;
  if (!r) std::fprintf(stderr, "the table's write failed: %s\n", r.error.c_str());
  return r ? spent : -1;
}

double rc_layer(const fs::path& file, RcOp op) {
  const double start = cpu_now();
  xlsx::Workbook wb;
  bool ok = wb.open(file).ok();
  ok = ok && (op == RcOp::Delete ? wb.delete_rows(kRcSheet, 2, 1)
                                 : wb.apply_row_changes(kRcSheet, {xlsx::RowChange::inserted(2, 1)}))
                 .ok();
  ok = ok && wb.save().ok();
  const double spent = cpu_now() - start;
  return ok ? spent : -1;
}

struct RcFigures {
  double table = 0, layer = 0;
};

bool rc_measure(const fs::path& dir, int rows, int rounds, RcFigures out[2]) {
  const fs::path pristine = dir / ("rows" + std::to_string(rows) + ".xlsx"), work = dir / "work.xlsx";
  if (!rc_make(pristine, rows)) return false;
  WholeRows held;
  if (!read_whole_rows(pristine, kRcSheet, held)) return false;
  for (RcOp op : {RcOp::Delete, RcOp::Insert}) {
    std::vector<double> table, layer;
    for (int k = 0; k < rounds; ++k) {
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      table.push_back(rc_table(work, held, op));
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      layer.push_back(rc_layer(work, op));
      if (table.back() < 0 || layer.back() < 0) return false;
    }
    out[int(op)] = {median(table), median(layer)};
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--short") == 0;
  test::TempDir dir;
  const std::vector<int> sizes = quick ? std::vector<int>{2000, 4000} : std::vector<int>{8000, 16000, 64000};
  std::printf(
      "A row delete and insert at row 2 through the main table (rows changed in memory, write_whole_rows with the row "
      "map: open, map applied, differing rows written, save, the saved rows kept) against the layer's own change "
      "and save of the same result (open, delete_rows or apply_row_changes, save), CPU medians of alternated rounds, "
      "on a sheet of ROWS rows beside one of ROWS/4:\n");
  std::vector<RcFigures> delete_at, insert_at;
  bool ok = true;
  for (int rows : sizes) {
    RcFigures f[2];
    if (!rc_measure(dir.path(), rows, quick ? 1 : 3, f)) {
      std::fprintf(stderr, "the measurement at %d rows failed\n", rows);
      ok = false;
      break;
    }
    delete_at.push_back(f[0]);
    insert_at.push_back(f[1]);
    for (int op = 0; op < 2; ++op) {
      const std::vector<RcFigures>& seen = op == 0 ? delete_at : insert_at;
      std::string growth;
      if (seen.size() > 1) {
        const double n = std::log(double(rows) / sizes[seen.size() - 2]);
        char text[96];
        std::snprintf(text, sizeof text, " | growth exponent table %.2f, layer %.2f",
                      std::log(seen.back().table / seen[seen.size() - 2].table) / n,
                      std::log(seen.back().layer / seen[seen.size() - 2].layer) / n);
        growth = text;
      }
      std::printf("%6d rows %s: table %8.1f ms cpu, layer %8.1f ms cpu = %4.2fx%s\n", rows,
                  op == 0 ? "delete" : "insert", f[op].table * 1e3, f[op].layer * 1e3, f[op].table / f[op].layer,
                  growth.c_str());
      std::fflush(stdout);
    }
  }
  return ok ? 0 : 1;
}
