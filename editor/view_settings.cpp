#include "editor/view_settings.hpp"

#include "platform/json_state.hpp"

namespace kestrin::editor {
namespace {
int whole(const ojson& obj, const char* key, int fallback) {
  if (!obj.is_object() || !obj.contains(key)) return fallback;
  const ojson& v = obj[key];
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_number_float()) return static_cast<int>(v.get<double>());
  return fallback;
}
}  // namespace

int load_font_size(const std::filesystem::path& dir) {
  return whole(read_json_object_or_empty(dir / "font_size.json"), "font_size", kDefaultFontSize);
}

bool save_font_size(const std::filesystem::path& dir, int size) {
  return static_cast<bool>(
      write_json_file(dir / "font_size.json", ojson{{"font_size", size}}, JsonForm::compact_escaped()));
}

WindowSize load_window_size(const std::filesystem::path& dir) {
  const ojson obj = read_json_object_or_empty(dir / "window_size.json");
  return {whole(obj, "width", kMinimumWidth), whole(obj, "height", kMinimumHeight)};
}

bool save_window_size(const std::filesystem::path& dir, WindowSize size) {
  return static_cast<bool>(write_json_file(
      dir / "window_size.json", ojson{{"width", size.width}, {"height", size.height}}, JsonForm::compact_escaped()));
}

}  // namespace kestrin::editor
