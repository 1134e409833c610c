#pragma once
// ASCII-only case folding for names that formats define as ASCII (part names, style ids, tags), and
// trimming of ASCII white space only (what a text box's own value means by blank ends).
#include <string>
#include <string_view>

namespace kestrin {

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// `s` without the ASCII white space (space, tab, line breaks, form feed, vertical tab) at its ends.
inline std::string ascii_trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  const auto a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(ws) - a + 1));
}

}  // namespace kestrin
