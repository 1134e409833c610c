#pragma once
// The editor's fields stop at what one cell may hold (xlsx::kMaxCellTextUnits, UTF-16 code units,
// which is also how QString counts): an edit that would pass it keeps only what fits, and the
// window says so on its help line. No widgets here: the window hands in a field's text and the
// edit, and takes out the range this gives.
#include <QString>
#include <optional>
#include <string>

#include "platform/xlsx/workbook.hpp"

namespace kestrin::editor {

// A range [from, to) of a field's text, in UTF-16 code units.
struct TextRange {
  int from = 0;
  int to = 0;
  bool operator==(const TextRange&) const = default;
};

// What an edit must give back so that `text` (the field after the edit, which put `added` units
// at `position`) is no longer than `limit`: the end of the inserted part, cut between whole characters
// as the reader sees them (grapheme clusters: no surrogate pair split, no Hangul syllable typed as
// conjoining jamo cut short). nullopt when the text fits. When even the whole inserted part is not enough (the
// field was over the limit before), the whole inserted part, and the text stays as it was.
std::optional<TextRange> excess_of_edit(const QString& text, int position, int added,
                                        qsizetype limit = static_cast<qsizetype>(xlsx::kMaxCellTextUnits));

// The help line's note after an edit was stopped at the limit, naming the field ("문제").
std::string cell_limit_note(const std::string& field);

}  // namespace kestrin::editor
