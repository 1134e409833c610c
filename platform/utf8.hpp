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
// U+10FFFF. Inline: it runs once a character over every text a workbook reads or writes.
[[gnu::always_inline]] inline std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Appends the UTF-8 form of `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// `text` with each byte that does not start a well-formed sequence replaced by U+FFFD; the bytes
// after it are decoded afresh (C3 41 gives U+FFFD and "A").
std::string valid_utf8(std::string_view text);

}  // namespace kestrin
