/*
 * Plans a mock test and processes its rows. Either planner turns ids, counts or type keys into a
 * Plan whose items pair a queue passage with a type-level key, or into a failed Plan holding the
 * messages to show and log. Row by row, generate_row then splits the key cell, settles the passage
 * to send, fetches a text with retries and hands it to split_result, which picks the splitter for
 * the question type. Workbook data comes in as plain strings and the backend as callbacks in
 * RowContext; no state is kept between calls, apart from the random generator a caller passes in.
 */
#include "generation/mocktest/mocktest.hpp"

#include <algorithm>
#include <climits>

#include "platform/logger.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::mocktest {
namespace {

// Compares plain chars, so the bytes of multi-byte letters, which may be negative, need no cast as
// std::isspace would.
bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trims ASCII white space and the no-break and full-width blanks a pasted id may carry.
std::string trim(std::string_view s) {
  // These blanks take several bytes each, so they are matched as whole strings instead of through
  // is_blank_char.
  static constexpr std::string_view kWide[] = {"\u3000", "\u00A0"};
  auto strip_front = [&]() {
    if (!s.empty() && is_blank_char(s.front())) return s.remove_prefix(1), true;
    for (std::string_view w : kWide)
      if (s.substr(0, w.size()) == w) return s.remove_prefix(w.size()), true;
    return false;
  };
  auto strip_back = [&]() {
    if (!s.empty() && is_blank_char(s.back())) return s.remove_suffix(1), true;
    // The size test comes first because s.size() - w.size() would wrap around on a shorter string
    // and make substr throw.
    for (std::string_view w : kWide)
      if (s.size() >= w.size() && s.substr(s.size() - w.size()) == w) return s.remove_suffix(w.size()), true;
    return false;
  };
  // Each call strips one blank of either kind, so looping clears mixed runs such as a space, a
  // full-width blank and another space.
  while (strip_front()) {
  }
  while (strip_back()) {
  }
  return std::string(s);
}

// The text to remove must not be empty: an empty string is found at every position and the loop
// would not end.
void remove_all(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// A whole number as the box or a sheet name may carry it: an optional sign and ASCII digits,
// after trimming. nullopt for anything else or a value beyond int.
std::optional<long long> whole_number(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  // A sign with no digits after it is not a number.
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
    // Tested after each digit, so v stops growing long before long long could overflow. The limit
    // applies to the magnitude, so -2147483648 is refused as well.
    if (v > INT_MAX) return std::nullopt;
  }
  return negative ? -v : v;
}

// The first queue row whose column A, trimmed, equals the id (trimmed): its column B.
std::optional<std::string> queue_passage(const QueueRows& queue, std::string_view id) {
  const std::string wanted = trim(id);
  for (const auto& row : queue) {
    if (row.empty()) continue;
    if (trim(row[0]) == wanted && !wanted.empty()) return row.size() > 1 ? row[1] : std::string();
  }
  return std::nullopt;
}

Plan failed(PlanError error, std::string message) {
  Plan p;
  p.error = error;
  p.message = std::move(message);
  return p;
}

Plan missing(const std::string& id, std::string message) {
  Plan p = failed(PlanError::MissingPassage, std::move(message));
  p.log_errors = {"지문번호 '" + id + "'가 '대기열'에 없습니다.", "실전모의고사 출제 실패"};
  p.stop_run = true;
  return p;
}

// Leaves message empty and stop_run false: the caller gets an info line and no error box, yet ok()
// is false.
Plan no_items() {
  Plan p;
  p.error = PlanError::NoItems;
  p.log_info = "실전모의고사 출제 문항 수가 0이므로 실전모의고사 시트를 만들지 않았습니다.";
  return p;
}

}  // namespace

const char* const kStoppedMessage =
    "\n★실전모의고사 출제가 중단되었습니다.★\n\n중단된 실전모의고사는 자동으로 이어서 출제되지 않습니다. 메인창에서 "
    "개별 문항을 더블클릭 후 '문제 재출제' 버튼을 눌러서 개별적으로 재출제하세요.";
const char* const kFinishedMessage = "실전모의고사 출제 완료.";

// ---- Sheet name ----

int next_sheet_number(const std::vector<std::string>& sheet_names) {
  long long highest = 0;
  bool found = false;
  for (const std::string& name : sheet_names) {
    if (name.rfind(kSheetPrefix, 0) != 0) continue;
    std::string rest = name;
    // "실전모의고사 12회" is reduced to " 12" and counts as 12, while "실전모의고사 12회 (2)" leaves " 12 (2)"
    // and is passed over.
    remove_all(rest, kSheetPrefix);
    remove_all(rest, "회");
    auto n = whole_number(rest);
    // Numbers below 0 name no mock test that this program made; they do not count.
    if (!n || *n < 0) continue;
    highest = found ? std::max(highest, *n) : *n;
    found = true;
  }
  if (!found) return 1;
  // One more than INT_MAX would overflow int, so the number stays there.
  return highest >= INT_MAX ? INT_MAX : static_cast<int>(highest) + 1;
}

std::string sheet_name_for(int number) { return std::string(kSheetPrefix) + " " + std::to_string(number) + "회"; }

std::string next_sheet_name(const std::vector<std::string>& sheet_names) {
  return sheet_name_for(next_sheet_number(sheet_names));
}

// ---- Keys ----

std::string item_key(std::string_view passage_id, std::string_view type_level_key) {
  return std::string(passage_id) + kKeySeparator + std::string(type_level_key);
}

// "7 // 순서_Normal" gives "7" and "순서_Normal". Because the cell is trimmed first, a key with an
// empty id loses the blank in front of its slashes, no longer holds the separator and gives
// nullopt.
std::optional<ParsedKey> parse_item_key(std::string_view cell) {
  ParsedKey k;
  k.key = trim(cell);
  const size_t at = k.key.find(kKeySeparator);
  if (at == std::string::npos) return std::nullopt;
  k.passage_id = k.key.substr(0, at);
  k.type_level_key = k.key.substr(at + std::string_view(kKeySeparator).size());
  return k;
}

// ---- Item lists ----

RandomIndex random_index_from(std::mt19937& rng) {
  // The generator is captured by reference, so it must outlive the returned function.
  return [&rng](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng); };
}

std::optional<std::vector<std::string>> type_keys_from_counts(const std::map<std::string, std::string>& counts,
                                                              const std::map<std::string, bool>& hard_ticks,
                                                              std::string* error) {
  std::vector<std::string> keys;
  // Walking the fixed row list, not the map, sets the order of the keys and ignores counts for
  // types outside that list.
  for (const std::string& type : 실모rows()) {
    auto c = counts.find(type);
    if (c == counts.end()) continue;
    const std::string text = trim(c->second);
    if (text.empty() || text == "0") continue;
    auto n = whole_number(text);
    if (!n || *n < 0) {
      if (error) *error = "invalid count for " + type + ": '" + text + "'";
      return std::nullopt;
    }
    auto tick = hard_ticks.find(type + "_Hard");
    // A tick on a type without a hard level has no effect; its key stays Normal.
    const bool hard = list_contains(실모rows_with_hard_level(), type) && tick != hard_ticks.end() && tick->second;
    const std::string key = type_level_key(type, hard ? "Hard" : "Normal");
    for (long long i = 0; i < *n; ++i) keys.push_back(key);
  }
  return keys;
}

// The checks run in a fixed order: total, number of titles, passages, counts, then the match of
// both lengths. The counts must add up to the total: a total of 3 fits 순서 2 and 삽입 1, while 순서 2
// alone is a Mismatch. A total of 0 with no counts ends as NoItems.
Plan plan_automatic(const AutomaticInput& input, const QueueRows& queue, const RandomIndex& random) {
  auto total = whole_number(input.total_text);
  if (!total || *total < 0)
    return failed(PlanError::BadNumber, "An error occurred: 총문항수 '" + input.total_text + "' is not a whole number");

  std::vector<std::string> candidates;
  for (const std::string& t : input.entered_titles)
    if (!trim(t).empty()) candidates.push_back(trim(t));
  if (candidates.size() < static_cast<size_t>(*total))
    return failed(PlanError::NotEnoughTitles, "Not enough titles entered.");

  // Partial Fisher-Yates: every subset equally likely, in random order.
  std::vector<std::string> drawn;
  for (size_t i = 0; i < static_cast<size_t>(*total); ++i) {
    // Slots before i are settled, so j comes from the rest: with 5 candidates and a total of 2,
    // the bounds are 5 and then 4. The title check above keeps the bound from reaching 0.
    const size_t j = i + random(candidates.size() - i);
    std::swap(candidates[i], candidates[j]);
    drawn.push_back(candidates[i]);
  }

  std::vector<std::string> passages;
  for (const std::string& id : drawn) {
    auto p = queue_passage(queue, id);
    if (!p)
      return missing(id,
                     "지문번호 '" + id + "'로 실전모의고사를 출제하려고 시도했으나 해당 지문이 '대기열'에 없습니다.");
    passages.push_back(*p);
  }

  std::string why;
  auto types = type_keys_from_counts(input.counts, input.hard_ticks, &why);
  if (!types) return failed(PlanError::BadNumber, "An error occurred: " + why);
  if (types->size() != drawn.size())
    return failed(PlanError::Mismatch, "Mismatch between number of question types and selected titles/passages.");
  if (drawn.empty()) return no_items();

  // Only the types are shuffled; drawn and passages share an index and must keep their order.
  for (size_t i = types->size(); i > 1; --i) std::swap((*types)[i - 1], (*types)[random(i)]);

  Plan plan;
  for (size_t i = 0; i < drawn.size(); ++i) plan.items.push_back({drawn[i], passages[i], (*types)[i]});
  return plan;
}

Plan plan_manual(const std::vector<std::string>& titles, const std::vector<std::string>& type_level_keys,
                 const QueueRows& queue) {
  // Two empty lists pass this test and end as NoItems below.
  if (titles.size() != type_level_keys.size())
    return failed(PlanError::Mismatch, "Mismatch between number of question types and selected titles/passages.");
  Plan plan;
  for (size_t i = 0; i < titles.size(); ++i) {
    const std::string id = trim(titles[i]);
    auto p = queue_passage(queue, id);
    if (!p) return missing(id, "지문번호 '" + id + "'가 '대기열'에 없습니다.");
    plan.items.push_back({id, *p, type_level_keys[i]});
  }
  if (plan.items.empty()) return no_items();
  return plan;
}

// ---- Rows ----

std::string collapse_line_break_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Skips the second break of a pair, so a third one starts a new pair: four breaks become two.
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

bool is_refusal_text(std::string_view text) {
  const std::string t = trim(text);
  const std::string_view head = "Error - ", tail = "정책위반";
  // The length test comes first so that the subtraction for the tail cannot wrap around on a short
  // text.
  return t.size() >= head.size() + tail.size() && t.compare(0, head.size(), head) == 0 &&
         t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

SplitResult split_result(std::string_view text, std::string_view type_level_key, std::string_view passage_id,
                         const PosTagger* tagger, std::mt19937& rng) {
  // "추론불가_Hard" gives "추론불가". Without an underscore rfind returns npos, and substr then keeps the
  // whole key as the type.
  const size_t us = type_level_key.rfind('_');
  const std::string type(type_level_key.substr(0, us));
  if (type == "어법2단계") return result가공_어법2단계(text, type_level_key);
  if (type == "어휘3단계") return result가공_어휘3단계(text);
  if (type == "내용일치" || type == "내용일치(한)") return result가공_내용일치_실모(text);
  if (type == "밑줄의미" || type == "요지") return result가공_옵션anal말고exp(text);
  if (type == "함축의미") return result가공_3단분리(text);
  if (type == "빈칸추론") return result가공_빈칸추론(text);
  if (type == "추론" || type == "추론불가" || type == "주제" || type == "제목" || type == "요약")
    return result가공_문제만(text);
  if (type == "순서") return result가공_순서(text, passage_id);
  if (type == "삽입") return result가공_삽입(text);
  if (type == "영작1") {
    // This is the one type that needs the tagger, so a null pointer is accepted for the others and
    // turned into a failed marker result here.
    if (!tagger) {
      app_logger().error("영작1: the part-of-speech tagger is not loaded");
      SplitResult r = SplitResult::marker(kErrorMarker);
      r.failed = true;
      return r;
    }
    return result가공_영작1(text, *tagger, rng);
  }
  if (type == "영작2") return result가공_영작2(text);
  if (type == "동형문제") return result가공_동형문제(text);
  app_logger().error("실전모의고사: no splitter for " + std::string(type_level_key));
  SplitResult r = SplitResult::marker(kErrorMarker);
  r.failed = true;
  return r;
}

RowResult generate_row(int row, std::string_view key_cell, std::string_view passage_cell, const RowContext& context) {
  // The status starts as Failed, so the early returns for a bad key or a missing text need not set
  // it.
  RowResult r;
  auto parsed = parse_item_key(key_cell);
  if (!parsed) {
    r.key = trim(key_cell);
    r.error = "column A holds no mock-test key: '" + r.key + "'";
    app_logger().error("Failed to process row " + std::to_string(row));
    return r;
  }
  r.key = parsed->key;
  r.passage_id = parsed->passage_id;
  r.type_level_key = parsed->type_level_key;

  std::string passage(passage_cell);
  // When manual_marks is set, manual_texts is not consulted, even if the marks hold nothing for
  // this key; the cell's passage is then used.
  if (context.manual_marks) {
    if (auto marked = context.manual_marks->find(r.key)) passage = *marked;
  } else if (context.manual_texts) {
    auto it = context.manual_texts->find(r.key);
    if (it != context.manual_texts->end()) passage = it->second;
  }
  // Tested after the hand-marked text is applied, so a mark can fill an empty cell, and before the
  // sample is prefixed, which would hide an empty passage.
  if (passage.empty()) {
    r.status = RowStatus::Skipped;
    return r;
  }
  app_logger().info("●" + context.sheet_name + " - " + std::to_string(row) + "행 출제중(" + r.passage_id + ")");

  if (r.type_level_key == kParallelType) {
    std::optional<std::string> sample = context.load_sample ? context.load_sample() : std::nullopt;
    if (!sample) {
      r.status = RowStatus::NoSample;
      r.error = "no 동형문제 sample";
      return r;
    }
    passage = *sample + kSampleSeparator + passage;
  }
  r.passage_sent = passage;

  std::optional<std::string> text;
  // Only the error marker is tried again; a missing text or any other answer, a refusal included,
  // ends the loop.
  for (r.attempts = 1; r.attempts <= kRowAttempts; ++r.attempts) {
    text = context.fetch ? context.fetch(r.type_level_key, r.passage_id, passage) : std::nullopt;
    if (!text || *text != kErrorMarker) break;
  }
  // Three marker answers leave the counter at 4, so it is cut back to the 3 requests made.
  r.attempts = std::min(r.attempts, kRowAttempts);
  if (!text) {
    app_logger().error("Failed to process row " + std::to_string(row));
    return r;
  }
  // This only logs: the marker text still goes on to the splitter, and the row ends as Written.
  if (*text == kErrorMarker)
    app_logger().error(std::to_string(row) + "행-" + r.key +
                       ": GPT가 문제를 제대로 출제하지 못하여 에러가 발생했습니다. 메인 창에서 '문제'란에 Error라고 "
                       "표시된 것을 더블클릭 한 후 '문제 재출제' 버튼을 클릭하세요.");
  // A policy refusal stands in the row as the "Error" marker, so the editor and a later run
  // redo it; it is never written as an item.
  if (is_refusal_text(*text)) {
    app_logger().error(std::to_string(row) + "행-" + r.key + ": " + trim(*text));
    r.cells = SplitResult::marker(kErrorMarker);
    r.status = RowStatus::Written;
    return r;
  }
  std::mt19937 local_rng(std::random_device{}());
  std::mt19937& rng = context.rng ? *context.rng : local_rng;
  r.cells = split_result(collapse_line_break_pairs(*text), r.type_level_key, r.passage_id, context.tagger, rng);
  // Written holds even when the splitter reports failure, so the caller still writes the cells it
  // returned.
  r.status = RowStatus::Written;
  return r;
}

}  // namespace kestrin::mocktest
