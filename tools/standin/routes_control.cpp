// Control routes the tests use: read the request record, queue scripted answers, change config.
#include "standin.hpp"

namespace standin {
namespace {

// These handlers are registered without the scripted() wrapper, so reading the record or queuing
// answers neither adds a record nor uses up a scripted answer.
void register_control(httplib::Server& server, StandIn& s) {
  server.Get("/__standin/requests", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_content(s.recorded().dump(), "application/json");
  });
  server.Post("/__standin/clear", [&s](const httplib::Request&, httplib::Response& res) {
    // Clearing covers records and scripts but leaves config values and issued tokens in place.
    s.clear_recorded();
    s.clear_scripts();
    res.set_content("{}", "application/json");
  });
  server.Post("/__standin/script", [&s](const httplib::Request& req, httplib::Response& res) {
    json j = json::parse(req.body, nullptr, false);
    // contains() is false for arrays and plain values too, so this also refuses a body that isn't
    // an object.
    if (j.is_discarded() || !j.contains("route")) {
      res.status = 400;
      return;
    }
    std::vector<ScriptedAnswer> answers;
    for (const auto& a : j.value("answers", json::array())) {
      ScriptedAnswer sa;
      sa.status = a.value("status", 200);
      if (a.contains("json"))
        sa.body = a["json"].dump(-1, ' ', true);
      else
        sa.body = a.value("body", "");
      sa.content_type = a.value("content_type", "application/json");
      sa.delay_ms = a.value("delay_ms", 0);
      sa.drop = a.value("drop", false);
      answers.push_back(std::move(sa));
    }
    // queue() replaces the route's script. Without "answers" the list is empty, and requests reach
    // the route's own handler again.
    s.queue(j["route"].get<std::string>(), std::move(answers), j.value("sticky", false));
    res.set_content("{}", "application/json");
  });
  server.Post("/__standin/config", [&s](const httplib::Request& req, httplib::Response& res) {
    json j = json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      res.status = 400;
      return;
    }
    // Keys absent from the body keep their earlier value, and a null is stored as null rather than
    // removing the key.
    for (auto it = j.begin(); it != j.end(); ++it) s.set_config(it.key(), it.value());
    res.set_content("{}", "application/json");
  });
}

const bool registered_control = add_route_group("control", &register_control);

}  // namespace
}  // namespace standin
