// The cost of a save of the question workbook against its floor and against openpyxl.
//
// 1. On workbooks openpyxl writes (bench/xlsx_anchor.py), the layer doing what the openpyxl script
//    does (open, set one cell, save) beside the script itself, and the save alone beside its floor,
//    measured in this process, a floor round after each save round. The floor is given twice:
//    [deflate+copy] zlib deflate (level 6) of the changed sheet's XML plus a copy of the other
//    entries' compressed bytes, in memory only (it leaves out the write every save must do); and
//    [durable] the least work of a save that lasts: the same deflate, the file written straight
//    from those bytes (no copy), fsync, rename, fsync of the folder. The save's own figure
//    includes its write, so [durable] is its true floor. Two layouts:
//    - the teacher's workbook, 35 sheets of ROWS/35 rows each, type05_Normal!C3 changed (2,000 and
//      8,000 rows): a small sheet changed, so the save's fixed costs show;
//    - "대기열" with ROWS rows and a second sheet of ROWS/2, 대기열!B10 changed (2,000, 8,000 and
//      32,000 rows): the changed sheet holds two thirds of the data, so the deflate of it dominates.
//    CPU time is shown beside wall time: the fsync of a save dominates wall time on a busy disk.
// 2. One save of an open workbook after one changed row (what a generation pass does per item) at
//    two workbook sizes, to show it grows linearly.
//
// --short: 2,000 rows only and quick rounds (a few seconds), for the test command.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_clock.hpp"
#include "bench/deflate_floor.hpp"
#include "platform/xlsx/workbook.hpp"
#include "tests/support/test_support.hpp"

namespace {

using kestrin::bench::cpu_now;
using kestrin::bench::median;
using kestrin::bench::wall_now;
using Floor = kestrin::bench::DeflateFloor;

using namespace kestrin;

// Text that compresses about as well as real passages (random words of a small vocabulary,
// some Korean, line breaks now and then).
std::string passage(int n, std::size_t length) {
  static const std::vector<std::string> vocabulary = [] {
    std::vector<std::string> words;
    std::uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    for (int i = 0; i < 3000; ++i) {
      std::string w;
      int len = 2 + int((next() >> 16) % 9);
      for (int k = 0; k < len; ++k) w.push_back(char('a' + (next() >> 16) % 26));
      words.push_back(w);
    }
    for (const char* k : {"지문의", "내용과", "일치하는", "것은?", "다음", "글의", "요지로", "가장", "적절한"})
      words.push_back(k);
    return words;
  }();
  std::uint32_t x = std::uint32_t(n) * 2654435761u + 1;
  std::string out;
  while (out.size() < length) {
    x = x * 1103515245u + 12345u;
    out += vocabulary[(x >> 8) % vocabulary.size()];
    out += ((x >> 4) % 40 == 0) ? "\n" : " ";
  }
  return out;
}

struct Book {
  std::filesystem::path path;
  std::string sheet;  // the sheet the cycle reads and edits
  std::uintmax_t bytes = 0;
};

// A workbook of `sheets` sheets and `rows` rows in all, made with our own writer.
Book make_book(const std::filesystem::path& path, int sheets, int rows) {
  xlsx::Workbook wb;
  wb.create();
  const int per_sheet = rows / sheets;
  int made = 0;
  for (int s = 0; s < sheets; ++s) {
    std::string name = s == 0 ? "대기열" : "유형" + std::to_string(s) + "_Normal";
    if (s > 0) wb.add_sheet(name);
    std::vector<std::vector<std::string>> table;
    const int count = s == sheets - 1 ? rows - made : per_sheet;
    for (int r = 0; r < count; ++r) {
      int n = made + r;
      table.push_back({"3-" + std::to_string(n), passage(n, 1200), passage(n + 1, 400), "②", passage(n + 2, 500)});
    }
    made += count;
    xlsx::WriteArea area;
    area.style = xlsx::CellStyle::Wrap;
    wb.write_text_rows(name, table, area);
    wb.set_column_widths(name, xlsx::kGenerationColumnWidths);
  }
  auto s = wb.save_as(path);
  if (!s) std::fprintf(stderr, "cannot make the workbook: %s\n", s.error.c_str());
  return {path, "유형" + std::to_string(sheets / 2) + "_Normal", std::filesystem::file_size(path)};
}

test::TempDir* g_dir = nullptr;
std::map<int, Book> g_books;  // by row count

const Book& book(int sheets, int rows) {
  auto it = g_books.find(rows);
  if (it == g_books.end())
    it = g_books.emplace(rows, make_book(*g_dir / ("book" + std::to_string(rows) + ".xlsx"), sheets, rows)).first;
  return it->second;
}

void change_row(xlsx::Workbook& wb, const std::string& sheet, int round) {
  xlsx::WriteArea area;
  area.first_row = 10;
  area.width = 5;
  area.style = xlsx::CellStyle::Wrap;
  wb.write_text_rows(sheet, {{"3-x", "바뀐 지문 " + std::to_string(round), "문제", "③", "해설"}}, area);
  wb.set_column_widths(sheet, xlsx::kGenerationColumnWidths);
}

// One save of an open workbook after one changed row (what a generation pass does per item).
void BM_SaveOpenWorkbook(benchmark::State& state) {
  const int rows_total = int(state.range(0));
  const Book& b = book(int(state.range(1)), rows_total);
  xlsx::Workbook wb;
  if (!wb.open(b.path)) state.SkipWithError("open failed");
  std::vector<xlsx::Row> rows;
  wb.read_sheet(b.sheet, rows);
  int round = 0;
  for (auto _ : state) {
    change_row(wb, b.sheet, ++round);
    if (!wb.save()) state.SkipWithError("save failed");
  }
  state.counters["file_KiB"] = double(std::filesystem::file_size(b.path)) / 1024;
  state.counters["rows"] = rows_total;
}

BENCHMARK(BM_SaveOpenWorkbook)->Args({2000, 35})->Args({4000, 70})->Unit(benchmark::kMillisecond);

// ---- against the floor and openpyxl -----------------------------------------------------------

std::filesystem::path anchor_script() { return test::source_dir() / "bench" / "xlsx_anchor.py"; }

test::CommandResult run_anchor(const std::vector<std::string>& args) {
  std::vector<std::string> argv{test::kSystemPython, anchor_script().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run_command(argv);
}

// A workbook openpyxl writes and the one cell a cycle changes in it.
struct Layout {
  const char* what;        // printed: the work a round does
  const char* make;        // the anchor script's command that writes it
  const char* cycle;       // the anchor script's command that changes the cell and saves
  const char* sheet;       // the sheet the cell is in
  int row, column;         // the cell (from 1)
  const char* sheet_part;  // that sheet's part in openpyxl's package
};

// The teacher's workbook: 35 sheets of ROWS/35 rows each, one cell of a type sheet changed; a save
// here is mostly fixed costs and the copy of the untouched sheets.
const Layout kThirtyFiveSheets{"35 sheets of ROWS/35 rows, type05_Normal!C3 changed",
                               "make35",
                               "cycle35",
                               "type05_Normal",
                               3,
                               3,
                               "xl/worksheets/sheet6.xml"};
// The layer's first anchor: "대기열" holds two thirds of the data and is the sheet changed, so a save
// is mostly the deflate of that one large sheet.
const Layout kTwoSheets{
    "2 sheets, 대기열 (2/3 of the data) changed at B10", "make", "cycle", "대기열", 10, 2, "xl/worksheets/sheet1.xml"};

bool compare_at(const Layout& layout, int rows, int rounds, int openpyxl_rounds) {
  const std::string tag = std::string(layout.make) + "-" + std::to_string(rows);
  const auto file = *g_dir / ("openpyxl-" + tag + ".xlsx");
  auto made = run_anchor({layout.make, file.string(), std::to_string(rows)});
  if (made.exit_code != 0) {
    std::fprintf(stderr, "the anchor script could not write the workbook: %s\n", made.err.c_str());
    return false;
  }
  // Alternated: a round of the layer's cycle, then a round of the floor, so both meet the same load.
  std::vector<double> save_wall, save_cpu, cycle_wall, cycle_cpu, floor_cpu, floor_write_cpu;
  Floor floor_work(file, {layout.sheet_part});
  for (int r = 0; r < rounds; ++r) {
    xlsx::Workbook wb;
    bool ok = true;
    const double w = wall_now(), c = cpu_now();
    ok = ok && wb.open(file).ok();
    ok = ok && wb.write_text_rows(layout.sheet, {{"바뀐 지문 " + std::to_string(r)}},
                                  {layout.row, layout.column, 1, false, xlsx::CellStyle::Keep})
                   .ok();
    const double w_save = wall_now(), c_save = cpu_now();
    ok = ok && wb.save().ok();
    save_wall.push_back(wall_now() - w_save);
    save_cpu.push_back(cpu_now() - c_save);
    cycle_wall.push_back(wall_now() - w);
    cycle_cpu.push_back(cpu_now() - c);
    if (!ok) {
      std::fprintf(stderr, "the layer's cycle failed\n");
      return false;
    }
    const Floor::Round floor = floor_work.round();
    floor_cpu.push_back(floor.copy.cpu);
    floor_write_cpu.push_back(floor.write.cpu);
  }

  const auto copy = *g_dir / ("openpyxl-copy-" + tag + ".xlsx");
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  auto anchor = run_anchor({layout.cycle, copy.string(), std::to_string(openpyxl_rounds)});
  if (anchor.exit_code != 0) {
    std::fprintf(stderr, "the anchor script failed: %s\n", anchor.err.c_str());
    return false;
  }
  auto j = nlohmann::json::parse(anchor.out);
  const double py_wall = j["wall"], py_cpu = j["cpu"];
  const double save_c = median(save_cpu), save_w = median(save_wall), floor_c = median(floor_cpu);
  const double floor_write_c = median(floor_write_cpu);
  const double cycle_c = median(cycle_cpu), cycle_w = median(cycle_wall);
  std::printf(
      "%6d rows %5.1f MiB | floor %6.1f ms cpu [durable], %6.1f ms [deflate+copy] | save %6.1f ms cpu %6.1f ms "
      "wall = %4.2fx [durable], %4.2fx [deflate+copy] (cpu) | open+set+save %6.1f ms cpu %6.1f ms wall | "
      "openpyxl (best) %6.0f ms cpu %6.0f ms wall = %4.0fx (cpu) %4.0fx (wall)\n",
      rows, double(std::filesystem::file_size(file)) / (1 << 20), floor_write_c * 1e3, floor_c * 1e3, save_c * 1e3,
      save_w * 1e3, save_c / floor_write_c, save_c / floor_c, cycle_c * 1e3, cycle_w * 1e3, py_cpu * 1e3, py_wall * 1e3,
      py_cpu / cycle_c, py_wall / cycle_w);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::vector<char*> args;
  static std::string min_time = "--benchmark_min_time=0.05";
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      quick = true;
      continue;
    }
    args.push_back(argv[i]);
  }
  if (quick) args.push_back(min_time.data());
  int count = int(args.size());

  test::TempDir dir;
  g_dir = &dir;
  bool ok = true;
  for (const Layout* layout : {&kThirtyFiveSheets, &kTwoSheets}) {
    std::printf(
        "A save (save() after write_text_rows of one cell: serialise, deflate, atomic write with fsync) against two "
        "floors measured in this process (medians of alternated rounds): [deflate+copy] deflate level 6 of the "
        "changed sheet + a copy of the other entries' compressed bytes into one buffer, in memory only; [durable] the "
        "least work of a save that lasts: the same deflate, the file written straight from those bytes, fsync, "
        "rename, fsync of the folder. Beside it the layer's open+set+save against openpyxl's. On "
        "openpyxl's workbook of %s:\n",
        layout->what);
    const std::vector<int> sizes = quick                          ? std::vector<int>{2000}
                                   : layout == &kThirtyFiveSheets ? std::vector<int>{2000, 8000}
                                                                  : std::vector<int>{2000, 8000, 32000};
    for (int rows : sizes) ok = compare_at(*layout, rows, quick ? 5 : 15, quick ? 1 : 2) && ok;
  }

  std::printf(
      "BM_SaveOpenWorkbook/ROWS/SHEETS: one save() of a workbook the layer wrote and holds open, after one row of a "
      "middle sheet changed (what a generation pass does per item), at two sizes to show it grows linearly:\n");
  std::fflush(stdout);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_books.clear();
  return ok ? 0 : 1;
}
