#include "shell/ui/text_handler.hpp"

#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace kestrin {

struct TextHandler::Queue {
  struct Message {
    bool error = false;
    std::string text;
    std::size_t lines = 1;  // lines of the box it fills
  };
  std::mutex mutex;
  std::deque<Message> messages;
  std::size_t lines = 0;    // of all queued messages
  bool posted = false;      // an update is on its way to the UI thread
};

TextHandler::TextHandler(QPlainTextEdit* text_widget, Logger& logger)
    : text_widget_(text_widget), queue_(std::make_shared<Queue>()), logger_(logger) {
  // One block more than the lines: each line is followed by a line break, so the box ends in an
  // empty block. (A bounded box keeps no undo history either.)
  if (text_widget_) text_widget_->setMaximumBlockCount(kMaxLines + 1);
  // The sink holds what it needs itself: a worker may still be in it while we are destroyed.
  sink_id_ = logger_.add_sink([box = text_widget_, queue = queue_](LogLevel level, const std::string& message) {
    enqueue(box, queue, level, message);
  });
}

TextHandler::~TextHandler() { logger_.remove_sink(sink_id_); }

void TextHandler::emit_record(LogLevel level, const std::string& message) {
  enqueue(text_widget_, queue_, level, message);
}

void TextHandler::enqueue(const QPointer<QPlainTextEdit>& box, const std::shared_ptr<Queue>& queue, LogLevel level,
                          const std::string& message) {
  if (!box) return;
  Queue::Message m;
  m.error = static_cast<int>(level) >= static_cast<int>(LogLevel::Error);
  m.text = message;
  m.lines = 1 + static_cast<std::size_t>(std::count(message.begin(), message.end(), '\n'));
  bool post = false;
  {
    std::lock_guard lock(queue->mutex);
    queue->lines += m.lines;
    queue->messages.push_back(std::move(m));
    // What the box would drop from its top as soon as it took it waits here for nothing.
    while (queue->messages.size() > 1 && queue->lines - queue->messages.front().lines >= std::size_t(kMaxLines)) {
      queue->lines -= queue->messages.front().lines;
      queue->messages.pop_front();
    }
    post = !std::exchange(queue->posted, true);
  }
  if (post) post_update(box, queue);
}

void TextHandler::post_update(const QPointer<QPlainTextEdit>& box, const std::shared_ptr<Queue>& queue) {
  // Posted to the UI thread's queue, whichever thread logged.
  QMetaObject::invokeMethod(
      box, [box, queue] { update_text_widget(box, queue); }, Qt::QueuedConnection);
}

void TextHandler::update_text_widget(const QPointer<QPlainTextEdit>& box, const std::shared_ptr<Queue>& queue) {
  std::deque<Queue::Message> batch;
  bool more = false;
  bool replaces_all = false;
  {
    std::lock_guard lock(queue->mutex);
    // The queue holds as many lines as the box keeps: every line the box shows now would leave
    // its top as they come in, each removal costing its own layout. The box starts afresh instead.
    replaces_all = queue->lines >= std::size_t(kMaxLines);
    std::size_t lines = 0;
    while (!queue->messages.empty() && (batch.empty() || lines + queue->messages.front().lines <= kBatchLines)) {
      lines += queue->messages.front().lines;
      batch.push_back(std::move(queue->messages.front()));
      queue->messages.pop_front();
    }
    queue->lines -= lines;
    more = !queue->messages.empty();
    queue->posted = more;
  }
  if (!box) return;
  if (replaces_all) box->clear();
  QTextCharFormat black, red;
  black.setForeground(QColor(Qt::black));
  red.setForeground(QColor(Qt::red));
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  // Consecutive lines of one colour go in as one text.
  QString run;
  bool run_error = false;
  for (const Queue::Message& m : batch) {
    if (!run.isEmpty() && m.error != run_error) {
      cursor.insertText(run, run_error ? red : black);
      run.clear();
    }
    run_error = m.error;
    QString line = QString::fromStdString(m.text);
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    run += line;
    run += QLatin1Char('\n');
  }
  if (!run.isEmpty()) cursor.insertText(run, run_error ? red : black);
  cursor.endEditBlock();
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
  // The rest in a later turn of the event loop, after what the window has to do in between.
  if (more) {
    QTimer::singleShot(0, box, [box, queue] { update_text_widget(box, queue); });
  } else {
    // What the box shows is on the console too by now.
    Logger::flush_console();
  }
}

}  // namespace kestrin
