#pragma once
// Calls along call stacks the process has not seen, and threads that allocate along them all the
// while, as a test's other threads do. The sanitizers keep each new stack in a store of theirs
// under a lock: a child forked while another thread holds that lock and then allocates before
// its exec waits for it forever. Code that forks from a program with other threads is tried
// beside these.
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kestrin::test {

namespace new_stacks_detail {
template <typename F>
void call_b(std::uint64_t path, int depth, const F& f);
template <typename F>
[[gnu::noinline]] void call_a(std::uint64_t path, int depth, const F& f) {
  if (depth == 0) return f();
  (path & 1) ? call_a(path >> 1, depth - 1, f) : call_b(path >> 1, depth - 1, f);
  asm volatile("" ::: "memory");  // keeps the call a call, not a jump
}
template <typename F>
[[gnu::noinline]] void call_b(std::uint64_t path, int depth, const F& f) {
  if (depth == 0) return f();
  (path & 1) ? call_a(path >> 1, depth - 1, f) : call_b(path >> 1, depth - 1, f);
  asm volatile("" ::: "memory");
}
}  // namespace new_stacks_detail

// Calls `f` at the end of a chain of `depth` calls that `path` picks (one of 2^depth chains).
template <typename F>
void call_along_stack(std::uint64_t path, int depth, const F& f) {
  new_stacks_detail::call_a(path, depth, f);
}

// `count` threads allocating along new call stacks until this goes out of scope.
class AllocatingThreads {
 public:
  explicit AllocatingThreads(int count) {
    for (int t = 0; t < count; ++t)
      threads_.emplace_back([this, t] {
        std::mt19937_64 random(std::uint64_t(t) * 7919u + 1u);
        while (!stop_)
          call_along_stack(random(), 48, [] { std::vector<std::string> v(4, std::string(200, 'x')); });
      });
  }
  ~AllocatingThreads() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  AllocatingThreads(const AllocatingThreads&) = delete;
  AllocatingThreads& operator=(const AllocatingThreads&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace kestrin::test
