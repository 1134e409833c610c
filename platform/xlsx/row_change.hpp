#pragma once
// The one rule for rows deleted from or inserted into a sheet (RowChange, workbook.hpp), and for
// rows that move: what a reference, a range or a formula text becomes. Every feature of the layer
// that names rows (cell formulas, defined names, and the sheet's row-anchored parts) asks it.
// Internal to platform/xlsx; the public face is in workbook.hpp.
#include <optional>
#include <string>
#include <string_view>

#include "platform/xlsx/workbook.hpp"

namespace kestrin::xlsx::detail {

// Sheet names compare without regard to case, as spreadsheet programs compare them.
bool same_name_ci(std::string_view a, std::string_view b);

struct Range {
  int r1, c1, r2, c2;
};

// "A1" or "A1:C3" (with or without $); nullopt for anything else (whole columns, names).
std::optional<Range> parse_range(std::string_view text);

// A space-separated range list after rows first .. first + count - 1 were deleted: ranges below
// move up, ranges across shrink, ranges inside go. Ranges it cannot read stay as they are.
// "" when no range is left.
std::string shift_ranges(std::string_view list, int first, int count);

// What happens to the references a rewrite reaches.
struct RefRule {
  enum class Kind {
    Copy,    // the formula's cell moved by `rows` and `columns`: relative parts follow, absolute stay
    Delete,  // rows first .. first + count - 1 of the sheet were deleted
    Insert,  // count rows were inserted before row `first`
  };
  Kind kind = Kind::Copy;
  int rows = 0, columns = 0;
  int first = 0, count = 0;
};

// Which references a rewrite reaches.
struct RefScope {
  bool every = false;              // every reference, whatever sheet it names
  std::string_view formula_sheet;  // the sheet the formula stands on ("": none, as a defined name)
  std::string_view changed_sheet;  // otherwise: references into this sheet
};

// A formula with the references the scope reaches rewritten by the rule: cells ("H3", "$H$3"),
// ranges ("F3:H5"), whole rows ("3:3", "$3:$5") and whole columns ("H:H"), each range as one
// reference. A reference the rule takes off the sheet, or whose rows all go, becomes #REF!.
// Strings, quoted sheet names, bracketed parts, names and function names ("LOG10(") are left
// as they are.
std::string rewrite_refs(std::string_view f, const RefScope& scope, const RefRule& rule);

// As the cells of a shared formula derive theirs from its first cell: every reference moves.
std::string shift_relative_refs(std::string_view f, int rows, int columns);

// Whether a formula text holds a #REF! error outside its strings.
bool holds_ref_error(std::string_view f);

RefRule rule_of(const RowChange& change);
bool valid_change(const RowChange& change);

}  // namespace kestrin::xlsx::detail
