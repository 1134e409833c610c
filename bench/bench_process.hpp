#pragma once
// Measurements taken in a process forked from the benchmark, and the peak resident memory.
//
// A measurement that allocates and frees tens of megabytes leaves the allocator changed: what it
// kept is reused without page faults by whatever runs next, what it gave back faults in again,
// and the allocator's own thresholds move. In one process the order of two measurements then
// decides much of their cost. Run in a child forked from one heap, each starts from the same
// state, as one export or merge of a running program does.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace kestrin::bench {

// The process's peak resident memory since the last reset, in MiB (Linux; 0 elsewhere).
inline double peak_rss_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
// Starts a new peak: the peak becomes what the process holds now.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `f` (returning std::vector<double> of `count` numbers) in a child forked from this process
// and hands back what it returned; empty when the child failed.
template <typename F>
std::vector<double> in_child(std::size_t count, F f) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<double> out = f();
    out.resize(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(double));
    ::_exit(::write(fds[1], out.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 1);
  }
  ::close(fds[1]);
  std::vector<double> in(count);
  const auto bytes = static_cast<ssize_t>(count * sizeof(double));
  const bool got = pid > 0 && ::read(fds[0], in.data(), static_cast<std::size_t>(bytes)) == bytes;
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return in;
}

}  // namespace kestrin::bench
