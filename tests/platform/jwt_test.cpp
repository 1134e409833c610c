/*
 * Checks the HS256 tokens that make_speech_key_token builds and the reasons verify_hs256 gives for
 * refusing others. Tokens are taken apart by decode_part, independently of the verifier, and put
 * together by forge, which can pair any header and claims with any signature. The time is passed
 * in to both making and verifying, so the expiry tests do not depend on the clock. The last test
 * hands a token to PyJWT and compares the two libraries' results.
 */
#include <gtest/gtest.h>

#include "platform/fernet.hpp"
#include "platform/jwt.hpp"
#include "test_support.hpp"

using namespace kestrin;
using jwt::ojson;

namespace {
constexpr const char* kKey = "k3y-of-twenty-chars!";
constexpr std::int64_t kIat = 1700000000;

// Returns part `index` of a token as JSON: 0 is the header, 1 the claims. Each loop turn moves
// start past one more dot, and the last part runs to the end of the text. The part must exist,
// because a failed find gives npos and npos + 1 wraps to 0, the first part again. Text that is not
// base64 gives a null value; decoded text that is not JSON throws.
ojson decode_part(const std::string& token, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
  const size_t end = token.find('.', start);
  auto raw = base64url_decode(token.substr(start, end == std::string::npos ? std::string::npos : end - start));
  return raw ? ojson::parse(*raw) : ojson();
}

// A token with the given header and claims, signed with `key` (for forged forms).
std::string forge(const std::string& header, const std::string& claims, const std::string& signature) {
  // JWT parts carry no '=' padding, so it is removed here; otherwise a forged token could be
  // refused for its form before the check under test is reached.
  auto nopad = [](std::string s) {
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
  };
  return nopad(base64url_encode(header)) + "." + nopad(base64url_encode(claims)) + "." + signature;
}
}  // namespace

TEST(Jwt, SpeechKeyTokenHasTheHeaderClaimsAndUnpaddedForm) {
  const std::string token = jwt::make_speech_key_token("standin.user-token", kKey, kIat);
  // The subject holds a dot itself, but base64url has none, so the two dots are the separators
  // between the three parts.
  EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
  EXPECT_EQ(token.find('='), std::string::npos);
  EXPECT_EQ(token.find('+'), std::string::npos);
  EXPECT_EQ(token.find('/'), std::string::npos);
  // Comparing the dumped text also fixes the order of the header's keys.
  EXPECT_EQ(decode_part(token, 0).dump(), R"({"alg":"HS256","typ":"JWT"})");
  const ojson claims = decode_part(token, 1);
  EXPECT_EQ(claims["iat"], kIat);
  EXPECT_EQ(claims["exp"], kIat + 3600);
  EXPECT_EQ(claims["sub"], "standin.user-token");

  auto v = jwt::verify_hs256(token, kKey, {.now = kIat + 10});
  ASSERT_TRUE(v.ok()) << jwt::verify_error_name(v.error);
  EXPECT_EQ(v.claims, claims);
}

TEST(Jwt, VerifyRefusesForgedExpiredAndMalformedTokens) {
  const std::string good = jwt::make_speech_key_token("sub", kKey, kIat);
  const std::string signature = good.substr(good.rfind('.') + 1);
  const std::string claims = R"({"exp":1700003600,"iat":1700000000,"sub":"sub"})";
  struct Case {
    const char* what;
    std::string token;
    std::int64_t now;
    jwt::VerifyError expected;
  };
  // The expected errors also fix the order of the checks. Claims that are not JSON give Malformed
  // and a foreign algorithm gives Algorithm, although the signature matches in neither row, so
  // both come before the signature check. The rows about exp are signed with the right key to get
  // past that check; an exp that is not a number counts as missing.
  const Case cases[] = {
      {"wrong key", jwt::make_speech_key_token("sub", "another-key-entirely", kIat), kIat, jwt::VerifyError::Signature},
      {"claims changed",
       forge(R"({"alg":"HS256","typ":"JWT"})", R"({"exp":1900003600,"iat":1700000000,"sub":"sub"})", signature), kIat,
       jwt::VerifyError::Signature},
      {"alg none", forge(R"({"alg":"none","typ":"JWT"})", claims, ""), kIat, jwt::VerifyError::Malformed},
      {"alg none with signature", forge(R"({"alg":"none","typ":"JWT"})", claims, signature), kIat,
       jwt::VerifyError::Algorithm},
      {"alg HS512", forge(R"({"alg":"HS512","typ":"JWT"})", claims, signature), kIat, jwt::VerifyError::Algorithm},
      {"expired exactly at exp", good, kIat + 3600, jwt::VerifyError::Expired},
      {"expired later", good, kIat + 7200, jwt::VerifyError::Expired},
      {"issued in the future", good, kIat - 3000, jwt::VerifyError::NotYetValid},
      {"no exp", jwt::encode_hs256(ojson{{"iat", kIat}, {"sub", "s"}}, kKey), kIat, jwt::VerifyError::MissingClaim},
      {"exp as text", jwt::encode_hs256(ojson{{"exp", "never"}, {"iat", kIat}}, kKey), kIat,
       jwt::VerifyError::MissingClaim},
      {"two parts", good.substr(0, good.rfind('.')), kIat, jwt::VerifyError::Malformed},
      {"four parts", good + ".x", kIat, jwt::VerifyError::Malformed},
      {"padded signature", good + "=", kIat, jwt::VerifyError::Malformed},
      {"claims not JSON", forge(R"({"alg":"HS256","typ":"JWT"})", "not json", signature), kIat,
       jwt::VerifyError::Malformed},
      {"empty", "", kIat, jwt::VerifyError::Malformed},
  };
  for (const auto& c : cases) {
    auto v = jwt::verify_hs256(c.token, kKey, {.now = c.now});
    EXPECT_EQ(v.error, c.expected) << c.what << ": " << jwt::verify_error_name(v.error);
  }
  // One second before exp is still accepted and exp itself is not, so a token is valid while now <
  // exp.
  EXPECT_TRUE(jwt::verify_hs256(good, kKey, {.now = kIat + 3599}).ok());
}

TEST(Jwt, DebiansPyJwtAcceptsOurTokenAndMakesTheSameOne) {
  // PyJWT checks exp against the real clock, so the fixed kIat would be refused as expired.
  const std::int64_t iat = jwt::unix_now();
  const std::string token = jwt::make_speech_key_token("토큰-sub.1", kKey, iat);
  // Only InvalidSignatureError is caught for the wrong key. Any other refusal ends the script with
  // an error and shows up as a nonzero exit code.
  const char* script = R"(
import sys, json, jwt
token, key, iat = sys.argv[1], sys.argv[2], int(sys.argv[3])
claims = jwt.decode(token, key, algorithms=["HS256"], options={"require": ["exp", "iat", "sub"]})
header = jwt.get_unverified_header(token)
again = jwt.encode({"exp": iat + 3600, "iat": iat, "sub": claims["sub"]}, key, algorithm="HS256")
try:
    jwt.decode(token, key + "x", algorithms=["HS256"])
    wrong = "accepted"
except jwt.InvalidSignatureError:
    wrong = "refused"
print(json.dumps({"claims": claims, "header": header, "same": again == token, "wrong_key": wrong}))
)";
  auto r = test::run_python(script, {token, kKey, std::to_string(iat)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const ojson out = ojson::parse(r.out);
  EXPECT_EQ(out["header"]["alg"], "HS256");
  EXPECT_EQ(out["header"]["typ"], "JWT");
  EXPECT_EQ(out["claims"]["sub"], "토큰-sub.1");
  EXPECT_EQ(out["claims"]["exp"].get<std::int64_t>() - out["claims"]["iat"].get<std::int64_t>(), 3600);
  EXPECT_EQ(out["claims"]["iat"], iat);
  EXPECT_TRUE(out["same"].get<bool>()) << "byte-identical to PyJWT's own token";
  EXPECT_EQ(out["wrong_key"], "refused");
}
