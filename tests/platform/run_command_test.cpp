// The tests' own way of running a command (the peers, the viewers, LibreOffice): from many threads
// at once every command comes back with its own output, and a command that leaves a helper
// running comes back when it ends itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "new_stacks.hpp"
#include "test_support.hpp"

namespace kestrin::test {
namespace {

TEST(RunCommand, CommandsRunFromManyThreadsAtOnceEachComeBackWithTheirOwnOutput) {
  constexpr int kRunners = 8, kEach = 40;
  std::vector<std::vector<std::string>> outputs(kRunners);
  {
    const AllocatingThreads busy(4);
    std::vector<std::thread> runners;
    for (int t = 0; t < kRunners; ++t)
      runners.emplace_back([&outputs, t] {
        std::mt19937_64 random(std::uint64_t(t) + 101u);
        for (int i = 0; i < kEach; ++i)
          call_along_stack(random(), 32, [&] {
            outputs[std::size_t(t)].push_back(run_command({"printf", "%s", std::to_string(t * 1000 + i)}).out);
          });
      });
    for (std::thread& r : runners) r.join();
  }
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
