#pragma once
// The editor's two view settings in the app-data folder: font_size.json {"font_size": n} and
// window_size.json {"width": w, "height": h}, both written compactly with non-ASCII escaped.
// A missing, unreadable or garbled file (or a missing key, or a value that is no whole number)
// gives the default of that value.
#include <filesystem>

namespace kestrin::editor {

inline constexpr int kDefaultFontSize = 12;
inline constexpr int kMinimumWidth = 1250;
inline constexpr int kMinimumHeight = 680;

struct WindowSize {
  int width = kMinimumWidth;
  int height = kMinimumHeight;
  bool operator==(const WindowSize&) const = default;
};

int load_font_size(const std::filesystem::path& app_data_dir);
bool save_font_size(const std::filesystem::path& app_data_dir, int size);
// As stored; the window itself never opens smaller than the minimum.
WindowSize load_window_size(const std::filesystem::path& app_data_dir);
bool save_window_size(const std::filesystem::path& app_data_dir, WindowSize size);

}  // namespace kestrin::editor
