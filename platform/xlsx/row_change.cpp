// Rows deleted, inserted or moved: what references, ranges and formula texts become.
// See row_change.hpp.
#include "platform/xlsx/row_change.hpp"

#include <algorithm>

#include <QString>

#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx {

namespace detail {

bool same_name_ci(std::string_view a, std::string_view b) {
  return QString::fromUtf8(a.data(), qsizetype(a.size()))
             .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// "A1" or "A1:C3" (with or without $); nullopt for anything else (whole columns, names).
std::optional<Range> parse_range(std::string_view text) {
  auto strip = [](std::string_view t) {
    std::string out;
    for (char c : t)
      if (c != '$') out.push_back(c);
    return out;
  };
  auto colon = text.find(':');
  auto a = parse_cell_ref(strip(text.substr(0, colon)));
  if (!a) return std::nullopt;
  auto b = colon == std::string_view::npos ? a : parse_cell_ref(strip(text.substr(colon + 1)));
  if (!b) return std::nullopt;
  return Range{std::min(a->row, b->row), std::min(a->column, b->column), std::max(a->row, b->row),
               std::max(a->column, b->column)};
}

// A space-separated range list after rows first .. first + count - 1 were deleted: ranges below
// move up, ranges across shrink, ranges inside go. Ranges it cannot read stay as they are.
// "" when no range is left.
std::string shift_ranges(std::string_view list, int first, int count) {
  const int last = first + count - 1;
  std::string out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t end = list.find(' ', i);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(i, end - i);
    i = end;
    if (item.empty()) continue;
    std::string kept(item);
    if (auto r = parse_range(item)) {
      int r1 = r->r1, r2 = r->r2;
      if (r1 > last) {
        r1 -= count, r2 -= count;
      } else if (r2 >= first) {
        r1 = std::min(r1, first);
        r2 = r2 > last ? r2 - count : first - 1;
      }
      if (r2 < r1) continue;
      kept = column_letters(r->c1) + std::to_string(r1);
      if (r1 != r2 || r->c1 != r->c2) kept += ":" + column_letters(r->c2) + std::to_string(r2);
    }
    if (!out.empty()) out.push_back(' ');
    out += kept;
  }
  return out;
}

namespace {

// The sheet a reference prefix ("Name!", "'my sheet'!", "[1]Name!") names is `sheet`: compared
// as sheet names are, without regard to case. A prefix naming another workbook never is.
bool prefix_names_sheet(std::string_view prefix, std::string_view sheet) {
  if (prefix.find('[') != std::string_view::npos) return false;
  std::string name;
  if (prefix.size() >= 2 && prefix.front() == '\'' && prefix.back() == '\'') {
    for (std::size_t i = 1; i + 1 < prefix.size(); ++i) {
      name.push_back(prefix[i]);
      if (prefix[i] == '\'' && prefix[i + 1] == '\'') ++i;
    }
  } else {
    name = std::string(prefix);
  }
  return same_name_ci(name, sheet);
}

// One end of a reference as written: "$H$3" and "H3" (a cell), "3" and "$3" (a whole row, only
// as an end of "3:5"), "H" and "$H" (a whole column, only as an end of "H:J").
struct RefEnd {
  int column = 0;  // 0: a whole row
  int row = 0;     // 0: a whole column
  bool column_absolute = false, row_absolute = false;
  std::string_view letters;  // as written, so an end that does not change keeps its case

  std::string text() const {
    std::string out;
    if (column) out += (column_absolute ? "$" : "") + std::string(letters);
    if (row) out += (row_absolute ? "$" : "") + std::to_string(row);
    return out;
  }
};

std::optional<RefEnd> parse_ref_end(std::string_view word) {
  RefEnd end;
  std::size_t k = 0;
  if (k < word.size() && word[k] == '$') end.column_absolute = true, ++k;
  const std::size_t letters_at = k;
  while (k < word.size() && ((word[k] >= 'A' && word[k] <= 'Z') || (word[k] >= 'a' && word[k] <= 'z'))) ++k;
  end.letters = word.substr(letters_at, k - letters_at);
  if (k < word.size() && word[k] == '$') {
    if (end.letters.empty() && end.column_absolute) return std::nullopt;  // "$$3"
    end.row_absolute = true, ++k;
  }
  const std::size_t digits_at = k;
  while (k < word.size() && word[k] >= '0' && word[k] <= '9') ++k;
  const std::string_view digits = word.substr(digits_at, k - digits_at);
  if (k != word.size() || (end.letters.empty() && digits.empty())) return std::nullopt;
  if (!end.letters.empty()) {
    auto column = parse_column_letters(end.letters);
    if (!column) return std::nullopt;
    end.column = *column;
  }
  if (!digits.empty()) {
    if (digits.size() > 7) return std::nullopt;
    auto row = parse_int(digits);
    if (!row || *row < 1 || *row > kMaxRows) return std::nullopt;
    end.row = *row;
  } else if (end.row_absolute) {
    return std::nullopt;  // "H$"
  }
  if (end.letters.empty()) {
    // "$3" reads as a whole-row end; "3" too (only a range "3:5" makes it one).
    end.row_absolute = end.column_absolute;
    end.column_absolute = false;
  }
  return end;
}

enum class RefShape { Cell, WholeRows, WholeColumns };

RefShape shape_of(const RefEnd& e) {
  return !e.row ? RefShape::WholeColumns : !e.column ? RefShape::WholeRows : RefShape::Cell;
}

// The ends of one reference (a cell, or both ends of a range) after the rule; false: #REF!.
bool apply_rule(const RefRule& rule, RefEnd& a, RefEnd* b) {
  if (rule.kind == RefRule::Kind::Copy) {
    for (RefEnd* e : {&a, b}) {
      if (!e) continue;
      if (e->row && !e->row_absolute) {
        const long long r = (long long)e->row + rule.rows;
        if (r < 1 || r > kMaxRows) return false;
        e->row = int(r);
      }
      if (e->column && !e->column_absolute && rule.columns != 0) {
        const long long c = (long long)e->column + rule.columns;
        if (c < 1 || c > kMaxColumns) return false;
        e->column = int(c);
      }
    }
    return true;
  }
  // Deletes and inserts move rows whatever their $: absolute means "not moved by a copy".
  if (!a.row) return true;  // whole columns
  RefEnd* lo = &a;
  RefEnd* hi = b ? b : &a;
  if (b && b->row < a.row) std::swap(lo, hi);
  const long long first = rule.first, last = (long long)rule.first + rule.count - 1;
  long long r1 = lo->row, r2 = hi->row;
  if (rule.kind == RefRule::Kind::Delete) {
    r1 = r1 < first ? r1 : r1 > last ? r1 - rule.count : first;
    r2 = r2 < first ? r2 : r2 > last ? r2 - rule.count : first - 1;
    if (r2 < r1) return false;  // every row it named is gone
  } else {
    if (r1 >= first) r1 += rule.count;
    if (r2 >= first) r2 += rule.count;
    if (r2 > kMaxRows) return false;
  }
  lo->row = int(r1);
  hi->row = int(r2);
  return true;
}

bool word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// A formula with the references the scope reaches rewritten by the rule: cells ("H3", "$H$3"),
// ranges ("F3:H5"), whole rows ("3:3", "$3:$5") and whole columns ("H:H"), each range as one
// reference. A reference the rule takes off the sheet, or whose rows all go, becomes #REF!.
// Strings, quoted sheet names, bracketed parts, names and function names ("LOG10(") are left
// as they are.
std::string rewrite_refs(std::string_view f, const RefScope& scope, const RefRule& rule) {
  std::string out;
  out.reserve(f.size() + 8);
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t run_start = kNone;  // where the tokens that may form a sheet prefix began
  bool prefix_reached = true;     // whether the prefix just read ("...!") names the changed sheet
  const bool own_reached = scope.every || same_name_ci(scope.formula_sheet, scope.changed_sheet);
  auto word_end = [&](std::size_t at) {
    while (at < f.size() && word_char(f[at])) ++at;
    return at;
  };
  // Not a reference: a function name, a sheet name before '!'.
  auto free_after = [&](std::size_t at) { return at >= f.size() || (f[at] != '(' && f[at] != '!'); };
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c == '"' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      for (; j < f.size(); ++j) {
        if (f[j] != close) continue;
        if (close != ']' && j + 1 < f.size() && f[j + 1] == close) {
          ++j;
          continue;
        }
        break;
      }
      j = std::min(j + 1, f.size());
      if (c == '"')
        run_start = kNone;
      else if (run_start == kNone)
        run_start = i;
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    if (!word_char(c)) {
      if (c == '!') {
        const std::string_view prefix = run_start == kNone ? std::string_view() : f.substr(run_start, i - run_start);
        prefix_reached = scope.every || prefix.empty() || prefix_names_sheet(prefix, scope.changed_sheet);
      }
      if (c != ':') run_start = kNone;
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (run_start == kNone) run_start = start;
    const std::size_t j = word_end(i);
    const std::string_view word = f.substr(i, j - i);
    i = j;
    auto first_end = parse_ref_end(word);
    if (!first_end) {
      out.append(word);
      continue;
    }
    // A range "A1:B2", "3:5" or "H:J": both ends of one shape.
    std::optional<RefEnd> second_end;
    std::size_t end_at = j;
    if (j + 1 < f.size() && f[j] == ':' && word_char(f[j + 1])) {
      const std::size_t k = word_end(j + 1);
      auto other = parse_ref_end(f.substr(j + 1, k - j - 1));
      if (other && shape_of(*other) == shape_of(*first_end) && free_after(k)) {
        second_end = other;
        end_at = k;
      }
    }
    if (!free_after(end_at) || (!second_end && shape_of(*first_end) != RefShape::Cell)) {
      out.append(word);  // a number, a name, a function, a sheet name
      continue;
    }
    const bool reached = start > 0 && f[start - 1] == '!' ? prefix_reached : own_reached;
    const std::string_view written = f.substr(start, end_at - start);
    i = end_at;
    if (!reached) {
      out.append(written);
      continue;
    }
    RefEnd a = *first_end;
    std::optional<RefEnd> b = second_end;
    if (!apply_rule(rule, a, b ? &*b : nullptr)) {
      out += "#REF!";
      continue;
    }
    auto same = [](const RefEnd& x, const RefEnd& y) { return x.row == y.row && x.column == y.column; };
    if (same(a, *first_end) && (!b || same(*b, *second_end))) {
      out.append(written);
      continue;
    }
    // A moved column is written in capitals; a kept one as it was.
    const std::string letters_a = a.column != first_end->column ? column_letters(a.column) : std::string(a.letters);
    a.letters = letters_a;
    out += a.text();
    if (b) {
      const std::string letters_b =
          b->column != second_end->column ? column_letters(b->column) : std::string(b->letters);
      b->letters = letters_b;
      out += ":" + b->text();
    }
  }
  return out;
}

// As the cells of a shared formula derive theirs from its first cell: every reference moves.
std::string shift_relative_refs(std::string_view f, int rows, int columns) {
  RefRule rule;
  rule.rows = rows;
  rule.columns = columns;
  return rewrite_refs(f, RefScope{true, {}, {}}, rule);
}

// Whether a formula text holds a #REF! error outside its strings.
bool holds_ref_error(std::string_view f) {
  bool in_string = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '"') in_string = !in_string;
    if (!in_string && f.compare(i, 5, "#REF!") == 0) return true;
  }
  return false;
}

RefRule rule_of(const RowChange& change) {
  RefRule rule;
  rule.kind = change.kind == RowChange::Kind::Delete ? RefRule::Kind::Delete : RefRule::Kind::Insert;
  rule.first = change.first;
  rule.count = change.count;
  return rule;
}

bool valid_change(const RowChange& change) {
  return change.first >= 1 && change.first <= kMaxRows && change.count > 0 && change.count <= kMaxRows;
}

}  // namespace detail

using namespace detail;

std::string shift_formula_rows(std::string_view formula, int rows, std::string_view sheet) {
  if (rows == 0 || formula.empty()) return std::string(formula);
  RefRule rule;
  rule.rows = rows;
  return rewrite_refs(formula, RefScope{false, sheet, sheet}, rule);
}

bool shift_row_formulas(Row& row, int rows, std::string_view sheet) {
  bool changed = false;
  for (Cell& cell : row) {
    if (cell.formula.empty()) continue;
    std::string shifted = shift_formula_rows(cell.formula, rows, sheet);
    if (shifted == cell.formula) continue;
    cell.formula = std::move(shifted);
    changed = true;
  }
  return changed;
}

std::string follow_row_change(std::string_view formula, std::string_view formula_sheet, std::string_view changed_sheet,
                              const RowChange& change) {
  if (formula.empty() || !valid_change(change)) return std::string(formula);
  return rewrite_refs(formula, RefScope{false, formula_sheet, changed_sheet}, rule_of(change));
}

bool follow_row_changes(std::vector<Row>& rows, std::string_view sheet, const std::vector<RowChange>& changes) {
  bool changed = false;
  if (changes.empty()) return false;
  for (Row& row : rows)
    for (Cell& cell : row) {
      if (cell.formula.empty()) continue;
      std::string text = cell.formula;
      for (const RowChange& change : changes) text = follow_row_change(text, sheet, sheet, change);
      if (text == cell.formula) continue;
      if (holds_ref_error(text) && !holds_ref_error(cell.formula)) {
        cell.kind = CellKind::Error;
        cell.text = "#REF!";
        cell.number = 0;
      }
      cell.formula = std::move(text);
      changed = true;
    }
  return changed;
}
}  // namespace kestrin::xlsx
