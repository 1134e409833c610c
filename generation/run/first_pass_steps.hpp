#pragma once
// The two steps a run does on its first pass only: the mock test after the keys, and passage audio
// for the material tab's ids. Worker thread; widgets only through the callbacks.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generation/mocktest/mocktest.hpp"
#include "generation/selection/manual_marks.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/file_check.hpp"

namespace kestrin {

// An item a run wrote and saved: its sheet, its column A (the passage id or the mock test's key)
// and the question text of column C, by which it is found in the file again.
struct SavedItem {
  std::string sheet, id, question;
};

struct MockTestStep {
  mocktest::AutomaticInput automatic;
  // A composed mock test: ids and type-level keys pairwise (the manual launch).
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> manual;
  std::map<std::string, std::string> manual_texts;  // manual_edited_texts
  const ManualMarks* manual_marks = nullptr;        // when set, read live instead of manual_texts
  mocktest::ResultFetcher fetch;
  mocktest::SampleLoader load_sample;
  const PosTagger* tagger = nullptr;
  unsigned seed = 1;

  std::function<bool()> stop_requested;
  std::function<void()> set_work_stopped;  // 작업중단flag
  std::function<void(const std::string&)> show_error_box;
  std::function<void()> on_sheet_created;
  std::function<void(const std::string& sheet)> on_item_saved;
};

struct MockTestOutcome {
  std::string sheet;  // the sheet made ("" when none)
  int written = 0;
  std::vector<SavedItem> saved;  // every item written and saved, in order
  bool stopped = false;
  // A failure that ended the assembly (the queue could not be read, a sheet not made, a write or
  // a save refused, no 동형문제 sample): its error box "An error occurred: …" was shown, and the
  // run ends through its error end.
  std::string error;
  // The failure was the look before a save: another program changed the workbook meanwhile.
  // Nothing was written over it and no box was shown; `error` names the file and says so.
  bool changed_elsewhere = false;
  bool file_gone = false;  // the file was gone: `error` says where the workbook went instead
  bool failed() const { return !error.empty(); }
};

// process_excel_실모: plans the items, makes "실전모의고사 N회", writes each item and saves after each,
// every save through the holder's look (HeldWorkbook). A 동형문제 row whose loader gives no sample
// ends the assembly as a failure (the loader shows its own notice); 작업중단flag is set only for a
// missing passage and for STOP.
MockTestOutcome process_excel_실모(HeldWorkbook& workbook, const MockTestStep& step);

}  // namespace kestrin
