#pragma once
// How long a window keeps its user waiting: the event loop run until something is done, with the
// longest wait of a 10 ms timer meanwhile (what a click or a repaint waits at worst).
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

}  // namespace kestrin::test
