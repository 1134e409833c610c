#pragma once
// The main window the window benchmarks drive: a fresh app-data folder, the given subsystems'
// windows installed, the version check passed, every message box answered at once.
#include <functional>
#include <memory>
#include <vector>

#include "platform/logger.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"

namespace kestrin::bench {

// Null when the app-data folder under `home` could not be made.
inline std::unique_ptr<MainApp> open_main_window(const test::TempDir& home,
                                                 std::vector<std::function<void(MainFrame&)>> installers) {
  app_logger().set_console(false);
  if (!test::use_fresh_app_data(home, "")) return nullptr;
  set_message_box_handler([](QWidget*, const MessageBoxRequest&) { return true; });
  MainApp::frame_installers() = std::move(installers);
  auto root = std::make_unique<MainApp>();
  VersionCheck current;
  current.outcome = VersionOutcome::Current;
  root->handle_version_check(current);
  return root;
}

}  // namespace kestrin::bench
