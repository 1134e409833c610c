#pragma once
// ASCII-only case folding for names that formats define as ASCII (part names, style ids, tags).
#include <string>
#include <string_view>

namespace kestrin {

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace kestrin
