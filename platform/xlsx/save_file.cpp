// Reading a package file and writing one atomically: straight into a locked temp file beside the
// real file, flushed, then renamed over it; stale temp files of killed saves are removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {
namespace {

std::string errno_text() { return std::strerror(errno); }

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint64_t v = rng(), i = 0; i < 16; ++i, v >>= 4) out.push_back(digits[v & 15]);
  return out;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Status read_file(const std::filesystem::path& path, std::uint64_t max_bytes, std::string& out) {
  out.clear();
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0)
    return Status::failure(ErrorCode::Io, "파일을 읽을 수 없습니다: " + path.string() + " (" + errno_text() + ")");
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return Status::failure(ErrorCode::Io, "파일을 읽을 수 없습니다: " + path.string());
  if (S_ISDIR(st.st_mode))
    return Status::failure(ErrorCode::NotXlsx, "올바른 xlsx 파일이 아닙니다 (폴더입니다): " + path.string());
  if (std::uint64_t(st.st_size) > max_bytes)
    return Status::failure(ErrorCode::TooLarge, "파일이 너무 큽니다: " + path.string());
  out.resize(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(f.fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();
      return Status::failure(ErrorCode::Io, "파일을 읽을 수 없습니다: " + path.string() + " (" + errno_text() + ")");
    }
    if (n == 0) {  // the file shrank while it was read
      out.resize(done);
      break;
    }
    done += std::size_t(n);
  }
  return {};
}

Status write_package(const std::filesystem::path& path, std::string_view data) {
  const std::filesystem::path target = save_target(path);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  auto failure = [&](const std::string& why) {
    return Status::failure(ErrorCode::Io, "파일을 저장할 수 없습니다: " + path.string() + " (" + why + ")");
  };
  mode_t mode = 0666;
  bool keep_mode = false;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return failure("일반 파일이 아닙니다");
    // A file without write permission is not replaced, even where the folder would allow it.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return failure("읽기 전용 파일입니다");
    mode = st.st_mode & 07777;
    keep_mode = true;
  }
  remove_stale_temp_files(target);

  Fd f;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 8 && f.fd < 0; ++attempt) {
    temp = dir / (atomic_temp_prefix(target) + random_suffix());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return failure("임시 파일을 만들 수 없습니다: " + errno_text());
    }
    // Locked before anything else; a cleaner that removed the file in between makes us retry.
    struct stat mine, named;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    f.fd = fd;
  }
  if (f.fd < 0) return failure("임시 파일을 만들 수 없습니다");
  auto fail = [&](const std::string& why) {
    ::unlink(temp.c_str());
    return failure(why);
  };
  if (keep_mode) ::fchmod(f.fd, mode);

  const char* p = data.data();
  std::size_t left = data.size();
  const AtomicWriteHook hook = atomic_write_hook_for_tests();
  bool hooked = false;
  while (left > 0) {
    std::size_t chunk = (!hooked && hook && left > 1) ? left / 2 : left;
    ssize_t n = ::write(f.fd, p, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("쓸 수 없습니다: " + errno_text());
    }
    p += n;
    left -= std::size_t(n);
    if (!hooked) {
      hooked = true;
      if (hook) hook(temp);
    }
  }
  if (::fsync(f.fd) != 0) return fail("디스크에 쓸 수 없습니다: " + errno_text());
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("파일을 바꿀 수 없습니다: " + errno_text());
  // Make the rename itself durable.
  Fd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
  return {};
}

}  // namespace kestrin::xlsx::detail
