/*
 * Sorts the rows inside sheets, by column A or by the order of the queue sheet, and puts the
 * sheets themselves into the standard order. A row sort reads the whole sheet, works out a list of
 * old row indexes in their new order, and hands that list to reorder_sheet_rows, so the rows read
 * here serve only to decide the order. Each public function opens the workbook once and saves at
 * most once, at the end; an error on any sheet returns before the save and leaves the file as it
 * was.
 */
#include "shell/core/tools/sorting.hpp"

#include <algorithm>
#include <map>

#include "shell/core/question_types.hpp"
#include "shell/core/sheet_rewrite.hpp"
#include "shell/core/tools/sheet_order.hpp"

namespace kestrin {
namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Reorders one sheet in memory without saving, so sort_all_sheets can run it over many sheets
// before one save. `had_data` tells the caller whether there were rows to sort; an empty sheet is
// a success.
ToolStatus sort_rows_of(xlsx::Workbook& workbook, const std::string& sheet, bool descending, bool& had_data) {
  SheetRows rows;
  if (DocResult r = read_whole_sheet(workbook, sheet, rows); !r) return ToolStatus::fail(r.error);
  had_data = !rows.empty();
  if (!had_data) return ToolStatus::success();
  const std::vector<int> from = RowOrder(rows).sort(rows, descending);
  if (DocResult r = reorder_sheet_rows(workbook, sheet, from); !r) return ToolStatus::fail(r.error);
  return ToolStatus::success();
}

ToolStatus save(xlsx::Workbook& workbook) {
  if (auto st = workbook.save(); !st) return ToolStatus::fail(st.error);
  return ToolStatus::success();
}
}  // namespace

ToolStatus sort_sheet_rows(const std::filesystem::path& path, const std::string& sheet, bool descending,
                           bool& had_data) {
  had_data = false;
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(st.error);
  if (ToolStatus s = sort_rows_of(workbook, sheet, descending, had_data); !s) return s;
  return had_data ? save(workbook) : ToolStatus::success();
}

ToolStatus sort_all_sheets(const std::filesystem::path& path, bool descending) {
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(st.error);
  bool any = false;
  for (const auto& sheet : workbook.sheet_names()) {
    bool had_data = false;
    if (ToolStatus s = sort_rows_of(workbook, sheet, descending, had_data); !s) return s;
    any = any || had_data;
  }
  return any ? save(workbook) : ToolStatus::success();
}

ToolStatus sort_all_sheets_by_queue(const std::filesystem::path& path) {
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(st.error);
  if (!workbook.has_sheet(kQueueSheetName)) return ToolStatus::fail(missing_sheet_text(kQueueSheetName));
  SheetRows queue;
  if (DocResult r = read_whole_sheet(workbook, kQueueSheetName, queue); !r) return ToolStatus::fail(r.error);
  // For a queue of A, B, A the positions are B 1 and A 2, so B's rows come before A's. Blank ids
  // get no position, which sends rows with a blank column A to the rest.
  std::map<std::string, std::size_t> position;  // the last occurrence counts
  for (std::size_t i = 0; i < queue.size(); ++i)
    if (!blank(column_a_text(queue[i]))) position[column_a_text(queue[i])] = i;

  bool any = false;
  for (const auto& sheet : workbook.sheet_names()) {
    if (sheet == kQueueSheetName) continue;
    SheetRows rows;
    if (DocResult r = read_whole_sheet(workbook, sheet, rows); !r) return ToolStatus::fail(r.error);
    if (rows.empty()) continue;
    // Rows by their place in the queue, then the rest in the order by column A.
    std::vector<int> listed_from, rest_from;
    // Copies of the unlisted rows; rest_from[k] is the sheet index of rest[k], needed to turn the
    // order found within `rest` back into sheet rows.
    SheetRows rest;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (position.count(column_a_text(rows[i]))) {
        listed_from.push_back(static_cast<int>(i));
      } else {
        rest_from.push_back(static_cast<int>(i));
        rest.push_back(rows[i]);
      }
    }
    // Stable, so rows sharing one id keep their order in the sheet.
    std::stable_sort(listed_from.begin(), listed_from.end(), [&](int a, int b) {
      return position.at(column_a_text(rows[static_cast<std::size_t>(a)])) <
             position.at(column_a_text(rows[static_cast<std::size_t>(b)]));
    });
    // With a queue of B, A and sheet rows A, X, B, A, listed_from is 0, 2, 3 and sorts to 2, 0, 3;
    // rest_from is 1, so `from` becomes 2, 0, 3, 1. Each row index must appear exactly once.
    std::vector<int> from = listed_from;
    for (int i : RowOrder(rest).sort(rest, /*descending=*/false))
      from.push_back(rest_from[static_cast<std::size_t>(i)]);
    if (DocResult r = reorder_sheet_rows(workbook, sheet, from); !r) return ToolStatus::fail(r.error);
    any = true;
  }
  return any ? save(workbook) : ToolStatus::success();
}

ToolStatus sort_sheets_into_default_order(const std::filesystem::path& path, std::vector<std::string>& removed) {
  removed.clear();
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(st.error);
  const auto order = sorted_sheet_names(workbook.sheet_names());
  for (const auto& sheet : order) {
    if (auto st = workbook.set_column_widths(sheet, xlsx::kRewriteColumnWidths); !st) return ToolStatus::fail(st.error);
    if (auto st = workbook.wrap_cells(sheet, 1, 5, /*only_with_value=*/true); !st) return ToolStatus::fail(st.error);
  }
  if (auto st = workbook.reorder_sheets(order); !st) return ToolStatus::fail(st.error);
  // Runs after the reordering, so the sheet kept for being first is the one that sorts first, not
  // the one that was first in the file.
  if (auto st = remove_empty_sheets(workbook, removed); !st) return ToolStatus::fail(st.error);
  return save(workbook);
}

}  // namespace kestrin
