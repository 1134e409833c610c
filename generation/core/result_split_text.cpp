/*
 * Cuts, trims, splits and rejoins UTF-8 text by byte offsets, holding no state between calls.
 * White space is decided in one place, space_at, which skip_space, trim_view and split_words build
 * on. The marker cuts find their marker first and then pass the piece through trim. Results typed
 * as string_view point into the caller's text and live no longer than it does, while the
 * std::string results are copies.
 */
#include "generation/core/result_split_text.hpp"

#include <cctype>

namespace kestrin::split_text {

std::size_t space_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[pos]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
  // An ASCII byte that got this far is no space. A multi-byte character cut off by the end of the
  // text also counts as none, so no read passes the end.
  if (c < 0x80 || pos + 1 >= s.size()) return 0;
  const auto c1 = static_cast<unsigned char>(s[pos + 1]);
  if (c == 0xC2 && (c1 == 0x85 || c1 == 0xA0)) return 2;
  if (pos + 2 >= s.size()) return 0;
  const auto c2 = static_cast<unsigned char>(s[pos + 2]);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                                              // U+1680
  // The third byte up to 0x8A covers U+2000 to U+200A; the others are U+2028, U+2029 and U+202F.
  if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;  // U+2000..
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                                              // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                                              // U+3000
  return 0;
}

std::size_t skip_space(std::string_view s, std::size_t pos) {
  while (std::size_t n = space_at(s, pos)) pos += n;
  return pos;
}

std::string_view trim_view(std::string_view s) {
  const std::size_t start = skip_space(s, 0);
  s.remove_prefix(start);
  // Find the end: the last position after a non-space character.
  std::size_t end = 0;
  // Scans forward because space_at recognises a space only from its first byte. Trailing spaces
  // move i but not end: "a b  " leaves end at 3, and text of spaces alone leaves it at 0.
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t n = space_at(s, i)) {
      i += n;
    } else {
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      end = i;
    }
  }
  return s.substr(0, end);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

std::string before_first(std::string_view text, std::string_view marker) {
  const std::size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string() : trim(text.substr(0, p));
}

std::string up_to_last(std::string_view text, std::string_view marker) {
  const std::size_t p = text.rfind(marker);
  return p == std::string_view::npos ? std::string() : trim(text.substr(0, p));
}

std::string after_first(std::string_view text, std::string_view marker) {
  const std::size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string() : trim(text.substr(p + marker.size()));
}

std::string between(std::string_view text, std::string_view from, std::string_view to, std::size_t min_length) {
  const std::size_t p = text.find(from);
  if (p == std::string_view::npos) return {};
  const std::size_t start = p + from.size();
  // min_length lets the piece itself contain `to`: in "<>>" with "<" and ">", 0 gives "" and 1
  // gives ">". A start past the end finds nothing.
  const std::size_t q = text.find(to, start + min_length);
  if (q == std::string_view::npos) return {};
  return trim(text.substr(start, q - start));
}

// A final "\n" yields a last empty line, and empty text yields one empty line. A "\r" stays on its
// line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = skip_space(text, 0);
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && space_at(text, j) == 0) ++j;
    words.emplace_back(text.substr(i, j - i));
    i = skip_space(text, j);
  }
  return words;
}

// Keeps empty parts and does not trim, so n separators always give n + 1 parts: "a////b" cut at
// "//" gives "a", "" and "b".
std::vector<std::string> split_on(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t p = text.find(separator, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, p - start));
    start = p + separator.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` would match at every position and the loop would not end.
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Steps over the inserted text, so replacing "a" by "aa" does not match its own output.
    pos += to.size();
  }
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // The cast matters because std::tolower is undefined for negative values, which UTF-8 bytes
  // become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace kestrin::split_text
