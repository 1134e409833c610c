#pragma once
// The whole-sheet rewrite every workbook tool shares, and the one row order by column A.
//
// A rewrite reads a sheet whole (from row 1, every column, without its empty rows at the end),
// lets the caller sort, filter or join the rows, and writes them back from row 1 in place of the
// sheet, at the same position: every cell keeps its value as stored, earlier cell formatting is
// dropped, columns A-E get the widths 10, 80, 80, 20, 60 and every cell wrap text. A caller that
// moved rows moves their formulas with them (follow_row_moves) before the rewrite.
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin {

using SheetRows = std::vector<xlsx::Row>;

DocResult read_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, SheetRows& rows);
DocResult rewrite_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, const SheetRows& rows);

// The formulas of rows that changed places within `sheet`: the row now at position i came from
// position from[i] (a negative value or a missing entry: a row new here, left as it is), and the
// relative rows of its formulas shift by i - from[i] (see xlsx::shift_formula_rows, also for what
// is not followed). Used by every operation that moves whole rows, in the table and in the tools.
void follow_row_moves(SheetRows& rows, const std::vector<int>& from, const std::string& sheet);

// Column A of a row as text ("" when the row has no cell there).
const std::string& column_a_text(const xlsx::Row& row);

// The order of rows by column A. When every non-empty column-A value is a number (or a text that
// spells a decimal number), values compare as numbers; otherwise all compare as texts in
// character-code order. Rows with an empty column A go last in both directions. "nan" and "inf"
// are not numbers. The sort is stable, so equal values keep their order.
class RowOrder {
 public:
  explicit RowOrder(const SheetRows& rows);
  bool numeric() const { return numeric_; }
  // Sorts the rows; returns the position each row came from (for follow_row_moves).
  std::vector<int> sort(SheetRows& rows, bool descending) const;
  // A strict weak ordering of two column-A texts, ascending (empties last).
  bool less(const std::string& a, const std::string& b) const;

 private:
  bool numeric_ = true;
};

// A text that spells a decimal number ("7", "-3.5", "1e3", " 12 "); nullopt otherwise.
std::optional<double> decimal_number(const std::string& text);

}  // namespace kestrin
