#pragma once
// Deleting, creating and renaming sheets of a workbook file. The first sheet, the queue sheet,
// can be neither deleted nor renamed, whatever it is called.
#include <filesystem>
#include <string>

#include "shell/core/tools/tool_status.hpp"

namespace kestrin {

// Whether `sheet` is the first sheet of the workbook file (false when it cannot be read).
bool is_first_sheet(const std::filesystem::path& workbook, const std::string& sheet);

ToolStatus delete_sheet(const std::filesystem::path& workbook, const std::string& sheet);
// `name` is taken without surrounding white space; `created` is the name used.
ToolStatus create_sheet(const std::filesystem::path& workbook, const std::string& name, std::string& created);
// `new_name` is taken without surrounding white space; `renamed` is the name used.
ToolStatus rename_sheet(const std::filesystem::path& workbook, const std::string& sheet, const std::string& new_name,
                        std::string& renamed);

}  // namespace kestrin
