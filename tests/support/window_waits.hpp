#pragma once
// How long the window's thread went unanswered: a 10 ms timer on it, and the longest stretch
// between two of its runs (or from the last run to the question), from construction on.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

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

}  // namespace kestrin::test
