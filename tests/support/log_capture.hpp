/*
 * Collects what the logger emits so that a test can check it: the constructor registers a sink,
 * the sink stores each line under a mutex, and the destructor removes it. The queries work on the
 * copy that lines() takes, so they may run while other threads log.
 */
#pragma once
// The "app" logger's lines while a LogCapture lives.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/logger.hpp"

namespace kestrin::test {

class LogCapture {
 public:
  LogCapture() {
    id_ = app_logger().add_sink([this](LogLevel level, const std::string& m) {
      std::function<void(const std::string&)> hook;
      {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, m});
        // Copied under the lock but called after it is freed, so a hook may itself call lines() or
        // has() without locking the mutex twice.
        hook = on_line;
      }
      if (hook) hook(m);
    });
  }
  ~LogCapture() { app_logger().remove_sink(id_); }
  // The sink holds `this`, and a copy would carry the same id and remove the sink a second time.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<LogLevel, std::string>> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& [l, m] : lines()) out.push_back(m);
    return out;
  }
  bool all_errors() const {
    for (auto& [l, m] : lines())
      if (l != LogLevel::Error) return false;
    // True as well when nothing was logged.
    return true;
  }
  bool has(LogLevel level, const std::string& part) const {
    for (const auto& [l, m] : lines())
      if (l == level && m.find(part) != std::string::npos) return true;
    return false;
  }
  int count(LogLevel level) const {
    int n = 0;
    for (const auto& [l, m] : lines()) n += l == level;
    return n;
  }
  int errors() const { return count(LogLevel::Error); }
  std::string all() const {
    std::string s;
    for (const auto& [l, m] : lines()) s += m + "\n";
    return s;
  }
  // Called for each line, on the thread that logs.
  std::function<void(const std::string&)> on_line;

 private:
  int id_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> lines_;
};

}  // namespace kestrin::test
