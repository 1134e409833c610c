#pragma once
// Row sorts by passage id and the sheet-order tool. Each runs over one open copy of the workbook
// and saves once, so a failure leaves the file as it was.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/tools/tool_status.hpp"

namespace kestrin {

// Sorts one sheet's rows by column A. `had_data` is false for a sheet without rows (nothing is
// written then).
ToolStatus sort_sheet_rows(const std::filesystem::path& workbook, const std::string& sheet, bool descending,
                           bool& had_data);
// Sorts the rows of every sheet, the queue sheet included, by column A.
ToolStatus sort_all_sheets(const std::filesystem::path& workbook, bool descending);
// Puts the rows of every sheet but the queue sheet into the order of the queue's column A; the
// rows whose id is not in the queue follow in ascending order. Fails with "Sheet '대기열' not
// found." without a queue sheet.
ToolStatus sort_all_sheets_by_queue(const std::filesystem::path& workbook);
// Puts the sheets into the standard order, formats columns A-E, and removes the sheets without a
// value (never the queue sheet); `removed` lists them in the new order.
ToolStatus sort_sheets_into_default_order(const std::filesystem::path& workbook, std::vector<std::string>& removed);

}  // namespace kestrin
