#pragma once
// Puts each line of the "app" logger into the main window's log box; error lines in red.
//
// Lines may be logged from any thread. They wait in a queue, and the box takes them on the UI
// thread in batches: one append for each batch of up to kBatchLines lines, in the order logged,
// each batch in a turn of the event loop of its own, so the window answers between batches
// however many lines an export logs at once. The box keeps the newest kMaxLines lines, older
// ones leaving from its top, and the queue keeps no more than the box would show: a flood of
// lines costs the time and memory of kMaxLines lines, not of the flood, and a flood that fills the
// box by itself replaces what it showed at once instead of pushing it out line by line. Once the
// box holds every queued line, the logger's console lines are written out too.
#include <QPlainTextEdit>
#include <QPointer>

#include <memory>

#include "platform/logger.hpp"

namespace kestrin {

class TextHandler {
 public:
  // Lines of text the log box keeps (a message with line breaks fills several).
  static constexpr int kMaxLines = 20'000;
  // Lines one append takes at most.
  static constexpr int kBatchLines = 2'000;

  // Attaches to `logger` and bounds the box to kMaxLines lines.
  TextHandler(QPlainTextEdit* text_widget, Logger& logger);
  ~TextHandler();
  TextHandler(const TextHandler&) = delete;
  TextHandler& operator=(const TextHandler&) = delete;
  // Queues one record for the box (any thread).
  void emit_record(LogLevel level, const std::string& message);

 private:
  struct Queue;
  static void enqueue(const QPointer<QPlainTextEdit>& box, const std::shared_ptr<Queue>& queue, LogLevel level,
                      const std::string& message);
  // Appends the next batch of the queue to the box (UI thread), and asks for another turn of
  // the event loop while lines are left.
  static void update_text_widget(const QPointer<QPlainTextEdit>& box, const std::shared_ptr<Queue>& queue);
  static void post_update(const QPointer<QPlainTextEdit>& box, const std::shared_ptr<Queue>& queue);

  QPointer<QPlainTextEdit> text_widget_;
  std::shared_ptr<Queue> queue_;  // shared with the sink and the posted updates, which may outlive us
  Logger& logger_;
  int sink_id_;
};

}  // namespace kestrin
