/*
 * Turns one hot-key press into new texts, cursor and selection for the three boxes. apply_markup
 * calls run_key, which picks the handler by mode; F4 and F5 go straight to theirs, which test the
 * answer and the shown sheet themselves. A handler works on a copy of its input and sets changed
 * only when it goes through with the edit, so a refusal hands the input back. On numbered items F1
 * comes before F2: it leaves the phrase and the bracket position in MarkupState, and F2 compares
 * against them. The length check runs last and can undo both texts and state.
 */
#include "editor/markup.hpp"

#include "platform/xlsx/workbook.hpp"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <tuple>

namespace kestrin::editor {
namespace {

const QString kVocabOpen = QStringLiteral("❮ ■ ");
// Must end in one space: with nothing to copy, choice_bracket puts the cursor one unit before the
// copy's place, which is right after "□" only then.
const QString kVocabMid = QStringLiteral(" / □ ");
const QString kGrammarOpen = QStringLiteral("❮ ");
const QString kGrammarMid = QStringLiteral(" / ");
const QString kClose = QStringLiteral(" ❯");

// Without the Unicode option \w, \b and \s would know only ASCII, and Hangul or accented letters
// would not count as word characters.
QRegularExpression re(const QString& pattern) {
  return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

bool is_space(QChar c) { return c.isSpace(); }

MarkupResult unchanged(const MarkupText& t) {
  MarkupResult r;
  r.text = t;
  return r;
}

MarkupResult refuse(const MarkupText& t, MarkupNotice::Kind kind, const QString& title, const QString& text) {
  MarkupResult r = unchanged(t);
  r.notices.push_back({kind, title, text});
  return r;
}

// Where F1 and F2 put the opening: the start of the word at the cursor. A hyphen between the
// cursor and the white space before it makes the whole compound the word; otherwise the walk
// stops at white space, a straight double quote, a hyphen, or an apostrophe that is not between
// two letters ("don't" is one word, a 'quoted word starts after the quote).
int word_start(const QString& text, int cursor) {
  // In "a well-known" with the cursor at 9, the hyphen at 6 is met and the start moves back to 2.
  // Quotes are not looked at on this path; only white space or the start of the text ends it.
  for (int i = cursor - 1; i >= 0 && !is_space(text[i]); --i) {
    if (text[i] == QLatin1Char('-')) {
      int j = i;
      while (j > 0 && !is_space(text[j - 1])) --j;
      return j;
    }
  }
  int i = cursor;
  while (i > 0) {
    const QChar c = text[i - 1];
    if (is_space(c) || c == QLatin1Char('"') || c == QLatin1Char('-')) break;
    if (c == QLatin1Char('\'')) {
      const bool inner = i >= 2 && text[i - 2].isLetter() && i < text.size() && text[i].isLetter();
      if (!inner) break;
    }
    --i;
  }
  return i;
}

// F1 and F2 in the two choice modes.
MarkupResult choice_bracket(bool two_words, bool vocabulary, const MarkupText& in) {
  // Vocabulary F1 on "big cat" with the cursor at 1: the opening goes in at 0, so "big" now runs
  // from 4 to 7. The divider and the copy go in at 7, giving "❮ ■ big / □ big ❯ cat" with 12 to 15
  // selected.
  MarkupResult r = unchanged(in);
  QString t = in.question;
  const int cursor = std::clamp(in.cursor, 0, static_cast<int>(t.size()));
  const int start = word_start(t, cursor);
  const QString open = vocabulary ? kVocabOpen : kGrammarOpen;
  const QString mid = vocabulary ? kVocabMid : kGrammarMid;
  t.insert(start, open);
  const int after_open = start + static_cast<int>(open.size());
  QString copy;
  int close_at = after_open;
  if (two_words) {
    // Tied to the start of the rest, with white space alone between the words: "cat, dog" fails
    // here and falls to the one-word pattern, which takes "cat".
    static const QRegularExpression two = re(QStringLiteral("\\A\\s*([\\w'-]+)\\s+([\\w'-]+)"));
    static const QRegularExpression one = re(QStringLiteral("\\A\\s*([\\w'-]+)"));
    const QString rest = t.mid(after_open);
    if (auto m = two.match(rest); m.hasMatch()) {
      copy = m.captured(1) + QLatin1Char(' ') + m.captured(2);
      close_at = after_open + static_cast<int>(m.capturedEnd(2));
    } else if (auto m1 = one.match(rest); m1.hasMatch()) {
      copy = m1.captured(1);
      close_at = after_open + static_cast<int>(m1.capturedEnd(1));
    }
  } else {
    // Not tied to the opening: the first word after it is taken, even past spaces or punctuation.
    // The closing \b gives back a trailing quote or hyphen, so cat" before a space yields cat.
    static const QRegularExpression word = re(QStringLiteral("\\b([\\w\"'-]+)\\b"));
    if (auto m = word.match(t, after_open); m.hasMatch()) {
      copy = m.captured(1);
      close_at = static_cast<int>(m.capturedEnd(1));
    }
  }
  t.insert(close_at, mid + copy + kClose);
  const int copy_start = close_at + static_cast<int>(mid.size());
  r.changed = true;
  r.text.question = t;
  // After the copy, selected; an empty copy leaves the cursor just after the "□" or the "/".
  r.text.cursor = copy.isEmpty() ? copy_start - 1 : copy_start + static_cast<int>(copy.size());
  r.text.anchor = copy.isEmpty() ? -1 : copy_start;
  return r;
}

// Replaces the bracket around the cursor by its first side. Where no complete bracket is found,
// the press does nothing and shows no notice.
MarkupResult choice_remove(bool vocabulary, const MarkupText& in) {
  MarkupResult r = unchanged(in);
  const QString& t = in.question;
  const int p = std::clamp(in.cursor, 0, static_cast<int>(t.size()));
  // The test for p > 0 matters: lastIndexOf takes a start of -1 as the last character, so at the
  // top of the box it would search the whole text.
  const int open = p > 0 ? static_cast<int>(t.lastIndexOf(QStringLiteral("❮"), p - 1)) : -1;
  const int closed_before = p > 0 ? static_cast<int>(t.lastIndexOf(QStringLiteral("❯"), p - 1)) : -1;
  if (open < 0 || (closed_before >= 0 && closed_before > open)) return r;
  const int close = static_cast<int>(t.indexOf(QStringLiteral("❯"), p));
  if (close < 0) return r;
  const QString bracket = t.mid(open, close - open + 1);
  // The two sides are divided by " / " (so "and/or" keeps its slash); a bare "/" otherwise.
  int slash = static_cast<int>(bracket.indexOf(QStringLiteral(" / ")));
  if (slash < 0) slash = static_cast<int>(bracket.indexOf(QLatin1Char('/')));
  if (slash < 0) return r;
  QString keep;
  if (vocabulary) {
    // In "❮ ■ a / □ b ❯" the divider is found at 5 and the mark at 2, so the two units between
    // them trim to "a". A bracket without "■" is left as it is.
    const int mark = static_cast<int>(bracket.indexOf(QStringLiteral("■")));
    if (mark < 0) return r;
    keep = mark < slash ? bracket.mid(mark + 1, slash - mark - 1).trimmed() : QString();
  } else {
    keep = bracket.mid(1, slash - 1).trimmed();
  }
  QString out = t;
  out.replace(open, close - open + 1, keep);
  r.changed = true;
  r.text.question = out;
  r.text.cursor = open + static_cast<int>(keep.size());
  r.text.anchor = -1;
  return r;
}

MarkupResult word_list_delete(const MarkupText& in) {
  MarkupResult r = unchanged(in);
  const QString& t = in.question;
  const int p = std::clamp(in.cursor, 0, static_cast<int>(t.size()));
  // A missing break gives -1, and the + 1 turns that into offset 0. In "a\nb\nc" with the cursor
  // at 2, the cut runs from 2 to 4, the line's own break included, and leaves "a\nc".
  const int line_start = p > 0 ? static_cast<int>(t.lastIndexOf(QLatin1Char('\n'), p - 1)) + 1 : 0;
  int line_end = static_cast<int>(t.indexOf(QLatin1Char('\n'), p));
  line_end = line_end < 0 ? static_cast<int>(t.size()) : line_end + 1;
  const QString line = t.mid(line_start, line_end - line_start).trimmed();
  static const QRegularExpression header = re(QStringLiteral(
      "\\A\\|\\s*English Word\\s*\\|\\s*Korean Translation\\s*\\|\\s*Synonyms\\s*\\|\\s*Antonyms\\s*\\|"));
  static const QRegularExpression separator = re(QStringLiteral("\\A\\|\\-+\\|\\-+\\|\\-+\\|\\-+\\|"));
  if (header.match(line).hasMatch() || separator.match(line).hasMatch())
    return refuse(in, MarkupNotice::Warning, QStringLiteral("Warning"), QStringLiteral("헤더는 삭제할 수 없습니다"));
  QString out = t;
  out.remove(line_start, line_end - line_start);
  r.changed = true;
  r.text.question = out;
  r.text.cursor = line_start;
  r.text.anchor = -1;
  return r;
}

// ---- numbered options ---------------------------------------------------------------------

const QString kNotInside = QStringLiteral("Cursor is not inside a bracket with a circled number.");

struct Option {
  int start = -1;  // the circled number
  int end = -1;    // just after "]"
  QChar number;
  QString phrase;
};

// Both ends count as inside: right before the number and right after "]". In "①[a]②[b]" the cursor
// at 4 touches both options and the earlier one wins.
Option option_at(const QString& t, int p) {
  static const QRegularExpression option = re(QStringLiteral("([①-⑳㉑-㉟㊱-㊵])\\[([^\\n]*?)\\]"));
  auto it = option.globalMatch(t);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedStart(0) <= p && m.capturedEnd(0) >= p)
      return {static_cast<int>(m.capturedStart(0)), static_cast<int>(m.capturedEnd(0)), m.captured(1).at(0),
              m.captured(2)};
  }
  return {};
}

// How 해설 is laid out. Hard has a line per answer, "① wrong > correct"; Normal has "wrong >
// correct" without a number; for Other, F2 and F3 only renumber what is there.
enum class Form { Hard, Normal, Other };

Form form_for(const QString& sheet, const QString& passage_id) {
  if (sheet == QStringLiteral("어법2단계_Hard") || passage_id.contains(QStringLiteral("어법2단계"))) return Form::Hard;
  if (sheet == QStringLiteral("어법2단계_Normal")) return Form::Normal;
  return Form::Other;
}

// The text between the first ">" and the next ">" (or the end), trimmed.
QString correct_part(const QString& line) {
  const int gt = static_cast<int>(line.indexOf(QLatin1Char('>')));
  if (gt < 0) return {};
  const int next = static_cast<int>(line.indexOf(QLatin1Char('>'), gt + 1));
  return (next < 0 ? line.mid(gt + 1) : line.mid(gt + 1, next - gt - 1)).trimmed();
}

// Sorts by the circled-number place of each item's first character; the others after, as they were.
QStringList sorted_by_number(const QStringList& items) {
  QStringList numbered, rest;
  // Empty strings go to the rest first, because at(0) needs a character. The items "b", "③ x", "①
  // y" come out as "① y", "③ x", "b".
  for (const auto& s : items) (s.isEmpty() || circled_value(s.at(0)) == 0 ? rest : numbered).push_back(s);
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const QString& a, const QString& b) { return circled_value(a.at(0)) < circled_value(b.at(0)); });
  return numbered + rest;
}

QString sorted_answer(const QString& answer) {
  QStringList chars;
  for (QChar c : answer) chars.push_back(QString(c));
  return sorted_by_number(chars).join(QString());
}

// Returns 0 when all forty occur in t. A gap is filled first: with ① and ③ in the text it gives 2.
int smallest_unused(const QString& t) {
  for (int v = 1; v <= 40; ++v)
    if (!t.contains(circled_char(v))) return v;
  return 0;
}

// Asked before a shift upward: renumber_up leaves ㊵ alone while ㊴ becomes ㊵, so two options would
// share the number.
bool holds_forty(const QString& t) { return t.contains(circled_char(40)); }

// Puts brackets around the selection or the word at the cursor and remembers the phrase, which F2
// takes as the correct form once a wrong one has been typed over it.
MarkupResult numbered_f1(const MarkupText& in, MarkupState& state) {
  const QString& t = in.question;
  int a = in.cursor, b = in.cursor;
  QString phrase;
  if (in.has_selection()) {
    a = std::min(in.cursor, in.anchor);
    b = std::max(in.cursor, in.anchor);
    phrase = t.mid(a, b - a);
  } else {
    const int p = in.cursor;
    // The character right of the cursor decides. A word is widened to both sides, a punctuation
    // mark is bracketed alone, and white space trims to nothing and is refused, as is a cursor at
    // the end of the text.
    if (p < t.size() && (t[p].isLetterOrNumber() || t[p] == QLatin1Char('_'))) {
      auto word = [&](int i) { return t[i].isLetterOrNumber() || t[i] == QLatin1Char('_'); };
      while (a > 0 && word(a - 1)) --a;
      while (b < t.size() && word(b)) ++b;
    } else if (p < t.size()) {
      b = p + 1;
    }
    phrase = t.mid(a, b - a).trimmed();
    if (phrase.isEmpty())
      return refuse(in, MarkupNotice::Warning, QStringLiteral("Warning"),
                    QStringLiteral("먼저 특정 어구를 선택하거나, 특정 단어에 커서를 위치시키세요."));
  }
  state.clipboard_A = phrase;
  state.f1_bracket = a;
  MarkupResult r = unchanged(in);
  QString out = t;
  out.replace(a, b - a, QLatin1Char('[') + phrase + QLatin1Char(']'));
  r.changed = true;
  r.text.question = out;
  r.text.anchor = a + 1;
  r.text.cursor = a + 1 + static_cast<int>(phrase.size());
  return r;
}

// Numbers the bracket the cursor is in. The checks on the bracket come first, then the number is
// chosen, and the boxes are changed as local copies, so a refusal for want of numbers still leaves
// them alone.
MarkupResult numbered_f2(const MarkupContext& ctx, const MarkupText& in, MarkupState& state) {
  if (state.clipboard_A.isEmpty())
    return refuse(in, MarkupNotice::Info, QStringLiteral("Info"),
                  QStringLiteral("특정 어구를 선택한 뒤 F1을 먼저 누르세요."));
  const QString& t = in.question;
  const int p = std::clamp(in.cursor, 0, static_cast<int>(t.size()));
  const int L = p > 0 ? static_cast<int>(t.lastIndexOf(QLatin1Char('['), p - 1)) : -1;
  const QString no_open = QStringLiteral("커서 위치에 '[' 가 없습니다.");
  const QString no_close = QStringLiteral("커서 위치에 ']' 가 없습니다.");
  if (L < 0) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), no_open);
  const int R = static_cast<int>(t.indexOf(QLatin1Char(']'), p));
  if (R < 0) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), no_close);
  // The cursor must stand inside one bracket: no "]" between its "[" and the cursor, no "["
  // between the cursor and its "]" (else the cursor is between two options).
  const int close_between = static_cast<int>(t.indexOf(QLatin1Char(']'), L));
  if (close_between >= 0 && close_between < p) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), no_open);
  const int open_between = static_cast<int>(t.indexOf(QLatin1Char('['), p));
  if (open_between >= 0 && open_between < R) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), no_close);
  if (L > 0 && circled_value(t[L - 1]) > 0)
    return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), QStringLiteral("이미 번호가 붙은 선지입니다."));
  const QString B = t.mid(L + 1, R - L - 1);
  state.clipboard_B = B;

  int before = 0, after = 0;
  for (int i = p - 1; i >= 0 && !before; --i) before = circled_value(t[i]);
  for (int i = p; i < t.size() && !after; ++i) after = circled_value(t[i]);
  QString question = t, answer = in.answer, explanation = in.explanation;
  int n = 0;
  // Between ① and ② the new option takes 2 and the old ② and above move up; before a first ① it
  // takes 1. Otherwise, as after the last option or between ① and ③, nothing moves and the
  // smallest free number is used.
  if ((before && after == before + 1) || (!before && after == 1)) {
    n = after;
    if (holds_forty(question) || holds_forty(answer) || holds_forty(explanation))
      return refuse(in, MarkupNotice::Error, QStringLiteral("Error"),
                    QStringLiteral("더 이상 사용할 수 있는 번호가 없습니다."));
    question = renumber_up(question, n);
    answer = renumber_up(answer, n);
    explanation = renumber_up(explanation, n);
  } else {
    n = smallest_unused(t);
    if (!n) {
      MarkupResult r = refuse(in, MarkupNotice::Error, QStringLiteral("Error"),
                              QStringLiteral("모든 circled numbers가 사용되었습니다."));
      r.notices.push_back(
          {MarkupNotice::Error, QStringLiteral("Error"), QStringLiteral("더 이상 사용할 수 있는 번호가 없습니다.")});
      return r;
    }
  }
  const QChar num = circled_char(n);
  // L and R were measured before the renumbering and still hold, because one circled number
  // replaces another unit for unit.
  question.replace(L, R - L + 1, QString(num) + QLatin1Char('[') + B + QLatin1Char(']'));
  // An answer only on the bracket the last F1 made, with its phrase changed since.
  if (L == state.f1_bracket && state.clipboard_A != B) {
    // "[go]" changed to "[goes]" and numbered ① adds ① to 정답 and, in the Hard form, the line "①
    // goes > go". A phrase left as it was gets a number but does not become an answer.
    answer = sorted_answer(answer + num);
    const Form form = form_for(ctx.sheet, ctx.passage_id);
    if (form == Form::Hard) {
      QStringList lines = explanation.split(QLatin1Char('\n'));
      // Splitting an empty text gives one empty line, which the sort would put last as a blank
      // line.
      if (explanation.isEmpty()) lines.clear();
      lines.push_back(QString(num) + QLatin1Char(' ') + B + QStringLiteral(" > ") + state.clipboard_A);
      explanation = sorted_by_number(lines).join(QLatin1Char('\n'));
    } else if (form == Form::Normal) {
      explanation = (explanation + QLatin1Char('\n') + B + QStringLiteral(" > ") + state.clipboard_A).trimmed();
    }
  }
  MarkupResult r = unchanged(in);
  r.changed = true;
  r.text.question = question;
  r.text.answer = answer;
  r.text.explanation = explanation;
  r.text.cursor = p + 1;  // the same place in the text, after the new number
  r.text.anchor = -1;
  return r;
}

// The lines of 해설 beginning with c are taken out; the correct form is the last one's.
QString take_lines_of(QChar c, QString& explanation) {
  QStringList keep;
  QString correct;
  for (const QString& line : explanation.split(QLatin1Char('\n'))) {
    if (line.startsWith(c)) {
      if (line.contains(QLatin1Char('>'))) correct = correct_part(line);
      continue;
    }
    keep.push_back(line);
  }
  explanation = keep.join(QLatin1Char('\n'));
  return correct;
}

// Takes the option's number and brackets away and closes the gap in the numbering. The text gets
// the correct form from 해설 if one is found there, else the phrase in the brackets.
MarkupResult numbered_f3(const MarkupContext& ctx, const MarkupText& in) {
  const int p = std::clamp(in.cursor, 0, static_cast<int>(in.question.size()));
  const Option o = option_at(in.question, p);
  if (o.start < 0) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), kNotInside);
  QString answer = in.answer;
  const bool was_answer = answer.contains(o.number);
  answer.remove(o.number);
  QString explanation = in.explanation;
  QString correct;
  QString remaining = explanation;
  const Form form = form_for(ctx.sheet, ctx.passage_id);
  if (form == Form::Hard) {
    correct = take_lines_of(o.number, remaining);
  } else if (form == Form::Normal && was_answer) {
    // The Normal form names no number, so only the mark in 정답 tells that 해설 belongs to this
    // option.
    correct = correct_part(explanation);
    remaining.clear();
  }
  QString question = in.question;
  if (!correct.isEmpty()) {
    question.replace(o.start, o.end - o.start, correct);
    explanation = remaining;
  } else {
    question.replace(o.start, o.end - o.start, o.phrase);
  }
  const int value = circled_value(o.number);
  MarkupResult r = unchanged(in);
  r.changed = true;
  // The removed number has to be out of 정답 by now: after removing ②, the old ③ becomes ② and could
  // not be told from it.
  r.text.question = renumber_down(question, value);
  r.text.answer = renumber_down(answer, value);
  r.text.explanation = renumber_down(explanation, value);
  r.text.cursor = std::min(p, static_cast<int>(r.text.question.size()));
  r.text.anchor = -1;
  return r;
}

bool numbered_sheet(const QString& shown) {
  return shown == QStringLiteral("어법2단계_Hard") || shown == QStringLiteral("어법2단계_Normal");
}

// Puts the correct form into the brackets but keeps the number, so unlike F3 nothing is
// renumbered. The option stops being an answer: its number leaves 정답 and its explanation leaves
// 해설.
MarkupResult numbered_f4(const MarkupContext& ctx, const MarkupText& in) {
  const int p = std::clamp(in.cursor, 0, static_cast<int>(in.question.size()));
  const Option o = option_at(in.question, p);
  if (o.start < 0) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), kNotInside);
  const QString not_answer =
      QString(o.number) + QStringLiteral("는 정답 선지가 아니므로 원래 형태로 되돌릴 수 없습니다.");
  if (!in.answer.contains(o.number)) return refuse(in, MarkupNotice::Error, QStringLiteral("Error"), not_answer);
  if (!numbered_sheet(ctx.shown_sheet))
    return refuse(in, MarkupNotice::Error, QStringLiteral("Error"),
                  QStringLiteral("해당 조건에 맞는 sheet_name이 아닙니다."));
  QString remaining = in.explanation;
  QString correct;
  if (ctx.shown_sheet == QStringLiteral("어법2단계_Hard")) {
    correct = take_lines_of(o.number, remaining);
  } else {
    correct = correct_part(in.explanation);
    remaining.clear();
  }
  if (correct.isEmpty()) return refuse(in, MarkupNotice::Error, QStringLiteral("Error"), not_answer);
  MarkupResult r = unchanged(in);
  r.changed = true;
  r.text.answer = QString(in.answer).remove(o.number);
  r.text.question =
      QString(in.question)
          .replace(o.start, o.end - o.start, QString(o.number) + QLatin1Char('[') + correct + QLatin1Char(']'));
  r.text.explanation = remaining;
  r.text.cursor = std::min(p, static_cast<int>(r.text.question.size()));
  r.text.anchor = -1;
  return r;
}

// Carries an edited wrong phrase from the brackets over to 해설; 문제 and 정답 stay as they are.
MarkupResult numbered_f5(const MarkupContext& ctx, const MarkupText& in) {
  const QString& t = in.question;
  const int p = std::clamp(in.cursor, 0, static_cast<int>(t.size()));
  const int L = p > 0 ? static_cast<int>(t.lastIndexOf(QLatin1Char('['), p - 1)) : -1;
  if (L < 0)
    return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), QStringLiteral("커서 위치에 '[' 가 없습니다."));
  if (t.indexOf(QLatin1Char(']'), p) < 0)
    return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), QStringLiteral("커서 위치에 ']' 가 없습니다."));
  const Option o = option_at(t, p);
  if (o.start < 0) return refuse(in, MarkupNotice::Info, QStringLiteral("Info"), kNotInside);
  // The edited wrong phrase is the found option's own.
  const QString S = o.phrase.trimmed();
  if (S.isEmpty())
    return refuse(in, MarkupNotice::Warning, QStringLiteral("Warning"), QStringLiteral("선택된 어구가 비어 있습니다."));
  if (!in.answer.contains(o.number))
    return refuse(in, MarkupNotice::Error, QStringLiteral("Error"),
                  QString(o.number) + QStringLiteral("는 정답 선지가 아니므로 해설지를 수정할 수 없습니다."));
  QString explanation;
  if (ctx.shown_sheet == QStringLiteral("어법2단계_Hard")) {
    QStringList lines = in.explanation.split(QLatin1Char('\n'));
    for (QString& line : lines) {
      if (!line.startsWith(o.number)) continue;
      const int gt = static_cast<int>(line.indexOf(QLatin1Char('>')));
      if (gt < 0) continue;
      // With the phrase "gone", "② goes > go" becomes "② gone > go". Everything after the first
      // ">" is kept, further ">" included.
      line = QString(o.number) + QLatin1Char(' ') + S + QStringLiteral(" > ") + line.mid(gt + 1).trimmed();
    }
    explanation = lines.join(QLatin1Char('\n'));
  } else if (ctx.shown_sheet == QStringLiteral("어법2단계_Normal")) {
    const QString whole = in.explanation.trimmed();
    if (whole.isEmpty())
      return refuse(in, MarkupNotice::Error, QStringLiteral("Error"), QStringLiteral("수정할 내용이 없습니다."));
    // Accepts a single line only, divided at its first ">": "a > b > c" keeps "b > c". The text
    // was trimmed before, so a closing line break does not cause a refusal.
    static const QRegularExpression form = re(QStringLiteral("\\A([^\\n]*?)\\s*>\\s*([^\\n]*)\\z"));
    const auto m = form.match(whole);
    if (!m.hasMatch())
      return refuse(in, MarkupNotice::Error, QStringLiteral("Error"), QStringLiteral("수정 형식이 올바르지 않습니다."));
    explanation = S + QStringLiteral(" > ") + m.captured(2).trimmed();
  } else {
    return refuse(in, MarkupNotice::Error, QStringLiteral("Error"),
                  QStringLiteral("해당 조건에 맞는 sheet_name이 아닙니다."));
  }
  MarkupResult r = unchanged(in);
  r.changed = true;
  r.text.explanation = explanation;
  return r;
}

}  // namespace

// Unicode keeps these numbers in three separate runs, 1 to 20, 21 to 35 and 36 on, so each has its
// own base: U+3251 gives 21.
int circled_value(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x2460 && u <= 0x2473) return u - 0x2460 + 1;
  if (u >= 0x3251 && u <= 0x325F) return u - 0x3251 + 21;
  if (u >= 0x32B1 && u <= 0x32B5) return u - 0x32B1 + 36;
  return 0;
}

QChar circled_char(int v) {
  if (v >= 1 && v <= 20) return QChar(char16_t(0x2460 + v - 1));
  if (v >= 21 && v <= 35) return QChar(char16_t(0x3251 + v - 21));
  if (v >= 36 && v <= 40) return QChar(char16_t(0x32B1 + v - 36));
  return {};
}

QString renumber_up(const QString& text, int t) {
  QString out = text;
  // One pass with each character replaced at most once, so ①② with t = 1 becomes ②③ and no number
  // moves twice. The test v > 0 keeps ordinary characters out when t is 0 or less.
  for (QChar& c : out)
    if (const int v = circled_value(c); v >= t && v > 0 && v < 40) c = circled_char(v + 1);
  return out;
}

QString renumber_down(const QString& text, int r) {
  QString out = text;
  // The test v > 1 keeps ① when r is 0; circled_char(0) would put a null character in the text.
  for (QChar& c : out)
    if (const int v = circled_value(c); v > r && v > 1) c = circled_char(v - 1);
  return out;
}

MarkupMode markup_mode(const QString& sheet, const QString& passage_id) {
  if (sheet == QStringLiteral("어법1단계_Normal")) return MarkupMode::GrammarChoice;
  if (sheet.contains(QStringLiteral("어휘1단계"))) return MarkupMode::Vocabulary;
  if (sheet.contains(QStringLiteral("어법2단계")) || passage_id.contains(QStringLiteral("어법2단계")))
    return MarkupMode::Numbered;
  if (sheet.contains(QStringLiteral("동반의어_Normal"))) return MarkupMode::WordList;
  return MarkupMode::None;
}

namespace {
MarkupResult run_key(MarkupKey key, const MarkupContext& ctx, const MarkupText& text, MarkupState& state) {
  const MarkupMode mode = markup_mode(ctx.sheet, ctx.passage_id);
  const bool choice = mode == MarkupMode::Vocabulary || mode == MarkupMode::GrammarChoice;
  switch (key) {
    case MarkupKey::F1:
      state.macro = true;
      if (choice) return choice_bracket(false, mode == MarkupMode::Vocabulary, text);
      if (mode == MarkupMode::Numbered) return numbered_f1(text, state);
      return unchanged(text);
    case MarkupKey::F2:
      if (choice) {
        state.macro = true;
        return choice_bracket(true, mode == MarkupMode::Vocabulary, text);
      }
      if (mode == MarkupMode::Numbered) return numbered_f2(ctx, text, state);
      return unchanged(text);
    case MarkupKey::F3:
      if (choice) return choice_remove(mode == MarkupMode::Vocabulary, text);
      if (mode == MarkupMode::Numbered) return numbered_f3(ctx, text);
      if (mode == MarkupMode::WordList) return word_list_delete(text);
      return unchanged(text);
    case MarkupKey::F4:
      return numbered_f4(ctx, text);
    case MarkupKey::F5:
      return numbered_f5(ctx, text);
  }
  return unchanged(text);
}
}  // namespace

MarkupResult apply_markup(MarkupKey key, const MarkupContext& ctx, const MarkupText& text, MarkupState& state) {
  // Taken before the key runs: F1 and F2 write to state at once, and a rejected edit must not
  // leave a phrase or bracket position that 문제 does not hold.
  const MarkupState kept = state;
  MarkupResult r = run_key(key, ctx, text, state);
  if (!r.changed) return r;
  // A key that would make a box longer than one cell holds changes nothing: no box is ever cut
  // somewhere else than where the key works.
  const std::tuple<const QString*, const QString*, const char*> boxes[] = {
      {&text.question, &r.text.question, "문제"},
      {&text.answer, &r.text.answer, "정답"},
      {&text.explanation, &r.text.explanation, "해설"}};
  for (const auto& [was, box, field] : boxes) {
    // A box over the limit stops the key only if it also grew, so lines can still be deleted from
    // one that was too long before. Exactly the limit is allowed.
    if (box->size() <= static_cast<qsizetype>(xlsx::kMaxCellTextUnits) || box->size() <= was->size()) continue;
    state = kept;
    return refuse(text, MarkupNotice::Warning, QStringLiteral("Warning"),
                  QStringLiteral("한 칸에는 %1자까지만 담을 수 있어, '%2' 칸이 그보다 길어지는 이 작업은 하지 않았습니다.")
                      .arg(QString::fromUtf8(xlsx::kMaxCellTextLabel), QString::fromUtf8(field)));
  }
  return r;
}

}  // namespace kestrin::editor
