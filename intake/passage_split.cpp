/*
 * Cuts pasted exam text into rows of an id and a passage. prepare_lines cleans and filters the
 * text, split_passages then picks one test for what counts as a number line, and the branch of the
 * chosen mode walks the lines with that test. The branches differ in how they gather the lines
 * below a number line: all together, one by one, or in groups by word count. Lines keep their
 * outer spaces until a row is written, because the tests look at how a line starts.
 */
#include "intake/passage_split.hpp"

#include <functional>
#include <map>
#include <optional>

#include "intake/text_util.hpp"

namespace kestrin::intake {

QString split_error_text(SplitError error) {
  switch (error) {
    case SplitError::NotFound:
      return QStringLiteral("'지문 번호'가 인식되지 않았습니다. 데이터의 포맷과 지문 번호 규칙을 확인하세요.");
    case SplitError::FirstPassage:
      return QStringLiteral(
          "첫 번째 글의 '지문 번호'가 인식되지 않았습니다. 데이터의 포맷과 지문 번호 규칙을 확인하세요.");
    case SplitError::None:
      break;
  }
  return {};
}

QString normalize_quotations(QString line) {
  line.replace(QChar(0x201C), QChar('"')).replace(QChar(0x201D), QChar('"'));
  line.replace(QChar(0x2018), QChar('\'')).replace(QChar(0x2019), QChar('\'')).replace(QChar('`'), QChar('\''));
  return line;
}

// The prefixes are composed because is_korean_unless_allowed compares them with a composed line; a
// decomposed prefix would not match there.
QStringList allowed_prefixes(const SplitSettings& settings) {
  QStringList allowed = read_list_box(settings.hangul_exceptions);
  if (settings.rule == NumberRule::Manual) allowed << read_list_box(settings.manual_prefixes);
  for (QString& prefix : allowed) prefix = prefix.normalized(QString::NormalizationForm_C);
  return allowed;
}

bool is_korean_unless_allowed(const QString& line, const QStringList& allowed) {
  // Decomposed Korean (jamo, as text copied from a PDF may be) is seen as its syllables.
  const QString composed = line.normalized(QString::NormalizationForm_C);
  if (composed.isEmpty()) return false;
  // Only the first character decides, and the line is not trimmed: "가나" counts as Korean, while
  // "1. 가나" or a line with a leading space does not.
  const char16_t first = composed[0].unicode();
  if (first < 0xAC00 || first > 0xD7AF) return false;
  for (const QString& prefix : allowed)
    if (composed.startsWith(prefix)) return false;
  return true;
}

// With a limit of 10, a line of nine words passes and one of ten does not. The ending is checked
// on the trimmed line, so spaces after a period do not hide it.
bool is_title(const QString& line, const SplitSettings& settings) {
  const QString trimmed = line.trimmed();
  if (settings.not_period && trimmed.endsWith(QLatin1Char('.'))) return false;
  if (settings.not_exclamation && trimmed.endsWith(QLatin1Char('!'))) return false;
  if (settings.not_question && trimmed.endsWith(QLatin1Char('?'))) return false;
  const int limit = parse_whole_number(settings.word_limit).value_or(10);
  return word_count(line) < limit;
}

QStringList prepare_lines(const QString& text, const SplitSettings& settings) {
  QString cleaned = text;
  // Line ends as the rest of the program takes them: CR LF, CR or LF.
  cleaned.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  cleaned.remove(QChar(0x000C));
  cleaned.replace(QChar(0x2028), QChar('\n')).replace(QChar(0x2029), QChar('\n'));
  QStringList unwanted{QStringLiteral("→")};
  unwanted << read_list_box(settings.extra_unwanted, false);
  const QStringList allowed = allowed_prefixes(settings);
  QStringList lines;
  for (const QString& raw : cleaned.split(QLatin1Char('\n'))) {
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty()) continue;
    bool drop = false;
    // Every string starts with the empty one, so an empty entry would drop all lines if it were
    // not passed over.
    for (const QString& start : unwanted)
      if (!start.isEmpty() && trimmed.startsWith(start)) drop = true;
    if (drop) continue;
    // The start test above has seen the quotes as pasted; from here on they are plain. The line is
    // built from raw, not trimmed, to keep its spaces.
    const QString line = normalize_quotations(raw);
    if (settings.drop_hangul && is_korean_unless_allowed(line, allowed)) continue;
    lines << line;
  }
  return lines;
}

namespace {

QString join_trimmed(const QStringList& lines) {
  QStringList out;
  for (const QString& l : lines) out << l.trimmed();
  return out.join(QLatin1Char('\n'));
}

}  // namespace

SplitResult split_passages(const QString& text, const SplitSettings& settings) {
  const QStringList lines = prepare_lines(text, settings);
  const QStringList manual = read_list_box(settings.manual_prefixes);
  std::function<bool(const QString&)> is_number_line;
  // The manual rule goes by prefix when any are given. With an empty list, the two paragraph modes
  // accept no number line and so end in an error, while the whole-passage mode falls through to
  // the automatic test.
  if (settings.rule == NumberRule::Manual && !manual.isEmpty()) {
    is_number_line = [manual](const QString& line) {
      for (const QString& prefix : manual)
        if (line.startsWith(prefix)) return true;
      return false;
    };
  } else if (settings.rule == NumberRule::Manual && settings.mode != SplitMode::Whole) {
    is_number_line = [](const QString&) { return false; };
  } else {
    is_number_line = [&settings](const QString& line) { return is_title(line, settings); };
  }

  SplitResult result;
  if (settings.mode == SplitMode::Whole) {
    // Empty until the first number line, which tells "no id yet" from an id that is an empty text.
    std::optional<QString> current;
    QStringList gathered;
    for (const QString& line : lines) {
      if (is_number_line(line)) {
        QString id = line;
        // A tab would otherwise stay inside the id; only the id loses it, not the passage.
        id.remove(QLatin1Char('\t'));
        if (current) {
          result.rows.push_back({*current, join_trimmed(gathered)});
          gathered.clear();
        }
        current = id;
      } else {
        gathered << line;
      }
    }
    // A passage is closed by the number line after it, so the last one has to be closed here. A
    // final number line with no text below it gives no row.
    if (current && !gathered.isEmpty()) result.rows.push_back({*current, join_trimmed(gathered)});
    if (result.rows.empty()) result.error = SplitError::NotFound;
    return result;
  }

  if (settings.mode == SplitMode::Paragraphs) {
    // A first pass counts the paragraphs under each number line, since the id of the first
    // paragraph already depends on the total: three paragraphs under "18" become "18 (1)" to "18
    // (3)", a single one stays "18".
    std::map<QString, int> counts;
    std::optional<QString> title;
    for (const QString& line : lines) {
      if (is_number_line(line)) {
        title = line;
        counts.try_emplace(line, 0);
      } else if (title) {
        ++counts[*title];
      }
    }
    std::optional<QString> current;
    int counter = 1;
    for (const QString& line : lines) {
      if (is_number_line(line)) {
        current = line;
        counter = 1;
        continue;
      }
      // Reached only by the very first line, as current stays set once a number line is met; no
      // finished rows are lost.
      if (!current) return {SplitError::FirstPassage, {}};
      const QString id =
          counts[*current] > 1 ? QStringLiteral("%1 (%2)").arg(*current, QString::number(counter)) : *current;
      result.rows.push_back({id, line.trimmed()});
      ++counter;
    }
    if (result.rows.empty()) result.error = SplitError::NotFound;
    return result;
  }

  // Groups of paragraphs of about M words.
  const int limit = parse_whole_number(settings.words_per_group).value_or(150);
  // A header entry uses title alone; a group entry uses lines and label.
  struct Entry {
    bool header = false;
    QString title;
    QStringList lines;
    QString label;
  };
  std::vector<Entry> entries;
  bool found = false;
  int counter = 0;
  const int n = static_cast<int>(lines.size());
  // No step in the loop head: each path moves i past the lines it has used.
  for (int i = 0; i < n;) {
    if (is_number_line(lines[i])) {
      found = true;
      entries.push_back({true, lines[i], {}, {}});
      counter = 0;
      int j = i + 1;
      while (j < n && !is_number_line(lines[j])) ++j;
      // j stops at the next number line or the end, so with i = 4 and j = 6 there is one
      // paragraph. It is stored without a label, and its id is the bare number line.
      if (j - i - 1 == 1) {
        entries.push_back({false, {}, {lines[i + 1]}, {}});
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    Entry group;
    group.lines << lines[i];
    // Paragraphs are never cut, so a group may pass the limit. With a limit of 150, paragraphs of
    // 80, 90 and 60 words give "(1-2)" with 170 words, then "(3)".
    const int start = ++counter;
    int words = word_count(lines[i]);
    while (i + 1 < n && words < limit && !is_number_line(lines[i + 1])) {
      ++i;
      group.lines << lines[i];
      words += word_count(lines[i]);
      ++counter;
    }
    group.label =
        start == counter ? QStringLiteral("(%1)").arg(start) : QStringLiteral("(%1-%2)").arg(start).arg(counter);
    entries.push_back(std::move(group));
    ++i;
  }
  std::optional<QString> current;
  for (const Entry& e : entries) {
    if (e.header) {
      current = e.title;
      continue;
    }
    if (!current) return {SplitError::FirstPassage, {}};
    // Trimming removes the space left behind when the label is empty.
    result.rows.push_back({QStringLiteral("%1 %2").arg(*current, e.label).trimmed(), join_trimmed(e.lines)});
  }
  // Any text without a number line has already returned FirstPassage above, so this is left for
  // input with no usable lines.
  if (!found) result.error = SplitError::NotFound;
  return result;
}

}  // namespace kestrin::intake
