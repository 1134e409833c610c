#include "editor/cell_limit.hpp"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace kestrin::editor {

std::optional<TextRange> excess_of_edit(const QString& text, int position, int added, qsizetype limit) {
  const qsizetype over = text.size() - limit;
  if (over <= 0) return std::nullopt;
  // A document may count its final paragraph end among the characters added.
  const int end = static_cast<int>(std::clamp<qsizetype>(qsizetype(position) + added, 0, text.size()));
  const int start = std::clamp(position, 0, end);
  int from = static_cast<int>(std::max<qsizetype>(start, end - over));
  // The cut falls between whole characters as the reader sees them: never between the halves of a
  // surrogate pair, nor inside a syllable typed as conjoining jamo (which would leave 하 for 한),
  // nor between a letter and its combining marks.
  if (from > start) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(from);
    if (!graphemes.isAtBoundary()) from = std::max(start, static_cast<int>(graphemes.toPreviousBoundary()));
  }
  if (from == end) return std::nullopt;
  return TextRange{from, end};
}

std::string cell_limit_note(const std::string& field) {
  return "[알림] 한 칸에는 " + std::string(xlsx::kMaxCellTextLabel) + "자까지만 담을 수 있어, '" + field +
         "' 칸에 그보다 많은 글자는 입력되지 않았습니다.";
}

}  // namespace kestrin::editor
