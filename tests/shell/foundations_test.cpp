// The pieces every window shares: work off the UI thread with a guarded callback, the file-dialog
// seam, the opener registry, and the run service the main frame follows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <memory>
#include <thread>

#include "log_capture.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/openers.hpp"
#include "shell/ui/run_service.hpp"
#include "shell_fixture.hpp"

namespace kestrin {
namespace {

// Pumps the event loop between checks, because a callback queued for this thread is delivered only
// while its events are processed. The predicate is tried before the clock, so a condition that
// already holds succeeds whatever the limit. A timeout returns false, so callers must assert on
// the result.
template <typename Pred>
bool spin_until(Pred done, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (done()) return true;
    if (t.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST(RunThenCallback, ResultComesBackOnTheUiThreadAndNotAfterTheReceiverIsGone) {
  const std::thread::id ui = std::this_thread::get_id();
  auto receiver = std::make_unique<QObject>();
  std::thread::id worked_on, called_on;
  int got = 0;
  run_then_callback(
      receiver.get(),
      [&] {
        worked_on = std::this_thread::get_id();
        return 42;
      },
      [&](int v) {
        called_on = std::this_thread::get_id();
        got = v;
      });
  // The callback writes got last and on this same thread, so a plain int is enough to wait on.
  // Zero means "not yet", which is why the work must return something else.
  ASSERT_TRUE(spin_until([&] { return got != 0; }));
  EXPECT_EQ(got, 42);
  EXPECT_NE(worked_on, ui);
  EXPECT_EQ(called_on, ui);

  // The receiver closes while the work runs: the work finishes, the callback never runs.
  std::atomic<bool> release{false}, finished{false};
  bool called = false;
  auto gone = std::make_unique<QObject>();
  run_then_callback(
      gone.get(),
      [&] {
        while (!release) std::this_thread::yield();
        finished = true;
      },
      [&] { called = true; });
  // The receiver has to go while the work is still held in its loop. Setting release first would
  // let the callback arrive before the reset, and the test would no longer cover a closed
  // receiver.
  gone.reset();
  release = true;
  ASSERT_TRUE(spin_until([&] { return finished.load(); }));
  // The work sets finished before it returns, so that flag alone does not show that no callback
  // follows. Twenty rounds of up to 5 ms each give a late one the chance to arrive and fail the
  // test.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(called);
}

TEST(FileDialogSeam, QueuedAnswersAreUsedOnceInOrderAndUnansweredDialogsCancelInTests) {
  // The queued answers and the counter are static and outlive a test, so they are cleared at both
  // ends.
  FileDialog::clear_next();
  FileDialog::set_unanswered_cancels(true);
  FileDialog::set_next_file_name("/tmp/a.xlsx");
  FileDialog::set_next_cancel();
  FileDialog::set_next_file_names({"/tmp/b.xlsx", "/tmp/c.xlsx"});
  EXPECT_EQ(FileDialog::get_save_file_name(nullptr), "/tmp/a.xlsx");
  // A queued cancel takes its own place in the queue and reads as an empty name, so the two names
  // behind it still go to the third dialog.
  EXPECT_EQ(FileDialog::get_open_file_name(nullptr), "");
  EXPECT_EQ(FileDialog::get_open_file_names(nullptr), (QStringList{"/tmp/b.xlsx", "/tmp/c.xlsx"}));
  EXPECT_EQ(FileDialog::get_existing_directory(nullptr), "");  // nothing queued: cancelled
  EXPECT_EQ(FileDialog::asked_count(), 4);
  FileDialog::clear_next();
  EXPECT_EQ(FileDialog::asked_count(), 0);
}

TEST(OpenerRegistry, PlainOpenersLaunchersAndMissingNames) {
  OpenerRegistry openers;
  int plain = 0;
  QVariantMap seen;
  openers["plain"] = [&] { ++plain; };
  openers["launcher"] = [&](const OpenerArgs& args) { seen = args; };
  EXPECT_TRUE(openers.open("plain", {{"ignored", 1}}));
  EXPECT_TRUE(openers.open("launcher", {{"passage_ids", "1, 2"}}));
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(seen.value("passage_ids").toString(), "1, 2");
  EXPECT_TRUE(openers.contains("plain"));

  test::LogCapture log;
  EXPECT_FALSE(openers.open("open_voice_options"));
  // A failed open must leave the registry as it was, with no empty entry under the asked name.
  EXPECT_FALSE(openers.contains("open_voice_options"));
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "이 기능은 다음 버전에서 제공됩니다. (open_voice_options)");
}

// Records what the frame forwards. The limit starts at -1 ms, so a shutdown that was never called
// cannot pass for one with a real limit.
class FakeRun : public RunService {
 public:
  bool running() const override { return running_; }
  void abort_processing() override { ++aborts; }
  void shutdown(std::chrono::milliseconds limit) override { shutdown_limit = limit; }
  bool running_ = false;
  int aborts = 0;
  std::chrono::milliseconds shutdown_limit{-1};
};

class RunServiceOnMainFrame : public test::MainWindowFixture {};

TEST_F(RunServiceOnMainFrame, TheFrameFollowsTheRunsSignalsAndForwardsStopAndExit) {
  auto* run = new FakeRun;
  // The frame becomes the Qt parent and deletes the run, so the test must not delete it.
  run->setParent(frame);
  frame->set_run_service(run);
  QPushButton* stop = frame->abort_button();
  QProgressBar* bar = frame->progressbar();

  emit run->runStarted();
  emit run->stopAvailableChanged(true);
  emit run->busyChanged(true);
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_EQ(bar->maximum(), 0);  // the busy sign

  stop->click();
  EXPECT_EQ(run->aborts, 1);

  emit run->busyChanged(false);
  emit run->stopAvailableChanged(false);
  emit run->runFinished(true);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(stop->isEnabled());

  frame->on_program_exit();
  EXPECT_EQ(run->shutdown_limit, std::chrono::seconds(10));
}

TEST_F(RunServiceOnMainFrame, LogoutRunsTheInstalledHooks) {
  int dropped = 0;
  frame->logout_hooks.push_back([&] { ++dropped; });
  app_state().set_user_token("token");
  frame->perform_logout();
  EXPECT_EQ(dropped, 1);
  EXPECT_FALSE(app_state().user_token());
}

}  // namespace
}  // namespace kestrin
