#pragma once
// The keys of the make-questions window: which tick boxes and counts each tab has, in the order
// the run walks them, and the hover text of each type label.
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/ordered_map.hpp"

namespace kestrin {

// The three tabs, in their order on the window.
enum class SelectionTab { Questions = 0, Materials = 1, MockTest = 2 };
inline constexpr int kSelectionTabCount = 3;

inline constexpr const char* kNormal = "Normal";
inline constexpr const char* kHard = "Hard";

// "문제출제": for each type of 문제rows, "<type>_Normal" and right behind it "<type>_Hard" when the
// type has a Hard level (39 keys).
std::vector<std::string> question_tick_keys();
// "자료제작": "<type>_Normal" for each type of 자료rows (8 keys).
std::vector<std::string> material_tick_keys();
// "실전모의" 고난도 boxes: "<type>_Hard" for each type of 실모rows with a Hard level (7 keys).
std::vector<std::string> mocktest_hard_keys();
// "실전모의" counts: the bare types of 실모rows (18 keys).
std::vector<std::string> mocktest_count_types();

// Fresh maps with every key unticked / empty.
TickMap make_tick_map(const std::vector<std::string>& keys);
CountMap make_count_map(const std::vector<std::string>& keys);

// The type part of a type-level key ("빈칸추론_Hard" -> "빈칸추론"), and its level.
std::string key_type(std::string_view key);
std::string key_level(std::string_view key);

// The main frame's opener of a type's option window ("내용일치(한)" -> "내용일치한_option"); empty
// for a type without one.
std::string option_opener_name(std::string_view type);

// The hover text of a type label; "No description available." for a type without one.
std::string tooltip_description(std::string_view type);
// The 32 types that have a hover text, with their texts.
const std::vector<std::pair<std::string, std::string>>& tooltip_descriptions();

// Prefixes of the check-box preset keys of the two tabs.
inline constexpr const char* kQuestionPresetPrefix = "문제_";
inline constexpr const char* kMaterialPresetPrefix = "자료_";

}  // namespace kestrin
