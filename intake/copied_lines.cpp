#include "intake/copied_lines.hpp"

#include <QRegularExpression>
#include <QSet>
#include <set>

#include "intake/line_end_hyphens.hpp"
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

enum class Role { Blank, Title, Stem, Option, Answer, Footnote, Correction, Label, Header, Arrow, Text };

// An option header: labels alone, "(A)", "(A) (B)", "(A) (B) (C)".
bool is_label_only(const QString& line) {
  static const QRegularExpression re(QStringLiteral("^(?:\\([A-E]\\)\\s*)+$"));
  return re.match(line).hasMatch();
}

// What a line is, on its own.
Role role_of(const QString& line, const TitleTest& is_title) {
  if (line.isEmpty()) return Role::Blank;
  // "① nervous → relieved" is an option; "① cold > hot" a correction.
  if (kCircledStarts.contains(line[0]))
    return line.contains(QLatin1Char('>')) && !line.contains(QStringLiteral("→")) ? Role::Correction : Role::Option;
  if (is_title(line)) return Role::Title;
  if (line.contains(QStringLiteral("정답"))) return Role::Answer;
  if (line.startsWith(QLatin1Char('*'))) return Role::Footnote;
  if (is_arrow_line(line)) return Role::Arrow;
  if (holds_arrow(line)) return Role::Correction;
  if (is_label_only(line)) return Role::Header;
  if (starts_with_label(line)) return Role::Label;
  if (is_stem_line(line, {})) return Role::Stem;
  // A set's question as printed, "43. 주어진 글 (A)에 …", even when its stem wraps.
  static const QRegularExpression numbered(QStringLiteral("^\\d{1,2}\\.\\s"));
  if (numbered.match(line).hasMatch() && holds_hangul(line)) return Role::Stem;
  return Role::Text;
}

bool starts_lower(const QString& line) { return !line.isEmpty() && line[0].isLower(); }
bool starts_digit(const QString& line) { return !line.isEmpty() && line[0].isDigit(); }

// "tag-" at the end of a line before "ging": a word split by a hyphen.
bool hyphen_split(const QString& prev, const QString& next) {
  return prev.size() >= 2 && (prev.endsWith(QLatin1Char('-')) || prev.endsWith(QChar(0x00AD))) &&
         prev[prev.size() - 2].isLetterOrNumber() && !next.isEmpty() && next[0].isLetter();
}

// The text's words as written, hyphenated ones whole: the evidence for keeping a hyphen.
QSet<QString> words_of(const QStringList& lines) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}][\\p{L}'\\-]*"));
  QSet<QString> out;
  for (const QString& line : lines)
    for (auto it = word.globalMatch(line); it.hasNext();) out.insert(it.next().captured(0).toLower());
  return out;
}

// A stem is whole when it ends as a question or an instruction does.
bool stem_complete(const QString& line) {
  const QString t = line.trimmed();
  return t.endsWith(QLatin1Char('?')) || t.endsWith(QStringLiteral("시오.")) || t.endsWith(QStringLiteral("시오"));
}

// Whether the lines show the breaks of a viewer's copy.
bool shows_viewer_breaks(const QStringList& lines, const std::vector<Role>& roles) {
  qsizetype longest = 0;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (roles[i] == Role::Text) longest = std::max(longest, lines[i].size());
  // Each line against the line above it, blank lines aside: some viewers put one between all lines.
  qsizetype above = -1;
  for (qsizetype i = 0; i < lines.size(); above = roles[i] == Role::Blank ? above : i, ++i) {
    if (above < 0 || roles[i] != Role::Text) continue;
    const QString &prev = lines[above], &next = lines[i];
    const Role before = roles[above];
    if ((before == Role::Text || before == Role::Option || before == Role::Label) && hyphen_split(prev, next))
      return true;
    if (before == Role::Text && !ends_sentence(prev) && (starts_lower(next) || next.startsWith(QLatin1Char('_'))))
      return true;
    if (before == Role::Option && starts_lower(next)) return true;
    // A full line going on with a figure: "… a trip of" / "18.5 hours …". A short line going on
    // with one is a list ("Prizes" / "1st place: a 3D printer").
    if (before == Role::Text && !ends_sentence(prev) && starts_digit(next) && prev.size() >= 30 &&
        prev.size() * 10 >= longest * 7)
      return true;
  }
  return false;
}

}  // namespace

bool is_stem_line(const QString& line, const QStringList& stems) {
  if (starts_with_any_ci_after_space(line, stems)) return true;
  const QString t = line.trimmed();
  if (t.isEmpty() || kCircledStarts.contains(t[0]) || t.contains(QStringLiteral("정답")) || !holds_hangul(t))
    return false;
  return t.endsWith(QLatin1Char('?')) || t.endsWith(QStringLiteral("시오."));
}

QStringList exam_stems(const QStringList& phrases) {
  QStringList out{
      // Each kind's stem, whole.
      QStringLiteral("다음 글의 목적으로 가장 적절한 것은?"),
      QStringLiteral("다음 글에서 필자가 주장하는 바로 가장 적절한 것은?"),
      QStringLiteral("다음 글의 요지로 가장 적절한 것은?"),
      QStringLiteral("다음 글의 주제로 가장 적절한 것은?"),
      QStringLiteral("다음 글의 제목으로 가장 적절한 것은?"),
      QStringLiteral("다음 도표의 내용과 일치하지 않는 것은?"),
      QStringLiteral("다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?"),
      QStringLiteral("다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임으로 적절하지 않은 것은?"),
      QStringLiteral("다음 빈칸에 들어갈 말로 가장 적절한 것은?"),
      QStringLiteral("다음 글에서 전체 흐름과 관계 없는 문장은?"),
      QStringLiteral("주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오."),
      QStringLiteral("글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오."),
      QStringLiteral("다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?"),
      QStringLiteral("다음 글을 읽고, 물음에 답하시오."),
      QStringLiteral("윗글의 제목으로 가장 적절한 것은?"),
      QStringLiteral("밑줄 친 (a)~(e) 중에서 문맥상 낱말의 쓰임이 적절하지 않은 것은?"),
      QStringLiteral("주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?"),
      QStringLiteral("밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?"),
      QStringLiteral("윗글에 관한 내용으로 적절하지 않은 것은?"),
      // After the name in a title.
      QStringLiteral("에 관한 다음 글의 내용과 일치하지 않는 것은?"),
      QStringLiteral("에 관한 다음 글의 내용과 일치하는 것은?"),
      QStringLiteral("에 관한 다음 안내문의 내용과 일치하지 않는 것은?"),
      QStringLiteral("에 관한 다음 안내문의 내용과 일치하는 것은?"),
      // The endings the stems of a kind share, whatever stands before them.
      QStringLiteral("가장 적절한 것은?"),
      QStringLiteral("적절하지 않은 것은?"),
      QStringLiteral("가장 적절한 것을 고르시오."),
      QStringLiteral("가장 적절한 곳을 고르시오."),
      QStringLiteral("틀린 것은?"),
      QStringLiteral("다른 것은?"),
      QStringLiteral("관계 없는 문장은?")};
  for (const QString& p : phrases) {
    const QString t = p.trimmed();
    if (t.isEmpty()) continue;
    out << (t.endsWith(QLatin1Char('?')) ? t : t + QLatin1Char('?'));
  }
  return out;
}

namespace {

// A stem with its spaces taken out, and where they stood.
struct CompactStem {
  QString text;
  std::vector<bool> space_before;  // for each character of `text`
  bool particle;                   // follows a title's name without a space
};

CompactStem compact_stem(const QString& stem) {
  CompactStem out{{}, {}, stem.startsWith(QStringLiteral("에 "))};
  bool space = false;
  for (QChar c : stem) {
    if (c.isSpace()) {
      space = true;
      continue;
    }
    out.text += c;
    out.space_before.push_back(space && out.text.size() > 1);
    space = false;
  }
  return out;
}

}  // namespace

QStringList join_wrapped_stems(const QStringList& lines, const QStringList& stems, const TitleTest& is_title) {
  std::vector<CompactStem> catalogue;
  for (const QString& s : stems) catalogue.push_back(compact_stem(s));
  static const QRegularExpression numbered(QStringLiteral("^\\d{1,2}\\.(?:\\s|$)"));
  static const QRegularExpression white(QStringLiteral("\\s+"));
  const auto opens_stem = [&](const QString& t) {
    return !t.isEmpty() && !kCircledStarts.contains(t[0]) && !t.contains(QStringLiteral("정답")) &&
           (holds_hangul(t) || numbered.match(t).hasMatch()) && !stem_complete(t);
  };
  const auto goes_on = [&](const QString& t) {
    return !kCircledStarts.contains(t[0]) && !t.contains(QStringLiteral("정답")) && holds_hangul(t) && !is_title(t);
  };
  QStringList out;
  const qsizetype n = lines.size();
  for (qsizetype i = 0; i < n;) {
    const QString first = lines[i].trimmed();
    if (!opens_stem(first)) {
      out << lines[i++];
      continue;
    }
    // The next lines that may go on with the stem, blank lines aside.
    std::vector<qsizetype> parts{i};
    QString compact = QString(first).remove(white);
    std::vector<qsizetype> starts{0};
    bool joined = false;
    for (qsizetype j = i + 1; j < n && parts.size() < 4 && !joined; ++j) {
      const QString t = lines[j].trimmed();
      if (t.isEmpty()) continue;
      if (!goes_on(t)) break;
      parts.push_back(j);
      starts.push_back(compact.size());
      compact += QString(t).remove(white);
      for (const CompactStem& stem : catalogue) {
        if (!compact.endsWith(stem.text)) continue;
        const qsizetype at = compact.size() - stem.text.size();
        // The stem starts on the first line, or a particle's stem starts the second one.
        if (!(at < starts[1] || (stem.particle && at == starts[1]))) continue;
        QString line = first;
        for (std::size_t k = 1; k < parts.size(); ++k) {
          const qsizetype p = starts[k];
          const bool space = p < at || (p == at && !stem.particle) || (p > at && stem.space_before[p - at]);
          if (space) line += QLatin1Char(' ');
          line += lines[parts[k]].trimmed();
        }
        out << line;
        i = j + 1;
        joined = true;
        break;
      }
      // A line that ends as a stem does ends the search.
      if (!joined && stem_complete(t)) break;
    }
    if (!joined) out << lines[i++];
  }
  return out;
}

bool columns_side_by_side(const QStringList& lines) {
  // A run of three spaces or more between texts, well into the line: where it ends, a column may
  // start. A notice's aligned label ("Fee:      $10") is no column.
  static const QRegularExpression gap(QStringLiteral("(?<=\\S) {3,}(?=\\S)"));
  std::map<qsizetype, int> starts;  // lines with a run ending in that column
  int written = 0;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    ++written;
    std::set<qsizetype> here;
    for (auto it = gap.globalMatch(line); it.hasNext();) {
      const auto m = it.next();
      if (m.capturedEnd() >= 30 && line[m.capturedStart() - 1] != QLatin1Char(':')) here.insert(m.capturedEnd());
    }
    for (qsizetype column : here) ++starts[column];
  }
  // A column starts in the same place, give or take two characters, on a good part of the lines.
  int most = 0;
  for (const auto& [column, count] : starts) {
    int near = 0;
    for (auto it = starts.lower_bound(column - 2); it != starts.end() && it->first <= column + 2; ++it)
      near += it->second;
    most = std::max(most, near);
  }
  return most >= 5 && most * 5 >= written;
}

MixedColumns mixed_columns(const QStringList& lines, const TitleTest& is_title) {
  MixedColumns out;
  static const QRegularExpression number(QStringLiteral("^\\[?\\s*(\\d{1,2})(?![0-9])"));
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  int last_item = -1;          // the number of the last numbered title
  bool item_empty = false;     // nothing of that item's own since its title: no passage, no option
  int last_mark = 0;           // the last option's mark (1-5) since the item's title or a question's stem
  bool open_sentence = false;  // the last line of English text stops mid-sentence
  int foreign_lines = 0;       // the lines of another item after it
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    const Role role = role_of(line, is_title);
    if (role == Role::Title) {
      // "[문제]" above a numbered title is the teacher's marker, no item of its own.
      if (const auto m = number.match(line); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (last_item >= 0 && item_empty) ++out.items_empty;
        if (n < last_item) ++out.items_back;
        last_item = n;
        item_empty = true;
      }
      last_mark = 0;
    } else if (role == Role::Stem || role == Role::Label || role == Role::Header) {
      // A set's questions ("41. …", "문제2) …") each have their options, so has a summary's header.
      last_mark = 0;
    }
    if (role != Role::Title && (role == Role::Option || !holds_hangul(line))) item_empty = false;
    if (role == Role::Option) {
      const int mark = static_cast<int>(kCircledStarts.indexOf(line[0])) + 1;
      if (mark <= last_mark) ++out.options_back;
      last_mark = mark;
    }
    // A sentence goes on after Korean lines or a title: they are another item's, set in another
    // column.
    const bool foreign = holds_hangul(line) || role == Role::Title;
    if (open_sentence && foreign) {
      ++foreign_lines;
      continue;
    }
    if (open_sentence && foreign_lines > 0 && line[0].unicode() < 0x80 && line[0].isLower()) ++out.sentences_resumed;
    open_sentence = role == Role::Text && !foreign && line.contains(latin) && !ends_sentence(line);
    foreign_lines = 0;
  }
  return out;
}

QStringList drop_page_furniture(const QStringList& lines, const TitleTest& is_title) {
  static const QRegularExpression header(QStringLiteral("^(?:\\d{1,2}\\s*)?영어\\s*영역(?:\\s*\\d{1,2})?$"));
  // The paper's heading on every page: "2026학년도 9월 고3 전국연합학력평가 문제지", short or long.
  static const QRegularExpression heading(
      QStringLiteral("^(?:\\d{4}\\s*학년도\\s.*(?:학력평가|모의평가|수학능력시험|문제지)|제\\s*\\d\\s*교시(?:\\s*영어\\s*영역)?$)"));
  static const QRegularExpression page_number(QStringLiteral("^\\d{1,2}$"));
  // "정답" with no answer after it on its line: the answer stands on the next line.
  static const QRegularExpression open_answer(QStringLiteral("정답[^①②③④⑤1-5]*$"));
  QStringList out;
  QString before;  // the last line that is not blank
  bool in_closing = false;  // inside the listening section's closing line, as it wraps
  // The listening section (items 1 to 17, its instruction line, its tables) is no reading item:
  // it goes up to its closing line or to the line that opens 18.
  static const QRegularExpression listening_start(
      QStringLiteral("^(?:1\\s*번부터\\s*17\\s*번까지|1\\s*\\.\\s*다음을\\s*듣고)"));
  static const QRegularExpression eighteen(QStringLiteral("^18(?![0-9])"));
  bool in_listening = false;
  for (const QString& line : lines) {
    const QString t = line.trimmed();
    if (!in_listening && listening_start.match(t).hasMatch()) in_listening = true;
    if (in_listening) {
      if (t.startsWith(QStringLiteral("이제 듣기 문제는"))) {
        in_listening = false;
      } else if (eighteen.match(t).hasMatch() && is_title(t)) {
        in_listening = false;
      } else {
        continue;
      }
    }
    if (in_closing) {
      if (t.isEmpty()) continue;
      in_closing = !t.endsWith(QLatin1Char('.'));
      continue;
    }
    if (t.startsWith(QStringLiteral("이제 듣기 문제는"))) {
      in_closing = !t.endsWith(QStringLiteral("바랍니다."));
      continue;
    }
    const bool copyright = t.contains(QStringLiteral("저작권")) || t.startsWith(QStringLiteral("Copyright")) ||
                           t.startsWith(QChar(0x00A9));
    const bool number =
        page_number.match(t).hasMatch() && t.toInt() < 18 && !open_answer.match(before).hasMatch() && !is_title(t);
    if (!t.isEmpty()) before = t;
    if (header.match(t).hasMatch() || heading.match(t).hasMatch() || copyright || number) continue;
    out << line;
  }
  return out;
}

std::map<int, QChar> take_answer_table(QStringList& lines) {
  // A table's line holds only its header, item numbers and answers, a pair possibly broken over
  // the line end.
  static const QRegularExpression token_line(QStringLiteral(
      "^(?:(?:정답표|빠른\\s*정답|정답)\\s*[:：]?)?(?:[\\s,]*(?:\\(?\\d{1,2}\\)?\\s*(?:번)?\\s*[.:)]?|[①②③④⑤]))*\\s*$"));
  static const QRegularExpression header(QStringLiteral("^[\\[<(]?(?:정답표|빠른\\s*정답|정답)[\\]>)]?\\s*[:：]?$"));
  static const QRegularExpression pair_re(
      QStringLiteral("\\(?(\\d{1,2})\\)?\\s*(?:번)?\\s*[.:)]?\\s*([①②③④⑤]|(?<![0-9])[1-5](?![0-9]))"));
  qsizetype first = lines.size();
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString t = lines[i].trimmed();
    if (t.isEmpty() || token_line.match(t).hasMatch()) {
      first = i;
      continue;
    }
    if (header.match(t).hasMatch() && first < lines.size()) first = i;
    break;
  }
  QStringList rows;
  for (qsizetype i = first; i < lines.size(); ++i) rows << lines[i].trimmed();
  QString joined = rows.join(QLatin1Char(' '));
  static const QRegularExpression heads(QStringLiteral("정답표|빠른\\s*정답|정답|[\\[\\]<>:：]"));
  joined.replace(heads, QStringLiteral(" "));
  std::map<int, QChar> answers;
  static const QRegularExpression whole(QStringLiteral("^(?:[\\s,]*\\(?\\d{1,2}\\)?\\s*(?:번)?\\s*[.:)]?\\s*(?:[①②③④⑤]|[1-5](?![0-9])))*[\\s,]*$"));
  if (!whole.match(joined).hasMatch()) return {};
  for (auto it = pair_re.globalMatch(joined); it.hasNext();) {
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

QString join_broken_slots(const QString& text) {
  // Blank lines between the parts are a column break.
  static const QRegularExpression open_end(QStringLiteral("\\([ \\t]*(?:\\n[ \\t]*)+([①②③④⑤])[ \\t]*\\)"));
  static const QRegularExpression close_start(QStringLiteral("\\([ \\t]*([①②③④⑤])[ \\t]*(?:\\n[ \\t]*)+\\)"));
  // A label inside a sentence ("value (" / "A) more"), as a summary sentence holds them.
  static const QRegularExpression label(QStringLiteral("\\([ \\t]*\\n[ \\t]*([A-Ea-e])\\)|\\(([A-Ea-e])[ \\t]*\\n[ \\t]*\\)"));
  QString out = text;
  out.replace(open_end, QStringLiteral("( \\1 )"));
  out.replace(close_start, QStringLiteral("( \\1 )"));
  out.replace(label, QStringLiteral("(\\1\\2)"));
  return out;
}

namespace {

// A line joined to its paragraph in place: a paragraph of many lines grows in linear time.
void append_to(QString& paragraph, QStringView joiner, QStringView text, TidyWork* work) {
  paragraph.append(joiner);
  paragraph.append(text);
  if (work) work->characters_written += joiner.size() + text.size();
}

// An item's reach, from its title to the next, and its text.
struct Reach {
  qsizetype start, end;
  QString text;
};

struct ReadLines {
  std::vector<Role> roles;
  std::vector<Reach> items;
};

// Every line's role, and each item's reach and kind, which its stem tells: the kind says what its
// marks are. A chart item's ①-⑤ mark statements inside its passage, wherever a line starts; a
// summary's "(A)" and "(B)" stand inside its sentence, wherever it wraps.
ReadLines read_lines(const QStringList& lines, const TitleTest& is_title) {
  ReadLines out;
  std::vector<Role>& roles = out.roles;
  roles.reserve(lines.size());
  for (const QString& line : lines) roles.push_back(role_of(line, is_title));
  const qsizetype n = lines.size();
  for (qsizetype start = 0; start < n;) {
    qsizetype end = start + 1;
    while (end < n && roles[end] != Role::Title) ++end;
    QString item;
    for (qsizetype i = start; i < end; ++i) item += lines[i] + QLatin1Char('\n');
    out.items.push_back({start, end, item});
    start = end;
  }
  for (const Reach& item : out.items) {
    const bool chart = item.text.contains(QStringLiteral("도표"));
    const bool summary = item.text.contains(QStringLiteral("요약"));
    for (qsizetype i = item.start; i < item.end; ++i) {
      // A statement is in the passage's language; options in Korean stay options.
      if (chart && roles[i] == Role::Option && !holds_hangul(lines[i])) roles[i] = Role::Text;
      if (summary && roles[i] == Role::Label) roles[i] = Role::Text;
    }
  }
  return out;
}

}  // namespace

QStringList tidy_paper_lines(const QStringList& copied, const TitleTest& is_title, TidyWork* work) {
  if (!shows_viewer_breaks(copied, read_lines(copied, is_title).roles)) return copied;
  // A justified line's stretched spaces between words are one space; a blank's run of four and
  // more stays.
  static const QRegularExpression stretched(QStringLiteral("(?<=\\S) {2,3}(?=\\S)"));
  QStringList lines = copied;
  for (QString& line : lines) line.replace(stretched, QStringLiteral(" "));
  const ReadLines read = read_lines(lines, is_title);
  const std::vector<Role>& roles = read.roles;
  const std::vector<Reach>& items = read.items;
  const qsizetype n = lines.size();
  const QSet<QString> words = words_of(lines);

  // What an item needs of its paragraphs: an insertion item's given sentence is a paragraph of its
  // own, so is a summary item's sentence.
  std::vector<bool> break_before(n, false);
  for (const Reach& reach : items) {
    const qsizetype start = reach.start, end = reach.end;
    const QString& item = reach.text;
    // A notice's heading repeats the name its title gives before "에 관한": a line of its own.
    static const QRegularExpression named(QStringLiteral("^\\d{1,2}\\.\\s*(.+?)\\s*에 관한"));
    if (const auto m = named.match(lines[start].trimmed()); m.hasMatch()) {
      for (qsizetype i = start + 1; i < end; ++i) {
        if (roles[i] != Role::Text || lines[i].trimmed() != m.captured(1)) continue;
        break_before[i] = true;
        qsizetype next = i + 1;
        while (next < end && roles[next] == Role::Blank) ++next;
        if (next < end) break_before[next] = true;
        break;
      }
    }
    static const QRegularExpression slot(QStringLiteral("\\( ?①"));
    if (item.contains(slot)) {
      // The given sentence: the first passage text, up to the first line that ends a sentence (a
      // box of its own between blank lines, or run on to the passage).
      for (qsizetype i = start; i < end; ++i) {
        // Korean lines here are the stem as it wraps.
        if (roles[i] != Role::Text || holds_hangul(lines[i])) continue;
        qsizetype j = i;
        while (j < end && (roles[j] == Role::Text || roles[j] == Role::Blank) && !ends_sentence(lines[j])) ++j;
        qsizetype next = j + 1;
        while (next < end && roles[next] == Role::Blank) ++next;
        if (next < end) break_before[next] = true;
        break;
      }
    }
    if (item.contains(QStringLiteral("요약"))) {
      for (qsizetype i = start; i < end; ++i) {
        if (roles[i] != Role::Text || !lines[i].contains(QStringLiteral("(A)"))) continue;
        // The sentence begins at the start of a line, after the line that ends the passage.
        qsizetype s = i;
        while (s > start) {
          qsizetype p = s - 1;
          while (p > start && roles[p] == Role::Blank) --p;
          if (roles[p] != Role::Text || ends_sentence(lines[p])) break;
          s = p;
        }
        break_before[s] = true;
        break;
      }
    }
  }

  QStringList out;
  std::vector<Role> out_roles;
  int stem_lines = 0;  // lines joined into the stem that is still open
  for (qsizetype i = 0; i < n; ++i) {
    const QString& line = lines[i];
    Role role = roles[i];
    if (role == Role::Blank) continue;
    const Role last = out_roles.empty() ? Role::Blank : out_roles.back();
    // A title or stem that has not ended takes the Korean lines that end it (up to three).
    const bool open_stem = (last == Role::Title || last == Role::Stem) && holds_hangul(out.back()) &&
                           !stem_complete(out.back()) && stem_lines < 3;
    if (open_stem && (role == Role::Text || role == Role::Stem) && holds_hangul(line)) {
      bool ends_within = false;
      for (qsizetype j = i; j < n && j < i + 3 - stem_lines; ++j) {
        if (roles[j] == Role::Blank) continue;
        if (roles[j] != Role::Text && roles[j] != Role::Stem) break;
        if (stem_complete(lines[j])) {
          ends_within = true;
          break;
        }
      }
      if (ends_within) {
        append_to(out.back(), QStringLiteral(" "), line, work);
        ++stem_lines;
        continue;
      }
    }
    // A stem below a title that gave only the number.
    if ((last == Role::Title || last == Role::Stem) && role == Role::Text && holds_hangul(line) &&
        !holds_hangul(out.back())) {
      role = Role::Stem;
    }
    if (role == Role::Title || role == Role::Stem) stem_lines = 0;
    bool join = false;
    if (role == Role::Text && !break_before[i]) {
      if (last == Role::Text || last == Role::Label || last == Role::Option) join = true;
    }
    // An option header split over two lines: "(A)" / "(B)".
    if (role == Role::Header && last == Role::Header) join = true;
    if (!join) {
      out << line;
      out_roles.push_back(role);
      continue;
    }
    QString& prev = out.back();
    if (hyphen_split(prev, line)) {
      // The split word is the paragraph's last one: only it meets the line.
      const qsizetype cut = prev.lastIndexOf(QLatin1Char(' ')) + 1;
      const QString joined = join_split_word(prev.mid(cut), line, words);
      prev.truncate(cut);
      append_to(prev, {}, joined, work);
    } else {
      append_to(prev, QStringLiteral(" "), line, work);
    }
  }
  return out;
}

}  // namespace kestrin::intake
