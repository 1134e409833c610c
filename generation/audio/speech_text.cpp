/*
 * Cuts passage text into batches of limited length and turns a passage id into a file name. A
 * passage is split at blank lines as UTF-8; create_batches then decodes each paragraph to UTF-32,
 * so sizes and cut positions are code points and a cut cannot fall inside a multi-byte character.
 * find_cut divides overlong paragraphs, and finished batches are encoded back to UTF-8.
 */
#include "generation/audio/speech_text.hpp"

#include <algorithm>
#include <array>

namespace kestrin {
namespace {

constexpr char32_t kInvalid = 0xFFFD;

// One code point from the front of `s` at `i`; `i` moves past it. Invalid bytes give U+FFFD
// and move one byte.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Payload bits of the k-th byte after the lead, or -1 when the text ends first or the byte is
  // not a continuation byte.
  auto cont = [&](size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0)
    len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4, cp = b0 & 0x07, min = 0x10000;
  if (len == 0) {
    ++i;
    return kInvalid;
  }
  for (int k = 1; k < len; ++k) {
    const int c = cont(static_cast<size_t>(k));
    if (c < 0) {
      // Only the lead byte is given up, so the byte that broke the sequence is read again on its
      // own: E2 41 gives U+FFFD and then 'A'.
      ++i;
      return kInvalid;
    }
    cp = (cp << 6) | static_cast<char32_t>(c);
  }
  // The minimum for the length rejects overlong forms: C0 80 decodes to 0, below 0x80, and ends up
  // as two U+FFFD, one per byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += static_cast<size_t>(len);
  return cp;
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// White space as Python's str.isspace() knows it.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string_view trim_front(std::u32string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  return s.substr(i);
}

std::string_view trim_ascii(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// Sentence ends a long paragraph is cut after.
const std::array<std::u32string_view, 14>& sentence_marks() {
  static const std::array<std::u32string_view, 14> marks = {U". ",  U"? ",  U"! ",   U".\"",  U"?\"",  U"!\"", U".\n",
                                                            U"?\n", U"!\n", U".\" ", U"?\" ", U"!\" ", U".) ", U"... "};
  return marks;
}

// Where to cut the front of `text` (longer than `limit`), and how much of it the piece keeps.
struct Cut {
  size_t piece_end;   // the piece is text[0, piece_end)
  size_t rest_begin;  // the rest starts here (before the white-space trim)
};

// Needs text.size() > limit, which also keeps text[best] in range below. The mark that ends
// furthest right wins: with limit 10, "Hi. Go on now" has ". " at 2, so both offsets are 4 and the
// pieces are "Hi. " and "Go on now".
Cut find_cut(std::u32string_view text, size_t limit) {
  const std::u32string_view head = text.substr(0, limit);
  size_t best = 0;
  for (std::u32string_view mark : sentence_marks()) {
    const size_t at = head.rfind(mark);
    if (at != std::u32string_view::npos) best = std::max(best, at + mark.size());
  }
  if (best > 0) {
    // A blank or line break right after the sentence end goes with the piece.
    if (best < limit && (text[best] == U' ' || text[best] == U'\n')) ++best;
    return {best, best};
  }
  // Without a sentence end the last blank divides the text and belongs to neither side. A blank at
  // index 0 gives an empty piece, which create_batches does not send, but rest_begin is 1, so the
  // text still shrinks.
  for (size_t i = head.size(); i-- > 0;)
    if (is_space(head[i])) return {i, i + 1};
  return {limit, limit};
}

}  // namespace

std::size_t code_point_count(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) next_code_point(utf8, i);
  return n;
}

std::vector<std::string> split_paragraphs(std::string_view passage) {
  passage = trim_ascii(passage);
  std::vector<std::string> out;
  if (passage.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t at = passage.find("\n\n", start);
    const std::string_view part =
        passage.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!part.empty()) out.emplace_back(part);
    if (at == std::string_view::npos) break;
    start = at + 2;
  }
  return out;
}

std::vector<std::string> create_batches(const std::vector<std::string>& paragraphs, std::size_t max_length) {
  // With a limit of 0 find_cut would return {0, 0} and the cutting loop below would not advance.
  if (max_length == 0) max_length = 1;
  std::vector<std::string> batches;
  std::u32string current;
  auto close_current = [&] {
    if (!current.empty()) batches.push_back(encode(current));
    current.clear();
  };
  for (const std::string& paragraph_text : paragraphs) {
    const std::u32string paragraph = decode(paragraph_text);
    std::u32string_view p = paragraph;
    // The 2 stands for the "\n\n" joint: at limit 4096 a batch of 3000 takes a paragraph of 1094
    // but not 1095. It counts even when current is empty; a paragraph of 4095 then enters the
    // branch but is not cut.
    if (current.size() + p.size() + 2 > max_length) {
      close_current();
      while (p.size() > max_length) {
        const Cut cut = find_cut(p, max_length);
        if (cut.piece_end > 0) batches.push_back(encode(p.substr(0, cut.piece_end)));
        p = trim_front(p.substr(cut.rest_begin));
      }
    }
    // Empty when only white space followed the last cut. Otherwise the tail of a long paragraph
    // becomes current, and the next paragraph may still join it.
    if (p.empty()) continue;
    if (!current.empty()) current += U"\n\n";
    current += p;
  }
  close_current();
  return batches;
}

std::vector<std::string> passage_batches(std::string_view passage, std::size_t max_length) {
  return create_batches(split_paragraphs(passage), max_length);
}

std::string audio_file_name(std::string_view passage_id) {
  std::string out;
  for (size_t i = 0; i < passage_id.size();) {
    const size_t start = i;
    const char32_t c = next_code_point(passage_id, i);
    // Kept characters are copied as their original bytes; an invalid byte reads as U+FFFD and
    // becomes "_". For example "24-03 고2#18" gives "24_03 고2_18.mp3".
    const bool keep = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
                      (c >= 0xAC00 && c <= 0xD7A3) || is_space(c);
    if (keep)
      out.append(passage_id.substr(start, i - start));
    else
      out += '_';
  }
  return out + ".mp3";
}

}  // namespace kestrin
