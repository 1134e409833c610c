#pragma once
// The start-up version check against the generation backend's /check_version.
#include <string>
#include <vector>

#include "platform/http_client.hpp"

namespace kestrin {

enum class VersionOutcome { Outdated = 0, Warning = 1, Current = 2, Unreachable = 3 };

struct VersionCheck {
  VersionOutcome outcome = VersionOutcome::Unreachable;
  std::string current_version;                                                   // currentappver without any "v": "2.0"
  std::string latest_version_str, min_allowed_version_str, warning_version_str;  // as received ("" if absent)
  std::vector<std::string> allowed_temp_versions;
  std::string notice_message;
  std::string warning_message;
  // For the outdated dialog: the versions in the comparer's normal form when they are versions.
  std::string current_display() const;
  std::string latest_display() const;
};

// The decision over one HTTP answer (pure; no I/O).
VersionCheck decide_version(const HttpResponse& response, const std::string& app_version);

// GET base_url + "/check_version" (about 15 s at most) and decide.
VersionCheck check_app_version(const std::string& base_url, const std::string& app_version);

std::string strip_v(const std::string& version);

}  // namespace kestrin
