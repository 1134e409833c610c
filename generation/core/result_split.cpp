/*
 * Cuts a result text into question, answer and explanation by searching for the headings the text
 * is expected to carry. process_result_based_on_sheet_type chooses the splitter by testing which
 * name the type-level key contains, and a key that matches none keeps its text whole in one cell.
 * Splitters that know the error marker test for it before they search for headings; where a
 * required heading is missing, split_failure logs the reason and gives an error result with
 * `failed` set. The composition items also need the tagger and a random engine from the caller.
 * The tables of circled numbers and the fixed patterns are built once and only read afterwards.
 */
#include "generation/core/result_split.hpp"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "generation/core/result_split_text.hpp"
#include "platform/logger.hpp"

namespace kestrin {

using namespace split_text;

namespace {

// Encodes code points up to U+FFFF; the last branch has no four-byte form. The callers here pass
// circled numbers, which all take three bytes: U+2460 gives E2 91 A0.
std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Value 1..40 and byte length of the circled number at `pos`, or {0, 0}.
std::pair<int, std::size_t> circled_at(std::string_view s, std::size_t pos) {
  // Every circled number is three bytes long in UTF-8.
  if (pos + 3 > s.size()) return {0, 0};
  const int v = circled_number_value(s.substr(pos, 3));
  return v ? std::pair<int, std::size_t>{v, 3} : std::pair<int, std::size_t>{0, 0};
}

// The circled numbers (1..max_value) that follow the first `marker` that has one after optional
// white space; `single` takes one, otherwise the whole run ("②④").
std::string circled_after(std::string_view text, std::string_view marker, int max_value, bool single) {
  // A marker without a number behind it is passed over, so "Answer: see below" does not hide a
  // later "Answer: ③". White space is skipped once, before the run, and so "②④" gives both numbers
  // but "② ④" only the first. A number above max_value ends the run.
  for (std::size_t p = text.find(marker); p != std::string_view::npos; p = text.find(marker, p + 1)) {
    std::size_t i = skip_space(text, p + marker.size());
    std::string run;
    while (true) {
      const auto [v, len] = circled_at(text, i);
      if (v == 0 || v > max_value) break;
      run.append(text.substr(i, len));
      i += len;
      if (single) break;
    }
    if (!run.empty()) return run;
  }
  return {};
}

// The whole trimmed text must equal the marker; a result that merely contains the word is split as
// usual.
bool is_error_text(std::string_view text) { return trim_view(text) == kErrorMarker; }

// For a text that came but lacks its headings. Setting `failed` tells this case from an error text
// that arrived as such, for which the callers return the plain marker.
SplitResult split_failure(std::string_view type, std::string_view reason) {
  app_logger().error("결과를 문제/정답/해설로 나눌 수 없어 'Error'로 기록합니다 (" + std::string(type) +
                     "): " + std::string(reason));
  SplitResult r = SplitResult::marker(kErrorMarker);
  r.failed = true;
  return r;
}

// The text inside the first `open` .. `close` pair that stands on one line, from `from` on;
// npos when there is none. Returns the position of `open`.
struct Span {
  std::size_t open = std::string_view::npos;  // position of the opening mark
  std::size_t end = 0;                        // position after the closing mark
  std::string_view inner;
};
Span find_on_one_line(std::string_view text, std::string_view open, std::string_view close, std::size_t from = 0) {
  for (std::size_t p = text.find(open, from); p != std::string_view::npos; p = text.find(open, p + 1)) {
    const std::size_t start = p + open.size();
    const std::size_t q = text.find(close, start);
    // Without a closing mark after this opening one there can be none after a later one either, so
    // the search ends here.
    if (q == std::string_view::npos) return {};
    const std::size_t nl = text.find('\n', start);
    // The nearest closing mark lies on another line, so the next opening mark is tried: in "[[a\nb
    // [[c]]" the first is passed over and the inner text is "c".
    if (nl != std::string_view::npos && nl < q) continue;
    return {p, q + close.size(), text.substr(start, q - start)};
  }
  return {};
}

// The text in the first square brackets directly after `number` in `text` ("" when none).
std::string bracket_after(std::string_view text, std::string_view number) {
  // The bracket must touch the number: with "②" the text "②[went]" gives "went", while "② [went]"
  // gives nothing. An unclosed bracket gives nothing as well.
  const std::string key = std::string(number) + "[";
  const std::size_t p = text.find(key);
  if (p == std::string_view::npos) return {};
  const std::size_t start = p + key.size();
  const std::size_t q = text.find(']', start);
  if (q == std::string_view::npos) return {};
  return std::string(text.substr(start, q - start));
}

// Qt counts positions in UTF-16 units and std::string in bytes. An offset from a Qt match may
// therefore be used on a QString only, not on the UTF-8 text it was made from.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string u8(const QString& s) { return s.toUtf8().toStdString(); }

// "(n) ①".."(n) ④" found in the answers part, one per line.
std::string numbered_choice_answers(std::string_view answers) {
  // Takes exactly one space and only ① to ④: the line "(3) ② because it says so" is cut to "(3)
  // ②".
  static const QRegularExpression re(QStringLiteral(u"\\(\\d+\\) [\u2460-\u2463]"));
  std::vector<std::string> found;
  auto it = re.globalMatch(qs(answers));
  while (it.hasNext()) found.push_back(u8(it.next().captured(0)));
  return join(found, "\n");
}

// The verdict of one answer line after its "(n)". When the first word there is a verdict word
// ("True", "False", "Not"; case ignored, marks such as "**" or "." around it stripped), that word
// decides, so "Not True." is F. Otherwise the line is T when it holds "True." anywhere
// ("The statement is True.").
bool true_verdict(std::string_view line, std::size_t from) {
  std::size_t i = skip_space(line, from);
  std::size_t j = i;
  while (j < line.size() && space_at(line, j) == 0) ++j;
  std::string_view word = line.substr(i, j - i);
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (!word.empty() && !is_letter(word.front())) word.remove_prefix(1);
  while (!word.empty() && !is_letter(word.back())) word.remove_suffix(1);
  // At this point "**False**" has become "false". A word made of marks alone is now empty, matches
  // nothing and leaves the decision to the search for "True.".
  const std::string lowered = ascii_lower(word);
  if (lowered == "true") return true;
  if (lowered == "false" || lowered == "not") return false;
  return line.find("True.") != std::string_view::npos;
}

SplitResult 내용일치_cells(std::string_view text, std::string_view type) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const std::size_t answers = text.find("Answers:");
  if (answers == std::string_view::npos) return split_failure(type, "'Answers:'가 없습니다.");
  // "Questions:" is searched only in front of the first "Answers:", which keeps the length taken
  // below from going negative and wrapping round.
  const std::size_t questions = text.substr(0, answers).find("Questions:");
  if (questions == std::string_view::npos) return split_failure(type, "'Answers:' 앞에 'Questions:'가 없습니다.");
  const std::size_t c_start = questions + std::string_view("Questions:").size();
  std::string c = trim(text.substr(c_start, answers - c_start));
  const std::string_view rest = text.substr(answers + std::string_view("Answers:").size());
  std::vector<std::string> verdicts;
  for (std::string_view line : split_lines(rest)) {
    // Only a line whose very first character is "(" carries a verdict, so explanation lines
    // between the answers are passed over. "(2) Not True. He left." becomes "(2) F", while the
    // full line still goes to the explanation cell.
    if (line.empty() || line[0] != '(') continue;
    const std::size_t close = line.find(')');
    if (close == std::string_view::npos) continue;
    verdicts.push_back(std::string(line.substr(0, close + 1)) + (true_verdict(line, close + 1) ? " T" : " F"));
  }
  return SplitResult::cells(std::move(c), join(verdicts, "\n"), trim(rest));
}

// Quiz texts of the local makers: "Answers:" and "Explanations:".
SplitResult quiz_cells(std::string_view text, std::string_view type) {
  // `type` serves the log line only. The quiz makers write each heading once, so the first two
  // pieces hold everything.
  const std::vector<std::string> pieces = split_on(text, "Answers:");
  if (pieces.size() < 2) return split_failure(type, "'Answers:'가 없습니다.");
  const std::vector<std::string> rest = split_on(pieces[1], "Explanations:");
  if (rest.size() < 2) return split_failure(type, "'Answers:' 뒤에 'Explanations:'가 없습니다.");
  return SplitResult::cells(trim(pieces[0]), trim(rest[0]), trim(rest[1]));
}

// 영작1/영작2: the passage with the span to compose in "[[" "]]" and the "해석: " line.
struct Composition {
  std::string text;    // the passage, spans replaced by the translation, 해석 lines removed
  std::string answer;  // the English span
};
// Reads both parts out of one text: "I [[went home]].\n해석: 나는 집에 갔다" gives the answer "went home"
// and the text "I [[나는 집에 갔다]].". Without a translation line the brackets end up empty, and
// without a span the answer is empty and the passage stays unmarked.
Composition read_composition(std::string_view result) {
  Composition out;
  std::string translation;
  if (const std::size_t p = result.find("해석: "); p != std::string_view::npos) {
    const std::size_t start = p + std::string_view("해석: ").size();
    const std::size_t nl = result.find('\n', start);
    translation = trim(result.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
  }
  // The first span alone supplies the answer; the loop below puts the same translation into every
  // span.
  if (const Span first = find_on_one_line(result, "[[", "]]"); first.open != std::string_view::npos)
    out.answer = trim(first.inner);

  std::string text;
  std::size_t pos = 0;
  while (true) {
    const Span span = find_on_one_line(result, "[[", "]]", pos);
    if (span.open == std::string_view::npos) break;
    text.append(result.substr(pos, span.open - pos));
    text += "[[" + translation + "]]";
    pos = span.end;
  }
  text.append(result.substr(pos));

  // The translation was already read from `result`, so its line can go now. The line break is left
  // standing. After the erase the rest has moved up to p, so the search goes on from p and not
  // behind it.
  for (std::size_t p = text.find("해석:"); p != std::string::npos; p = text.find("해석:", p)) {
    const std::size_t nl = text.find('\n', p);
    text.erase(p, nl == std::string::npos ? std::string::npos : nl - p);
  }
  out.text = trim(text);
  return out;
}

// A whole-word pattern for a phrase: letter case ignored, white space matching any run of white
// space, and each of , . ! ? standing for any one of them or for nothing.
QRegularExpression phrase_pattern(const QString& phrase) {
  // Lookarounds are used rather than \b, so that a phrase beginning or ending with a mark can
  // still match. For "Hello,  world" the pattern becomes (?<!\w)Hello[,.!?]?\s+world(?!\w). The
  // Unicode option makes \w cover letters outside ASCII, so a phrase does not match inside such a
  // word.
  QString pattern = QStringLiteral("(?<!\\w)");
  bool in_space = false;
  for (const QChar ch : phrase) {
    if (ch.isSpace()) {
      if (!in_space) pattern += QStringLiteral("\\s+");
      in_space = true;
      continue;
    }
    in_space = false;
    if (ch == u',' || ch == u'.' || ch == u'!' || ch == u'?')
      pattern += QStringLiteral("[,.!?]?");
    else
      pattern += QRegularExpression::escape(QString(ch));
  }
  pattern += QStringLiteral("(?!\\w)");
  return QRegularExpression(pattern,
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

}  // namespace

// The numbers lie in three separate Unicode ranges of 20, 15 and 5 signs, 40 in all. Index i holds
// the number i + 1, and both conversions below count on that order.
const std::vector<std::string>& circled_numbers() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v;
    for (char32_t cp = 0x2460; cp <= 0x2473; ++cp) v.push_back(utf8_of(cp));  // ① .. ⑳
    for (char32_t cp = 0x3251; cp <= 0x325F; ++cp) v.push_back(utf8_of(cp));  // ㉑ .. ㉟
    for (char32_t cp = 0x32B1; cp <= 0x32B5; ++cp) v.push_back(utf8_of(cp));  // ㊱ .. ㊵
    return v;
  }();
  return list;
}

// Outside 1 to 40 the result is an empty string, so a caller that numbers more items than that
// gets no sign.
std::string circled_number(int n) {
  const auto& list = circled_numbers();
  return n >= 1 && n <= static_cast<int>(list.size()) ? list[static_cast<std::size_t>(n - 1)] : std::string();
}

// The text must be exactly one circled number. As the numbers begin at 1, 0 is free to mean
// "none", and circled_at relies on this.
int circled_number_value(std::string_view text) {
  static const std::unordered_map<std::string, int> values = [] {
    std::unordered_map<std::string, int> m;
    const auto& list = circled_numbers();
    for (std::size_t i = 0; i < list.size(); ++i) m.emplace(list[i], static_cast<int>(i + 1));
    return m;
  }();
  const auto it = values.find(std::string(text));
  return it == values.end() ? 0 : it->second;
}

// For texts that are kept in one piece; three_cells tells the receiver that there is no answer or
// explanation to go with it.
SplitResult SplitResult::one_cell(std::string c) {
  SplitResult r;
  r.question = std::move(c);
  r.three_cells = false;
  return r;
}

SplitResult SplitResult::cells(std::string c, std::string d, std::string e) {
  SplitResult r;
  r.question = std::move(c);
  r.answer = std::move(d);
  r.explanation = std::move(e);
  return r;
}

// A marker is still a three-cell result: it fills the question and leaves the answer and the
// explanation empty.
SplitResult SplitResult::marker(std::string c) { return cells(std::move(c), {}, {}); }

// Each thread seeds and keeps its own engine, so no lock is needed. The reference belongs to the
// calling thread and must not be handed to another one.
std::mt19937& thread_random() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return engine;
}

// ---------------------------------------------------------------------------------------------
// The answer-marker family: item, "Answer:" with circled numbers, analysis.

SplitResult result가공_문제만(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  // The whole run of numbers is taken here, so an item with two right answers, "Answer: ②④", keeps
  // both. result가공_3단분리 differs only in taking the first one.
  return SplitResult::cells(up_to_last(text, "Answer:"), circled_after(text, "Answer:", 5, false),
                            after_first(text, "1. Option Analysis:"));
}

SplitResult result가공_옵션anal말고exp(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const std::size_t answer = text.find("Answer:");
  std::string c = answer == std::string_view::npos ? trim(text) : trim(text.substr(0, answer));
  // "Explanation:" is searched only behind the answer heading, so the same word inside the passage
  // does not start the explanation. A text without "Answer:" goes whole into the question, and the
  // other two cells stay empty.
  std::string e = answer == std::string_view::npos ? std::string() : after_first(text.substr(answer), "Explanation:");
  return SplitResult::cells(std::move(c), circled_after(text, "Answer:", 5, true), std::move(e));
}

// The 빈칸추론 note, in either of the backend's forms: "<Original expression: …>" on one line, or
// a line that begins "Original expression: " followed by the text in "<" ">". The earlier one
// counts. Gives "Original expression: " and the text, or "" when there is no note.
std::string original_expression_note(std::string_view text) {
  static constexpr std::string_view kLabel = "Original expression: ";
  // The form with the label inside the angle brackets is looked up first; its position then limits
  // the line search below.
  const Span inside = find_on_one_line(text, "<Original expression: ", ">");
  std::size_t best = inside.open;
  std::string note = inside.open == std::string_view::npos ? std::string() : std::string(inside.inner);
  // Only lines that begin before the note already found are read, which is how the earlier one
  // wins. With none found, `best` is npos and the whole text is searched.
  for (std::size_t start = 0; start < text.size() && start < best;) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    const std::size_t lead = skip_space(line, 0);
    if (line.substr(lead, kLabel.size()) == kLabel) {
      // A line with the label but no bracketed text behind it does not count, and the search moves
      // on. "Original expression: <free will>" and "<Original expression: free will>" both end as
      // "Original expression: free will".
      const Span angle = find_on_one_line(line, "<", ">", lead + kLabel.size());
      if (angle.open != std::string_view::npos) {
        best = start;
        note = std::string(angle.inner);
        break;
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (best == std::string_view::npos) return {};
  return std::string(kLabel) + note;
}

SplitResult result가공_빈칸추론(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  // Here the answer heading is required, whereas result가공_3단분리 carries on without it and does not
  // report a failure.
  if (text.find("Answer:") == std::string_view::npos) return split_failure("빈칸추론", "'Answer:'가 없습니다.");
  std::string e = original_expression_note(text);
  e += "\n" + after_first(text, "1. Option Analysis:");
  return SplitResult::cells(before_first(text, "Answer:"), circled_after(text, "Answer:", 5, true), std::move(e));
}

SplitResult result가공_3단분리(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  return SplitResult::cells(up_to_last(text, "Answer:"), circled_after(text, "Answer:", 5, true),
                            after_first(text, "1. Option Analysis:"));
}

SplitResult result가공_삽입(std::string_view text) { return result가공_3단분리(text); }

// The passage id is used for the log lines only. An answer may be a circled number or a written
// order such as "(B) - (A) - (C)".
SplitResult result가공_순서(std::string_view text, std::string_view passage_id) {
  const std::string id(passage_id);
  if (is_error_text(text)) {
    app_logger().info("지문번호 '" + id + "' 출제시 에러가 발생했습니다.");
    return SplitResult::marker(kErrorMarker);
  }
  // The notice may stand anywhere in the text. It is tested before the split, since an item that
  // was not made has no answer to look for.
  if (text.find("문제 미출제") != std::string_view::npos) {
    app_logger().info("지문번호 '" + id + "'는 문장 수가 부족하여 순서 문제가 출제되지 않았습니다.");
    return SplitResult::marker(kOrderNotMadeMarker);
  }
  // "(B)" and its kin: one ASCII letter or digit in parentheses.
  auto part_at = [&](std::size_t i) {
    return i + 3 <= text.size() && text[i] == '(' && std::isalnum(static_cast<unsigned char>(text[i + 1])) &&
           text[i + 2] == ')';
  };
  // Checks `parts` letters joined by " - ". Three parts are 15 characters long and four are 21,
  // and that length is returned so that the caller can cut the order out.
  auto order_at = [&](std::size_t i, int parts) -> std::size_t {  // length of the order, 0 if none
    std::size_t j = i;
    for (int k = 0; k < parts; ++k) {
      if (k > 0) {
        // compare throws when its position lies beyond the end. part_at has just confirmed three
        // characters up to j, so j is at most text.size().
        if (text.compare(j, 3, " - ") != 0) return 0;
        j += 3;
      }
      if (!part_at(j)) return 0;
      j += 3;
    }
    return j - i;
  };
  std::string d;
  // An "Answer:" followed by neither form leaves d empty, and the loop goes on to the next one.
  for (std::size_t p = text.find("Answer:"); p != std::string_view::npos && d.empty();
       p = text.find("Answer:", p + 1)) {
    const std::size_t i = skip_space(text, p + std::string_view("Answer:").size());
    // Four parts are tried before three: "(A) - (C) - (B) - (D)" also begins with a valid order of
    // three and would otherwise lose its last part.
    if (const auto [v, len] = circled_at(text, i); v >= 1 && v <= 5)
      d = std::string(text.substr(i, len));
    else if (const std::size_t n = order_at(i, 4))
      d = std::string(text.substr(i, n));
    else if (const std::size_t m = order_at(i, 3))
      d = std::string(text.substr(i, m));
  }
  return SplitResult::cells(up_to_last(text, "Answer:"), std::move(d), after_first(text, "1. Option Analysis:"));
}

SplitResult result가공_연결어(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  // The marker for a passage without a connective carries no headings, so it is caught before the
  // split and kept as the question cell.
  if (trim_view(text) == kNoConnectiveMarker) return SplitResult::marker(kNoConnectiveMarker);
  // The answer is taken as text between the two headings, not as a circled number, so an answer
  // written in words is kept too.
  return SplitResult::cells(up_to_last(text, "Answer:"), between(text, "Answer:", "Explanation:", 1),
                            after_first(text, "Explanation:"));
}

SplitResult result가공_커스텀(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const std::size_t answer = text.find("Answer:");
  // The form of a custom prompt's answer is not fixed, so no heading is required: without
  // "Answer:" the whole text becomes the question.
  std::string c = answer == std::string_view::npos ? trim(text) : trim(text.substr(0, answer));
  return SplitResult::cells(std::move(c), between(text, "Answer:", "Explanation:"), after_first(text, "Explanation:"));
}

// ---------------------------------------------------------------------------------------------

SplitResult result가공_어휘3단계(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  constexpr std::string_view kStep1 = "Step 1:", kStep2 = "Step 2:", kAnswer = "Answer:", kExpl = "Explanation:";
  // A missing marker takes the nearest sensible bound instead: C then runs to "Answer:" or the end.
  const std::size_t s1 = text.find(kStep1);
  // The starting point is 0 or just behind the heading, and the later searches begin there. That
  // keeps c_end from falling before c_start, which would wrap the length taken below.
  const std::size_t c_start = s1 == std::string_view::npos ? 0 : s1 + kStep1.size();
  std::size_t s2 = text.find(kStep2, c_start);
  std::size_t c_end = s2;
  if (c_end == std::string_view::npos) c_end = text.find(kAnswer, c_start);
  if (c_end == std::string_view::npos) c_end = text.size();
  std::string c = trim(text.substr(c_start, c_end - c_start));

  // The answer is searched behind "Step 2:" when that heading exists, so an "Answer:" within the
  // first step is not taken for it.
  const std::size_t search_from = s2 == std::string_view::npos ? c_start : s2 + kStep2.size();
  const std::size_t a = text.find(kAnswer, search_from);
  if (a == std::string_view::npos) return SplitResult::cells(std::move(c), {}, after_first(text, kExpl));
  const std::size_t a_start = a + kAnswer.size();
  const std::size_t x = text.find(kExpl, a_start);
  // The section deliberately runs to the end of the word "Explanation:", so that the heading stays
  // in the explanation cell. From "Answer: ①③ x Explanation: y" the answer becomes "①③" and the
  // explanation "①③ x Explanation:" with "y" on the next line.
  const std::size_t a_end = x == std::string_view::npos ? text.size() : x + kExpl.size();
  const std::string_view section = text.substr(a_start, a_end - a_start);
  std::string d;
  // Collects the circled numbers 1 to 20 wherever they stand in the section, explanatory words
  // between them included. Moving on by one byte inside a longer character is harmless: a circled
  // number starts with a lead byte, which cannot occur in the middle of another character.
  for (std::size_t i = 0; i < section.size();) {
    const auto [v, len] = circled_at(section, i);
    if (v >= 1 && v <= 20) {
      d.append(section.substr(i, len));
      i += len;
    } else {
      ++i;
    }
  }
  std::string e = trim(section);
  if (x != std::string_view::npos) e += "\n" + trim(text.substr(a_end));
  return SplitResult::cells(std::move(c), std::move(d), std::move(e));
}

SplitResult result가공_어법2단계(std::string_view text, std::string_view type_level_key) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const std::size_t answer = text.find("Answer:");
  if (answer == std::string_view::npos) return split_failure("어법2단계", "'Answer:'가 없습니다.");
  std::string c = trim(text.substr(0, answer));
  const std::string_view rest = text.substr(answer + std::string_view("Answer:").size());

  // The key decides how the answer part is read. Without "_Hard" the item has one wrong form and
  // one correction; with it there is a list of numbered corrections.
  if (type_level_key.find("_Hard") == std::string_view::npos) {
    std::string d = circled_after(text, "Answer:", 5, true);
    std::string correct;
    if (const std::size_t o = text.find("Original form: "); o != std::string_view::npos) {
      const std::size_t start = o + std::string_view("Original form: ").size();
      const std::size_t nl = text.find('\n', start);
      correct = trim(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    }
    std::string wrong;
    // The wrong form stands in the question, in the bracket behind the answer's number. With "He
    // ②[go] home" in the question, "Answer: ②" and "Original form: goes" give the explanation "go
    // > goes". When the answer has no number, the first bracket of the question is used.
    if (!d.empty()) {
      wrong = bracket_after(c, d);
    } else if (const std::size_t open = c.find('['); open != std::string::npos) {
      const std::size_t close = c.find(']', open + 1);
      if (close != std::string::npos) wrong = c.substr(open + 1, close - open - 1);
    }
    std::string e = wrong + " > " + correct;
    return SplitResult::cells(std::move(c), std::move(d), std::move(e));
  }

  // When the heading is missing, `of` is npos and substr takes everything as the answer; the list
  // of corrections then stays empty.
  const std::size_t of = rest.find("\nOriginal form:");
  std::string d = trim(rest.substr(0, of));
  std::vector<std::string> lines;
  if (const std::size_t o = rest.find("Original form:"); o != std::string_view::npos) {
    const std::string corrections = trim(rest.substr(o + std::string_view("Original form:").size()));
    for (std::string_view raw : split_lines(corrections)) {
      const std::string_view line = trim_view(raw);
      if (line.empty()) continue;
      std::size_t cut = 0;
      while (cut < line.size() && space_at(line, cut) == 0) ++cut;
      // The line is trimmed, so a white space found inside it has a form behind it. A line without
      // one cannot be paired, and the whole result is then given up instead of being returned with
      // a gap.
      if (cut >= line.size())
        return split_failure("어법2단계", "수정 줄 '" + std::string(line) + "'에 번호 뒤의 올바른 형태가 없습니다.");
      const std::string number(line.substr(0, cut));
      const std::string form = trim(line.substr(cut));
      // Looks the number up in the question, so c must not be moved away before the loop is done.
      // With "①[go]" there, the line "① went" becomes "① go > went".
      lines.push_back(number + " " + bracket_after(c, number) + " > " + form);
    }
  }
  return SplitResult::cells(std::move(c), std::move(d), join(lines, "\n"));
}

SplitResult result가공_내용일치(std::string_view text) { return 내용일치_cells(text, "내용일치"); }

SplitResult result가공_내용일치_실모(std::string_view text) {
  SplitResult r = 내용일치_cells(text, "내용일치");
  // A failed result holds the error marker as its question and is left as it is. In the others the
  // choice box is taken out of each statement.
  if (!r.failed) replace_all(r.question, "❮ T / F ❯", "");
  return r;
}

// Replaces brackets that offer no real choice by their left form: "wants ❮ to / toing ❯ go"
// becomes "wants to go". The match is exact, blanks and letter case included, and other brackets
// stay for the student to solve.
std::string result가공_어법1단계(std::string_view text) {
  std::string out(text);
  static const std::pair<const char*, const char*> kNoChoice[] = {
      {"❮ To / For ❯", "To"},   {"❮ to / for ❯", "to"},         {"❮ to the / to be the ❯", "to the"},
      {"❮ to / toing ❯", "to"}, {"❮ to an / aning ❯", "to an"},
  };
  for (const auto& [bracket, left] : kNoChoice) replace_all(out, bracket, left);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Composition items.

namespace {

// An ordinary capitalised word: letters only, the first upper case and no other. "I" is always
// written so and stays.
bool ordinary_capitalised(std::string_view word) {
  // The letter case of the rest decides: "Paris" and "A" count, but "USA" and "McDonald" do not,
  // and neither does "It's" because of its apostrophe.
  if (word.empty() || word == "I" || !(word[0] >= 'A' && word[0] <= 'Z')) return false;
  return std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string scramble_line(std::string_view line, const PosTagger& tagger, std::mt19937& rng) {
  std::string cleaned;
  for (char ch : line)
    if (ch != ',' && ch != '.') cleaned += ch;
  std::vector<std::string> words = split_words(cleaned);
  if (words.empty()) return {};
  // The capital would give away which word comes first, so it is lowered unless the line opens
  // with a proper noun. The tagger is asked only when the word would otherwise be lowered, and it
  // gets the line with its capitals and in its original order; this must happen before the
  // shuffle.
  if (ordinary_capitalised(words[0]) && !starts_with_proper_noun(tagger, cleaned))
    words[0][0] = static_cast<char>(words[0][0] - 'A' + 'a');
  std::shuffle(words.begin(), words.end(), rng);
  return join(words, " / ");
}

}  // namespace

// Each line is shuffled by itself, so words do not wander from one line to another. An empty line
// inside the answer stays empty and the number of lines is kept.
std::string scramble_answer(std::string_view answer, const PosTagger& tagger, std::mt19937& rng) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(trim_view(answer))) lines.push_back(scramble_line(line, tagger, rng));
  return join(lines, "\n");
}

SplitResult result가공_영작1(std::string_view text, const PosTagger& tagger, std::mt19937& rng) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const Composition comp = read_composition(text);
  std::string c =
      "다음의 밑줄 친 부분을 영작하고자 한다. [보기]에 주어진 단어를 올바르게 배열하시오. (어형변화 불가, 단어추가 불가)\n" +
      comp.text + "\n[보기] " + scramble_answer(comp.answer, tagger, rng);
  // A translation that ends in a full stop meets the passage's own one behind the brackets: "[[집에
  // 갔다.]]." becomes "[[집에 갔다]].".
  replace_all(c, ".]].", "]].");
  return SplitResult::cells(std::move(c), "해설참조", comp.answer);
}

SplitResult result가공_영작2(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const Composition comp = read_composition(text);
  // The number of words comes from the English span, not from the translation shown: "went home
  // early" asks for 3 words.
  std::string c = "[보기]에 주어진 단어를 활용하여 밑줄 친 부분을 " + std::to_string(split_words(comp.answer).size()) +
                  "단어로 영작하시오. (어형변화 가능, 단어추가 가능)\n" + comp.text;
  replace_all(c, ".]].", "]].");
  std::string single;
  // Keeps a line break only when the character before it is not one, so a run of breaks, such as a
  // removed translation line leaves behind, shrinks to a single one.
  for (char ch : c)
    if (ch != '\n' || single.empty() || single.back() != '\n') single += ch;
  return SplitResult::cells(std::move(single), "해설참조", comp.answer);
}

// ---------------------------------------------------------------------------------------------

SplitResult result가공_동형문제(std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  static constexpr std::string_view kHeads[] = {"[Passage]", "[Question]", "[Answer]", "[Explanation]"};
  std::size_t starts[4], ends[4];
  std::size_t from = 0;
  // Each heading is searched behind the one before it, so the four must come in this order. The
  // positions therefore rise, and the lengths in `section` cannot go negative.
  for (int i = 0; i < 4; ++i) {
    const std::size_t p = text.find(kHeads[i], from);
    if (p == std::string_view::npos)
      return split_failure("동형문제", std::string("'") + std::string(kHeads[i]) + "' 부분이 없습니다.");
    starts[i] = p;
    ends[i] = p + kHeads[i].size();
    from = ends[i];
  }
  auto section = [&](int i) {
    // A part ends where the next heading begins, and the last one runs to the end of the text.
    const std::size_t stop = i < 3 ? starts[i + 1] : text.size();
    return trim(text.substr(ends[i], stop - ends[i]));
  };
  return SplitResult::cells(section(0) + "\n" + "\n[Question]\n" + section(1), section(2), section(3));
}

// Marks the tested phrases in the passage and puts the marked passage above the questions. Each
// question is expected to quote one or two phrases behind its "(n)"; when two are quoted, the
// longer one finds the place and the shorter one is bracketed there. A phrase that cannot be found
// leaves the passage unmarked for that item, without an error.
SplitResult result가공_어휘종합(std::string_view passage, std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  const std::string question_part = up_to_last(text, "Answers:");
  std::string e = after_first(text, "Answers:");
  std::string d = numbered_choice_answers(e);

  QString marked = qs(trim_view(passage));
  // Group 2 is the first quoted phrase, group 3 an optional second one. Neither quotes nor line
  // breaks are allowed between them, which keeps the second phrase from being taken out of the
  // next line.
  static const QRegularExpression item_re(QStringLiteral("\\((\\d+)\\) \"([^\"\\n]+)\"(?:[^\"\\n]*\"([^\"\\n]+)\")?"));
  auto items = item_re.globalMatch(qs(question_part));
  int k = 0;
  while (items.hasNext()) {
    const QRegularExpressionMatch m = items.next();
    // Counted before the tests that may skip an item, so a phrase that is not found uses up its
    // number and the later marks still fit their questions.
    ++k;
    const QString first = m.captured(2);
    const QString second = m.captured(3);
    const bool two = m.hasCaptured(3) && !second.isEmpty();
    // Of two phrases the shorter is marked and the longer located; of equal length, the first is
    // the short one.
    QString shorter = first, longer = first;
    if (two) {
      if (second.size() < first.size())
        shorter = second;
      else
        longer = second;
    }
    QRegularExpressionMatch found = phrase_pattern(longer).match(marked);
    // The longer phrase may differ from the passage in places, so a narrower piece is tried: the
    // shorter phrase with at most one word on each side. From "he gave up smoking quickly" and
    // "gave up" this makes "he gave up smoking".
    if (!found.hasMatch() && two) {
      const QRegularExpression narrow(
          QStringLiteral("(?:\\S+\\s+)?") + QRegularExpression::escape(shorter) + QStringLiteral("(?:\\s+\\S+)?"),
          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
      const QRegularExpressionMatch n = narrow.match(longer);
      if (n.hasMatch()) found = phrase_pattern(n.captured(0)).match(marked);
    }
    if (!found.hasMatch()) continue;
    const QString matched = found.captured(0);
    const QRegularExpressionMatch inner = phrase_pattern(shorter).match(matched);
    if (!inner.hasMatch()) continue;
    // The words around the shorter phrase are put back unchanged: for item 1, "he gave up smoking"
    // becomes "he (1)[gave up] smoking".
    const QString replacement = matched.left(inner.capturedStart(0)) + QStringLiteral("(%1)[").arg(k) +
                                inner.captured(0) + QStringLiteral("]") + matched.mid(inner.capturedEnd(0));
    // The offsets belong to the text before this change, so both sides are cut from the old value
    // in one expression. The next item is searched in the text with this mark already in it.
    marked = marked.left(found.capturedStart(0)) + replacement + marked.mid(found.capturedEnd(0));
  }
  return SplitResult::cells(u8(marked) + "\n" + question_part, std::move(d), std::move(e));
}

SplitResult result가공_내용종합(std::string_view /*passage*/, std::string_view text) {
  if (is_error_text(text)) return SplitResult::marker(kErrorMarker);
  // The part behind "Answers:" goes whole into the explanation, and the short "(n) ①" list for the
  // answer cell is drawn from it. The passage is not needed, because nothing is marked in it.
  std::string e = after_first(text, "Answers:");
  std::string d = numbered_choice_answers(e);
  return SplitResult::cells(up_to_last(text, "Answers:"), std::move(d), std::move(e));
}

// Both local quizzes share one layout; the name passed on appears only in the log line of a
// failure.
SplitResult result가공_동반의어문제(std::string_view text) { return quiz_cells(text, "동반의어문제"); }
SplitResult result가공_영영정의문제(std::string_view text) { return quiz_cells(text, "영영정의문제"); }

// ---------------------------------------------------------------------------------------------

SplitResult process_result_based_on_sheet_type(std::string_view result_text, std::string_view key,
                                               std::string_view passage, std::string_view passage_id,
                                               const PosTagger& tagger, std::mt19937& rng) {
  auto has = [&](std::string_view part) { return key.find(part) != std::string_view::npos; };
  const std::string whole(result_text);  // kept as it came, untrimmed
  // The first test that holds decides; the order matters ("빈칸추론" before "추론", "요약문" before "요약").
  if (has("어휘1단계") || has("어휘2단계")) return SplitResult::one_cell(whole);
  if (has("어법1단계")) return SplitResult::one_cell(result가공_어법1단계(result_text));
  if (has("어법2단계")) return result가공_어법2단계(result_text, key);
  if (has("어휘3단계")) return result가공_어휘3단계(result_text);
  if (has("내용일치")) return result가공_내용일치(result_text);
  if (has("밑줄의미")) return result가공_옵션anal말고exp(result_text);
  if (has("함축의미")) return result가공_3단분리(result_text);
  if (has("빈칸추론")) return result가공_빈칸추론(result_text);
  // Also takes the keys with 추론불가, since they contain 추론. The 빈칸추론 keys have already returned one
  // line above.
  if (has("추론")) return result가공_문제만(result_text);
  if (has("순서")) return result가공_순서(result_text, passage_id);
  if (has("삽입")) return result가공_삽입(result_text);
  if (has("주제")) return result가공_문제만(result_text);
  if (has("제목")) return result가공_문제만(result_text);
  if (has("요지")) return result가공_옵션anal말고exp(result_text);
  if (has("연결어")) return result가공_연결어(result_text);
  if (has("요약문")) return SplitResult::one_cell(whole);
  if (has("요약")) return result가공_문제만(result_text);
  if (has("빈칸암기")) return SplitResult::one_cell(whole);
  if (has("영작1")) return result가공_영작1(result_text, tagger, rng);
  if (has("영작2")) return result가공_영작2(result_text);
  if (has("동형문제")) return result가공_동형문제(result_text);
  if (has("어휘종합")) return result가공_어휘종합(passage, result_text);
  if (has("내용종합")) return result가공_내용종합(passage, result_text);
  // The suffix belongs to the test: "동반의어문제1_Normal" does not contain "동반의어_Normal", so the word
  // table stays whole while the quiz made from it is split. The same holds for the 영영정의 pair
  // below.
  if (has("동반의어_Normal")) return SplitResult::one_cell(whole);
  if (has("동반의어문제1_Normal") || has("동반의어문제2_Normal")) return result가공_동반의어문제(result_text);
  if (has("영영정의_Normal")) return SplitResult::one_cell(whole);
  if (has("영영정의문제_Normal")) return result가공_영영정의문제(result_text);
  if (has("커스텀")) return result가공_커스텀(result_text);
  // A key that no test knows is not an error; its text is kept whole and unchanged in one cell.
  return SplitResult::one_cell(whole);
}

}  // namespace kestrin
