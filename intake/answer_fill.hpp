#pragma once
// "정답 채우기", mode 3 of the edit tool: pasted exam items turned back into plain passages (the
// right option in the blank, the given sentence in its slot, the correction applied, the
// irrelevant sentence dropped, the order parts put in the answer's order), keeping each item's
// title line so the split finds the passage numbers.
#include <QString>
#include <QStringList>

#include "intake/edit_tool.hpp"

namespace kestrin::intake {

// What the mode reads of the delete tool and of the title popup.
struct AnswerFillSettings {
  bool double_space = false;  // the delete tool's "공백 2칸"
  bool blank_lines = false;   // its "빈 줄(enter)"
  QString exception_text;     // its exception box as it stands
  QStringList unwanted_prefixes, unwanted_phrases;
  QString title_triggers;  // 제목인식
};

// The usage text of the mode's option popup.
QString answer_fill_usage_text();

// Replace with the result; Unchanged for an empty result; Warning "경고" for the five cases of
// several items that cannot be told apart. The text and the settings' texts are read in their
// composed (NFC) form, so decomposed Korean counts; the result is composed text.
EditOutcome fill_answers(const QString& text, const AnswerFillSettings& settings);

}  // namespace kestrin::intake
