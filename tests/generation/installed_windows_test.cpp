// Every main window built in this test binary has question generation installed, as app/ does.
#include "generation/ui/install.hpp"
#include "shell/ui/main_app.hpp"

namespace {
const bool kInstalled = [] {
  kestrin::MainApp::frame_installers() = {kestrin::install_generation};
  return true;
}();
}  // namespace
