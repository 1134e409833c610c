#pragma once
// The stand-in server's shared core: TLS material, the request record, scripted answers and the
// accounts, used by every group of routes.
#include <httplib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

using json = nlohmann::ordered_json;

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  int delay_ms = 0;   // wait before answering (timeouts)
  bool drop = false;  // close without answering
};

class StandIn {
 public:
  std::filesystem::path state_dir;
  json config = json::object();  // --config file: answers of the default routes, signing key, ...
  json accounts = json::array();

  // Records the request and returns a scripted answer for this route when one is queued.
  std::optional<ScriptedAnswer> take_scripted(const httplib::Request& req);
  void record(const httplib::Request& req);
  json recorded() const;
  void clear_recorded();
  void queue(const std::string& route, std::vector<ScriptedAnswer> answers, bool sticky);
  void clear_scripts();
  // Config value with a default.
  json config_value(const std::string& key, const json& fallback) const;
  void set_config(const std::string& key, json value);

  // Shop tokens: token -> username.
  std::string issue_token(const std::string& username);
  std::optional<std::string> user_for_token(const std::string& token) const;
  const json* find_account(const std::string& username) const;

  static void apply(const ScriptedAnswer& a, httplib::Response& res);

 private:
  mutable std::mutex mutex_;
  json records_ = json::array();
  struct Script {
    std::deque<ScriptedAnswer> answers;
    bool sticky = false;  // the last answer repeats
  };
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::string> tokens_;
};

// Route groups register themselves from their own file (the stand-in compiles as one unit, so each
// registration has a name of its own):
//   const bool registered_name = standin::add_route_group("name", &register_fn);
using RouteRegistrar = void (*)(httplib::Server&, StandIn&);
bool add_route_group(const char* name, RouteRegistrar registrar);
void register_all_route_groups(httplib::Server& server, StandIn& s);
// Wraps a handler with the record + script step.
httplib::Server::Handler scripted(StandIn& s, httplib::Server::Handler handler);

std::string bearer_of(const httplib::Request& req);

// Answers with `body` as JSON, every character past ASCII written as an escape.
void answer_json(httplib::Response& res, int status, const json& body);

}  // namespace standin
