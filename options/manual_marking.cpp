/*
 * Holds the marking rules as one static table and looks a type up in it for its instruction, its
 * warning and its place among the marking types. The mark test itself is a branch per type in
 * check_marks, apart from the table. An accepted 요약 is stored as passage, blank line and summary,
 * which split_summary_text later takes apart by counting marks. The queue lookup opens the
 * workbook afresh on each call and keeps nothing.
 */
#include "options/manual_marking.hpp"

#include "generation/audio/passage_audio.hpp"
#include "generation/selection/selection_text.hpp"
#include "options/option_files.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::options {

namespace {

struct MarkRule {
  const char* type;
  const char* instruction;
  const char* warning;  // "" : the instruction
};

// The row order is also the order of marking_types(). A new row shows up there by itself, but
// without a branch in check_marks its only test is that the passage is not empty, as for 영작1 and
// 영작2.
const std::vector<MarkRule>& rules() {
  static const std::vector<MarkRule> r{
      {"어휘3단계",
       "정답(반의어)으로 출제할 단어 1개에 <   >, 오답(동의어)으로 출제할 단어 4개에 [   ]를 표시하세요.\n출제시 난이도는 "
       "Normal를 선택하세요.",
       "정답(반의어)으로 출제할 단어 1개에 <   >, 오답(동의어)으로 출제할 단어 4개에 [   ]를 표시하세요. 출제시 난이도는 "
       "Normal를 선택하세요."},
      {"함축의미", "함축의미 문제를 출제할 어구를 [[   ]]로 표시하세요. (대괄호 2개씩)",
       "함축의미 문제를 출제할 어구를 [[  ]]로 표시하세요."},
      {"빈칸추론", "빈칸으로 출제할 부분을 [[   ]]로 표시하세요. (대괄호 2개씩)",
       "빈칸으로 출제할 부분을 [[  ]]로 표시하세요."},
      {"순서",
       "Normal 유형으로 출제할 경우 3군데, Hard 유형으로 출제할 경우 4군데에 // 를 표시하세요. (한 군데에 슬래시 2개씩)",
       ""},
      {"삽입", "주어진 문장으로 사용할 문장을 [[   ]]로 표시하세요. (대괄호 2개씩)", ""},
      {"요약", "아래 창에 요약문을 입력하고, 빈칸으로 출제할 단어 2개를 [[   ]]로 표시하세요. (대괄호 2개씩)",
       "아래 창에 요약문을 입력하고, 빈칸으로 출제할 단어 2개를 [[  ]]로 표시하세요."},
      {"영작1", "영작 문제로 출제할 부분을 [[   ]]로 표시하세요. (대괄호 2개씩)\n(영작1은 단어 배열식입니다.)", ""},
      {"영작2",
       "영작 문제로 출제할 부분을 [[   ]]로 표시하세요. (대괄호 2개씩)\n(영작2는 어형변화, 단어추가 가능 유형입니다.)",
       ""},
  };
  return r;
}

// The pointer leads into the static table, so it stays valid for the whole run; null means the
// type has no rule.
const MarkRule* rule_of(std::string_view type) {
  for (const auto& r : rules())
    if (type == r.type) return &r;
  return nullptr;
}

// Tests presence only, so a passage with several marked spans passes too.
bool holds_double_brackets(std::string_view t) {
  return t.find("[[") != std::string_view::npos && t.find("]]") != std::string_view::npos;
}

}  // namespace

const std::vector<std::string>& marking_types() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> t;
    for (const auto& r : rules()) t.emplace_back(r.type);
    return t;
  }();
  return types;
}

bool is_marking_type(std::string_view type) { return rule_of(type) != nullptr; }

std::string marking_instruction(std::string_view type) {
  const MarkRule* r = rule_of(type);
  return r ? r->instruction : "";
}

// Counts without overlap: "////" holds "//" twice, not three times. `what` must not be empty,
// because the search moves on by its length.
size_t count_of(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

MarkCheck check_marks(std::string_view type, std::string_view passage_box, std::string_view summary_box) {
  MarkCheck c;
  const MarkRule* r = rule_of(type);
  // An empty warning in the table falls back to the instruction. A type without a rule leaves this
  // empty, and the empty-passage text is used instead.
  const std::string warning = r ? (*r->warning ? r->warning : r->instruction) : std::string();
  const std::string passage = trim(passage_box);
  std::string summary = trim(summary_box);
  // The hint sits in the box as ordinary text, so it has to be cleared here or it would be taken
  // for a typed summary.
  if (summary == trim(kSummaryHint)) summary.clear();
  bool ok = !passage.empty();
  if (ok) {
    // Single brackets are counted, so one "[[" already makes two of the four.
    if (type == "어휘3단계")
      ok = count_of(passage, "[") == 4 && count_of(passage, "<") == 1;
    else if (type == "함축의미" || type == "빈칸추론" || type == "삽입")
      ok = holds_double_brackets(passage);
    else if (type == "순서")
      ok = count_of(passage, "//") == 3 || count_of(passage, "//") == 4;
    else if (type == "요약")
      ok = !summary.empty() && count_of(summary, "[[") == 2 && count_of(summary, "]]") == 2;
  }
  if (!ok) {
    c.warning = warning.empty() ? std::string("지문이 비어 있습니다.") : warning;
    return c;
  }
  c.ok = true;
  // The blank line between the two is the break that split_summary_text searches for, so both must
  // change together.
  c.marked = type == "요약" ? passage + "\n\n" + summary : passage;
  return c;
}

SummarySplit split_summary_text(std::string_view text) {
  // A stored copy is passage + "\n\n" + summary, the summary holding exactly two "[[" and two
  // "]]": the split is the last paragraph break after which exactly those marks remain.
  for (size_t at = text.rfind("\n\n"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind("\n\n", at - 1)) {
    // The summary may hold blank lines itself. With "P\n\nA [[x]]\n\nB [[y]]" the last break
    // leaves one pair, so the search goes back to the break after P, where two pairs remain.
    const std::string_view tail = text.substr(at + 2);
    if (count_of(tail, "[[") == 2 && count_of(tail, "]]") == 2) return {trim(text.substr(0, at)), trim(tail)};
  }
  return {std::string(text), {}};
}

std::string load_queue_passage(const std::filesystem::path& workbook, std::string_view passage_id) {
  // Each failure gives the same "" as an id that is not in the sheet, so a caller cannot tell them
  // apart.
  if (workbook.empty() || passage_id.empty()) return {};
  xlsx::Workbook wb;
  if (!wb.open(workbook, xlsx::OpenMode::ReadOnly)) return {};
  if (!wb.has_sheet(kQueueSheetName)) return {};
  std::vector<std::vector<std::string>> rows;
  if (!wb.read_sheet_text(kQueueSheetName, rows, 2)) return {};
  return find_passage_in_rows(rows, trim(passage_id), 1).value_or(std::string());
}

// Order and repeated ids are kept.
std::vector<std::string> list_window_ids(std::string_view passage_ids) {
  std::vector<std::string> ids;
  for (const std::string& line : split_at_newlines(trim(passage_ids)))
    if (std::string id = trim(line); !id.empty()) ids.push_back(std::move(id));
  return ids;
}

}  // namespace kestrin::options
