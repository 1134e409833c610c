#pragma once
// The one result shape of the program: an operation either succeeds or says why it failed, with a
// code a caller can branch on and a message a person can read. No exception crosses a library
// boundary or a C callback; failures come back as these values.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kestrin {

enum class StatusCode {
  Ok,
  Io,         // a file or folder could not be read or written
  Invalid,    // the input is damaged or not of the expected kind
  TooLarge,   // the input or the result would pass a size limit
  NotFound,   // a named thing (sheet, file, style, route) does not exist
  Refused,    // the operation is not allowed now (a run holds the workbook, a read-only file)
  Network,    // no answer, a timeout, or an answer that could not be read
  Cancelled,  // the user cancelled
  Internal,   // a fault of our own
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status ok() { return {}; }
  static Status error(StatusCode code, std::string message) { return Status(code, std::move(message)); }

  bool is_ok() const { return code_ == StatusCode::Ok; }
  explicit operator bool() const { return is_ok(); }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}
  StatusCode code_ = StatusCode::Ok;
  std::string message_;
};

// A value or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {  // NOLINT
    if (status_.is_ok()) status_ = Status::error(StatusCode::Internal, "empty result");
  }
  static Result error(StatusCode code, std::string message) { return Result(Status::error(code, std::move(message))); }

  bool is_ok() const { return value_.has_value(); }
  explicit operator bool() const { return is_ok(); }
  const Status& status() const { return status_; }
  StatusCode code() const { return status_.code(); }
  const std::string& message() const { return status_.message(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace kestrin
