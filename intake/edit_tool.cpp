/*
 * Reshapes the whole text of the edit box in the way the chosen mode asks. run_edit checks the
 * mode and the text first, then calls one mode function and turns its string into an outcome for
 * the window. Splitting and joining share one trick: periods that do not end a sentence are
 * swapped for a private character, the text is cut or joined, and the periods are put back. The
 * text, tagger and random source come from the caller; what stays between runs is constant lists
 * and patterns built on first use.
 */
#include "intake/edit_tool.hpp"

#include <QRegularExpression>
#include <algorithm>

#include "intake/text_util.hpp"
#include "platform/tagger/pos_tagger.hpp"

namespace kestrin::intake {

namespace {

// A private stand-in for the guarded periods, so the user's own "•" survive modes 1 and 2.
const QChar kGuard(0xE000);

// Entries carry no period, since guard() adds it to the pattern. They are cut at single spaces, so
// an entry cannot itself hold a space.
const QStringList& abbreviations() {
  static const QStringList list =
      QStringLiteral(
          "Mr Mrs Ms Mt Dr Prof St Ave Blvd Capt Col Gen Lt Pvt Jr Sr Rev Etc Inc Ltd Co esp Fig Op No Vol Rd Tel Gov Esq "
          "Maj Sgt Cpl Adm Mdm Fr Bros Dept Assn Univ Inst Corp Rep Sen Ed Fwd Mfg Jan Feb Mar Apr Aug Sept Oct Nov Dec "
          "CEO CFO CIO ct oz lb ft in yr wk mo vs")
          .split(QLatin1Char(' '));
  return list;
}

// White space must follow the period for it to be guarded, and that whole run, line breaks
// included, becomes one space: "Dr.", a line break and "Kim" come out as "Dr", the guard
// character, a space and "Kim" on one line. A period at the very end of the text is left alone.
QString guard(const QString& text) {
  static const QRegularExpression abbr = [] {
    QStringList escaped;
    for (const QString& a : abbreviations()) escaped << QRegularExpression::escape(a);
    return unicode_re(QStringLiteral("\\b(%1)\\.\\s+").arg(escaped.join(QLatin1Char('|'))));
  }();
  // The look-behind wants a period and one letter just before, so in "U.S. Army" the period after
  // "S" is guarded; the one after "U" has no space behind it and cannot be taken for a sentence
  // end.
  static const QRegularExpression initials = unicode_re(QStringLiteral("(?<=\\.[A-Za-z])\\.\\s+"));
  QString out = text;
  out.replace(abbr, QStringLiteral("\\1") + kGuard + QLatin1Char(' '));
  out.replace(initials, QString(kGuard) + QLatin1Char(' '));
  return out;
}

// Restores the periods but not the white space guard() has collapsed.
QString unguard(QString text) { return text.replace(kGuard, QLatin1Char('.')); }

}  // namespace

QString guard_abbreviations(const QString& text) {
  QString out = guard(text);
  return out.replace(kGuard, QChar(0x2022));
}

// Plain text replacement on guarded text: "He left. She stayed." becomes two lines, and the last
// sentence gets no break because no space follows its period. Guarded periods are a different
// character, so "Mr. Kim" stays whole until unguard() brings its period back.
QString split_sentences(const QString& text) {
  static const QStringList trailing_space{QStringLiteral(". "),  QStringLiteral(".) "), QStringLiteral("? "),
                                          QStringLiteral("?) "), QStringLiteral("! "),  QStringLiteral("!) ")};
  static const QStringList kept_after{QStringLiteral(".\""),     QStringLiteral(".'"),      QStringLiteral(".)"),
                                      QStringLiteral("?\""),     QStringLiteral("?'"),      QStringLiteral("?)"),
                                      QStringLiteral("!'"),      QStringLiteral("!\""),     QStringLiteral("!)"),
                                      QStringLiteral(".\u201D"), QStringLiteral("?\u201D"), QStringLiteral("!\u201D")};
  QString out = guard(text);
  // Each of these marks ends in a space; chopped(1) drops it and the line break takes its place.
  for (const QString& mark : trailing_space) out.replace(mark, mark.chopped(1) + QLatin1Char('\n'));
  for (const QString& mark : kept_after) out.replace(mark, mark + QLatin1Char('\n'));
  return unguard(out);
}

// Lines are joined with one space, except that a line starting with a trigger gets a line break on
// both sides. With the trigger "Title", the lines "Title", "A." and "B." give a break, "Title", a
// break, then " A. B.".
QString join_sentences(const QString& text, const QString& triggers) {
  const QStringList list = read_list_box(triggers);
  QStringList lines = guard(text).split(QLatin1Char('\n'));
  for (QString& line : lines) {
    for (const QString& t : list) {
      if (line.startsWith(t)) {
        line = QLatin1Char('\n') + line + QLatin1Char('\n');
        // One match is enough: stopping here keeps a line that fits two triggers from being tested
        // again after it was changed.
        break;
      }
    }
  }
  // Only spaces are collapsed, so the breaks put around trigger lines survive, while empty lines,
  // which join as runs of spaces, disappear.
  static const QRegularExpression spaces(QStringLiteral(" {2,}"));
  QString joined = lines.join(QLatin1Char(' '));
  joined.replace(spaces, QStringLiteral(" "));
  return unguard(joined);
}

// An empty search text is refused because it would match at every position. An empty replacement
// is accepted and deletes the matches.
EditOutcome find_replace(const QString& text, const QString& find, const QString& replace) {
  if (find.isEmpty())
    return EditOutcome::box(EditOutcome::Kind::Warning, QStringLiteral("경고"),
                            QStringLiteral("찾을 텍스트를 왼쪽 텍스트창에 입력하세요."));
  // A backslash followed by n or t, typed in either field, stands for a line break or a tab, so
  // both fields go through it before the search.
  auto unescape = [](QString s) {
    return s.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
  };
  const QString f = unescape(find), r = unescape(replace);
  if (!text.contains(f))
    return EditOutcome::box(EditOutcome::Kind::Info, QStringLiteral("알림"),
                            QStringLiteral("일치하는 텍스트를 찾지 못했습니다."));
  QString out = text;
  out.replace(f, r);
  return EditOutcome::replace(out);
}

// Works line by line, so words never move to another line. The order depends on the state of the
// caller's generator: "The cat sat." may come out as "sat / the / cat".
QString scramble_sentences(const QString& text, const PosTagger* tagger, std::mt19937& rng) {
  QStringList out;
  static const QRegularExpression ws = unicode_re(QStringLiteral("\\s+"));
  for (QString line : text.trimmed().split(QLatin1Char('\n'))) {
    // Done before the words are cut, as a period left on "sat." would show which word came last.
    line.remove(QLatin1Char(',')).remove(QLatin1Char('.'));
    QStringList words = line.split(ws, Qt::SkipEmptyParts);
    // A line with nothing but blanks, commas and periods still yields an empty line, which keeps
    // the line count, and words[0] below is never reached without a word.
    if (words.isEmpty()) {
      out << QString();
      continue;
    }
    bool proper = false;
    if (tagger) {
      const auto tokens = tagger->tag(line.toStdString());
      proper = !tokens.empty() && is_proper_noun_tag(tokens.front().second);
    }
    // A capital would give away the first word, so it is lowered unless the tagger calls the first
    // token a proper noun. Without a tagger it is lowered regardless. SkipEmptyParts guarantees
    // that words[0] has a first character.
    if (!proper && words[0][0].isUpper()) words[0][0] = words[0][0].toLower();
    std::shuffle(words.begin(), words.end(), rng);
    out << words.join(QStringLiteral(" / "));
  }
  return out.join(QLatin1Char('\n'));
}

QString process_bilingual_text(const QString& text) {
  const QString a_mark = QStringLiteral("(A)"), b_mark = QStringLiteral("(B)");
  if (!text.contains(a_mark) || !text.contains(b_mark)) {
    return QStringLiteral(
               "교차할 문장들을 아래와 같이 (A)와 (B)로 구분한 뒤 \"편집 실행\"을 클릭하세요. \n\n(A)\n한국어 문장1\n"
               "한국어 문장2\n한국어 문장3\n\n(B)\n영어 문장1\n영어 문장2\n영어 문장3 \n\n(한글/영어 순서 반대도 가능)\n"
               "----------------------------------") +
           QStringLiteral("\n\n") + text;
  }
  // Part A runs from behind the first "(A)" to the next mark of either kind, or to the end of the
  // text when none follows.
  const int a = text.indexOf(a_mark) + a_mark.size();
  int a_end = text.size();
  for (const QString& m : {a_mark, b_mark}) {
    const int at = text.indexOf(m, a);
    if (at >= 0) a_end = std::min(a_end, static_cast<int>(at));
  }
  const int b = text.indexOf(b_mark) + b_mark.size();
  int b_end = text.indexOf(b_mark, b);
  if (b_end < 0) b_end = text.size();
  const QStringList part_a = text.mid(a, a_end - a).trimmed().split(QLatin1Char('\n'));
  const QStringList part_b = text.mid(b, b_end - b).trimmed().split(QLatin1Char('\n'));
  // Lines are paired by position, so the counts must agree. Blank lines inside a part count as
  // lines; those at its ends are trimmed away before.
  if (part_a.size() != part_b.size())
    return QStringLiteral("Error: The number of Korean and English sentences does not match.\n\n") + text;
  QStringList entries;
  // The three-argument arg() fills all places in one pass, so a "%1" inside a sentence is not
  // taken for a place to fill.
  for (int i = 0; i < part_a.size(); ++i)
    entries << QStringLiteral("%1. %2\n%3\n").arg(QString::number(i + 1), part_a[i], part_b[i]);
  return entries.join(QLatin1Char('\n'));
}

// Collects pairs and drops whatever lies outside them. In "apple 사과 banana 바나나" the look-ahead
// ends the first meaning where a space, a further word and another space follow, without consuming
// them, so "banana" is still there to open the second pair.
QString split_word_meanings(const QString& text) {
  static const QRegularExpression pair =
      unicode_re(QStringLiteral("([\\w\\s-]+?)\\s+([가-힣~\\[\\],.;\\(\\)·을로～\\s-]+)(?=\\s[\\w\\s-]+?\\s|$)"));
  QString out;
  auto it = pair.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += m.captured(1).trimmed() + QLatin1Char('\t') + m.captured(2).trimmed() + QLatin1Char('\n');
  }
  return out;
}

// Writes both marks process_bilingual_text looks for; the body starts out under "(B)".
QString prepare_bilingual(const QString& text) {
  QString body = text;
  body.remove(kEditBoxHint);
  return QStringLiteral("(A)\n\n(B)\n\n") + body;
}

EditOutcome run_edit(const QString& text, const EditSettings& settings, const PosTagger* tagger, std::mt19937& rng,
                     const std::function<EditOutcome(const QString&)>& answer_fill) {
  if (settings.mode == EditMode::None)
    return EditOutcome::box(EditOutcome::Kind::Error, QStringLiteral("오류"),
                            QStringLiteral("편집할 유형을 선택하세요."));
  if (text.trimmed().isEmpty() || text.trimmed() == kEditBoxHint)
    return EditOutcome::box(EditOutcome::Kind::Error, QStringLiteral("오류"), QStringLiteral("지문을 입력하세요"));
  // An empty result becomes a default outcome, which is Unchanged, so the box is not wiped.
  auto unless_empty = [](const QString& result) {
    return result.isEmpty() ? EditOutcome{} : EditOutcome::replace(result);
  };
  switch (settings.mode) {
    case EditMode::SplitSentences:
      return unless_empty(split_sentences(text));
    case EditMode::JoinSentences:
      return unless_empty(join_sentences(text, settings.title_triggers));
    case EditMode::FillAnswers:
      // An empty function object would throw when called; it counts as nothing to do.
      return answer_fill ? answer_fill(text) : EditOutcome{};
    case EditMode::FindReplace:
      return find_replace(text, settings.find_text, settings.replace_text);
    case EditMode::Scramble:
      return EditOutcome::replace(scramble_sentences(text, tagger, rng));
    case EditMode::Bilingual:
      return EditOutcome::replace(process_bilingual_text(text));
    case EditMode::WordMeaning: {
      const QString result = split_word_meanings(text);
      if (result.isEmpty())
        return EditOutcome::box(EditOutcome::Kind::Info, QStringLiteral("알림"),
                                QStringLiteral("단어와 뜻의 쌍을 찾지 못해 지문을 그대로 두었습니다."));
      return EditOutcome::replace(result);
    }
    case EditMode::None:
      break;
  }
  return {};
}

}  // namespace kestrin::intake
