// The program under a file-size limit (ulimit -f): it ignores SIGXFSZ from its first line on, so a
// save past the limit fails with EFBIG and is reported (the save's own side of it is tested with
// the workbook saves) instead of the signal killing the program in the middle of the save.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/test_support.hpp"

namespace {

// The signals a process ignores, from /proc/<pid>/status ("SigIgn:"); nullopt once it is gone.
std::optional<unsigned long long> ignored_signals(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return std::nullopt;
}

}  // namespace

TEST(ProgramStart, TheProgramIgnoresTheFileSizeSignalSoASavePastTheLimitIsReported) {
  const std::filesystem::path program = std::filesystem::path(KESTRIN_PROGRAM_DIR) / "kestrin";
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  kestrin::test::TempDir home;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The signal as a shell leaves it: the program has to ignore it itself.
    std::signal(SIGXFSZ, SIG_DFL);
    setenv("HOME", home.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Watched until it ignores the signal (it then keeps running, at its first window or message).
  const unsigned long long bit = 1ull << (SIGXFSZ - 1);
  bool ignored = false, ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ignored && std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    const auto mask = ignored_signals(child);
    ignored = mask && (*mask & bit);
    if (!ignored) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  EXPECT_TRUE(ignored) << "SIGXFSZ is not ignored by the running program";
}
