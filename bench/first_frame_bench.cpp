// Cold start: exec to the first frame drawn, the program (its root window, which then shows the
// login) against a bare Qt program showing one QLabel (first_frame_bare), both under one Xvfb.
// Each child runs with KESTRIN_FIRST_FRAME_PROBE set (app/first_frame_probe.hpp): it writes
// "first-frame" once its first window is painted and flushed to the X server, and ends. The time
// is taken from just before the spawn to that line; the CPU time is the child's own (user +
// system, from wait4). Rounds alternate the two programs (which goes first alternates too); the
// medians are printed with their ratio. The program runs with a fresh HOME, so its per-user folder
// is made on the warm-up start and only read afterwards.
//
// --short: fewer rounds, for the test command.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "tests/support/test_support.hpp"

extern char** environ;

namespace {

using kestrin::bench::median;
using kestrin::bench::wall_now;

namespace fs = std::filesystem;



struct Start {
  bool ok = false;
  double wall = 0;  // seconds from spawn to the first frame
  double cpu = 0;   // the child's user + system seconds
  std::string error;
};

std::vector<std::string> child_environment(const std::string& display, const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    for (const char* drop : {"DISPLAY=", "HOME=", "QT_QPA_PLATFORM=", "KESTRIN_FIRST_FRAME_PROBE=", "XDG_"})
      if (v.substr(0, std::strlen(drop)) == drop) goto skip;
    env.emplace_back(v);
  skip:;
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("HOME=" + home.string());
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("KESTRIN_FIRST_FRAME_PROBE=1");
  return env;
}

// The child's standard error goes to `log` (shown when a start fails).
Start run_once(const fs::path& program, const std::vector<std::string>& env_strings, const fs::path& log,
               int timeout_s = 60) {
  Start out;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    out.error = "pipe";
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> env;
  for (const auto& e : env_strings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  std::string arg0 = program.string();
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  const double t0 = wall_now();
  const int spawned = posix_spawn(&pid, arg0.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    out.error = "cannot start " + arg0 + ": " + std::strerror(spawned);
    return out;
  }
  std::string got;
  double t1 = 0;
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeout_s * 1000) <= 0) {
      out.error = "no first frame within " + std::to_string(timeout_s) + " s";
      ::kill(pid, SIGKILL);
      break;
    }
    char buffer[256];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      out.error = "ended without a first frame";
      break;
    }
    got.append(buffer, std::size_t(n));
    if (got.find("first-frame\n") != std::string::npos) {
      t1 = wall_now();
      out.ok = true;
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  out.wall = t1 - t0;
  out.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return out;
}

// An Xvfb of its own for the run; the display name comes back through -displayfd.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  ~Xvfb() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status;
      ::waitpid(pid, &status, 0);
    }
  }
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string fd_text = std::to_string(fds[1]);
    char prog[] = "Xvfb";
    char screen[] = "-screen", screen0[] = "0", geometry[] = "1280x800x24";
    char nolisten[] = "-nolisten", tcp[] = "tcp", displayfd[] = "-displayfd";
    std::string fd_arg = fd_text;
    char* argv[] = {prog, screen, screen0, geometry, nolisten, tcp, displayfd, fd_arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid = -1;
      ::close(fds[0]);
      return false;
    }
    std::string number;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) break;
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int pairs = 15;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--short") == 0) pairs = 3;
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const fs::path program = here / "kestrin", bare = here / "first_frame_bare";
  for (const auto& p : {program, bare})
    if (!fs::exists(p)) {
      std::fprintf(stderr, "missing %s (build the targets kestrin and first_frame_bare)\n", p.c_str());
      return 1;
    }
  Xvfb x;
  if (!x.start()) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  kestrin::test::TempDir home;
  const auto env = child_environment(x.display, home.path());
  const fs::path log = home / "stderr.txt";
  auto failed = [&](const fs::path& p, const Start& s) {
    std::fprintf(stderr, "%s: %s; its standard error:\n", p.c_str(), s.error.c_str());
    std::fprintf(stderr, "%s\n", kestrin::test::read_or_missing(log).c_str());
    return 1;
  };

  // Warm-up: the per-user folder, the font and page caches and the X server's first client.
  for (const auto& p : {bare, program}) {
    const Start s = run_once(p, env, log, 180);
    if (!s.ok) return failed(p, s);
  }
  std::vector<double> kw, kc, bw, bc;
  int dropped = 0;
  for (int r = 0; r < pairs; ++r) {
    for (int k = 0; k < 2; ++k) {
      const bool program_turn = (r % 2 == 0) == (k == 0);
      const Start s = run_once(program_turn ? program : bare, env, log, 20);
      if (!s.ok) {
        // A start that shows nothing in time is reported and left out of the medians; the
        // measurement fails only when that becomes the rule.
        failed(program_turn ? program : bare, s);
        if (++dropped > pairs) return 1;
        continue;
      }
      (program_turn ? kw : bw).push_back(s.wall);
      (program_turn ? kc : bc).push_back(s.cpu);
    }
  }
  const double mkw = median(kw), mkc = median(kc), mbw = median(bw), mbc = median(bc);
  std::printf(
      "exec to first frame under one Xvfb, medians of %d alternated pairs (%d starts left out): program %.1f ms "
      "wall %.1f ms cpu | bare QLabel program %.1f ms wall %.1f ms cpu | = %.2fx (wall, aim <= 1.6x) %.2fx (cpu)\n",
      pairs, dropped, mkw * 1e3, mkc * 1e3, mbw * 1e3, mbc * 1e3, mkw / mbw, mkc / mbc);
  return 0;
}
