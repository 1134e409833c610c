#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/module_loader.hpp"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

fs::path program_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A module file of the given name beside the test program, removed again at the end.
class ModuleFileBesideProgram {
 public:
  explicit ModuleFileBesideProgram(const std::string& name) : path_(program_folder() / ("lib" + name + "_module.so")) {}
  ~ModuleFileBesideProgram() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

TEST(ModuleLoader, AModuleBesideTheProgramIsLoadedOnceAndKeepsHandingOutTheSameTable) {
  const ModuleEntry first = load_module("kestrin_mp3");
  ASSERT_NE(first.table, nullptr) << first.error;
  const ModuleEntry again = load_module("kestrin_mp3");
  EXPECT_EQ(again.table, first.table);
  EXPECT_TRUE(again.error.empty());
}

TEST(ModuleLoader, AModuleThatCannotBeUsedIsReportedWithTheReasonEveryTimeItIsAskedFor) {
  const std::string tag = std::to_string(::getpid());
  // A file that is no shared object at all.
  const std::string junk = "kestrin_junk" + tag;
  ModuleFileBesideProgram junk_file(junk);
  { std::ofstream(junk_file.path(), std::ios::binary) << "not a module"; }
  // A real shared object, but not the module of that name (its entry function has another name).
  const std::string stranger = "kestrin_stranger" + tag;
  ModuleFileBesideProgram stranger_file(stranger);
  fs::copy_file(program_folder() / "libkestrin_pdf_module.so", stranger_file.path());

  struct Case {
    std::string name;
    std::string expected;  // a part of the reason
  };
  const Case cases[] = {
      {"kestrin_absent" + tag, "the program module libkestrin_absent" + tag + "_module.so is missing"},
      {junk, "cannot load " + junk_file.path().string()},
      {stranger, "has no entry " + stranger + "_module"},
  };
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      const void* table = module_table<void>(c.name, &error);
      EXPECT_EQ(table, nullptr) << c.name;
      EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
  }
}
