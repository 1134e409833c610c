#pragma once
// Named presets of the make-questions window.
//  - Check-box presets (checkbox_presets.json): one map shared with the export window. This window
//    writes "문제_<key>" and "자료_<key>" entries; the export window writes keys without a prefix.
//    Both windows list every name; each applies only the keys it knows.
//  - Mock-test presets (presets_mocktest.json): the 고난도 ticks, the per-type counts and the total.
// Both files are compact JSON with ", " and ": " between items, every non-ASCII character escaped
// (so the files are pure ASCII), no line break at the end, written whole and atomically.
#include <filesystem>
#include <string>

#include "generation/selection/ordered_map.hpp"
#include "platform/atomic_file.hpp"

namespace kestrin {

inline constexpr const char* kCheckboxPresetsFileName = "checkbox_presets.json";
inline constexpr const char* kMocktestPresetsFileName = "presets_mocktest.json";

using CheckboxPreset = TickMap;  // check-box key -> tick
using CheckboxPresetMap = OrderedMap<CheckboxPreset>;

struct MocktestPreset {
  TickMap checkbox_vars;  // "<type>_Hard" -> tick
  CountMap entry_vars;    // type -> count text
  std::string 총문항수;
  bool operator==(const MocktestPreset&) const = default;
};
using MocktestPresetMap = OrderedMap<MocktestPreset>;

// The map in checkbox_presets.json; empty when the file is missing or cannot be read. Values that
// are not true/false count as false; members that are not objects are skipped.
CheckboxPresetMap load_presets_from_file_추출창(const std::filesystem::path& file);
// Writes the whole map, replacing the file.
WriteResult save_presets_to_file_추출창(const std::filesystem::path& file, const CheckboxPresetMap& presets);
std::string checkbox_presets_json(const CheckboxPresetMap& presets);

MocktestPresetMap load_실모presets_from_file(const std::filesystem::path& file);
WriteResult save_실모presets_to_file(const std::filesystem::path& file, const MocktestPresetMap& presets);
std::string mocktest_presets_json(const MocktestPresetMap& presets);

// A preset map with the file that holds it. The main frame keeps one of each for the program's
// life; every change is written through at once.
template <typename Map>
struct PresetStore {
  std::filesystem::path file;
  Map map;
};
using CheckboxPresetStore = PresetStore<CheckboxPresetMap>;
using MocktestPresetStore = PresetStore<MocktestPresetMap>;

}  // namespace kestrin
