#include "shell/core/sheet_rewrite.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrin {
namespace {
DocResult from(const xlsx::Status& st) {
  if (st.ok()) return {};
  return DocResult::fail(st.error, st.code == xlsx::ErrorCode::NotXlsx);
}

bool is_empty_text(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

DocResult read_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, SheetRows& rows) {
  rows.clear();
  if (!workbook.has_sheet(sheet)) return DocResult::fail("Sheet " + sheet + " not found in the workbook.");
  xlsx::ReadOptions options;
  options.drop_trailing_empty_rows = true;
  return from(workbook.read_sheet(sheet, rows, options));
}

DocResult rewrite_whole_sheet(xlsx::Workbook& workbook, const std::string& sheet, const SheetRows& rows) {
  if (auto st = workbook.replace_sheet(sheet, rows, /*wrap=*/true); !st) return from(st);
  return from(workbook.set_column_widths(sheet, xlsx::kRewriteColumnWidths));
}

const std::string& column_a_text(const xlsx::Row& row) {
  static const std::string empty;
  return row.empty() ? empty : row.front().text;
}

std::optional<double> decimal_number(const std::string& text) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
  if (!pattern.match(QString::fromStdString(text)).hasMatch()) return std::nullopt;
  const double v = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

RowOrder::RowOrder(const SheetRows& rows) {
  for (const auto& row : rows) {
    const std::string& a = column_a_text(row);
    if (is_empty_text(a)) continue;
    if (!decimal_number(a)) {
      numeric_ = false;
      break;
    }
  }
}

bool RowOrder::less(const std::string& a, const std::string& b) const {
  const bool ea = is_empty_text(a), eb = is_empty_text(b);
  if (ea || eb) return !ea && eb;  // empties last; two empties are equal
  if (numeric_) return *decimal_number(a) < *decimal_number(b);
  return a < b;  // UTF-8 byte order is code point order
}

void RowOrder::sort(SheetRows& rows, bool descending) const {
  std::stable_sort(rows.begin(), rows.end(), [&](const xlsx::Row& x, const xlsx::Row& y) {
    const std::string &a = column_a_text(x), &b = column_a_text(y);
    const bool ea = is_empty_text(a), eb = is_empty_text(b);
    if (ea || eb) return !ea && eb;  // empties last in both directions
    return descending ? less(b, a) : less(a, b);
  });
}

}  // namespace kestrin
