// Answers too big to hold: every body has a limit fitting its route, a body over it ends the
// transfer and reads as an unreadable answer, and memory stays small.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/http_client.hpp"
#include "platform/settings.hpp"
#include "shell/core/login_service.hpp"
#include "shell/core/version_check.hpp"
#include "standin_process.hpp"

using namespace kestrin;

namespace {
// The peak resident memory of this process, in MiB.
long peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}
}  // namespace

TEST(HttpLimits, OversizedAnswersTakeEachRoutesErrorPathWithinBoundedMemory) {
  test::StandInProcess standin;
  const std::string base = standin.base_url();
  for (const char* kind : {"endless", "big", "claims"}) {
    const std::string at = base + "/limits/" + kind;
    SCOPED_TRACE(kind);
    // The version check: an unreadable answer is "cannot check".
    EXPECT_EQ(check_app_version(at, "v2.0").outcome, VersionOutcome::Unreachable);
    // The login: no token.
    EXPECT_FALSE(login_to_wordpress(at, "user", "pw").has_value());
    // A generation route (the default limit): the body is dropped and flagged.
    HttpResponse r = http_send(HttpRequest::post_json(at + "/process_요약", "{}").body_limit(2u << 20));
    EXPECT_TRUE(r.answered());
    EXPECT_TRUE(r.body_too_large);
    EXPECT_TRUE(r.body.empty());
  }
  // A body within its limit arrives whole.
  HttpResponse whole = http_send(HttpRequest::get(base + "/limits/big").body_limit(kHttpJsonLimit));
  EXPECT_FALSE(whole.body_too_large);
  EXPECT_GT(whole.body.size(), 3u << 20);
  EXPECT_LT(peak_rss_mib(), 300) << "memory stays under a few hundred MB";
}

TEST(HttpLimits, OnlyHttpsIsSpokenAndNoOwnHeaderGoes) {
  test::StandInProcess standin;
  // The stand-in speaks TLS only, but the refusal comes before any connection.
  const std::string plain = "http://127.0.0.1:" + std::to_string(standin.port()) + "/check_version";
  HttpResponse r = http_send(HttpRequest::get(plain));
  EXPECT_FALSE(r.answered());
  EXPECT_TRUE(standin.requests("/check_version").empty());
  check_app_version(standin.base_url(), "v2.0");
  auto seen = standin.requests("/check_version");
  ASSERT_EQ(seen.size(), 1u);
  for (const auto& [name, value] : seen[0]["headers"].items())
    EXPECT_NE(name, "User-Agent") << "no header of the program's own";
}

TEST(HttpLimits, AnHttpAddressInTheSettingsStopsTheStart) {
  test::TempDir dir;
  struct Case {
    const char* what;
    const char* base;
    const char* shop;
    bool ok;
  };
  const Case cases[] = {
      {"both https", "https://api.example/", "https://shop.example", true},
      {"backend over http", "http://api.example", "https://shop.example", false},
      {"shop over http", "https://api.example", "HTTP://shop.example", false},
      {"no scheme", "api.example", "https://shop.example", false},
  };
  for (const auto& c : cases) {
    const auto file = dir / "kestrin-settings.json";
    std::ofstream(file) << nlohmann::json{{"base_url", c.base}, {"shop_base_url", c.shop}}.dump();
    SettingsLoad loaded = load_deployment_settings(file);
    EXPECT_EQ(loaded.settings.has_value(), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_NE(loaded.error.find("https://"), std::string::npos) << c.what << ": " << loaded.error;
    }
  }
}
