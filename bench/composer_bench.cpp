// The manual mock-test composer at its upper count (1,000 rows over a queue of 1,000 passages):
// opening it, one "+" and one "-", each until the window has laid itself out again. The anchor
// is the opening itself, which builds the same rows once; a "+" or "-" is reported as a ratio of
// it (aim: each step under a second, and well under the cost of building every row again).
//
// --short: 200 rows, for the test command.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <chrono>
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
#include "tests/support/shell_fixture.hpp"

namespace {
using namespace kestrin;
using Clock = std::chrono::steady_clock;

int g_rows = kMaxManualItems;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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

  double open_s = 0, add_s = 0, remove_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto* w = new ManualMocktestPopup(&root, *frame, book, g_rows, QStringLiteral("Arial"));
    w->show();
    settle();
    open_s = seconds_since(t0);
    if (w->row_count() != g_rows) state.SkipWithError("the composer did not build its rows");

    const auto t1 = Clock::now();
    w->findChild<QPushButton*>(QStringLiteral("plus"))->click();
    settle();
    add_s = seconds_since(t1);

    const auto t2 = Clock::now();
    w->delete_row(g_rows / 2);
    settle();
    remove_s = seconds_since(t2);
    if (w->row_count() != g_rows) state.SkipWithError("a row was not added and removed");

    w->cancel();
    settle();
  }
  state.counters["open_s"] = open_s;
  state.counters["add_s"] = add_s;
  state.counters["remove_s"] = remove_s;
  state.counters["add_per_open"] = add_s / open_s;
  state.counters["remove_per_open"] = remove_s / open_s;
  std::printf(
      "composer with %d rows: opening %.3f s (the anchor: every row built once); \"+\" %.3f s (%.3f of the "
      "opening); \"-\" %.3f s (%.3f of the opening); aim: each under 1 s\n",
      g_rows, open_s, add_s, add_s / open_s, remove_s, remove_s / open_s);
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
