#pragma once
// Find and replace over the main table's rows or every sheet of a workbook, and the passage-id
// prefix and suffix tool.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/tools/tool_status.hpp"
#include "shell/core/whole_rows.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin {

// Backslash-n becomes a line break, then backslash-t a tab; nothing else is converted.
std::string unescape(const std::string& text);

// Columns A-E of a column choice: "전체", "지문번호", "지문", "문제", "정답", "해설".
std::optional<std::array<bool, 5>> replace_columns(const std::string& choice);

struct FindReplaceSpec {
  std::string find;     // as typed; escapes are converted when the replacement runs
  std::string replace;  // as typed
  std::array<bool, 5> columns{true, true, true, true, true};
  bool case_sensitive = true;
};

// Every occurrence of `find` in `text`, left to right without overlaps, replaced by `replace`.
// Both are literal; without case sensitivity letters match regardless of case. Returns whether
// the text changed. `find` and `replace` are used as given (already unescaped).
bool replace_all_in(std::string& text, const std::string& find, const std::string& replace, bool case_sensitive);

// A cell whose replacement was refused: the new text would pass what one cell may hold
// (xlsx::kMaxCellTextUnits), so the cell keeps its text.
struct RefusedCell {
  std::string sheet;  // empty for table rows (the caller knows the sheet)
  int row = 0;        // from 1
  int column = 0;     // from 1 (A)
  bool operator==(const RefusedCell&) const = default;
};
// "C12", or "'빈칸추론_Normal' 시트 C12" with a sheet: refused cells joined by ", ".
std::string refused_cells_text(const std::vector<RefusedCell>& cells, const std::string& sheet = {});

// Replaces in the chosen columns of table rows; returns the number of cells that changed. A cell
// whose new text would not fit in a cell keeps its text and goes to `refused` (row = table row + 1).
int replace_in_rows(QuestionRows& rows, const FindReplaceSpec& spec, std::vector<RefusedCell>* refused = nullptr);

// Replaces in the text cells of the chosen columns of every sheet of the workbook file, and saves
// it when anything changed (only the changed cells are written, each sheet's in one write, so the
// save serialises only the sheets that changed; numbers, formulas and columns beyond E are never
// touched). `count` is the number of changed cells; `changed_sheets`, when
// given, gets the names of the sheets written, in workbook order (none when nothing was saved).
// A cell whose new text would not fit in a cell keeps its text and goes to `refused`.
// `shown` (when given): the sheet the main table shows, whose rows the table takes after the
// replace without reading the file again.
struct ShownSheetRows {
  std::string sheet;
  const WholeRows* known = nullptr;  // the table's rows of it, with their stored forms
  // Out: the workbook has the sheet, and one of the two below tells what it holds after the replace.
  bool found = false;
  // When the sheet held `known` (its values) before the replace: true, and `changed` has the cells
  // the replace wrote into it, each as written, so the table changes its own rows. Else `rows`.
  bool known_held = false;
  std::vector<xlsx::CellWrite> changed;
  WholeRows rows;  // its rows, every column, as the file holds them after the replace
};
ToolStatus replace_in_all_sheets(const std::filesystem::path& workbook, const FindReplaceSpec& spec, int& count,
                                 std::vector<std::string>* changed_sheets = nullptr,
                                 std::vector<RefusedCell>* refused = nullptr, ShownSheetRows* shown = nullptr);

// Puts `text` before or after every non-empty column-A cell of every sheet, or of `only_sheet`,
// writing each as text, and saves when anything changed. `count` is the number of changed cells.
ToolStatus add_to_passage_ids(const std::filesystem::path& workbook, const std::string& text, bool before,
                              const std::optional<std::string>& only_sheet, int& count);

}  // namespace kestrin
