#include "test_support.hpp"

#include "office_slot.hpp"
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <stdexcept>

namespace kestrin::test {
namespace fs = std::filesystem;

namespace {
// A descriptor that turns readable when the process `pid` ends (close-on-exec); -1 on a kernel
// without them. Called through syscall: Debian 12's <sys/pidfd.h> declares it without C linkage.
int open_process_descriptor(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
}  // namespace

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kestrin-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path source_dir() { return KESTRIN_SOURCE_DIR; }
fs::path test_data_dir() { return KESTRIN_TEST_DATA_DIR; }

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input) {
  // The pipes close on exec: a command run from one thread while another runs its own never holds
  // the other's pipes open (its reader would wait for that command's end too). The child only
  // execs: nothing is allocated between the fork and the exec, which a test program's other
  // threads (and the sanitizers' allocator) could hold locked at the fork.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : {in_pipe[0], out_pipe[1], err_pipe[1]}) ::close(fd);
  CommandResult result;
  if (spawned != 0) {
    for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]}) ::close(fd);
    result.exit_code = 127;  // as a shell says of a command it cannot run
    result.err = argv.front() + ": " + std::strerror(spawned);
    return result;
  }
  size_t written = 0;
  if (input.empty()) {
    ::close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  // Reads until the command has ended and its pipes are empty. A process it left running (a
  // helper started in the background) may hold them open after its end: that is not waited for.
  // The end is the kernel's word (the process descriptor turns readable); on a kernel without
  // process descriptors the command is looked at every 100 ms.
  int status = 0;
  bool out_open = true, err_open = true, ended = false;
  int exit_fd = open_process_descriptor(pid);
  while (out_open || err_open) {
    pollfd fds[4];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    if (exit_fd >= 0) fds[n++] = {exit_fd, POLLIN, 0};
    const int ready = ::poll(fds, n, ended ? 0 : exit_fd >= 0 ? -1 : 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) {
      if (ended) break;  // ended, and nothing more is there to read
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == exit_fd) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        ::close(exit_fd);
        exit_fd = -1;
        continue;
      }
      if (fds[i].fd == in_pipe[1]) {
        ssize_t w = ::write(in_pipe[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == input.size()) {
          ::close(in_pipe[1]);
          in_pipe[1] = -1;
        }
        continue;
      }
      char buf[8192];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
      if (r > 0)
        sink.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR)
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
    }
  }
  if (exit_fd >= 0) ::close(exit_fd);
  if (in_pipe[1] >= 0) ::close(in_pipe[1]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (!ended) ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult run_python(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{kSystemPython, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, input);
}

Conversion libreoffice_convert(const std::filesystem::path& file, const std::string& filter,
                               const std::filesystem::path& out_dir, int time_limit_seconds) {
  namespace fs = std::filesystem;
  Conversion c;
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // The output's name: the input's stem with the filter's extension (the part before ':').
  const std::string extension = filter.substr(0, filter.find(':'));
  const fs::path expected = out_dir / (file.stem().string() + "." + extension);
  static int runs = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    fs::remove(expected, ec);
    TempDir profile;
    c.last_run = run_office({"--headless", "--norestore",
                             "-env:UserInstallation=file://" + profile.path().string() + "/p" + std::to_string(++runs),
                             "--convert-to", filter, "--outdir", out_dir.string(), file.string()},
                            time_limit_seconds);
    if (c.last_run.exit_code != 0) continue;
    if (fs::exists(expected, ec)) {
      c.output = expected;
      return c;
    }
    // A sheet-numbered CSV may carry the sheet's name in its file name.
    for (const auto& e : fs::directory_iterator(out_dir, ec))
      if (e.path().extension() == "." + extension && e.path().stem().string().rfind(file.stem().string(), 0) == 0) {
        c.output = e.path();
        return c;
      }
  }
  return c;
}

std::string read_or_missing(const fs::path& path) { return read_whole_file(path).value_or("<missing>"); }

std::optional<int> wait_for_exit(pid_t child, std::chrono::seconds limit) {
  int status = 0;
  // The child's end, as the kernel tells it (a process descriptor turns readable), within the limit.
  const int ended = open_process_descriptor(child);
  if (ended >= 0) {
    pollfd fd{ended, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      const int ready = ::poll(&fd, 1, int(std::max<std::int64_t>(0, left.count())));
      if (ready > 0 || (ready < 0 && errno != EINTR) || left.count() <= 0) break;
    }
    ::close(ended);
  }
  if (::waitpid(child, &status, WNOHANG) == child) return status;
  if (ended < 0) {  // a kernel without process descriptors: looked at until the limit
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(child, &status, WNOHANG) == child) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

}  // namespace kestrin::test
