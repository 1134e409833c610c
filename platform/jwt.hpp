#pragma once
// JSON Web Tokens signed with HS256 (HMAC-SHA256): compact form, base64url without padding.
// Only HS256 is made and only HS256 is accepted; a token naming any other algorithm ("none"
// included) is refused. Tokens and keys are secrets: nothing here logs or stores them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrin::jwt {

using ojson = nlohmann::ordered_json;

// header.claims.signature, with the header {"alg":"HS256","typ":"JWT"} and the claims as given
// (compact JSON, fields in their order, non-ASCII as \u escapes: the form PyJWT makes).
std::string encode_hs256(const ojson& claims, std::string_view key);

// The speech-key token: claims {"exp": iat + 3600, "iat": iat, "sub": subject}, times in whole
// seconds since the Unix epoch.
inline constexpr std::int64_t kSpeechTokenLifetimeSeconds = 3600;
std::string make_speech_key_token(std::string_view subject, std::string_view key, std::int64_t iat);
// The same at the current time.
std::string make_speech_key_token(std::string_view subject, std::string_view key);

std::int64_t unix_now();

enum class VerifyError {
  None,
  Malformed,     // not three base64url parts, header or claims not a JSON object
  Algorithm,     // header alg is not HS256
  Signature,     // the signature does not match the key
  Expired,       // exp is at or before now
  MissingClaim,  // exp or iat missing or not a whole number
  NotYetValid,   // iat lies in the future beyond the allowed leeway
};
const char* verify_error_name(VerifyError error);

struct Verified {
  VerifyError error = VerifyError::Malformed;
  ojson header;
  ojson claims;
  bool ok() const { return error == VerifyError::None; }
};

struct VerifyOptions {
  std::int64_t now = 0;      // 0: the current time
  std::int64_t leeway = 60;  // seconds of clock difference tolerated for iat
  bool require_exp_iat = true;
};

// Checks form, algorithm, signature (in constant time) and, when asked, exp and iat.
Verified verify_hs256(std::string_view token, std::string_view key, const VerifyOptions& options = {});

}  // namespace kestrin::jwt
