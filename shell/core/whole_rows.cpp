#include "shell/core/whole_rows.hpp"

#include <algorithm>
#include <map>

#include "shell/core/doc_detail.hpp"
#include "shell/core/file_check.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/shared_rows.hpp"
#include "shell/core/sheet_rewrite.hpp"

namespace kestrin {
namespace {

using doc_detail::blank_cell;

bool same_cell(const xlsx::Cell& a, const xlsx::Cell& b) {
  if (blank_cell(a) || blank_cell(b)) return blank_cell(a) && blank_cell(b);
  if (a.kind != b.kind || a.formula != b.formula) return false;
  switch (a.kind) {
    case xlsx::CellKind::Number:
    case xlsx::CellKind::Date:
    case xlsx::CellKind::Boolean:
      return a.number == b.number;
    default:
      return a.text == b.text;
  }
}

// Whether a cell of `row` that carries its stored form is stored otherwise in `file`'s row.
bool other_stored_form(const WholeRow& row, const WholeRow& file) {
  for (size_t c = 0; c < row.size(); ++c) {
    if (!row[c].stored) continue;
    if (c >= file.size() || !xlsx::same_stored_form(row[c], file[c])) return true;
  }
  return false;
}

}  // namespace

QuestionRow question_texts(const WholeRow& row) {
  QuestionRow out;
  for (size_t c = 0; c < out.size() && c < row.size(); ++c) out[c] = row[c].text;
  return out;
}

QuestionRows question_texts(const WholeRows& rows) {
  QuestionRows out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(question_texts(r));
  return out;
}

WholeRow text_row(const std::vector<std::string>& texts) {
  WholeRow row;
  row.reserve(texts.size());
  for (const auto& t : texts) row.push_back(t.empty() ? xlsx::Cell{} : xlsx::Cell::make_text(t));
  return row;
}

void set_question_texts(WholeRow& row, const QuestionRow& texts) {
  for (size_t c = 0; c < texts.size(); ++c) {
    const std::string& now = c < row.size() ? row[c].text : std::string();
    if (texts[c] == now) continue;
    if (row.size() <= c) row.resize(c + 1);
    const std::string t = doc_detail::trimmed(texts[c]);
    row[c] = t.empty() ? xlsx::Cell{} : xlsx::Cell::make_text(t);
  }
}

bool same_row(const WholeRow& a, const WholeRow& b) {
  static const xlsx::Cell kEmpty;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!same_cell(i < a.size() ? a[i] : kEmpty, i < b.size() ? b[i] : kEmpty)) return false;
  return true;
}

bool same_rows(const WholeRows& a, const WholeRows& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_row(a[i], b[i])) return false;
  return true;
}

bool same_sheet_rows(const WholeRows& a, const WholeRows& b) {
  static const WholeRow kNone;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!same_row(i < a.size() ? a[i] : kNone, i < b.size() ? b[i] : kNone)) return false;
  return true;
}

bool blank_row(const WholeRow& row) { return std::all_of(row.begin(), row.end(), blank_cell); }

bool identical_rows(const WholeRows& a, const WholeRows& b) {
  auto identical = [](const xlsx::Cell& x, const xlsx::Cell& y) {
    return x.kind == y.kind && x.number == y.number && x.stored == y.stored && x.text == y.text &&
           x.formula == y.formula;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const WholeRow& x, const WholeRow& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), identical);
  });
}

void set_cells(WholeRows& rows, std::vector<xlsx::CellWrite> cells) {
  for (xlsx::CellWrite& w : cells) {
    const size_t r = static_cast<size_t>(w.row) - 1, c = static_cast<size_t>(w.column) - 1;
    if (rows.size() <= r) rows.resize(r + 1);
    if (rows[r].size() <= c) rows[r].resize(c + 1);
    rows[r][c] = std::move(w.cell);
  }
}

WholeRows merge_question_texts(const WholeRows& before, const QuestionRows& texts, const std::string& sheet) {
  const QuestionRows old = question_texts(before);
  const size_t n = old.size(), m = texts.size();
  WholeRows out(m);
  std::vector<int> from(m, -1);
  std::vector<bool> done(m, false), used(n, false);
  // Rows in place first (the common case: one row edited), then the same texts anywhere.
  for (size_t i = 0; i < m && i < n; ++i)
    if (texts[i] == old[i]) out[i] = before[i], done[i] = used[i] = true;
  std::map<QuestionRow, std::vector<size_t>> free_rows;
  for (size_t j = n; j-- > 0;)
    if (!used[j]) free_rows[old[j]].push_back(j);
  for (size_t i = 0; i < m; ++i) {
    if (done[i]) continue;
    auto it = free_rows.find(texts[i]);
    if (it == free_rows.end() || it->second.empty()) continue;
    const size_t j = it->second.back();
    it->second.pop_back();
    out[i] = before[j], done[i] = used[j] = true;
    from[i] = static_cast<int>(j);
  }
  follow_row_moves(out, from, sheet);
  // An edited row keeps what lies beyond E of the row that stood in its place.
  for (size_t i = 0; i < m; ++i) {
    if (done[i]) continue;
    if (i < n && !used[i]) {
      out[i] = before[i];
      used[i] = true;
    }
    set_question_texts(out[i], texts[i]);
  }
  return out;
}

std::vector<xlsx::RowChange> deleted_runs(const std::vector<bool>& gone) {
  std::vector<xlsx::RowChange> made;
  for (size_t end = gone.size(); end > 0;) {
    if (!gone[end - 1]) {
      --end;
      continue;
    }
    size_t begin = end - 1;
    while (begin > 0 && gone[begin - 1]) --begin;
    made.push_back(xlsx::RowChange::deleted(static_cast<int>(begin) + 1, static_cast<int>(end - begin)));
    end = begin;
  }
  return made;
}

int remove_table_rows(WholeRows& rows, const std::vector<int>& sel, const std::string& sheet,
                      std::vector<xlsx::RowChange>* changes) {
  const int last_selected = sel.back();
  std::vector<xlsx::RowChange> made;
  if (sel.size() == rows.size()) {
    // All but the last go; the last stays, blank.
    if (rows.size() > 1) made.push_back(xlsx::RowChange::deleted(1, static_cast<int>(rows.size()) - 1));
    rows.assign(1, WholeRow{});
  } else {
    std::vector<bool> gone(rows.size(), false);
    for (int r : sel) gone[static_cast<size_t>(r)] = true;
    made = deleted_runs(gone);
    WholeRows kept;
    kept.reserve(rows.size() - sel.size());
    for (size_t i = 0; i < rows.size(); ++i)
      if (!gone[i]) kept.push_back(std::move(rows[i]));
    rows = std::move(kept);
    xlsx::follow_row_changes(rows, sheet, made);
  }
  if (rows.empty()) rows.push_back(WholeRow{});
  if (changes) changes->insert(changes->end(), made.begin(), made.end());
  return std::min(last_selected, static_cast<int>(rows.size()) - 1);
}

void insert_table_rows(WholeRows& rows, size_t at, int count, const std::string& sheet,
                       std::vector<xlsx::RowChange>* changes) {
  if (count <= 0) return;
  at = std::min(at, rows.size());
  rows.insert(rows.begin() + static_cast<long>(at), static_cast<size_t>(count), WholeRow{});
  const std::vector<xlsx::RowChange> made{xlsx::RowChange::inserted(static_cast<int>(at) + 1, count)};
  xlsx::follow_row_changes(rows, sheet, made);
  if (changes) changes->insert(changes->end(), made.begin(), made.end());
}

int remove_blank_table_rows(WholeRows& rows, const std::string& sheet, std::vector<xlsx::RowChange>* changes) {
  size_t end = rows.size();
  while (end > 0 && blank_row(rows[end - 1])) --end;
  const int trailing = static_cast<int>(rows.size() - end);
  rows.resize(end);
  std::vector<int> sel;
  for (size_t i = 0; i < rows.size(); ++i)
    if (blank_row(rows[i])) sel.push_back(static_cast<int>(i));
  if (!sel.empty()) remove_table_rows(rows, sel, sheet, changes);
  return trailing + static_cast<int>(sel.size());
}

void pad_queue_rows(WholeRows& rows) {
  if (rows.size() < static_cast<size_t>(kQueueMinimumRows)) rows.resize(static_cast<size_t>(kQueueMinimumRows));
}

DocResult open_as_document(const std::filesystem::path& workbook, std::vector<std::string>& names, WholeRows& rows) {
  names.clear();
  rows.clear();
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook); !st) return doc_detail::from(st);
  names = wb.sheet_names();
  if (names.empty()) return DocResult::fail("통합 문서에 시트가 없습니다", true);
  if (!wb.holds_cells(names.front()))
    return DocResult::refusal(no_queue_sheet_text(names.front(), wb.sheet_kind(names.front())));
  const xlsx::Status saveable = wb.can_save();
  // A damaged part is said now, not first where a row change or a later sheet meets it (where
  // no save can be made, can_save has said so already, naming it).
  if (saveable)
    if (auto st = wb.check_contents(); !st) return doc_detail::from(st);
  if (auto st = wb.read_sheet(names.front(), rows); !st) return doc_detail::from(st);
  DocResult opened;
  const xlsx::Status one_way = saveable ? wb.reads_one_way() : saveable;
  if (!one_way) opened.save_warning = one_way.error;
  if (names.front() == kQueueSheetName) return opened;
  if (!saveable)
    return DocResult::fail("첫 시트의 이름을 '대기열'로 바꿔 저장해야 하는데, 이 파일은 저장할 수 없습니다: " +
                           opened.save_warning);
  wb = xlsx::Workbook();  // read through: now the rename may write the file
  if (DocResult r = rename_first_sheet_to_queue(workbook); !r) return r;
  if (DocResult r = read_sheet_names(workbook, names); !r) return r;
  // The rename rewrote every formula that names the sheet (=Sheet1!C2 is now ='대기열'!C2): the
  // table takes the rows as the file now holds them, or its first save would find them changed.
  const bool formulas = std::any_of(rows.begin(), rows.end(), [](const WholeRow& row) {
    return std::any_of(row.begin(), row.end(), [](const xlsx::Cell& c) { return !c.formula.empty(); });
  });
  if (formulas)
    if (DocResult r = read_whole_rows(workbook, names.front(), rows); !r) return r;
  return opened;
}

DocResult read_whole_rows(const std::filesystem::path& workbook, const std::string& sheet, WholeRows& out) {
  out.clear();
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook, xlsx::OpenMode::ReadOnly); !st) return doc_detail::from(st);
  if (!wb.has_sheet(sheet)) return DocResult::fail(missing_sheet_text(sheet));
  if (auto st = wb.read_sheet(sheet, out); !st) return doc_detail::from(st);
  note_sheet_left(workbook, sheet, wb.sheet_stamp(sheet), sheet_digest(out));
  return {};
}

DocResult write_whole_rows(const std::filesystem::path& workbook, const std::string& sheet, const WholeRows& rows,
                           const std::optional<std::uint64_t>& held, bool* wrote,
                           const std::vector<xlsx::RowChange>& row_changes,
                           std::vector<std::string>* formulas_elsewhere, WholeRows* saved,
                           xlsx::RowFeatures* taken, const xlsx::RowFeatures* put_back, bool as_stored,
                           const WholeRows* known) {
  if (wrote) *wrote = false;
  if (taken) taken->changes.clear();
  if (saved) saved->clear();
  if (formulas_elsewhere) formulas_elsewhere->clear();
  bool elsewhere = false;
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook); !st) return doc_detail::from(st);
  // Nothing goes over what the caller has not seen: the sheet, in this very copy of the file, must
  // still hold the rows the caller last read or wrote. The check reads values only: they serve the
  // comparison below, and the saved rows come from a read that keeps the cells' stored forms.
  WholeRows stored;
  if (DocResult r = check_sheet_held(wb, sheet, held, &stored, as_stored ? nullptr : known); !r) return r;
  // The table's row map goes to the sheet as stored first: its rows move in the file with their
  // cells, row attributes and features (tables, validations, merges, hyperlinks, notes...), and the
  // formulas elsewhere follow; a change that would cut an array formula or a table's header row is
  // refused before anything is written. Then only the rows whose values differ are written.
  // Without a formula in the sheet, deleted, inserted and moved rows change its values by the rows
  // alone: the values after the map are the ones read with those rows taken out, put in or put in
  // their new order, and the sheet is not read again (the caller keeps its rows' stored forms,
  // `saved` stays empty).
  bool values_follow = !as_stored && !row_changes.empty();
  for (const xlsx::RowChange& c : row_changes)
    values_follow = values_follow && c.kind != xlsx::RowChange::Kind::Reorder &&
                    (c.kind != xlsx::RowChange::Kind::Move || c.from.size() == static_cast<size_t>(c.count));
  for (size_t i = 0; values_follow && i < stored.size(); ++i)
    for (const xlsx::Cell& cell : stored[i]) values_follow = values_follow && cell.formula.empty();
  if (!row_changes.empty()) {
    if (auto st = wb.apply_row_changes(sheet, row_changes, &elsewhere, taken, put_back); !st)
      return doc_detail::from(st);
    if (values_follow) {
      for (const xlsx::RowChange& c : row_changes) {
        const size_t at = static_cast<size_t>(c.first) - 1;
        if (c.kind == xlsx::RowChange::Kind::Move) {
          // The rows between the move's two places, each from where it stood (`from`).
          const size_t count = static_cast<size_t>(c.count);
          if (at + count > stored.size()) stored.resize(at + count);
          WholeRows order;
          order.reserve(count);
          for (size_t k = 0; k < count; ++k) order.push_back(std::move(stored[at + static_cast<size_t>(c.from[k])]));
          std::move(order.begin(), order.end(), stored.begin() + static_cast<long>(at));
          continue;
        }
        if (at >= stored.size()) continue;
        if (c.kind == xlsx::RowChange::Kind::Delete)
          stored.erase(stored.begin() + static_cast<long>(at),
                       stored.begin() + static_cast<long>(std::min(stored.size(), at + static_cast<size_t>(c.count))));
        else
          stored.insert(stored.begin() + static_cast<long>(at), static_cast<size_t>(c.count), WholeRow{});
      }
    } else if (auto st = wb.read_sheet(sheet, stored); !st) {
      return doc_detail::from(st);
    }
  }
  size_t width = 0;
  for (const auto& r : stored) width = std::max(width, r.size());
  for (const auto& r : rows) width = std::max(width, r.size());
  static const WholeRow kNone;
  static const xlsx::Cell kEmpty;
  // A differing row is written over its own cells and the file's, so a row's old cells beyond its
  // own end go; all of them in one write. A place that holds nothing in the row nor in the file
  // gets no cell.
  std::vector<xlsx::CellWrite> cells;
  for (size_t i = 0; i < rows.size(); ++i) {
    const WholeRow& old = i < stored.size() ? stored[i] : kNone;
    if (same_row(rows[i], old) && !(as_stored && other_stored_form(rows[i], old))) continue;
    for (size_t c = 0; c < std::max(rows[i].size(), old.size()); ++c) {
      const xlsx::Cell& now = c < rows[i].size() ? rows[i][c] : kEmpty;
      if (!now.stored && blank_cell(now) && (c >= old.size() || blank_cell(old[c]))) continue;
      cells.push_back({static_cast<int>(i) + 1, static_cast<int>(c) + 1, now});
    }
  }
  bool below = false;
  for (size_t i = rows.size(); i < stored.size(); ++i) below = below || !blank_row(stored[i]);
  // The rows below the table go, in the same write as the rows (their cells written empty first,
  // then removed), so what the write does to an array formula is judged whole: rows that bring an
  // array back where one now reaches below the table replace it, they do not cut it.
  if (below && width > 0)
    for (size_t i = rows.size(); i < stored.size(); ++i)
      for (size_t c = 0; c < stored[i].size(); ++c)
        cells.push_back({static_cast<int>(i) + 1, static_cast<int>(c) + 1, kEmpty});
  bool changed = !cells.empty();
  if (changed)
    if (auto st = wb.write_cells(sheet, cells); !st) return doc_detail::from(st);
  if (below && width > 0) {
    xlsx::WriteArea area;
    area.first_row = static_cast<int>(rows.size()) + 1;
    area.width = static_cast<int>(width);
    area.clear_below = true;
    if (auto st = wb.write_rows(sheet, {}, area); !st) return doc_detail::from(st);
    changed = true;
  }
  if (!row_changes.empty()) changed = changed || wb.modified();
  if (!changed) return {};
  std::vector<std::string> followed;
  if (elsewhere && formulas_elsewhere) {
    // Which sheets the formulas that followed live on: each other sheet as changed here against the
    // file, which still holds it as it was.
    followed.push_back(sheet);
    xlsx::Workbook before;
    if (auto st = before.open(workbook, xlsx::OpenMode::ReadOnly); !st) return doc_detail::from(st);
    for (const std::string& name : wb.sheet_names()) {
      if (name == sheet) continue;
      WholeRows now, was;
      if (auto st = wb.read_sheet(name, now); !st) return doc_detail::from(st);
      if (auto st = before.read_sheet(name, was); !st) return doc_detail::from(st);
      if (sheet_digest(now) != sheet_digest(was)) followed.push_back(name);
    }
  }
  if (auto st = wb.save(); !st) return doc_detail::from(st);
  // The sheet holds the rows now, as this very save left its part.
  note_sheet_left(workbook, sheet, wb.sheet_stamp(sheet), sheet_digest(rows));
  if (wrote) *wrote = true;
  if (formulas_elsewhere) *formulas_elsewhere = std::move(followed);
  // When the row map alone changed the sheet (no cell written), the rows read after it are the
  // rows saved.
  if (saved && values_follow)
    saved->clear();
  else if (saved && cells.empty() && !below)
    *saved = std::move(stored);
  else if (saved && !wb.read_sheet(sheet, *saved))
    saved->clear();
  return {};
}

DocResult write_row_cells(const std::filesystem::path& workbook, const std::string& sheet, int row,
                          const QuestionRow& read, const std::array<std::optional<std::string>, 5>& changes,
                          RowCellsWrite& out, const WholeRows* known) {
  out = {};
  if (row < 1) return DocResult::fail("잘못된 행 번호입니다.");
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook); !st) return doc_detail::from(st);
  if (!wb.has_sheet(sheet)) return DocResult::fail(missing_sheet_text(sheet));
  // The values alone for the check; the stored forms only when the caller's rows do not hold them.
  WholeRows values;
  xlsx::ReadOptions values_only;
  values_only.keep_stored = false;
  if (auto st = wb.read_sheet(sheet, values, values_only); !st) return doc_detail::from(st);
  static const WholeRow kNone;
  auto row_at = [](const WholeRows& rows, size_t i) -> const WholeRow& { return i < rows.size() ? rows[i] : kNone; };
  int target = row;
  QuestionRow now = question_texts(row_at(values, size_t(row) - 1));
  if (now[0] != read[0]) {
    // The rows moved under the window: the row read is where its passage stands with what was read.
    std::vector<int> found;
    for (size_t i = 0; i < values.size() && found.size() < 2; ++i)
      if (question_texts(values[i]) == read) found.push_back(static_cast<int>(i) + 1);
    if (found.size() != 1) {
      out.conflict = {found.empty() ? CellConflict::Why::RowGone : CellConflict::Why::RowTwice, row, 1};
      return {};
    }
    target = found.front();
    now = read;
  }
  const size_t at = size_t(target) - 1;
  std::vector<xlsx::CellWrite> cells;
  bool formula_replaced = false;
  for (size_t c = 0; c < changes.size(); ++c) {
    if (!changes[c]) continue;
    if (now[c] != read[c]) {
      out.conflict = {CellConflict::Why::CellChanged, target, static_cast<int>(c) + 1};
      return {};
    }
    const std::string t = doc_detail::trimmed(*changes[c]);
    cells.push_back({target, static_cast<int>(c) + 1, t.empty() ? xlsx::Cell{} : xlsx::Cell::make_text(t)});
    if (c < row_at(values, at).size() && !row_at(values, at)[c].formula.empty()) formula_replaced = true;
  }
  out.row = target;
  const bool held = known && same_sheet_rows(values, *known);
  // A formula written over may have led a shared group whose other cells the write gives formulas
  // of their own: the sheet is then read back after the write, as it now stands.
  out.known_held = held && !formula_replaced;
  if (!out.known_held)
    if (auto st = wb.read_sheet(sheet, out.before); !st) return doc_detail::from(st);
  out.written = out.known_held ? row_at(*known, at) : row_at(out.before, at);
  if (cells.empty()) {
    if (!out.known_held) out.after = out.before;
    return {};
  }
  if (auto st = wb.write_cells(sheet, cells); !st) return doc_detail::from(st);
  if (auto st = wb.save(); !st) return doc_detail::from(st);
  if (formula_replaced) {
    if (auto st = wb.read_sheet(sheet, out.after); !st) return doc_detail::from(st);
    out.written = row_at(out.after, at);
    return {};
  }
  // The written cells as the file now holds them (cut to what a cell holds, with their stored form).
  for (const xlsx::CellWrite& w : cells) {
    const size_t c = static_cast<size_t>(w.column) - 1;
    if (out.written.size() <= c) out.written.resize(c + 1);
    if (auto st = wb.read_cell(sheet, w.row, w.column, out.written[c]); !st) return doc_detail::from(st);
  }
  if (!out.known_held) {
    out.after = out.before;
    if (out.after.size() <= at) out.after.resize(at + 1);
    out.after[at] = out.written;
  }
  return {};
}

}  // namespace kestrin
