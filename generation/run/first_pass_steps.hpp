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

namespace kestrin {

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
  std::function<void()> on_item_saved;
};

struct MockTestOutcome {
  std::string sheet;  // the sheet made ("" when none)
  int written = 0;
  bool stopped = false;
  std::string save_error;  // a save that failed ends the step
};

// process_excel_실모: plans the items, makes "실전모의고사 N회", writes each item and saves after each.
MockTestOutcome process_excel_실모(xlsx::Workbook& workbook, const MockTestStep& step);

}  // namespace kestrin
