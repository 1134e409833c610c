#pragma once
// Helpers every test folder uses.
#include <filesystem>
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

}  // namespace kestrin::test
