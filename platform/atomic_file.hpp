#pragma once
// Whole-file reads and atomic whole-file writes: a temp file in the same folder, flushed to
// disk, then renamed over the target, so a crash or a full disk never leaves a half-written file.
//
// Every atomic writer of the program names its temp file ".NAME.tmp-<random>" beside its target
// and holds it locked (flock) from its creation to its rename. A writer killed in between leaves
// its temp file unlocked; the next write of the same target removes it (remove_stale_temp_files),
// while the temp files of writes still running stay, because they are locked.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrin {

struct WriteResult {
  bool ok = true;
  std::string error;  // human-readable reason when !ok
  explicit operator bool() const { return ok; }
};

// Reads the whole file; nullopt when it is missing or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

struct AtomicWriteOptions {
  // Permission bits for the new file (e.g. 0600); -1 keeps the process default (umask), or with
  // user_file the bits of the file it replaces.
  int mode = -1;
  // A file the user chose: a symbolic link is followed and its final target replaced (the link
  // stays), an existing file without write permission is refused, and the new file keeps the
  // permission bits of the one it replaces.
  bool user_file = false;
};

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view data,
                              const AtomicWriteOptions& options = {});

// The same write, telling where it failed, for callers that word the failure in their own terms.
struct AtomicWriteOutcome {
  enum class Stage { None, NotRegularFile, ReadOnly, CreateTemp, Write, Flush, Rename };
  WriteResult result;
  Stage stage = Stage::None;
  std::string system_reason;  // the system's own words for the failure (strerror), or empty
};
AtomicWriteOutcome write_file_atomic_detailed(const std::filesystem::path& path, std::string_view data,
                                              const AtomicWriteOptions& options = {});
// The same write of a file made of pieces, written one after another in this order (gathered
// writes: the pieces are not first copied into one buffer).
AtomicWriteOutcome write_file_atomic_detailed(const std::filesystem::path& path,
                                              std::span<const std::string_view> pieces,
                                              const AtomicWriteOptions& options = {});

// The file a save of `path` replaces: the end of a chain of symbolic links, else path itself.
std::filesystem::path save_target(const std::filesystem::path& path);
// The name prefix of the temp files of writes of `target` (".NAME.tmp-").
std::string atomic_temp_prefix(const std::filesystem::path& target);
// Removes temp files that earlier writes of `target` left behind (".NAME.tmp-*" beside it) and
// that no write holds locked any more.
void remove_stale_temp_files(const std::filesystem::path& target);

// Test hook: when set, called after the temp file was created and partly written; a test
// aborts the writer from there to prove the original survives.
using AtomicWriteHook = void (*)(const std::filesystem::path& temp_path);
void set_atomic_write_hook_for_tests(AtomicWriteHook hook);
// The hook set for tests (nullptr when none), for writers of their own that honour it too.
AtomicWriteHook atomic_write_hook_for_tests();

}  // namespace kestrin
