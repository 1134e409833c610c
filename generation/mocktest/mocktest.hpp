#pragma once
// Mock tests ("실전모의고사"): the window-free part of their assembly. A run (on its worker thread)
// asks here for the sheet name, the item list (drawn at random, or as composed by hand) and, per
// row, what to send, what to write and which log lines to give; it does the workbook and the
// backend calls itself.
//
// Passage ids are compared trimmed, as text, on both sides: an id entered as " 7 " finds the
// queue row whose column A reads "7" (a number cell in its text form).
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "generation/core/result_split.hpp"
#include "generation/selection/manual_marks.hpp"
#include "platform/tagger/pos_tagger.hpp"

namespace kestrin::mocktest {

inline constexpr const char* kSheetPrefix = "실전모의고사";
inline constexpr const char* kKeySeparator = " // ";

// ---- Sheet name ----

// The number N of the next mock-test sheet: one more than the highest number found in the names
// that begin with "실전모의고사" (each "실전모의고사" and "회" removed, the rest trimmed, read as a
// whole number; other names are passed over), or 1 when there is none.
int next_sheet_number(const std::vector<std::string>& sheet_names);
// "실전모의고사 N회".
std::string sheet_name_for(int number);
std::string next_sheet_name(const std::vector<std::string>& sheet_names);

// ---- Keys ----

// The mock-test passage key of column A: "{passage_id} // {type_level_key}".
std::string item_key(std::string_view passage_id, std::string_view type_level_key);
struct ParsedKey {
  std::string key;             // the cell, trimmed
  std::string passage_id;      // before the first " // "
  std::string type_level_key;  // after it
};
// nullopt when the trimmed cell holds no " // ".
std::optional<ParsedKey> parse_item_key(std::string_view cell);

// ---- Item lists ----

struct Item {
  std::string passage_id;
  std::string passage;  // column B of the queue row (may be empty: the row is then skipped)
  std::string type_level_key;
  std::string key() const { return item_key(passage_id, type_level_key); }
};

enum class PlanError {
  None,
  NotEnoughTitles,  // fewer non-blank ids than the total
  MissingPassage,   // a drawn or chosen id is not in the queue sheet
  Mismatch,         // the type list and the passages differ in length
  BadNumber,        // the total or a count is not a whole number (or negative)
  NoItems,          // nothing to make: no sheet is made
};

struct Plan {
  std::vector<Item> items;
  PlanError error = PlanError::None;
  // For the caller: the text of the error box "Error" (empty: no box), the "app" log lines at
  // error level, and whether 작업중단flag is to be set.
  std::string message;
  std::vector<std::string> log_errors;
  std::string log_info;  // an info line (the empty mock test)
  bool stop_run = false;
  bool ok() const { return error == PlanError::None; }
};

// Uniform index in [0, bound); bound > 0.
using RandomIndex = std::function<std::size_t(std::size_t bound)>;
RandomIndex random_index_from(std::mt19937& rng);

// What the 실전모의 tab hands over (collected_data).
struct AutomaticInput {
  std::string total_text;                     // 총문항수
  std::vector<std::string> entered_titles;    // the box's lines
  std::map<std::string, std::string> counts;  // 실모entry_vars: type -> count text
  std::map<std::string, bool> hard_ticks;     // 실모checkbox_vars: "{type}_Hard" -> ticked
};

// The type-level keys of the counts, in the order of 실모rows, each as often as its count says;
// "_Hard" for a type of 실모rows_with_hard_level whose "{type}_Hard" tick is set, else "_Normal".
// nullopt (with the reason) when a count is not a whole number or is negative.
std::optional<std::vector<std::string>> type_keys_from_counts(const std::map<std::string, std::string>& counts,
                                                              const std::map<std::string, bool>& hard_ticks,
                                                              std::string* error = nullptr);

// Queue rows as text: row[0] is column A, row[1] column B.
using QueueRows = std::vector<std::vector<std::string>>;

// The automatic mock test: draws the total number of ids at random without replacement from the
// non-blank entered ids (an id entered twice may be drawn twice), looks each up in the queue,
// builds and shuffles the type list and pairs them in order.
Plan plan_automatic(const AutomaticInput& input, const QueueRows& queue, const RandomIndex& random);

// The composed mock test: ids and type-level keys pairwise, in row order.
Plan plan_manual(const std::vector<std::string>& titles, const std::vector<std::string>& type_level_keys,
                 const QueueRows& queue);

// ---- Rows ----

// "\n★실전모의고사 출제가 중단되었습니다.★…" (STOP between rows) and "실전모의고사 출제 완료.".
extern const char* const kStoppedMessage;
extern const char* const kFinishedMessage;
inline constexpr const char* kParallelType = "동형문제_Normal";
inline constexpr const char* kSampleSeparator = "\n\n#Your Passage\n";
inline constexpr int kRowAttempts = 3;

// Every pair of line breaks, scanning from the start, becomes one ("\n\n\n" gives "\n\n").
std::string collapse_line_break_pairs(std::string_view text);
// A policy refusal of the backend ("Error - openAI 정책위반", "Error - Claude 정책위반", ...).
bool is_refusal_text(std::string_view text);

// fetch_result: the text, or nullopt when the request failed for good.
using ResultFetcher = std::function<std::optional<std::string>(
    const std::string& type_level_key, const std::string& passage_id, const std::string& passage)>;
// load_last_copy_question: the stored 동형문제 sample, or nullopt when there is none.
using SampleLoader = std::function<std::optional<std::string>()>;

struct RowContext {
  std::string sheet_name;
  // manual_edited_texts: mock-test passage key -> passage marked by hand.
  const std::map<std::string, std::string>* manual_texts = nullptr;
  const ManualMarks* manual_marks = nullptr;  // when set, looked up live instead of manual_texts
  ResultFetcher fetch;
  SampleLoader load_sample;
  const PosTagger* tagger = nullptr;  // 영작1's scramble
  std::mt19937* rng = nullptr;
};

enum class RowStatus {
  Written,   // write A = key, B = passage_sent, C.. = cells
  Skipped,   // empty passage: nothing written, no message
  Failed,    // no result ("Failed to process row {i}" logged); C stays empty
  NoSample,  // 동형문제 without a stored sample: the mock test ends with its error box
};

struct RowResult {
  RowStatus status = RowStatus::Failed;
  std::string key;
  std::string passage_id;
  std::string type_level_key;
  std::string passage_sent;  // the marked passage, or the sample-prefixed text, or column B
  SplitResult cells;
  int attempts = 0;
  std::string error;  // NoSample / a key without " // ": why
};

// One row (row number from 1, cells A and B as read). Logs the progress line and the failure
// lines; the caller writes the row when Written.
RowResult generate_row(int row, std::string_view key_cell, std::string_view passage_cell, const RowContext& context);

// The mock-test splitters by question type (the part of the type-level key before its last "_").
// An unknown type fails with the "Error" marker.
SplitResult split_result(std::string_view result_text, std::string_view type_level_key, std::string_view passage_id,
                         const PosTagger* tagger, std::mt19937& rng);

}  // namespace kestrin::mocktest
