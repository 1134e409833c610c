/*
 * Declares the type-name lists, an exact lookup over such a list, and the key that joins a type
 * with a level.
 */
#pragma once
// The system's vocabulary of question types. Never changed at run time.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

using TypeList = std::vector<std::string>;

const TypeList& 문제rows();
const TypeList& 문제rows_with_hard_level();
const TypeList& 자료rows();
const TypeList& 자료rows_with_hard_level();
const TypeList& 실모rows();
const TypeList& 실모rows_with_hard_level();
const TypeList& 문제rows_with_options();
const TypeList& DEFAULT_ROWS_ORDER();
const TypeList& 시트_DEFAULT_ORDER();

inline bool list_contains(const TypeList& list, std::string_view name) {
  // Compares whole names byte for byte; an empty list gives false.
  return std::find(list.begin(), list.end(), name) != list.end();
}

// "빈칸추론" + "Hard" -> "빈칸추론_Hard"
inline std::string type_level_key(std::string_view type, std::string_view level) {
  // Nothing is escaped or checked: an empty level still leaves the underscore at the end.
  return std::string(type) + "_" + std::string(level);
}

inline constexpr const char* kQueueSheetName = "대기열";

}  // namespace kestrin
