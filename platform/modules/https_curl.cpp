// The HTTPS module: requests through libcurl.
#include <curl/curl.h>

#include <mutex>

#include "platform/modules/https_module.hpp"

namespace kestrin::modules {
namespace {

std::once_flag g_curl_init;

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

HttpResponse send(const HttpRequest& request, const std::string& extra_ca_file) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "cannot start an HTTP request";
    return response;
  }
  struct curl_slist* headers = nullptr;
  for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  // No "Expect: 100-continue" round trip for larger bodies.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // https only: an address written as http:// would carry passwords and tokens in clear text.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extra_ca_file.empty()) {
    // CAINFO replaces the default bundle, so keep the system store through CAPATH.
    curl_easy_setopt(curl, CURLOPT_CAINFO, extra_ca_file.c_str());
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

const HttpsModule kTable{&send};

}  // namespace
}  // namespace kestrin::modules

extern "C" __attribute__((visibility("default"))) const void* kestrin_https_module() {
  return &kestrin::modules::kTable;
}
