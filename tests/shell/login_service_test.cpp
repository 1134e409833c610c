#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/login_service.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;
using kestrin::test::TempDir;

namespace {
// Has no field for remember: the table loop saves with it set and expects it set in whatever is
// stored afterwards. Nothing stored is written as nullopt.
struct Stored {
  const char* user;
  const char* password;
  bool auto_login;
};
}  // namespace

// What credentials.enc holds after a login, for each stored state, form state and shop answer.
TEST(LoginService, CredentialStateMachine) {
  // One server serves the whole table, so an unused scripted answer would reach the next case.
  // Each script therefore holds a single answer, and the last row relies on the shop answering on
  // its own again.
  StandInProcess standin;
  const LoginEndpoints endpoints{standin.shop_url(), standin.base_url()};
  struct Case {
    const char* what;
    std::optional<Stored> stored;
    const char* user;
    const char* password;
    bool remember, auto_login;
    const char* shop_script;  // nullptr: the shop answers on its own
    LoginStatus status;
    std::optional<Stored> after;
  };
  // A refused password leaves the stored entry alone only when it belongs to the same user: with
  // teacher stored and teacher refused it stays, with blocked stored and teacher refused it goes.
  // The blocked row is stored all the same, because the shop accepted that password.
  const Case cases[] = {
      {"first login, remembered", std::nullopt, "teacher", "kestrin-demo", true, false, nullptr, LoginStatus::Success,
       Stored{"teacher", "kestrin-demo", false}},
      {"first login with auto login", std::nullopt, "teacher", "kestrin-demo", true, true, nullptr,
       LoginStatus::Success, Stored{"teacher", "kestrin-demo", true}},
      {"not remembering deletes", Stored{"teacher", "kestrin-demo", true}, "teacher", "kestrin-demo", false, false,
       nullptr, LoginStatus::Success, std::nullopt},
      {"another user replaces", Stored{"blocked", "blocked-pass", false}, "teacher", "kestrin-demo", true, false,
       nullptr, LoginStatus::Success, Stored{"teacher", "kestrin-demo", false}},
      {"wrong password is never remembered", std::nullopt, "teacher", "wrong", true, false, nullptr,
       LoginStatus::Failed, std::nullopt},
      {"wrong password keeps the good stored one", Stored{"teacher", "kestrin-demo", true}, "teacher", "wrong", true,
       true, nullptr, LoginStatus::Failed, Stored{"teacher", "kestrin-demo", true}},
      {"wrong password as another user drops the old", Stored{"blocked", "blocked-pass", false}, "teacher", "wrong",
       true, false, nullptr, LoginStatus::Failed, std::nullopt},
      {"2xx without token fails", Stored{"teacher", "kestrin-demo", false}, "teacher", "kestrin-demo", true, false,
       R"([{"status":200,"json":{"user_email":"x"}}])", LoginStatus::Failed, Stored{"teacher", "kestrin-demo", false}},
      {"shop down", std::nullopt, "teacher", "kestrin-demo", true, false, R"([{"status":502,"body":"bad gateway"}])",
       LoginStatus::Failed, std::nullopt},
      {"shop answers HTML", std::nullopt, "teacher", "kestrin-demo", true, false,
       R"([{"status":200,"body":"<html></html>","content_type":"text/html"}])", LoginStatus::Failed, std::nullopt},
      {"blocked user is told, credentials kept", std::nullopt, "blocked", "blocked-pass", true, false, nullptr,
       LoginStatus::Blocked, Stored{"blocked", "blocked-pass", false}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    CredentialStore store(dir / "credentials.enc", *Fernet::from_key(Fernet::generate_key()));
    if (c.stored) store.save_credentials(c.stored->user, c.stored->password, true, c.stored->auto_login);
    if (c.shop_script) standin.script("/shop/wp-json/jwt-auth/v1/token", nlohmann::ordered_json::parse(c.shop_script));
    LoginOutcome out = perform_login_requests(endpoints, store, c.user, c.password, c.remember, c.auto_login);
    EXPECT_EQ(out.status, c.status) << c.what;
    auto now = store.load_credentials();
    // Has to be an ASSERT, since now is dereferenced below. A mismatch ends the whole test, so
    // later rows are not run.
    ASSERT_EQ(now.has_value(), c.after.has_value()) << c.what;
    if (c.after) {
      EXPECT_EQ(now->username, c.after->user) << c.what;
      EXPECT_EQ(now->password, c.after->password) << c.what;
      EXPECT_TRUE(now->remember) << c.what;
      EXPECT_EQ(now->auto_login, c.after->auto_login) << c.what;
    }
    if (c.status == LoginStatus::Failed) {
      EXPECT_EQ(out.message, kLoginFailedText) << c.what;
    } else {
      // A blocked login comes here too and still carries a token, so callers must go by the status
      // and not by whether a token is present.
      EXPECT_FALSE(out.token.empty()) << c.what;
    }
    if (c.status == LoginStatus::Blocked) {
      EXPECT_EQ(out.message, "이용 기간이 만료되었습니다. 관리자에게 문의하세요.");
    }
  }
}

TEST(LoginService, FormEncodingCarriesAnyPasswordIntact) {
  StandInProcess standin;
  TempDir dir;
  CredentialStore store(dir / "credentials.enc", *Fernet::from_key(Fernet::generate_key()));
  // The fixture account's password holds +, &, =, a blank and Hangul: it only matches when encoded right.
  LoginOutcome out =
      perform_login_requests({standin.shop_url(), standin.base_url()}, store, "선생님", "a+b&c=d 한", false, false);
  EXPECT_EQ(out.status, LoginStatus::Success);
  auto seen = standin.requests("/shop/wp-json/jwt-auth/v1/token");
  ASSERT_EQ(seen.size(), 1u);
  // In the password + becomes %2B, & becomes %26, = becomes %3D, the blank becomes + and 한 becomes
  // its three UTF-8 bytes ED 95 9C. Sent raw, the + would be read as a blank and the & would begin
  // a new field.
  EXPECT_EQ(seen[0]["body"], "username=%EC%84%A0%EC%83%9D%EB%8B%98&password=a%2Bb%26c%3Dd+%ED%95%9C");
  EXPECT_EQ(seen[0]["headers"]["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_FALSE(seen[0]["headers"].contains("Authorization"));
  auto block = standin.requests("/block_message");
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0]["body"], "{\"username\":\"\\uc120\\uc0dd\\ub2d8\"}");
}

TEST(LoginService, BlockMessageFailuresLetTheLoginThrough) {
  StandInProcess standin;
  const char* scripts[] = {
      R"([{"status":200,"json":{"block_messages":""}}])",
      R"([{"status":200,"json":{"other":"x"}}])",
      R"([{"status":500,"body":"oops"}])",
      R"([{"status":200,"body":"not json"}])",
  };
  // Only an actual message blocks a user. An empty message, a missing field, an error status and a
  // body that is not JSON each leave the accepted shop login a success.
  for (const char* script : scripts) {
    TempDir dir;
    CredentialStore store(dir / "credentials.enc", *Fernet::from_key(Fernet::generate_key()));
    standin.script("/block_message", nlohmann::ordered_json::parse(script));
    EXPECT_EQ(
        perform_login_requests({standin.shop_url(), standin.base_url()}, store, "teacher", "kestrin-demo", true, false)
            .status,
        LoginStatus::Success)
        << script;
  }
}

TEST(LoginService, StoredFileIsOneFernetTokenOfTheDocumentedJson) {
  TempDir dir;
  const auto key = *Fernet::from_key(Fernet::generate_key());
  CredentialStore store(dir / "credentials.enc", key);
  ASSERT_TRUE(store.save_credentials("선생님", "pw", true, true));
  auto plain = key.decrypt(*read_whole_file(dir / "credentials.enc"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(
      *plain,
      "{\"username\": \"\\uc120\\uc0dd\\ub2d8\", \"password\": \"pw\", \"remember\": true, \"auto_login\": true}");
  // A file made with another key reads as absent.
  CredentialStore other(dir / "credentials.enc", *Fernet::from_key(Fernet::generate_key()));
  // Fernet signs its tokens, so another key fails at the signature and does not yield garbled
  // text.
  EXPECT_FALSE(other.load_credentials());
}

TEST(AppData, FirstStartMakesFoldersAndKeyAndAnUnusableKeyIsReplaced) {
  TempDir home;
  AppDataSetup first = prepare_app_data(home.path());
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.new_key);
  EXPECT_TRUE(std::filesystem::is_directory(home / ".my_application_data" / "backups"));
  auto key_text = read_whole_file(home / ".my_application_data" / "key.key");
  ASSERT_TRUE(key_text);
  // A Fernet key is 32 bytes, and base64 turns these into 11 groups of 4 characters, which makes
  // 44. A line end would make it 45.
  EXPECT_EQ(key_text->size(), 44u) << "exactly the key text, no line end";

  CredentialStore store(first.app_data_dir / "credentials.enc", *first.cipher);
  store.save_credentials("teacher", "pw", true);
  AppDataSetup second = prepare_app_data(home.path());
  EXPECT_FALSE(second.new_key);
  // Loading with the second cipher what the first one saved shows that the key itself was reused,
  // which the new_key flag alone would not.
  EXPECT_TRUE(CredentialStore(second.app_data_dir / "credentials.enc", *second.cipher).load_credentials());

  // A damaged key file: a new key, the old credentials read as absent, the start goes on.
  ASSERT_TRUE(write_file_atomic(home / ".my_application_data" / "key.key", "garbage"));
  AppDataSetup third = prepare_app_data(home.path());
  ASSERT_TRUE(third.ok);
  EXPECT_TRUE(third.new_key);
  EXPECT_FALSE(CredentialStore(third.app_data_dir / "credentials.enc", *third.cipher).load_credentials());
}

TEST(AppData, LooseFolderAndSecretPermissionsAreTightenedAtStart) {
  TempDir home;
  ASSERT_TRUE(prepare_app_data(home.path()).ok);
  const auto dir = home / ".my_application_data";
  // The content does not matter here, as only the permissions of this file are checked.
  ASSERT_TRUE(write_file_atomic(dir / "credentials.enc", "x"));
  namespace fs = std::filesystem;
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  for (const char* f : {"key.key", "credentials.enc"})
    fs::permissions(dir / f,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(prepare_app_data(home.path()).ok);
  // The folder was loosened to 0755 and the two files to 0644, and the next start must bring them
  // back to 0700 and 0600. The mask leaves just the owner, group and others bits to compare.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const char* f : {"key.key", "credentials.enc"})
    EXPECT_EQ(fs::status(dir / f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << f;
}
