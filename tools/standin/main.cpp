// kestrin-standin: local HTTPS stand-in of the generation backend, the web shop and the speech
// service, for development runs and tests. Listens on 127.0.0.1 only.
//
//   kestrin-standin --state-dir DIR [--port N] [--config FILE] [--accounts FILE] [--settings FILE]
//
// At first start it makes a test CA (DIR/ca.pem) and a server certificate for 127.0.0.1 and
// localhost with the openssl command line. Port 0 picks a free port. The first line on standard
// output is "kestrin-standin listening on https://127.0.0.1:PORT".
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "standin.hpp"

namespace fs = std::filesystem;
using standin::json;

namespace {

int run(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // openssl chatters on stderr; keep the console for our own lines.
    freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes ca.pem, server.pem and server.key in `dir` unless they exist. Built in a fresh folder and
// renamed into place, so two stand-ins starting at once never see half a set.
bool ensure_certificates(const fs::path& dir) {
  if (fs::exists(dir / "ca.pem") && fs::exists(dir / "server.pem") && fs::exists(dir / "server.key")) return true;
  fs::create_directories(dir);
  const fs::path work = dir / (".make-" + std::to_string(getpid()));
  fs::create_directories(work);
  {
    std::ofstream ext(work / "server.ext");
    ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\n"
           "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
  }
  const std::string w = work.string();
  const bool ok =
      run({"openssl",
           "req",
           "-x509",
           "-newkey",
           "ec",
           "-pkeyopt",
           "ec_paramgen_curve:prime256v1",
           "-nodes",
           "-keyout",
           w + "/ca.key",
           "-out",
           w + "/ca.pem",
           "-days",
           "3650",
           "-subj",
           "/CN=Kestrin Stand-in Test CA",
           "-addext",
           "basicConstraints=critical,CA:TRUE",
           "-addext",
           "keyUsage=critical,keyCertSign,cRLSign"}) == 0 &&
      run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           w + "/server.key", "-out", w + "/server.csr", "-subj", "/CN=127.0.0.1"}) == 0 &&
      run({"openssl", "x509", "-req", "-in", w + "/server.csr", "-CA", w + "/ca.pem", "-CAkey", w + "/ca.key",
           "-CAcreateserial", "-out", w + "/server.pem", "-days", "825", "-extfile", w + "/server.ext"}) == 0;
  if (ok && !fs::exists(dir / "ca.pem")) {
    fs::rename(work / "server.key", dir / "server.key");
    fs::rename(work / "server.pem", dir / "server.pem");
    fs::rename(work / "ca.pem", dir / "ca.pem");  // last: its presence means the set is whole
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return fs::exists(dir / "ca.pem") && fs::exists(dir / "server.pem");
}

std::optional<json> read_json(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  json j = json::parse(buf.str(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

httplib::SSLServer* g_server = nullptr;
void on_signal(int) {
  if (g_server) g_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path state_dir, config_file, accounts_file, settings_file;
  int port = 8443;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--state-dir")
      state_dir = v;
    else if (k == "--port")
      port = std::stoi(v);
    else if (k == "--config")
      config_file = v;
    else if (k == "--accounts")
      accounts_file = v;
    else if (k == "--settings")
      settings_file = v;
    else {
      std::cerr << "unknown option " << k << "\n";
      return 2;
    }
  }
  if (state_dir.empty()) {
    std::cerr
        << "usage: kestrin-standin --state-dir DIR [--port N] [--config FILE] [--accounts FILE] [--settings FILE]\n";
    return 2;
  }
  const fs::path exe_dir = fs::canonical("/proc/self/exe").parent_path();
  if (accounts_file.empty()) accounts_file = exe_dir / "standin" / "accounts.json";
  if (settings_file.empty()) settings_file = exe_dir / "kestrin-settings.json";

  if (!ensure_certificates(state_dir)) {
    std::cerr << "kestrin-standin: cannot make the test certificates in " << state_dir << "\n";
    return 1;
  }

  standin::StandIn s;
  s.state_dir = state_dir;
  if (!config_file.empty()) {
    auto c = read_json(config_file);
    if (!c || !c->is_object()) {
      std::cerr << "kestrin-standin: cannot read config " << config_file << "\n";
      return 1;
    }
    s.config = *c;
  }
  if (auto a = read_json(accounts_file); a && a->is_array()) s.accounts = *a;
  // The speech-key signing key is shared with the client through the deployment settings.
  if (auto st = read_json(settings_file); st && st->is_object() && !s.config.contains("speech_signing_key"))
    s.config["speech_signing_key"] = st->value("speech_signing_key", "");

  httplib::SSLServer server((state_dir / "server.pem").c_str(), (state_dir / "server.key").c_str());
  if (!server.is_valid()) {
    std::cerr << "kestrin-standin: TLS setup failed\n";
    return 1;
  }
  server.set_read_timeout(30, 0);
  server.set_write_timeout(30, 0);
  standin::register_all_route_groups(server, s);

  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "kestrin-standin: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  g_server = &server;
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  std::printf("kestrin-standin listening on https://127.0.0.1:%d\n", bound);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
