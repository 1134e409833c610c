// Rows deleted, inserted or moved: what references, ranges and formula texts become.
// See row_change.hpp.
#include "platform/xlsx/row_change.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>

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
  // Deletes, inserts and moves move rows whatever their $: absolute means "not moved by a copy".
  if (!a.row) return true;  // whole columns
  RefEnd* lo = &a;
  RefEnd* hi = b ? b : &a;
  if (b && b->row < a.row) std::swap(lo, hi);
  const auto rows = rule.kind == RefRule::Kind::Move
                        ? moved_span(lo->row, hi->row, rule.first, rule.count, rule.before)
                        : rows_after(lo->row, hi->row,
                                     rule.kind == RefRule::Kind::Delete ? RowChange::deleted(rule.first, rule.count)
                                                                        : RowChange::inserted(rule.first, rule.count));
  if (!rows) return false;  // every row it named is gone, or it went off the sheet
  lo->row = rows->first;
  hi->row = rows->second;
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
  std::size_t run_out = 0;        // where the run began in `out`
  std::size_t prefix_out = 0;     // where the prefix just read began in `out`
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
        run_start = i, run_out = out.size();
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    if (!word_char(c)) {
      if (c == '!') {
        const std::string_view prefix = run_start == kNone ? std::string_view() : f.substr(run_start, i - run_start);
        prefix_reached = scope.every || prefix.empty() || prefix_names_sheet(prefix, scope.changed_sheet);
        prefix_out = run_start == kNone ? out.size() : run_out;
      }
      if (c != ':') run_start = kNone;
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (run_start == kNone) run_start = start, run_out = out.size();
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
      // "#REF!" alone: a sheet prefix before it ("'Sheet'!#REF!") is what some readers cannot read.
      if (start > 0 && f[start - 1] == '!') out.resize(prefix_out);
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
  if (change.kind == RowChange::Kind::Reorder) return rule;  // a copy by no rows: nothing changes
  if (change.kind == RowChange::Kind::Move) {
    rule.kind = RefRule::Kind::Move;
    rule.first = change.block, rule.count = change.block_count, rule.before = change.before;
    return rule;
  }
  rule.kind = change.kind == RowChange::Kind::Delete ? RefRule::Kind::Delete : RefRule::Kind::Insert;
  rule.first = change.first;
  rule.count = change.count;
  return rule;
}

bool valid_change(const RowChange& change) {
  if (!(change.first >= 1 && change.first <= kMaxRows && change.count > 0 && change.count <= kMaxRows)) return false;
  if (!change.reorders()) return true;
  if ((long long)change.first + change.count - 1 > kMaxRows) return false;
  if (change.kind == RowChange::Kind::Move) {
    // The block and its new place make the order, and make it as moved() does.
    const RowChange made = RowChange::moved(change.block, change.block_count, change.before);
    if (made.kind != RowChange::Kind::Move || made.first != change.first || made.from != change.from) return false;
  }
  if (change.from.size() != std::size_t(change.count) || change.to.size() != std::size_t(change.count)) return false;
  for (int i = 0; i < change.count; ++i) {
    const int k = change.from[std::size_t(i)];
    if (k < 0 || k >= change.count || change.to[std::size_t(k)] != i) return false;
  }
  return true;
}

std::string follow_rule_formula(std::string_view f, std::string_view sheet, const RowChange& change, int old_top,
                                int new_top) {
  std::string text(f);
  // A move carries every reference with the cells it names. When another cell comes to the top,
  // the formula is that cell's: the old one as copied to where that cell stood, then followed.
  if (change.kind == RowChange::Kind::Move) {
    if (old_top >= 1 && new_top >= 1 && new_top >= change.first && new_top < change.first + change.count) {
      const int from = change.first + change.from[std::size_t(new_top - change.first)];
      if (from != old_top && change.row_after(old_top) != new_top) text = shift_relative_refs(text, from - old_top, 0);
    }
    return rewrite_refs(text, RefScope{false, sheet, sheet}, rule_of(change));
  }
  if (change.kind == RowChange::Kind::Reorder) {
    // The top-left cell moved with its row as a copied cell does, or stayed.
    if (old_top < 1 || new_top < 1 || new_top == old_top) return text;
    RefRule copy;
    copy.rows = new_top - old_top;
    return rewrite_refs(text, RefScope{false, sheet, sheet}, copy);
  }
  if (old_top >= 1 && new_top >= 1 && change.kind == RowChange::Kind::Delete && old_top >= change.first &&
      old_top < change.first + change.count) {
    // The top-left cell went: the formula is that of the cell now at the top, from where it stood.
    const int from = new_top < change.first ? new_top : new_top + change.count;
    if (from != old_top) text = shift_relative_refs(text, from - old_top, 0);
  }
  return rewrite_refs(text, RefScope{false, sheet, sheet}, rule_of(change));
}

// ---- the rule for rows, and what each feature of a sheet makes of it ----------------------

std::optional<std::pair<int, int>> moved_span(int r1, int r2, int first, int count, int before) {
  auto in = rows_after(r1, r2, RowChange::inserted(before, count));
  if (!in) return std::nullopt;
  // The cut rows, once the rows for them are in at their new place.
  const int cut = first < before ? first : first + count;
  if (in->first >= cut && in->second <= cut + count - 1) {
    in->first += before - cut;
    in->second += before - cut;
  }
  return rows_after(in->first, in->second, RowChange::deleted(cut, count));
}

std::optional<std::pair<int, int>> rows_after(int r1, int r2, const RowChange& change) {
  if (change.kind == RowChange::Kind::Move) return moved_span(r1, r2, change.block, change.block_count, change.before);
  const long long first = change.first, last = (long long)change.first + change.count - 1;
  const bool sticky = r2 == kMaxRows && r1 < r2;  // reaches the sheet's end and stays there
  long long a = r1, b = r2;
  if (change.kind == RowChange::Kind::Reorder) {
    // A row's own range travels with it; a span of several rows stays.
    if (r1 == r2) a = b = change.row_after(r1);
  } else if (change.kind == RowChange::Kind::Delete) {
    a = a < first ? a : a > last ? a - change.count : first;
    b = b < first ? b : b > last ? b - change.count : first - 1;
    if (sticky && !(first <= r1 && last >= r2)) b = kMaxRows;
    if (b < a) return std::nullopt;  // every row it named is gone
  } else {
    if (a >= first) a += change.count;
    if (b >= first) b += change.count;
    if (a > kMaxRows) return std::nullopt;
    b = std::min<long long>(b, kMaxRows);
  }
  return std::pair<int, int>{int(a), int(b)};
}

namespace {

// Calls `f` with each range of a space-separated range list (sqref), as written.
template <class F>
void each_list_item(std::string_view list, F&& f) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t end = list.find(' ', i);
    if (end == std::string_view::npos) end = list.size();
    if (end > i) f(list.substr(i, end - i));
    i = end;
  }
}

std::string range_text(const Range& r) {
  std::string out = column_letters(r.c1) + std::to_string(r.r1);
  if (r.r1 != r.r2 || r.c1 != r.c2) out += ":" + column_letters(r.c2) + std::to_string(r.r2);
  return out;
}

// Whether the range keeps its '$' signs: a range written with them is written with them again.
std::string written_like(std::string_view original, const Range& r) {
  if (original.find('$') == std::string_view::npos) return range_text(r);
  std::string out = "$" + column_letters(r.c1) + "$" + std::to_string(r.r1);
  if (r.r1 != r.r2 || r.c1 != r.c2) out += ":$" + column_letters(r.c2) + "$" + std::to_string(r.r2);
  return out;
}

std::string element_text(pugi::xml_node n) {
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

void set_element_text(pugi::xml_node n, const std::string& text) {
  while (n.first_child()) n.remove_child(n.first_child());
  n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

RefScope own_scope(std::string_view sheet) { return RefScope{false, sheet, sheet}; }

// The top row of a range list; 0 when it names none.
int top_row(std::string_view list) {
  int top = 0;
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t end = list.find(' ', i);
    if (end == std::string_view::npos) end = list.size();
    if (auto r = parse_range(list.substr(i, end - i)); r && (!top || r->r1 < top)) top = r->r1;
    i = end + 1;
  }
  return top;
}

// Rewrites the formula text of an element by `rewrite`; true when it changed.
template <typename Rewrite>
bool rewrite_text(pugi::xml_node n, Rewrite rewrite) {
  const std::string text = element_text(n);
  if (text.empty()) return false;
  const std::string now = rewrite(text);
  if (now == text) return false;
  set_element_text(n, now);
  return true;
}

// A formula of a sheet's own, as a cell formula follows the change.
bool follow_text(pugi::xml_node n, std::string_view sheet, const RowChange& change) {
  return rewrite_text(n, [&](const std::string& f) { return rewrite_refs(f, own_scope(sheet), rule_of(change)); });
}

// A conditional format's or validation's formula (see follow_rule_formula).
bool follow_rule_text(pugi::xml_node n, std::string_view sheet, const RowChange& change, int old_top, int new_top) {
  return rewrite_text(n, [&](const std::string& f) { return follow_rule_formula(f, sheet, change, old_top, new_top); });
}

// A range list of cells that each carry the feature (a validation's, a hyperlink's) after a
// reorder: each row's part of a range goes where its row goes, and the parts that land next to
// each other join again, as a spreadsheet program moves a cell's own attributes with the cell.
std::string reorder_cells_list(std::string_view list, const RowChange& change) {
  std::string out;
  each_list_item(list, [&](std::string_view item) {
    auto r = parse_range(item);
    std::vector<std::string> parts;
    if (!r || r->r2 - r->r1 > kMaxRows / 2) {
      parts.emplace_back(item);  // no range, or one too tall to take apart: as it is
    } else {
      std::vector<int> rows;
      for (int row = r->r1; row <= r->r2; ++row) rows.push_back(change.row_after(row));
      std::sort(rows.begin(), rows.end());
      for (std::size_t k = 0; k < rows.size();) {
        std::size_t j = k;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        Range piece = *r;
        piece.r1 = rows[k], piece.r2 = rows[j];
        parts.push_back(piece.r1 == r->r1 && piece.r2 == r->r2 ? std::string(item) : written_like(item, piece));
        k = j + 1;
      }
    }
    for (const std::string& part : parts) out += (out.empty() ? "" : " ") + part;
  });
  return out == list ? std::string(list) : out;
}

// Sets or removes an attribute holding a range list; false when it is left with no range.
bool follow_list_attribute(pugi::xml_attribute a, const RowChange& change, bool& changed, bool per_cell = false) {
  const std::string now = per_cell && change.reorders() ? reorder_cells_list(a.value(), change)
                                                                              : follow_range_list(a.value(), change);
  if (now == a.value()) return true;
  changed = true;
  if (now.empty()) return false;
  a.set_value(now.c_str());
  return true;
}

// The number of element children of `list`, of local name `element` ("": any).
int element_count(pugi::xml_node list, std::string_view element = {}) {
  int n = 0;
  for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling())
    n += e.type() == pugi::node_element && (element.empty() || is(e, element)) ? 1 : 0;
  return n;
}

bool flag(pugi::xml_attribute a) {
  const std::string_view v = a.value();
  return v == "1" || v == "true";
}

// A <rowBreaks> list of `root` after breaks went: its counts say what it holds, and a list left
// without breaks goes.
void count_breaks(pugi::xml_node root, pugi::xml_node breaks) {
  if (element_count(breaks, "brk") == 0)
    root.remove_child(breaks);
  else
    recount(breaks);
}

// A sort state (the sheet's, or its filter's) after the change: its range and each condition's;
// false when it is left without rows or conditions, and goes.
bool follow_sort_state(pugi::xml_node sort, const RowChange& change, bool& changed) {
  if (pugi::xml_attribute a = sort.attribute("ref"); a && !follow_list_attribute(a, change, changed)) return false;
  bool taken = false;
  for (pugi::xml_node c = sort.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    pugi::xml_attribute a = c.attribute("ref");
    if (a && is(c, "sortCondition") && !follow_list_attribute(a, change, changed)) {
      sort.remove_child(c);
      taken = true;
    }
    c = next;
  }
  return !taken || element_count(sort, "sortCondition") > 0;
}

// Removes an element of a worksheet's extension list (a validation, a conditional format, a
// sparkline) whose ranges all went, with what it leaves empty: the list it stood in keeps its
// count right, a sparkline group without sparklines goes, and so does any list, extension or
// extension list left without elements (an empty one is no valid extension). `root` (the
// worksheet) stays.
void remove_from_extensions(pugi::xml_node root, pugi::xml_node gone) {
  pugi::xml_node parent = gone.parent();
  parent.remove_child(gone);
  while (parent && parent != root) {
    recount(parent);
    pugi::xml_node up = parent.parent();
    if (is(parent, "sparklines") && element_count(parent) == 0 && is(up, "sparklineGroup")) {
      parent = up;  // the group goes with its last sparkline
      up = parent.parent();
    } else if (element_count(parent) > 0) {
      return;
    }
    up.remove_child(parent);
    parent = up;
  }
}

}  // namespace

void recount(pugi::xml_node list) {
  if (pugi::xml_attribute n = list.attribute("count")) n.set_value(std::to_string(element_count(list)).c_str());
  if (pugi::xml_attribute n = list.attribute("manualBreakCount")) {
    int manual = 0;
    for (pugi::xml_node b = list.first_child(); b; b = b.next_sibling())
      manual += b.type() == pugi::node_element && flag(b.attribute("man")) ? 1 : 0;
    n.set_value(std::to_string(manual).c_str());
  }
}

std::optional<std::string> follow_range(std::string_view ref, const RowChange& change) {
  auto r = parse_range(ref);
  if (!r) return std::string(ref);
  auto rows = rows_after(r->r1, r->r2, change);
  if (!rows) return std::nullopt;
  if (rows->first == r->r1 && rows->second == r->r2) return std::string(ref);
  r->r1 = rows->first, r->r2 = rows->second;
  return written_like(ref, *r);
}

std::string follow_range_list(std::string_view list, const RowChange& change) {
  std::string out;
  bool same = true;
  each_list_item(list, [&](std::string_view item) {
    auto now = follow_range(item, change);
    if (!now || *now != item) same = false;
    if (!now) return;
    if (!out.empty()) out.push_back(' ');
    out += *now;
  });
  return same ? std::string(list) : out;
}

namespace {
// Why a move cannot be made: it would cut an array formula or a merge over several rows (take some
// of its rows away, or put rows inside it), or take a table's or the autofilter's header row out
// of what it heads.
std::optional<std::string> move_refusal(const WholeRanges& whole, const RowChange& change) {
  const int first = change.block, last = change.block + change.block_count - 1, before = change.before;
  auto cut = [&](const Range& r) {
    if (r.r1 == r.r2) return false;
    const bool some = first <= r.r2 && last >= r.r1 && !(first <= r.r1 && last >= r.r2);
    return some || (before > r.r1 && before <= r.r2);
  };
  for (const Range& a : whole.arrays)
    if (cut(a)) return "배열 수식의 일부만 옮길 수 없습니다: " + range_text(a) + "의 행이 나뉘게 됩니다.";
  for (const Range& m : whole.merges)
    if (cut(m)) return "병합된 셀 " + range_text(m) + "의 일부 행만 옮길 수 없습니다. 병합을 풀거나 병합된 행 전체를 옮기세요.";
  // A header row stays at the top of its rows: it may go only with all of them.
  auto takes_header = [&](const Range& r, int header_rows) {
    const int header_last = r.r1 + header_rows - 1;
    if (header_rows < 1 || first > header_last || last < r.r1) return false;
    return !(first <= r.r1 && last >= r.r2);
  };
  for (const auto& t : whole.tables)
    if (takes_header(t.range, t.header_rows))
      return "표 '" + t.name + "'(" + range_text(t.range) + ")의 머리글 행은 표 전체와 함께만 옮길 수 있습니다.";
  if (whole.autofilter && takes_header(*whole.autofilter, 1))
    return "자동 필터(" + range_text(*whole.autofilter) + ")의 머리글 행은 필터 범위 전체와 함께만 옮길 수 있습니다.";
  return std::nullopt;
}
}  // namespace

std::optional<std::string> refusal(WholeRanges whole, const std::vector<RowChange>& changes) {
  for (const RowChange& change : changes) {
    const int first = change.first, last = change.first + change.count - 1;
    const bool deleting = change.kind == RowChange::Kind::Delete;
    if (change.kind == RowChange::Kind::Move) {
      if (auto why = move_refusal(whole, change)) return why;
    } else if (change.kind == RowChange::Kind::Reorder) {
      // An array over several rows stays whole: none of its rows may move.
      for (const Range& a : whole.arrays)
        for (int r = std::max(a.r1, first); a.r1 != a.r2 && r <= std::min(a.r2, last); ++r)
          if (change.row_after(r) != r)
            return "배열 수식의 일부만 바꿀 수 없습니다: " + range_text(a) + "의 행 순서가 바뀌게 됩니다.";
      // A merge over several rows shows its first cell alone: rows sorted through it would hide
      // the value its first row brings and show another row's in its place. Spreadsheet programs
      // refuse to sort a range holding one; this refuses a reorder that moves any of its rows.
      for (const Range& m : whole.merges)
        for (int r = std::max(m.r1, first); m.r1 != m.r2 && r <= std::min(m.r2, last); ++r)
          if (change.row_after(r) != r)
            return "병합된 셀 " + range_text(m) + "의 행은 정렬할 수 없습니다. 병합을 풀고 다시 정렬하세요.";
      continue;  // a reorder moves no array or table of several rows
    }
    for (const Range& a : whole.arrays) {
      if (change.kind == RowChange::Kind::Move) break;
      const bool cut = deleting ? (first <= a.r2 && last >= a.r1 && !(first <= a.r1 && last >= a.r2))
                                : (first > a.r1 && first <= a.r2);
      if (cut)
        return "배열 수식의 일부만 바꿀 수 없습니다: " + range_text(a) +
               (deleting ? "의 일부 행만 지우게 됩니다." : " 안에 행을 넣게 됩니다.");
    }
    for (const auto& t : whole.tables) {
      const int header_last = t.range.r1 + t.header_rows - 1;
      if (!deleting || t.header_rows < 1 || first > header_last || last < t.range.r1) continue;
      if (first <= t.range.r1 && last >= t.range.r2) continue;  // the whole table goes
      return "표 '" + t.name + "'(" + range_text(t.range) + ")의 머리글 행은 표 전체와 함께만 지울 수 있습니다.";
    }
    auto move = [&](Range& r) {
      auto rows = rows_after(r.r1, r.r2, change);
      if (!rows) return false;
      r.r1 = rows->first, r.r2 = rows->second;
      return true;
    };
    std::erase_if(whole.arrays, [&](Range& r) { return !move(r); });
    std::erase_if(whole.merges, [&](Range& r) { return !move(r); });
    std::erase_if(whole.tables, [&](WholeRanges::Table& t) { return !move(t.range); });
    if (whole.autofilter && !move(*whole.autofilter)) whole.autofilter.reset();
  }
  return std::nullopt;
}

bool follow_in_worksheet(pugi::xml_node root, std::string_view sheet, const RowChange& change) {
  bool changed = false;
  // A list of elements each naming a range: an element left without rows goes, and the list
  // with its last element.
  auto follow_list = [&](const char* container, const char* element, const char* attribute, bool drop_single) {
    pugi::xml_node list = child(root, container);
    if (!list) return;
    // A hyperlink's cells each go with their row on a reorder; a validation over several rows
    // stays, as a conditional format and a merge do. A move carries each cell's validation with
    // the cell, as it carries its conditional formats.
    const bool per_cell = std::string_view(element) == "hyperlink" ||
                          (std::string_view(element) == "dataValidation" && change.kind == RowChange::Kind::Move);
    // A reorder leaves a validation's formula as written, as a spreadsheet program's sort does.
    const bool keep_formulas = std::string_view(element) == "dataValidation" && change.kind == RowChange::Kind::Reorder;
    for (pugi::xml_node e = list.first_child(); e;) {
      pugi::xml_node next = e.next_sibling();
      if (is(e, element))
        if (pugi::xml_attribute a = e.attribute(attribute)) {
          const int top = top_row(a.value());
          bool kept = follow_list_attribute(a, change, changed, per_cell);
          if (kept && drop_single) {
            auto one = parse_range(a.value());
            kept = !(one && one->r1 == one->r2 && one->c1 == one->c2);
          }
          if (!kept) {
            list.remove_child(e);
          } else if (!keep_formulas) {
            for (pugi::xml_node f = e.first_child(); f; f = f.next_sibling())
              if (is(f, "formula1") || is(f, "formula2"))
                changed = follow_rule_text(f, sheet, change, top, top_row(a.value())) || changed;
          }
        }
      e = next;
    }
    if (element_count(list, element) == 0)
      root.remove_child(list);
    else
      recount(list);
  };
  follow_list("mergeCells", "mergeCell", "ref", true);
  follow_list("dataValidations", "dataValidation", "sqref", false);
  follow_list("hyperlinks", "hyperlink", "ref", false);
  follow_list("protectedRanges", "protectedRange", "sqref", false);
  follow_list("ignoredErrors", "ignoredError", "sqref", false);
  for (pugi::xml_node e = root.first_child(); e;) {
    pugi::xml_node next = e.next_sibling();
    if (is(e, "conditionalFormatting")) {
      pugi::xml_attribute a = e.attribute("sqref");
      const int top = top_row(a.value());
      if (a && !follow_list_attribute(a, change, changed, change.kind == RowChange::Kind::Move)) {
        root.remove_child(e);
      } else {
        const int now_top = top_row(a.value());
        for (pugi::xml_node rule = e.first_child(); rule; rule = rule.next_sibling())
          for (pugi::xml_node f = rule.first_child(); f; f = f.next_sibling())
            if (is(f, "formula")) changed = follow_rule_text(f, sheet, change, top, now_top) || changed;
      }
    } else if (is(e, "autoFilter")) {
      if (pugi::xml_attribute a = e.attribute("ref"); a && !follow_list_attribute(a, change, changed)) {
        root.remove_child(e);
      } else if (pugi::xml_node sort = child(e, "sortState"); sort && !follow_sort_state(sort, change, changed)) {
        e.remove_child(sort);
      }
    } else if (is(e, "sortState")) {
      if (!follow_sort_state(e, change, changed)) root.remove_child(e);
    } else if (is(e, "rowBreaks")) {
      bool taken = false;
      for (pugi::xml_node b = e.first_child(); b;) {
        pugi::xml_node after = b.next_sibling();
        if (pugi::xml_attribute id = b.attribute("id"); id && is(b, "brk")) {
          // A break after row `id` (from 1): it follows its row, and goes with it.
          auto at = parse_int(id.value());
          auto rows = at && *at >= 1 && *at <= kMaxRows ? rows_after(*at, *at, change) : std::nullopt;
          if (at && !rows) {
            e.remove_child(b);
            changed = taken = true;
          } else if (rows && rows->first != *at) {
            id.set_value(std::to_string(rows->first).c_str());
            changed = true;
          }
        }
        b = after;
      }
      if (taken) count_breaks(root, e);
    } else if (is(e, "extLst")) {
      // Validations and conditional formats of the extension lists: each element with an
      // <xm:sqref> list, whose <xm:f> formulas are rule formulas over it (follow_rule_formula). An
      // element left without ranges goes. On a reorder a validation keeps its formulas, as in the
      // main list.
      std::vector<pugi::xml_node> gone;
      std::function<void(pugi::xml_node, int, int)> formulas = [&](pugi::xml_node n, int old_top, int new_top) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
          if (c.type() != pugi::node_element) continue;
          if (is(c, "f"))
            changed = follow_rule_text(c, sheet, change, old_top, new_top) || changed;
          else
            formulas(c, old_top, new_top);
        }
      };
      std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
          if (c.type() != pugi::node_element) continue;
          pugi::xml_node list = child(c, "sqref");
          if (!list) {
            if (is(c, "f"))
              changed = follow_text(c, sheet, change) || changed;
            else
              walk(c);
            continue;
          }
          const std::string text = element_text(list);
          const bool per_cell =
              change.kind == RowChange::Kind::Move && (is(c, "dataValidation") || is(c, "conditionalFormatting"));
          const std::string now = per_cell ? reorder_cells_list(text, change) : follow_range_list(text, change);
          if (now != text) {
            changed = true;
            if (now.empty()) {
              gone.push_back(c);
              continue;
            }
            set_element_text(list, now);
          }
          if (!(change.kind == RowChange::Kind::Reorder && is(c, "dataValidation"))) formulas(c, top_row(text), top_row(now));
        }
      };
      walk(e);
      for (pugi::xml_node n : gone) remove_from_extensions(root, n);
    }
    e = next;
  }
  return changed;
}

namespace {
// What an inserted row takes of the row above it: its row format, and its height when that is the
// row's own (customHeight). A height without it is the one a spreadsheet program fitted to the
// row's cells (the lines of a wrapped passage): a blank row takes the sheet's standard height.
constexpr const char* kInsertedFormat[] = {"s", "customFormat"};
constexpr const char* kInsertedHeight[] = {"ht", "customHeight"};

bool own_height(pugi::xml_node row) { return row.attribute("ht") && flag(row.attribute("customHeight")); }

// Inserted rows (from the one below `above` to `last`) take the height and row format of the row
// above them, as a spreadsheet program's insert gives them; not its hidden flag, so that a blank
// row put in stays in sight.
void insert_like_above(pugi::xml_node above, int last) {
  if (!inserts_like(above)) return;
  pugi::xml_node at = above;
  for (long long n = above.attribute("r").as_llong() + 1; n <= last; ++n) {
    at = above.parent().insert_child_after(above.name(), at);
    at.append_attribute("r").set_value(std::to_string(n).c_str());
    if (own_height(above))
      for (const char* name : kInsertedHeight) at.append_attribute(name).set_value(above.attribute(name).value());
    for (const char* name : kInsertedFormat)
      if (pugi::xml_attribute a = above.attribute(name)) at.append_attribute(name).set_value(a.value());
  }
}
}  // namespace

bool inserts_like(pugi::xml_node row) {
  for (const char* name : kInsertedFormat)
    if (row.attribute(name)) return true;
  return own_height(row);
}

bool move_rows(pugi::xml_node sheet_data, std::string_view sheet, const RowChange& change) {
  bool formulas = false;
  const int first = change.first, last = int(std::min<long long>(kMaxRows, (long long)first + change.count - 1));
  auto renumber = [&](pugi::xml_node r, int now, int delta) {
    r.attribute("r").set_value(std::to_string(now).c_str());
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (!is(c, "c")) continue;
      const std::string_view ref = c.attribute("r").value();
      std::size_t letters = 0;
      while (letters < ref.size() && !(ref[letters] >= '0' && ref[letters] <= '9')) ++letters;
      c.attribute("r").set_value((std::string(ref.substr(0, letters)) + std::to_string(now)).c_str());
      if (change.kind != RowChange::Kind::Reorder) continue;
      if (pugi::xml_node f = child(c, "f"); f && !f.attribute("si")) {
        const std::string text = element_text(f);
        if (text.empty()) continue;
        const std::string now = shift_formula_rows(text, delta, sheet);
        if (now == text) continue;
        set_element_text(f, now);
        formulas = true;
      }
    }
  };
  std::vector<std::pair<int, pugi::xml_node>> block;  // a reorder's rows, by their new numbers
  pugi::xml_node after_block;
  // A reorder leaves the rows' heights and outline levels at their places, as a spreadsheet
  // program's sort does: the element that comes to stand in a row takes that row's.
  static constexpr const char* kPlaceAttributes[] = {"ht", "customHeight", "outlineLevel", "collapsed", "thickTop",
                                                     "thickBot"};
  std::map<int, std::vector<std::pair<std::string, std::string>>> places;
  pugi::xml_node above;  // an insert's row above the inserted ones
  for (pugi::xml_node r = sheet_data.first_child(); r;) {
    pugi::xml_node next = r.next_sibling();
    if (!is(r, "row")) {
      r = next;
      continue;
    }
    const int n = int(r.attribute("r").as_int());
    if (change.kind == RowChange::Kind::Delete) {
      if (n >= first && n <= last)
        sheet_data.remove_child(r);
      else if (n > last)
        renumber(r, n - change.count, -change.count);
    } else if (change.kind == RowChange::Kind::Insert) {
      if (n >= first && (long long)n + change.count > kMaxRows)
        sheet_data.remove_child(r);
      else if (n >= first)
        renumber(r, n + change.count, change.count);
      else if (n == first - 1)
        above = r;
    } else if (n >= first && n <= last) {
      // A moved row keeps them: it was cut and inserted whole.
      for (const char* name : kPlaceAttributes)
        if (pugi::xml_attribute a = r.attribute(name); a && change.kind == RowChange::Kind::Reorder) {
          places[n].emplace_back(name, a.value());
          r.remove_attribute(a);
        }
      const int now = change.row_after(n);
      if (now != n) renumber(r, now, now - n);
      block.emplace_back(now, r);
    } else if (n > last && !after_block) {
      after_block = r;
    }
    r = next;
  }
  if (above) insert_like_above(above, last);
  std::set<int> standing;
  for (const auto& [now, r] : block) standing.insert(now);
  for (const auto& [at, attributes] : places)
    if (!standing.count(at)) {  // the row that came here had no element: one for the place alone
      pugi::xml_node r = sheet_data.append_child((prefix_of(sheet_data) + "row").c_str());
      r.append_attribute("r").set_value(std::to_string(at).c_str());
      block.emplace_back(at, r);
    }
  for (auto& [now, r] : block)
    if (auto it = places.find(now); it != places.end())
      for (const auto& [name, value] : it->second) r.append_attribute(name.c_str()).set_value(value.c_str());
  std::stable_sort(block.begin(), block.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [now, r] : block) {
    if (after_block)
      sheet_data.insert_move_before(r, after_block);
    else
      sheet_data.append_move(r);
  }
  return formulas;
}

bool follow_array_ranges(pugi::xml_node sheet_data, const RowChange& change) {
  bool changed = false;
  for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling())
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      pugi::xml_node f = child(c, "f");
      const std::string_view type = f ? f.attribute("t").value() : "";
      if (type != "array" && type != "dataTable") continue;
      auto follow = [&](pugi::xml_attribute a) {
        if (!a) return;
        auto now = follow_range(a.value(), change);
        if (!now || *now == a.value()) return;  // a range that goes goes with its cells
        a.set_value(now->c_str());
        changed = true;
      };
      follow(f.attribute("ref"));
      // A what-if data table's input cells are references as a formula's are: a sort leaves them
      // on their places, every other change carries them with their cells.
      if (type == "dataTable" && change.kind != RowChange::Kind::Reorder) {
        follow(f.attribute("r1"));
        follow(f.attribute("r2"));
      }
    }
  return changed;
}

void collect_arrays(pugi::xml_node sheet_data, WholeRanges& whole) {
  for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling())
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      pugi::xml_node f = child(c, "f");
      if (!f || std::string_view(f.attribute("t").value()) != "array") continue;
      if (auto range = parse_range(f.attribute("ref").value()); range && range->r1 != range->r2)
        whole.arrays.push_back(*range);
    }
}

void collect_merges(pugi::xml_node worksheet, WholeRanges& whole) {
  for (pugi::xml_node m = child(child(worksheet, "mergeCells"), "mergeCell"); m; m = m.next_sibling())
    if (auto r = is(m, "mergeCell") ? parse_range(m.attribute("ref").value()) : std::nullopt; r && r->r1 != r->r2)
      whole.merges.push_back(*r);
  if (auto r = parse_range(child(worksheet, "autoFilter").attribute("ref").value())) whole.autofilter = *r;
}

void collect_table(pugi::xml_node table, WholeRanges& whole) {
  auto range = parse_range(table.attribute("ref").value());
  if (!range) return;
  pugi::xml_attribute header = table.attribute("headerRowCount");
  const auto header_rows = header ? parse_int(header.value()) : std::optional<int>(1);
  const char* name = table.attribute("displayName").value();
  whole.tables.push_back({*name ? name : table.attribute("name").value(), *range, header_rows.value_or(1)});
}

bool follow_in_pivot_table(pugi::xml_node pivot, const RowChange& change) {
  // Its place on the sheet moves with its cells; a place whose rows all go stays where it was,
  // as the part cannot lose its place (its cells went with their rows).
  pugi::xml_attribute ref = child(pivot, "location").attribute("ref");
  if (!ref) return false;
  auto now = follow_range(ref.value(), change);
  if (!now || *now == ref.value()) return false;
  ref.set_value(now->c_str());
  return true;
}

Fate follow_in_table(pugi::xml_node table, std::string_view sheet, const RowChange& change) {
  pugi::xml_attribute ref = table.attribute("ref");
  auto range = parse_range(ref.value());
  if (!range) return Fate::Same;
  auto rows = rows_after(range->r1, range->r2, change);
  if (!rows) return Fate::Gone;
  const int header_rows = table.attribute("headerRowCount") ? int(table.attribute("headerRowCount").as_int()) : 1;
  const int totals_rows = int(table.attribute("totalsRowCount").as_int());
  // A table keeps one data row, as spreadsheet programs keep it when all others go.
  rows->second = std::max(rows->second, std::min(kMaxRows, rows->first + header_rows + totals_rows));
  bool changed = false;
  if (rows->first != range->r1 || rows->second != range->r2) {
    Range now = *range;
    now.r1 = rows->first, now.r2 = rows->second;
    ref.set_value(written_like(ref.value(), now).c_str());
    changed = true;
    // The table's own filter covers the table without its totals row.
    for (pugi::xml_node n = table.first_child(); n; n = n.next_sibling()) {
      if (!is(n, "autoFilter") && !is(n, "sortState")) continue;
      Range filter = now;
      filter.r2 = std::max(filter.r1, now.r2 - totals_rows);
      if (pugi::xml_attribute a = n.attribute("ref")) a.set_value(range_text(filter).c_str());
      if (pugi::xml_node s = child(n, "sortCondition"); s && s.attribute("ref")) {
        if (auto cond = parse_range(s.attribute("ref").value())) {
          cond->r1 = std::min(filter.r2, filter.r1 + header_rows), cond->r2 = filter.r2;
          s.attribute("ref").set_value(range_text(*cond).c_str());
        }
      }
    }
  }
  if (pugi::xml_node columns = child(table, "tableColumns"))
    for (pugi::xml_node column = columns.first_child(); column; column = column.next_sibling())
      for (pugi::xml_node f = column.first_child(); f; f = f.next_sibling())
        if (is(f, "calculatedColumnFormula") || is(f, "totalsRowFormula"))
          changed = follow_text(f, sheet, change) || changed;
  return changed ? Fate::Changed : Fate::Same;
}

bool follow_in_comments(pugi::xml_node comments, const RowChange& change) {
  bool changed = false;
  pugi::xml_node list = child(comments, "commentList");
  for (pugi::xml_node c = list.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (pugi::xml_attribute ref = c.attribute("ref"); ref && is(c, "comment")) {
      auto now = follow_range(ref.value(), change);
      if (!now) {
        list.remove_child(c);
        changed = true;
      } else if (*now != ref.value()) {
        ref.set_value(now->c_str());
        changed = true;
      }
    }
    c = next;
  }
  return changed;
}

namespace {
// A 0-based row of an anchor after the change; a row that goes takes the place of the first row
// after the deleted ones.
int anchor_row_after(int row0, const RowChange& change) {
  const int row = row0 + 1;
  if (change.kind == RowChange::Kind::Insert) return row >= change.first ? std::min(kMaxRows, row + change.count) - 1 : row0;
  if (row < change.first) return row0;
  if (row >= change.first + change.count) return row - change.count - 1;
  return std::min(change.first, kMaxRows - change.count) - 1;
}

}  // namespace

bool follow_in_vml(pugi::xml_node root, const RowChange& change) {
  bool changed = false;
  for (pugi::xml_node shape = root.first_child(); shape;) {
    pugi::xml_node next = shape.next_sibling();
    pugi::xml_node data = child(shape, "ClientData");
    pugi::xml_node row = data ? child(data, "Row") : pugi::xml_node();
    auto number = row ? parse_int(element_text(row)) : std::nullopt;
    if (!is(shape, "shape") || !number || std::string_view(data.attribute("ObjectType").value()) != "Note") {
      shape = next;
      continue;
    }
    auto rows = *number >= 0 && *number < kMaxRows ? rows_after(*number + 1, *number + 1, change) : std::nullopt;
    if (!rows) {
      root.remove_child(shape);  // the note's cell went
      changed = true;
    } else if (rows->first - 1 != *number) {
      const int delta = rows->first - 1 - *number;
      set_element_text(row, std::to_string(rows->first - 1));
      // "LeftColumn, LeftOffset, TopRow, TopOffset, RightColumn, RightOffset, BottomRow, BottomOffset"
      if (pugi::xml_node anchor = child(data, "Anchor")) {
        std::vector<std::string> parts;
        std::string text = element_text(anchor), part;
        for (char ch : text + ",") {
          if (ch != ',') {
            part.push_back(ch);
            continue;
          }
          parts.push_back(part);
          part.clear();
        }
        if (parts.size() == 8) {
          for (std::size_t k : {std::size_t(2), std::size_t(6)}) {
            std::size_t lead = parts[k].find_first_not_of(' ');
            if (auto v = parse_int(parts[k].substr(lead == std::string::npos ? 0 : lead)))
              parts[k] = (lead ? parts[k].substr(0, lead) : std::string()) +
                         std::to_string(std::clamp(*v + delta, 0, kMaxRows - 1));
          }
          std::string joined;
          for (std::size_t k = 0; k < parts.size(); ++k) joined += (k ? "," : "") + parts[k];
          set_element_text(anchor, joined);
        }
      }
      changed = true;
    }
    shape = next;
  }
  return changed;
}

namespace {
// A reorder moves a picture anchored to move with its cells with its top row, as far as that row
// goes, keeping its height in rows; one anchored "absolute" stays, and so does a chart (a
// spreadsheet program's sort leaves it over the rows it stands over).
bool reorder_in_drawing(pugi::xml_node root, const RowChange& change) {
  bool changed = false;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling()) {
    if (!is(anchor, "oneCellAnchor") && !is(anchor, "twoCellAnchor")) continue;
    if (std::string_view(anchor.attribute("editAs").value()) == "absolute") continue;
    if (child(anchor, "graphicFrame")) continue;
    pugi::xml_node from = child(child(anchor, "from"), "row"), to = child(child(anchor, "to"), "row");
    auto top = from ? parse_int(element_text(from)) : std::nullopt;
    if (!top || *top < 0 || *top >= kMaxRows) continue;
    const int delta = change.row_after(*top + 1) - 1 - *top;
    if (delta == 0) continue;
    set_element_text(from, std::to_string(*top + delta));
    if (auto bottom = to ? parse_int(element_text(to)) : std::nullopt)
      set_element_text(to, std::to_string(std::clamp(*bottom + delta, 0, kMaxRows - 1)));
    changed = true;
  }
  return changed;
}

// A move carries a picture or chart anchored to move with its cells with its cells: one that
// resizes with them spans the rows its span follows to (moved_span); one that does not moves with
// its top row and keeps its height in rows.
bool move_in_drawing(pugi::xml_node root, const RowChange& change) {
  bool changed = false;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling()) {
    if (!is(anchor, "oneCellAnchor") && !is(anchor, "twoCellAnchor")) continue;
    const std::string_view edit_as = anchor.attribute("editAs").value();
    if (edit_as == "absolute") continue;
    const bool resized = is(anchor, "twoCellAnchor") && edit_as != "oneCell";
    pugi::xml_node from = child(child(anchor, "from"), "row"), to = child(child(anchor, "to"), "row");
    auto top = from ? parse_int(element_text(from)) : std::nullopt;
    if (!top || *top < 0 || *top >= kMaxRows) continue;
    auto bottom = to ? parse_int(element_text(to)) : std::nullopt;
    if (bottom && (*bottom < *top || *bottom >= kMaxRows)) bottom.reset();
    int new_top = change.row_after(*top + 1) - 1, new_bottom = bottom ? *bottom + new_top - *top : 0;
    if (resized && bottom)
      if (auto span = rows_after(*top + 1, *bottom + 1, change)) new_top = span->first - 1, new_bottom = span->second - 1;
    if (new_top != *top) set_element_text(from, std::to_string(new_top)), changed = true;
    if (bottom && new_bottom != *bottom) set_element_text(to, std::to_string(new_bottom)), changed = true;
  }
  return changed;
}
}  // namespace

bool follow_in_drawing(pugi::xml_node root, const RowChange& change) {
  if (change.kind == RowChange::Kind::Reorder) return reorder_in_drawing(root, change);
  if (change.kind == RowChange::Kind::Move) return move_in_drawing(root, change);
  bool changed = false;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling()) {
    if (!is(anchor, "twoCellAnchor") && !is(anchor, "oneCellAnchor")) continue;
    // How the anchor says the object goes with its cells: "absolute" not at all, "oneCell" moved
    // with its first cell without resizing, "twoCell" (a two-cell anchor's default) with each end.
    const std::string_view edit_as = anchor.attribute("editAs").value();
    if (is(anchor, "twoCellAnchor") && edit_as == "absolute") continue;
    const bool resized = is(anchor, "twoCellAnchor") && edit_as != "oneCell";
    std::optional<int> moved;  // the rows the first end moved, for an end that does not resize
    for (const char* end : {"from", "to"}) {
      pugi::xml_node at = child(child(anchor, end), "row");
      auto row = at ? parse_int(element_text(at)) : std::nullopt;
      if (!row || *row < 0 || *row >= kMaxRows) continue;
      int now = anchor_row_after(*row, change);
      if (!resized && moved) now = std::clamp(*row + *moved, 0, kMaxRows - 1);
      if (!moved) moved = now - *row;
      if (now == *row) continue;
      set_element_text(at, std::to_string(now));
      changed = true;
    }
  }
  return changed;
}

namespace {
constexpr long long kEmuPerPoint = 12700;

std::optional<long long> parse_emu(std::string_view text) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || at != end) return std::nullopt;
  return v;
}

// A height in points, as written, in EMU; nullopt for one no program writes.
std::optional<long long> height_emu(std::string_view points) {
  const auto v = points.empty() ? std::nullopt : parse_number(points);
  if (!v || !(*v >= 0) || *v > 1e6) return std::nullopt;
  return std::llround(*v * double(kEmuPerPoint));
}

}  // namespace

RowHeights RowHeights::of(pugi::xml_node worksheet) {
  RowHeights out;
  if (auto standard = height_emu(child(worksheet, "sheetFormatPr").attribute("defaultRowHeight").value()))
    out.standard_ = *standard;
  for (pugi::xml_node r = child(worksheet, "sheetData").first_child(); r; r = r.next_sibling()) {
    if (!is(r, "row")) continue;
    const auto n = parse_int(r.attribute("r").value());
    if (!n || *n < 1 || *n > kMaxRows) continue;
    Own own{*n - 1, height_emu(r.attribute("ht").value()), flag(r.attribute("hidden")), false};
    own.custom = own.height && flag(r.attribute("customHeight"));
    if (own.height || own.hidden) out.rows_.push_back(own);
  }
  std::stable_sort(out.rows_.begin(), out.rows_.end(), [](const Own& a, const Own& b) { return a.row < b.row; });
  return out;
}

RowHeights RowHeights::after(const RowChange& change) const {
  RowHeights out;
  out.standard_ = standard_;
  const int first = change.first - 1;  // 0-based
  const long long end = (long long)first + change.count;
  auto find = [&](int row) -> const Own* {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Own& o, int r) { return o.row < r; });
    return it != rows_.end() && it->row == row ? &*it : nullptr;
  };
  if (change.reorders()) {
    for (const Own& o : rows_)
      if (o.row < first) out.rows_.push_back(o);
    for (int k = 0; k < change.count; ++k) {
      const int from = k < int(change.from.size()) && change.from[std::size_t(k)] >= 0 ? change.from[std::size_t(k)] : k;
      const Own* place = change.kind == RowChange::Kind::Move ? find(first + from) : find(first + k);
      const Own* moved = find(first + from);
      Own own{first + k, place ? place->height : std::nullopt, moved && moved->hidden, place && place->custom};
      if (own.height || own.hidden) out.rows_.push_back(own);
    }
    for (const Own& o : rows_)
      if (o.row >= end) out.rows_.push_back(o);
    return out;
  }
  for (const Own& o : rows_) {
    if (o.row < first) {
      out.rows_.push_back(o);
      if (change.kind == RowChange::Kind::Insert && o.row == first - 1 && o.custom)
        for (long long k = first; k < end && k < kMaxRows; ++k) out.rows_.push_back({int(k), o.height, false, true});
    } else if (change.kind == RowChange::Kind::Delete) {
      if (o.row >= end) out.rows_.push_back({int(o.row - change.count), o.height, o.hidden, o.custom});
    } else if ((long long)o.row + change.count < kMaxRows) {
      out.rows_.push_back({o.row + change.count, o.height, o.hidden, o.custom});
    }
  }
  return out;
}

long long RowHeights::top(int row) const {
  long long at = (long long)row * standard_;
  for (const Own& o : rows_) {
    if (o.row >= row) break;
    at += laid(o) - standard_;
  }
  return at;
}

std::pair<int, long long> RowHeights::locate(long long position) const {
  position = std::max(0LL, position);
  long long at = 0;  // the top of `row`
  int row = 0;
  // `rows` rows of the sheet's height from `row` on: the one holding the position, if any.
  auto plain = [&](long long rows) -> std::optional<std::pair<int, long long>> {
    if (standard_ > 0 && position < at + rows * standard_) {
      const long long k = (position - at) / standard_;
      return std::pair<int, long long>{int(row + k), position - at - k * standard_};
    }
    at += rows * standard_;
    row += int(rows);
    return std::nullopt;
  };
  for (const Own& o : rows_) {
    if (auto found = plain(o.row - row)) return *found;
    if (position < at + laid(o)) return {o.row, position - at};
    at += laid(o);
    row = o.row + 1;
  }
  if (auto found = plain(kMaxRows - row)) return *found;
  return {kMaxRows - 1, std::max(0LL, position - top(kMaxRows - 1))};
}

namespace {
bool fixed_anchor(pugi::xml_node anchor) {
  return is(anchor, "twoCellAnchor") && std::string_view(anchor.attribute("editAs").value()) == "absolute";
}
}  // namespace

bool holds_fixed_anchor(pugi::xml_node root) {
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling())
    if (fixed_anchor(anchor)) return true;
  return false;
}

bool place_fixed_anchors(pugi::xml_node root, const RowHeights& before, const RowHeights& after) {
  bool changed = false;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling()) {
    if (!fixed_anchor(anchor)) continue;
    for (const char* end : {"from", "to"}) {
      pugi::xml_node at = child(anchor, end);
      pugi::xml_node row_node = child(at, "row"), offset_node = child(at, "rowOff");
      const auto row = row_node ? parse_int(element_text(row_node)) : std::nullopt;
      const auto offset = offset_node ? parse_emu(element_text(offset_node)) : std::nullopt;
      if (!row || !offset || *row < 0 || *row >= kMaxRows || *offset < 0) continue;
      const long long top = before.top(*row), position = top + *offset;
      // Its row stands where it stood, as high as it was: the end stays as written.
      if (after.top(*row) == top && after.top(*row + 1) == before.top(*row + 1)) continue;
      const auto [now_row, now_offset] = after.locate(position);
      set_element_text(row_node, std::to_string(now_row));
      set_element_text(offset_node, std::to_string(now_offset));
      changed = true;
    }
  }
  return changed;
}

namespace {
bool unsized_anchor(pugi::xml_node anchor) {
  return is(anchor, "twoCellAnchor") && std::string_view(anchor.attribute("editAs").value()) == "oneCell";
}
// An anchor end's row and offset, when both are written as programs write them.
std::optional<std::pair<int, long long>> anchor_end(pugi::xml_node anchor, const char* end) {
  pugi::xml_node at = child(anchor, end);
  pugi::xml_node row_node = child(at, "row"), offset_node = child(at, "rowOff");
  const auto row = row_node ? parse_int(element_text(row_node)) : std::nullopt;
  const auto offset = offset_node ? parse_emu(element_text(offset_node)) : std::nullopt;
  if (!row || !offset || *row < 0 || *row >= kMaxRows || *offset < 0) return std::nullopt;
  return std::pair<int, long long>{*row, *offset};
}
// How high an anchor stands under the rows' heights; nullopt for an anchor without both ends.
std::optional<long long> anchor_height(pugi::xml_node anchor, const RowHeights& heights) {
  const auto from = anchor_end(anchor, "from"), to = anchor_end(anchor, "to");
  if (!from || !to) return std::nullopt;
  return heights.top(to->first) + to->second - heights.top(from->first) - from->second;
}
}  // namespace

bool holds_unsized_anchor(pugi::xml_node root) {
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling())
    if (unsized_anchor(anchor)) return true;
  return false;
}

std::vector<std::optional<long long>> unsized_heights(pugi::xml_node root, const RowHeights& heights) {
  std::vector<std::optional<long long>> out;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling())
    out.push_back(unsized_anchor(anchor) ? anchor_height(anchor, heights) : std::nullopt);
  return out;
}

bool keep_unsized_heights(pugi::xml_node root, const std::vector<std::optional<long long>>& kept,
                          const RowHeights& after) {
  bool changed = false;
  std::size_t k = 0;
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling(), ++k) {
    if (k >= kept.size() || !kept[k] || !unsized_anchor(anchor)) continue;
    const auto now = anchor_height(anchor, after);
    if (!now || *now == *kept[k]) continue;  // as high as it was: left as written
    const auto from = anchor_end(anchor, "from");
    const auto [row, offset] = after.locate(after.top(from->first) + from->second + *kept[k]);
    pugi::xml_node to = child(anchor, "to");
    set_element_text(child(to, "row"), std::to_string(row));
    set_element_text(child(to, "rowOff"), std::to_string(offset));
    changed = true;
  }
  return changed;
}

namespace {
// The elements that hold formulas in an outside part of each kind: by their local names (a
// formula as the element's text), or by what they carry (a formula in attributes); and the child
// of its root left out (a worksheet's cells, whose formulas are another updater's).
struct OutsideNames {
  std::vector<std::string_view> names;
  const char* skip;
  bool (*holds)(pugi::xml_node) = nullptr;
};

// The attributes that link a shape or a control to cells.
bool is_link_attribute(std::string_view name) {
  static constexpr std::string_view kLinks[] = {"textlink", "fmlaLink", "fmlaRange", "fmlaTxbx", "fmlaGroup"};
  return std::find(std::begin(kLinks), std::end(kLinks), name) != std::end(kLinks);
}

bool holds_link(pugi::xml_node n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (is_link_attribute(local_name(a.name())) && *a.value()) return true;
  return false;
}

bool holds_source(pugi::xml_node n) { return is(n, "worksheetSource") && is(n.parent(), "cacheSource"); }

const OutsideNames& outside_names(OutsidePart kind) {
  static const OutsideNames chart{{"f"}, nullptr};
  static const OutsideNames sheet{{"formula", "formula1", "formula2", "f"}, "sheetData"};
  static const OutsideNames table{{"calculatedColumnFormula", "totalsRowFormula"}, nullptr};
  static const OutsideNames links{{"FmlaLink", "FmlaRange", "FmlaTxbx", "FmlaGroup"}, nullptr, holds_link};
  static const OutsideNames pivot{{}, nullptr, holds_source};
  switch (kind) {
    case OutsidePart::Chart:
      return chart;
    case OutsidePart::OtherSheet:
      return sheet;
    case OutsidePart::OtherTable:
      return table;
    case OutsidePart::PivotCache:
      return pivot;
    case OutsidePart::Links:
      break;
  }
  return links;
}

bool named_formula(pugi::xml_node n, const OutsideNames& what) {
  return std::find(what.names.begin(), what.names.end(), local_name(n.name())) != what.names.end();
}

void collect_formulas(pugi::xml_node n, const OutsideNames& what, bool top, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || (top && what.skip && is(c, what.skip))) continue;
    if (named_formula(c, what)) {
      out.push_back(c);
      continue;
    }
    if (what.holds && what.holds(c)) out.push_back(c);
    collect_formulas(c, what, false, out);
  }
}

// A formula of an outside part on `sheet` ("": none, as a chart's) after the change of `changed_sheet`.
std::string follow_outside_text(const std::string& f, std::string_view sheet, std::string_view changed_sheet,
                                const RowChange& change) {
  return rewrite_refs(f, RefScope{false, sheet, changed_sheet}, rule_of(change));
}

// A pivot cache's <worksheetSource> after the change (see follow_in_pivot_cache).
bool follow_source(pugi::xml_node source, std::string_view changed_sheet, const RowChange& change) {
  pugi::xml_attribute ref = source.attribute("ref");
  if (!ref || !same_name_ci(source.attribute("sheet").value(), changed_sheet)) return false;
  for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute())
    if (local_name(a.name()) == "id") return false;  // a source in another workbook
  auto now = follow_range(ref.value(), change);
  if (!now || *now == ref.value()) return false;
  ref.set_value(now->c_str());
  return true;
}

// One element of outside_formulas after the change: its formula text, its link attributes, or
// the source it names.
bool follow_outside_element(OutsidePart kind, pugi::xml_node n, std::string_view sheet, std::string_view changed_sheet,
                            const RowChange& change) {
  if (kind == OutsidePart::PivotCache) return follow_source(n, changed_sheet, change);
  const OutsideNames& what = outside_names(kind);
  if (named_formula(n, what))
    return rewrite_text(
        n, [&](const std::string& text) { return follow_outside_text(text, sheet, changed_sheet, change); });
  bool changed = false;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    if (!is_link_attribute(local_name(a.name())) || !*a.value()) continue;
    const std::string text = a.value();
    const std::string now = follow_outside_text(text, sheet, changed_sheet, change);
    if (now == text) continue;
    a.set_value(now.c_str());
    changed = true;
  }
  return changed;
}

bool follow_outside_formulas(OutsidePart kind, pugi::xml_node root, std::string_view sheet,
                             std::string_view changed_sheet, const RowChange& change) {
  bool changed = false;
  for (pugi::xml_node n : outside_formulas(kind, root))
    changed = follow_outside_element(kind, n, sheet, changed_sheet, change) || changed;
  return changed;
}
}  // namespace

std::vector<pugi::xml_node> outside_formulas(OutsidePart kind, pugi::xml_node root) {
  std::vector<pugi::xml_node> out;
  const OutsideNames& what = outside_names(kind);
  if (what.holds && what.holds(root)) out.push_back(root);  // a control's properties are its root
  collect_formulas(root, what, true, out);
  return out;
}

std::vector<std::pair<std::string, std::string>> round_trip_outside(OutsidePart kind, pugi::xml_node root,
                                                                    std::string_view sheet,
                                                                    std::string_view changed_sheet,
                                                                    const RowChange& change) {
  std::vector<std::pair<std::string, std::string>> out;
  const RowChange back = opposite(change);
  for (pugi::xml_node f : outside_formulas(kind, root)) {
    pugi::xml_document scratch;
    pugi::xml_node copy = scratch.append_copy(f);
    // One the change leaves as it is may still be changed by the opposite change: a move of a row
    // from below a range's end into it leaves the range, and the move back takes a row off it.
    follow_outside_element(kind, copy, sheet, changed_sheet, change);
    follow_outside_element(kind, copy, sheet, changed_sheet, back);
    std::string stored = serialise_node(f), after = serialise_node(copy);
    if (after != stored) out.emplace_back(std::move(stored), std::move(after));
  }
  return out;
}

bool follow_in_chart(pugi::xml_node root, std::string_view changed_sheet, const RowChange& change) {
  return follow_outside_formulas(OutsidePart::Chart, root, "", changed_sheet, change);
}

bool follow_in_pivot_cache(pugi::xml_node root, std::string_view changed_sheet, const RowChange& change) {
  return follow_outside_formulas(OutsidePart::PivotCache, root, "", changed_sheet, change);
}

bool follow_in_other_sheet(pugi::xml_node worksheet, std::string_view sheet, std::string_view changed_sheet,
                           const RowChange& change) {
  return follow_outside_formulas(OutsidePart::OtherSheet, worksheet, sheet, changed_sheet, change);
}

bool follow_in_other_table(pugi::xml_node table, std::string_view sheet, std::string_view changed_sheet,
                           const RowChange& change) {
  return follow_outside_formulas(OutsidePart::OtherTable, table, sheet, changed_sheet, change);
}

bool follow_links(pugi::xml_node root, std::string_view sheet, std::string_view changed_sheet, const RowChange& change) {
  return follow_outside_formulas(OutsidePart::Links, root, sheet, changed_sheet, change);
}

std::string outside_container(OutsidePart kind) {
  switch (kind) {
    case OutsidePart::Chart:
      return "//chart";
    case OutsidePart::OtherSheet:
      return "//sheet";
    case OutsidePart::OtherTable:
      return "//table";
    case OutsidePart::PivotCache:
      return "//pivot";
    case OutsidePart::Links:
      break;
  }
  return "//links";
}

std::vector<std::pair<std::string, bool>> packaged_outside_parts(pugi::xml_node content_types) {
  std::vector<std::pair<std::string, bool>> out;
  for (pugi::xml_node o = content_types.first_child(); o; o = o.next_sibling()) {
    if (!is(o, "Override")) continue;
    const std::string type = ascii_lower(o.attribute("ContentType").value());
    const bool chart = type == "application/vnd.openxmlformats-officedocument.drawingml.chart+xml" ||
                       type == "application/vnd.ms-office.chartex+xml";
    if (!chart && type != "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotcachedefinition+xml")
      continue;
    std::string name = o.attribute("PartName").value();
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    out.emplace_back(std::move(name), chart);
  }
  return out;
}

bool put_back_outside(OutsidePart kind, pugi::xml_node root, pugi::xml_node stored, std::string_view after) {
  for (pugi::xml_node f : outside_formulas(kind, root)) {
    if (serialise_node(f) != after) continue;
    f.parent().insert_copy_before(stored, f);
    f.parent().remove_child(f);
    return true;
  }
  return false;
}

void add_table_part(pugi::xml_node list, std::string_view prefix, std::string_view id) {
  list.append_child((prefix_of(list) + "tablePart").c_str())
      .append_attribute((std::string(prefix) + ":id").c_str())
      .set_value(std::string(id).c_str());
  int n = 0;
  for (pugi::xml_node t = list.first_child(); t; t = t.next_sibling()) n += is(t, "tablePart") ? 1 : 0;
  if (!list.attribute("count")) list.append_attribute("count");
  list.attribute("count").set_value(std::to_string(n).c_str());
}

pugi::xml_node list_at(pugi::xml_node root, std::string_view container) {
  if (container.empty()) return root;
  const std::size_t slash = container.find('/');
  const std::string_view name = container.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : container.substr(slash + 1);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && local_name(c.name()) == name)
      if (pugi::xml_node found = list_at(c, rest)) return found;
  return {};
}

std::vector<std::pair<std::size_t, std::string>> round_trip(FeaturePart kind, pugi::xml_node list,
                                                            std::string_view element, std::string_view sheet,
                                                            const RowChange& change, const RowHeights* heights) {
  // Each copy carries its position in an attribute of its own, which no updater reads.
  static constexpr const char* kTag = "kestrin-at";
  std::vector<pugi::xml_node> originals;
  pugi::xml_document scratch;
  pugi::xml_node root, copies;
  std::vector<std::string_view> chain;  // the local names from below the part's root down to `list`
  const bool whole_root = kind == FeaturePart::Table || kind == FeaturePart::PivotTable;
  if (whole_root) {
    originals.push_back(list);
    root = copies = scratch.append_copy(list);
    root.append_attribute(kTag).set_value(0);
  } else {
    root = scratch.append_child(kind == FeaturePart::Worksheet  ? "worksheet"
                                : kind == FeaturePart::Comments ? "comments"
                                : kind == FeaturePart::Vml      ? "xml"
                                                                : "wsDr");
    // The list stands where it stands in its part: right under the root, or deeper (a list of an
    // extension list).
    for (pugi::xml_node n = list; n && n.parent() && n.parent().type() != pugi::node_document; n = n.parent())
      chain.insert(chain.begin(), local_name(n.name()));
    copies = root;
    for (std::size_t k = 0; k < chain.size(); ++k)
      copies = copies.append_child(k + 1 == chain.size() ? list.name() : std::string(chain[k]).c_str());
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
      if (e.type() != pugi::node_element || (!element.empty() && !is(e, element))) continue;
      copies.append_copy(e).append_attribute(kTag).set_value(static_cast<unsigned long long>(originals.size()));
      originals.push_back(e);
    }
  }
  if (originals.empty()) return {};
  const RowChange back = opposite(change);
  const std::optional<RowHeights> changed_heights =
      heights ? std::optional<RowHeights>(heights->after(change)) : std::nullopt;
  bool table_gone = false;
  for (const bool forth : {true, false}) {
    const RowChange& c = forth ? change : back;
    switch (kind) {
      case FeaturePart::Worksheet:
        follow_in_worksheet(root, sheet, c);
        break;
      case FeaturePart::Table:
        table_gone = table_gone || follow_in_table(root, sheet, c) == Fate::Gone;
        break;
      case FeaturePart::Comments:
        follow_in_comments(root, c);
        break;
      case FeaturePart::Vml:
        follow_in_vml(root, c);
        break;
      case FeaturePart::PivotTable:
        follow_in_pivot_table(root, c);
        break;
      case FeaturePart::Drawing: {
        const RowHeights* was = heights ? (forth ? heights : &*changed_heights) : nullptr;
        const RowHeights* now = heights ? (forth ? &*changed_heights : heights) : nullptr;
        const auto unsized = was ? unsized_heights(root, *was) : std::vector<std::optional<long long>>();
        follow_in_drawing(root, c);
        if (was) {
          place_fixed_anchors(root, *was, *now);
          keep_unsized_heights(root, unsized, *now);
        }
        break;
      }
    }
    if (table_gone) break;
  }
  std::vector<std::string> left(originals.size());
  if (!table_gone) {
    // An updater may drop an emptied list: what is left stands in the list of that name, if any.
    pugi::xml_node now = whole_root ? copies : root;
    for (std::string_view name : chain) now = child(now, name);
    std::vector<pugi::xml_node> survivors = whole_root ? std::vector<pugi::xml_node>{now} : std::vector<pugi::xml_node>{};
    if (!whole_root)
      for (pugi::xml_node e = now.first_child(); e; e = e.next_sibling())
        if (e.attribute(kTag)) survivors.push_back(e);
    for (pugi::xml_node e : survivors) {
      const unsigned long long at = e.attribute(kTag).as_ullong();
      e.remove_attribute(kTag);
      if (at < left.size()) left[std::size_t(at)] = serialise_node(e);
    }
  }
  std::vector<std::pair<std::size_t, std::string>> out;
  for (std::size_t i = 0; i < originals.size(); ++i)
    if (left[i] != serialise_node(originals[i])) out.emplace_back(i, std::move(left[i]));
  return out;
}

}  // namespace detail

using namespace detail;

RowChange RowChange::reordered(int first, std::vector<int> from) {
  RowChange c = make(Kind::Reorder, first, int(from.size()));
  c.to.assign(from.size(), -1);
  for (std::size_t i = 0; i < from.size(); ++i)
    if (from[i] >= 0 && std::size_t(from[i]) < from.size()) c.to[std::size_t(from[i])] = int(i);
  c.from = std::move(from);
  return c;
}

RowChange RowChange::moved(int first, int count, int before) {
  before = std::min(before, kMaxRows + 1);
  RowChange c = make(Kind::Move, first, count);
  c.block = first, c.block_count = count, c.before = before;
  if (first < 1 || count < 1 || (before >= first && before <= first + count) || before < 1 ||
      (long long)first + count - 1 > kMaxRows) {
    c.count = 0;  // no move: a change that every operation refuses
    return c;
  }
  const int lo = std::min(first, before), hi = std::max(first + count - 1, before - 1);
  std::vector<int> from;
  from.reserve(std::size_t(hi - lo + 1));
  auto take = [&](int a, int b) {
    for (int r = a; r <= b; ++r) from.push_back(r - lo);
  };
  if (before < first) {
    take(first, first + count - 1);
    take(before, first - 1);
  } else {
    take(first + count, before - 1);
    take(first, first + count - 1);
  }
  RowChange order = reordered(lo, std::move(from));
  c.first = order.first, c.count = order.count, c.from = std::move(order.from), c.to = std::move(order.to);
  return c;
}

int RowChange::row_after(int row) const {
  if (!reorders() || row < first || row - first >= count || to.size() != std::size_t(count)) return row;
  const int k = to[std::size_t(row - first)];
  return k < 0 ? row : first + k;
}

std::optional<RowChange> reorder_of(const std::vector<int>& from, int first) {
  int lo = -1, hi = -1;
  for (int i = 0; i < int(from.size()); ++i)
    if (from[std::size_t(i)] != i) {
      if (lo < 0) lo = i;
      hi = i;
    }
  if (lo < 0) return std::nullopt;
  std::vector<int> part;
  for (int i = lo; i <= hi; ++i) part.push_back(from[std::size_t(i)] - lo);
  return RowChange::reordered(first + lo, std::move(part));
}

RowChange opposite(const RowChange& change) {
  if (change.kind == RowChange::Kind::Reorder) return RowChange::reordered(change.first, change.to);
  if (change.kind == RowChange::Kind::Move) {
    const int n = change.block_count;
    return change.before < change.block ? RowChange::moved(change.before, n, change.block + n)
                                        : RowChange::moved(change.before - n, n, change.block);
  }
  return change.kind == RowChange::Kind::Delete ? RowChange::inserted(change.first, change.count)
                                                : RowChange::deleted(change.first, change.count);
}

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
  if (formula.empty() || !valid_change(change) || change.kind == RowChange::Kind::Reorder)
    return std::string(formula);  // a reorder leaves references into its rows as they are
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
