#pragma once
// The standard order of sheets and the small sheet facts the tools share.
#include <string>
#include <tuple>
#include <vector>

#include "platform/xlsx/workbook.hpp"

namespace kestrin {

// Sheets order by rank (the name without "_Normal"/"_Hard" in 시트_DEFAULT_ORDER; names not in
// it after all others), then level (Normal 0, Hard 1, neither 2), then name in code-point order.
struct SheetSortKey {
  std::size_t rank = 0;
  int level = 2;
  std::string name;
  bool operator<(const SheetSortKey& o) const {
    return std::tie(rank, level, name) < std::tie(o.rank, o.level, o.name);
  }
};
SheetSortKey sheet_sort_key(const std::string& name);

// The names in the standard order ("대기열" first).
std::vector<std::string> sorted_sheet_names(const std::vector<std::string>& names);

// The queue sheet is the first sheet; a sheet named "대기열" is treated as one too where a tool
// would otherwise drop or skip it.
bool is_queue_sheet(int index, const std::string& name);

// Whether the sheet holds anything: a cell with a value or a formula (a formula counts whether or
// not the file stored its result; scripts often store none), or anything besides cells (a note,
// a hyperlink, a picture or chart, a header picture, a control, a defined name of its own; see
// xlsx::Workbook::sheet_has_features). A sheet that cannot be read counts as holding something.
bool sheet_has_values(xlsx::Workbook& workbook, const std::string& sheet);

// Removes every sheet other than the queue sheet that holds nothing (sheet_has_values); returns
// the removed names in workbook order.
xlsx::Status remove_empty_sheets(xlsx::Workbook& workbook, std::vector<std::string>& removed);

// Two paths naming the same file (an existing file by identity, else by normalised path).
bool same_file(const std::string& a, const std::string& b);

}  // namespace kestrin
