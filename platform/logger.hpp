#pragma once
// Named loggers in the manner of a classic logging facility: each line goes to the console
// (standard error, "LEVEL:name:message") and to every attached sink. Thread-safe; sinks are
// called on the thread that logs, so a UI sink must post to its own thread.
//
// The console copy is buffered, one buffer for every logger, so a flood of lines costs one write
// a buffer instead of one a line: lines leave whole and in the order logged, when the buffer
// fills, when its oldest line has waited a tenth of a second (checked as lines come), with a line
// at error level that follows a tenth of a second without a write (so an error shows at once and a
// flood of them goes in batches) or at critical level, on flush_console() and at exit.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };
const char* log_level_name(LogLevel level);

class Logger {
 public:
  using Sink = std::function<void(LogLevel, const std::string& message)>;

  static Logger& get(const std::string& name);

  void set_level(LogLevel level);
  LogLevel level() const;
  // Returns an id for remove_sink.
  int add_sink(Sink sink);
  void remove_sink(int id);
  void set_console(bool enabled);

  void log(LogLevel level, std::string_view message);
  void info(std::string_view m) { log(LogLevel::Info, m); }
  void warning(std::string_view m) { log(LogLevel::Warning, m); }
  void error(std::string_view m) { log(LogLevel::Error, m); }

  const std::string& name() const { return name_; }

  // Writes the console lines still buffered (any thread).
  static void flush_console();

 private:
  explicit Logger(std::string name) : name_(std::move(name)) {}
  std::string name_;
  mutable std::mutex mutex_;
  LogLevel level_ = LogLevel::Info;
  bool console_ = true;
  int next_id_ = 1;
  // Replaced whole on every change, so a line takes the sinks without copying them.
  std::shared_ptr<const std::vector<std::pair<int, Sink>>> sinks_ =
      std::make_shared<const std::vector<std::pair<int, Sink>>>();
};

// The user-facing logger "app", whose lines the main window's log box shows.
inline Logger& app_logger() { return Logger::get("app"); }

}  // namespace kestrin
