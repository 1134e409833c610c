#include "export/ui/install.hpp"

#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_export(MainFrame& frame) { (void)frame; }

}  // namespace kestrin
