/*
 * Replaces a whole file by filling a locked temp file in the target's folder, flushing it and
 * renaming it over the target. The write overloads all end in the one that takes pieces, which
 * resolves the target, sweeps leftovers, then creates, fills, flushes and renames in that order.
 * The flock on the temp file is what tells the sweep of another write that this one is still
 * running. A failure reports its stage, and from the first write on it also removes the temp file.
 */
#include "platform/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace kestrin {
namespace {
// Atomic, since one thread may set it while a write on another loads it.
std::atomic<AtomicWriteHook> g_hook{nullptr};

// A failure at `stage`; with_errno adds the system's reason for it.
AtomicWriteOutcome failed(AtomicWriteOutcome::Stage stage, const std::string& what, bool with_errno) {
  AtomicWriteOutcome r;
  r.result = {false, what};
  r.stage = stage;
  if (with_errno) {
    r.system_reason = std::strerror(errno);
    r.result.error += ": " + r.system_reason;
  }
  return r;
}

// The generator is seeded once per thread, so calls need no lock. The 64-bit value is printed in
// hex without padding, so the suffix has 1 to 16 digits.
std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream out;
  out << std::hex << rng();
  return out.str();
}

// Closes its descriptor at the end of the scope; -1 means it holds none. Closing also gives up the
// flock taken through that descriptor.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A bare name such as "a.txt" has an empty parent path, which cannot be opened as a folder, so it
// maps to ".".
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}
}  // namespace

void set_atomic_write_hook_for_tests(AtomicWriteHook hook) { g_hook = hook; }
AtomicWriteHook atomic_write_hook_for_tests() { return g_hook.load(); }

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  // For an empty file this sets the fail bit on buf, not on `in`, so the result is an empty string
  // and not nullopt.
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buf).str();
}

std::filesystem::path save_target(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  std::error_code ec;
  // The limit of 40 hops also ends a cycle of links. A link that cannot be read ends the walk at
  // the link itself.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
    std::filesystem::path link = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it: "/a/b" linking to "../c" gives
    // "/a/../c".
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  return p;
}

std::string atomic_temp_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".tmp-";
}

void remove_stale_temp_files(const std::filesystem::path& target) {
  const std::filesystem::path dir = folder_of(target);
  const std::string prefix = atomic_temp_prefix(target);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::filesystem::path file = dir / std::string(name);
    Fd f;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of this name from blocking
    // the sweep; the fstat below then skips what is not a regular file.
    f.fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (f.fd < 0) continue;
    struct stat st;
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A write in progress holds its temp file locked; one that died released the lock.
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) continue;
    struct stat now;
    // Between the open and the lock a writer may have renamed this file over its target. The name
    // is then gone or stands for another file, so it is unlinked only while it still names the
    // inode locked here.
    if (::lstat(file.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) ::unlink(file.c_str());
  }
  ::closedir(d);
}

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view data,
                              const AtomicWriteOptions& options) {
  return write_file_atomic_detailed(path, data, options).result;
}

AtomicWriteOutcome write_file_atomic_detailed(const std::filesystem::path& path, std::string_view data,
                                              const AtomicWriteOptions& options) {
  return write_file_atomic_detailed(path, std::span<const std::string_view>(&data, 1), options);
}

AtomicWriteOutcome write_file_atomic_detailed(const std::filesystem::path& path,
                                              std::span<const std::string_view> pieces,
                                              const AtomicWriteOptions& options) {
  // Without user_file a symbolic link at `path` is itself replaced by the rename.
  const std::filesystem::path target = options.user_file ? save_target(path) : path;
  const std::filesystem::path dir = folder_of(target);
  mode_t mode = options.mode >= 0 ? static_cast<mode_t>(options.mode) : 0666;
  bool set_mode = options.mode >= 0;
  if (options.user_file) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode))
        return failed(AtomicWriteOutcome::Stage::NotRegularFile, "not a regular file: " + target.string(), false);
      // A file without write permission is not replaced, even where the folder would allow it.
      if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        return failed(AtomicWriteOutcome::Stage::ReadOnly, "the file is read-only: " + target.string(), false);
      // An explicit mode wins over the old file's bits; only -1 takes them over.
      if (options.mode < 0) {
        mode = st.st_mode & 07777;
        set_mode = true;
      }
    }
  }
  remove_stale_temp_files(target);

  Fd f;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 8 && f.fd < 0; ++attempt) {
    temp = dir / (atomic_temp_prefix(target) + random_suffix());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return failed(AtomicWriteOutcome::Stage::CreateTemp, "cannot create temporary file", true);
    }
    // Locked before anything else; a sweep that removed the file in between makes us retry.
    struct stat mine, named;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      ::close(fd);
      // f.fd is still -1 here, so the loop goes on with a new random name, up to eight tries in
      // all.
      continue;
    }
    f.fd = fd;
  }
  if (f.fd < 0) return failed(AtomicWriteOutcome::Stage::CreateTemp, "cannot create temporary file", false);
  if (set_mode) ::fchmod(f.fd, mode);  // not subject to umask

  auto fail = [&](AtomicWriteOutcome::Stage stage, const char* what) {
    // Built before the unlink, which could overwrite the errno that explains the failure.
    AtomicWriteOutcome r = failed(stage, what, true);
    ::unlink(temp.c_str());
    return r;
  };

  // Gathered writes of what is left of the pieces; with a test hook, the first write takes half
  // of the first piece only, so the hook finds the temp file partly written.
  std::vector<std::string_view> left(pieces.begin(), pieces.end());
  // writev returns 0 for a batch of empty pieces, which the loop below would take for a failed
  // write.
  left.erase(std::remove_if(left.begin(), left.end(), [](std::string_view v) { return v.empty(); }), left.end());
  std::size_t next = 0;  // first piece not yet written whole
  bool hooked = false;
  std::vector<iovec> batch;
  while (next < left.size()) {
    batch.clear();
    if (!hooked && g_hook.load() && left[next].size() > 1) {
      batch.push_back({const_cast<char*>(left[next].data()), left[next].size() / 2});
    } else {
      for (std::size_t i = next; i < left.size() && batch.size() < IOV_MAX; ++i)
        batch.push_back({const_cast<char*>(left[i].data()), left[i].size()});
    }
    ssize_t n = ::writev(f.fd, batch.data(), static_cast<int>(batch.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // No batch is empty, so 0 bytes written means no progress. errno is not set in that case,
      // hence a reason is put there for the message.
      if (n == 0) errno = EIO;
      return fail(AtomicWriteOutcome::Stage::Write, "cannot write temporary file");
    }
    // A short write may end inside a piece. With pieces of 5 and 3 bytes and 6 written, the first
    // is passed, 1 byte remains, and the second piece shrinks to its last 2 bytes.
    auto written = static_cast<std::size_t>(n);
    while (next < left.size() && written >= left[next].size()) written -= left[next++].size();
    if (next < left.size()) left[next].remove_prefix(written);
    if (!hooked) {
      hooked = true;
      if (auto hook = g_hook.load()) hook(temp);
    }
  }
  if (::fsync(f.fd) != 0) return fail(AtomicWriteOutcome::Stage::Flush, "cannot flush temporary file");
  // Renamed while still locked: a sweep never takes a finished temp file for a stale one.
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return fail(AtomicWriteOutcome::Stage::Rename, "cannot replace file");
  // Make the rename itself durable.
  Fd d;
  // The target is already replaced by now, so a folder that cannot be opened or flushed does not
  // turn the write into a failure.
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
  return {};
}

}  // namespace kestrin
