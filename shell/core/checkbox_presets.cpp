/*
 * Converts the named check-box presets to JSON and back, and loads or saves them as one file.
 * Loading drops or defaults what does not fit instead of failing, so a caller cannot tell a
 * missing file from a damaged one by the empty map.
 */
#include "shell/core/checkbox_presets.hpp"

#include "platform/json_state.hpp"

namespace kestrin {

bool json_tick(const ojson& v) {
  if (v.is_boolean()) return v.get<bool>();
  // Reading as double covers integers and fractions alike: 2 and 0.5 tick the box, 0 does not.
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

ojson tick_map_json(const TickMap& ticks) {
  ojson o = ojson::object();
  for (const auto& [k, v] : ticks) o[k] = v;
  return o;
}

CheckboxPresetMap load_presets_from_file_추출창(const std::filesystem::path& file) {
  CheckboxPresetMap out;
  auto j = read_json_file(file);
  if (!j || !j->is_object()) return out;
  for (auto it = j->begin(); it != j->end(); ++it) {
    if (!it.value().is_object()) continue;
    CheckboxPreset preset;
    for (auto m = it.value().begin(); m != it.value().end(); ++m) preset.set(m.key(), json_tick(m.value()));
    out.set(it.key(), std::move(preset));
  }
  return out;
}

std::string checkbox_presets_json(const CheckboxPresetMap& presets) {
  ojson o = ojson::object();
  for (const auto& [name, preset] : presets) {
    o[name] = tick_map_json(preset);
  }
  return dump_json(o, JsonForm::compact_escaped());
}

WriteResult save_presets_to_file_추출창(const std::filesystem::path& file, const CheckboxPresetMap& presets) {
  // Must come before the write, which would otherwise replace the damaged content.
  set_aside_unreadable_json(file);
  return write_file_atomic(file, checkbox_presets_json(presets));
}

}  // namespace kestrin
