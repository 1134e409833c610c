#pragma once
// Whole-file reads and atomic whole-file writes: a temp file in the same folder, flushed to
// disk, then renamed over the target, so a crash or a full disk never leaves a half-written file.
#include <filesystem>
#include <optional>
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
  // Permission bits for the new file (e.g. 0600); -1 keeps the process default (umask).
  int mode = -1;
};

WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view data,
                              const AtomicWriteOptions& options = {});

// Test hook: when set, called after the temp file was created and partly written; a test
// aborts the writer from there to prove the original survives.
using AtomicWriteHook = void (*)(const std::filesystem::path& temp_path);
void set_atomic_write_hook_for_tests(AtomicWriteHook hook);
// The hook set for tests (nullptr when none), for writers of their own that honour it too.
AtomicWriteHook atomic_write_hook_for_tests();

}  // namespace kestrin
