/*
 * Builds the sort order of sheet names, finds and removes sheets that hold nothing, and tells
 * whether two paths name one file. Sorting compares the keys that sheet_sort_key makes from the
 * names, so what a sheet contains plays no part. Removal asks is_queue_sheet first and
 * sheet_has_values second, and changes the workbook in memory; saving is left to the caller.
 */
#include "shell/core/tools/sheet_order.hpp"

#include <algorithm>
#include <filesystem>

#include "shell/core/question_types.hpp"
#include "shell/core/tools/tool_status.hpp"

namespace kestrin {
namespace fs = std::filesystem;

namespace {
void erase_all(std::string& s, const std::string& part) {
  // The search starts again from the front after each erase, so a part formed when its neighbours
  // join is erased too. `part` must not be empty, or the loop would never end.
  for (auto pos = s.find(part); pos != std::string::npos; pos = s.find(part)) s.erase(pos, part.size());
}
}  // namespace

SheetSortKey sheet_sort_key(const std::string& name) {
  std::string base = name;
  erase_all(base, "_Normal");
  erase_all(base, "_Hard");
  const auto& order = 시트_DEFAULT_ORDER();
  SheetSortKey key;
  key.rank = static_cast<std::size_t>(std::find(order.begin(), order.end(), base) - order.begin());
  // A name with both suffixes gets level 0, since "_Normal" is tested first.
  key.level = name.find("_Normal") != std::string::npos ? 0 : name.find("_Hard") != std::string::npos ? 1 : 2;
  key.name = name;
  return key;
}

std::vector<std::string> sorted_sheet_names(const std::vector<std::string>& names) {
  std::vector<std::string> out = names;
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return sheet_sort_key(a) < sheet_sort_key(b); });
  return out;
}

bool is_queue_sheet(int index, const std::string& name) { return index == 0 || name == kQueueSheetName; }

bool sheet_has_values(xlsx::Workbook& workbook, const std::string& sheet) {
  std::vector<xlsx::Row> rows;
  if (!workbook.read_sheet(sheet, rows)) return true;
  for (const auto& row : rows)
    for (const auto& cell : row)
      if (cell_has_value(cell) || !cell.formula.empty()) return true;
  bool features = true;
  if (!workbook.sheet_has_features(sheet, features)) return true;
  return features;
}

xlsx::Status remove_empty_sheets(xlsx::Workbook& workbook, std::vector<std::string>& removed) {
  removed.clear();
  const auto names = workbook.sheet_names();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (is_queue_sheet(i, names[static_cast<std::size_t>(i)])) continue;
    if (sheet_has_values(workbook, names[static_cast<std::size_t>(i)])) continue;
    removed.push_back(names[static_cast<std::size_t>(i)]);
  }
  // `removed` is already complete here, so after a failed delete it can name sheets that are still
  // in the workbook.
  for (const auto& name : removed)
    if (auto st = workbook.delete_sheet(name); !st) return st;
  return xlsx::Status::success();
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool eq = fs::equivalent(a, b, ec);
    if (!ec) return eq;
  }
  // Reached when either path does not exist yet, such as a new output file, or when the identity
  // check failed. "./b.xlsx" and "b.xlsx" compare equal here.
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return pa.lexically_normal() == pb.lexically_normal();
}

}  // namespace kestrin
