#include "shell/ui/text_handler.hpp"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

namespace kestrin {

TextHandler::TextHandler(QPlainTextEdit* text_widget, Logger& logger) : text_widget_(text_widget), logger_(logger) {
  sink_id_ = logger_.add_sink([this](LogLevel level, const std::string& message) { emit_record(level, message); });
}

TextHandler::~TextHandler() { logger_.remove_sink(sink_id_); }

void TextHandler::emit_record(LogLevel level, const std::string& message) {
  QPointer<QPlainTextEdit> box = text_widget_;
  const QString text = QString::fromStdString(message);
  if (!box) return;
  // Posted to the UI thread's queue, whichever thread logged.
  QMetaObject::invokeMethod(
      box,
      [box, level, text] {
        if (box) update_text_widget(box, level, text);
      },
      Qt::QueuedConnection);
}

void TextHandler::update_text_widget(QPlainTextEdit* box, LogLevel level, const QString& text) {
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(static_cast<int>(level) >= static_cast<int>(LogLevel::Error) ? QColor(Qt::red)
                                                                                    : QColor(Qt::black));
  QString line = text;
  line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  cursor.insertText(line + QLatin1Char('\n'), format);
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

}  // namespace kestrin
