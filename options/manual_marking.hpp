#pragma once
// The rules of marking a passage by hand (the marking window and its list window): the eight
// types' instructions and mark tests, the 요약 two-box split, and the queue passage of an id.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::options {

// The eight types: 어휘3단계, 함축의미, 빈칸추론, 순서, 삽입, 요약, 영작1, 영작2.
const std::vector<std::string>& marking_types();
bool is_marking_type(std::string_view type);
// The instruction shown under the text boxes.
std::string marking_instruction(std::string_view type);

inline constexpr const char* kSummaryHint = "이곳에 요약문을 입력하고, 빈칸으로 출제할 단어 2개를 [[  ]]로 표시하세요.";

// The result of 확인: the text to store, or the warning shown in "경고".
struct MarkCheck {
  bool ok = false;
  std::string marked;   // when ok: what save_callback gets
  std::string warning;  // when not ok
};
// Tests the marks of a type. `passage` and `summary` are the box texts (summary: 요약 only; the
// hint counts as empty). Both are trimmed. An empty passage is refused for every type.
MarkCheck check_marks(std::string_view type, std::string_view passage, std::string_view summary = {});

// A stored 요약 copy split back into its two boxes: the passage and the summary, so that passage +
// "\n\n" + summary gives the copy again. A text without such a summary is all passage. Only stored
// copies are split; a queue passage is always shown whole.
struct SummarySplit {
  std::string passage;
  std::string summary;
};
SummarySplit split_summary_text(std::string_view text);

// The queue passage of a passage id (load_text_from_excel): column B of the first row of "대기열"
// whose column A, in its trimmed text form, equals the id; "" for no path, no id, no such row or
// an unreadable workbook.
std::string load_queue_passage(const std::filesystem::path& workbook, std::string_view passage_id);

// The rows of the list window: the text trimmed, split at line breaks, each line trimmed and blank
// lines dropped (as the run reads the ids).
std::vector<std::string> list_window_ids(std::string_view passage_ids);

// Counts of a two-character or one-character sequence.
size_t count_of(std::string_view text, std::string_view what);

}  // namespace kestrin::options
