/*
 * Makes and checks HS256 JSON Web Tokens: three unpadded base64url parts joined by dots, the last
 * an HMAC-SHA256 over the first two exactly as written. Encoding serialises the claims, signs the
 * text and appends the MAC. Verification runs in a fixed order of shape, algorithm, signature and
 * then times, and stops at the first failure, so the error it reports is the earliest one. The
 * base64 itself comes from the Fernet code.
 */
#include "platform/jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

#include "platform/fernet.hpp"

namespace kestrin::jwt {
namespace {

std::string b64url_nopad(std::string_view bytes) {
  std::string s = base64url_encode(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// base64url_decode would accept padding, so it is refused here first, as is an empty part: "a..c"
// is malformed.
std::optional<std::string> b64url_strict(std::string_view text) {
  if (text.empty() || text.find('=') != std::string_view::npos) return std::nullopt;
  return base64url_decode(text);
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  std::string mac(reinterpret_cast<char*>(out), len);
  // OPENSSL_cleanse is used because a plain memset on a buffer about to go out of scope may be
  // optimised away.
  OPENSSL_cleanse(out, sizeof out);
  return mac;
}

const ojson& header_json() {
  // Built once, on first use, and safe to share between threads as it is const. The ordered JSON
  // type keeps "alg" before "typ", so each token starts with the same header text.
  static const ojson h = {{"alg", "HS256"}, {"typ", "JWT"}};
  return h;
}

// A number written with a fraction or exponent, such as 1.0, is stored as floating point and does
// not count.
bool whole_number(const ojson& j) { return j.is_number_integer() || j.is_number_unsigned(); }

}  // namespace

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string encode_hs256(const ojson& claims, std::string_view key) {
  // Non-ASCII is escaped, and ill-formed UTF-8 in a claim is replaced instead of making dump
  // throw.
  const std::string claims_text = claims.dump(-1, ' ', true, ojson::error_handler_t::replace);
  const std::string signing_input = b64url_nopad(header_json().dump()) + "." + b64url_nopad(claims_text);
  std::string mac = hmac_sha256(key, signing_input);
  std::string token = signing_input + "." + b64url_nopad(mac);
  OPENSSL_cleanse(mac.data(), mac.size());
  return token;
}

std::string make_speech_key_token(std::string_view subject, std::string_view key, std::int64_t iat) {
  // The token expires a fixed time after iat, not after the moment of the call, so a given iat,
  // subject and key yield the same token each time.
  ojson claims = {{"exp", iat + kSpeechTokenLifetimeSeconds}, {"iat", iat}, {"sub", std::string(subject)}};
  return encode_hs256(claims, key);
}

std::string make_speech_key_token(std::string_view subject, std::string_view key) {
  return make_speech_key_token(subject, key, unix_now());
}

const char* verify_error_name(VerifyError error) {
  switch (error) {
    case VerifyError::None:
      return "ok";
    case VerifyError::Malformed:
      return "malformed token";
    case VerifyError::Algorithm:
      return "algorithm not allowed";
    case VerifyError::Signature:
      return "signature mismatch";
    case VerifyError::Expired:
      return "token expired";
    case VerifyError::MissingClaim:
      return "exp or iat missing";
    case VerifyError::NotYetValid:
      return "token issued in the future";
  }
  return "unknown";
}

Verified verify_hs256(std::string_view token, std::string_view key, const VerifyOptions& options) {
  Verified v;
  const size_t d1 = token.find('.');
  if (d1 == std::string_view::npos) return v;
  const size_t d2 = token.find('.', d1 + 1);
  // Exactly two dots are required; a third makes the token malformed. The early returns leave
  // v.error at its initial value.
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return v;
  const auto header_text = b64url_strict(token.substr(0, d1));
  const auto claims_text = b64url_strict(token.substr(d1 + 1, d2 - d1 - 1));
  const auto signature = b64url_strict(token.substr(d2 + 1));
  if (!header_text || !claims_text || !signature) return v;
  ojson header = ojson::parse(*header_text, nullptr, false);
  ojson claims = ojson::parse(*claims_text, nullptr, false);
  if (header.is_discarded() || !header.is_object() || claims.is_discarded() || !claims.is_object()) return v;
  // Both are filled in before the signature is checked, so a caller can see them on a later
  // failure too and must look at error before relying on them.
  v.header = header;
  v.claims = claims;
  auto alg = header.find("alg");
  // Only the exact name HS256 passes, so a token cannot choose "none" or another algorithm for
  // itself.
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") {
    v.error = VerifyError::Algorithm;
    return v;
  }
  // Signs the received text, not a re-serialised copy, since other spacing or key order would
  // change the MAC. For "a.b.c", d2 is 3 and the signed part is "a.b".
  const std::string expected = hmac_sha256(key, token.substr(0, d2));
  // The length test must come first, as CRYPTO_memcmp reads expected.size() bytes from both sides.
  if (signature->size() != expected.size() || CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    v.error = VerifyError::Signature;
    return v;
  }
  if (options.require_exp_iat) {
    auto exp = claims.find("exp");
    auto iat = claims.find("iat");
    if (exp == claims.end() || iat == claims.end() || !whole_number(*exp) || !whole_number(*iat)) {
      v.error = VerifyError::MissingClaim;
      return v;
    }
    // A now of 0 in the options means the system clock; another value fixes the time.
    const std::int64_t now = options.now != 0 ? options.now : unix_now();
    // A token is already expired in the second exp names, and leeway does not extend it. Leeway
    // applies to iat below: with now 1000 and leeway 60, an iat of 1060 passes and 1061 does not.
    if (exp->get<std::int64_t>() <= now) {
      v.error = VerifyError::Expired;
      return v;
    }
    if (iat->get<std::int64_t>() > now + options.leeway) {
      v.error = VerifyError::NotYetValid;
      return v;
    }
  }
  v.error = VerifyError::None;
  return v;
}

}  // namespace kestrin::jwt
