#pragma once
// How long the window's thread went unanswered: a 10 ms timer on it, and the longest stretch
// between two of its runs (or from the last run to the question), from construction on. And
// whether it answered while a piece of work ran: see AnswersDuringWork.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace kestrin::test {

class WindowWaits {
 public:
  WindowWaits() {
    clock_.start();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  qint64 longest_ms() {
    tick();
    return longest_;
  }

 private:
  void tick() {
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, longest_ = 0;
};

// Called from within a piece of work (a hook the work runs), on whatever thread it runs: notes
// whether that is the window's thread, and if not, posts a call to the window's thread and waits
// for it to run, so the work goes on only once the window has answered. A window whose thread
// waited for the work cannot answer: the wait ends at its limit (which bounds a failure only)
// and window_answered() is false. No clock decides anything.
class AnswersDuringWork {
 public:
  void check() {
    ++calls_;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      on_window_thread_ = true;
      return;
    }
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answered] { answered->set_value(); }, Qt::QueuedConnection);
    if (done.wait_for(std::chrono::minutes(2)) == std::future_status::ready) ++answered_;
  }
  int calls() const { return calls_; }
  bool ran_off_window_thread() const { return calls_ > 0 && !on_window_thread_; }
  bool window_answered() const { return calls_ > 0 && answered_ == calls_; }

 private:
  std::atomic<int> calls_{0}, answered_{0};
  std::atomic<bool> on_window_thread_{false};
};

}  // namespace kestrin::test
