#pragma once
// The 문제 box's hot-key tools as a pure text engine: F1 to F3 make and remove choice brackets
// ("❮ ■ a / □ b ❯", "❮ a / b ❯") and delete word-list lines; on grammar items with numbered
// options F1 to F5 bracket, number, remove, turn back and re-explain options, keeping 문제, 정답
// and 해설 in step.
//
// Texts and positions are QString offsets (UTF-16 units, the text box's own positions; every
// bracket mark and circled number is one unit). The engine keeps no state of its own beyond
// MarkupState, which the window keeps per row.
#include <QString>
#include <vector>

namespace kestrin::editor {

enum class MarkupKey { F1, F2, F3, F4, F5 };

enum class MarkupMode {
  None,           // no tools (어휘2단계 and every other sheet)
  GrammarChoice,  // 어법1단계_Normal: "❮ a / b ❯"
  Vocabulary,     // 어휘1단계: "❮ ■ a / □ b ❯"
  Numbered,       // 어법2단계: numbered options
  WordList,       // 동반의어_Normal: F3 deletes a table line
};

// The mode of F1 to F3, from the sheet name in the 유형 entry and the 지문번호 text.
MarkupMode markup_mode(const QString& sheet, const QString& passage_id);

struct MarkupState {
  bool macro = false;   // the last key was F1, or F2 in a choice mode: Left/Right only collapse
  QString clipboard_A;  // the phrase the last F1 bracketed (its correct form)
  QString clipboard_B;  // the phrase in the brackets at the cursor when F2 ran last
  int f1_bracket = -1;  // where the "[" of the last F1 bracket stands (-1: none)
  // A new row forgets the phrase and the bracket of the last F1.
  void forget_row() {
    clipboard_A.clear();
    clipboard_B.clear();
    f1_bracket = -1;
  }
};

struct MarkupContext {
  QString sheet;        // the 유형 entry (F1 to F3)
  QString shown_sheet;  // the sheet the drop-down shows (F4 and F5)
  QString passage_id;   // the 지문번호 entry
};

struct MarkupText {
  QString question, answer, explanation;
  int cursor = 0;
  int anchor = -1;  // the other end of the selection; -1 or == cursor: nothing selected
  bool has_selection() const { return anchor >= 0 && anchor != cursor; }
};

struct MarkupNotice {
  enum Kind { Info, Warning, Error } kind;
  QString title;
  QString text;
};

struct MarkupResult {
  bool changed = false;               // `text` holds new box texts
  MarkupText text;                    // the boxes, cursor and selection afterwards
  std::vector<MarkupNotice> notices;  // shown in order; after them the focus goes back to 문제
};

// Runs one key. The result's texts equal the input when nothing changed (every refusal).
MarkupResult apply_markup(MarkupKey key, const MarkupContext& context, const MarkupText& text, MarkupState& state);

// Circled numbers (① .. ㊵): value 1..40, 0 for any other character.
int circled_value(QChar c);
QChar circled_char(int value);  // null outside 1..40
// Every circled number of value >= t one up (㊵ stays); every one above r one down.
QString renumber_up(const QString& text, int t);
QString renumber_down(const QString& text, int r);

}  // namespace kestrin::editor
