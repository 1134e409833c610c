#include "shell/core/tools/passage_delete.hpp"

#include <algorithm>

#include <QString>
#include <QStringList>

#include "shell/core/question_types.hpp"
#include "shell/core/sheet_rewrite.hpp"
#include "shell/core/tools/sheet_order.hpp"
#include "shell/core/whole_rows.hpp"

namespace kestrin {

std::vector<std::string> parse_passage_ids(const std::string& text) {
  std::vector<std::string> ids;
  for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
    const QString id = line.trimmed();
    if (!id.isEmpty()) ids.push_back(id.toStdString());
  }
  return ids;
}

bool column_a_matches(const std::string& column_a, const std::set<std::string>& ids) {
  if (column_a.empty()) return false;
  if (ids.count(column_a)) return true;
  static const std::string separator = " // ";
  const auto pos = column_a.rfind(separator);
  return pos != std::string::npos && ids.count(column_a.substr(0, pos)) > 0;
}

ToolStatus delete_passages(const std::filesystem::path& path, const std::vector<std::string>& id_list,
                           bool exclude_queue, PassageDeletion& result) {
  result = {};
  const std::set<std::string> ids(id_list.begin(), id_list.end());
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(st.error);
  const auto names = workbook.sheet_names();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    const std::string& sheet = names[static_cast<std::size_t>(i)];
    if (exclude_queue && is_queue_sheet(i, sheet)) continue;
    SheetRows rows;
    if (!read_whole_sheet(workbook, sheet, rows)) continue;  // a sheet that cannot be read stays as it was
    if (rows.empty()) continue;
    // The matching rows go as a spreadsheet program deletes rows, each run of neighbours from the
    // bottom up: the rows below move up with their cells as stored, every formula that refers
    // into the sheet follows (on it, on another sheet, in the defined names), and so do the
    // sheet's tables, validations, conditional formats, merges, hyperlinks, notes and print area;
    // the features of deleted rows go with them. A delete that would cut an array formula or take
    // a table's header row from its table stops the tool with the reason, before anything is saved.
    std::vector<bool> matching(rows.size(), false);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const auto& row = rows[j];
      matching[j] = !row.empty() && cell_has_value(row.front()) && column_a_matches(column_a_text(row), ids);
    }
    const int removed = static_cast<int>(std::count(matching.begin(), matching.end(), true));
    if (removed == 0) continue;
    result.changed_sheets.push_back(sheet);
    result.rows_removed += removed;
    for (const xlsx::RowChange& run : deleted_runs(matching))
      if (auto st = workbook.delete_rows(sheet, run.first, run.count); !st)
        return ToolStatus::fail("'" + sheet + "' 시트: " + st.error);
  }
  for (const auto& sheet : names) {
    if (!workbook.holds_cells(sheet)) continue;  // a chart sheet has no columns to format
    if (auto st = workbook.set_column_widths(sheet, xlsx::kRewriteColumnWidths); !st) return ToolStatus::fail(st.error);
    if (auto st = workbook.wrap_cells(sheet, 1, 5, /*only_with_value=*/false); !st) return ToolStatus::fail(st.error);
  }
  if (auto st = remove_empty_sheets(workbook, result.removed_sheets); !st) return ToolStatus::fail(st.error);
  if (auto st = workbook.save(); !st) return ToolStatus::fail(st.error);
  return ToolStatus::success();
}

ToolStatus read_queue_ids(const std::filesystem::path& path, std::vector<std::string>& ids, bool& found) {
  ids.clear();
  found = false;
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path, xlsx::OpenMode::ReadOnly); !st) return ToolStatus::fail(st.error);
  if (!workbook.has_sheet(kQueueSheetName)) return ToolStatus::success();
  found = true;
  std::vector<std::vector<std::string>> rows;
  if (auto st = workbook.read_sheet_text(kQueueSheetName, rows, 1); !st) return ToolStatus::fail(st.error);
  for (const auto& row : rows)
    if (!row.empty() && !QString::fromStdString(row[0]).trimmed().isEmpty()) ids.push_back(row[0]);
  return ToolStatus::success();
}

}  // namespace kestrin
