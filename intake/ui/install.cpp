#include "intake/ui/install.hpp"

#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_intake(MainFrame& frame) { (void)frame; }

}  // namespace kestrin
