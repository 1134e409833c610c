#include "standin_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/fernet.hpp"
#include "platform/http_client.hpp"

namespace kestrin::test {
namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

fs::path shared_standin_state_dir() {
  // One folder per build tree; the stand-in makes the certificates there once, atomically.
  return fs::path(KESTRIN_PROGRAM_DIR).parent_path() / "standin-test-state";
}

StandInProcess::StandInProcess() : StandInProcess(Options{}) {}

StandInProcess::StandInProcess(const Options& options) {
  const fs::path config = dir_ / "config.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // child starts.
  std::ofstream(config) << options.config.dump();
  std::vector<std::string> argv{KESTRIN_STANDIN_EXE, "--state-dir",  shared_standin_state_dir().string(), "--port", "0",
                                "--config",          config.string()};
  if (!options.accounts.empty()) {
    argv.push_back("--accounts");
    argv.push_back(options.accounts.string());
  }
  // Nothing is allocated between the fork and the exec (another thread may hold the allocator's
  // locks at the fork), and the pipe closes on exec (a command another thread starts meanwhile
  // does not hold it open).
  std::vector<char*> args;
  // These pointers reach into argv's strings, so argv must stay unchanged until the exec.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // The duplicate does not inherit close-on-exec, so descriptor 1 survives the exec while both
    // original pipe ends close.
    dup2(out[1], 1);
    execv(args[0], args.data());
    _exit(127);
  }
  // With the parent's copy of the write end gone, a child that exits without printing gives end of
  // file instead of blocking the read below.
  close(out[1]);
  // First line: "kestrin-standin listening on https://127.0.0.1:PORT"
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  // The destructor does not run when a constructor throws, so the child is ended and reaped here.
  if (line.find("listening") == std::string::npos || colon == std::string::npos) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("stand-in did not start: " + line);
  }
  port_ = std::stoi(line.substr(colon + 1));
  previous_ca_ = http_extra_ca_file();
  if (options.trust_ca) set_http_extra_ca_file(ca_file().string());
}

StandInProcess::~StandInProcess() {
  if (pid_ > 0) {
    // It ends on SIGTERM: that end is waited for (the limit only bounds a stand-in that hangs,
    // which is then killed).
    kill(pid_, SIGTERM);
    (void)wait_for_exit(pid_, std::chrono::seconds(60));
    pid_ = -1;
  }
  // Runs even when trust_ca was false, replacing whatever CA was set meanwhile.
  set_http_extra_ca_file(previous_ca_);
}

fs::path StandInProcess::ca_file() const { return shared_standin_state_dir() / "ca.pem"; }

void StandInProcess::control(const std::string& route, const std::string& body) {
  // Swapping the CA in for this one call lets it work with trust_ca false; it goes back before the
  // status check, so a failed answer's exception leaves the caller's CA in place.
  const std::string saved = http_extra_ca_file();
  set_http_extra_ca_file(ca_file().string());
  auto r = http_send(HttpRequest::post_json(base_url() + route, body));
  set_http_extra_ca_file(saved);
  if (!r.ok_2xx()) throw std::runtime_error("stand-in control " + route + " failed: " + r.error);
}

void StandInProcess::script(const std::string& route, const ojson& answers, bool sticky) {
  control("/__standin/script", ojson{{"route", route}, {"answers", answers}, {"sticky", sticky}}.dump());
}

void StandInProcess::set_config(const ojson& values) { control("/__standin/config", values.dump()); }

void StandInProcess::clear() { control("/__standin/clear", "{}"); }

std::vector<ojson> StandInProcess::requests(const std::string& path_filter) {
  const std::string saved = http_extra_ca_file();
  set_http_extra_ca_file(ca_file().string());
  auto r = http_send(HttpRequest::get(base_url() + "/__standin/requests"));
  set_http_extra_ca_file(saved);
  if (!r.ok_2xx()) throw std::runtime_error("stand-in record unavailable: " + r.error);
  std::vector<ojson> out;
  for (auto& e : ojson::parse(r.body)) {
    // The filter is an exact match on the path, not a prefix.
    if (!path_filter.empty() && e["path"] != path_filter) continue;
    // Standard base64 is mapped to the URL-safe alphabet first: "a+b/" becomes "a-b_".
    auto body = base64url_decode([&] {
      std::string b = e["body_base64"].get<std::string>();
      for (char& ch : b) {
        if (ch == '+')
          ch = '-';
        else if (ch == '/')
          ch = '_';
      }
      return b;
    }());
    // A body that fails to decode comes out as an empty string, just like an empty one.
    e["body"] = body ? *body : std::string();
    e.erase("body_base64");
    out.push_back(e);
  }
  return out;
}

}  // namespace kestrin::test

namespace kestrin::test {
// Unlike control(), this uses whichever extra CA is currently set, so with trust_ca false the
// caller must arrange trust first.
std::string StandInProcess::login_token(const std::string& username, const std::string& password) {
  auto r = http_send(HttpRequest::post_form(shop_url() + "/wp-json/jwt-auth/v1/token",
                                            {{"username", username}, {"password", password}}));
  if (!r.ok_2xx()) throw std::runtime_error("stand-in login failed: " + r.error);
  return ojson::parse(r.body)["token"].get<std::string>();
}
}  // namespace kestrin::test
