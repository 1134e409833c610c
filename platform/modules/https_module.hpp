#pragma once
// The entry table of the HTTPS module (libkestrin_https_module.so, over libcurl).
#include <string>

#include "platform/http_client.hpp"

namespace kestrin::modules {

struct HttpsModule {
  // Sends a request whose headers were checked (http_send, platform/http_client.hpp) and waits for
  // the answer. `extra_ca_file`: the extra trusted CA file, "" for the system store alone.
  HttpResponse (*send)(const HttpRequest& request, const std::string& extra_ca_file);
};

}  // namespace kestrin::modules

extern "C" const void* kestrin_https_module();
