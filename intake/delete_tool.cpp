/*
 * Runs the delete tool over a pasted text: two whole-text passes first, then one walk over the
 * lines in which each rule either drops a line, rewrites it or lets it through. The ticked mark
 * kinds are turned into one regular expression, which the mark rule uses to blank a line or strip
 * its marks. Rules run in a fixed order on the same working line, so later ones see what trimming
 * and mark removal left, while the exception and stem rules read the line as it was before them. A
 * mark kind is known by its index alone, shared by the settings, the labels and the pattern
 * tables.
 */
#include "intake/delete_tool.hpp"

#include <QRegularExpression>
#include <vector>

#include "intake/text_util.hpp"

namespace kestrin::intake {

DeleteSettings default_delete_settings() {
  DeleteSettings s;
  s.kinds.fill(false);
  s.kinds[0] = true;
  s.unwanted_prefixes = default_unwanted_prefixes();
  s.unwanted_phrases = default_unwanted_phrases();
  return s;
}

// Entry i describes entry i of mark_kinds() and is switched by kinds[i] of the settings, so a kind
// must be added or moved in all three together.
const std::array<QString, kMarkKinds>& mark_kind_labels() {
  static const std::array<QString, kMarkKinds> labels{
      QStringLiteral("1234567890"),
      QStringLiteral("①②③④⑤ ... ⑳"),
      QStringLiteral("❶❷❸❹❺ ... ⓴"),
      QStringLiteral("(1)(2)(3) ... (20) & ( 1 ), ( 2 ) ..."),
      QStringLiteral("(①)(②)(③) ... (⑳) & ( ① ), ( ② ) ..."),
      QStringLiteral("ⒶⒷⒸⒹⒺⒻⒼⒽ ... Ⓩ"),
      QStringLiteral("ⓐⓑⓒⓓⓔⓕⓖⓗ ... ⓩ"),
      QStringLiteral("(A)(B)(C) ... (Z) & ( A ), ( B ) ..."),
      QStringLiteral("(a)(b)(c) ... (z) & ( a ), ( b ) ..."),
      QStringLiteral("㉠㉡㉢㉣㉤㉥㉦㉧㉨㉩㉪㉫㉬㉭"),
      QStringLiteral("㉮㉯㉰㉱㉲㉳㉴㉵㉶㉷㉸㉹㉺㉻"),
      QStringLiteral("(ㄱ)(ㄴ)(ㄷ) ... (ㅎ)) & ( ㄱ ), ( ㄴ ) ..."),
      QStringLiteral("(가)(나)(다) ... (하) & ( 가 ), ( 나 ) ..."),
  };
  return labels;
}

namespace {

struct MarkKind {
  QString singles;        // single-character marks
  QStringList bracketed;  // X of "(X)" and "( X )"
};

// Both ends are included: 0x2460 to 0x2473 gives 20 characters.
QString char_range(char16_t from, char16_t to) {
  QString out;
  for (char16_t c = from; c <= to; ++c) out += QChar(c);
  return out;
}

// Splits by UTF-16 unit, which is enough here because every mark passed in is a single unit.
QStringList split_chars(const QString& s) {
  QStringList out;
  for (QChar c : s) out << QString(c);
  return out;
}

const std::array<MarkKind, kMarkKinds>& mark_kinds() {
  static const std::array<MarkKind, kMarkKinds> kinds = [] {
    std::array<MarkKind, kMarkKinds> k;
    k[0].singles = QStringLiteral("0123456789");
    k[1].singles = char_range(0x2460, 0x2473) + char_range(0x3251, 0x325F) + char_range(0x32B1, 0x32B5);
    k[2].singles = char_range(0x2776, 0x277F) + char_range(0x24EB, 0x24F4);
    for (int i = 20; i >= 1; --i) k[3].bracketed << QString::number(i);
    k[3].singles = char_range(0x2474, 0x2487);
    k[4].bracketed = split_chars(char_range(0x2460, 0x2473));
    k[5].singles = char_range(0x24B6, 0x24CF);
    k[6].singles = char_range(0x24D0, 0x24E9);
    k[7].bracketed = split_chars(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    k[8].bracketed = split_chars(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    k[8].singles = char_range(0x249C, 0x24B5);
    k[9].singles = char_range(0x3260, 0x326D);
    k[10].singles = char_range(0x326E, 0x327B);
    k[11].bracketed = split_chars(QStringLiteral("ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ"));
    k[11].singles = char_range(0x3200, 0x320D);
    k[12].bracketed = split_chars(QStringLiteral("가나다라마바사아자차카타파하"));
    k[12].singles = char_range(0x320E, 0x321B);
    return k;
  }();
  return kinds;
}

// The marks of the ticked kinds as one alternation (bracketed marks first, so "(10)" goes whole);
// empty when no kind is ticked.
QString marks_pattern(const std::array<bool, kMarkKinds>& ticked) {
  QStringList bracketed;
  QString singles;
  for (int i = 0; i < kMarkKinds; ++i) {
    if (!ticked[i]) continue;
    for (const QString& x : mark_kinds()[i].bracketed) bracketed << QRegularExpression::escape(x);
    singles += mark_kinds()[i].singles;
  }
  QStringList parts;
  // Spaces inside the brackets must be absent or exactly one on each side: "(A)" and "( A )"
  // match, "( A)" does not. The one arg() call fills both places.
  if (!bracketed.isEmpty()) parts << QStringLiteral("\\((?:%1| (?:%1) )\\)").arg(bracketed.join(QLatin1Char('|')));
  if (!singles.isEmpty()) parts << QStringLiteral("[%1]").arg(QRegularExpression::escape(singles));
  return parts.join(QLatin1Char('|'));
}

// A blank line gives a null QChar, which lies outside the A-Z and a-z ranges, so the English rule
// lets blank lines through.
QChar first_non_space(const QString& line) {
  for (QChar c : line)
    if (!c.isSpace()) return c;
  return {};
}

}  // namespace

// Method 0 empties a line that starts with a ticked mark but does not drop it, so it can stay as a
// blank line; any other method removes the marks wherever they stand.
QString apply_mark_rule(const QString& line, const std::array<bool, kMarkKinds>& kinds, int method) {
  QString out = line;
  const QString pattern = marks_pattern(kinds);
  if (!pattern.isEmpty()) {
    if (method == 0) {
      const QRegularExpression starts = unicode_re(QStringLiteral("^\\s*(?:%1)").arg(pattern));
      if (starts.match(out).hasMatch()) out.clear();
    } else {
      out.remove(unicode_re(pattern));
    }
  }
  // Runs even when no kind is ticked. It closes the gap a removed mark leaves: "A (1) dog" becomes
  // "A  dog", then "A dog".
  static const QRegularExpression runs = unicode_re(QStringLiteral("\\s{2,}"));
  out.replace(runs, QStringLiteral(" "));
  return out;
}

QString run_delete(const QString& text, const DeleteSettings& s) {
  QString body = text;
  // These two passes come before the exceptions are looked at, so excepted lines go through them
  // too, and blank lines made later by the mark rule are not collapsed.
  if (s.double_space) body = halve_double_spaces(body);
  if (s.blank_lines) body = collapse_blank_lines(body);
  // Korean is compared in its composed form: text in decomposed jamo counts as the same text.
  QStringList exceptions = read_list_box(s.exception_text);
  for (QString& e : exceptions) e = e.normalized(QString::NormalizationForm_C);
  const QStringList specifics = read_list_box(s.specific_text);
  // Prefixes and phrases end up in one list, and both are matched at the start of a line only.
  QStringList stems = s.unwanted_prefixes;
  stems << s.unwanted_phrases;

  QStringList kept;
  for (const QString& original : body.split(QLatin1Char('\n'))) {
    const QString composed = original.normalized(QString::NormalizationForm_C);
    bool excepted = false;
    // Case counts here and leading spaces are not skipped, since trimming has not happened yet.
    for (const QString& e : exceptions)
      if (composed.startsWith(e)) excepted = true;
    if (excepted) {
      kept << original;
      continue;
    }
    QString line = original;
    if (s.trim) line = line.trimmed();
    if (s.hangul) {
      // Only the test uses the composed form; a line that passes keeps its own encoding.
      const QString seen = line.normalized(QString::NormalizationForm_C);
      const bool hit = s.hangul_mode == 0 ? is_hangul_syllable(first_non_space(seen))
                                          : std::any_of(seen.begin(), seen.end(), is_hangul_syllable);
      if (hit) continue;
    }
    if (s.english) {
      const QChar c = first_non_space(line);
      if (s.upper && c >= QLatin1Char('A') && c <= QLatin1Char('Z')) continue;
      if (s.lower && c >= QLatin1Char('a') && c <= QLatin1Char('z')) continue;
    }
    if (s.marks) line = apply_mark_rule(line, s.kinds, s.mark_method);
    if (s.specific) {
      bool hit = false;
      for (const QString& str : specifics) {
        // Unlike the stem rule, this compares from the very first character of the working line,
        // leading space included.
        if (s.specific_start && line.startsWith(str, Qt::CaseInsensitive)) hit = true;
        if (s.specific_contain && line.contains(str, Qt::CaseInsensitive)) hit = true;
      }
      if (hit) continue;
    }
    // Without a remembered number the rule is off. With 5, mode 1 drops lines of five words or
    // more, and any other mode drops those of four or fewer.
    if (s.word_count && s.remembered_number) {
      const int words = word_count(line);
      const bool hit = s.whatnumber == 1 ? words >= *s.remembered_number : words < *s.remembered_number;
      if (hit) continue;
    }
    // Tests the original because the mark rule may have cut digits or letters out of the stem's
    // text in the working line.
    if (s.stems && starts_with_any_ci_after_space(original, stems)) continue;
    kept << line;
  }
  // A dropped line takes its line break with it, so the lines around it become neighbours.
  return kept.join(QLatin1Char('\n'));
}

}  // namespace kestrin::intake
