// Keeping the computer awake during a run: on Linux a systemd-inhibit child holds the request
// while it lives, started with the request's words, and ends when the request is released. The
// program starts it while its worker threads run, so it is started beside threads that allocate.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "new_stacks.hpp"
#include "platform/keep_awake.hpp"
#include "test_support.hpp"

namespace kestrin {
namespace {

// A systemd-inhibit of the test's own, first on PATH: it writes its process id and its arguments
// into a file named after its id (written whole, then renamed), then holds like the real one.
class KeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bin = dir_.path() / "bin";
    std::filesystem::create_directories(bin);
    const auto fake = bin / "systemd-inhibit";
    std::ofstream(fake) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$@\" > \"" << dir_.path().string() << "/.$$\"\n"
                        << "mv \"" << dir_.path().string() << "/.$$\" \"" << dir_.path().string() << "/$$.args\"\n"
                        << "exec sleep 100000\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  // The arguments the fake systemd-inhibit of process `pid` wrote, once it has written them.
  std::string arguments_of(int pid) {
    const auto file = dir_.path() / (std::to_string(pid) + ".args");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // bounds a failure only
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::read_or_missing(file);
  }
  // Process ids of every fake that has written its arguments.
  std::vector<int> started() {
    std::vector<int> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().extension() == ".args") out.push_back(std::stoi(e.path().stem().string()));
    return out;
  }

  test::TempDir dir_;
  std::string old_path_;
};

TEST_F(KeepAwakeTest, TheHelperHoldsTheRequestWithItsWordsUntilItIsReleased) {
  std::unique_ptr<KeepAwake> awake = prevent_sleep();
  ASSERT_TRUE(awake);
  EXPECT_TRUE(awake->held());
  // The one helper's id is what the fake wrote its file under.
  std::vector<int> ids;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ids = started()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(arguments_of(ids[0]),
            "--what=idle:sleep\n--who=Kestrin\n--why=문제 출제 중\n--mode=block\nsleep\ninfinity\n");
  EXPECT_EQ(::kill(ids[0], 0), 0) << "the helper holds while the request does";
  allow_sleep(awake);
  EXPECT_NE(::kill(ids[0], 0), 0) << "the helper ended with the release";
}

TEST_F(KeepAwakeTest, RequestsMadeWhileOtherThreadsAllocateEachStartTheirHelper) {
  constexpr int kRequests = 24;
  std::vector<std::unique_ptr<KeepAwake>> held;
  {
    const test::AllocatingThreads busy(4);
    std::mt19937_64 random(7);
    for (int i = 0; i < kRequests; ++i)
      test::call_along_stack(random(), 32, [&] { held.push_back(prevent_sleep()); });
    // Each helper came as far as its exec (a child stuck before it never writes its file).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // bounds a failure only
    while (started().size() < std::size_t(kRequests) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(started().size(), std::size_t(kRequests));
  for (auto& h : held) allow_sleep(h);
}

}  // namespace
}  // namespace kestrin
