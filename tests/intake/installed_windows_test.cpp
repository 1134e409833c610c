// Every main window built in this test binary has passage intake installed, as app/ does.
#include "intake/ui/install.hpp"
#include "shell/ui/main_app.hpp"

namespace {
const bool kInstalled = [] {
  kestrin::MainApp::frame_installers() = {kestrin::install_intake};
  return true;
}();
}  // namespace
