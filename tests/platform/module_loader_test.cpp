#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/module_loader.hpp"
#include "tests/support/test_support.hpp"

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

// Whoever may write a module or its folder may run code with the teacher's rights: such a module
// is refused, with the reason, and the feature then fails as it does without its module.
TEST(ModuleLoader, AModuleThatAnotherUserCouldHaveWrittenIsRefused) {
  const std::string name = "kestrin_loose" + std::to_string(::getpid());
  ModuleFileBesideProgram file(name);
  fs::copy_file(program_folder() / "libkestrin_pdf_module.so", file.path());
  struct Case {
    mode_t mode;
    const char* expected;  // a part of the reason
  };
  // A loadable file is another module's, so once it is loaded it reports the wrong entry.
  const Case cases[] = {{0664, "is writable by group or others"},
                        {0646, "is writable by group or others"},
                        {0755, "has no entry"}};
  for (const Case& c : cases) {
    ::chmod(file.path().c_str(), c.mode);
    std::string error;
    EXPECT_EQ(module_table<void>(name, &error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << std::oct << c.mode << ": " << error;
  }
  if (::geteuid() == 0) {  // only root can give a file away
    const std::string other = "kestrin_given" + std::to_string(::getpid());
    ModuleFileBesideProgram given(other);
    fs::copy_file(program_folder() / "libkestrin_pdf_module.so", given.path());
    ASSERT_EQ(::chown(given.path().c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_EQ(module_table<void>(other, &error), nullptr);
    EXPECT_NE(error.find("is owned by another user"), std::string::npos) << error;
  }
}

TEST(ModuleLoader, AModuleInOrLinkedThroughAFolderOthersCanWriteIsRefused) {
  test::TempDir dir;
  const fs::path open_folder = dir / "open", own_folder = dir / "own";
  fs::create_directories(open_folder);
  fs::create_directories(own_folder);
  ::chmod(open_folder.c_str(), 0777);
  ::chmod(own_folder.c_str(), 0755);
  for (const fs::path& folder : {open_folder, own_folder}) {
    std::ofstream(folder / "libkestrin_x_module.so") << "module";
    ::chmod((folder / "libkestrin_x_module.so").c_str(), 0644);
  }
  fs::create_symlink(open_folder / "libkestrin_x_module.so", own_folder / "libkestrin_link_module.so");
  fs::create_symlink(own_folder / "libkestrin_x_module.so", open_folder / "libkestrin_link_module.so");
  for (const fs::path& refused : {open_folder / "libkestrin_x_module.so", own_folder / "libkestrin_link_module.so",
                                  open_folder / "libkestrin_link_module.so"})
    EXPECT_NE(module_file_refusal(refused).find("is writable by group or others"), std::string::npos) << refused;
  EXPECT_EQ(module_file_refusal(own_folder / "libkestrin_x_module.so"), "");
}

// A program copied without its modules finds none: it never looks in the folder it was built in.
TEST(ModuleLoader, AProgramCopiedElsewhereDoesNotLoadTheModulesOfTheFolderItWasBuiltIn) {
  test::TempDir dir;
  const fs::path copy = dir / "copied_tests";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  const auto run =
      test::run_command({copy.string(), "--gtest_filter=ModuleLoader.AModuleBesideTheProgramIsLoaded*"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.out.find("libkestrin_mp3_module.so is missing (looked in " + dir.path().string() + ")"),
            std::string::npos)
      << run.out;
}
