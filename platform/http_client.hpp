#pragma once
// HTTPS requests over libcurl (in the module kestrin_https, loaded with the first request; when it
// cannot be loaded a request fails with the reason, as one that cannot start). Only https is
// spoken; the server's certificate is always verified (system trust plus an optional extra CA file
// from the deployment settings); every request has a connect and a total time limit and a limit on
// the size of the answer's body. No header of the program's own (no User-Agent) goes with a
// request. Each call uses its own handle, so threads may send at the same time.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

// Answer body limits. Pick the one that fits the route; a body over its limit ends the transfer.
inline constexpr std::size_t kHttpJsonLimit = 16u << 20;      // the default: JSON answers, generation
inline constexpr std::size_t kHttpSmallJsonLimit = 1u << 20;  // version check, login, notices
inline constexpr std::size_t kHttpDownloadLimit = 64u << 20;  // workbook downloads (~50 MB at most)
inline constexpr std::size_t kHttpAudioLimit = 32u << 20;     // a voice sample or speech part

enum class HttpFailure {
  None,     // an HTTP answer arrived (any status)
  Connect,  // refused, unreachable, DNS
  Timeout,  // connect or total time limit passed
  Tls,      // certificate not trusted, handshake failed
  Other,
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::Other;
  long status = 0;
  std::string body;
  std::string error;  // transport error text, when failure != None
  // The body passed the request's limit (announced or as it arrived): the transfer was ended and
  // `body` is empty, so the answer reads as unreadable. `status` is what the server said.
  bool body_too_large = false;
  bool answered() const { return failure == HttpFailure::None; }
  // A readable success: answered, 2xx, and the body within its limit.
  bool ok_2xx() const { return answered() && !body_too_large && status >= 200 && status < 300; }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{30000};
  std::size_t max_body_bytes = kHttpJsonLimit;

  static HttpRequest get(std::string url);
  static HttpRequest post_json(std::string url, std::string json_body);
  static HttpRequest post_form(std::string url, const FormFields& fields);
  HttpRequest& bearer(std::string_view token);
  HttpRequest& timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
  HttpRequest& body_limit(std::size_t max_bytes);
};

// The trust anchors used for every request. The system store is always trusted; `extra_ca_file`
// adds one PEM file (the local stand-in's CA). Set once at start, before any request.
void set_http_extra_ca_file(std::string path);
std::string http_extra_ca_file();

// Sends the request and waits for the answer. A header whose name or value holds CR, LF or NUL is
// refused before any connection: failure Other, the header's name (never its value) in `error`.
HttpResponse http_send(const HttpRequest& request);

// application/x-www-form-urlencoded, UTF-8.
std::string form_encode(const FormFields& fields);
// Percent-encodes UTF-8 for a path segment (e.g. "/process_재해설").
std::string percent_encode_path(std::string_view path);

}  // namespace kestrin
