/*
 * Trims, splits, counts and validates UTF-8 text, and turns digit strings into numbers. The
 * white-space functions walk the bytes through one lenient decoder and one white-space test, so
 * trimming, blank checks and word splitting agree on what a space is. Strict validation is
 * separate and serves the state-file decoding, which converts from the local 8-bit encoding only
 * when validation fails. The functions share no state and can be called in any order.
 */
#include "generation/selection/selection_text.hpp"

#include <QString>
#include <limits>

namespace kestrin {
namespace {

// Decodes one code point at `i`; `len` gets its byte length (1 for a stray byte).
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  // The caller must keep `i` below `s.size()`. Every path sets `len` to at least 1, which is what
  // lets the loops built on this finish even on malformed bytes.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    len = 1;
    return c;
  }
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text counts as a single bad byte, so nothing is read past
  // the end.
  if (n == 1 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = n;
  return cp;
}

bool is_space_cp(char32_t cp) {
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F)) return true;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string strip_text(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t len = 1;
    if (!is_space_cp(decode_at(text, begin, len))) break;
    begin += len;
  }
  // Walk back over trailing white space: find the start of each last code point.
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = 1;
    const char32_t cp = decode_at(text, start, len);
    // A length mismatch means the bytes before `end` are not one whole character, so trimming
    // stops there. For "a" followed by E3 80 80, `start` is 1 and `len` 3, which meets `end` at 4;
    // U+3000 is dropped and `end` becomes 1.
    if (start + len != end || !is_space_cp(cp)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) {
  // The text is not copied: the row check asks this of every passage in the table.
  for (size_t at = 0; at < text.size();) {
    size_t len = 1;
    if (!is_space_cp(decode_at(text, at, len))) return false;
    at += len;
  }
  return true;
}

std::vector<std::string> split_at_newlines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      // The remainder is added even when empty, so "a\n" gives "a" and "".
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

int count_nonblank_lines(std::string_view text) {
  int n = 0;
  for (const auto& line : split_at_newlines(text))
    if (!is_blank(line)) ++n;
  return n;
}

// A blank box gives one empty entry, not an empty list.
std::vector<std::string> passage_id_list(std::string_view box_text) { return split_at_newlines(strip_text(box_text)); }

bool is_digits_or_empty(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::int64_t> parse_digits(std::string_view text) {
  if (text.empty() || !is_digits_or_empty(text)) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (char c : text) {
    const int d = c - '0';
    // Tested before multiplying, since signed overflow is undefined. With `v` at
    // 922337203685477580, a next digit of 7 still fits and gives exactly `kMax`, while 8
    // saturates.
    if (v > (kMax - d) / 10) return kMax;
    v = v * 10 + d;
  }
  return v;
}

std::string first_chars(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    size_t len = 1;
    decode_at(text, i, len);
    i += len;
  }
  return std::string(text.substr(0, i));
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const char32_t cp = decode_at(text, i, len);
    if (is_space_cp(cp)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is cleared before reuse.
      word.clear();
    } else {
      word.append(text.substr(i, len));
    }
    i += len;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
      n = 2;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      min = 0x10000;
    } else
      return false;
    if (i + n > s.size()) return false;
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, values beyond Unicode and surrogates. C0 80 decodes to 0, below the
    // two-byte minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

std::string decode_state_text(std::string_view bytes) {
  // Local 8-bit text that happens to be valid UTF-8 is also returned unchanged.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace kestrin
