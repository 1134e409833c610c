// The generation run's own cost per item: a pass of N items into a workbook that already holds
// 2,000 rows over 35 sheets, with the backend answering at once (the result texts are made in
// process), so what is measured is finding the passage, choosing the row, splitting, writing and
// the save after every item. Run at two workbook sizes to show how it grows.
//
// --short: fewer items, for the test command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generation/core/sample_results.hpp"
#include "generation/run/generation_pass.hpp"
#include "platform/logger.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "tests/support/test_support.hpp"

namespace {
using namespace kestrin;

int g_items = 200;

std::string passage_text(int n) {
  std::string out;
  for (int s = 0; s < 8; ++s)
    out += "Sentence " + std::to_string(s) + " of passage " + std::to_string(n) +
           " talks about reading, memory and the way people learn new words every day. ";
  return out;
}

// A workbook of `sheets` type sheets holding `rows` rows in all, plus a queue of `queue` passages.
std::filesystem::path make_book(const std::filesystem::path& dir, int sheets, int rows, int queue) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> q;
  for (int i = 1; i <= queue; ++i) q.push_back({"P" + std::to_string(i), passage_text(i)});
  wb.write_text_rows(kQueueSheetName, q);
  const auto& types = 문제rows();
  for (int s = 0; s < sheets - 1; ++s) {
    const std::string name = types[static_cast<size_t>(s) % types.size()] + (s < 25 ? "_Normal" : "_Hard");
    if (wb.has_sheet(name)) continue;
    wb.add_sheet(name);
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < rows / sheets; ++i)
      r.push_back({"old" + std::to_string(i), passage_text(i), "question " + std::to_string(i), "③", "explanation"});
    wb.write_text_rows(name, r);
  }
  const auto path = dir / ("book" + std::to_string(rows) + ".xlsx");
  wb.save_as(path);
  return path;
}

void BM_RunPerItem(benchmark::State& state) {
  app_logger().set_console(false);
  const int rows = static_cast<int>(state.range(0));
  test::TempDir dir;
  const auto book = make_book(dir.path(), 35, rows, g_items);
  double per_item_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(book, dir / "run.xlsx", std::filesystem::copy_options::overwrite_existing);
    PassInput in;
    in.workbook = dir / "run.xlsx";
    in.selection.question_keys = {{"주제_Normal", true}};
    for (int i = 1; i <= g_items; ++i) in.selection.question_ids.push_back("P" + std::to_string(i));
    std::chrono::nanoseconds backend{0};
    in.fetch = [&](const GenerationRequest& r) -> std::optional<std::string> {
      const auto t0 = std::chrono::steady_clock::now();
      std::string text = sample_result_text(r.sheet_type, r.title, r.passage);
      backend += std::chrono::steady_clock::now() - t0;
      return text;
    };
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    PassOutcome out = process_excel_pass(in, {});
    const auto spent = std::chrono::steady_clock::now() - t0 - backend;
    if (out.failed || out.items_written != g_items) state.SkipWithError(("pass failed: " + out.error).c_str());
    per_item_ms = std::chrono::duration<double, std::milli>(spent).count() / g_items;
  }
  state.counters["run_ms_per_item"] = per_item_ms;
  state.counters["workbook_rows"] = rows;
  std::printf("run cost per item with %d rows over 35 sheets: %.2f ms (aim: under 20 ms)\n", rows, per_item_ms);
}

}  // namespace

BENCHMARK(BM_RunPerItem)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      g_items = 40;
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
