#include "shell/ui/tools/workbook_tools.hpp"

#include "shell/ui/main_frame.hpp"

namespace kestrin {
void install_workbook_tools(MainFrame&) {}
}  // namespace kestrin
