/*
 * Holds the shared state behind the routes and the wrapper that puts scripted answers in front of
 * them. Route files add their registrar to a list during static initialization, and
 * register_all_route_groups later runs that list against one server. A wrapped request is first
 * recorded, then answered from the script queued for its path, and reaches the route's own handler
 * only if no scripted answer is left. Records, scripts, tokens and config are reached from
 * concurrent handlers, so the methods here take one mutex for them and return copies.
 */
#include "standin.hpp"

#include <openssl/rand.h>

#include <thread>
#include <vector>

namespace standin {
namespace {
// A function-local static is built on first use, so the list exists even when a route file's
// initializer runs before this file's own globals are set up.
std::vector<std::pair<const char*, RouteRegistrar>>& groups() {
  static std::vector<std::pair<const char*, RouteRegistrar>> g;
  return g;
}

// Standard Base64 with padding: three bytes become four characters. A single leftover byte gives
// two characters and "==", so "M" becomes "TQ=="; two leftover bytes give three characters and one
// "=".
std::string b64(const std::string& in) {
  static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts keep bytes above 0x7F from being sign-extended and spilling into the higher bits.
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += t[v >> 18 & 63];
    out += t[v >> 12 & 63];
    out += t[v >> 6 & 63];
    out += t[v & 63];
  }
  if (i < in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    if (i + 1 < in.size()) v |= (unsigned char)in[i + 1] << 8;
    out += t[v >> 18 & 63];
    out += t[v >> 12 & 63];
    out += i + 1 < in.size() ? t[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}
}  // namespace

// The result only lets a namespace-scope constant be initialized by this call; it carries no
// information.
bool add_route_group(const char* name, RouteRegistrar registrar) {
  groups().emplace_back(name, registrar);
  return true;
}

// Groups run in the order they were added, which across source files is not fixed by the language,
// so routes in different groups should not depend on which is registered first.
void register_all_route_groups(httplib::Server& server, StandIn& s) {
  for (auto& [name, reg] : groups()) reg(server, s);
}

// rfind with position 0 is a starts-with test. The scheme is matched case-sensitively, and a
// missing header or another scheme gives an empty string.
std::string bearer_of(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return h.rfind(prefix, 0) == 0 ? h.substr(prefix.size()) : std::string();
}

void StandIn::record(const httplib::Request& req) {
  json headers = json::object();
  for (const auto& [k, v] : req.headers) {
    // httplib itself adds these entries to the header map; the client didn't send them.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    // If a header is repeated, the last one seen replaces the earlier ones.
    headers[k] = v;
  }
  // The body is encoded because it may hold bytes that aren't valid UTF-8, on which dumping the
  // record as JSON would throw.
  json entry = {{"method", req.method},
                {"path", req.path},
                {"target", req.target},
                {"headers", headers},
                {"body_base64", b64(req.body)}};
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(entry));
}

json StandIn::recorded() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void StandIn::clear_recorded() {
  std::lock_guard lock(mutex_);
  records_ = json::array();
}

void StandIn::queue(const std::string& route, std::vector<ScriptedAnswer> answers, bool sticky) {
  std::lock_guard lock(mutex_);
  auto& script = scripts_[route];
  script.answers.assign(answers.begin(), answers.end());
  script.sticky = sticky;
}

void StandIn::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

std::optional<ScriptedAnswer> StandIn::take_scripted(const httplib::Request& req) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(req.path);
  if (it == scripts_.end() || it->second.answers.empty()) return std::nullopt;
  ScriptedAnswer a = it->second.answers.front();
  // A sticky script keeps its last answer: A, B gives A, B, B and so on. Otherwise the script runs
  // out and the route's own handler takes over.
  if (!(it->second.sticky && it->second.answers.size() == 1)) it->second.answers.pop_front();
  return a;
}

json StandIn::config_value(const std::string& key, const json& fallback) const {
  std::lock_guard lock(mutex_);
  auto it = config.find(key);
  return it == config.end() ? fallback : *it;
}

void StandIn::set_config(const std::string& key, json value) {
  std::lock_guard lock(mutex_);
  config[key] = std::move(value);
}

std::string StandIn::issue_token(const std::string& username) {
  unsigned char raw[24];
  RAND_bytes(raw, sizeof raw);
  static const char hex[] = "0123456789abcdef";
  std::string token = "standin.";
  for (unsigned char c : raw) {
    token += hex[c >> 4];
    token += hex[c & 15];
  }
  std::lock_guard lock(mutex_);
  tokens_[token] = username;
  return token;
}

std::optional<std::string> StandIn::user_for_token(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

// Returns a pointer into accounts without locking, so accounts must not change while a handler
// still uses the result.
const json* StandIn::find_account(const std::string& username) const {
  for (const auto& a : accounts)
    if (a.value("username", "") == username) return &a;
  return nullptr;
}

void StandIn::apply(const ScriptedAnswer& a, httplib::Response& res) {
  if (a.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delay_ms));
  res.status = a.status;
  res.set_content(a.body, a.content_type.c_str());
}

// The handler is copied into the closure but s is held by reference, so the StandIn must outlive
// the server. Recording comes first so that scripted and dropped requests appear in the record
// too. take_scripted has released the mutex before any delay starts, so a slow answer doesn't hold
// up other requests.
httplib::Server::Handler scripted(StandIn& s, httplib::Server::Handler handler) {
  return [&s, handler](const httplib::Request& req, httplib::Response& res) {
    s.record(req);
    if (auto a = s.take_scripted(req)) {
      if (a->drop) {
        // Hold the line long enough for the client's time limit, then give nothing usable.
        std::this_thread::sleep_for(std::chrono::milliseconds(a->delay_ms));
        res.status = 500;
        return;
      }
      StandIn::apply(*a, res);
      return;
    }
    handler(req, res);
  };
}

void answer_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', true), "application/json");
}

}  // namespace standin
