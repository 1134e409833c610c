/*
 * Checks Fernet tokens against a fixed published one, against damaged copies of it, and against
 * Python's cryptography package in both directions. from_key turns key text into an object that
 * encrypts and decrypts; a refused key or token comes back as an empty result, which the tests
 * read as false. The fixed vector pins exact bytes, while the Python runs use a fresh key.
 */
#include <gtest/gtest.h>

#include "platform/fernet.hpp"
#include "test_support.hpp"

using namespace kestrin;

namespace {
// The published Fernet "generate" vector.
constexpr const char* kSecret = "cw_1w061TsT-eiPC2bQ8o_wHnMSafEefCuKzHvmH0y1=";
constexpr const char* kToken =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
constexpr uint64_t kNow = 499162800;  // 1985-10-26T01:20:00-07:00
const unsigned char kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Flips the lowest bit of one decoded byte and encodes again, so the text stays well-formed base64
// and the refusal must come from the token's content. The token must decode, and index must lie
// below the decoded length.
std::string flip_decoded_byte(const std::string& token, size_t index) {
  auto raw = *base64url_decode(token);
  raw[index] = static_cast<char>(raw[index] ^ 0x01);
  return base64url_encode(raw);
}
}  // namespace

TEST(Fernet, ReproducesThePublishedVector) {
  auto f = Fernet::from_key(kSecret);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->encrypt_with("hello", kNow, kIv), kToken);
  EXPECT_EQ(f->decrypt(kToken), "hello");
}

TEST(Fernet, RefusesEveryTamperedToken) {
  auto f = *Fernet::from_key(kSecret);
  const std::string good = kToken;
  const size_t raw_len = base64url_decode(good)->size();
  struct Case {
    const char* what;
    std::string token;
  };
  // The decoded token has 73 bytes: version at 0, time at 1 to 8, IV at 9 to 24, one ciphertext
  // block at 25 to 40, HMAC at 41 to 72. So index 3 hits the time, 30 the ciphertext, and 57 is 73
  // less one 16-byte block.
  const Case cases[] = {
      {"HMAC byte", flip_decoded_byte(good, raw_len - 1)},
      {"ciphertext byte", flip_decoded_byte(good, 30)},
      {"version byte", flip_decoded_byte(good, 0)},
      {"timestamp byte", flip_decoded_byte(good, 3)},
      {"bad base64", "gAAAAA!!" + good.substr(8)},
      {"truncated", good.substr(0, good.size() - 12)},
      {"empty", ""},
      {"one block short", base64url_encode(base64url_decode(good)->substr(0, 57))},
      {"padding damaged", base64url_encode(base64url_decode(good)->substr(0, raw_len - 33) + std::string(16, 'x') +
                                           base64url_decode(good)->substr(raw_len - 32))},
  };
  for (const auto& c : cases) EXPECT_FALSE(f.decrypt(c.token)) << c.what;
  auto other = *Fernet::from_key(Fernet::generate_key());
  EXPECT_FALSE(other.decrypt(good)) << "wrong key";
}

TEST(Fernet, KeysMustBe32BytesOfUrlSafeBase64) {
  EXPECT_TRUE(Fernet::from_key(Fernet::generate_key()));
  EXPECT_EQ(Fernet::generate_key().size(), 44u);
  EXPECT_TRUE(Fernet::from_key(std::string(kSecret) + "\n")) << "a trailing line end is tolerated";
  // The last two are the real key without its closing '=' and with the standard alphabet's '/' and
  // '+'.
  for (const char* bad :
       {"", "short", "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4", "cw/0x689RpI+jtRR7oE8h_eQsKImvJapLeSbXpwF4e4="})
    EXPECT_FALSE(Fernet::from_key(bad)) << bad;
}

TEST(Fernet, InteroperatesWithPythonCryptographyBothWays) {
  const std::string key = Fernet::generate_key();
  auto f = *Fernet::from_key(key);
  const std::string message = "{\"username\": \"\\uc120\\uc0dd\\ub2d8\", \"password\": \"a+b&c=d \xED\x95\x9C\"}";

  // Ours -> theirs.
  auto theirs = test::run_python(
      "import sys\nfrom cryptography.fernet import Fernet\n"
      "key, token = sys.stdin.read().split('\\n')[:2]\n"
      "sys.stdout.buffer.write(Fernet(key.encode()).decrypt(token.encode()))",
      {}, key + "\n" + f.encrypt(message) + "\n");
  ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
  EXPECT_EQ(theirs.out, message);

  // Theirs -> ours.
  auto made = test::run_python(
      "import sys\nfrom cryptography.fernet import Fernet\n"
      "key, _, data = sys.stdin.buffer.read().partition(b'\\n')\n"
      "sys.stdout.write(Fernet(key.strip()).encrypt(data).decode())",
      {}, key + "\n" + message);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(f.decrypt(made.out), message);
}
