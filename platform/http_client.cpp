/*
 * Builds HTTP requests, encodes form bodies and paths, and hands each request to a module loaded
 * on demand that does the actual transfer. http_send checks the headers first, then gets the
 * module's function table, then passes the request on with the current extra CA path. That path is
 * the only state shared between threads here and is reached under a mutex.
 */
#include "platform/http_client.hpp"

#include <mutex>

#include "platform/module_loader.hpp"
#include "platform/modules/https_module.hpp"

namespace kestrin {
namespace {
std::mutex g_ca_mutex;
std::string g_extra_ca;

// Plain range tests keep the answer independent of the locale. Bytes above 0x7F are refused, so a
// non-ASCII character is escaped byte by byte.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Taking an unsigned char keeps c >> 4 within 0 to 15; a negative char would index outside the
// table.
void append_pct(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

// Form encoding writes a space as '+', and a literal '+' as %2B so the two stay distinct: "a b&c"
// becomes "a+b%26c".
std::string form_component(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c))
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      append_pct(out, c);
  }
  return out;
}
// A header name fit for a log line: its token characters only (the value is never logged, as it
// may hold a key).
std::string header_name_for_log(std::string_view name) {
  std::string out;
  for (unsigned char c : name)
    if (unreserved(c)) out += static_cast<char>(c);
  return out;
}
}  // namespace

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

HttpRequest HttpRequest::post_json(std::string url, std::string json_body) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(json_body);
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

HttpRequest HttpRequest::post_form(std::string url, const FormFields& fields) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = form_encode(fields);
  r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return r;
}

// Appends a header and replaces none, so call it once per request.
HttpRequest& HttpRequest::bearer(std::string_view token) {
  headers.emplace_back("Authorization", "Bearer " + std::string(token));
  return *this;
}

HttpRequest& HttpRequest::timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
  connect_timeout = connect;
  total_timeout = total;
  return *this;
}

HttpRequest& HttpRequest::body_limit(std::size_t max_bytes) {
  max_body_bytes = max_bytes;
  return *this;
}

void set_http_extra_ca_file(std::string path) {
  std::lock_guard lock(g_ca_mutex);
  g_extra_ca = std::move(path);
}

// Returns a copy made under the lock, so a later change of the path cannot disturb a caller still
// using it.
std::string http_extra_ca_file() {
  std::lock_guard lock(g_ca_mutex);
  return g_extra_ca;
}

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    // After the first pair out holds at least "=", even for an empty name and value, so a
    // non-empty out reliably means a separator is due.
    if (!out.empty()) out += '&';
    out += form_component(k);
    out += '=';
    out += form_component(v);
  }
  return out;
}

// Keeps '/' so several segments can be passed at once, and writes a space as %20, not '+'. A '%'
// becomes %25, so text that is already encoded would be encoded twice.
std::string percent_encode_path(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    if (unreserved(c) || c == '/')
      out += static_cast<char>(c);
    else
      append_pct(out, c);
  }
  return out;
}

HttpResponse http_send(const HttpRequest& request) {
  HttpResponse response;
  // A line break in a header would end it and start another of the sender's choosing; a NUL would
  // cut it short. Such a request is refused before anything is sent.
  for (const auto& [k, v] : request.headers) {
    // The explicit length 3 is needed: built from the literal alone, the view would end at the NUL
    // and never search for it.
    if (k.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
        v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      response.error = "the request header '" + header_name_for_log(k) + "' holds a line break or NUL; not sent";
      return response;
    }
  }
  // The loader is given response.error for its reason; failure keeps its default of Other, so the
  // caller sees a request that was not answered.
  const auto* https = module_table<modules::HttpsModule>("kestrin_https", &response.error);
  if (!https) return response;
  return https->send(request, http_extra_ca_file());
}

}  // namespace kestrin
