// The cost of a save of the question workbook against its floor and against openpyxl.
//
// 1. On the workbook openpyxl writes (bench/xlsx_anchor.py: "대기열" with N rows of passage-length
//    texts and a second sheet of N/2 rows) at 2,000, 8,000 and 32,000 rows: the layer doing what the
//    openpyxl script does (open, set one cell, save) beside the script itself, and the save alone
//    beside its floor: zlib deflate (level 6) of the changed sheet's XML plus a copy of the other
//    entries' compressed bytes, measured here in the same run. CPU time is shown beside wall time:
//    the fsync of a save dominates wall time on a busy disk.
// 2. One save of an open workbook after one changed row (what a generation pass does per item) at
//    two workbook sizes, to show it grows linearly.
//
// --short: 2,000 rows only and quick rounds (a few seconds), for the test command.
#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

struct Times {
  double wall = 1e9, cpu = 1e9;
  void keep_best(double w, double c) {
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
  }
};

double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double wall_now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class F>
void timed(Times& t, F&& f) {
  const double w = wall_now(), c = cpu_now();
  f();
  t.keep_best(wall_now() - w, cpu_now() - c);
}

// The floor of a save of `file` after its sheet `sheet_part` changed: deflate of that sheet's XML
// at the layer's level, and a copy of every other entry's compressed bytes.
Times floor_of(const std::filesystem::path& file, const std::string& sheet_part, int rounds) {
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
  Times t;
  if (!z) return t;
  std::string xml;
  std::vector<std::string> others;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    const bool changed = sheet_part == st.name;
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), changed ? 0 : ZIP_FL_COMPRESSED);
    std::string data(std::size_t(changed ? st.size : st.comp_size), '\0');
    if (f && !data.empty()) zip_fread(f, data.data(), data.size());
    if (f) zip_fclose(f);
    if (changed)
      xml = std::move(data);
    else
      others.push_back(std::move(data));
  }
  zip_discard(z);
  std::string out;
  for (int r = 0; r < rounds; ++r) {
    timed(t, [&] {
      z_stream s{};
      deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      out.resize(deflateBound(&s, uLong(xml.size())));
      s.next_in = reinterpret_cast<Bytef*>(xml.data());
      s.avail_in = uInt(xml.size());
      s.next_out = reinterpret_cast<Bytef*>(out.data());
      s.avail_out = uInt(out.size());
      deflate(&s, Z_FINISH);
      out.resize(s.total_out);
      deflateEnd(&s);
      for (const auto& o : others) out.append(o);
      benchmark::DoNotOptimize(out.data());
    });
  }
  return t;
}

std::filesystem::path anchor_script() { return std::filesystem::path(__FILE__).parent_path() / "xlsx_anchor.py"; }

test::CommandResult run_anchor(const std::vector<std::string>& args) {
  std::vector<std::string> argv{test::kSystemPython, anchor_script().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run_command(argv);
}

bool compare_at(int rows, int rounds, int openpyxl_rounds) {
  const auto file = *g_dir / ("openpyxl-" + std::to_string(rows) + ".xlsx");
  auto made = run_anchor({"make", file.string(), std::to_string(rows)});
  if (made.exit_code != 0) {
    std::fprintf(stderr, "the anchor script could not write the workbook: %s\n", made.err.c_str());
    return false;
  }
  Times cycle, save;
  for (int r = 0; r < rounds; ++r) {
    xlsx::Workbook wb;
    bool ok = true;
    const double w = wall_now(), c = cpu_now();
    ok = ok && wb.open(file).ok();
    ok = ok &&
         wb.write_text_rows("대기열", {{"바뀐 지문 " + std::to_string(r)}}, {10, 2, 1, false, xlsx::CellStyle::Keep})
             .ok();
    const double w_save = wall_now(), c_save = cpu_now();
    ok = ok && wb.save().ok();
    save.keep_best(wall_now() - w_save, cpu_now() - c_save);
    cycle.keep_best(wall_now() - w, cpu_now() - c);
    if (!ok) {
      std::fprintf(stderr, "the layer's cycle failed\n");
      return false;
    }
  }
  const Times floor = floor_of(file, "xl/worksheets/sheet1.xml", rounds);

  const auto copy = *g_dir / ("openpyxl-copy-" + std::to_string(rows) + ".xlsx");
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  auto anchor = run_anchor({"cycle", copy.string(), std::to_string(openpyxl_rounds)});
  if (anchor.exit_code != 0) {
    std::fprintf(stderr, "the anchor script failed: %s\n", anchor.err.c_str());
    return false;
  }
  auto j = nlohmann::json::parse(anchor.out);
  const double py_wall = j["wall"], py_cpu = j["cpu"];
  std::printf(
      "%6d rows %7.1f MiB | floor %7.1f ms cpu | save %7.1f ms cpu %7.1f ms wall = %4.2fx floor | "
      "open+set+save %7.1f ms cpu %7.1f ms wall | openpyxl %7.0f ms cpu %7.0f ms wall = %5.0fx (cpu) %5.0fx (wall)\n",
      rows, double(std::filesystem::file_size(file)) / (1 << 20), floor.cpu * 1e3, save.cpu * 1e3, save.wall * 1e3,
      save.cpu / floor.cpu, cycle.cpu * 1e3, cycle.wall * 1e3, py_cpu * 1e3, py_wall * 1e3, py_cpu / cycle.cpu,
      py_wall / cycle.wall);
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
  std::printf(
      "A save against its floor (deflate of the changed sheet + copy of the rest) and the layer's "
      "open+set+save against openpyxl's, on openpyxl's workbook:\n");
  bool ok = true;
  for (int rows : quick ? std::vector<int>{2000} : std::vector<int>{2000, 8000, 32000})
    ok = compare_at(rows, quick ? 3 : 7, quick ? 1 : 2) && ok;

  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_books.clear();
  return ok ? 0 : 1;
}
