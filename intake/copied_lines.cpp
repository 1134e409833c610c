#include "intake/copied_lines.hpp"

#include <QRegularExpression>
#include <QSet>
#include <set>

#include "intake/text_util.hpp"

namespace kestrin::intake {

namespace {

const QString kCircledStarts = QStringLiteral("①②③④⑤");

bool holds_hangul(const QString& s) { return std::any_of(s.begin(), s.end(), is_hangul_syllable); }

// A line that ends its sentence: ".", "!" or "?" last, closing quotes and brackets aside.
bool ends_sentence(const QString& line) {
  static const QString closers = QStringLiteral("\"')]}”’»");
  int i = static_cast<int>(line.size()) - 1;
  while (i >= 0 && closers.contains(line[i])) --i;
  return i >= 0 && (line[i] == QLatin1Char('.') || line[i] == QLatin1Char('!') || line[i] == QLatin1Char('?'));
}

bool starts_with_label(const QString& line) {
  static const QRegularExpression re(QStringLiteral("^(?:\\([A-E]\\)|문제[12]\\))"));
  return re.match(line).hasMatch();
}

bool is_arrow_line(const QString& line) {
  static const QRegularExpression re(QStringLiteral("^[↓⇩⬇▼→⇒]+$"));
  return re.match(line).hasMatch();
}

bool holds_arrow(const QString& line) { return line.contains(QStringLiteral("→")) || line.contains(QLatin1Char('>')); }

enum class Role { Blank, Closed, Option, Text };

// What a line is to the join. Closed lines are never joined with a neighbour: titles, stems,
// answer lines, footnotes, correction and arrow lines, lone labels.
Role role_of(const QString& line, const TitleTest& is_title) {
  if (line.isEmpty()) return Role::Blank;
  if (kCircledStarts.contains(line[0])) return holds_arrow(line) ? Role::Closed : Role::Option;
  if (line.contains(QStringLiteral("정답")) || line.startsWith(QLatin1Char('*')) || is_arrow_line(line) ||
      holds_arrow(line) || is_title(line) || is_stem_line(line, {}))
    return Role::Closed;
  if (starts_with_label(line)) {
    static const QRegularExpression lone(QStringLiteral("^(?:\\([A-E]\\)|문제[12]\\))\\s*$"));
    return lone.match(line).hasMatch() ? Role::Closed : Role::Text;
  }
  return Role::Text;
}

// Lines that may go onto the line before them: plain text, not opening a label or a title.
bool may_continue(const QString& line, Role role) { return role == Role::Text && !starts_with_label(line); }

bool starts_lower(const QString& line) { return !line.isEmpty() && line[0].isLower(); }
bool starts_digit(const QString& line) { return !line.isEmpty() && line[0].isDigit(); }

// "tag-" at the end of a line before "ging": a word split by a hyphen.
bool hyphen_split(const QString& prev, const QString& next) {
  return prev.size() >= 2 && (prev.endsWith(QLatin1Char('-')) || prev.endsWith(QChar(0x00AD))) &&
         prev[prev.size() - 2].isLetter() && starts_lower(next);
}

// Short, without a sentence end: what the split's automatic rule would take for a passage number.
bool reads_as_number_line(const QString& line) { return word_count(line) < 10 && !ends_sentence(line); }

QString first_word(const QString& line) {
  static const QRegularExpression word(QStringLiteral("^[\\p{L}']+"));
  return word.match(line).captured(0);
}

// The text's words as written, hyphenated ones whole: the evidence for keeping a hyphen.
QSet<QString> words_of(const QStringList& lines) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}][\\p{L}'\\-]*"));
  QSet<QString> out;
  for (const QString& line : lines)
    for (auto it = word.globalMatch(line); it.hasNext();) out.insert(it.next().captured(0).toLower());
  return out;
}

// `prev` ends with a word split by a hyphen; `next` holds its rest.
QString join_split_word(const QString& prev, const QString& next, const QSet<QString>& words) {
  static const QSet<QString> compound_starts{
      QStringLiteral("self"), QStringLiteral("well"),  QStringLiteral("long"), QStringLiteral("short"),
      QStringLiteral("high"), QStringLiteral("low"),   QStringLiteral("non"),  QStringLiteral("full"),
      QStringLiteral("half"), QStringLiteral("ill"),   QStringLiteral("all"),  QStringLiteral("cross"),
      QStringLiteral("ever"), QStringLiteral("world"), QStringLiteral("so"),   QStringLiteral("one")};
  const bool soft = prev.endsWith(QChar(0x00AD));
  QString head = prev.chopped(1);
  static const QRegularExpression word_end(QStringLiteral("[\\p{L}]+$"));
  const QString fragment = word_end.match(head).captured(0).toLower();
  const QString hyphenated = fragment + QLatin1Char('-') + first_word(next).toLower();
  const bool keep = !soft && (compound_starts.contains(fragment) || words.contains(hyphenated));
  return head + (keep ? QStringLiteral("-") : QString()) + next;
}

}  // namespace

bool is_stem_line(const QString& line, const QStringList& stems) {
  if (starts_with_any_ci_after_space(line, stems)) return true;
  const QString t = line.trimmed();
  if (t.isEmpty() || kCircledStarts.contains(t[0]) || t.contains(QStringLiteral("정답")) || !holds_hangul(t))
    return false;
  return t.endsWith(QLatin1Char('?')) || t.endsWith(QStringLiteral("시오."));
}

QStringList drop_page_furniture(const QStringList& lines, const TitleTest& is_title) {
  static const QRegularExpression header(QStringLiteral("^(?:\\d{1,2}\\s*)?영어\\s*영역(?:\\s*\\d{1,2})?$"));
  static const QRegularExpression page_number(QStringLiteral("^\\d{1,2}$"));
  // "정답" with no answer after it on its line: the answer stands on the next line.
  static const QRegularExpression open_answer(QStringLiteral("정답[^①②③④⑤1-5]*$"));
  QStringList out;
  QString before;  // the last line that is not blank
  for (const QString& line : lines) {
    const QString t = line.trimmed();
    const bool copyright = t.contains(QStringLiteral("저작권")) || t.startsWith(QStringLiteral("Copyright")) ||
                           t.startsWith(QChar(0x00A9));
    const bool number =
        page_number.match(t).hasMatch() && t.toInt() < 18 && !open_answer.match(before).hasMatch() && !is_title(t);
    if (!t.isEmpty()) before = t;
    if (header.match(t).hasMatch() || copyright || number) continue;
    out << line;
  }
  return out;
}

std::map<int, QChar> take_answer_table(QStringList& lines) {
  static const QString pair = QStringLiteral("\\(?(\\d{1,2})\\)?\\s*(?:번)?\\s*[.:)]?\\s*([①②③④⑤]|[1-5](?![0-9]))");
  static const QRegularExpression row(
      QStringLiteral("^(?:(?:정답표|빠른\\s*정답|정답)\\s*[:：]?\\s*)?(?:%1[\\s,]*)+$").arg(pair));
  static const QRegularExpression header(QStringLiteral("^[\\[<(]?(?:정답표|빠른\\s*정답|정답)[\\]>)]?\\s*[:：]?$"));
  static const QRegularExpression pair_re(pair);
  qsizetype first = lines.size();
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString t = lines[i].trimmed();
    if (t.isEmpty() || row.match(t).hasMatch()) {
      first = i;
      continue;
    }
    if (header.match(t).hasMatch() && first < lines.size()) first = i;
    break;
  }
  std::map<int, QChar> answers;
  for (qsizetype i = first; i < lines.size(); ++i)
    for (auto it = pair_re.globalMatch(lines[i]); it.hasNext();) {
      const auto m = it.next();
      answers[m.captured(1).toInt()] = m.captured(2)[0];
    }
  std::set<int> items;
  for (const auto& [number, answer] : answers)
    items.insert(number >= 43 && number <= 45 ? 43 : number == 42 ? 41 : number);
  if (items.size() < 2) return {};
  lines.erase(lines.begin() + first, lines.end());
  return answers;
}

QStringList join_wrapped_lines(const QStringList& lines, const TitleTest& is_title) {
  std::vector<Role> roles;
  roles.reserve(lines.size());
  for (const QString& line : lines) roles.push_back(role_of(line, is_title));
  // The viewer's breaks show where an open sentence goes on with a lower-case word or a number on
  // the next line, or where a word is split by a hyphen.
  bool copied = false;
  for (qsizetype i = 1; i < lines.size() && !copied; ++i) {
    const QString &prev = lines[i - 1], &next = lines[i];
    if (!may_continue(next, roles[i])) continue;
    if (roles[i - 1] == Role::Text && !ends_sentence(prev) && (starts_lower(next) || starts_digit(next))) copied = true;
    if (roles[i - 1] == Role::Option && starts_lower(next)) copied = true;
    if ((roles[i - 1] == Role::Text || roles[i - 1] == Role::Option) && hyphen_split(prev, next)) copied = true;
  }
  if (!copied) return lines;
  const QSet<QString> words = words_of(lines);
  // With options numbered ①-⑤, a line starting with a digit is text: "3 million people" after a
  // sentence end starts the next sentence. A year or another number of two digits or more always is.
  const bool circled_options = std::any_of(roles.begin(), roles.end(), [](Role r) { return r == Role::Option; });
  static const QRegularExpression long_number(QStringLiteral("^[0-9]{2}"));
  QStringList out;
  Role last = Role::Blank;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    bool join = false;
    if (!out.isEmpty() && may_continue(line, roles[i])) {
      const QString& prev = out.back();
      if (last == Role::Text)
        join = !ends_sentence(prev) || hyphen_split(prev, line) ||
               (starts_digit(line) ? circled_options || line.contains(long_number) : reads_as_number_line(line));
      else if (last == Role::Option)
        join = starts_lower(line) || hyphen_split(prev, line);
    }
    if (!join) {
      out << line;
      last = roles[i];
      continue;
    }
    QString& prev = out.back();
    prev = hyphen_split(prev, line) ? join_split_word(prev, line, words) : prev + QLatin1Char(' ') + line;
  }
  return out;
}

}  // namespace kestrin::intake
