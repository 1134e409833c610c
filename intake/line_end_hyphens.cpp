/*
 * Decides whether the hyphen at a line end stays when the line is glued to the next.
 * join_split_word cuts out the word pieces on both sides, passes them with the paper's words and
 * the installed dictionaries to is_compound_at_line_end, and writes the hyphen or leaves it out. A
 * missing dictionary travels as a null pointer, and its test is then skipped.
 */
#include "intake/line_end_hyphens.hpp"

#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/logger.hpp"
#include "platform/spelling.hpp"

namespace kestrin::intake {

bool is_compound_at_line_end(const QString& fragment, const QString& rest, const QSet<QString>& paper_words,
                             const SpellingDictionary* dictionary, const SpellingDictionary* variants) {
  const QString joined = fragment + rest, hyphenated = fragment + QLatin1Char('-') + rest;
  const bool writes_joined = paper_words.contains(joined.toLower());
  const bool writes_hyphenated = paper_words.contains(hyphenated.toLower());
  // When the paper has both forms or neither, it settles nothing and the later tests decide.
  if (writes_joined != writes_hyphenated) return writes_hyphenated;
  // With one piece empty, the lookup would judge half a word as if it were the whole.
  if (!fragment.isEmpty() && !rest.isEmpty()) {
    if ((dictionary && dictionary->knows(joined)) || (variants && variants->knows(joined))) return false;
    if (dictionary && dictionary->knows(hyphenated)) return true;
  }
  // A typesetter leaves two letters at least before its hyphen: "U-" / "shaped" is the word's own.
  if (fragment.size() == 1) return true;
  const auto is_digit = [](QChar c) { return c.isDigit(); };
  return std::any_of(fragment.begin(), fragment.end(), is_digit) || std::any_of(rest.begin(), rest.end(), is_digit) ||
         (!rest.isEmpty() && rest[0].isUpper());
}

namespace {

const SpellingDictionary* dictionary_of(const std::string& language) {
  auto d = SpellingDictionary::installed(language);
  if (!d) {
    // One flag per language, so each missing dictionary is logged once however many hyphens are
    // judged.
    static std::once_flag told_us, told_gb;
    std::call_once(language == "en_US" ? told_us : told_gb, [&] {
      app_logger().warning("줄 끝 하이픈을 맞춤법 사전 없이 판단합니다: " + d.message());
    });
    return nullptr;
  }
  return d->get();  // shared for the process's lifetime
}

}  // namespace

QString join_split_word(const QString& prev, const QString& next, const QSet<QString>& paper_words) {
  const bool soft = prev.endsWith(QChar(0x00AD));
  // Drops the last character without looking at it: prev must end with the hyphen.
  const QString head = prev.chopped(1);
  static const QRegularExpression word_end(QStringLiteral("[\\p{L}\\p{N}]+$"));
  static const QRegularExpression word_start(QStringLiteral("^[\\p{L}\\p{N}']+"));
  const QString fragment = word_end.match(head).captured(0);
  QString rest = word_start.match(next).captured(0);
  // A possessive or a closing quote after the word is not part of it: "com-" / "munity's".
  while (rest.endsWith(QLatin1Char('\''))) rest.chop(1);
  // Comes after the quotes are gone. Only the lookup uses this shortened form; next is appended
  // whole.
  if (rest.endsWith(QStringLiteral("'s"))) rest.chop(2);
  const bool keep = !soft && is_compound_at_line_end(fragment, rest, paper_words, dictionary_of("en_US"), dictionary_of("en_GB"));
  return head + (keep ? QStringLiteral("-") : QString()) + next;
}

}  // namespace kestrin::intake
