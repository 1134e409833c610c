/*
 * Parses, prints and compares dotted numbers. Parsing keeps the segments as written, so "2" and
 * "2.0.0" hold different parts, and compare and to_string each even out trailing zeros themselves.
 */
#include "platform/version.hpp"

#include <charconv>

namespace kestrin {

std::optional<Version> Version::parse(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  Version v;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view seg = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Nine digits stay below 10^9, which fits a 32-bit unsigned long; the empty check refuses
    // "2..1" and "2.".
    if (seg.empty() || seg.size() > 9) return std::nullopt;
    unsigned long n = 0;
    auto [ptr, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), n);
    // from_chars stops at a non-digit without an error, so for "1a" only ptr shows the leftover.
    if (ec != std::errc() || ptr != seg.data() + seg.size()) return std::nullopt;
    v.parts.push_back(n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return v;
}

std::string Version::to_string() const {
  // A copy, so parts stays as parsed; with no parts the result is "0.0".
  std::vector<unsigned long> p = parts;
  while (p.size() > 2 && p.back() == 0) p.pop_back();
  while (p.size() < 2) p.push_back(0);
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i) out += '.';
    out += std::to_string(p[i]);
  }
  return out;
}

int compare(const Version& a, const Version& b) {
  const size_t n = std::max(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned long x = i < a.parts.size() ? a.parts[i] : 0;
    unsigned long y = i < b.parts.size() ? b.parts[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace kestrin
