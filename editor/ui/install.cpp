#include "editor/ui/install.hpp"

#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_editor(MainFrame& frame) { (void)frame; }

}  // namespace kestrin
