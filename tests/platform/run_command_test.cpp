// The tests' own way of running a command (the peers, the viewers, LibreOffice): from many threads
// at once every command comes back with its own output, and a command that leaves a helper
// running comes back when it ends itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace kestrin::test {
namespace {

// Calls `f` at the end of a chain of calls that `path` picks, a new chain each time: every
// allocation at its end has a call stack the process has not seen, as a new test's code does.
// The sanitizers keep each new stack in a store of theirs under a lock; a child forked while
// another thread holds that lock and then allocates waits for it forever.
template <typename F>
void run_command_chain_b(std::uint64_t path, int depth, const F& f);
template <typename F>
[[gnu::noinline]] void run_command_chain_a(std::uint64_t path, int depth, const F& f) {
  if (depth == 0) return f();
  (path & 1) ? run_command_chain_a(path >> 1, depth - 1, f) : run_command_chain_b(path >> 1, depth - 1, f);
  asm volatile("" ::: "memory");  // keeps the call a call, not a jump
}
template <typename F>
[[gnu::noinline]] void run_command_chain_b(std::uint64_t path, int depth, const F& f) {
  if (depth == 0) return f();
  (path & 1) ? run_command_chain_a(path >> 1, depth - 1, f) : run_command_chain_b(path >> 1, depth - 1, f);
  asm volatile("" ::: "memory");
}

TEST(RunCommand, CommandsRunFromManyThreadsAtOnceEachComeBackWithTheirOwnOutput) {
  constexpr int kRunners = 8, kEach = 40;
  std::atomic<bool> stop{false};
  // Threads that allocate along new call stacks all the while, as the test's own work does.
  std::vector<std::thread> busy;
  for (int t = 0; t < 4; ++t)
    busy.emplace_back([&stop, t] {
      std::mt19937_64 random(std::uint64_t(t) * 7919u + 1u);
      while (!stop) run_command_chain_a(random(), 48, [] { std::vector<std::string> v(4, std::string(200, 'x')); });
    });
  std::vector<std::vector<std::string>> outputs(kRunners);
  std::vector<std::thread> runners;
  for (int t = 0; t < kRunners; ++t)
    runners.emplace_back([&outputs, t] {
      std::mt19937_64 random(std::uint64_t(t) + 101u);
      for (int i = 0; i < kEach; ++i)
        run_command_chain_a(random(), 32, [&] {
          outputs[std::size_t(t)].push_back(run_command({"printf", "%s", std::to_string(t * 1000 + i)}).out);
        });
    });
  for (std::thread& r : runners) r.join();
  stop = true;
  for (std::thread& b : busy) b.join();
  for (int t = 0; t < kRunners; ++t) {
    ASSERT_EQ(outputs[std::size_t(t)].size(), std::size_t(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(outputs[std::size_t(t)][std::size_t(i)], std::to_string(t * 1000 + i));
  }
}

TEST(RunCommand, ACommandThatLeavesAHelperRunningComesBackAtItsOwnEnd) {
  // The helper holds the command's output open for as long as it runs; it says who it is.
  const CommandResult r = run_command({"sh", "-c", "sleep 100000 & echo $!; echo done >&2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "done\n");
  const int helper = std::stoi(r.out);
  ASSERT_GT(helper, 0);
  EXPECT_EQ(::kill(helper, 0), 0) << "the helper still runs";
  ::kill(helper, SIGKILL);
}

TEST(RunCommand, ACommandThatCannotRunSaysSo) {
  const CommandResult r = run_command({"kestrin-no-such-command"});
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_NE(r.err.find("kestrin-no-such-command"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kestrin::test
