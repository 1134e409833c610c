// STOP while a run's thread reads a long queue sheet: the read looks at the flag as it goes, so
// the pass ends there, before any item is asked for or saved, instead of after the whole read.
#include <gtest/gtest.h>

#include <atomic>

#include "generation/core/sample_results.hpp"
#include "generation/run/generation_pass.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "test_support.hpp"
#include "workbook_fixture.hpp"

namespace kestrin {
namespace {

// A queue of `n` passages, written by our own layer (openpyxl takes long over many rows).
std::filesystem::path stop_read_book(const std::filesystem::path& dir, int n) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> q;
  for (int i = 1; i <= n; ++i) q.push_back({"P" + std::to_string(i), "Passage " + std::to_string(i) + ". It has words."});
  EXPECT_TRUE(wb.write_text_rows(kQueueSheetName, q));
  const auto path = dir / "long_queue.xlsx";
  EXPECT_TRUE(wb.save_as(path));
  return path;
}

// STOP is pressed at the third look at the flag after the run made its type sheet. All three are
// the queue read's own (its part before and after inflating, then parsed); before the reads
// looked at the flag, the third look came after the whole read, between items, with two items
// already saved.
TEST(RunStopInRead, StopDuringTheQueueReadEndsThePassBeforeAnyItem) {
  test::TempDir dir;
  const auto book = stop_read_book(dir.path(), 20000);
  PassInput in;
  in.workbook = book;
  in.selection.question_keys = {{"주제_Normal", true}};
  for (int i = 1; i <= 5; ++i) in.selection.question_ids.push_back("P" + std::to_string(i));
  std::atomic<int> asked{0};
  in.fetch = [&](const GenerationRequest& r) -> std::optional<std::string> {
    ++asked;
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  std::atomic<bool> sheet_made{false}, stop{false};
  std::atomic<int> looks_after{0};
  PassHooks hooks;
  hooks.on_sheet_created = [&] { sheet_made = true; };
  hooks.stop_requested = [&] {
    if (sheet_made && ++looks_after == 3) stop = true;
    return stop.load();
  };
  const PassOutcome out = process_excel_pass(in, hooks);
  EXPECT_TRUE(out.stopped);
  EXPECT_FALSE(out.failed) << out.error;
  EXPECT_EQ(asked, 0) << "no item asked for after STOP";
  EXPECT_EQ(out.items_written, 0);
  EXPECT_EQ(looks_after, 3) << "the pass ended at STOP, without another look";
  const auto wb = test::read_workbook(book);
  ASSERT_TRUE(wb["cells"].contains("주제_Normal")) << wb.dump().substr(0, 300);
  EXPECT_TRUE(wb["cells"]["주제_Normal"].empty()) << "the type sheet holds no item";
  EXPECT_EQ(wb["cells"]["대기열"].size(), 20000u) << "the queue stays whole";
}

}  // namespace
}  // namespace kestrin
