#pragma once
// What each subsystem installs into the main frame once it is built (its openers, its run
// service and hooks), in the order the program runs them. The program and the test of its wiring
// share this one list, so an installer left out here shows as openers nobody installed.
#include <functional>
#include <vector>

#include "editor/ui/install.hpp"
#include "export/ui/install.hpp"
#include "generation/ui/install.hpp"
#include "intake/ui/install.hpp"
#include "options/ui/install.hpp"

namespace kestrin {

inline std::vector<std::function<void(MainFrame&)>> every_frame_installer() {
  return {install_generation, install_editor, install_export, install_options, install_intake};
}

}  // namespace kestrin
