#pragma once
// Small text predicates over UTF-8 bytes, shared where several files asked the same question.
#include <string_view>

namespace kestrin {

// Whether `part` occurs anywhere in `text` (bytes; an empty part occurs everywhere).
inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace kestrin
