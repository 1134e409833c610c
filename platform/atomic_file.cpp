#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace kestrin {
namespace {
std::atomic<AtomicWriteHook> g_hook{nullptr};

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream out;
  out << std::hex << rng();
  return out.str();
}
}  // namespace

void set_atomic_write_hook_for_tests(AtomicWriteHook hook) { g_hook = hook; }
AtomicWriteHook atomic_write_hook_for_tests() { return g_hook.load(); }

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buf).str();
}

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view data,
                              const AtomicWriteOptions& options) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::filesystem::path temp = dir / ("." + path.filename().string() + ".tmp-" + random_suffix());
  const mode_t mode = options.mode >= 0 ? static_cast<mode_t>(options.mode) : 0666;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return {false, errno_text("cannot create temporary file")};
  if (options.mode >= 0) ::fchmod(fd, mode);  // not subject to umask

  auto fail = [&](const char* what) {
    WriteResult r{false, errno_text(what)};
    ::close(fd);
    ::unlink(temp.c_str());
    return r;
  };

  const char* p = data.data();
  size_t left = data.size();
  bool hooked = false;
  while (left > 0) {
    size_t chunk = left;
    if (!hooked && g_hook.load() && chunk > 1) chunk = left / 2;
    ssize_t n = ::write(fd, p, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write temporary file");
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (!hooked) {
      hooked = true;
      if (auto hook = g_hook.load()) hook(temp);
    }
  }
  if (::fsync(fd) != 0) return fail("cannot flush temporary file");
  if (::close(fd) != 0) {
    WriteResult r{false, errno_text("cannot close temporary file")};
    ::unlink(temp.c_str());
    return r;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    WriteResult r{false, errno_text("cannot replace file")};
    ::unlink(temp.c_str());
    return r;
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace kestrin
