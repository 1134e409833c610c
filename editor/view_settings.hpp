#pragma once
// The editor's two view settings in the app-data folder: font_size.json {"font_size": n} and
// window_size.json {"width": w, "height": h}, both written compactly with non-ASCII escaped.
// A missing, unreadable or garbled file (or a missing key, or a value that is no whole number
// within its range) gives the default of that value. The text size lies within 1 to 400; a window
// side within the range of int, and the window itself opens within the screen (see below).
#include <filesystem>

namespace kestrin::editor {

inline constexpr int kDefaultFontSize = 12;
inline constexpr int kMinimumFontSize = 1;
inline constexpr int kMaximumFontSize = 400;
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
// The size the window opens at: the stored size cut to the screen's available area, and never
// smaller than the minimum (which wins on a screen smaller than it).
WindowSize opening_window_size(WindowSize stored, WindowSize available);

}  // namespace kestrin::editor
