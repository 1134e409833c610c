#pragma once
// HTTPS requests over libcurl. The server's certificate is always verified (system trust plus an
// optional extra CA file from the deployment settings); every request has a connect and a total
// time limit. Each call uses its own handle, so threads may send at the same time.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

enum class HttpFailure {
  None,        // an HTTP answer arrived (any status)
  Connect,     // refused, unreachable, DNS
  Timeout,     // connect or total time limit passed
  Tls,         // certificate not trusted, handshake failed
  Other,
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::Other;
  long status = 0;
  std::string body;
  std::string error;  // transport error text, when failure != None
  bool answered() const { return failure == HttpFailure::None; }
  bool ok_2xx() const { return answered() && status >= 200 && status < 300; }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{30000};
  // The largest answer body taken; a longer one ends the request as a failure. 0: no limit.
  std::size_t max_body_bytes = 0;

  static HttpRequest get(std::string url);
  static HttpRequest post_json(std::string url, std::string json_body);
  static HttpRequest post_form(std::string url, const FormFields& fields);
  HttpRequest& bearer(std::string_view token);
  HttpRequest& timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
};

// The trust anchors used for every request. The system store is always trusted; `extra_ca_file`
// adds one PEM file (the local stand-in's CA). Set once at start, before any request.
void set_http_extra_ca_file(std::string path);
std::string http_extra_ca_file();

HttpResponse http_send(const HttpRequest& request);

// application/x-www-form-urlencoded, UTF-8.
std::string form_encode(const FormFields& fields);
// Percent-encodes UTF-8 for a path segment (e.g. "/process_재해설").
std::string percent_encode_path(std::string_view path);

}  // namespace kestrin
