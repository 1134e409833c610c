#pragma once
// The clocks and the median the benchmarks report by: wall time, CPU time of the process or of the
// calling thread (seconds), and the median of a set of rounds.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kestrin::bench {

inline double cpu_clock(clockid_t which) {
  timespec t;
  clock_gettime(which, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
// CPU time of the whole process.
inline double cpu_now() { return cpu_clock(CLOCK_PROCESS_CPUTIME_ID); }
// CPU time of the calling thread only (leaves out a server thread in the same process).
inline double thread_cpu_now() { return cpu_clock(CLOCK_THREAD_CPUTIME_ID); }
inline double wall_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace kestrin::bench
