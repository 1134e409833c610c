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
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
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
#include "platform/xlsx/workbook.hpp"
#include "tests/support/test_support.hpp"

namespace {

using kestrin::bench::cpu_now;
using kestrin::bench::median;
using kestrin::bench::wall_now;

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

template <class F>
void timed(Times& t, F&& f) {
  const double w = wall_now(), c = cpu_now();
  f();
  t.keep_best(wall_now() - w, cpu_now() - c);
}

// The floor of a save of `file` after its sheet `sheet_part` changed, in two figures (the
// entries are read once, beforehand; buffers are kept from round to round):
// - deflate + copy: deflate of that sheet's XML at the layer's level, and a copy of every other
//   entry's compressed bytes after it into one output buffer, in memory only;
// - durable write: the least work of a save that lasts: the same deflate, then the file written
//   straight from where the bytes lie (one gathered write of the deflated sheet and the other
//   entries' compressed bytes, no copy), flushed (fsync), renamed over the target, and the
//   folder flushed so the rename lasts. No zip headers, no locking, no sweep of stale temp files.
class Floor {
 public:
  Floor(const std::filesystem::path& file, const std::string& sheet_part) : target_(file.parent_path() / "floor.xlsx") {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!z) return;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, zip_uint64_t(i), 0, &st);
      const bool changed = sheet_part == st.name;
      zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), changed ? 0 : ZIP_FL_COMPRESSED);
      std::string data(std::size_t(changed ? st.size : st.comp_size), '\0');
      if (f && !data.empty()) zip_fread(f, data.data(), data.size());
      if (f) zip_fclose(f);
      if (changed)
        xml_ = std::move(data);
      else
        others_.push_back(std::move(data));
    }
    zip_discard(z);
  }
  struct Round {
    Times copy, write;  // deflate + copy; deflate + durable write
  };
  Round round() {
    Round r;
    timed(r.copy, [&] {
      deflate_sheet();
      for (const auto& o : others_) out_.append(o);
      benchmark::DoNotOptimize(out_.data());
    });
    timed(r.write, [&] {
      deflate_sheet();
      const std::filesystem::path temp = target_.parent_path() / ".floor.xlsx.tmp";
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return;
      std::vector<iovec> pieces{{out_.data(), out_.size()}};
      for (auto& o : others_) pieces.push_back({o.data(), o.size()});
      for (std::size_t at = 0; at < pieces.size();) {
        const int count = int(std::min<std::size_t>(pieces.size() - at, IOV_MAX));
        ssize_t n = ::writev(fd, pieces.data() + at, count);
        if (n <= 0) break;
        while (at < pieces.size() && std::size_t(n) >= pieces[at].iov_len) n -= ssize_t(pieces[at++].iov_len);
        if (at < pieces.size()) {
          pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + n;
          pieces[at].iov_len -= std::size_t(n);
        }
      }
      ::fsync(fd);
      ::close(fd);
      ::rename(temp.c_str(), target_.c_str());
      const int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    });
    return r;
  }

 private:
  // The changed sheet deflated into out_ (level 6, raw deflate as in a zip entry).
  void deflate_sheet() {
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    out_.resize(deflateBound(&s, uLong(xml_.size())));
    s.next_in = reinterpret_cast<Bytef*>(xml_.data());
    s.avail_in = uInt(xml_.size());
    s.next_out = reinterpret_cast<Bytef*>(out_.data());
    s.avail_out = uInt(out_.size());
    deflate(&s, Z_FINISH);
    out_.resize(s.total_out);
    deflateEnd(&s);
  }

  std::filesystem::path target_;
  std::string xml_;
  std::vector<std::string> others_;
  std::string out_;
};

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
  Floor floor_work(file, layout.sheet_part);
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
