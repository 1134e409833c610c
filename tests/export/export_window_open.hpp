#pragma once
// The export window as the teacher meets it once it has settled: opened from the main window, with
// the queue's ids it reads off the UI thread in its box.
#include <QSignalSpy>

#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin::test {

// Until the window's read of the queue sheet has ended (at once when none runs).
inline void wait_for_queue_fetch(word_export::ExportQuestionsWindow* window) {
  if (!window || !window->fetching()) return;
  QSignalSpy fetched(window, &word_export::ExportQuestionsWindow::queue_fetched);
  fetched.wait(60'000);
}

// The main window's export opening, then its read of the queue; the window, or nullptr.
inline word_export::ExportQuestionsWindow* open_export_window(MainFrame& frame) {
  frame.open_extract_checkbox();
  word_export::ExportSession* session = word_export::ExportSession::of(frame);
  word_export::ExportQuestionsWindow* window = session ? session->export_popup() : nullptr;
  wait_for_queue_fetch(window);
  return window;
}

}  // namespace kestrin::test
