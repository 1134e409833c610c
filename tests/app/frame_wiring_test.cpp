// The main frame assembled with every subsystem's installer, as the program starts it: every
// opener the sources call by name is installed, so no button or menu of the program ends in the
// registry's "next version" line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/frame_installers.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "opener_names.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"

namespace kestrin::test {
namespace {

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
  ASSERT_GE(names_in_openers_header().size(), 20u) << "the registry header's names were not found";
  const std::set<std::string> literals = literal_opener_names_in_sources();
  // The scan must see the names windows call as literals, or it proves nothing.
  for (const char* name : {"동형문제_option", "update_prompt", "open_question_count_popup"})
    EXPECT_TRUE(literals.count(name)) << "the source scan missed " << name;
  const std::set<std::string> called = every_called_opener_name();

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
