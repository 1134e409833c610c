// A start that stops with an error box (before the main loop runs) still ends on the termination
// signals a logout, a shutdown or the terminal sends. The program is copied alone into an empty
// folder, so its settings file is missing and the start shows "설정 파일을 읽을 수 없습니다: …".
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// Reads the child's standard error (`fd`) until it holds `wanted` or `limit` has passed.
bool wait_for_line(int fd, const std::string& wanted, std::chrono::seconds limit, std::string& seen) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (seen.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char bytes[4096];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;  // the program ended
    seen.append(bytes, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(StartErrorBox, EachTerminationSignalEndsAStartStoppedByItsErrorBox) {
  const fs::path program = fs::path(KESTRIN_PROGRAM_DIR) / "kestrin";
  ASSERT_TRUE(fs::exists(program)) << program;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal_number));
    kestrin::test::TempDir dir;
    fs::create_directory(dir / "home");
    fs::copy_file(program, dir / "kestrin");
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(err[1], STDERR_FILENO);
      ::close(err[0]);
      ::close(err[1]);
      ::setenv("HOME", (dir / "home").c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const std::string copy = (dir / "kestrin").string();
      ::execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    // The start logs why it stops just before it shows the box; a signal that comes before the
    // box's own event loop runs waits for it, so from here on the box is what the signal meets.
    std::string seen;
    const bool stopped =
        wait_for_line(err[0], "ERROR:startup:설정 파일을 읽을 수 없습니다: ", std::chrono::seconds(60), seen);
    EXPECT_TRUE(stopped) << "the start stopped for its missing settings file: " << seen;
    ::kill(child, signal_number);
    const auto status = kestrin::test::wait_for_exit(child, std::chrono::seconds(30));
    ::close(err[0]);
    ASSERT_TRUE(status) << "still running with its error box up after the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number)
        << "ended by the signal, as its default action does: " << *status;
  }
}

}  // namespace
