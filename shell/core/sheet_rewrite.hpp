#pragma once
// Whole sheets read and written by the workbook tools, and the one row order by column A.
//
// A tool reads a sheet whole (from row 1, every column, without its empty rows at the end). One
// that puts the rows of a sheet into another order (a sort) hands the order to reorder_sheet_rows:
// the rows move in the file as stored, with everything that belongs to them. A sheet built anew
// from rows (a merge's output sheet) is written by rewrite_whole_sheet, from row 1 in place of the
// sheet: every cell keeps its value as stored, columns A-E get the widths 10, 80, 80, 20, 60 and
// every cell wrap text; whatever the sheet held before goes, so it serves only a sheet that holds
// nothing yet. A caller that moved rows moves their formulas with them (follow_row_moves) before.
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin {

using SheetRows = std::vector<xlsx::Row>;

DocResult read_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, SheetRows& rows);
DocResult rewrite_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, const SheetRows& rows);

// Puts the rows of `sheet` into the order `from` gives (the row now at position i, from row 1,
// stood at from[i]: a permutation of the positions) through the sheet's row map
// (xlsx::RowChange::Kind::Reorder): each row moves as stored, with its cells, its hidden flag and
// the features of that row alone (heights and outline levels stay with their places, as a sort in
// a spreadsheet program leaves them); formulas of the moved rows shift as a copy's do. `made` (when given) gets the change made (none when no row moved), and `taken` what
// its opposite would not give back, for an undo.
DocResult reorder_sheet_rows(xlsx::Workbook& workbook, const std::string& sheet, const std::vector<int>& from,
                             std::vector<xlsx::RowChange>* made = nullptr, xlsx::RowFeatures* taken = nullptr);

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
