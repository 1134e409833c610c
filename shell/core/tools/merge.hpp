#pragma once
// The workbook merger: every sheet of one name in all input files becomes one sheet of that name
// in a new workbook, rows one after the other in input order.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/tools/tool_status.hpp"

namespace kestrin {

// Merges `inputs` (the same path may come twice) into `output`. The output is built in memory and
// written once, atomically: on any failure the file at `output` is left as it was. An output that
// is one of the inputs is refused before anything is read.
ToolStatus merge_workbooks(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output);

}  // namespace kestrin
