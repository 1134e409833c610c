#pragma once
// Runs work off the UI thread and calls back on it, but only while the receiving object still
// exists: a window closed while its request runs gets no callback, and the result is dropped.
// Every window that waits for the network, LibreOffice or a long file operation uses this.
//
//   run_then_callback(this, [=] { return fetch(...); }, [this](Answer a) { show(a); });
//
// The work runs on a thread of its own (network waits may be long, so no pool slot is held) and
// must not touch widgets. The callback runs on the UI thread through its event loop.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestrin {

// Posts `task` to the UI thread; it runs there only if `context` still exists. Safe from any thread.
inline void post_to_ui(QObject* context, std::function<void()> task) {
  QPointer<QObject> guard(context);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [guard, task = std::move(task)] {
        if (guard) task();
      },
      Qt::QueuedConnection);
}

namespace detail {
inline std::atomic<int> works_running{0};
}  // namespace detail

// How many works of run_then_callback are running now. Each one's callback is posted before it
// counts itself out, so at 0 every answer is on its way to the UI thread (tests wait for this to
// know that a late answer has come and been taken or dropped).
inline int works_running() { return detail::works_running.load(); }

template <typename Work, typename Callback>
void run_then_callback(QObject* context, Work work, Callback callback) {
  QPointer<QObject> guard(context);
  ++detail::works_running;
  std::thread([guard, work = std::move(work), callback = std::move(callback)]() mutable {
    using R = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<R>) {
      work();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [guard, callback = std::move(callback)]() mutable {
            if (guard) callback();
          },
          Qt::QueuedConnection);
    } else {
      auto result = std::make_shared<R>(work());
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [guard, callback = std::move(callback), result]() mutable {
            if (guard) callback(std::move(*result));
          },
          Qt::QueuedConnection);
    }
    --detail::works_running;
  }).detach();
}

// One read that a control starts and waits for, at most one at a time: a button pressed again
// while its read runs starts nothing (no reads stacked behind each other). Keep it as a member of
// `context`: the callback then runs only while both exist.
class OneReadAtATime {
 public:
  bool running() const { return running_; }
  // Runs `work` off the UI thread and `callback(result)` on it, as run_then_callback does; false,
  // with nothing started, while a read runs.
  template <typename Work, typename Callback>
  bool start(QObject* context, Work work, Callback callback) {
    if (running_) return false;
    running_ = true;
    using R = std::invoke_result_t<Work&>;
    run_then_callback(context, std::move(work), [this, callback = std::move(callback)](R result) mutable {
      running_ = false;
      callback(std::move(result));
    });
    return true;
  }

 private:
  bool running_ = false;
};

}  // namespace kestrin
