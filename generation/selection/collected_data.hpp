#pragma once
// What a submission of the make-questions window hands to a generation run.
#include <optional>
#include <string>
#include <vector>

#include "generation/run/generation_pass.hpp"
#include "shell/core/ordered_map.hpp"
#include "generation/selection/state_files.hpp"

namespace kestrin {

// The selection record (`collected_data`). Each valid submission replaces it whole; the manual
// mock-test launch later replaces entered_titles and fills entered_types, keeping the rest.
// The passage lists are the box texts stripped as a whole and split at every "\n": lines are not
// trimmed and inner blank lines stay as empty entries (an empty box gives one empty entry); the
// readers drop what they do not want (the run's get_passage_ids).
struct CollectedData {
  std::vector<std::string> 지문번호모음_문제출제;  // the 문제출제 box: ids of question types
  std::vector<std::string> 지문번호모음_자료제작;  // the 자료제작 box: ids of materials and audio
  std::vector<std::string> entered_titles;         // the 실전모의 box: ids the mock test draws from
  std::string 총문항수;                            // the total, digits or empty
  CountMap 실모entry_vars;                         // the 18 mock-test types -> count text
  TickMap 실모checkbox_vars;                       // the 7 "<type>_Hard" -> 고난도 tick
  std::vector<std::string> entered_types;          // manual mock test only: parallel to entered_titles

  bool operator==(const CollectedData&) const = default;
};

// Everything a run started from a submission reads, taken when the submission passed. The window
// is closed by then; the run must not reach back into it.
struct SubmittedSelection {
  CollectedData collected_data;
  TickMap 문제checkbox_vars;                 // 39 question keys with their ticks, in run order
  TickMap 자료checkbox_vars;                 // 8 material keys
  SelectionGroups groups;                    // 문제checked_var, 자료checked_var, 실모checked_var
  std::string existing_prompt;               // the custom prompt, sent with every request
  std::optional<std::string> tts_file_path;  // folder for passage audio, when 음성파일 is run

  // The run's key walk (get_combined_state): the question keys with their ticks when the 문제 group
  // is on, then the material keys when the 자료 group is on.
  TickMap combined_state() const;
};

// The part of a submission that a pass reads, in the run's own form.
RunSelection to_run_selection(const SubmittedSelection& selection);

}  // namespace kestrin
