// The 문제 box's F1 to F5 tools as a text engine. "|" in a text marks the cursor, "{...}" a
// selection (cursor at its end).
#include <gtest/gtest.h>

#include "editor/markup.hpp"
#include "platform/xlsx/workbook.hpp"
#include "qstring_print.hpp"

using namespace kestrin::editor;

namespace {

// Each text needs a "|" or a "{...}" pair. The first "|" is taken as the cursor, so texts that
// contain table pipes have to set their cursor by hand, as the word list test does.
MarkupText at(const QString& marked, const QString& answer = {}, const QString& explanation = {}) {
  MarkupText t;
  QString text = marked;
  const int open = static_cast<int>(text.indexOf(QLatin1Char('{')));
  if (open >= 0) {
    // The opening brace goes before the closing one is looked up, so both positions already refer
    // to the final text. "x {y} ①[a]" gives anchor 2 and cursor 3 in "x y ①[a]".
    text.remove(open, 1);
    const int close = static_cast<int>(text.indexOf(QLatin1Char('}')));
    text.remove(close, 1);
    t.anchor = open;
    t.cursor = close;
  } else {
    t.cursor = static_cast<int>(text.indexOf(QLatin1Char('|')));
    text.remove(t.cursor, 1);
  }
  t.question = text;
  t.answer = answer;
  t.explanation = explanation;
  return t;
}

// The question with "|" at the cursor and "{...}" around a selection.
QString shown(const MarkupText& t) {
  QString s = t.question;
  if (t.has_selection()) {
    // The anchor may lie after the cursor, hence the ordering. The later mark is inserted first
    // because inserting the earlier one would shift the later position by one.
    const int a = std::min(t.anchor, t.cursor), b = std::max(t.anchor, t.cursor);
    s.insert(b, QLatin1Char('}'));
    s.insert(a, QLatin1Char('{'));
  } else {
    s.insert(t.cursor, QLatin1Char('|'));
  }
  return s;
}

// The name fills both of the first two fields. The plain id "1" names no type of its own, so the
// sheet name alone decides the mode in these tests.
MarkupContext sheet(const char* name, const char* id = "1") {
  return {QString::fromUtf8(name), QString::fromUtf8(name), QString::fromUtf8(id)};
}

// Both texts use the cursor notation: before is read by at(), and after is compared with the
// output of shown(), so a case also fixes where the cursor or selection ends up.
struct ChoiceCase {
  const char* sheet;
  MarkupKey key;
  const char* before;
  const char* after;
};

// 어휘1단계 brackets carry ■ and □, 어법1단계 brackets do not. F1 leaves the copy on the right selected,
// so typing replaces it at once. For F3 the separator is a slash with blanks around it: "❮ and/or
// / but ❯" keeps "and/or" whole. Where □ stands on the left, F3 removes the bracket and keeps
// neither word.
TEST(ChoiceBrackets, F1ToF3MakeAndRemoveBrackets) {
  const ChoiceCase cases[] = {
      // One word, the copy selected.
      {"어휘1단계_Normal", MarkupKey::F1, "He was reluc|tant to go.", "He was ❮ ■ reluctant / □ {reluctant} ❯ to go."},
      {"어법1단계_Normal", MarkupKey::F1, "He was reluc|tant to go.", "He was ❮ reluctant / {reluctant} ❯ to go."},
      // "don't" is one word; a 'quoted word starts after the quote.
      {"어휘1단계_Hard", MarkupKey::F1, "I do|n't know", "I ❮ ■ don't / □ {don't} ❯ know"},
      {"어휘1단계_Normal", MarkupKey::F1, "say 'hel|lo' now", "say '❮ ■ hello / □ {hello} ❯' now"},
      // Hyphenated compounds whole, from either half, also as the first word.
      {"어휘1단계_Normal", MarkupKey::F1, "a well-kn|own fact", "a ❮ ■ well-known / □ {well-known} ❯ fact"},
      {"어휘1단계_Normal", MarkupKey::F1, "we|ll-known fact", "❮ ■ well-known / □ {well-known} ❯ fact"},
      // A parenthesis stays inside the left side; after a straight quote the bracket starts behind it.
      {"어휘1단계_Normal", MarkupKey::F1, "(wor|d) x", "❮ ■ (word / □ {word} ❯) x"},
      {"어휘1단계_Normal", MarkupKey::F1, "\"wor|d\" x", "\"❮ ■ word / □ {word} ❯\" x"},
      {"어휘1단계_Normal", MarkupKey::F1, "end |  ", "end ❮ ■  / □|  ❯  "},
      // F2: two words joined by one blank, one word before a full stop, hyphenated words whole.
      {"어휘1단계_Normal", MarkupKey::F2, "we gi|ve up now", "we ❮ ■ give up / □ {give up} ❯ now"},
      {"어휘1단계_Normal", MarkupKey::F2, "we gi|ve\nup now", "we ❮ ■ give\nup / □ {give up} ❯ now"},
      {"어법1단계_Normal", MarkupKey::F2, "it ended|. Then", "it ❮ ended / {ended} ❯. Then"},
      {"어휘1단계_Normal", MarkupKey::F2, "a well-kn|own fact here",
       "a ❮ ■ well-known fact / □ {well-known fact} ❯ here"},
      // F3 keeps the left word; outside a bracket nothing changes.
      {"어휘1단계_Normal", MarkupKey::F3, "x ❮ ■ a / □ b| ❯ y", "x a| y"},
      {"어휘1단계_Normal", MarkupKey::F3, "x ❮ □ b / ■ a| ❯ y", "x | y"},
      {"어휘1단계_Normal", MarkupKey::F3, "❮ ■ a / □ b ❯ |x ❮ ■ c / □ d ❯", "❮ ■ a / □ b ❯ |x ❮ ■ c / □ d ❯"},
      {"어법1단계_Normal", MarkupKey::F3, "❮ and/or| / but ❯ go", "and/or| go"},
      // Sheets without a mode change nothing.
      {"어휘2단계_Normal", MarkupKey::F1, "wo|rd", "wo|rd"},
      {"빈칸추론_Normal", MarkupKey::F2, "wo|rd", "wo|rd"},
      {"어법1단계_Hard", MarkupKey::F1, "wo|rd", "wo|rd"},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps a remembered phrase or flag from one key press out of the
    // next case.
    MarkupState state;
    const MarkupResult r = apply_markup(c.key, sheet(c.sheet), at(QString::fromUtf8(c.before)), state);
    EXPECT_EQ(shown(r.text), QString::fromUtf8(c.after)) << c.sheet << ": " << c.before;
    // In a sheet without a mode, or with the cursor outside a bracket, these keys do nothing
    // silently; no message is expected either.
    EXPECT_TRUE(r.notices.empty()) << c.before;
  }
}

// F1 sets the flag even in a sheet where it changes no text, while F2 leaves it alone there. The
// flag is cleared by hand in between because all three calls share one state.
TEST(ChoiceBrackets, MacroIsSetByF1EverywhereAndByF2InChoiceModes) {
  MarkupState state;
  apply_markup(MarkupKey::F1, sheet("빈칸추론_Normal"), at("a|b"), state);
  EXPECT_TRUE(state.macro);
  state.macro = false;
  apply_markup(MarkupKey::F2, sheet("빈칸추론_Normal"), at("a|b"), state);
  EXPECT_FALSE(state.macro);
  apply_markup(MarkupKey::F2, sheet("어휘1단계_Normal"), at("a|b"), state);
  EXPECT_TRUE(state.macro);
}

TEST(WordList, F3DeletesWordRowsButNeverTheHeader) {
  const QString table = QStringLiteral(
      "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|\n| big | 큰 | large | small |\n| x | y | z | w |");
  MarkupState state;
  for (int line : {0, 1}) {
    MarkupText t;
    t.question = table;
    t.cursor = static_cast<int>(table.indexOf(QLatin1Char('\n'))) * line + 3;
    const MarkupResult r = apply_markup(MarkupKey::F3, sheet("동반의어_Normal"), t, state);
    EXPECT_FALSE(r.changed) << line;
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].text, QStringLiteral("헤더는 삭제할 수 없습니다"));
  }
  MarkupText t;
  t.question = table;
  // The cursor only has to be somewhere in the row. The whole row goes together with one line
  // break, so no blank line is left in the table.
  t.cursor = static_cast<int>(table.indexOf(QStringLiteral("big")));
  const MarkupResult r = apply_markup(MarkupKey::F3, sheet("동반의어_Normal"), t, state);
  EXPECT_EQ(r.text.question,
            QStringLiteral(
                "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|\n| x | y | z | w |"));
}

// ---- numbered options ----------------------------------------------------------------------

struct Boxes {
  // As input the question carries a cursor or selection mark for at(); as an expected value it is
  // plain text, because expect_boxes compares the boxes without the cursor.
  const char* question;
  const char* answer;
  const char* explanation;
};

// The state belongs to the caller, so a test can press F1 and then F2 with the remembered phrase
// carried over, or reset it between two scenarios.
MarkupResult run(MarkupKey key, const char* sheet_name, const Boxes& in, MarkupState& state) {
  return apply_markup(
      key, sheet(sheet_name),
      at(QString::fromUtf8(in.question), QString::fromUtf8(in.answer), QString::fromUtf8(in.explanation)), state);
}

void expect_boxes(const MarkupResult& r, const Boxes& want, const char* what) {
  QString q = r.text.question;
  EXPECT_EQ(q, QString::fromUtf8(want.question)) << what;
  EXPECT_EQ(r.text.answer, QString::fromUtf8(want.answer)) << what;
  EXPECT_EQ(r.text.explanation, QString::fromUtf8(want.explanation)) << what;
}

TEST(NumberedOptions, F1BracketsAndF2NumbersKeepingTheThreeBoxesInStep) {
  // An answer between ② and ④ on a Hard item: the new ③ pushes ③ up, and goes in between.
  MarkupState state;
  // F1 only adds the brackets and remembers "goes" in clipboard_A. The number, 정답 and 해설 wait for
  // F2, when the phrase may have been edited.
  MarkupResult r = run(MarkupKey::F1, "어법2단계_Hard", {"①[a] ②[b] to go|es ③[c]", "②③", "② b > B\n③ c > C"}, state);
  EXPECT_EQ(shown(r.text), QStringLiteral("①[a] ②[b] to [{goes}] ③[c]"));
  EXPECT_EQ(state.clipboard_A, QStringLiteral("goes"));
  MarkupText edited = r.text;
  // Plays the part of the user typing "go" over the selected phrase. Position 15 lies between "g"
  // and "o", inside the bracket, and anchor -1 means no selection.
  edited.question = QStringLiteral("①[a] ②[b] to [go] ③[c]");
  edited.cursor = 15;
  edited.anchor = -1;
  // The bracket now differs from the remembered phrase, so it becomes an answer, and its line
  // reads wrong form, ">", remembered form: "③ go > goes". The old ③ has to become ④ in all three
  // boxes, or 정답 and 해설 would point at the wrong option.
  r = apply_markup(MarkupKey::F2, sheet("어법2단계_Hard"), edited, state);
  expect_boxes(r, {"①[a] ②[b] to ③[go] ④[c]", "②③④", "② b > B\n③ go > goes\n④ c > C"}, "hard answer");

  // Unchanged since F1: a distractor, 정답 and 해설 untouched.
  state = {};
  r = run(MarkupKey::F1, "어법2단계_Normal", {"x {y} ①[a]", "①", "a > A"}, state);
  r = apply_markup(MarkupKey::F2, sheet("어법2단계_Normal"), r.text, state);
  expect_boxes(r, {"x ①[y] ②[a]", "②", "a > A"}, "distractor before ①");

  // A Normal answer is appended below without a number.
  state = {};
  r = run(MarkupKey::F1, "어법2단계_Normal", {"①[a] {run}", "", "a > A"}, state);
  MarkupText t = r.text;
  t.question = QStringLiteral("①[a] [ran]");
  // Position 7 is between "r" and "a" of "ran". The edit from "run" makes this an answer: 정답
  // receives ②, while the new 해설 line is just "ran > run".
  t.cursor = 7;
  t.anchor = -1;
  r = apply_markup(MarkupKey::F2, sheet("어법2단계_Normal"), t, state);
  expect_boxes(r, {"①[a] ②[ran]", "②", "a > A\nran > run"}, "normal answer");
}

// A key whose result would not fit one cell changes nothing, anywhere in the box, says so and
// leaves the tools' state as it was; a result of exactly the limit is made.
TEST(CellLimit, AKeyThatWouldPassTheLimitChangesNothing) {
  const int limit = static_cast<int>(kestrin::xlsx::kMaxCellTextUnits);
  const struct {
    const char* sheet;
    MarkupKey key;
    const char* start;  // the box's start, "|" at the cursor; the box is padded to its length after it
    const char* answer;
    const char* explanation;
  } cases[] = {
      {"어휘1단계_Normal", MarkupKey::F1, "He was reluc|tant to go. ", "", ""},
      {"어법1단계_Normal", MarkupKey::F2, "we gi|ve up now ", "", ""},
      {"어법2단계_Hard", MarkupKey::F1, "①[a] to go|es ", "①", "① a > A"},
  };
  for (const auto& c : cases) {
    // The first run on the short text measures how much the key adds to the question. It has its
    // own state, so the runs at the limit start from untouched values.
    MarkupState probe;
    const MarkupText small = at(QString::fromUtf8(c.start), QString::fromUtf8(c.answer), QString::fromUtf8(c.explanation));
    const MarkupResult grown = apply_markup(c.key, sheet(c.sheet), small, probe);
    ASSERT_TRUE(grown.changed) << c.sheet;
    const int added = static_cast<int>(grown.text.question.size() - small.question.size());
    for (const int result_size : {limit, limit + 1}) {
      MarkupText in = small;
      // The padding makes the input exactly added units shorter than the wanted result. F1 on
      // "reluctant" adds 20 units, so the input is limit - 20 or limit - 19 long. Each start ends
      // in a blank, which keeps the x's from joining a word the key works on.
      in.question += QString(result_size - added - static_cast<int>(small.question.size()), QLatin1Char('x'));
      MarkupState state;
      const MarkupResult r = apply_markup(c.key, sheet(c.sheet), in, state);
      if (result_size == limit) {
        EXPECT_TRUE(r.changed) << c.sheet;
        EXPECT_EQ(r.text.question.size(), limit) << c.sheet;
        // The tail must survive: reaching the limit by cutting off the end of the box would also
        // give the right length.
        EXPECT_TRUE(r.text.question.endsWith(QStringLiteral("xxx"))) << c.sheet;
        continue;
      }
      EXPECT_FALSE(r.changed) << c.sheet;
      EXPECT_EQ(r.text.question, in.question) << c.sheet;
      EXPECT_EQ(r.text.cursor, in.cursor) << c.sheet;
      ASSERT_EQ(r.notices.size(), 1u) << c.sheet;
      EXPECT_EQ(r.notices[0].text,
                QStringLiteral("한 칸에는 32,767자까지만 담을 수 있어, '문제' 칸이 그보다 길어지는 이 작업은 하지 않았습니다."));
      // These are the values of a fresh state. The refused key must not leave a remembered phrase
      // or bracket behind, because a later F2 would act on a bracket that was never made.
      EXPECT_FALSE(state.macro) << c.sheet;
      EXPECT_TRUE(state.clipboard_A.isEmpty()) << c.sheet;
      EXPECT_EQ(state.f1_bracket, -1) << c.sheet;
    }
  }
}

// The new number follows the numbered option before the bracket and pushes later ones up only when
// it is already taken. With ① and ③ present, 2 is free, so it is used even after ③. The last rows
// cross ⑳/㉑ and ㉟/㊱, where the circled numbers are not adjacent in Unicode and adding one to the
// character would give a wrong sign.
TEST(NumberedOptions, F2ChoosesTheNumberByItsNeighbours) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"①[a] [|b] ②[c]", "①[a] ②[b] ③[c]"},            // between ① and ②
      {"[|b] ①[a]", "①[b] ②[a]"},                      // before ①
      {"①[a] ②[c] ③[d] [|b]", "①[a] ②[c] ③[d] ④[b]"},  // after the last
      {"①[a] [|b] ③[c]", "①[a] ②[b] ③[c]"},            // a gap: the smallest unused number
      {"①[a] ③[c] [|b]", "①[a] ③[c] ②[b]"},
      {"⑲[a] [|b] ⑳[c] ㉑[d]", "⑲[a] ⑳[b] ㉑[c] ㉒[d]"},      // across ⑳/㉑
      {"㉞[a] [|b] ㉟[c] ㊱[d]", "㉞[a] ㉟[b] ㊱[c] ㊲[d]"},  // across ㉟/㊱
  };
  for (const auto& c : cases) {
    MarkupState state;
    // The remembered phrase equals the bracket's text, so each case adds a distractor and only the
    // numbering is under test.
    state.clipboard_A = QStringLiteral("b");
    const MarkupResult r = run(MarkupKey::F2, "어법2단계_Hard", {c.before, "", ""}, state);
    EXPECT_EQ(r.text.question, QString::fromUtf8(c.after)) << c.before;
    EXPECT_TRUE(r.notices.empty()) << c.before;
  }
}

// Each row breaks one condition of F2: a phrase remembered by F1, an opening and a closing bracket
// around the cursor, no number on it yet, and a number left to give. A cursor between two complete
// brackets counts as having no "[".
TEST(NumberedOptions, F2Refusals) {
  QString all40;
  // Uses up all 40 numbers, so the additional bracket at the end has none left.
  for (int v = 1; v <= 40; ++v) all40 += QString(circled_char(v)) + QStringLiteral("[w] ");
  const struct {
    QString question;
    bool remembered;
    QString message;
  } cases[] = {
      {QStringLiteral("①[a] [|b]"), false, QStringLiteral("특정 어구를 선택한 뒤 F1을 먼저 누르세요.")},
      {QStringLiteral("①[a] | ②[b]"), true, QStringLiteral("커서 위치에 '[' 가 없습니다.")},
      {QStringLiteral("x | y"), true, QStringLiteral("커서 위치에 '[' 가 없습니다.")},
      {QStringLiteral("[a |b"), true, QStringLiteral("커서 위치에 ']' 가 없습니다.")},
      {QStringLiteral("①[a|]"), true, QStringLiteral("이미 번호가 붙은 선지입니다.")},
      {all40 + QStringLiteral("[|b]"), true, QStringLiteral("더 이상 사용할 수 있는 번호가 없습니다.")},
      // ㊵ present: renumbering up would give two ㊵.
      {QStringLiteral("①[a] [|b] ②[c] ㊵[z]"), true, QStringLiteral("더 이상 사용할 수 있는 번호가 없습니다.")},
  };
  for (const auto& c : cases) {
    MarkupState state;
    if (c.remembered) state.clipboard_A = QStringLiteral("a");
    const MarkupResult r = apply_markup(MarkupKey::F2, sheet("어법2단계_Hard"),
                                        at(c.question, QStringLiteral("①"), QStringLiteral("① a > A")), state);
    EXPECT_FALSE(r.changed) << c.question.toStdString();
    ASSERT_FALSE(r.notices.empty()) << c.question.toStdString();
    // Only the last message is compared, so a refusal may be preceded by another notice. 정답 must
    // still be ① afterwards.
    EXPECT_EQ(r.notices.back().text, c.message) << c.question.toStdString();
    EXPECT_EQ(r.text.answer, QStringLiteral("①"));
  }
}

TEST(NumberedOptions, AStalePhraseNumbersADistractorElsewhere) {
  // F1 on one bracket, then F2 on another one whose phrase differs from the remembered phrase.
  MarkupState state;
  MarkupResult r = run(MarkupKey::F1, "어법2단계_Hard", {"{goes} [runs]", "", ""}, state);
  MarkupText t = r.text;
  // Moves the cursor into "runs" while clipboard_A still holds "goes". The phrases differ, yet no
  // answer is recorded: a difference counts only for the bracket F1 made, otherwise 해설 would gain
  // the unrelated line "runs > goes".
  t.cursor = static_cast<int>(t.question.indexOf(QStringLiteral("runs"))) + 2;
  t.anchor = -1;
  r = apply_markup(MarkupKey::F2, sheet("어법2단계_Hard"), t, state);
  expect_boxes(r, {"[goes] ①[runs]", "", ""}, "stale phrase");
  // A new row forgets the phrase.
  state.forget_row();
  // After forget_row() the bracket is still in the text, but F2 refuses just as if F1 had never
  // been pressed.
  r = run(MarkupKey::F2, "어법2단계_Hard", {"[go|es]", "", ""}, state);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].text, QStringLiteral("특정 어구를 선택한 뒤 F1을 먼저 누르세요."));
}

TEST(NumberedOptions, F3RemovesAnOptionAndRenumbersDown) {
  MarkupState state;
  // An answer of a Hard item: its correct form back into the passage, its line and number gone.
  QString q = QStringLiteral("①[a] ②[b] ③[wen|t] ④[d]");
  // Fills ⑤ to ㊵, so that removing ③ shifts the numbers down across both breaks in the circled
  // characters, ⑳/㉑ and ㉟/㊱. The last option must end as ㊴.
  for (int v = 5; v <= 40; ++v) q += QStringLiteral(" ") + QString(circled_char(v)) + QStringLiteral("[x]");
  MarkupResult r = apply_markup(MarkupKey::F3, sheet("어법2단계_Hard"),
                                at(q, QStringLiteral("③④"), QStringLiteral("③ went > go\n④ d > D")), state);
  // The line "③ went > go" supplies the right-hand form "go" for the passage and then disappears.
  // The old ④ becomes ③ in the question, in 정답 and in its own line, so the three still agree.
  EXPECT_TRUE(r.text.question.startsWith(QStringLiteral("①[a] ②[b] go ③[d] ④[x]")));
  EXPECT_TRUE(r.text.question.endsWith(QStringLiteral("㊳[x] ㊴[x]")));
  EXPECT_EQ(r.text.answer, QStringLiteral("③"));
  EXPECT_EQ(r.text.explanation, QStringLiteral("③ d > D"));
  // A distractor keeps its phrase.
  r = run(MarkupKey::F3, "어법2단계_Hard", {"①[a|] ②[b]", "②", "② b > B"}, state);
  expect_boxes(r, {"a ①[b]", "①", "① b > B"}, "distractor");
  // A Normal answer: the correct form from the whole 해설, which empties.
  r = run(MarkupKey::F3, "어법2단계_Normal", {"①[a] ②[ra|n]", "②", "ran > run"}, state);
  expect_boxes(r, {"①[a] run", "", ""}, "normal answer");
  // With no numbered bracket at the cursor, F3 answers with a message in this mode, whereas in the
  // choice modes it stays silent.
  r = run(MarkupKey::F3, "어법2단계_Hard", {"x | y", "", ""}, state);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].text, QStringLiteral("Cursor is not inside a bracket with a circled number."));
}

// Unlike F3, F4 keeps the bracket and its number: "② went > go" turns ②[went] into ②[go], and only
// the 정답 entry and the 해설 line go. No other option needs a new number.
TEST(NumberedOptions, F4TurnsAnAnswerBackOrRefusesLeavingTheAnswerBox) {
  MarkupState state;
  MarkupResult r = run(MarkupKey::F4, "어법2단계_Hard", {"①[a] ②[wen|t]", "②", "② went > go"}, state);
  expect_boxes(r, {"①[a] ②[go]", "", ""}, "hard");
  r = run(MarkupKey::F4, "어법2단계_Normal", {"①[a] ②[wen|t]", "②", "went > go"}, state);
  expect_boxes(r, {"①[a] ②[go]", "", ""}, "normal");
  const struct {
    const char* sheet;
    Boxes in;
    const char* message;
  } refusals[] = {
      {"어법2단계_Hard", {"①[a|] ②[b]", "②", "② b > B"}, "①는 정답 선지가 아니므로 원래 형태로 되돌릴 수 없습니다."},
      {"어법2단계_Hard", {"①[a] ②[b|]", "②", "① a > A"}, "②는 정답 선지가 아니므로 원래 형태로 되돌릴 수 없습니다."},
      {"빈칸추론_Normal", {"①[a] ②[b|]", "②", "② b > B"}, "해당 조건에 맞는 sheet_name이 아닙니다."},
  };
  // The second refusal has ② in 정답 but no ② line in 해설, so there is no form to restore. 정답 must
  // stay complete then; removing its entry before finding the line would lose it.
  for (const auto& c : refusals) {
    r = run(MarkupKey::F4, c.sheet, c.in, state);
    EXPECT_FALSE(r.changed) << c.message;
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(r.text.answer, QString::fromUtf8(c.in.answer));
  }
}

// The bracket's current text replaces the left side of its line and the right side stays, so "②
// went > go" becomes "② goed > go". The Normal line is rebuilt with single blanks around ">". A
// cursor in front of the number also counts as being on the option.
TEST(NumberedOptions, F5CopiesTheEditedWrongPhraseIntoItsLine) {
  MarkupState state;
  // The cursor right after "]" still counts as inside.
  MarkupResult r = run(MarkupKey::F5, "어법2단계_Hard", {"①[a] ②[goed]| ③[c]", "②③", "② went > go\n③ c > C"}, state);
  expect_boxes(r, {"①[a] ②[goed] ③[c]", "②③", "② goed > go\n③ c > C"}, "hard");
  r = run(MarkupKey::F5, "어법2단계_Normal", {"①[a] |②[goed]", "②", "went  >  go "}, state);
  expect_boxes(r, {"①[a] ②[goed]", "②", "goed > go"}, "normal, cursor on the number");
  const struct {
    const char* sheet;
    Boxes in;
    const char* message;
  } refusals[] = {
      {"어법2단계_Normal", {"①[goed|]", "①", "went > go\nx > y"}, "수정 형식이 올바르지 않습니다."},
      {"어법2단계_Normal", {"①[goed|]", "①", "  "}, "수정할 내용이 없습니다."},
      {"어법2단계_Hard", {"①[goed|] ②[b]", "②", "② b > B"}, "①는 정답 선지가 아니므로 해설지를 수정할 수 없습니다."},
      {"어법2단계_Hard", {"①[ | ]", "①", "① a > A"}, "선택된 어구가 비어 있습니다."},
      {"주제_Normal", {"①[goed|]", "①", "① a > A"}, "해당 조건에 맞는 sheet_name이 아닙니다."},
  };
  // A Normal 해설 must hold exactly one line, since without numbers two lines could not be matched
  // to an option. An empty one and a malformed one give different messages, and a bracket holding
  // only blanks is refused as well.
  for (const auto& c : refusals) {
    r = run(MarkupKey::F5, c.sheet, c.in, state);
    EXPECT_FALSE(r.changed) << c.message;
    ASSERT_EQ(r.notices.size(), 1u) << c.message;
    EXPECT_EQ(r.notices[0].text, QString::fromUtf8(c.message));
  }
}

// In the mock exam sheet the type comes from the part of the passage id after "//", not from the
// sheet name. 어법1단계 and 어휘2단계 have no mode at Hard.
TEST(NumberedOptions, ModesFollowSheetAndPassageId) {
  EXPECT_EQ(markup_mode(QStringLiteral("어법2단계_Normal"), QStringLiteral("1")), MarkupMode::Numbered);
  EXPECT_EQ(markup_mode(QStringLiteral("실전모의고사 1회"), QStringLiteral("1 // 어법2단계_Hard")),
            MarkupMode::Numbered);
  EXPECT_EQ(markup_mode(QStringLiteral("어법1단계_Hard"), QStringLiteral("1")), MarkupMode::None);
  EXPECT_EQ(markup_mode(QStringLiteral("어휘2단계_Hard"), QStringLiteral("1")), MarkupMode::None);
  // Going up includes the given number: from 2, ② becomes ③. ㊵ has no successor and stays, so ㊴
  // and ㊵ both end as ㊵, which is why F2 refuses when ㊵ is in use.
  EXPECT_EQ(renumber_up(QStringLiteral("①②㊴㊵"), 2), QStringLiteral("①③㊵㊵"));
  // Going down excludes the given number: with 1, ① stays and ② becomes ①. ㉑ must turn into ⑳ and
  // ㊱ into ㉟, across the gaps between the character ranges.
  EXPECT_EQ(renumber_down(QStringLiteral("①②⑳㉑㉟㊱㊵"), 1), QStringLiteral("①①⑲⑳㉞㉟㊴"));
}

}  // namespace
