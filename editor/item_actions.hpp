#pragma once
// The editor's three single-item actions without widgets: 문제 재출제 (regenerate the item),
// 해설 재시도 (a new explanation) and 추가선지 제작 (further answer choices). The worker body
// takes what the launcher read from the boxes and gives back which boxes get which texts; the
// window greys, restores and fills its boxes from that on the UI thread.
//
// run_item_action runs on a worker thread: it sends (through the given backend functions), waits,
// splits and logs, and touches no widget and no editor state.
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "generation/core/backend_client.hpp"
#include "generation/core/result_split.hpp"

namespace kestrin::editor {

enum class ItemAction { Regenerate, Reexplain, MoreChoices };

// What a launcher reads at the press (texts trimmed; the id untrimmed).
struct ActionInput {
  ItemAction action = ItemAction::Regenerate;
  std::string sheet_type;  // the sheet name, or on a mock-test row the menus' type-level key
  std::string title;       // the passage id (bare on a mock-test row)
  bool mock_row = false;
  std::string passage, question, answer, explanation;
  std::string custom_prompt;          // load_custom_prompt at the press (문제 재출제)
  std::string ai = "gpt-4o";          // selected_ai
  std::optional<std::string> sample;  // the stored parallel-question sample (동형문제_Normal)
};

// What the window does with the boxes when the worker is done.
struct ActionOutcome {
  // A result arrived and was written; otherwise the boxes go back to what they held at the press.
  bool result = false;
  std::optional<std::string> passage, question, answer, explanation, memo;  // boxes to fill
  bool explanation_red = false;  // the backend marked the item's answer as wrong (★정답오류★)
};

// One backend call of each kind; the defaults go to the BackendClient.
struct ActionBackend {
  std::function<FetchReport(const GenerationRequest&)> generate;
  std::function<FetchReport(const ItemRequest&)> reexplain;
  std::function<FetchReport(const ItemRequest&)> more_choices;
  static ActionBackend from(std::shared_ptr<const BackendClient> client, RequestContext context);
};

ActionOutcome run_item_action(const ActionInput& in, const ActionBackend& backend);

// ---- the rules, exposed for tests -----------------------------------------------------------

// Every pair "\n\n", taken from the left without overlap, becomes one "\n" (three or four line
// breaks in a row become two): 문제 재출제 and 추가선지 제작.
std::string collapse_line_break_pairs(std::string_view text);
// Every run of two or more line breaks becomes one: 해설 재시도.
std::string collapse_line_break_runs(std::string_view text);
// The backend's refusal of a passage against the model provider's policy ("Error - … 정책위반").
bool is_policy_refusal(std::string_view text);
// The 동형문제 passage: the stored sample once, "\n\n#Your Passage\n", then the passage after the
// last marker already in it (a passage without the marker is sent whole after the sample).
std::string parallel_passage(std::string_view sample, std::string_view passage);
// The split of a regenerated result by the dispatch table, first match wins; nullopt for a type
// the table does not name (nothing is written then).
std::optional<SplitResult> split_regenerated(std::string_view result, std::string_view sheet_type, bool mock_row,
                                             std::string_view passage, std::string_view passage_id);
// The explanation a 해설 재시도 result gives; nullopt for a type it does not cover.
std::optional<std::string> reexplained(std::string_view result, std::string_view sheet_type);
// The lines the 요약_Normal passage box keeps after a regeneration (those without "[[").
std::string summary_passage_without_marks(std::string_view passage);

}  // namespace kestrin::editor
