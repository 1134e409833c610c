/*
 * Turns the backend's JSON answer into a start-up verdict on the running version.
 * check_app_version only sends the request; decide_version does the judging without I/O, and keeps
 * the received texts beside the verdict so that the display methods can format them later.
 */
#include "shell/core/version_check.hpp"

#include <chrono>

#include "platform/json_state.hpp"
#include "platform/version.hpp"

namespace kestrin {

std::string strip_v(const std::string& version) {
  // Drops every lowercase 'v', wherever it stands; an uppercase 'V' stays.
  std::string out;
  for (char c : version)
    if (c != 'v') out += c;
  return out;
}

namespace {
std::string display(const std::string& text) {
  auto v = Version::parse(text);
  return v ? v->to_string() : text;
}

// A member as text: strings as they are, numbers in their JSON form (2.1 -> "2.1"), else "".
std::string member_text(const ojson& j, const char* key, bool* present) {
  // A null member counts as absent, while one of another type, such as an array, is present with
  // an empty text.
  auto it = j.find(key);
  *present = it != j.end() && !it->is_null();
  if (!*present) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}
}  // namespace

std::string VersionCheck::current_display() const { return display(current_version); }
std::string VersionCheck::latest_display() const { return display(latest_version_str); }

VersionCheck decide_version(const HttpResponse& response, const std::string& app_version) {
  VersionCheck c;
  c.current_version = strip_v(app_version);
  // The outcome is still Unreachable here, so a failed request, another status or a body that is
  // no JSON object never reads as Outdated.
  if (!response.answered() || response.status != 200) return c;
  auto parsed = parse_json(response.body);
  if (!parsed || !parsed->is_object()) return c;
  const ojson& j = *parsed;

  bool has_latest = false, has_min = false, has_warning = false, unused = false;
  c.latest_version_str = member_text(j, "latest_version", &has_latest);
  c.min_allowed_version_str = member_text(j, "min_allowed_version", &has_min);
  c.warning_version_str = member_text(j, "warning_version", &has_warning);
  c.notice_message = member_text(j, "notice_message", &unused);
  c.warning_message = member_text(j, "warning_message", &unused);
  if (auto it = j.find("allowed_temp_versions"); it != j.end() && it->is_array()) {
    for (const auto& v : *it) {
      if (v.is_string())
        c.allowed_temp_versions.push_back(v.get<std::string>());
      else if (v.is_number())
        c.allowed_temp_versions.push_back(v.dump());
    }
  }

  // From here each early return means Outdated unless a later step sets something better.
  c.outcome = VersionOutcome::Outdated;
  if (!has_latest || !has_min) return c;
  // Compared as text before any parsing, so a listed version passes even below the minimum.
  for (const auto& t : c.allowed_temp_versions)
    if (t == c.current_version) {
      c.outcome = VersionOutcome::Current;
      return c;
    }
  auto current = Version::parse(c.current_version);
  auto latest = Version::parse(c.latest_version_str);
  auto min_allowed = Version::parse(c.min_allowed_version_str);
  auto warning = has_warning ? Version::parse(c.warning_version_str) : std::nullopt;
  // The latest version must parse but is not compared; a missing warning version also ends as
  // Outdated.
  if (!current || !latest || !min_allowed || !warning) return c;
  if (*current < *min_allowed) return c;
  // With minimum 2.0 and warning 2.1, 1.9 is Outdated, 2.0 and 2.1 give Warning, and 2.2 is
  // Current.
  if (*current <= *warning) {
    c.outcome = VersionOutcome::Warning;
    return c;
  }
  c.outcome = VersionOutcome::Current;
  return c;
}

VersionCheck check_app_version(const std::string& base_url, const std::string& app_version) {
  using namespace std::chrono_literals;
  auto request = HttpRequest::get(base_url + "/check_version").timeouts(10s, 15s).body_limit(kHttpSmallJsonLimit);
  return decide_version(http_send(request), app_version);
}

}  // namespace kestrin
