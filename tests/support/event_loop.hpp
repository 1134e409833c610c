#pragma once
// How long a window keeps its user waiting: the event loop run until something is done, with the
// longest wait of a 10 ms timer meanwhile (what a click or a repaint waits at worst), and whether
// its thread handled other events while the work went on in steps.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace kestrin::test {

// Runs the event loop until `done()` or `limit_ms` have passed; the longest wait in ms.
inline qint64 longest_wait_until(const std::function<bool()>& done, qint64 limit_ms = 120'000) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(10);
  while (!done() && clock.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return std::max(longest, clock.elapsed() - last);
}

// The event loop run until `done()` (or `limit_ms`), watching what the window's thread does
// meanwhile. A timer that fires in every turn of the loop counts the turns that found the work
// begun (`begun()`) but not done: a window that takes work in steps, each in a turn of its own,
// handles other events between them and shows some; one that takes it in at one go shows none,
// however fast or busy the machine. `longest_ms` is the longest wait of a 10 ms timer meanwhile.
struct LoopWatch {
  int turns_midway = 0;
  qint64 longest_ms = 0;
};
inline LoopWatch watch_until(const std::function<bool()>& done, const std::function<bool()>& begun,
                             qint64 limit_ms = 120'000) {
  LoopWatch watch;
  QTimer every_turn;
  QObject::connect(&every_turn, &QTimer::timeout, [&] {
    if (!done() && begun()) ++watch.turns_midway;
  });
  every_turn.start(0);
  watch.longest_ms = longest_wait_until(done, limit_ms);
  return watch;
}

}  // namespace kestrin::test
