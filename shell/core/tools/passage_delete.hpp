#pragma once
// Deleting chosen passages from every sheet of a workbook.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "shell/core/tools/tool_status.hpp"

namespace kestrin {

// The passage ids of a passage-id box: each line trimmed, blank lines dropped.
std::vector<std::string> parse_passage_ids(const std::string& text);

// Whether a column-A text names one of the passages. The text must equal an id exactly (not
// trimmed, case and inner spaces count); a mock-test passage key "id // 유형_레벨" matches by its id.
bool column_a_matches(const std::string& column_a, const std::set<std::string>& ids);

struct PassageDeletion {
  int rows_removed = 0;
  // Sheets that lost rows, in workbook order (every other sheet keeps its cells as they were,
  // only its column widths and wrap text are set).
  std::vector<std::string> changed_sheets;
  std::vector<std::string> removed_sheets;  // sheets left empty and removed, in workbook order
};

// Drops the matching rows from every sheet (the queue sheet too unless `exclude_queue`), sets the
// widths and wrap text of columns A-E on every sheet, removes the sheets left without a value
// (never the queue sheet) and saves once.
ToolStatus delete_passages(const std::filesystem::path& workbook, const std::vector<std::string>& ids,
                           bool exclude_queue, PassageDeletion& result);

// The non-blank column-A texts of the queue sheet "대기열", top to bottom. `found` is false when
// the workbook has no such sheet.
ToolStatus read_queue_ids(const std::filesystem::path& workbook, std::vector<std::string>& ids, bool& found);

}  // namespace kestrin
