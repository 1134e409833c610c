// Answers no sound server gives, for the clients' body limits. Every route takes any path below
// its prefix and both GET and POST, so a client's own route (".../check_version", the shop token
// route, a generation route) can be pointed at it by its base address:
//   /limits/endless/...  a chunked body that never ends (until the client hangs up)
//   /limits/big/...      a complete 3 MiB JSON-looking body
//   /limits/claims/...   announces a 2 GiB Content-Length, then trickles
#include <thread>

#include "standin.hpp"

namespace standin {
namespace {

constexpr std::size_t kBig = 3u << 20;

void endless(const httplib::Request&, httplib::Response& res) {
  res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
    static const std::string block = "{\"a\":\"" + std::string(64 * 1024, 'x') + "\"}";
    return sink.write(block.data(), block.size());  // false once the client has gone
  });
}

void big(const httplib::Request&, httplib::Response& res) {
  res.set_content("{\"token\":\"" + std::string(kBig, 'x') + "\"}", "application/json");
}

void claims(const httplib::Request&, httplib::Response& res) {
  const size_t announced = size_t(2) << 30;
  res.set_content_provider(announced, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    static const std::string block(16 * 1024, 'x');
    return sink.write(block.data(), block.size());
  });
}

void register_limits(httplib::Server& server, StandIn& s) {
  const std::pair<const char*, httplib::Server::Handler> routes[] = {
      {R"(/limits/endless(/.*)?)", endless}, {R"(/limits/big(/.*)?)", big}, {R"(/limits/claims(/.*)?)", claims}};
  for (const auto& [pattern, handler] : routes) {
    server.Get(pattern, scripted(s, handler));
    server.Post(pattern, scripted(s, handler));
  }
}

const bool registered_limits = add_route_group("limits", &register_limits);

}  // namespace
}  // namespace standin
