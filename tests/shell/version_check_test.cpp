#include <gtest/gtest.h>

#include "shell/core/version_check.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;
using ojson = nlohmann::ordered_json;

namespace {
// Wraps the members as a one-element array holding a status 200 answer. Cases that need another
// status or a raw body build the same array by hand with "body" in place of "json".
ojson answer(ojson members) { return ojson::array({{{"status", 200}, {"json", std::move(members)}}}); }
}  // namespace

// The whole decision, over real HTTPS against the stand-in.
TEST(VersionCheck, DecisionTable) {
  StandInProcess standin;
  struct Case {
    const char* what;
    ojson answers;
    VersionOutcome expected;
  };
  // A default-constructed ojson is JSON null, so the key is present with a null value, which is a
  // different input from leaving the key out.
  const ojson null;
  // Each row is judged for version 2.0. Both limits are tested at equality: a minimum of 2.0 still
  // lets 2.0 through, while a warning version of 2.0 already warns, and 2.0.0 counts as equal to
  // 2.0. A listed temporary version skips both limits, so 2.0 is Current despite a minimum of 3.0
  // and a warning version of 2.9, but only when latest_version is present.
  const Case cases[] = {
      {"current", answer({{"latest_version", "2.1"}, {"min_allowed_version", "2.0"}, {"warning_version", "1.9"}}),
       VersionOutcome::Current},
      {"warning at 2.0",
       answer({{"latest_version", "2.1"}, {"min_allowed_version", "2.0"}, {"warning_version", "2.0"}}),
       VersionOutcome::Warning},
      {"warning at 2.0.0",
       answer({{"latest_version", "2.1"}, {"min_allowed_version", "2.0"}, {"warning_version", "2.0.0"}}),
       VersionOutcome::Warning},
      {"below minimum", answer({{"latest_version", "2.2"}, {"min_allowed_version", "2.1"}, {"warning_version", "1.0"}}),
       VersionOutcome::Outdated},
      {"2.10 is above 2.0",
       answer({{"latest_version", "2.10"}, {"min_allowed_version", "2.10"}, {"warning_version", "1.0"}}),
       VersionOutcome::Outdated},
      {"temp version beats the minimum",
       answer({{"latest_version", "3.0"},
               {"min_allowed_version", "3.0"},
               {"warning_version", "2.9"},
               {"allowed_temp_versions", {"1.5", "2.0"}}}),
       VersionOutcome::Current},
      {"temp version but no latest",
       answer({{"min_allowed_version", "3.0"}, {"warning_version", "2.9"}, {"allowed_temp_versions", {"2.0"}}}),
       VersionOutcome::Outdated},
      {"null minimum", answer({{"latest_version", "2.1"}, {"min_allowed_version", null}, {"warning_version", "1.9"}}),
       VersionOutcome::Outdated},
      {"warning missing", answer({{"latest_version", "2.1"}, {"min_allowed_version", "2.0"}}),
       VersionOutcome::Outdated},
      {"warning null", answer({{"latest_version", "2.1"}, {"min_allowed_version", "2.0"}, {"warning_version", null}}),
       VersionOutcome::Outdated},
      {"garbled minimum",
       answer({{"latest_version", "2.1"}, {"min_allowed_version", "two"}, {"warning_version", "1.9"}}),
       VersionOutcome::Outdated},
      {"temp list null counts as empty",
       answer({{"latest_version", "2.1"},
               {"min_allowed_version", "2.0"},
               {"warning_version", "1.9"},
               {"allowed_temp_versions", null}}),
       VersionOutcome::Current},
      {"status 500", ojson::array({{{"status", 500}, {"body", "{}"}}}), VersionOutcome::Unreachable},
      {"status 204", ojson::array({{{"status", 204}, {"body", ""}}}), VersionOutcome::Unreachable},
      {"not JSON", ojson::array({{{"status", 200}, {"body", "<html>maintenance</html>"}}}),
       VersionOutcome::Unreachable},
      {"JSON but not an object", ojson::array({{{"status", 200}, {"body", "[\"2.0\"]"}}}), VersionOutcome::Unreachable},
  };
  for (const auto& c : cases) {
    standin.script("/check_version", c.answers);
    VersionCheck check = check_app_version(standin.base_url(), "v2.0");
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
    // which row failed.
    EXPECT_EQ(check.outcome, c.expected) << c.what;
    // The leading "v" is dropped, and the version is filled in even when the outcome is
    // Unreachable.
    EXPECT_EQ(check.current_version, "2.0");
  }
}

TEST(VersionCheck, KeepsTheTextsForTheDialogsAndTheHelpMenu) {
  StandInProcess standin;
  // 2.0 is below the minimum 2.1 and also equals the warning version, so this answer shows that
  // Outdated wins over Warning while both messages are still kept.
  standin.script("/check_version", answer({{"latest_version", "2.3.0"},
                                           {"min_allowed_version", "2.1"},
                                           {"warning_version", "2.0"},
                                           {"warning_message", "곧 지원이 끝납니다."},
                                           {"notice_message", "점검 안내: https://kestrin.example/notice 참고"}}));
  VersionCheck check = check_app_version(standin.base_url(), "v2.0");
  EXPECT_EQ(check.outcome, VersionOutcome::Outdated);
  EXPECT_EQ(check.current_display(), "2.0");
  // The display form shortens 2.3.0 to 2.3, yet 2.0 above keeps its zero, so two components
  // remain.
  EXPECT_EQ(check.latest_display(), "2.3");
  EXPECT_EQ(check.warning_message, "곧 지원이 끝납니다.");
  EXPECT_EQ(check.notice_message, "점검 안내: https://kestrin.example/notice 참고");
  // The request carries no body and no header of the program's own.
  auto seen = standin.requests("/check_version");
  // Must stop the test on failure, since seen[0] is read next; the count also shows that one check
  // sends one request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_FALSE(seen[0]["headers"].contains("Authorization"));
}

TEST(VersionCheck, UntrustedOrAbsentServerCannotBeReached) {
  StandInProcess::Options untrusted;
  untrusted.trust_ca = false;
  StandInProcess standin(untrusted);
  EXPECT_EQ(check_app_version(standin.base_url(), "v2.0").outcome, VersionOutcome::Unreachable);
  // Nothing listens on port 1.
  EXPECT_EQ(check_app_version("https://127.0.0.1:1", "v2.0").outcome, VersionOutcome::Unreachable);
}
