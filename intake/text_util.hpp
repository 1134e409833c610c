#pragma once
// Small text helpers shared by the passage editor's tools: side-box lists, word counts, whole
// numbers typed into entries and the Unicode-aware regular expressions the tools use.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrin::intake {

// One entry a line: the whole text trimmed, cut at line breaks, blank lines dropped, each line
// trimmed (or kept as typed when `trim_each` is false).
QStringList read_list_box(const QString& text, bool trim_each = true);

// A Korean syllable (U+AC00 to U+D7A3).
inline bool is_hangul_syllable(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

// Runs of characters other than white space.
int word_count(const QString& text);

// A whole number as an entry holds it (surrounding white space allowed); nothing otherwise.
std::optional<int> parse_whole_number(const QString& text);

// A pattern with Unicode classes (\w, \s and \b over every script).
QRegularExpression unicode_re(const QString& pattern,
                              QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption);

// Replaces each pair of adjacent spaces by one space in one left-to-right pass (n spaces become
// ceil(n/2)).
QString halve_double_spaces(const QString& text);

// Every run of two or more line breaks becomes one.
QString collapse_blank_lines(const QString& text);

// Whether `line`, after optional leading white space, starts with one of `entries` (literal,
// case ignored). An empty list matches nothing.
bool starts_with_any_ci_after_space(const QString& line, const QStringList& entries);

// The fixed stem lists of the delete tool.
QStringList default_unwanted_prefixes();
QStringList default_unwanted_phrases();

}  // namespace kestrin::intake
