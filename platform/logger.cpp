#include "platform/logger.hpp"

#include <cstdio>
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

int Logger::add_sink(Sink sink) {
  std::lock_guard lock(mutex_);
  int id = next_id_++;
  sinks_.emplace_back(id, std::move(sink));
  return id;
}

void Logger::remove_sink(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

void Logger::set_console(bool enabled) {
  std::lock_guard lock(mutex_);
  console_ = enabled;
}

void Logger::log(LogLevel level, std::string_view message) {
  std::vector<Sink> sinks;
  bool console;
  {
    std::lock_guard lock(mutex_);
    if (static_cast<int>(level) < static_cast<int>(level_)) return;
    console = console_;
    sinks.reserve(sinks_.size());
    for (const auto& s : sinks_) sinks.push_back(s.second);
  }
  const std::string text(message);
  if (console) std::fprintf(stderr, "%s:%s:%s\n", log_level_name(level), name_.c_str(), text.c_str());
  for (const auto& sink : sinks) sink(level, text);
}

}  // namespace kestrin
