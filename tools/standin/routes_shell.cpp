// The version check, the block message and the web shop (token route and its pages).
#include "standin.hpp"

namespace standin {
namespace {

// Used when config has no "check_version" entry. A configured entry replaces this object as a
// whole, so a test that changes one field must supply the others as well.
json default_check_version() {
  return {{"latest_version", "2.0"},  {"min_allowed_version", "2.0"},
          {"warning_version", "1.9"}, {"allowed_temp_versions", json::array()},
          {"warning_message", ""},    {"notice_message", ""}};
}

// The title is captured by value because the handler outlives this call. It goes into the HTML
// unescaped, so it must not contain markup characters.
void page(httplib::Server& server, StandIn& s, const std::string& path, const std::string& title) {
  server.Get(path, scripted(s, [title](const httplib::Request&, httplib::Response& res) {
               res.set_content("<!doctype html><html lang=\"ko\"><meta charset=\"utf-8\"><title>" + title +
                                   "</title><body><h1>" + title + "</h1><p>Kestrin 로컬 테스트 서버</p></body></html>",
                               "text/html; charset=utf-8");
             }));
}

void register_shell(httplib::Server& server, StandIn& s) {
  server.Get("/check_version", scripted(s, [&s](const httplib::Request&, httplib::Response& res) {
               res.set_content(s.config_value("check_version", default_check_version()).dump(-1, ' ', true),
                               "application/json");
             }));

  // This route answers 200 in every case its own handler decides: a malformed body, a missing
  // username and an unknown account all give an empty message, just as an account without a
  // "block_message" does.
  server.Post("/block_message", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
                json j = json::parse(req.body, nullptr, false);
                std::string message;
                // The order matters: is_object() must come before the lookups, because
                // j["username"] on an array would throw.
                if (!j.is_discarded() && j.is_object() && j.contains("username") && j["username"].is_string())
                  if (const json* a = s.find_account(j["username"].get<std::string>()))
                    message = a->value("block_message", "");
                res.set_content(json{{"block_messages", message}}.dump(-1, ' ', true), "application/json");
              }));

  // The shop's JWT login, answered as that plugin answers.
  server.Post("/shop/wp-json/jwt-auth/v1/token", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
                // The login arrives as request parameters, not as JSON. A missing parameter is
                // treated as an empty string and runs through the same checks.
                const std::string username = req.has_param("username") ? req.get_param_value("username") : "";
                const std::string password = req.has_param("password") ? req.get_param_value("password") : "";
                const json* account = s.find_account(username);
                // An unknown name and a wrong password share status 403 and differ in "code" and
                // "message", so a client can tell them apart only by reading the body. The status
                // is repeated inside "data".
                if (!account) {
                  res.status = 403;
                  res.set_content(json{{"code", "[jwt_auth] invalid_username"},
                                       {"message", "알 수 없는 사용자 이름입니다."},
                                       {"data", {{"status", 403}}}}
                                      .dump(),
                                  "application/json");
                  return;
                }
                // An account without a "password" field compares as having an empty one.
                if (account->value("password", "") != password) {
                  res.status = 403;
                  res.set_content(json{{"code", "[jwt_auth] incorrect_password"},
                                       {"message", "비밀번호가 올바르지 않습니다."},
                                       {"data", {{"status", 403}}}}
                                      .dump(),
                                  "application/json");
                  return;
                }
                res.set_content(json{{"token", s.issue_token(username)},
                                     {"user_email", account->value("email", "")},
                                     {"user_nicename", username},
                                     {"user_display_name", username}}
                                    .dump(-1, ' ', true),
                                "application/json");
              }));

  // The page paths end in a slash and are matched whole, so "/shop" without it is not served by
  // this route.
  page(server, s, "/shop/", "Kestrin");
  page(server, s, "/shop/register/", "회원가입");
  page(server, s, "/shop/password-reset/", "비밀번호 찾기");
  page(server, s, "/shop/download/", "최신 버전 다운로드");
  page(server, s, "/shop/manual/", "온라인 매뉴얼");
  page(server, s, "/shop/help/", "이미지 매뉴얼");
}

const bool registered_shell = add_route_group("shell", &register_shell);

}  // namespace
}  // namespace standin
