#pragma once
// Named presets of the make-questions window.
//  - Check-box presets (checkbox_presets.json): shared with the export window, see
//    shell/core/checkbox_presets.hpp. This window writes "문제_<key>" and "자료_<key>" entries.
//  - Mock-test presets (presets_mocktest.json): the 고난도 ticks, the per-type counts and the total.
// Both files are compact JSON with ", " and ": " between items, every non-ASCII character escaped
// (so the files are pure ASCII), no line break at the end, written whole and atomically; a file
// that cannot be read is set aside before a save replaces it (platform/json_state.hpp).
#include <filesystem>
#include <string>

#include "shell/core/checkbox_presets.hpp"
#include "shell/core/ordered_map.hpp"
#include "platform/atomic_file.hpp"

namespace kestrin {

inline constexpr const char* kMocktestPresetsFileName = "presets_mocktest.json";

struct MocktestPreset {
  TickMap checkbox_vars;  // "<type>_Hard" -> tick
  CountMap entry_vars;    // type -> count text
  std::string 총문항수;
  bool operator==(const MocktestPreset&) const = default;
};
using MocktestPresetMap = OrderedMap<MocktestPreset>;

MocktestPresetMap load_실모presets_from_file(const std::filesystem::path& file);
WriteResult save_실모presets_to_file(const std::filesystem::path& file, const MocktestPresetMap& presets);
std::string mocktest_presets_json(const MocktestPresetMap& presets);

using MocktestPresetStore = PresetStore<MocktestPresetMap>;

}  // namespace kestrin
