#pragma once
// Dotted release numbers ("2.0", "2.10.1"): compared segment by segment, numerically, a missing
// trailing segment counting as 0. Anything else is not a version.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct Version {
  std::vector<unsigned long> parts;
  static std::optional<Version> parse(std::string_view text);
  // Normal form: trailing zero segments beyond the second dropped ("2.0.0" -> "2.0", "2" -> "2.0").
  std::string to_string() const;
  friend int compare(const Version& a, const Version& b);
  friend bool operator<(const Version& a, const Version& b) { return compare(a, b) < 0; }
  friend bool operator<=(const Version& a, const Version& b) { return compare(a, b) <= 0; }
  friend bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }
};

}  // namespace kestrin
