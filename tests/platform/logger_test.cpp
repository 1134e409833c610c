// The logger's console copy: buffered, yet every line whole, in the order logged, written out at
// exit, and an error line at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/logger.hpp"
#include "test_support.hpp"

namespace kestrin {
namespace {

// Runs `body` in a child process whose standard error goes to `file`; the child ends by a normal
// exit. True when it exited with 0.
template <typename Body>
bool logger_child(const std::filesystem::path& file, Body body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    body();
    std::exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> logger_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const std::string text = test::read_or_missing(file);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the last line is whole";
  return lines;
}

TEST(LoggerConsole, LinesFromTwoThreadsLeaveWholeAndInOrderByTheExit) {
  test::TempDir dir;
  const auto file = dir / "stderr.txt";
  constexpr int kLines = 40'000;
  const std::string long_tail(300, 'x');
  ASSERT_TRUE(logger_child(file, [&] {
    Logger& a = Logger::get("console-a");
    Logger& b = Logger::get("console-b");
    std::thread worker([&] {
      for (int i = 0; i < kLines; ++i) b.error("b " + std::to_string(i) + " " + long_tail);
    });
    for (int i = 0; i < kLines; ++i) a.info("a " + std::to_string(i));
    worker.join();
  }));
  const auto lines = logger_lines(file);
  ASSERT_EQ(lines.size(), 2u * kLines);
  int next_a = 0, next_b = 0;
  for (const auto& line : lines) {
    if (line.rfind("INFO:console-a:a ", 0) == 0) {
      ASSERT_EQ(line, "INFO:console-a:a " + std::to_string(next_a++));
    } else {
      ASSERT_EQ(line, "ERROR:console-b:b " + std::to_string(next_b++) + " " + long_tail);
    }
  }
  EXPECT_EQ(next_a, kLines);
  EXPECT_EQ(next_b, kLines);
}

TEST(LoggerConsole, AnErrorLineIsOnTheConsoleBeforeTheNextLineIsLogged) {
  test::TempDir dir;
  const auto file = dir / "stderr.txt";
  const auto seen = dir / "seen.txt";
  ASSERT_TRUE(logger_child(file, [&] {
    Logger& log = Logger::get("console-error");
    log.error("저장할 수 없습니다");
    // What a reader of the console sees now, while the program goes on.
    (void)write_file_atomic(seen, test::read_or_missing(file));
    log.info("after");
  }));
  EXPECT_EQ(test::read_or_missing(seen), "ERROR:console-error:저장할 수 없습니다\n");
  EXPECT_EQ(logger_lines(file).back(), "INFO:console-error:after");
}

}  // namespace
}  // namespace kestrin
