#pragma once
// Text helpers of the result splitters and the quiz makers (UTF-8 throughout).
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::split_text {

// Byte length of the white-space character at `pos` (ASCII white space and the Unicode spaces,
// among them U+00A0 and U+3000), 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t pos);
std::size_t skip_space(std::string_view s, std::size_t pos);
std::string trim(std::string_view s);
std::string_view trim_view(std::string_view s);

// The four cuts by a marker; every result is trimmed, and a missing marker gives "".
std::string before_first(std::string_view text, std::string_view marker);
std::string up_to_last(std::string_view text, std::string_view marker);
std::string after_first(std::string_view text, std::string_view marker);
// From the end of the first `from` to the first `to` after it, the search for `to` starting
// `min_length` bytes after `from`'s end.
std::string between(std::string_view text, std::string_view from, std::string_view to, std::size_t min_length = 0);

std::vector<std::string_view> split_lines(std::string_view text);  // at "\n"
std::vector<std::string> split_words(std::string_view text);       // at runs of white space
std::vector<std::string> split_on(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
void replace_all(std::string& text, std::string_view from, std::string_view to);
std::string ascii_lower(std::string_view s);

}  // namespace kestrin::split_text
