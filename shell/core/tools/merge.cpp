#include "shell/core/tools/merge.hpp"

#include <set>

#include "shell/core/sheet_rewrite.hpp"
#include "shell/core/tools/sheet_order.hpp"

namespace kestrin {

ToolStatus merge_workbooks(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output) {
  if (inputs.empty()) return ToolStatus::fail("Please add files before merging.");
  for (const auto& input : inputs)
    if (same_file(input.string(), output.string()))
      return ToolStatus::fail("합칠 파일 중 하나에 결과를 저장할 수 없습니다. 다른 파일 이름을 선택하세요: " +
                              output.string());

  // 1. Every input is opened (and kept) first: a file that cannot be read stops the merge here.
  std::vector<xlsx::Workbook> books(inputs.size());
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (auto st = books[i].open(inputs[i], xlsx::OpenMode::ReadOnly); !st)
      return ToolStatus::fail("Failed to read " + inputs[i].string() + ": " + st.error);
    for (const auto& name : books[i].sheet_names())
      if (seen.insert(name).second) names.push_back(name);
  }
  names = sorted_sheet_names(names);

  // 2. The output's sheets, each the rows of that name in every input, in input order.
  xlsx::Workbook out;
  if (auto st = out.create(names.front()); !st)
    return ToolStatus::fail("Failed to process the output workbook: " + st.error);
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    SheetRows merged;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (!books[i].has_sheet(name)) continue;
      SheetRows rows;
      if (DocResult r = read_whole_sheet(books[i], name, rows); !r)
        return ToolStatus::fail("Failed to read sheet " + name + " from " + inputs[i].string() + ": " + r.error);
      // An input's rows go below the rows placed before them, and their formulas move as far.
      const int placed_before = static_cast<int>(merged.size());
      for (auto& row : rows) xlsx::shift_row_formulas(row, placed_before, name);
      merged.insert(merged.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    if (n > 0)
      if (auto st = out.add_sheet(name); !st)
        return ToolStatus::fail("Failed to write sheet " + name + " to output: " + st.error);
    if (DocResult r = rewrite_whole_sheet(out, name, merged); !r)
      return ToolStatus::fail("Failed to write sheet " + name + " to output: " + r.error);
  }
  // 3. One atomic save: the output appears whole or not at all.
  if (auto st = out.save_as(output); !st) return ToolStatus::fail("Failed to process the output workbook: " + st.error);
  return ToolStatus::success();
}

}  // namespace kestrin
