#pragma once
// Fernet tokens (version 0x80): AES-128-CBC with PKCS#7 padding, authenticated by HMAC-SHA256,
// as URL-safe base64. Tokens are deciphered without an age limit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class Fernet {
 public:
  // Makes a fresh key (32 bytes from the secure random source) as its 44-character text.
  static std::string generate_key();
  // nullopt when `key_text` is not the URL-safe base64 of exactly 32 bytes.
  static std::optional<Fernet> from_key(std::string_view key_text);

  std::string encrypt(std::string_view plaintext) const;
  // Fixed time and IV, for reproducing published vectors in tests.
  std::string encrypt_with(std::string_view plaintext, uint64_t timestamp, const unsigned char iv[16]) const;
  // nullopt for a token made with another key, damaged, or not a Fernet token at all.
  std::optional<std::string> decrypt(std::string_view token) const;

 private:
  unsigned char signing_key_[16]{};
  unsigned char encryption_key_[16]{};
};

std::string base64url_encode(std::string_view bytes);
// Accepts URL-safe base64 with or without padding; nullopt on any other character or bad length.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace kestrin
