#include "options/ui/install.hpp"

#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_options(MainFrame& frame) { (void)frame; }

}  // namespace kestrin
