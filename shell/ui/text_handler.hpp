#pragma once
// Puts each line of the "app" logger into the main window's log box; error lines in red.
// Lines may be logged from any thread: the box is only changed on the UI thread.
#include <QPlainTextEdit>
#include <QPointer>

#include "platform/logger.hpp"

namespace kestrin {

class TextHandler {
 public:
  TextHandler(QPlainTextEdit* text_widget, Logger& logger);
  ~TextHandler();
  TextHandler(const TextHandler&) = delete;
  TextHandler& operator=(const TextHandler&) = delete;
  void emit_record(LogLevel level, const std::string& message);
  // Appends one line (UI thread only).
  static void update_text_widget(QPlainTextEdit* box, LogLevel level, const QString& text);

 private:
  QPointer<QPlainTextEdit> text_widget_;
  Logger& logger_;
  int sink_id_;
};

}  // namespace kestrin
