#pragma once
// Signing in through the web shop, the block-message check and the remembered credentials in
// credentials.enc. No widgets: the login frame shows the outcome.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fernet.hpp"

namespace kestrin {

struct StoredCredentials {
  std::string username;
  std::string password;
  bool remember = false;
  bool auto_login = false;
};

class CredentialStore {
 public:
  CredentialStore(std::filesystem::path file, const Fernet& cipher) : file_(std::move(file)), cipher_(cipher) {}
  // nullopt when missing, unreadable, not deciphered by this key, or not an object with both texts.
  std::optional<StoredCredentials> load_credentials() const;
  // remember true: writes the four members (0600, atomically); false: deletes the file.
  bool save_credentials(const std::string& username, const std::string& password, bool remember,
                        bool auto_login = false) const;
  void delete_credentials() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  Fernet cipher_;
};

// The JSON plaintext of credentials.enc: four members in order, ", " / ": ", non-ASCII escaped.
std::string credentials_json(const StoredCredentials& c);

enum class LoginStatus {
  Failed,   // "Login Failed" with `message`
  Blocked,  // information box "이용 불가 알림" with `message`
  Success,
};

struct LoginOutcome {
  LoginStatus status = LoginStatus::Failed;
  std::string message;
  std::string token;  // set for Blocked and Success
};

struct LoginEndpoints {
  std::string shop_base_url;  // token route lies under it
  std::string base_url;       // generation backend (block message)
};

inline constexpr const char* kLoginFailedText =
    "서버에 문제가 있거나 아이디 혹은 비밀번호를 확인할 수 없습니다. 관리자에게 문의하세요.";

// The shop's token, or nullopt when the shop is unreachable, refuses, or answers without one.
std::optional<std::string> login_to_wordpress(const std::string& shop_base_url, const std::string& username,
                                              const std::string& password);
// The block text for a user; nullopt on any failure or when the member is missing.
std::optional<std::string> get_block_message(const std::string& base_url, const std::string& username);

// The request part of a login, in order: drop stored credentials of another user (or when not
// remembering), ask the shop for a token, remember the credentials only once a token came back,
// then ask for a block message. Safe to run off the UI thread.
LoginOutcome perform_login_requests(const LoginEndpoints& endpoints, const CredentialStore& store,
                                    const std::string& username, const std::string& password, bool remember,
                                    bool auto_login);

}  // namespace kestrin
