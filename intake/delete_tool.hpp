#pragma once
// The delete tool ("삭제기") of the passage editor: nine line rules run in a fixed order over the
// whole text of the edit box. Pure text; the window keeps the settings and writes the result back
// through the box's own undo.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kestrin::intake {

inline constexpr int kMarkKinds = 13;

struct DeleteSettings {
  // The nine rule boxes, in the order the rules run.
  bool double_space = false;  // "공백 2칸"
  bool blank_lines = false;   // "빈 줄(enter)"
  bool trim = false;          // "단락 앞/뒤 공백"
  bool hangul = false;        // "한글 문장"
  bool english = false;       // "영어 문장"
  bool marks = false;         // "숫자/문자"
  bool specific = false;      // "특정 문자열"
  bool word_count = false;    // "단어 n개 이상/이하"
  bool stems = false;         // "수능 독해 발문"

  int hangul_mode = 0;  // 0 starts with Hangul, 1 contains Hangul
  bool upper = true, lower = true;
  std::array<bool, kMarkKinds> kinds{true};  // kind 1 on, 2-13 off
  int mark_method = 0;                       // 0 empty the line, 1 remove the marks only
  bool specific_start = true, specific_contain = false;
  std::optional<int> remembered_number = 10;
  int whatnumber = 2;  // 1 at least N words, 2 fewer than N words
  QStringList unwanted_prefixes, unwanted_phrases;

  QString specific_text;   // check06_textbox as it stands (hint included)
  QString exception_text;  // delete_exception_textbox as it stands (hint included)

  bool any_rule() const {
    return double_space || blank_lines || trim || hangul || english || marks || specific || word_count || stems;
  }
};

DeleteSettings default_delete_settings();

// The popup labels of the 13 numbering-mark kinds.
const std::array<QString, kMarkKinds>& mark_kind_labels();

// One run over the text: every ticked rule, in order. The Korean tests and the exception entries
// see the composed (NFC) form of a line, so decomposed Korean counts; kept lines stay as typed.
QString run_delete(const QString& text, const DeleteSettings& settings);

// The numbering-mark rule on one line (never deletes it; runs of white space become one space).
QString apply_mark_rule(const QString& line, const std::array<bool, kMarkKinds>& kinds, int method);

}  // namespace kestrin::intake
