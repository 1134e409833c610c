/*
 * Turns a plaintext into an authenticated, encrypted text token and back, using OpenSSL for AES,
 * HMAC and randomness and its own URL-safe base64 for the text form. A key text decodes to 32
 * bytes, which from_key splits into a signing half and an encryption half; both directions depend
 * on that split. Encryption enciphers first and then signs everything before the MAC, so
 * decryption checks the MAC before it deciphers. Failures while encrypting throw, while a bad key
 * or token gives nullopt.
 */
#include "platform/fernet.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace kestrin {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet: gives the 6-bit value, or -1 for any other character, '=' included, so
// padding must be stripped before this is called.
int decode_char(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

void random_bytes(unsigned char* out, int n) {
  if (RAND_bytes(out, n) != 1) throw std::runtime_error("secure random source failed");
}

std::string hmac_sha256(const unsigned char key[16], std::string_view data) {
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key, 16, reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  return std::string(reinterpret_cast<char*>(mac), len);
}

struct CipherCtx {
  EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};
}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Testing i + 2 against the size, rather than i against size - 2, keeps the unsigned arithmetic
  // from wrapping on inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain. One byte gives two characters and "==", two give three and "=": the
  // single byte "A" (0x41) becomes "QQ==".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // A last group of one character carries 6 bits, too few for a byte, so no encoder produces it;
  // groups of two or three characters yield one or two bytes.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int d = decode_char(c);
    if (d < 0) return std::nullopt;
    // Old bits shifted out at the top of acc do no harm, as fewer than 8 unread bits are pending.
    // For "QUI", values 16 and 20 make 1044, whose top 8 of 12 bits are 65 ('A'); 4 bits wait for
    // the 8 of 'I', which completes 66 ('B').
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string Fernet::generate_key() {
  unsigned char key[32];
  random_bytes(key, 32);
  return base64url_encode(std::string_view(reinterpret_cast<char*>(key), 32));
}

std::optional<Fernet> Fernet::from_key(std::string_view key_text) {
  // Surrounding white space (a trailing line end written by hand) is tolerated.
  while (!key_text.empty() && isspace(static_cast<unsigned char>(key_text.back()))) key_text.remove_suffix(1);
  while (!key_text.empty() && isspace(static_cast<unsigned char>(key_text.front()))) key_text.remove_prefix(1);
  // 32 bytes encode to exactly 43 characters and one '='. A 44-character text ending in "=="
  // passes here but decodes to 31 bytes, so the size test after decoding is needed too.
  if (key_text.size() != 44 || key_text.back() != '=') return std::nullopt;
  auto raw = base64url_decode(key_text);
  if (!raw || raw->size() != 32) return std::nullopt;
  Fernet f;
  // The signing half comes first; swapping the halves would make existing tokens fail their MAC
  // check.
  std::copy(raw->begin(), raw->begin() + 16, f.signing_key_);
  std::copy(raw->begin() + 16, raw->end(), f.encryption_key_);
  return f;
}

std::string Fernet::encrypt(std::string_view plaintext) const {
  // A fresh random IV for each call makes equal plaintexts give different tokens.
  unsigned char iv[16];
  random_bytes(iv, 16);
  return encrypt_with(plaintext, static_cast<uint64_t>(std::time(nullptr)), iv);
}

std::string Fernet::encrypt_with(std::string_view plaintext, uint64_t timestamp, const unsigned char iv[16]) const {
  CipherCtx ctx;
  // Padding adds 1 to 16 bytes, so one extra block is enough: 16 bytes of plaintext become 32 of
  // ciphertext, and an empty plaintext becomes 16.
  std::string cipher(plaintext.size() + 16, '\0');
  int len1 = 0, len2 = 0;
  if (!ctx.p || EVP_EncryptInit_ex(ctx.p, EVP_aes_128_cbc(), nullptr, encryption_key_, iv) != 1 ||
      EVP_EncryptUpdate(ctx.p, reinterpret_cast<unsigned char*>(cipher.data()), &len1,
                        reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.p, reinterpret_cast<unsigned char*>(cipher.data()) + len1, &len2) != 1)
    throw std::runtime_error("AES encryption failed");
  cipher.resize(static_cast<size_t>(len1 + len2));

  std::string token;
  token.reserve(1 + 8 + 16 + cipher.size() + 32);
  token += '\x80';
  // The timestamp is written as 8 bytes, most significant first, whatever the machine's byte
  // order.
  for (int shift = 56; shift >= 0; shift -= 8) token += static_cast<char>((timestamp >> shift) & 0xFF);
  token.append(reinterpret_cast<const char*>(iv), 16);
  token += cipher;
  // The MAC is computed before it is appended, so it covers version, timestamp, IV and ciphertext
  // but not itself.
  token += hmac_sha256(signing_key_, token);
  return base64url_encode(token);
}

std::optional<std::string> Fernet::decrypt(std::string_view token_text) const {
  auto raw = base64url_decode(token_text);
  // version + timestamp + IV + at least one block + HMAC
  if (!raw || raw->size() < 1 + 8 + 16 + 16 + 32) return std::nullopt;
  if (static_cast<unsigned char>((*raw)[0]) != 0x80) return std::nullopt;
  const size_t body_len = raw->size() - 32;
  // The 25 bytes are version, timestamp and IV; what follows them up to the MAC must be whole AES
  // blocks.
  if ((body_len - 25) % 16 != 0) return std::nullopt;
  const std::string expected = hmac_sha256(signing_key_, std::string_view(*raw).substr(0, body_len));
  // Compares in constant time, so the duration does not reveal how many leading bytes matched.
  // Deciphering starts only after this, which keeps padding errors from being observable on forged
  // tokens.
  if (CRYPTO_memcmp(expected.data(), raw->data() + body_len, 32) != 0) return std::nullopt;

  const auto* iv = reinterpret_cast<const unsigned char*>(raw->data() + 9);
  const auto* cipher = reinterpret_cast<const unsigned char*>(raw->data() + 25);
  const int cipher_len = static_cast<int>(body_len - 25);
  CipherCtx ctx;
  // The extra block is the room EVP_DecryptUpdate may ask for beyond its input length; the resize
  // below cuts the text to what was really written, without padding.
  std::string plain(static_cast<size_t>(cipher_len) + 16, '\0');
  int len1 = 0, len2 = 0;
  if (!ctx.p || EVP_DecryptInit_ex(ctx.p, EVP_aes_128_cbc(), nullptr, encryption_key_, iv) != 1 ||
      EVP_DecryptUpdate(ctx.p, reinterpret_cast<unsigned char*>(plain.data()), &len1, cipher, cipher_len) != 1 ||
      EVP_DecryptFinal_ex(ctx.p, reinterpret_cast<unsigned char*>(plain.data()) + len1, &len2) != 1)
    return std::nullopt;
  plain.resize(static_cast<size_t>(len1 + len2));
  return plain;
}

}  // namespace kestrin
