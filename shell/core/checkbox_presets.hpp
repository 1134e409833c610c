#pragma once
// The check-box presets (checkbox_presets.json): one map of named presets that the make-questions
// window and the export window share, in memory and on disk. The main frame loads it once at
// start (MainFrame::checkbox_presets()); both windows change that one map and write it whole after
// every save or delete.
//  - The make-questions window writes "문제_<type-level key>" and "자료_<type-level key>" entries;
//    the export window writes its keys without a prefix (type-level keys and the names of
//    mock-test and past-exam set sheets). Both list every name; each applies only the keys it knows.
//  - The file is compact JSON with ", " and ": " between items, every non-ASCII character
//    escaped (pure ASCII), no line break at the end, written whole and atomically.
//  - A file that exists but holds no JSON object is moved aside before the next write
//    (set_aside_unreadable_json, platform/json_state.hpp), so a damaged file is never silently
//    replaced by one preset.
#include <filesystem>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/json_state.hpp"
#include "shell/core/ordered_map.hpp"

namespace kestrin {

inline constexpr const char* kCheckboxPresetsFileName = "checkbox_presets.json";

using CheckboxPreset = TickMap;  // check-box key -> tick
using CheckboxPresetMap = OrderedMap<CheckboxPreset>;

// A stored tick: true/false as written, numbers non-zero as true, anything else false.
bool json_tick(const ojson& value);
// A tick map as a JSON object, in its order.
ojson tick_map_json(const TickMap& ticks);

// The map in checkbox_presets.json; empty when the file is missing or cannot be read. Values that
// are not true/false count as false (numbers: non-zero is true); members that are not objects are
// skipped.
CheckboxPresetMap load_presets_from_file_추출창(const std::filesystem::path& file);
// Writes the whole map, replacing the file (a damaged file is set aside first).
WriteResult save_presets_to_file_추출창(const std::filesystem::path& file, const CheckboxPresetMap& presets);
std::string checkbox_presets_json(const CheckboxPresetMap& presets);

// A preset map with the file that holds it. Every change is written through at once.
template <typename Map>
struct PresetStore {
  std::filesystem::path file;
  Map map;
};
using CheckboxPresetStore = PresetStore<CheckboxPresetMap>;

}  // namespace kestrin
