/*
 * Cuts, counts and tidies text, leaving the caller's string unchanged. The helpers do not call
 * each other and keep nothing between calls but a compiled pattern. Blank input gives an empty
 * list, a count of zero or no number.
 */
#include "intake/text_util.hpp"

namespace kestrin::intake {

QStringList read_list_box(const QString& text, bool trim_each) {
  QStringList out;
  // This trim applies even when trim_each is false, so "  a\n  b" then gives "a" and "  b": the
  // first line loses its indent.
  const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    out << (trim_each ? line.trimmed() : line);
  }
  return out;
}

int word_count(const QString& text) {
  int count = 0;
  bool in_word = false;
  for (QChar c : text) {
    if (c.isSpace()) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++count;
    }
  }
  return count;
}

std::optional<int> parse_whole_number(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // Empty text, "3.5" and values beyond the range of int all end here.
  if (!ok) return std::nullopt;
  return value;
}

QRegularExpression unicode_re(const QString& pattern, QRegularExpression::PatternOptions extra) {
  return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
}

QString halve_double_spaces(const QString& text) {
  QString out = text;
  // Replaced text is not scanned again, so five spaces become three, not one.
  out.replace(QStringLiteral("  "), QStringLiteral(" "));
  return out;
}

QString collapse_blank_lines(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("\n{2,}"));
  QString out = text;
  out.replace(runs, QStringLiteral("\n"));
  return out;
}

bool starts_with_any_ci_after_space(const QString& line, const QStringList& entries) {
  int i = 0;
  while (i < line.size() && line[i].isSpace()) ++i;
  const QStringView rest = QStringView(line).mid(i);
  for (const QString& entry : entries) {
    // Any text starts with an empty string, so an empty entry would match every line.
    if (entry.isEmpty()) continue;
    if (rest.startsWith(entry, Qt::CaseInsensitive)) return true;
  }
  return false;
}

QStringList default_unwanted_prefixes() {
  return {QStringLiteral("다음 글"),   QStringLiteral("주어진 글"), QStringLiteral("밑줄"), QStringLiteral("다음 빈칸"),
          QStringLiteral("글의 흐름"), QStringLiteral("윗 글"),     QStringLiteral("윗글"), QStringLiteral("→")};
}

QStringList default_unwanted_phrases() {
  return {QStringLiteral("내용과 일치하는 것은"), QStringLiteral("내용과 일치하지 않는 것은")};
}

}  // namespace kestrin::intake
