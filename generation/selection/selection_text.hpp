#pragma once
// Text rules of the make-questions window: white space as the passage-id boxes treat it, line
// splitting, digit-only entries, and the previews of the submission questions. All texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// Leading and trailing white space removed, Unicode white space included (U+3000, U+00A0, ...).
std::string strip_text(std::string_view text);
// True when the text holds nothing but white space.
bool is_blank(std::string_view text);
// Split at every "\n"; "" gives one empty entry.
std::vector<std::string> split_at_newlines(std::string_view text);
// The number of lines that hold more than white space.
int count_nonblank_lines(std::string_view text);

// The entries of a passage-id box as a submission records them: the whole text stripped, then
// split at every "\n" (lines untrimmed, inner blank lines kept as empty entries).
std::vector<std::string> passage_id_list(std::string_view box_text);

// Empty, or the digits 0 to 9 alone (the key check of the total and the counts).
bool is_digits_or_empty(std::string_view text);
// A run of digits read as a whole number; values past the range saturate. nullopt for anything else.
std::optional<std::int64_t> parse_digits(std::string_view text);

// The first `count` characters (code points) of the text.
std::string first_chars(std::string_view text, size_t count);
// The text's words (split at runs of white space).
std::vector<std::string> split_words(std::string_view text);

// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
// State files: UTF-8 as written by this program; files of older builds may hold the system's
// 8-bit encoding, which is converted to UTF-8.
std::string decode_state_text(std::string_view bytes);

}  // namespace kestrin
