#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <mutex>

namespace kestrin {
namespace {
std::once_flag g_curl_init;
std::mutex g_ca_mutex;
std::string g_extra_ca;

struct Collector {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
};

// No exception may cross libcurl's C frames: a body over the limit, or one that cannot be held,
// ends the transfer (returning less than was handed over makes libcurl stop with a write error).
size_t collect(char* data, size_t size, size_t n, void* user) noexcept {
  auto* c = static_cast<Collector*>(user);
  const size_t bytes = size * n;
  if (bytes > c->limit || c->body->size() > c->limit - bytes) {
    c->too_large = true;
    return 0;
  }
  try {
    c->body->append(data, bytes);
  } catch (...) {
    c->too_large = true;
    return 0;
  }
  return bytes;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_pct(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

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

std::string http_extra_ca_file() {
  std::lock_guard lock(g_ca_mutex);
  return g_extra_ca;
}

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += form_component(k);
    out += '=';
    out += form_component(v);
  }
  return out;
}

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
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResponse response;
  // A line break in a header would end it and start another of the sender's choosing; a NUL would
  // cut it short. Such a request is refused before anything is sent.
  for (const auto& [k, v] : request.headers) {
    if (k.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
        v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      response.error = "the request header '" + header_name_for_log(k) + "' holds a line break or NUL; not sent";
      return response;
    }
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "cannot start an HTTP request";
    return response;
  }
  struct curl_slist* headers = nullptr;
  for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  // No "Expect: 100-continue" round trip for larger bodies.
  headers = curl_slist_append(headers, "Expect:");

  const std::string extra_ca = http_extra_ca_file();
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // https only: an address written as http:// would carry passwords and tokens in clear text.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extra_ca.empty()) {
    // CAINFO replaces the default bundle, so keep the system store through CAPATH.
    curl_easy_setopt(curl, CURLOPT_CAINFO, extra_ca.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  Collector collector{&response.body, request.max_body_bytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
  // An announced Content-Length over the limit stops before any byte is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode rc = curl_easy_perform(curl);
  if (collector.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    // The server answered, but with more than the route reads: an unreadable answer.
    response.failure = HttpFailure::None;
    response.body_too_large = true;
    response.error = "the answer is larger than " + std::to_string(request.max_body_bytes) + " bytes";
    response.body.clear();
    response.body.shrink_to_fit();
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else if (rc == CURLE_OK) {
    response.failure = HttpFailure::None;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    response.body.clear();
    response.error = curl_easy_strerror(rc);
    switch (rc) {
      case CURLE_OPERATION_TIMEDOUT:
        response.failure = HttpFailure::Timeout;
        break;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        response.failure = HttpFailure::Connect;
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
        response.failure = HttpFailure::Tls;
        break;
      default:
        response.failure = HttpFailure::Other;
        break;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

}  // namespace kestrin
