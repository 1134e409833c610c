// Every main window built in this test binary has the Word export installed, as app/ does.
#include "export/ui/install.hpp"
#include "shell/ui/main_app.hpp"

namespace {
const bool kInstalled = [] {
  kestrin::MainApp::frame_installers() = {kestrin::install_export};
  return true;
}();
}  // namespace
