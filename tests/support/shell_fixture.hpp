#pragma once
// A stand-in server, a fresh app-data folder and captured message boxes for shell tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <memory>
#include <vector>

#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/browser.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/message_boxes.hpp"
#include "standin_process.hpp"

namespace kestrin::test {

// A new app-data folder under `home` as the process's environment, with the program folder of
// the build and the given backend address; false when the folder could not be made.
inline bool use_fresh_app_data(const TempDir& home, const std::string& base_url) {
  AppDataSetup data = prepare_app_data(home.path());
  if (!data.ok) return false;
  AppEnvironment& env = app_env();
  env.app_data_dir = data.app_data_dir;
  env.backup_data_dir = data.backup_data_dir;
  env.cipher_suite = data.cipher;
  env.base_path = KESTRIN_PROGRAM_DIR;
  env.settings = {};
  env.settings.base_url = base_url;
  return true;
}

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app_state().reset();
    standin = std::make_unique<StandInProcess>();
    ASSERT_TRUE(use_fresh_app_data(home, standin->base_url()));
    AppEnvironment& env = app_env();
    env.settings.shop_base_url = standin->shop_url();
    env.settings.contact_email = "help@kestrin.example";
    env.settings.help_page_url = "https://help.kestrin.example/guide";
    env.settings.download_page_url = "https://kestrin.example/download/";
    boxes.clear();
    FileDialog::clear_next();
    FileDialog::set_unanswered_cancels(true);  // no real dialog ever opens in a test
    previous_handler = set_message_box_handler([this](QWidget*, const MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer_questions;
    });
  }
  void TearDown() override {
    set_message_box_handler(previous_handler);
    FileDialog::clear_next();
    standin.reset();
    app_state().reset();
  }

  // Runs the event loop until `done` holds or the time is up; true when it held (the look that
  // saw it answers, so a state that passes at once still counts).
  template <typename Pred>
  bool wait_until(Pred done, int ms = 120000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      if (done()) return true;
      if (t.elapsed() >= ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  // Waits until every background work has ended and its callback has run or been dropped: a
  // late answer to a window that moved on or closed has then been dealt with.
  bool wait_for_background_works() {
    const bool ended = wait_until([] { return works_running() == 0; });
    QCoreApplication::processEvents();
    return ended;
  }

  TempDir home;
  std::unique_ptr<StandInProcess> standin;
  std::vector<MessageBoxRequest> boxes;
  bool answer_questions = true;
  MessageBoxHandler previous_handler;
};

// The root window past its version check, with the main frame built and no usage popups.
class MainWindowFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    std::ofstream(app_env().newfile_notice_data_file()) << "{\"dont_show_again\": true}";
    root = std::make_unique<MainApp>();
    VersionCheck current;
    current.outcome = VersionOutcome::Current;
    root->handle_version_check(current);
    frame = root->main_frame();
  }
  void TearDown() override {
    root.reset();
    ShellFixture::TearDown();
  }
  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
};

}  // namespace kestrin::test
