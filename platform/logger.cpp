#include "platform/logger.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace kestrin {

const char* log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARNING";
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Critical:
      return "CRITICAL";
  }
  return "INFO";
}

Logger& Logger::get(const std::string& name) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<Logger>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[name];
  if (!slot) slot.reset(new Logger(name));
  return *slot;
}

void Logger::set_level(LogLevel level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}

LogLevel Logger::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}

namespace {

// The console's buffer, shared by every logger so lines keep the order they were logged in.
class ConsoleBuffer {
 public:
  static ConsoleBuffer& instance() {
    // Never destroyed: loggers may log from static destructors; the exit hook writes what is left.
    static ConsoleBuffer* buffer = [] {
      auto* b = new ConsoleBuffer;
      std::atexit([] { ConsoleBuffer::instance().flush(); });
      return b;
    }();
    return *buffer;
  }

  void add(LogLevel level, const std::string& logger, std::string_view message) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (text_.empty()) oldest_ = now;
    text_ += log_level_name(level);
    text_ += ':';
    text_ += logger;
    text_ += ':';
    text_ += message;
    text_ += '\n';
    // An error line goes out at once, unless lines went out a moment ago: then it waits for the
    // next write with the flood it is part of.
    const bool error = static_cast<int>(level) >= static_cast<int>(LogLevel::Error);
    if (text_.size() >= kFlushBytes || level == LogLevel::Critical || now - oldest_ >= kLongestWait ||
        (error && now - written_ >= kLongestWait))
      write_locked(now);
  }

  void flush() {
    std::lock_guard lock(mutex_);
    write_locked(std::chrono::steady_clock::now());
  }

 private:
  static constexpr std::size_t kFlushBytes = 64 * 1024;
  static constexpr auto kLongestWait = std::chrono::milliseconds(100);

  void write_locked(std::chrono::steady_clock::time_point now) {
    if (text_.empty()) return;
    std::fwrite(text_.data(), 1, text_.size(), stderr);
    std::fflush(stderr);
    text_.clear();
    written_ = now;
  }

  std::mutex mutex_;
  std::string text_;
  std::chrono::steady_clock::time_point oldest_;   // the first line in the buffer
  std::chrono::steady_clock::time_point written_;  // the last write
};

}  // namespace

void Logger::flush_console() { ConsoleBuffer::instance().flush(); }

int Logger::add_sink(Sink sink) {
  std::lock_guard lock(mutex_);
  int id = next_id_++;
  auto sinks = std::make_shared<std::vector<std::pair<int, Sink>>>(*sinks_);
  sinks->emplace_back(id, std::move(sink));
  sinks_ = std::move(sinks);
  return id;
}

void Logger::remove_sink(int id) {
  std::lock_guard lock(mutex_);
  auto sinks = std::make_shared<std::vector<std::pair<int, Sink>>>(*sinks_);
  std::erase_if(*sinks, [id](const auto& s) { return s.first == id; });
  sinks_ = std::move(sinks);
}

void Logger::set_console(bool enabled) {
  std::lock_guard lock(mutex_);
  console_ = enabled;
}

void Logger::log(LogLevel level, std::string_view message) {
  std::shared_ptr<const std::vector<std::pair<int, Sink>>> sinks;
  bool console;
  {
    std::lock_guard lock(mutex_);
    if (static_cast<int>(level) < static_cast<int>(level_)) return;
    console = console_;
    sinks = sinks_;
  }
  if (console) ConsoleBuffer::instance().add(level, name_, message);
  if (sinks->empty()) return;
  const std::string text(message);
  for (const auto& sink : *sinks) sink.second(level, text);
}

}  // namespace kestrin
