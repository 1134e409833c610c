#include "platform/keep_awake.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>
#endif

namespace kestrin {

#if defined(_WIN32)
namespace {
class ExecutionState final : public KeepAwake {
 public:
  ExecutionState() { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED); }
  ~ExecutionState() override { release(); }
  void release() override {
    if (!held_) return;
    SetThreadExecutionState(ES_CONTINUOUS);
    held_ = false;
  }
  bool held() const override { return held_; }

 private:
  bool held_ = true;
};
}  // namespace

std::unique_ptr<KeepAwake> prevent_sleep() { return std::make_unique<ExecutionState>(); }

#else
namespace {
// A child process that holds the request while it lives.
class ChildProcess final : public KeepAwake {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() override { release(); }
  void release() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool held() const override { return pid_ > 0; }

 private:
  pid_t pid_;
};

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::unique_ptr<KeepAwake> spawn(std::vector<std::string> argv) {
  // The program runs other threads: between the fork and the exec nothing is allocated, since
  // one of them may hold the allocator's lock at the fork.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    setpgid(0, 0);
    // The helper's own complaints (no session bus, say) are not the user's concern.
    if (int devnull = open("/dev/null", O_WRONLY); devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  return std::make_unique<ChildProcess>(pid);
}
}  // namespace

std::unique_ptr<KeepAwake> prevent_sleep() {
#if defined(__APPLE__)
  return spawn({"caffeinate"});
#else
  if (!on_path("systemd-inhibit")) return nullptr;
  return spawn({"systemd-inhibit", "--what=idle:sleep", "--who=Kestrin", "--why=문제 출제 중", "--mode=block", "sleep",
                "infinity"});
#endif
}
#endif

}  // namespace kestrin
