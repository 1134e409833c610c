/*
 * Signs a user in over HTTP and keeps the credentials in an encrypted file. perform_login_requests
 * drives the rest: it clears stored credentials that no longer apply, obtains a token, stores the
 * new credentials and then asks for a block message. The two request functions reduce transport
 * errors, bad statuses and unexpected JSON to nullopt, so the driver only tests for a value.
 */
#include "shell/core/login_service.hpp"

#include <chrono>

#include "platform/atomic_file.hpp"
#include "platform/http_client.hpp"
#include "platform/json_state.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_data.hpp"

namespace kestrin {
using namespace std::chrono_literals;

std::string credentials_json(const StoredCredentials& c) {
  ojson j = ojson::object();
  j["username"] = c.username;
  j["password"] = c.password;
  j["remember"] = c.remember;
  j["auto_login"] = c.auto_login;
  return dump_json(j, JsonForm::compact_escaped());
}

// Both texts must be present as strings or the whole record is rejected, while a missing or
// non-boolean flag merely reads as false: "remember": 1 gives false.
std::optional<StoredCredentials> CredentialStore::load_credentials() const {
  auto plain = read_encrypted_file(file_, cipher_);
  if (!plain) return std::nullopt;
  auto j = parse_json(*plain);
  if (!j || !j->is_object()) return std::nullopt;
  auto u = j->find("username"), p = j->find("password");
  if (u == j->end() || p == j->end() || !u->is_string() || !p->is_string()) return std::nullopt;
  StoredCredentials c;
  c.username = u->get<std::string>();
  c.password = p->get<std::string>();
  auto flag = [&](const char* key) {
    auto it = j->find(key);
    return it != j->end() && it->is_boolean() && it->get<bool>();
  };
  c.remember = flag("remember");
  c.auto_login = flag("auto_login");
  return c;
}

bool CredentialStore::save_credentials(const std::string& username, const std::string& password, bool remember,
                                       bool auto_login) const {
  // Not remembering means removing what is there, and counts as success even when no file existed.
  if (!remember) {
    delete_credentials();
    return true;
  }
  std::string error;
  if (!write_encrypted_file(file_, cipher_, credentials_json({username, password, true, auto_login}), &error)) {
    app_logger().error("로그인 정보를 저장할 수 없습니다: " + error);
    return false;
  }
  return true;
}

void CredentialStore::delete_credentials() const {
  // The error_code overload keeps a failed removal from throwing; a file already absent is not an
  // error.
  std::error_code ec;
  std::filesystem::remove(file_, ec);
}

std::optional<std::string> login_to_wordpress(const std::string& shop_base_url, const std::string& username,
                                              const std::string& password) {
  // The route is appended as it stands, so the base address is expected without a trailing slash.
  auto request = HttpRequest::post_form(shop_base_url + "/wp-json/jwt-auth/v1/token",
                                        {{"username", username}, {"password", password}})
                     .timeouts(10s, 30s)
                     .body_limit(kHttpSmallJsonLimit);
  auto response = http_send(request);
  if (!response.ok_2xx()) return std::nullopt;
  auto j = parse_json(response.body);
  if (!j || !j->is_object()) return std::nullopt;
  auto it = j->find("token");
  // An empty token is treated like a refusal, so a caller that gets a value has non-empty text.
  if (it == j->end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> get_block_message(const std::string& base_url, const std::string& username) {
  ojson body = ojson::object();
  body["username"] = username;
  auto response = http_send(HttpRequest::post_json(base_url + "/block_message", body.dump(-1, ' ', true))
                                .timeouts(10s, 15s)
                                .body_limit(kHttpSmallJsonLimit));
  if (!response.ok_2xx()) return std::nullopt;
  auto j = parse_json(response.body);
  if (!j || !j->is_object()) return std::nullopt;
  auto it = j->find("block_messages");
  if (it == j->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

LoginOutcome perform_login_requests(const LoginEndpoints& endpoints, const CredentialStore& store,
                                    const std::string& username, const std::string& password, bool remember,
                                    bool auto_login) {
  // With "kim" stored, a login as "lee" deletes the record at once, even if that login then fails.
  // The same user with remember set keeps it, so a mistyped password does not erase a working one.
  if (auto stored = store.load_credentials(); stored && (stored->username != username || !remember))
    store.delete_credentials();
  else if (!stored && !remember)
    store.delete_credentials();  // an unreadable leftover file goes too

  auto token = login_to_wordpress(endpoints.shop_base_url, username, password);
  if (!token) return {LoginStatus::Failed, kLoginFailedText, {}};

  // Remembered only now: a password the shop refused is never stored.
  if (remember) store.save_credentials(username, password, true, auto_login);

  LoginOutcome out;
  out.token = *token;
  // The token is set before this test, so a Blocked outcome carries it too. Missing and empty
  // block texts both lead on to Success.
  if (auto block = get_block_message(endpoints.base_url, username); block && !block->empty()) {
    out.status = LoginStatus::Blocked;
    out.message = *block;
    return out;
  }
  out.status = LoginStatus::Success;
  return out;
}

}  // namespace kestrin
