#pragma once
// Keeps the computer awake while a generation run works. macOS: a `caffeinate` child process;
// Windows: SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), reset with ES_CONTINUOUS
// on the same thread; Linux: a `systemd-inhibit` child when that command exists, else nothing.
// Make and release the request on the UI thread. Releasing twice does nothing the second time.
#include <memory>

namespace kestrin {

class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  virtual void release() = 0;
  virtual bool held() const = 0;
};

// nullptr when this system has nothing to hold.
std::unique_ptr<KeepAwake> prevent_sleep();
inline void allow_sleep(std::unique_ptr<KeepAwake>& handle) {
  if (handle) handle->release();
  handle.reset();
}

}  // namespace kestrin
