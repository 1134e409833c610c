#pragma once
// The CPU time the calling thread, or the whole process, has used, in seconds. A walk's cost
// measured this way barely moves with what else the machine runs, so two walks of one test can be
// held against each other (the one under test against an anchor doing the same input's plain
// work) on a busy machine too.
#include <time.h>

namespace kestrin::test {

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Every thread of the process: for work that hands parts of itself to workers.
inline double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace kestrin::test
