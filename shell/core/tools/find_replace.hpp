#pragma once
// Find and replace over the main table's rows or every sheet of a workbook, and the passage-id
// prefix and suffix tool.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/tools/tool_status.hpp"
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

// Replaces in the chosen columns of table rows; returns the number of cells that changed.
int replace_in_rows(QuestionRows& rows, const FindReplaceSpec& spec);

// Replaces in the text cells of the chosen columns of every sheet of the workbook file, and saves
// it when anything changed (only the changed cells are written, each sheet's in one write, so the
// save serialises only the sheets that changed; numbers, formulas and columns beyond E are never
// touched). `count` is the number of changed cells; `changed_sheets`, when
// given, gets the names of the sheets written, in workbook order (none when nothing was saved).
ToolStatus replace_in_all_sheets(const std::filesystem::path& workbook, const FindReplaceSpec& spec, int& count,
                                 std::vector<std::string>* changed_sheets = nullptr);

// Puts `text` before or after every non-empty column-A cell of every sheet, or of `only_sheet`,
// writing each as text, and saves when anything changed. `count` is the number of changed cells.
ToolStatus add_to_passage_ids(const std::filesystem::path& workbook, const std::string& text, bool before,
                              const std::optional<std::string>& only_sheet, int& count);

}  // namespace kestrin
