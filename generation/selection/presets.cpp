/*
 * Converts mock-test presets between their map and a JSON file. Loading is lenient: a bad file
 * gives an empty map and a bad field keeps its default, while saving builds the whole text first
 * and then replaces the file.
 */
#include "generation/selection/presets.hpp"

#include "generation/selection/selection_text.hpp"
#include "generation/selection/state_files.hpp"
#include "platform/json_state.hpp"

namespace kestrin {

MocktestPresetMap load_실모presets_from_file(const std::filesystem::path& file) {
  MocktestPresetMap out;
  auto j = read_state_json(file);
  if (!j || !j->is_object()) return out;
  for (auto it = j->begin(); it != j->end(); ++it) {
    const ojson& v = it.value();
    // An entry that is not an object is skipped, so one damaged preset does not cost the others.
    if (!v.is_object()) continue;
    MocktestPreset preset;
    if (auto c = v.find("checkbox_vars"); c != v.end() && c->is_object())
      for (auto m = c->begin(); m != c->end(); ++m) preset.checkbox_vars.set(m.key(), json_tick(m.value()));
    // Counts are text here: "3" is taken, a bare 3 is dropped.
    if (auto e = v.find("entry_vars"); e != v.end() && e->is_object())
      for (auto m = e->begin(); m != e->end(); ++m)
        if (m.value().is_string()) preset.entry_vars.set(m.key(), m.value().get<std::string>());
    if (auto t = v.find("총문항수"); t != v.end() && t->is_string()) preset.총문항수 = t->get<std::string>();
    out.set(it.key(), std::move(preset));
  }
  return out;
}

std::string mocktest_presets_json(const MocktestPresetMap& presets) {
  ojson o = ojson::object();
  for (const auto& [name, preset] : presets) {
    ojson p = ojson::object();
    p["checkbox_vars"] = tick_map_json(preset.checkbox_vars);
    ojson entries = ojson::object();
    for (const auto& [type, text] : preset.entry_vars) entries[type] = text;
    p["entry_vars"] = entries;
    p["총문항수"] = preset.총문항수;
    o[name] = p;
  }
  return dump_json(o, JsonForm::compact_escaped());
}

WriteResult save_실모presets_to_file(const std::filesystem::path& file, const MocktestPresetMap& presets) {
  // This must run before the write, because afterwards the unreadable content would already be
  // replaced.
  set_aside_unreadable_json(file, JsonTop::Object, &decode_state_text);
  return write_file_atomic(file, mocktest_presets_json(presets));
}

}  // namespace kestrin
