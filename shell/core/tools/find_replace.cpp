/*
 * Finds and replaces text in rows held in memory or in all sheets of a workbook file, and adds a
 * text to the column A values of a workbook. Both replace functions unescape the search and
 * replacement texts first, then let replace_all_in decide cell by cell whether anything changed; a
 * result too long for a cell is refused and reported, and the old text stays. The two workbook
 * functions make their changes in the opened workbook and save once at the end, so an error on the
 * way returns before anything is saved. Counts are of cells changed, not of matches.
 */
#include "shell/core/tools/find_replace.hpp"

#include <QString>

#include <cstring>

namespace kestrin {
namespace {
void replace_every(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again. An empty from would match at every position, so callers must not pass one.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

std::string error_text(const xlsx::Status& st) { return st.error; }

// Where `find` (not empty) first stands in `text` at or after `from`. The C library's search
// looks for the whole text at once; a search for its first byte stops at every common letter.
std::size_t find_from(const std::string& text, const std::string& find, std::size_t from) {
  if (from >= text.size()) return std::string::npos;
  const void* at = memmem(text.data() + from, text.size() - from, find.data(), find.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string::npos;
}
}  // namespace

// Turns a typed backslash and n into a line feed, and a backslash and t into a tab. Other
// backslashes stay as they are.
std::string unescape(const std::string& text) {
  std::string out = text;
  replace_every(out, "\\n", "\n");
  replace_every(out, "\\t", "\t");
  return out;
}

std::optional<std::array<bool, 5>> replace_columns(const std::string& choice) {
  static const char* names[] = {"지문번호", "지문", "문제", "정답", "해설"};
  if (choice == "전체") return std::array<bool, 5>{true, true, true, true, true};
  for (int i = 0; i < 5; ++i) {
    // The position in names is also the column index, so the order of the names must stay that of
    // columns A to E.
    if (choice == names[i]) {
      std::array<bool, 5> cols{};
      cols[static_cast<std::size_t>(i)] = true;
      return cols;
    }
  }
  return std::nullopt;
}

// Returns true only when text was changed. Matches are taken from left to right without overlap,
// so replacing "aa" by "b" in "aaa" gives "ba".
bool replace_all_in(std::string& text, const std::string& find, const std::string& replace, bool case_sensitive) {
  if (find.empty() || text.empty()) return false;
  if (case_sensitive) {
    std::size_t pos = find_from(text, find, 0);
    // "apple" for "apple" changes nothing and counts nothing; any other replace of a text found
    // changes the text where it was first found.
    if (pos == std::string::npos || find == replace) return false;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; pos != std::string::npos; pos = find_from(text, find, from)) {
      // Copies the stretch between the last match and this one. For "b" to "xy" in "abcb" the
      // steps add "a", "xy", "c", "xy", and the append after the loop adds the empty rest.
      out.append(text, from, pos - from);
      out += replace;
      from = pos + find.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
    return true;
  }
  const QString hay = QString::fromStdString(text);
  const QString needle = QString::fromStdString(find);
  qsizetype pos = hay.indexOf(needle, 0, Qt::CaseInsensitive);
  if (pos < 0) return false;
  const QString with = QString::fromStdString(replace);
  QString out;
  out.reserve(hay.size());
  qsizetype from = 0;
  while (pos >= 0) {
    out += QStringView(hay).mid(from, pos - from);
    out += with;
    from = pos + needle.size();
    pos = hay.indexOf(needle, from, Qt::CaseInsensitive);
  }
  out += QStringView(hay).mid(from);
  std::string changed = out.toStdString();
  // Compares the results, since equal find and replace texts can still change something when case
  // is ignored: "apple" for "apple" turns "Apple pie" into "apple pie", but leaves "apple pie"
  // alone and returns false.
  if (changed == text) return false;
  text = std::move(changed);
  return true;
}

std::string refused_cells_text(const std::vector<RefusedCell>& cells, const std::string& sheet) {
  std::string out;
  for (const RefusedCell& cell : cells) {
    if (!out.empty()) out += ", ";
    // A refused cell from replace_in_rows names no sheet, so the caller's sheet name stands in for
    // it. With no name at all, only the address is written, such as B7 for column 2, row 7.
    const std::string& name = cell.sheet.empty() ? sheet : cell.sheet;
    if (!name.empty()) out += "'" + name + "' 시트 ";
    out += xlsx::column_letters(cell.column) + std::to_string(cell.row);
  }
  return out;
}

int replace_in_rows(QuestionRows& rows, const FindReplaceSpec& spec, std::vector<RefusedCell>* refused) {
  const std::string find = unescape(spec.find), with = unescape(spec.replace);
  if (find.empty()) return 0;
  int count = 0;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 5; ++c) {
      if (!spec.columns[c]) continue;
      // Replaces in a copy, so a cell whose new text does not fit keeps its old one.
      std::string text = rows[r][c];
      if (!replace_all_in(text, find, with, spec.case_sensitive)) continue;
      if (!xlsx::fits_in_cell(text)) {
        // Rows and columns are reported from 1. Entries are added to whatever refused already
        // holds; unlike replace_in_all_sheets, this function does not clear it.
        if (refused) refused->push_back({{}, static_cast<int>(r) + 1, static_cast<int>(c) + 1});
        continue;
      }
      rows[r][c] = std::move(text);
      ++count;
    }
  return count;
}

ToolStatus replace_in_all_sheets(const std::filesystem::path& path, const FindReplaceSpec& spec, int& count,
                                 std::vector<std::string>* changed_sheets, std::vector<RefusedCell>* refused,
                                 ShownSheetRows* shown) {
  count = 0;
  if (changed_sheets) changed_sheets->clear();
  if (refused) refused->clear();
  auto forget_shown = [&] {
    if (!shown) return;
    shown->found = shown->known_held = false;
    shown->changed.clear();
    shown->rows.clear();
  };
  // The outputs are reset before the first return, so an empty search text also leaves no results
  // from an earlier call. The inputs shown->sheet and shown->known are not touched.
  forget_shown();
  std::vector<std::string> written;
  const std::string find = unescape(spec.find), with = unescape(spec.replace);
  if (find.empty()) return ToolStatus::success();
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(error_text(st));
  for (const auto& sheet : workbook.sheet_names()) {
    const bool is_shown = shown && sheet == shown->sheet;
    std::vector<xlsx::Row> rows;
    // The values alone: every changed cell is written from its new value. The shown sheet is read
    // whole, so the table's rows can be checked against it.
    xlsx::ReadOptions options;
    options.columns = is_shown ? 0 : 5;
    options.keep_stored = false;
    if (auto st = workbook.read_sheet(sheet, rows, options); !st) return ToolStatus::fail(error_text(st));
    if (is_shown) {
      // The table's rows stand for the sheet where it holds them, else the sheet with its stored forms.
      shown->found = true;
      // Has to be compared before the loop below, which replaces texts inside rows. When the
      // table's rows match the sheet, the caller gets just the changed cells; otherwise it gets
      // the whole sheet with the changes put in.
      shown->known_held = shown->known && same_sheet_rows(rows, *shown->known);
      if (!shown->known_held)
        if (auto st = workbook.read_sheet(sheet, shown->rows); !st) return ToolStatus::fail(error_text(st));
    }
    // The changed cells of the sheet go back in one write; every other cell stays untouched.
    std::vector<xlsx::CellWrite> changed;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < 5 && c < rows[r].size(); ++c) {
        // The rows read serve nothing after this pass: each text is replaced where it lies and
        // moves on into its write.
        xlsx::Cell& cell = rows[r][c];
        // Numbers, dates and other kinds that are not text are passed over, and so is a cell with
        // a formula, since writing its result back as text would lose the formula.
        if (!spec.columns[c] || cell.kind != xlsx::CellKind::Text || !cell.formula.empty()) continue;
        if (!replace_all_in(cell.text, find, with, spec.case_sensitive)) continue;
        if (!xlsx::fits_in_cell(cell.text)) {
          if (refused) refused->push_back({sheet, static_cast<int>(r) + 1, static_cast<int>(c) + 1});
          // The text in rows is already changed here, but no write is queued for it, so the
          // workbook keeps the old value.
          continue;
        }
        changed.push_back(
            {static_cast<int>(r) + 1, static_cast<int>(c) + 1, xlsx::Cell::make_text(std::move(cell.text))});
      }
    }
    if (changed.empty()) continue;
    if (auto st = workbook.write_cells(sheet, changed); !st) return ToolStatus::fail(error_text(st));
    // Counted before changed is moved into shown below, after which its size can no longer be
    // relied on.
    count += static_cast<int>(changed.size());
    if (is_shown && shown->known_held)
      shown->changed = std::move(changed);
    else if (is_shown)
      set_cells(shown->rows, std::move(changed));
    written.push_back(sheet);
  }
  // With nothing changed the file is not written at all. What was learned about the shown sheet is
  // still handed back.
  if (count == 0) return ToolStatus::success();
  if (auto st = workbook.save(); !st) {
    count = 0;
    // The file did not get the changes, so the rows or cells meant for the table are dropped too;
    // otherwise it would show what was not saved.
    forget_shown();
    return ToolStatus::fail(error_text(st));
  }
  if (changed_sheets) *changed_sheets = std::move(written);
  return ToolStatus::success();
}

ToolStatus add_to_passage_ids(const std::filesystem::path& path, const std::string& text, bool before,
                              const std::optional<std::string>& only_sheet, int& count) {
  count = 0;
  if (text.empty()) return ToolStatus::success();
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(error_text(st));
  std::vector<std::string> sheets = workbook.sheet_names();
  if (only_sheet) {
    if (!workbook.has_sheet(*only_sheet))
      return ToolStatus::fail(missing_sheet_text(*only_sheet));
    // Narrowed only after the sheet is known to exist, so a wrong name fails instead of counting
    // as nothing to do.
    sheets = {*only_sheet};
  }
  for (const auto& sheet : sheets) {
    std::vector<xlsx::Row> rows;
    xlsx::ReadOptions options;
    options.columns = 1;
    if (auto st = workbook.read_sheet(sheet, rows, options); !st) return ToolStatus::fail(error_text(st));
    // Runs of neighbouring non-empty cells go back in one write each; empty cells stay untouched.
    auto has_id = [&](std::size_t r) { return !rows[r].empty() && cell_has_value(rows[r][0]); };
    // The step is made inside the loop, since a run passes several rows at once. With rows 1, 2
    // and 4 filled, one write covers rows 1 and 2, another row 4, and count ends at 3.
    for (std::size_t r = 0; r < rows.size();) {
      if (!has_id(r)) {
        ++r;
        continue;
      }
      std::vector<xlsx::Row> run;
      const std::size_t first = r;
      for (; r < rows.size() && has_id(r); ++r) {
        const std::string& old = rows[r][0].text;
        // Each value goes back as a text cell, whatever kind it was before. With "A-" put before,
        // "12" becomes "A-12"; put after, it becomes "12A-".
        run.push_back({xlsx::Cell::make_text(before ? text + old : old + text)});
      }
      xlsx::WriteArea area;
      // first counts from 0, while sheet rows count from 1.
      area.first_row = static_cast<int>(first) + 1;
      area.width = 1;
      if (auto st = workbook.write_rows(sheet, run, area); !st) return ToolStatus::fail(error_text(st));
      count += static_cast<int>(run.size());
    }
  }
  if (count == 0) return ToolStatus::success();
  if (auto st = workbook.save(); !st) {
    count = 0;
    return ToolStatus::fail(error_text(st));
  }
  return ToolStatus::success();
}

}  // namespace kestrin
