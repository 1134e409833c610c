#pragma once
// The "다시 보지 않기" choices of the notice window and the basic-usage window.
#include <filesystem>
#include <string>

#include "platform/json_state.hpp"

namespace kestrin {

// notice_data.json / newfile_notice_data.json: UTF-8 JSON, indent 2, non-ASCII kept, merged.
ojson load_notice_file(const std::filesystem::path& file);
bool merge_notice_file(const std::filesystem::path& file, const ojson& updates);

// The notice is shown unless this very text was confirmed with the box ticked.
bool notice_should_show(const std::filesystem::path& notice_data_file, const std::string& notice);
void save_notice_preferences(const std::filesystem::path& notice_data_file, const std::string& notice,
                             bool dont_show_again);
bool basic_usage_dismissed(const std::filesystem::path& newfile_notice_data_file);
void save_notice_preferences_mainframe(const std::filesystem::path& newfile_notice_data_file, bool dont_show_again);

// The basic-usage text, ending with the help page's address and a line break.
std::string basic_usage_text(const std::string& help_page_url);

}  // namespace kestrin
