#pragma once
// Starts a kestrin-standin on 127.0.0.1 (a free port) for one test or fixture and stops it again.
// Its test CA becomes the HTTPS client's extra trusted CA while it runs.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace kestrin::test {

class StandInProcess {
 public:
  struct Options {
    nlohmann::ordered_json config = nlohmann::ordered_json::object();  // --config contents
    std::filesystem::path accounts;                                    // default: the fixture accounts of tools/standin
    bool trust_ca = true;                                              // make the client trust this stand-in's CA
  };
  StandInProcess();
  explicit StandInProcess(const Options& options);
  ~StandInProcess();
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string shop_url() const { return base_url() + "/shop"; }
  std::filesystem::path ca_file() const;

  // Queues answers for a route: each {"status":..,"json":{..}|"body":"..","content_type":..,"delay_ms":..}.
  // With sticky the last answer repeats.
  void script(const std::string& route, const nlohmann::ordered_json& answers, bool sticky = false);
  void set_config(const nlohmann::ordered_json& values);
  // Every request received so far: {"method","path","target","headers":{..},"body"} (body decoded).
  std::vector<nlohmann::ordered_json> requests(const std::string& path_filter = {});
  void clear();
  // A bearer token of the shop for a fixture account (teacher / kestrin-demo by default).
  std::string login_token(const std::string& username = "teacher", const std::string& password = "kestrin-demo");

 private:
  void control(const std::string& route, const std::string& body);
  TempDir dir_;
  int pid_ = -1;
  int port_ = 0;
  std::string previous_ca_;
};

// A certificate folder shared by the stand-ins of one test binary (certificates are made once).
std::filesystem::path shared_standin_state_dir();

}  // namespace kestrin::test
