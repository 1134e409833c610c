#pragma once
// UTF-8 decoding and encoding shared by the file formats (the xlsx layer, the JSON state files):
// one validating decoder, so every layer agrees on what counts as well-formed text.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin {

// Decodes the code point that starts at byte `i` of `s` (i < s.size()) into `cp` and returns the
// number of bytes it takes (1 to 4). Returns 0, leaving `cp` unspecified, when the bytes there are
// not a well-formed sequence: a stray continuation byte, a lead byte F8-FF, a sequence cut short
// or broken by a byte that is no continuation byte, an overlong form, a surrogate or a value past
// U+10FFFF.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);

// Appends the UTF-8 form of `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// `text` with each byte that does not start a well-formed sequence replaced by U+FFFD; the bytes
// after it are decoded afresh (C3 41 gives U+FFFD and "A").
std::string valid_utf8(std::string_view text);

}  // namespace kestrin
