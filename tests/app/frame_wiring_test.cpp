// The main frame assembled with every subsystem's installer, as the program starts it: every
// opener the sources call by name is installed, so no button or menu of the program ends in the
// registry's "next version" line.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <set>
#include <string>

#include "app/frame_installers.hpp"
#include "generation/selection/selection_keys.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "intake/ui/load_windows.hpp"
#include "options/mocktest_composer.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/openers.hpp"
#include "shell_fixture.hpp"
#include "test_support.hpp"

namespace kestrin::test {
namespace {

QString wiring_read_source(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// The names the opener registry header declares.
std::set<std::string> names_in_openers_header() {
  std::set<std::string> names;
  const QString text = wiring_read_source(QString::fromStdString((source_dir() / "shell/ui/openers.hpp").string()));
  static const QRegularExpression declared(QStringLiteral(R"re(constexpr const char\* k\w+ = "([^"]+)")re"));
  for (auto it = declared.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1).toStdString());
  return names;
}

// The names the program's sources pass as literals to the registry or to its two callers.
std::set<std::string> literal_names_in_sources() {
  std::set<std::string> names;
  static const QRegularExpression called(
      QStringLiteral(R"re((?:call_opener|run_opener|openers\.open)\(\s*"([^"]+)")re"));
  for (const char* folder : {"shell", "generation", "editor", "export", "options", "intake"}) {
    QDirIterator files(QString::fromStdString((source_dir() / folder).string()), {"*.cpp", "*.hpp"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString text = wiring_read_source(files.next());
      for (auto it = called.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1).toStdString());
    }
  }
  return names;
}

class FrameWiring : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainApp::frame_installers() = every_frame_installer();
    MainWindowFixture::SetUp();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    MainApp::frame_installers().clear();
  }
};

TEST_F(FrameWiring, EveryOpenerTheProgramCallsIsInstalled) {
  ASSERT_NE(frame, nullptr);
  std::set<std::string> called = names_in_openers_header();
  ASSERT_GE(called.size(), 20u) << "the registry header's names were not found";
  const std::set<std::string> literals = literal_names_in_sources();
  // The scan must see the names windows call as literals, or it proves nothing.
  for (const char* name : {"동형문제_option", "update_prompt", "open_question_count_popup"})
    EXPECT_TRUE(literals.count(name)) << "the source scan missed " << name;
  called.insert(literals.begin(), literals.end());
  // The option buttons of the make-questions window, one per type that has options.
  for (const std::string& type : 문제rows_with_options()) called.insert(option_opener_name(type));
  // The option buttons of the manual mock-test composer's rows.
  for (const std::string& type : 실모rows())
    if (options::row_option_for(type) != options::RowOption::None) called.insert(options::option_opener_for(type));
  // The loaders, reached from "Load from", and the manual mock-test launch.
  called.insert({intake::kPastQuestionLoader, intake::kVariantSetLoader, kProcessManualMocktestOpener,
                 opener::kManualMockTest, opener::kManualMockTestComposer});

  std::string missing;
  for (const std::string& name : called)
    if (!frame->openers.contains(name)) missing += " " + name;
  EXPECT_EQ(missing, "") << "called but not installed:" << missing;

  // "출제 시작" hands the selection to the run through this hook; unset it only logs the "next version" line.
  MakeQuestions* make_questions = MakeQuestions::of(*frame);
  ASSERT_NE(make_questions, nullptr);
  EXPECT_TRUE(static_cast<bool>(make_questions->start_run));
}

}  // namespace
}  // namespace kestrin::test
