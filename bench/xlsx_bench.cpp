// The cost of the question workbook's everyday cycle (open, read one sheet whole, change one row,
// save) on a workbook of 35 sheets and 2,000 rows of passage-length text, against openpyxl doing
// the same on the same file; and the cost of one save of an open workbook (a generation pass
// saves after every item) at two workbook sizes, to show it grows linearly.
//
// --short: a quick run (a few seconds) for the test command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"
#include "tests/support/test_support.hpp"

namespace {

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
      table.push_back({"3-" + std::to_string(n), passage(n, 1200), passage(n + 1, 400), "②",
                       passage(n + 2, 500)});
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
double g_openpyxl_seconds = 0;
double g_cycle_seconds = 0;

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

// open, read one sheet whole, change one row, save.
void BM_OpenReadChangeSave(benchmark::State& state) {
  const Book& b = book(35, 2000);
  int round = 0;
  for (auto _ : state) {
    xlsx::Workbook wb;
    if (!wb.open(b.path)) state.SkipWithError("open failed");
    std::vector<xlsx::Row> rows;
    wb.read_sheet(b.sheet, rows, {0, true});
    benchmark::DoNotOptimize(rows.data());
    change_row(wb, b.sheet, ++round);
    if (!wb.save()) state.SkipWithError("save failed");
  }
  state.counters["file_KiB"] = double(std::filesystem::file_size(b.path)) / 1024;
  if (g_openpyxl_seconds > 0) state.counters["openpyxl_ratio"] = g_openpyxl_seconds / g_cycle_seconds;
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

BENCHMARK(BM_OpenReadChangeSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOpenWorkbook)->Args({2000, 35})->Args({4000, 70})->Unit(benchmark::kMillisecond);

const char* kOpenpyxlCycle = R"(
import sys, time, openpyxl
path, sheet, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
best = None
for i in range(n):
    t = time.perf_counter()
    wb = openpyxl.load_workbook(path)
    ws = wb[sheet]
    rows = [[c.value for c in r] for r in ws.iter_rows()]
    for j, v in enumerate(["3-x", "바뀐 지문 %d" % i, "문제", "③", "해설"]):
        ws.cell(row=10, column=j + 1).value = v
    wb.save(path)
    d = time.perf_counter() - t
    best = d if best is None else min(best, d)
print(best)
)";

double time_our_cycle(const Book& b, int rounds) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    xlsx::Workbook wb;
    wb.open(b.path);
    std::vector<xlsx::Row> rows;
    wb.read_sheet(b.sheet, rows, {0, true});
    change_row(wb, b.sheet, i);
    wb.save();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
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
  const Book& b = book(35, 2000);
  g_cycle_seconds = time_our_cycle(b, quick ? 3 : 10);
  const auto copy = dir / "openpyxl-copy.xlsx";
  std::filesystem::copy_file(b.path, copy);
  auto r = test::run_python(kOpenpyxlCycle, {copy.string(), b.sheet, quick ? "1" : "3"});
  if (r.exit_code == 0) g_openpyxl_seconds = std::stod(r.out);
  else std::fprintf(stderr, "openpyxl run failed: %s\n", r.err.c_str());
  std::printf("xlsx cycle (open, read sheet, change row, save) on 35 sheets / 2000 rows (%.0f KiB): "
              "ours %.2f ms, openpyxl %.1f ms, ratio %.1fx\n",
              double(b.bytes) / 1024, g_cycle_seconds * 1e3, g_openpyxl_seconds * 1e3,
              g_cycle_seconds > 0 ? g_openpyxl_seconds / g_cycle_seconds : 0.0);
  std::fflush(stdout);

  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_books.clear();
  return 0;
}
