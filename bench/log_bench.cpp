// The export whose log floods: every queue id fills the passage box, and each id that a ticked
// type lacks logs "[에러★] '…' 유형에 '…' 지문이 없음. …", here 200 passages on each of 5 type
// sheets and a queue of 200 + n/5 ids, so n error lines. Measured in one run against the anchor of
// the same export with a silent log (the "app" logger at a level that drops every line):
//  - the export with its lines going to the main window's log box (a TextHandler over a shown
//    box) and to the console (standard error, to /dev/null here), until the box shows the last
//    line: its time against the anchor's (aim: within 2x at n = 25,000, 100,000 and 160,000); the
//    same with the console off, the box's share alone; and the same export run again in the same
//    window, its box full of the first one's lines (aim: within 2x too);
//  - the longest the window waited for its event loop from the export's return until the box
//    had every line, read from a 10 ms timer (aim: well within a second);
//  - the peak memory of both, above what the process held before the export;
//  - the growth of the log's share from n/4 to n lines (aim: flat, as the box keeps a bounded
//    number of lines; it grew linearly, at 1.4 KiB and 67 us a line).
// Each export runs in a process of its own forked from one heap, best of 3.
//
// --short: n = 10,000, one round (for the test command).
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/bench_clock.hpp"
#include "bench/bench_process.hpp"
#include "bench/export_workbook.hpp"
#include "shell/ui/text_handler.hpp"
#include "tests/support/event_loop.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace kestrin;

struct Run {
  double seconds = 1e30;  // the export, and for the box until it shows the last line
  double exported = 0;    // the export alone, until it returned
  double longest_wait = 0;  // ms, after the export returned
  double peak = 1e30;       // MiB
  double box_lines = 0;
};

// One export in a process of its own: {seconds, longest wait, peak, lines in the box, the export
// alone}. `again`: the export runs once before, unmeasured, and fills the box.
std::vector<double> export_once(const word_export::ExportRequest& request, bool to_box, bool console,
                                bool again = false) {
  int argc = 1;
  char name[] = "log_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  Logger& log = app_logger();
  std::unique_ptr<QPlainTextEdit> box;
  std::unique_ptr<TextHandler> handler;
  if (to_box) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    log.set_level(LogLevel::Info);
    log.set_console(console);
    box = std::make_unique<QPlainTextEdit>();
    box->setReadOnly(true);
    box->resize(153, 400);
    box->show();
    handler = std::make_unique<TextHandler>(box.get(), log);
    // The window has shown lines before: its fonts are loaded.
    log.info("로그인되었습니다.");
    while (box->document()->blockCount() < 2) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  } else {
    log.set_level(LogLevel::Critical);
  }
  QCoreApplication::processEvents();
  word_export::ConverterHooks hooks;
  hooks.random = [] { return 0.25; };
  auto box_done = [&] { return box->document()->lastBlock().previous().text().startsWith("편집본 경로: "); };
  if (again) {
    Status first = word_export::convert_to_word(request, hooks);
    if (!first) std::fprintf(stdout, "export failed: %s\n", first.message().c_str());
    (void)test::longest_wait_until(box_done, 300'000);
    // The next export's completion line is told from this one's by the box's last line changing.
    box->appendPlainText("");
  }
  bench::reset_peak_rss();
  const double before = bench::peak_rss_mib();
  const double t0 = bench::wall_now();
  Status s = word_export::convert_to_word(request, hooks);
  if (!s) std::fprintf(stdout, "export failed: %s\n", s.message().c_str());
  const double exported = bench::wall_now() - t0;
  double longest_ms = 0;
  if (box) {
    // The completion line is the run's last.
    longest_ms = double(test::longest_wait_until(box_done, 300'000));
  }
  const double seconds = bench::wall_now() - t0;
  return {seconds, longest_ms, bench::peak_rss_mib() - before,
          box ? double(box->document()->blockCount() - 1) : 0, exported};
}

Run best(const word_export::ExportRequest& request, bool to_box, bool console, int rounds, bool again = false) {
  Run r;
  for (int i = 0; i < rounds; ++i) {
    const std::vector<double> got =
        bench::in_child(5, [&] { return export_once(request, to_box, console, again); });
    if (got.empty()) {
      std::printf("the export's process failed\n");
      continue;
    }
    if (got[0] < r.seconds) {
      r.seconds = got[0];
      r.longest_wait = got[1];
      r.box_lines = got[3];
      r.exported = got[4];
    }
    r.peak = std::min(r.peak, got[2]);
  }
  return r;
}

struct Point {
  int lines = 0;
  Run silent, logged, box_only, second;
};

Point measure(const std::filesystem::path& dir, int lines, int rounds) {
  constexpr int kPassages = 200, kTypes = 5;
  const word_export::ExportRequest request =
      bench::make_export_workbook(dir, kPassages, kPassages + lines / kTypes);
  Point p;
  p.lines = lines;
  p.silent = best(request, false, false, rounds);
  p.logged = best(request, true, true, rounds);
  p.box_only = best(request, true, false, rounds);
  p.second = best(request, true, true, rounds, true);
  std::printf(
      "export of %d items logging %d lines: %.0f ms to the log box (the export returning after %.0f ms) against "
      "%.0f ms with a silent log (%.2fx; aim within 2x); the window waited %.0f ms at most for its event loop "
      "after the export; the box holds %.0f lines; peak memory +%.0f MiB against +%.0f MiB\n",
      kPassages * kTypes, lines, p.logged.seconds * 1e3, p.logged.exported * 1e3, p.silent.seconds * 1e3,
      p.logged.seconds / p.silent.seconds, p.logged.longest_wait, p.logged.box_lines, p.logged.peak, p.silent.peak);
  std::printf("  the same without the console: %.0f ms (%.2fx), the window waiting %.0f ms at most\n",
              p.box_only.seconds * 1e3, p.box_only.seconds / p.silent.seconds, p.box_only.longest_wait);
  std::printf("  the same again in the window, its box full of the first export's lines: %.0f ms (%.2fx; aim within "
              "2x), the window waiting %.0f ms at most\n",
              p.second.seconds * 1e3, p.second.seconds / p.silent.seconds, p.second.longest_wait);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  test::TempDir dir;
  const int rounds = quick ? 1 : 3;
  const int n = quick ? 10'000 : 100'000;
  const Point small = measure(dir.path(), n / 4, rounds);
  const Point large = measure(dir.path(), n, rounds);
  const Point largest = measure(dir.path(), n * 8 / 5, rounds);
  const double small_share = small.logged.seconds - small.silent.seconds;
  const double large_share = large.logged.seconds - large.silent.seconds;
  std::printf("the log's share grew from %.0f ms at %d lines to %.0f ms at %d lines (exponent %.2f)\n",
              small_share * 1e3, small.lines, large_share * 1e3, large.lines,
              std::log(std::max(large_share, 1e-4) / std::max(small_share, 1e-4)) / std::log(4.0));
  return large.logged.box_lines > 0 && largest.logged.box_lines > 0 ? 0 : 1;
}
