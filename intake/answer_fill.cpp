#include "intake/answer_fill.hpp"

#include <QRegularExpression>
#include <map>
#include <optional>

#include "intake/copied_lines.hpp"
#include "intake/text_util.hpp"

namespace kestrin::intake {

namespace {

const QChar kMarker(0x25BA);  // "►", in front of a section while it is worked on
const QString kCircled = QStringLiteral("①②③④⑤");
const QString kCircledLetters = QStringLiteral("⒜⒝⒞⒟⒠ⓐⓑⓒⓓⓔ");

QString several_warning(const QString& kind) {
  return kind +
         QStringLiteral(
             " 문제가 2개 이상 인식되었습니다. 문제가 구분될 수 있도록 각 문제마다 위에 \"[문제]\"(따옴표 제외)라고 "
             "적어주세요.");
}

const QString kUntitledWarning = QStringLiteral(
    "제목이 없는 채로 2개 이상의 문제가 인식되었습니다. 문제들이 구분될 수 있도록 각 문제마다 위에 \"[문제]\"(따옴표 제외)라고 "
    "적어주세요.");
const QString kMissingAnswer =
    QStringLiteral("\n\n정답이 발견되지 않았습니다. 각 문제마다 지문 아래에 다음과 같이 정답을 적어주세요\n정답: 3");
// The notice's own line, which starts with "정답" too.
QString missing_answer_line() { return kMissingAnswer.section(QLatin1Char('\n'), 2, 2); }
const QString kMissingCorrection = QStringLiteral(
    "\n\n수정할 표현이 발견되지 않았습니다. 어떤 표현을 어떻게 고쳐야 하는지 문재 아래에 다음과 같이 적어주세요.\ninclude -> exclude");

const QString kSideBySideWarning = QStringLiteral(
    "붙여 넣은 글은 시험지의 단(세로 칸)이 한 줄에 나란히 이어져 있어 문제를 구분할 수 없습니다. PDF에서 단을 하나씩 "
    "복사해서 차례대로 붙여 넣어주세요.");

const QString kMixedColumnsWarning = QStringLiteral(
    "붙여 넣은 글은 시험지의 단(세로 칸)이 한 줄씩 또는 한 문단씩 번갈아 섞여 있어 문제를 구분할 수 없습니다. PDF에서 단을 "
    "하나씩 복사해서 차례대로 붙여 넣거나, 글을 쓰인 순서대로 복사하는 다른 PDF 보기 프로그램(또는 그 설정)으로 복사해서 "
    "붙여 넣어주세요.");

struct Warned {
  QString text;
};

// The title triggers in their order, each as a pattern: the texts literally, except the two
// long-reading headers, which take any number of spaces on each side of "~" ("[43~45]" as well as
// "[43 ~ 45]"). An item's number is the whole number: a default trigger that ends in a digit opens
// nothing when another digit follows ("2027 Junior Robotics Camp" is no item 20).
QStringList title_trigger_patterns(const QString& user) {
  QStringList out;
  for (const QString& t : read_list_box(user)) out << QRegularExpression::escape(t);
  const QString whole_number = QStringLiteral("(?![0-9])");
  for (int n = 18; n <= 40; ++n) out << QString::number(n) + whole_number << QString::number(n) + QStringLiteral("\\.");
  for (const char* t : {"41-42", "41~42"}) out << QRegularExpression::escape(QString::fromUtf8(t)) + whole_number;
  out << QStringLiteral("41-42\\.") << QStringLiteral("41~42\\.");
  out << QStringLiteral("\\[41 *~ *42\\]");
  for (const char* t : {"43-45", "43~45"}) out << QRegularExpression::escape(QString::fromUtf8(t)) + whole_number;
  out << QStringLiteral("43-45\\.") << QStringLiteral("43~45\\.");
  out << QStringLiteral("\\[43 *~ *45\\]") << QRegularExpression::escape(QStringLiteral("[문제]"));
  return out;
}

QChar map_digit(QChar c) {
  if (c >= QLatin1Char('1') && c <= QLatin1Char('5')) return kCircled[c.unicode() - '1'];
  // Full-width digits, as some papers print the answer.
  if (c.unicode() >= 0xFF11 && c.unicode() <= 0xFF15) return kCircled[c.unicode() - 0xFF11];
  return c;
}

// ①-⑤ (or ⓐ-ⓔ, ⒜-⒠) standing inside a line of running text: a line that is not the section's
// first, not an answer line and does not start with ①-⑤ (options written side by side do), but
// holds one of them.
bool marks_inside_a_line(const QString& pasted_section) {
  const QStringList lines = pasted_section.split(QLatin1Char('\n'));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || kCircled.contains(line[0]) || line.contains(QStringLiteral("정답"))) continue;
    for (QChar c : kCircled + kCircledLetters)
      if (line.contains(c)) return true;
  }
  return false;
}

// "(a)"-"(e)" standing inside a line of running text, as a grammar or vocabulary item marks its
// expressions; lines of options (starting with ①-⑤) do not count, except as `from_a_line_start`
// says.
// A line that starts with ①-⑤ and holds another one reads as options side by side, unless the
// item asks for a grammar or vocabulary mark: then it is its passage, starting with its first mark.
bool letter_marks_inside_a_line(const QString& pasted_section, bool from_a_line_start) {
  static const QRegularExpression letters(QStringLiteral("\\([a-e]\\)"));
  static const QRegularExpression several(QStringLiteral("[①②③④⑤ⓐⓑⓒⓓⓔ][^\\n]*[①②③④⑤ⓐⓑⓒⓓⓔ]"));
  const QStringList lines = pasted_section.split(QLatin1Char('\n'));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.contains(QStringLiteral("정답"))) continue;
    if (kCircled.contains(line[0])) {
      if (from_a_line_start && line.contains(several)) return true;
      continue;
    }
    if (line.contains(letters)) return true;
  }
  return false;
}

bool has_paren_circle(const QString& s) {
  static const QRegularExpression re(QStringLiteral("\\( ?①"));
  return s.contains(re);
}
bool has_arrow(const QString& s) { return s.contains(QStringLiteral("→")) || s.contains(QLatin1Char('>')); }
bool has(const QString& s, const char* what) { return s.contains(QString::fromUtf8(what)); }
bool three_parts(const QString& s) { return has(s, "(A)") && has(s, "(B)") && has(s, "(C)") && !has(s, "(D)"); }
bool four_parts(const QString& s) { return has(s, "(A)") && has(s, "(B)") && has(s, "(C)") && has(s, "(D)"); }

const QRegularExpression& option_line_re() {
  static const QRegularExpression re =
      unicode_re(QStringLiteral("^\\n?(①|②|③|④|⑤|[1-5](?![0-9]))\\s*(.*?)(ㅁ?)\\s*(?=\\n|$)"),
                 QRegularExpression::MultilineOption);
  return re;
}

// An answer character; a digit that is part of a longer number ("41", "18") is none.
const QString kAnswerChar = QStringLiteral("(?:[①②③④⑤]|(?<![0-9０-９])[1-5１-５](?![0-9０-９]))");

// The answer search: the first answer character after the first "정답".
std::optional<QChar> search_answer(const QString& section) {
  static const QRegularExpression re(QStringLiteral("정답[\\s\\S]*?(%1)").arg(kAnswerChar));
  const auto m = re.match(section);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1)[0];
}

QString remove_answer_lines(QString section) {
  static const QRegularExpression re(QStringLiteral("[^\\n]*정답(?:[^\\n]*?|[^\\n]*\\n+)%1[^\\n]*").arg(kAnswerChar));
  return section.remove(re);
}

QString remove_option_lines(QString section) { return section.remove(option_line_re()); }

QString remove_marker(QString s) { return s.remove(kMarker); }

QString collapse_white(QString s) {
  static const QRegularExpression re = unicode_re(QStringLiteral("\\s{2,}"));
  return s.replace(re, QStringLiteral(" "));
}

QString remove_circled_and_mark(QString s) {
  for (QChar c : kCircled) s.remove(c);
  return s.remove(QStringLiteral("ㅁ"));
}

// The first circled number followed by optional white space and "ㅁ".
std::optional<QChar> marked_answer(const QString& s) {
  static const QRegularExpression re(QStringLiteral("([①②③④⑤])\\s*ㅁ"));
  const auto m = re.match(s);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1)[0];
}

// A notice goes at the end of the passage, before its footnote lines: the final clean-up drops a
// footnote with whatever the white-space step joined behind it.
void add_notice(QString& section, const QString& notice) {
  static const QRegularExpression footnote(QStringLiteral("\\n[ \\t]*\\*"));
  const auto m = footnote.match(section);
  if (m.hasMatch())
    section.insert(m.capturedStart(), notice);
  else
    section += notice;
}

struct TitleSplit {
  QString title, body;
};
TitleSplit set_title_aside(const QString& section) {
  const QString t = section.trimmed();
  const int nl = t.indexOf(QLatin1Char('\n'));
  if (nl < 0) return {t, {}};
  return {t.left(nl), t.mid(nl + 1)};
}

QString finish(const QString& body, const std::optional<QString>& title) {
  QString out = remove_marker(body.trimmed() + QLatin1Char('\n'));
  if (title) out = remove_marker(*title) + QLatin1Char('\n') + out;
  return out;
}

QString remove_blank_lines_before_footnotes(QString s) {
  static const QRegularExpression re(QStringLiteral("\\n[ \\t]*\\n(?=[ \\t]*\\*)"));
  while (s.contains(re)) s.replace(re, QStringLiteral("\n"));
  return s;
}

// The first line that starts with "*", taken out of the section.
QString take_footnote(QString& section) {
  static const QRegularExpression re(QStringLiteral("(?m)^\\*[^\\n]*\\n?"));
  const auto m = re.match(section);
  if (!m.hasMatch()) return {};
  section.remove(m.capturedStart(), m.capturedLength());
  QString line = m.captured(0);
  if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
  return line;
}

QString order_letters(QChar answer, bool four) {
  static const QStringList three{QStringLiteral("ACB"), QStringLiteral("BAC"), QStringLiteral("BCA"),
                                 QStringLiteral("CAB"), QStringLiteral("CBA")};
  static const QStringList four_after{QStringLiteral("BDC"), QStringLiteral("CBD"), QStringLiteral("CDB"),
                                      QStringLiteral("DBC"), QStringLiteral("DCB")};
  const int i = kCircled.indexOf(map_digit(answer));
  if (i < 0) return {};
  return four ? four_after[i] : three[i];
}

std::optional<QChar> order_answer(const QString& section) {
  static const QRegularExpression re(QStringLiteral("([①②③④⑤])[^\\n]*ㅁ"));
  const auto m = re.match(section);
  if (m.hasMatch()) return m.captured(1)[0];
  return search_answer(section);
}

QString normalise_order(QString section) {
  for (QChar c : kCircled) section.replace(c, QStringLiteral("\n") + c);
  section = collapse_blank_lines(section);
  section = remove_answer_lines(section);
  return remove_option_lines(section);
}

// Removes a stem with the blanks after it and its line break. A stem written after other text on
// its line (the item's title, as "38. 글의 흐름으로 보아, …" prints it) goes with the blanks before it
// but leaves the line break, so the line below does not join the title line: either way the item
// comes out as if the stem had stood on a line of its own.
void remove_stem(QString& section, const QString& stem) {
  const auto blank = [&](int i) { return section[i] == QLatin1Char(' ') || section[i] == QLatin1Char('\t'); };
  for (int at = section.indexOf(stem); at >= 0; at = section.indexOf(stem, at)) {
    int end = at + stem.size();
    while (end < section.size() && blank(end)) ++end;
    if (end >= section.size() || section[end] != QLatin1Char('\n')) {
      at += stem.size();
      continue;
    }
    int from = at;
    while (from > 0 && blank(from - 1)) --from;
    const bool after_text = from > 0 && section[from - 1] != QLatin1Char('\n') && section[from - 1] != kMarker;
    if (after_text) {
      section.remove(from, end - from);
      at = from + 1;
    } else {
      section.remove(at, end + 1 - at);
    }
  }
}

// Removes a sub-question marker ("문제1)") with the blanks after it, and with its line break when it
// stands alone on its line.
void remove_question_marker(QString& section, const QString& marker) {
  section.remove(QRegularExpression(QRegularExpression::escape(marker) + QStringLiteral("[ \\t]*\\n?")));
}

enum class PrintedSet { NotPrinted, Kept, Untold };

// A long-reading set whose questions are numbered as printed ("41. 윗글의 제목으로 …") instead of
// being marked "문제1)" and "문제2)". The one question whose line asks for one of `asks` stays,
// without its number, with its options and its answer; when its answer stands in an answer line
// of the set's numbers ("정답 41 ② 42 ③"), that line gives way to a plain "정답 ③" after it. Every
// other question goes with its options and answer. When no single question asks for it, every
// question goes (Untold): the item cannot tell its answer.
PrintedSet keep_printed_question(QString& section, const QStringList& numbers, const QStringList& asks) {
  if (section.contains(QStringLiteral("문제1)")) || section.contains(QStringLiteral("문제2)")))
    return PrintedSet::NotPrinted;
  const QString any_number = numbers.join(QLatin1Char('|'));
  const QRegularExpression question_re(QStringLiteral("(?m)^(%1)[ \\t]*[.)][ \\t]*").arg(any_number));
  struct Question {
    int start, prefix;
    QString number;
    bool asked;
  };
  const auto questions = [&] {
    std::vector<Question> out;
    for (auto it = question_re.globalMatch(section); it.hasNext();) {
      const auto m = it.next();
      const int end = section.indexOf(QLatin1Char('\n'), m.capturedStart());
      const QString line = section.mid(m.capturedStart(), end < 0 ? -1 : end - m.capturedStart());
      const bool asked = std::any_of(asks.begin(), asks.end(), [&](const QString& a) { return line.contains(a); });
      out.push_back({static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m.captured(1), asked});
    }
    return out;
  };
  std::vector<Question> found = questions();
  if (found.empty()) return PrintedSet::NotPrinted;
  const auto asked = std::count_if(found.begin(), found.end(), [](const Question& q) { return q.asked; });
  const auto keeper = std::find_if(found.begin(), found.end(), [](const Question& q) { return q.asked; });
  const QString kept_number = asked == 1 ? keeper->number : QString();
  std::optional<QChar> answer;
  // "정답" and pairs of a number and its answer; ①-⑤ may have been put on lines of their own.
  const QString pair =
      QStringLiteral("(?<![0-9])\\(?(%1)\\)?(?![0-9])\\s*(?:번|[.:)\\-])?\\s*(%2)").arg(any_number, kAnswerChar);
  const QRegularExpression numbered_answers(QStringLiteral("정답[ \\t]*[:：]?\\s*(?:%1[\\s,]*)+").arg(pair));
  const QRegularExpression pair_re(pair);
  for (auto m = numbered_answers.match(section); m.hasMatch(); m = numbered_answers.match(section, m.capturedStart())) {
    for (auto it = pair_re.globalMatch(m.captured(0)); it.hasNext();) {
      const auto n = it.next();
      if (n.captured(1) == kept_number) answer = n.captured(2)[0];
    }
    section.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
  }
  found = questions();
  for (int i = static_cast<int>(found.size()) - 1; i >= 0; --i) {
    const Question& q = found[i];
    if (q.number == kept_number) {
      section.remove(q.start, q.prefix);
      continue;
    }
    const int end = i + 1 < static_cast<int>(found.size()) ? found[i + 1].start : static_cast<int>(section.size());
    section.remove(q.start, end - q.start);
  }
  if (answer) section += QStringLiteral("\n정답 ") + *answer;
  return asked == 1 ? PrintedSet::Kept : PrintedSet::Untold;
}

class Filler {
 public:
  Filler(const AnswerFillSettings& s) : settings_(s) {
    const QString any_trigger = title_trigger_patterns(s.title_triggers).join(QLatin1Char('|'));
    // Alternatives are tried in their order, so at one position the first trigger that matches counts.
    opening_re_ = QRegularExpression(QStringLiteral("^(?:%1)").arg(any_trigger));
    title_re_ = QRegularExpression(QStringLiteral("(?:%1)(?=[\\s\\S]*\\n)").arg(any_trigger));
  }

  // The trigger text that opens `line`, or nothing.
  std::optional<QString> opening_trigger(const QString& line) const {
    const auto m = opening_re_.match(line);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0);
  }

  // A line that opens an item. A number that starts a line only opens one when nothing but Korean
  // (a stem), a "[" or the line end follows it: "1847, British railways" and "18.5 hours" are text.
  // A number with its period before an English name opens one when the line goes on in Korean
  // ("26. Frostvale Winter Lantern Walk에 관한 …").
  bool opens_item(const QString& line) const {
    const auto t = opening_trigger(line);
    if (!t) return false;
    static const QRegularExpression numeric(QStringLiteral("^[0-9]+\\.?$"));
    if (!numeric.match(*t).hasMatch()) return true;
    QString rest = line.mid(t->size());
    // Korean written right after the number counts it ("20회 청소년 로봇 캠프", "30명"), unless a
    // stem starts there ("18다음 빈칸에 …").
    static const QStringList stem_starts{QStringLiteral("다음"), QStringLiteral("주어진"), QStringLiteral("밑줄"),
                                         QStringLiteral("글의"), QStringLiteral("윗")};
    if (!rest.isEmpty() && is_hangul_syllable(rest[0]) &&
        std::none_of(stem_starts.begin(), stem_starts.end(), [&](const QString& s) { return rest.startsWith(s); }))
      return false;
    const bool period = t->endsWith(QLatin1Char('.')) || rest.startsWith(QLatin1Char('.'));
    if (rest.startsWith(QLatin1Char('.'))) rest.remove(0, 1);
    if (period && rest.startsWith(QLatin1Char(' ')) && std::any_of(rest.begin(), rest.end(), is_hangul_syllable))
      return true;
    rest = rest.trimmed();
    return rest.isEmpty() || is_hangul_syllable(rest[0]) || rest[0] == QLatin1Char('[');
  }

  // Each item without an answer of its own gets its answer from the table, as an answer line at its
  // end: "정답 ③", or for a long-reading set "정답 41 ② 42 ③".
  QStringList add_table_answers(const QStringList& lines, const std::map<int, QChar>& table) const {
    static const QRegularExpression numbers_re(QStringLiteral("^\\[?\\s*([0-9]{2})(?:\\s*[-~]\\s*([0-9]{2}))?"));
    QStringList out;
    std::vector<int> numbers;
    bool answered = false;
    const auto flush = [&] {
      if (answered) return;
      QStringList pairs;
      for (int n : numbers)
        if (const auto it = table.find(n); it != table.end())
          pairs << (numbers.size() == 1 ? QString(it->second) : QStringLiteral("%1 %2").arg(n).arg(it->second));
      if (!pairs.isEmpty()) out << QStringLiteral("정답 ") + pairs.join(QLatin1Char(' '));
    };
    for (const QString& line : lines) {
      if (opens_item(line)) {
        flush();
        numbers.clear();
        answered = false;
        if (const auto m = numbers_re.match(line); m.hasMatch()) {
          const int from = m.captured(1).toInt();
          const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
          for (int n = from; n <= to && n - from < 5; ++n) numbers.push_back(n);
        }
      } else if (line.contains(QStringLiteral("정답"))) {
        answered = true;
      }
      out << line;
    }
    flush();
    return out;
  }

  std::optional<QString> title_line(const QString& section) const {
    const auto m = title_re_.match(section);
    if (!m.hasMatch()) return std::nullopt;
    const int end = section.indexOf(QLatin1Char('\n'), m.capturedStart());
    return section.mid(m.capturedStart(), end - m.capturedStart());
  }

  // Whether the paste is a copy whose columns the viewer mixed, a line or a paragraph of each in
  // turn (copied_lines.hpp): its items cannot be put back together.
  bool columns_mixed(const QString& text) const {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = line.trimmed();
    const TitleTest opens = [this](const QString& line) { return opens_item(line); };
    lines = drop_page_furniture(lines, opens);
    take_answer_table(lines);
    return mixed_columns(lines, opens).mixed();
  }

  // The text as pasted, cleaned: spaces and blank lines as the delete tool's boxes say, lines
  // trimmed, soft hyphens and "[3점]" dealt with, a copy from a PDF viewer put back into the paper's
  // own lines (copied_lines.hpp); options written side by side still share a line.
  QString clean(const QString& input) const {
    QString text = input;
    if (settings_.double_space) text = halve_double_spaces(text);
    if (settings_.blank_lines) text = collapse_blank_lines(text);
    const QStringList exceptions = read_list_box(settings_.exception_text);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
      bool excepted = false;
      for (const QString& e : exceptions)
        if (line.startsWith(e)) excepted = true;
      if (!excepted) line = line.trimmed();
    }
    text = lines.join(QLatin1Char('\n'));
    // With the blanks before it, so the stem it followed ends its line as printed without it.
    // A "[3점]" that a copy broke over the line end anywhere ("[" / "3점]", "[3" / "점]", "[3점" / "]")
    // goes whole, and the lines meet again.
    static const QRegularExpression points(
        QStringLiteral("[ \\t]*\\[[ \\t]*\\n?[ \\t]*3[ \\t]*\\n?[ \\t]*점[ \\t]*\\n?[ \\t]*\\]"));
    text.remove(points);
    // A paper copied from a PDF viewer: its page furniture, its answer table and the viewer's line
    // breaks go before the lines are read as items. A slot broken over a page break meets again
    // once the page's furniture has gone.
    const TitleTest opens = [this](const QString& line) { return opens_item(line); };
    lines = drop_page_furniture(text.split(QLatin1Char('\n')), opens);
    lines = join_broken_slots(lines.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
    lines = join_wrapped_stems(lines, exam_stems(settings_.unwanted_phrases), opens);
    const std::map<int, QChar> table = take_answer_table(lines);
    lines = tidy_paper_lines(lines, opens);
    if (!table.empty()) lines = add_table_answers(lines, table);
    text = lines.join(QLatin1Char('\n'));
    text.replace(QChar(0x00AD), QLatin1Char('-'));
    return text;
  }

  // Line breaks normalised; in an item without slots or arrows, every ①-⑤ gets a line of its own.
  // Each item decides for itself, so short options side by side are read in a paper that also
  // holds an insertion or a grammar item.
  QString normalise(const QString& text) const {
    QStringList items;
    QStringList current;
    const auto flush = [&] {
      QString item = current.join(QLatin1Char('\n'));
      if (!has_paren_circle(item) && !has_arrow(item))
        for (QChar c : kCircled) item.replace(c, QStringLiteral("\n") + c);
      items << item;
      current.clear();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      if (opens_item(line) && !current.isEmpty()) flush();
      current << line;
    }
    flush();
    return collapse_blank_lines(items.join(QLatin1Char('\n')));
  }

  QStringList sections(const QString& text) const {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList pieces;
    QStringList current;
    for (const QString& line : lines) {
      // A number opens an item where it is one: "30 places are left" in a passage is text.
      if (auto t = opening_trigger(line); t && opens_item(line)) {
        pieces << current.join(QLatin1Char('\n'));
        pieces << *t;
        current.clear();
      }
      current << line;
    }
    pieces << current.join(QLatin1Char('\n'));
    for (QString& p : pieces) p = QString(kMarker) + p.trimmed();
    return pieces;
  }

  int untitled_kinds(const QString& whole) const {
    int n = 0;
    if (has(whole, "___")) ++n;
    if (has_paren_circle(whole)) ++n;
    if (has_arrow(whole)) ++n;
    if (three_parts(whole)) ++n;
    if (four_parts(whole)) ++n;
    return n;
  }

  // One section's result; a warning stops the run.
  // `inline_marks`: the section as pasted holds ①-⑤ inside a line of running text.
  // `letter_marks`: the section as pasted holds "(a)"-"(e)" inside a line of running text, or, in a
  // grammar or vocabulary item, a passage line that starts with its first mark.
  std::optional<QString> work(QString section, bool last, const QString& whole, bool inline_marks, bool letter_marks,
                              QString& warning) const {
    std::optional<QString> title = title_line(section);
    if (!title && section.size() > 20 && untitled_kinds(whole) >= 2) {
      warning = kUntitledWarning;
      return std::nullopt;
    }
    const QString reading = QStringLiteral("다음 글을 읽고, 물음에 답하시오.");
    // A set whose questions are numbered as printed comes out as the same set with the markers.
    PrintedSet printed = PrintedSet::NotPrinted;
    if (section.contains(reading + QStringLiteral("\n(A)"))) {
      printed = keep_printed_question(section, {QStringLiteral("43"), QStringLiteral("44"), QStringLiteral("45")},
                                      {QStringLiteral("순서"), QStringLiteral("배열")});
      const int cut = section.indexOf(QStringLiteral("문제2)"));
      if (cut >= 0) section.truncate(cut);
      remove_question_marker(section, QStringLiteral("문제1)"));
      remove_stem(section, QStringLiteral("주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?"));
      remove_stem(section, reading);
    } else if (section.contains(reading)) {
      printed = keep_printed_question(
          section, {QStringLiteral("41"), QStringLiteral("42")},
          {QStringLiteral("빈칸"), QStringLiteral("낱말"), QStringLiteral("어휘"), QStringLiteral("어법")});
      const int a = section.indexOf(QStringLiteral("문제1)"));
      const int b = section.indexOf(QStringLiteral("문제2)"));
      if (a >= 0 && b >= 0 && a < b) section.remove(a, b - a);
      remove_question_marker(section, QStringLiteral("문제2)"));
      remove_stem(section, reading);
    }
    auto out = work_kind(section, without_stem_lines(section, title.has_value()), title, last,
                         {inline_marks, letter_marks}, warning);
    // A set that cannot tell which question its passage answers owes the notice, whatever its kind.
    if (out && printed == PrintedSet::Untold && !out->contains(missing_answer_line()))
      *out = out->trimmed() + kMissingAnswer + QLatin1Char('\n');
    return out;
  }

  // The section without the stems that stand on lines of their own (the title line stays, with any
  // stem written after the number): a stem is never passage text, whatever the item's kind.
  QString without_stem_lines(const QString& section, bool titled) const {
    QStringList stems = settings_.unwanted_prefixes;
    stems << settings_.unwanted_phrases;
    QStringList kept;
    const QStringList lines = section.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i)
      if ((titled && i == 0) || !is_stem_line(remove_marker(lines[i]), stems)) kept << lines[i];
    return kept.join(QLatin1Char('\n'));
  }

  struct Marks {
    bool circled, letters;  // ①-⑤ (ⓐ-ⓔ), or "(a)"-"(e)", inside a line of running text
  };

  // `section` decides the kind, stems and all; `body` is what is worked: the section without its
  // stem lines.
  std::optional<QString> work_kind(const QString& section, const QString& body, const std::optional<QString>& title,
                                   bool last, Marks marks, QString& warning) const {
    if (has(section, "요약")) return summary(body, title);
    if (has(section, "___") || spaced_blank(section)) return blank(body, title, last, warning);
    if (has_paren_circle(section)) return insertion(body, title, warning);
    if (has_arrow(section) && !arrows_only_in_options(section)) return grammar(body, title, warning);
    if (has(section, "관계 없는 문장")) return irrelevant(body, title);
    if (three_parts(section)) return three_part_order(body, title, warning);
    if (four_parts(section)) return four_part_order(body, title);
    // Numbers standing inside the passage's lines, with no correction line. A grammar or vocabulary
    // item that came without its correction is worked as one: its passage stays whole and gets the
    // notice. Any other such item (a chart item) keeps every sentence, without its numbers.
    if (title && (marks.circled || marks.letters) && (has(section, "어법") || has(section, "낱말")))
      return grammar(body, title, warning);
    if (title && marks.circled) return numbered_sentences(body, title);
    // A plain item, or one whose options carry arrows (a change of mood, "① nervous → relieved"):
    // its answer changes nothing in the passage.
    if (title && section.size() > 20) return remove_marker(body) + QLatin1Char('\n');
    return QString();
  }

  // A blank printed as a run of six spaces or more: one such run in the item, not after a colon
  // (a notice aligns "Time:        6 p.m." with runs of spaces, and a table does it on every row).
  static bool spaced_blank(const QString& section) {
    static const QRegularExpression run(QStringLiteral("(.)? {6,}"));
    const QString t = section.trimmed();
    int runs = 0;
    bool after_colon = false;
    for (auto it = run.globalMatch(t); it.hasNext();) {
      const auto m = it.next();
      ++runs;
      if (m.captured(1) == QStringLiteral(":")) after_colon = true;
    }
    return runs == 1 && !after_colon;
  }

  // Arrows only in option lines, two of them at least: options that name changes ("① calm → sad").
  static bool arrows_only_in_options(const QString& section) {
    int options = 0;
    for (const QString& line : section.split(QLatin1Char('\n'))) {
      const QString t = remove_marker(line).trimmed();
      if (!has_arrow(t)) continue;
      if (t.isEmpty() || !kCircled.contains(t[0])) return false;
      ++options;
    }
    return options >= 2;
  }

  // A passage whose sentences carry ①-⑤ (a chart item): the numbers and the answer lines go.
  QString numbered_sentences(QString section, const std::optional<QString>& title) const {
    auto split = set_title_aside(section);
    section = split.body;
    if (!marked_answer(section) && search_answer(section)) section = remove_answer_lines(section);
    return finish(collapse_white(remove_circled_and_mark(section)), split.title);
  }

  QString summary(const QString& section, const std::optional<QString>& title) const {
    QString body = section;
    std::optional<QString> aside;
    if (title) {
      auto split = set_title_aside(section);
      aside = split.title;
      body = split.body;
    }
    // The arrow that points from the passage to the summary sentence goes with that sentence.
    static const QRegularExpression arrow_line(QStringLiteral("^\\s*[↓⇩⬇▼]+\\s*$"));
    QStringList kept;
    for (const QString& line : body.split(QLatin1Char('\n')))
      if (!line.contains(QStringLiteral("(A)")) && !arrow_line.match(line).hasMatch()) kept << line;
    return finish(kept.join(QLatin1Char('\n')), aside);
  }

  std::optional<QString> blank(QString section, const std::optional<QString>& title, bool last,
                               QString& warning) const {
    const int circles = section.count(QStringLiteral("①"));
    if (!title && ((section.count(QStringLiteral(" ___")) > 1 && circles > 1) ||
                   (section.count(QStringLiteral("    ")) > 1 && circles > 1))) {
      warning = several_warning(QStringLiteral("빈칸추론"));
      return std::nullopt;
    }
    struct Option {
      QChar number;
      QString text;
      bool marked;
    };
    std::vector<Option> options;
    auto it = option_line_re().globalMatch(section);
    while (it.hasNext()) {
      const auto m = it.next();
      options.push_back({m.captured(1)[0], m.captured(2).trimmed(), !m.captured(3).isEmpty()});
    }
    std::optional<QString> chosen;
    bool answered = false;
    for (const Option& o : options)
      if (o.marked) {
        chosen = o.text;
        answered = true;
        break;
      }
    if (!answered) {
      if (auto a = search_answer(section)) {
        answered = true;
        const QChar want = map_digit(*a);
        section = remove_answer_lines(section);
        for (const Option& o : options)
          if (map_digit(o.number) == want) {
            chosen = o.text;
            break;
          }
      }
    }
    if (chosen) {
      section = remove_option_lines(section);
      static const QRegularExpression underscores(QStringLiteral("_{3,}"));
      static const QRegularExpression spaces(QStringLiteral(" {4,}"));
      if (has(section, "___")) {
        const auto m = underscores.match(section);
        section.replace(m.capturedStart(), m.capturedLength(), *chosen);
      } else if (section.contains(QStringLiteral("    "))) {
        const auto m = spaces.match(section);
        // The run of spaces stood between two words: the option keeps a space on each side.
        section.replace(m.capturedStart(), m.capturedLength(), QLatin1Char(' ') + *chosen + QLatin1Char(' '));
      }
    }
    if (!answered && last) section += kMissingAnswer;
    return remove_marker(section.trimmed() + QLatin1Char('\n'));
  }

  std::optional<QString> insertion(QString section, const std::optional<QString>& title, QString& warning) const {
    if (!title && (section.count(QStringLiteral("(①)")) > 1 || section.count(QStringLiteral("( ① )")) > 1)) {
      warning = several_warning(QStringLiteral("삽입"));
      return std::nullopt;
    }
    remove_stem(section, QStringLiteral("글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오."));
    section.remove(QStringLiteral("[[")).remove(QStringLiteral("]]"));
    QStringList lines = section.trimmed().split(QLatin1Char('\n'));
    std::optional<QString> head;
    if (title && !lines.isEmpty()) head = lines.takeFirst();
    const QString given = lines.isEmpty() ? QString() : lines.takeFirst();
    QString passage = lines.join(QLatin1Char('\n'));
    // ① to ④ go with the space after them, or with the line break when a wrapped line ends there.
    static const QRegularExpression slot_marks(QStringLiteral("\\( ?[①②③④] ?\\)(?: |\\n|$)|\\( ?⑤ ?\\)"));
    static const QRegularExpression marked_slot(QStringLiteral("\\(\\s*[①②③④⑤]\\s*ㅁ\\s*\\)"));
    auto place = [&](const QRegularExpression& slot) {
      const auto m = slot.match(passage);
      if (!m.hasMatch()) return false;
      const QString before = passage.left(m.capturedStart()), after = passage.mid(m.capturedEnd());
      passage = QString(before).remove(slot_marks) + given + QString(after).remove(slot_marks);
      return true;
    };
    if (!place(marked_slot)) {
      bool placed = false;
      const auto a = search_answer(passage);
      if (a) {
        passage = remove_answer_lines(passage);
        const QRegularExpression slot(QStringLiteral("\\(\\s*%1\\s*\\)").arg(map_digit(*a)));
        placed = place(slot);
      }
      // Unplaced, the given sentence keeps its place in front of the passage, and the slots stay.
      if (!placed) passage = given + QLatin1Char('\n') + passage;
      if (!a) passage += kMissingAnswer;
    }
    QString out = halve_double_spaces(passage.trimmed() + QLatin1Char('\n'));
    out = remove_marker(out);
    if (head) out = remove_marker(*head) + QLatin1Char('\n') + out;
    return out;
  }

  std::optional<QString> grammar(QString section, const std::optional<QString>& title, QString& warning) const {
    if (!title && section.count(QLatin1Char('>')) > 1) {
      warning = several_warning(QStringLiteral("어법/어휘"));
      return std::nullopt;
    }
    // The title goes aside first, so a "[41~42]" keeps its brackets and the split still finds it.
    std::optional<QString> aside;
    if (title) {
      auto split = set_title_aside(section);
      aside = split.title;
      section = split.body;
    }
    // "(a)", "⒜" and "ⓐ" are the same marks as ①.
    const QString letters = QStringLiteral("abcde");
    for (int i = 0; i < 5; ++i) {
      section.replace(QStringLiteral("(%1)").arg(letters[i]), QString(kCircled[i]));
      section.replace(QChar(0x249C + i), kCircled[i]);
      section.replace(QChar(0x24D0 + i), kCircled[i]);
    }
    section.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    std::optional<QChar> answer = marked_answer(section);
    const bool with_mark = answer.has_value();
    if (!answer) {
      answer = search_answer(section);
      if (answer) {
        answer = map_digit(*answer);
        section = remove_answer_lines(section);
      }
    }
    if (!answer) {
      add_notice(section, kMissingAnswer);
    } else {
      const QString token = QStringLiteral("[\\w\"!\\x{0027}-\\x{2019}]+");
      // The target's words go on over a line break, but never into a correction or answer line: a
      // marked word that ends the passage takes nothing of the line below into its target.
      const QString gap = QStringLiteral("(?:[^\\S\\n]+|[^\\S\\n]*\\n(?![^\\n]*(?:>|→|정답))[^\\S\\n]*)");
      const QRegularExpression target_re =
          unicode_re(QStringLiteral("%1%2(%3)(?:%4(%3))?(?:%4(%3))?")
                         .arg(QString(*answer), with_mark ? QStringLiteral("\\s+") : QStringLiteral("\\s*"), token, gap));
      const auto m = target_re.match(section);
      if (m.hasMatch()) {
        const QString target = m.captured(0);
        QStringList tokens{m.captured(1)};
        if (!m.captured(2).isEmpty()) tokens << m.captured(2);
        if (!m.captured(3).isEmpty()) tokens << m.captured(3);
        QString replacement =
            QString(*answer) + (with_mark ? QStringLiteral("ㅁ ") : QStringLiteral(" ")) + tokens.join(QLatin1Char(' '));
        static const QRegularExpression arrow(QStringLiteral("->|→|>"));
        bool corrected = false;
        for (const QString& line : section.split(QLatin1Char('\n'))) {
          const auto am = arrow.match(line);
          if (!am.hasMatch()) continue;
          const QString before = line.left(am.capturedStart()).trimmed();
          const QString after = line.mid(am.capturedEnd()).trimmed();
          if (!before.isEmpty() && !after.isEmpty()) {
            replacement.replace(unicode_re(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(before))), after);
            corrected = true;
          }
          break;
        }
        if (!corrected) add_notice(section, kMissingCorrection);
        section.replace(target, replacement);
      }
    }
    QStringList kept;
    for (const QString& line : section.split(QLatin1Char('\n')))
      if (!has_arrow(line)) kept << line;
    section = collapse_white(remove_circled_and_mark(kept.join(QLatin1Char('\n'))));
    return finish(section, aside);
  }

  QString irrelevant(QString section, const std::optional<QString>& title) const {
    std::optional<QString> aside;
    if (title) {
      auto split = set_title_aside(section);
      aside = split.title;
      section = split.body;
    }
    std::optional<QChar> answer = marked_answer(section);
    if (!answer) {
      answer = search_answer(section);
      if (answer) {
        answer = map_digit(*answer);
        section = remove_answer_lines(section);
      } else {
        add_notice(section, kMissingAnswer);
      }
    }
    if (answer) {
      const int i = kCircled.indexOf(*answer);
      if (i == 4) {
        const int at = section.indexOf(*answer);
        if (at >= 0) section.truncate(at);
      } else if (i >= 0) {
        const QRegularExpression stretch(
            QStringLiteral("%1[\\s\\S]*?(?=%2)").arg(QString(kCircled[i]), QString(kCircled[i + 1])));
        section.remove(stretch);
      }
    }
    return finish(collapse_white(remove_circled_and_mark(section)), aside);
  }

  std::optional<QString> three_part_order(QString section, const std::optional<QString>& title,
                                          QString& warning) const {
    if (!title && section.count(QStringLiteral("(A)")) > 6) {
      warning = several_warning(QStringLiteral("순서"));
      return std::nullopt;
    }
    const std::optional<QChar> answer = order_answer(section);
    // Without an answer the parts keep the printed order, and the item gets the notice.
    const QString order = answer ? order_letters(*answer, false) : QStringLiteral("ABC");
    const QString footnote = take_footnote(section);
    section = normalise_order(section);
    const int first_a = section.indexOf(QStringLiteral("(A)"));
    // A part is its label with the text up to the next label or the end, across line breaks (a
    // paper copied from a PDF viewer wraps them), the label alone on its line or run on to the text.
    static const QRegularExpression part_re(QStringLiteral("\\(([ABC])\\)([\\s\\S]*?)(?=\\([ABC]\\)|$(?![\\s\\S]))"));
    static const QRegularExpression white(QStringLiteral("\\s+"));
    std::vector<std::pair<QChar, QString>> parts;
    for (auto it = part_re.globalMatch(section, std::max(first_a, 0)); it.hasNext();) {
      const auto m = it.next();
      parts.emplace_back(m.captured(1)[0], m.captured(2).replace(white, QStringLiteral(" ")).trimmed());
    }
    QString lead = remove_marker(first_a >= 0 ? section.left(first_a) : section).trimmed();
    const std::optional<QString> found_title = title_line(section);
    if (found_title) {
      const int at = lead.indexOf(remove_marker(*found_title));
      if (at >= 0) lead.remove(at, remove_marker(*found_title).size());
      lead = lead.trimmed();
    }
    QString built = lead + QLatin1Char(' ');
    for (QChar letter : order)
      for (const auto& [label, text] : parts)
        if (label == letter) built += text + QLatin1Char(' ');
    built = collapse_white(built).trimmed();
    if (!answer) built += kMissingAnswer;
    QString out =
        (found_title ? remove_marker(*found_title) + QLatin1Char('\n') : QString()) + built + QLatin1Char('\n');
    if (!footnote.isEmpty()) out += footnote + QLatin1Char('\n');
    return remove_blank_lines_before_footnotes(remove_marker(out));
  }

  QString four_part_order(QString section, const std::optional<QString>& title) const {
    const std::optional<QChar> answer = order_answer(section);
    // Without an answer the parts keep the printed order, and the item gets the notice.
    const QString order = answer ? order_letters(*answer, true) : QStringLiteral("BCD");
    const QString footnote = take_footnote(section);
    section = normalise_order(section);
    static const QRegularExpression part_re(QStringLiteral("\\(([A-D])\\)([\\s\\S]*?)(?=\\([A-D]\\)|$(?![\\s\\S]))"));
    std::map<QChar, QString> parts;
    auto it = part_re.globalMatch(section);
    while (it.hasNext()) {
      const auto m = it.next();
      parts.try_emplace(m.captured(1)[0], m.captured(2).trimmed());
    }
    const std::optional<QString> found_title = title_line(section);
    const int first_a = section.indexOf(QStringLiteral("(A)"));
    QString lead;
    if (found_title) {
      const int start = section.indexOf(*found_title) + found_title->size();
      lead = section.mid(start, first_a >= start ? first_a - start : -1).trimmed();
    }
    QStringList lines;
    if (found_title) lines << remove_marker(*found_title) << lead;
    lines << QStringLiteral("(A) ") + parts[QLatin1Char('A')];
    for (QChar letter : order) lines << QStringLiteral("(%1) ").arg(letter) + parts[letter];
    QString out = lines.join(QLatin1Char('\n'));
    for (const QString& l : QStringList{QStringLiteral("(a)"), QStringLiteral("(b)"), QStringLiteral("(c)"),
                                        QStringLiteral("(d)"), QStringLiteral("(e)")})
      out.remove(l);
    for (const char* label : {"(A) ", "(B) ", "(C) ", "(D) "}) out.remove(QString::fromUtf8(label));
    out = collapse_blank_lines(out);
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    out.replace(spaces, QStringLiteral(" "));
    if (!answer) out += kMissingAnswer;
    out += QStringLiteral("\n\n") + footnote;
    (void)title;
    return remove_blank_lines_before_footnotes(remove_marker(out)) + QLatin1Char('\n');
  }

 private:
  AnswerFillSettings settings_;
  QRegularExpression opening_re_, title_re_;
};

QString final_cleanup(const QString& joined, const AnswerFillSettings& settings) {
  QStringList lines = joined.split(QLatin1Char('\n'));
  for (QString& l : lines) l = l.trimmed();
  QString text = lines.join(QLatin1Char('\n'));
  text.replace(QStringLiteral("*"), QStringLiteral("\n*"));
  text.replace(QStringLiteral("*\n*"), QStringLiteral("**"));
  text.replace(QStringLiteral("**\n*"), QStringLiteral("***"));
  text.replace(QStringLiteral("\n\n*"), QStringLiteral("\n*"));
  text.replace(QStringLiteral("\n**"), QStringLiteral(" **"));
  QStringList stems = settings.unwanted_prefixes;
  stems << settings.unwanted_phrases;
  static const QStringList dropped_starts{QStringLiteral("정답"), QStringLiteral("*"), QStringLiteral("①"),
                                          QStringLiteral("②"),    QStringLiteral("③"), QStringLiteral("④"),
                                          QStringLiteral("⑤")};
  QStringList kept;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (starts_with_any_ci_after_space(line, stems)) continue;
    if (line.contains(QLatin1Char('>'))) continue;
    const QString t = line.trimmed();
    // The notice of a missing answer starts with "정답" too, but it is ours and must reach the user.
    if (t == missing_answer_line()) {
      kept << line;
      continue;
    }
    if (std::any_of(dropped_starts.begin(), dropped_starts.end(), [&](const QString& s) { return t.startsWith(s); }))
      continue;
    kept << line;
  }
  return kept.join(QLatin1Char('\n'));
}

}  // namespace

QString answer_fill_usage_text() {
  return QStringLiteral(
      "[사용방법] \n현재 지원되는 유형: 빈칸추론, 순서, 삽입, 어법, 어휘 \n사용법: 문제 하단에 정답을 아래와 같은 형식으로 적어주세요.\n"
      "ex) 정답 3\n\n\"어법/어휘\" 유형의 경우 정답 아래에 \"기존단어 > 바꿀단어\" 형태로 적어주세요.\nex) 정답 3\ncold > hot\n\n"
      "주의사항 : 빈칸추론의 경우 지문에 \"___\" (언더바 3개 이상) 혹은\n \"    \" (공백 4칸 이상)이 있어야 빈칸으로 인식합니다. "
      "(따옴표는 제외)\n");
}

EditOutcome fill_answers(const QString& text, const AnswerFillSettings& given) {
  // Some PDF viewers hand Korean over decomposed (NFD): "정답", the stems, the triggers and the
  // lists are compared with the composed form of the text, and the composed text is written back.
  const auto composed = [](const QString& t) { return t.normalized(QString::NormalizationForm_C); };
  AnswerFillSettings settings = given;
  settings.exception_text = composed(settings.exception_text);
  settings.title_triggers = composed(settings.title_triggers);
  for (QString& p : settings.unwanted_prefixes) p = composed(p);
  for (QString& p : settings.unwanted_phrases) p = composed(p);
  // A copy that keeps the page's layout runs the columns side by side on each line: its items
  // cannot be told apart, and nothing is filled.
  if (columns_side_by_side(composed(text).split(QLatin1Char('\n'))))
    return EditOutcome::box(EditOutcome::Kind::Warning, QStringLiteral("경고"), kSideBySideWarning);
  Filler filler(settings);
  // A copy that mixes the columns, a line or a paragraph of each in turn, has lost the paper's
  // order: nothing is filled.
  if (filler.columns_mixed(composed(text)))
    return EditOutcome::box(EditOutcome::Kind::Warning, QStringLiteral("경고"), kMixedColumnsWarning);
  const QString pasted = filler.clean(composed(text));
  const QString whole = filler.normalise(pasted);
  const QStringList sections = filler.sections(whole);
  // Normalising only adds line breaks before ①-⑤, so the sections of the text as pasted are the same
  // ones, in the same order, unless a user's trigger itself starts with one of them.
  const QStringList pasted_sections = filler.sections(pasted);
  const bool paired = pasted_sections.size() == sections.size();
  QString result;
  for (int i = 0; i < sections.size(); ++i) {
    QString warning;
    const bool inline_marks = paired && marks_inside_a_line(pasted_sections[i]);
    const bool marked_item = has(sections[i], "어법") || has(sections[i], "낱말");
    const bool letter_marks = paired && letter_marks_inside_a_line(pasted_sections[i], marked_item);
    const auto part = filler.work(sections[i], i == sections.size() - 1, whole, inline_marks, letter_marks, warning);
    if (!part) {
      // The line that made the item: the teacher finds it in the box. A title left alone on its
      // line was cut off by the line below it, which opened another item: that line is named.
      const QString alone = remove_marker(sections[i]).trimmed();
      const bool cut_off = warning == kUntitledWarning && !alone.contains(QLatin1Char('\n')) && i + 2 < sections.size();
      const QString culprit = remove_marker(sections[cut_off ? i + 2 : i]).section(QLatin1Char('\n'), 0, 0).trimmed();
      if (!culprit.isEmpty()) warning += QStringLiteral("\n\n문제가 된 줄: %1").arg(culprit);
      return EditOutcome::box(EditOutcome::Kind::Warning, QStringLiteral("경고"), warning);
    }
    result += *part;
  }
  result = final_cleanup(result.trimmed(), settings);
  if (result.isEmpty()) return {};
  return EditOutcome::replace(result);
}

}  // namespace kestrin::intake
