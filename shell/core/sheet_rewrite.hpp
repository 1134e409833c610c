#pragma once
// The whole-sheet rewrite every workbook tool shares, and the one row order by column A.
//
// A rewrite reads a sheet whole (from row 1, every column, without its empty rows at the end),
// lets the caller sort, filter or join the rows, and writes them back from row 1 in place of the
// sheet, at the same position: every cell keeps its value as stored, earlier cell formatting is
// dropped, columns A-E get the widths 10, 80, 80, 20, 60 and every cell wrap text.
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin {

using SheetRows = std::vector<xlsx::Row>;

DocResult read_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, SheetRows& rows);
DocResult rewrite_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, const SheetRows& rows);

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
  void sort(SheetRows& rows, bool descending) const;
  // A strict weak ordering of two column-A texts, ascending (empties last).
  bool less(const std::string& a, const std::string& b) const;

 private:
  bool numeric_ = true;
};

// A text that spells a decimal number ("7", "-3.5", "1e3", " 12 "); nullopt otherwise.
std::optional<double> decimal_number(const std::string& text);

}  // namespace kestrin
