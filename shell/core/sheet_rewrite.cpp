/*
 * Reads, writes and reorders whole sheets, and sorts rows by column A. A RowOrder decides from the
 * rows it is built on whether column A compares as numbers or as texts, and its sort returns where
 * each row came from. That list of positions is what follow_row_moves and reorder_sheet_rows take,
 * the first to shift formulas in rows held in memory, the second to move rows in the workbook.
 * None of the functions here saves the workbook; that is left to the caller.
 */
#include "shell/core/sheet_rewrite.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/core/doc_detail.hpp"

namespace kestrin {
namespace {
bool is_empty_text(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

DocResult read_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, SheetRows& rows) {
  rows.clear();
  if (!workbook.has_sheet(sheet)) return DocResult::fail(missing_sheet_text(sheet));
  xlsx::ReadOptions options;
  options.drop_trailing_empty_rows = true;
  return doc_detail::from(workbook.read_sheet(sheet, rows, options));
}

DocResult rewrite_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, const SheetRows& rows) {
  if (auto st = workbook.replace_sheet(sheet, rows, /*wrap=*/true); !st) return doc_detail::from(st);
  return doc_detail::from(workbook.set_column_widths(sheet, xlsx::kRewriteColumnWidths));
}

DocResult reorder_sheet_rows(xlsx::Workbook& workbook, const std::string& sheet, const std::vector<int>& from,
                             std::vector<xlsx::RowChange>* made, xlsx::RowFeatures* taken) {
  if (made) made->clear();
  // Both outputs are emptied up front, so an order that moves nothing, or a failure, leaves no
  // change in made from an earlier call.
  if (taken) taken->changes.clear();
  const auto change = xlsx::reorder_of(from);
  if (!change) return {};
  if (auto st = workbook.apply_row_changes(sheet, {*change}, nullptr, taken); !st) return doc_detail::from(st);
  if (made) made->push_back(*change);
  return {};
}

void follow_row_moves(SheetRows& rows, const std::vector<int>& from, const std::string& sheet) {
  for (std::size_t i = 0; i < rows.size() && i < from.size(); ++i)
    if (from[i] >= 0) xlsx::shift_row_formulas(rows[i], static_cast<int>(i) - from[i], sheet);
}

const std::string& column_a_text(const xlsx::Row& row) {
  // Static because a reference is returned. The other reference points into the row and lasts only
  // while that cell does.
  static const std::string empty;
  return row.empty() ? empty : row.front().text;
}

std::optional<double> decimal_number(const std::string& text) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
  // The pattern has to pass before strtod, which would also read "nan", "inf" and hexadecimal such
  // as "0x10".
  if (!pattern.match(QString::fromStdString(text)).hasMatch()) return std::nullopt;
  const double v = std::strtod(text.c_str(), nullptr);
  // A text such as "1e999" fits the pattern but overflows to infinity, so it counts as no number.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

RowOrder::RowOrder(const SheetRows& rows) {
  for (const auto& row : rows) {
    const std::string& a = column_a_text(row);
    if (is_empty_text(a)) continue;
    if (!decimal_number(a)) {
      // One text that is no number switches the whole column to text order; "9" before "10" then
      // becomes "10" before "9".
      numeric_ = false;
      break;
    }
  }
}

bool RowOrder::less(const std::string& a, const std::string& b) const {
  const bool ea = is_empty_text(a), eb = is_empty_text(b);
  if (ea || eb) return !ea && eb;  // empties last; two empties are equal
  // Dereferenced without a check, so in numeric order both texts must come from the rows this
  // order was built on. The same holds for the rows given to sort.
  if (numeric_) return *decimal_number(a) < *decimal_number(b);
  return a < b;  // UTF-8 byte order is code point order
}

std::vector<int> RowOrder::sort(SheetRows& rows, bool descending) const {
  std::vector<int> from(rows.size());
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<int>(i);
  // Each row's key once (a number is read from its text once, not at every comparison).
  std::vector<char> empty(rows.size());
  std::vector<double> number(numeric_ ? rows.size() : 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& a = column_a_text(rows[i]);
    empty[i] = is_empty_text(a);
    if (numeric_ && !empty[i]) number[i] = *decimal_number(a);
  }
  std::stable_sort(from.begin(), from.end(), [&](int x, int y) {
    auto i = static_cast<std::size_t>(x), j = static_cast<std::size_t>(y);
    if (empty[i] || empty[j]) return !empty[i] && empty[j];  // empties last in both directions
    // Swapping the operands, instead of reversing the sorted list, keeps equal values in their old
    // order and leaves the empty rows last. Column A of "b", "", "a" gives from {2, 0, 1}
    // ascending and {0, 2, 1} descending.
    if (descending) std::swap(i, j);
    if (numeric_) return number[i] < number[j];
    return column_a_text(rows[i]) < column_a_text(rows[j]);  // UTF-8 byte order is code point order
  });
  SheetRows sorted;
  sorted.reserve(rows.size());
  // from holds each position once, so each row is moved out just once. The comparisons above read
  // the rows, so moving has to wait until the sort is done.
  for (int i : from) sorted.push_back(std::move(rows[static_cast<std::size_t>(i)]));
  rows = std::move(sorted);
  return from;
}

}  // namespace kestrin
