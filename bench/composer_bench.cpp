// The manual mock-test composer at its upper count (1,000 rows over a queue of 1,000 passages):
// opening it, one "+" and one "-", each until the window has laid itself out again. An opening is
// timed until the window is shown and laid out, and again until the rows beyond the screen, built
// in steps while the event loop runs, are all there. The anchor is a later opening, which builds
// the same rows once more over what the process already holds; the first opening of the fresh
// process, and a "+" or "-", are reported as ratios of it (aim: every opening, the first
// included, and each step under a second, and a step well under the cost of every row again).
//
// --short: 200 rows, for the test command.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generation/ui/install.hpp"
#include "generation/ui/mocktest/manual_launch.hpp"
#include "options/ui/install.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "platform/logger.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/version_check.hpp"
#include "bench/bench_clock.hpp"
#include "tests/support/shell_fixture.hpp"

namespace {
using namespace kestrin;
int g_rows = kMaxManualItems;

std::filesystem::path make_queue_book(const std::filesystem::path& dir, int passages) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> q;
  for (int i = 1; i <= passages; ++i) q.push_back({"P" + std::to_string(i), "Passage " + std::to_string(i) + "."});
  wb.write_text_rows(kQueueSheetName, q);
  const auto path = dir / "queue.xlsx";
  wb.save_as(path);
  return path;
}

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void BM_ComposerAtItsUpperCount(benchmark::State& state) {
  app_logger().set_console(false);
  test::TempDir home;
  if (!test::use_fresh_app_data(home, "https://127.0.0.1:9")) {
    state.SkipWithError("no app-data folder");
    return;
  }
  MainApp::frame_installers() = {install_generation, install_options};
  MainApp root;
  VersionCheck current;
  current.outcome = VersionOutcome::Current;
  root.handle_version_check(current);
  MainFrame* frame = root.main_frame();
  const std::string book = make_queue_book(home.path(), g_rows).string();

  // The first opening is the first window of the process with a thousand rows: what only it pays
  // (fonts, styles, lazily built tables of Qt's) shows against the later openings.
  constexpr int kOpenings = 3;
  std::vector<double> open_s, open_cpu_s, complete_s;
  double add_s = 0, remove_s = 0;
  for (auto _ : state) {
    root.show();
    settle();
    for (int round = 0; round < kOpenings; ++round) {
      const double t0 = bench::wall_now(), c0 = bench::thread_cpu_now();
      auto* w = new ManualMocktestPopup(&root, *frame, book, g_rows, QStringLiteral("Arial"));
      w->show();
      settle();
      open_s.push_back(bench::wall_now() - t0);
      open_cpu_s.push_back(bench::thread_cpu_now() - c0);
      // The rows beyond the screen are built in steps while the event loop runs.
      while (w->built_rows() < w->row_count()) QCoreApplication::processEvents();
      complete_s.push_back(bench::wall_now() - t0);
      if (w->row_count() != g_rows) state.SkipWithError("the composer did not build its rows");
      if (round + 1 < kOpenings) {
        w->cancel();
        settle();
        continue;
      }

      const double t1 = bench::wall_now();
      w->findChild<QPushButton*>(QStringLiteral("plus"))->click();
      settle();
      add_s = bench::wall_now() - t1;

      const double t2 = bench::wall_now();
      w->delete_row(g_rows / 2);
      settle();
      remove_s = bench::wall_now() - t2;
      if (w->row_count() != g_rows) state.SkipWithError("a row was not added and removed");

      w->cancel();
      settle();
    }
  }
  const double first_s = open_s.front();
  const double later_s = bench::median({open_s.begin() + 1, open_s.end()});
  const double later_cpu_s = bench::median({open_cpu_s.begin() + 1, open_cpu_s.end()});
  state.counters["first_open_s"] = first_s;
  state.counters["first_open_cpu_s"] = open_cpu_s.front();
  state.counters["later_open_s"] = later_s;
  state.counters["first_per_later"] = first_s / later_s;
  state.counters["add_per_open"] = add_s / later_s;
  state.counters["remove_per_open"] = remove_s / later_s;
  const double first_complete_s = complete_s.front();
  const double later_complete_s = bench::median({complete_s.begin() + 1, complete_s.end()});
  state.counters["first_complete_s"] = first_complete_s;
  std::printf(
      "composer with %d rows: first opening of the process %.3f s (%.3f s CPU, %.2f of a later one; every row "
      "built %.3f s); later opening %.3f s (the anchor; %.3f s CPU; every row built %.3f s); \"+\" %.3f s "
      "(%.3f of a later opening); \"-\" %.3f s (%.3f of it); aim: each under 1 s\n",
      g_rows, first_s, open_cpu_s.front(), first_s / later_s, first_complete_s, later_s, later_cpu_s, later_complete_s,
      add_s, add_s / later_s, remove_s, remove_s / later_s);
}

}  // namespace

BENCHMARK(BM_ComposerAtItsUpperCount)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      g_rows = 200;
      continue;
    }
    args.push_back(argv[i]);
  }
  QApplication app(argc, argv);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
