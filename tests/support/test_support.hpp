#pragma once
// Helpers every test folder uses.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

// A fresh folder under /tmp, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path source_dir();
std::filesystem::path test_data_dir();

struct CommandResult {
  int exit_code = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};
// Runs argv (no shell), feeding `input` on stdin.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = {});

// Debian's own Python, where the test oracles (openpyxl, python-docx, cryptography, jwt) live.
inline constexpr const char* kSystemPython = "/usr/bin/python3";
// Runs a Python script with arguments under the system Python.
CommandResult run_python(const std::string& script, const std::vector<std::string>& args = {},
                         const std::string& input = {});

// A LibreOffice conversion for any test (xlsx -> csv, docx -> pdf, ...): `filter` is what follows
// --convert-to ("csv", "pdf", "csv:Text - txt - csv (StarCalc):44,34,76"). Each run gets a profile
// of its own and a time limit; when LibreOffice ends without writing the output (as it may on the
// first start after installation) the conversion is tried once more with a fresh profile.
struct Conversion {
  std::filesystem::path output;  // the converted file; empty when none was written
  CommandResult last_run;        // the last soffice run (exit code, messages)
  bool ok() const { return !output.empty(); }
};
Conversion libreoffice_convert(const std::filesystem::path& file, const std::string& filter,
                               const std::filesystem::path& out_dir, int time_limit_seconds = 180);

// The wait status of the child process `child` once it ended, within `limit`; none when it still
// runs then (it is then killed with SIGKILL and reaped, so a failed test leaves nothing running).
std::optional<int> wait_for_exit(pid_t child, std::chrono::seconds limit);

// A file's bytes, or "<missing>" when it cannot be read (for comparisons in tests).
std::string read_or_missing(const std::filesystem::path& path);

}  // namespace kestrin::test
