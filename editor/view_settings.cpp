/*
 * Reads and writes two small JSON files and turns what they hold into usable sizes. The loaders
 * pass every value through one range check that yields a fallback instead of an error, while the
 * savers write what they are given and report success. Fitting a stored window to the screen is a
 * separate step after loading.
 */
#include "editor/view_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/json_state.hpp"

namespace kestrin::editor {
namespace {
// The key's value when it is a whole number within [lo, hi] (1300 and 1300.0 alike), else the
// fallback: a fraction, text, 1e300 or a number past the range never reaches a cast.
int whole(const ojson& obj, const char* key, int fallback, std::int64_t lo, std::int64_t hi) {
  if (!obj.is_object() || !obj.contains(key)) return fallback;
  const ojson& v = obj[key];
  if (v.is_number_unsigned()) {  // parsed from a number without a sign, up to 2^64 - 1
    const std::uint64_t n = v.get<std::uint64_t>();
    // Compared as unsigned first, which needs hi to be zero or more: cast to signed, 2^64 - 1
    // would become -1 and pass a lower bound of kIntMin.
    if (n > static_cast<std::uint64_t>(hi)) return fallback;
    return static_cast<std::int64_t>(n) >= lo ? static_cast<int>(n) : fallback;
  }
  if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    return n >= lo && n <= hi ? static_cast<int>(n) : fallback;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return fallback;
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return fallback;
    return static_cast<int>(d);
  }
  return fallback;
}

constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
}  // namespace

int load_font_size(const std::filesystem::path& dir) {
  return whole(read_json_object_or_empty(dir / "font_size.json"), "font_size", kDefaultFontSize, kMinimumFontSize,
               kMaximumFontSize);
}

bool save_font_size(const std::filesystem::path& dir, int size) {
  return static_cast<bool>(
      write_json_file(dir / "font_size.json", ojson{{"font_size", size}}, JsonForm::compact_escaped()));
}

// A stored 0 or negative side is returned as it is; opening_window_size raises it.
WindowSize load_window_size(const std::filesystem::path& dir) {
  const ojson obj = read_json_object_or_empty(dir / "window_size.json");
  return {whole(obj, "width", kMinimumWidth, kIntMin, kIntMax), whole(obj, "height", kMinimumHeight, kIntMin, kIntMax)};
}

bool save_window_size(const std::filesystem::path& dir, WindowSize size) {
  return static_cast<bool>(write_json_file(
      dir / "window_size.json", ojson{{"width", size.width}, {"height", size.height}}, JsonForm::compact_escaped()));
}

WindowSize opening_window_size(WindowSize stored, WindowSize available) {
  WindowSize s;
  // The minimum is applied last so that it wins: a stored 3000 becomes 1920 on a screen 1920 wide,
  // but 1250 on one 1024 wide.
  s.width = std::max(std::min(stored.width, available.width), kMinimumWidth);
  s.height = std::max(std::min(stored.height, available.height), kMinimumHeight);
  return s;
}

}  // namespace kestrin::editor
