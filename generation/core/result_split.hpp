#pragma once
// Splitting a result text into the cells of a question row: C question, D answer, E explanation.
//
// Every splitter is a pure function of its text (UTF-8) and never throws. A text that a splitter
// cannot cut gives the "Error" marker in C (with empty D and E), `failed` set, and one error line
// on the "app" logger, so the second pass of a run and the editor redo the row.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tagger/pos_tagger.hpp"

namespace kestrin {

// Result markers: texts that stand in C instead of a question, with D and E empty.
inline constexpr const char* kErrorMarker = "Error";
inline constexpr const char* kOrderNotMadeMarker = "문제 미출제 (문장 수 부족)";
inline constexpr const char* kNoConnectiveMarker = "연결어 없음";

// The forty circled numbers "①" .. "㊵" in order (index 0 is "①").
const std::vector<std::string>& circled_numbers();
// 1-based: circled_number(1) == "①"; "" outside 1..40.
std::string circled_number(int n);
// 1-based position of a circled number, 0 when the text is not one of the forty.
int circled_number_value(std::string_view text);

struct SplitResult {
  std::string question;     // C
  std::string answer;       // D
  std::string explanation;  // E
  // false: the splitter gives C alone; the writer leaves D and E as they were.
  bool three_cells = true;
  // The text could not be cut: C holds "Error", D and E are empty, and the reason was logged.
  bool failed = false;

  static SplitResult one_cell(std::string c);
  static SplitResult cells(std::string c, std::string d, std::string e);
  static SplitResult marker(std::string c);  // a result marker in C, D and E empty
  bool operator==(const SplitResult&) const = default;
};

// Splits a result text by the type-level key (see the dispatch in result_split.cpp):
// `passage` is the passage as sent (어휘종합 marks it), `passage_id` names the item in the order
// splitter's log lines, and the tagger and random source serve the 영작1 word scramble.
SplitResult process_result_based_on_sheet_type(std::string_view result_text, std::string_view type_level_key,
                                               std::string_view passage, std::string_view passage_id,
                                               const PosTagger& tagger, std::mt19937& rng);

// The splitters. Those marked "can fail" give SplitResult::failed for a text without their markers.
std::string result가공_어법1단계(std::string_view text);                                   // C only
SplitResult result가공_어법2단계(std::string_view text, std::string_view type_level_key);  // can fail
SplitResult result가공_어휘3단계(std::string_view text);
SplitResult result가공_내용일치(std::string_view text);       // can fail
SplitResult result가공_내용일치_실모(std::string_view text);  // can fail; also drops "❮ T / F ❯" from C
SplitResult result가공_옵션anal말고exp(std::string_view text);
SplitResult result가공_빈칸추론(std::string_view text);  // can fail
SplitResult result가공_3단분리(std::string_view text);
SplitResult result가공_문제만(std::string_view text);
SplitResult result가공_순서(std::string_view text, std::string_view passage_id);
SplitResult result가공_삽입(std::string_view text);
SplitResult result가공_연결어(std::string_view text);
SplitResult result가공_영작1(std::string_view text, const PosTagger& tagger, std::mt19937& rng);
SplitResult result가공_영작2(std::string_view text);
SplitResult result가공_동형문제(std::string_view text);  // can fail
SplitResult result가공_어휘종합(std::string_view passage, std::string_view text);
SplitResult result가공_내용종합(std::string_view passage, std::string_view text);
SplitResult result가공_동반의어문제(std::string_view text);  // can fail
SplitResult result가공_영영정의문제(std::string_view text);  // can fail
SplitResult result가공_커스텀(std::string_view text);

// The word scramble of the composition items: each line of the answer on its own, "," and "."
// dropped, the first word's capital lowered when it is an ordinary capitalised word that the
// tagger does not take for a proper noun, the words shuffled and joined with " / ".
std::string scramble_answer(std::string_view answer, const PosTagger& tagger, std::mt19937& rng);

// A random source for callers that hold none: one engine per thread, seeded once from the system.
std::mt19937& thread_random();

}  // namespace kestrin
