// What a start of the program maps: the libraries that only some features need are loaded with
// their module on first use, never at start (the start-up time depends on it).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <string>

namespace {

// The shared libraries the dynamic loader maps for the program before main(), as ldd lists them.
std::string startup_libraries_of(const std::filesystem::path& program) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(program.string()), {});
  if (!p.waitForFinished(30000)) return {};
  return p.readAllStandardOutput().toStdString();
}

}  // namespace

TEST(ProgramStart, TheProgramStartsWithoutMappingAnyLibraryThatOnlyAFeatureNeeds) {
  const std::filesystem::path program = std::filesystem::path(KESTRIN_PROGRAM_DIR) / "kestrin";
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  const std::string listed = startup_libraries_of(program);
  ASSERT_NE(listed.find("libQt6Widgets"), std::string::npos) << "no library list: " << listed;
  for (const char* feature_library : {"libSDL2", "libpoppler", "libcurl", "libsndfile", "libhunspell"})
    EXPECT_EQ(listed.find(feature_library), std::string::npos) << feature_library << " in\n" << listed;
}
