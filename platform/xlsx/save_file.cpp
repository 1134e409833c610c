// Reading a package file and writing one atomically: straight into a locked temp file beside the
// real file, flushed, then renamed over it (the program's one atomic writer, platform/atomic_file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {
namespace {

std::string errno_text() { return std::strerror(errno); }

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
    return Status::failure(ErrorCode::TooLarge, "파일이 너무 큽니다: " + path.string() + " (" +
                                                    size_text(std::uint64_t(st.st_size)) + ", 한도 " + size_text(max_bytes) + ")");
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
  return write_package(path, std::span<const std::string_view>(&data, 1));
}

Status write_package(const std::filesystem::path& path, std::span<const std::string_view> pieces) {
  // The one atomic writer of the program, as for a file the user chose: a link is written through,
  // a read-only file is refused, the replaced file's permission bits are kept.
  AtomicWriteOptions options;
  options.user_file = true;
  const AtomicWriteOutcome written = write_file_atomic_detailed(path, pieces, options);
  if (written.result) return {};
  const std::string reason = written.system_reason.empty() ? std::string() : ": " + written.system_reason;
  std::string why;
  switch (written.stage) {
    case AtomicWriteOutcome::Stage::NotRegularFile:
      why = "일반 파일이 아닙니다";
      break;
    case AtomicWriteOutcome::Stage::ReadOnly:
      why = "읽기 전용 파일입니다";
      break;
    case AtomicWriteOutcome::Stage::CreateTemp:
      why = "임시 파일을 만들 수 없습니다" + reason;
      break;
    case AtomicWriteOutcome::Stage::Write:
      why = "쓸 수 없습니다" + reason;
      break;
    case AtomicWriteOutcome::Stage::Flush:
      why = "디스크에 쓸 수 없습니다" + reason;
      break;
    case AtomicWriteOutcome::Stage::Rename:
      why = "파일을 바꿀 수 없습니다" + reason;
      break;
    case AtomicWriteOutcome::Stage::None:
      why = written.result.error;
      break;
  }
  return Status::failure(ErrorCode::Io, "파일을 저장할 수 없습니다: " + path.string() + " (" + why + ")");
}

}  // namespace kestrin::xlsx::detail
