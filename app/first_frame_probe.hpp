#pragma once
// The start-up probe of the first-frame benchmark (bench/first_frame_bench.cpp). When the
// environment sets KESTRIN_FIRST_FRAME_PROBE, the program writes "first-frame\n" to standard
// output as soon as its first window has been painted and handed to the display server, and ends
// there (no clean-up: the measurement is exec to the first frame). Without the variable nothing is
// installed. Header-only, so the benchmark's bare Qt program uses the very same probe.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <cstdlib>

namespace kestrin {

class FirstFrameProbe final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    // From the first frame to the exit no event reaches the program: sync() below processes
    // events, and an event handled there (a posted result that opens a modal box, say) could
    // otherwise block the report for good.
    if (reporting_) return true;
    if (!fired_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      fired_ = true;
      // Queued: it runs once this frame's painting and the flush of the window's backing store are done.
      QMetaObject::invokeMethod(
          this,
          [this] {
            reporting_ = true;
            QGuiApplication::sync();  // the display server has drawn what it was sent
            static const char line[] = "first-frame\n";
            [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, sizeof line - 1);
            ::_exit(0);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool fired_ = false;
  bool reporting_ = false;
};

// Installs the probe on the application when KESTRIN_FIRST_FRAME_PROBE is set.
inline void install_first_frame_probe(QApplication& app) {
  if (!std::getenv("KESTRIN_FIRST_FRAME_PROBE")) return;
  app.installEventFilter(new FirstFrameProbe(&app));
}

}  // namespace kestrin
