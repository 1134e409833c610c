#include <gtest/gtest.h>

#include "platform/audio/mp3.hpp"
#include "platform/http_client.hpp"
#include "platform/jwt.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;
using ojson = nlohmann::ordered_json;

namespace {
constexpr const char* kSigningKey = "speech-signing-key-for-tests";

StandInProcess::Options with_key() {
  StandInProcess::Options o;
  o.config = {{"speech_signing_key", kSigningKey}};
  return o;
}

HttpResponse get_key(const StandInProcess& s, const std::string& token) {
  return http_send(HttpRequest::get(s.base_url() + "/get_openai_key").bearer(token));
}

HttpResponse speak(const StandInProcess& s, const std::string& key, const ojson& body) {
  return http_send(HttpRequest::post_json(s.base_url() + "/speech/v1/audio/speech", body.dump()).bearer(key));
}
}  // namespace

TEST(SpeechStandIn, HandsOutTheKeyOnlyForAValidSignedToken) {
  StandInProcess s(with_key());
  // One clock reading serves all the tokens below, so their issue and expiry times differ only by
  // the offsets written in the cases.
  const std::int64_t now = jwt::unix_now();
  auto ok = get_key(s, jwt::make_speech_key_token("user-token", kSigningKey, now));
  ASSERT_EQ(ok.status, 200) << ok.body;
  const std::string key = ojson::parse(ok.body).at("api_key");
  // The search for the key in the refusals below relies on this: an empty string is found at
  // position 0 of any body.
  EXPECT_FALSE(key.empty());

  struct Case {
    const char* what;
    std::string token;
    long status;
  };
  const Case cases[] = {
      {"wrong signing key", jwt::make_speech_key_token("user-token", "not-the-key", now), 401},
      {"expired", jwt::make_speech_key_token("user-token", kSigningKey, now - 4000), 403},
      {"garbage", "abc.def.ghi", 401},
      {"no token", "", 401},
      {"lifetime longer than an hour",
       jwt::encode_hs256(ojson{{"exp", now + 86400}, {"iat", now}, {"sub", "u"}}, kSigningKey), 401},
      {"no sub", jwt::encode_hs256(ojson{{"exp", now + 3600}, {"iat", now}}, kSigningKey), 401},
  };
  for (const auto& c : cases) {
    // The case without a token sends no bearer at all, which get_key() cannot do since it sets one
    // even for an empty string.
    auto r = c.token.empty() ? http_send(HttpRequest::get(s.base_url() + "/get_openai_key")) : get_key(s, c.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(r.body.find(key), std::string::npos) << c.what;
  }
}

TEST(SpeechStandIn, SpeechRouteChecksTheRequestAndAnswersMp3ThatFollowsTheTextLength) {
  StandInProcess s(with_key());
  auto k = get_key(s, jwt::make_speech_key_token("user-token", kSigningKey));
  ASSERT_EQ(k.status, 200);
  const std::string key = ojson::parse(k.body).at("api_key");

  auto short_text = speak(s, key, {{"model", "tts-1-hd"}, {"input", "Hello."}, {"voice", "nova"}});
  ASSERT_EQ(short_text.status, 200) << short_text.body;
  auto long_text = speak(s, key, {{"model", "tts-1-hd"}, {"input", std::string(100, 'a')}, {"voice", "alloy"}});
  ASSERT_EQ(long_text.status, 200);
  auto a = audio::probe_mp3(short_text.body), b = audio::probe_mp3(long_text.body);
  ASSERT_TRUE(a && b);
  // "Hello." has 6 characters, and 6 x 20 ms = 120 ms falls below the floor, so 0.2 s x 24,000 =
  // 4,800 frames are expected. The 100 characters below give 2 s, or 48,000 frames.
  EXPECT_EQ(a->frames, 24000 / 5) << "at least 0.2 s";
  EXPECT_EQ(b->frames, 24000 * 2) << "20 ms per character";

  std::string max_korean;
  for (int i = 0; i < 4096; ++i) max_korean += "가";  // 12,288 bytes, 4096 code points
  struct Case {
    const char* what;
    std::string key;
    ojson body;
    long status;
  };
  // The first two cases sit on either side of the length limit, which counts code points: 12,288
  // bytes pass, while one more ASCII letter is refused.
  const Case cases[] = {
      {"4096 Korean characters", key, {{"model", "tts-1-hd"}, {"input", max_korean}, {"voice", "shimmer"}}, 200},
      {"4097 characters", key, {{"model", "tts-1-hd"}, {"input", max_korean + "a"}, {"voice", "shimmer"}}, 400},
      {"other model", key, {{"model", "tts-1"}, {"input", "x"}, {"voice", "echo"}}, 400},
      {"unknown voice", key, {{"model", "tts-1-hd"}, {"input", "x"}, {"voice", "Alloy"}}, 400},
      {"no input", key, {{"model", "tts-1-hd"}, {"voice", "onyx"}}, 400},
      {"wrong key", "sk-other", {{"model", "tts-1-hd"}, {"input", "x"}, {"voice", "fable"}}, 401},
      {"no key", "", {{"model", "tts-1-hd"}, {"input", "x"}, {"voice", "fable"}}, 401},
  };
  for (const auto& c : cases) {
    auto r = speak(s, c.key, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.substr(0, 200);
  }
  // The two successful calls above plus the seven cases make 9, refused ones included; get_key()
  // uses another path and does not count.
  EXPECT_EQ(s.requests("/speech/v1/audio/speech").size(), 2u + std::size(cases)) << "every request is recorded";
}

TEST(SpeechStandIn, ConfiguredKeyAndScriptedFailures) {
  auto o = with_key();
  o.config["speech_api_key"] = "sk-fixed-for-test";
  StandInProcess s(o);
  auto k = get_key(s, jwt::make_speech_key_token("u", kSigningKey));
  EXPECT_EQ(ojson::parse(k.body).at("api_key"), "sk-fixed-for-test");
  // One scripted answer covers one request: the first call gets the 500, and the same call
  // repeated gets the normal 200.
  s.script("/speech/v1/audio/speech", {{{"status", 500}, {"json", {{"error", {{"message", "overloaded"}}}}}}});
  const ojson body = {{"model", "tts-1-hd"}, {"input", "x"}, {"voice", "alloy"}};
  EXPECT_EQ(speak(s, "sk-fixed-for-test", body).status, 500);
  EXPECT_EQ(speak(s, "sk-fixed-for-test", body).status, 200);
}
