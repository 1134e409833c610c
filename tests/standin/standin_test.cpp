#include <gtest/gtest.h>

#include "platform/http_client.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;

TEST(StandIn, ServesVersionCheckAndRecordsRequests) {
  StandInProcess standin;
  auto r = http_send(HttpRequest::get(standin.base_url() + "/check_version"));
  ASSERT_TRUE(r.answered()) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("min_allowed_version"), std::string::npos);
  auto recorded = standin.requests("/check_version");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["method"], "GET");
}

TEST(StandIn, ScriptedAnswersComeFirstThenDefaults) {
  StandInProcess standin;
  standin.script("/check_version", {{{"status", 503}, {"body", "down"}}});
  EXPECT_EQ(http_send(HttpRequest::get(standin.base_url() + "/check_version")).status, 503);
  EXPECT_EQ(http_send(HttpRequest::get(standin.base_url() + "/check_version")).status, 200);
}

TEST(StandIn, UntrustedCertificateIsRefused) {
  StandInProcess::Options o;
  o.trust_ca = false;
  StandInProcess standin(o);
  auto r = http_send(HttpRequest::get(standin.base_url() + "/check_version"));
  // The failed TLS handshake leaves no HTTP status to compare, so the test looks at the kind of
  // failure.
  EXPECT_FALSE(r.answered());
  EXPECT_EQ(r.failure, HttpFailure::Tls) << r.error;
}
