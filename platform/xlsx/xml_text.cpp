// XML parsing and serialising of package parts, and the text rules of cell strings.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/package_words.hpp"
#include "platform/utf8.hpp"
#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {

namespace {
// The parsed tree can cost many times its XML (a node per "<a/>"): while a part is parsed, every
// allocation of the XML library is counted against the parse's budget and refused past it.
thread_local std::uint64_t* t_parse_budget = nullptr;

void* counted_allocate(size_t size) {
  if (std::uint64_t* left = t_parse_budget) {
    if (size > *left) return nullptr;
    *left -= size;
  }
  return std::malloc(size);
}
void counted_deallocate(void* p) { std::free(p); }

// Both functions are malloc and free, so memory allocated before they were set is freed alike.
const bool g_counting_installed = [] {
  pugi::set_memory_management_functions(counted_allocate, counted_deallocate);
  return true;
}();

// `in_place`: the tree is built in `data` itself (which it then points into) instead of a copy.
Status parse_buffer(char* data, std::size_t size, bool in_place, pugi::xml_document& doc, std::string_view part,
                    std::uint64_t* budget, bool* utf8_source) {
  (void)g_counting_installed;
  // A UTF-16 byte-order mark before 8-bit text (a writer that marked UTF-8 as UTF-16): decoded as
  // UTF-16 it reads as no XML at all. UTF-16 text of this kind starts with "<" and a zero byte.
  if (size >= 4 &&
      ((static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xFE) ||
       (static_cast<unsigned char>(data[0]) == 0xFE && static_cast<unsigned char>(data[1]) == 0xFF)) &&
      data[2] == '<' && data[3] != '\0')
    return Status::failure(ErrorCode::NotXlsx,
                           "손상되었거나 올바른 xlsx 파일이 아닙니다 (" + valid_utf8(part) +
                               ": 맨 앞의 바이트 순서 표시(BOM)는 UTF-16이라고 하지만 내용은 UTF-8입니다. "
                               "Excel이나 LibreOffice에서 열어 Excel 통합 문서(*.xlsx)로 다시 저장한 뒤 여십시오)");
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata;
  pugi::xml_parse_result result;
  {
    t_parse_budget = budget;
    result = in_place ? doc.load_buffer_inplace(data, size, flags, pugi::encoding_auto)
                      : doc.load_buffer(data, size, flags, pugi::encoding_auto);
    t_parse_budget = nullptr;
  }
  if (utf8_source) *utf8_source = result.encoding == pugi::encoding_utf8;
  std::string name = valid_utf8(part);
  if (result.status == pugi::status_out_of_memory) {
    doc.reset();
    return Status::failure(ErrorCode::TooLarge, "XML이 너무 커서 읽을 수 없습니다 (" + name + ")");
  }
  if (!result)
    return Status::failure(ErrorCode::NotXlsx,
                           "손상되었거나 올바른 xlsx 파일이 아닙니다 (" + name + ": XML 오류, " +
                               package_words::xml_error(result.status, result.description(), name) + ")");
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      return Status::failure(ErrorCode::NotXlsx,
                             "올바른 xlsx 파일이 아닙니다 (" + name + ": DOCTYPE은 허용되지 않습니다)");
  if (!doc.document_element())
    return Status::failure(ErrorCode::NotXlsx, "손상되었거나 올바른 xlsx 파일이 아닙니다 (" + name + ": 빈 XML)");
  return {};
}
}  // namespace

Status parse_xml(const std::string& data, pugi::xml_document& doc, std::string_view part, std::uint64_t* budget,
                 bool* utf8_source) {
  // The copy is the parser's: `data` is only read.
  return parse_buffer(const_cast<char*>(data.data()), data.size(), false, doc, part, budget, utf8_source);
}

Status parse_xml_in_place(std::string& data, pugi::xml_document& doc, std::string_view part, std::uint64_t* budget,
                          bool* utf8_source) {
  // The text counts against the budget as the parser's copy of it would.
  if (budget) {
    if (data.size() > *budget)
      return Status::failure(ErrorCode::TooLarge, "XML이 너무 커서 읽을 수 없습니다 (" + valid_utf8(part) + ")");
    *budget -= data.size();
  }
  return parse_buffer(data.data(), data.size(), true, doc, part, budget, utf8_source);
}

namespace {
// A carriage return in the tree came from a character reference (the parser folds raw ones into
// line feeds), so it goes out as one again: written raw, the next reader would fold it away.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    const char* end = p + size;
    while (p < end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
      if (!cr) {
        out.append(p, std::size_t(end - p));
        break;
      }
      out.append(p, std::size_t(cr - p));
      out += "&#13;";
      p = cr + 1;
    }
  }
};
}  // namespace

std::string serialise_xml(const pugi::xml_document& doc, std::size_t size_hint) {
  // The text is written as UTF-8 whatever the source encoding was; make the declaration say so.
  pugi::xml_node decl = doc.first_child();
  if (decl.type() == pugi::node_declaration) {
    pugi::xml_attribute enc = decl.attribute("encoding");
    if (enc && ascii_lower(enc.value()) != "utf-8") enc.set_value("UTF-8");
  }
  StringWriter w;
  w.out.reserve(std::max<std::size_t>(4096, size_hint + size_hint / 16));
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

std::string serialise_node(const pugi::xml_node& node) {
  StringWriter w;
  node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

std::string_view local_name(const char* qualified) {
  std::string_view s(qualified);
  auto colon = s.find(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

bool is(const pugi::xml_node& node, std::string_view local) {
  if (node.type() != pugi::node_element) return false;
  // Asked of every row and cell of a sheet at each walk: the name is compared where it stands,
  // unmeasured, and looked into for a prefix only when it is not the local name itself.
  const char* name = node.name();
  if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0') return true;
  const char* colon = std::strchr(name, ':');
  return colon && std::string_view(colon + 1) == local;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (is(n, local)) return n;
  return {};
}

std::string prefix_of(const pugi::xml_node& node) {
  std::string_view s(node.name());
  auto colon = s.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(s.substr(0, colon + 1));
}

pugi::xml_attribute prefixed_attribute(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n(a.name());
    auto colon = n.find(':');
    if (colon != std::string_view::npos && n.substr(colon + 1) == local && n.substr(0, colon) != "xmlns") return a;
  }
  return {};
}

pugi::xml_node insert_ordered(pugi::xml_node parent, std::string_view local,
                              const std::vector<std::string_view>& order) {
  auto rank = [&](std::string_view name) -> int {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == name) return int(i);
    return -1;
  };
  const std::string name = prefix_of(parent) + std::string(local);
  const int mine = rank(local);
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    int r = rank(local_name(n.name()));
    if (r > mine) return parent.insert_child_before(name.c_str(), n);
  }
  return parent.append_child(name.c_str());
}

// ---- UTF-8 ---------------------------------------------------------------------------------

namespace {

bool xml_allows(char32_t cp) {
  if (cp == 0x9 || cp == 0xA) return true;   // tab and line feed travel as they are
  if (cp < 0x20 || cp == 0xD) return false;  // carriage return would be folded by the parser
  if (cp == 0xFFFE || cp == 0xFFFF) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "_xHHHH_" at position i: the code unit, or -1. The escape is a lower-case x and four hex digits
// of either case; "_X0000_" is text, as other readers take it.
int escape_at(std::string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  int v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int h = hex_value(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void append_escape(std::string& out, unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 0xF]);
  out.push_back('_');
}

// The position in a word read from memory of its first byte whose high bit is set in `flags`,
// which holds only high bits. The word tests below flag a byte only where it matches or a byte
// before it matched, so the bytes before the first flag are all plain.
std::size_t first_flagged_byte(std::uint64_t flags) {
  static_assert(std::endian::native == std::endian::little, "words are read little-endian");
  return std::size_t(std::countr_zero(flags)) / 8;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// The high bit of each byte of `word` that a cell text cannot take as it is in a run of ASCII: a
// byte from 0x80, one below 0x20 or '_' (or a byte after one of those).
std::uint64_t non_plain_cell_bytes(std::uint64_t word) {
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighs;
  const std::uint64_t underscore = ((word ^ ('_' * kOnes)) - kOnes) & ~(word ^ ('_' * kOnes)) & kHighs;
  return (word & kHighs) | below_space | underscore;
}

// The length of the character at `i` when it is one of the common two- and three-byte forms
// whose lead byte alone rules out an overlong form, a surrogate and U+FFFE and U+FFFF (C2-DF;
// E1-EC and EE, as Hangul and most scripts are written), so it is well-formed and XML takes it as
// it is: known without decoding. 0 for any other character, which the decoder then judges.
std::size_t plain_multibyte_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto continues = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
  const unsigned char b = byte(i);
  if (b >= 0xC2 && b <= 0xDF) return i + 1 < text.size() && continues(i + 1) ? 2 : 0;
  if (b >= 0xE1 && b <= 0xEE && b != 0xED) return i + 2 < text.size() && continues(i + 1) && continues(i + 2) ? 3 : 0;
  return 0;
}

// UTF-8 checked a byte at a time by an automaton with no branch per character, so text that mixes
// scripts (English words between Hangul ones) costs what plain ASCII does in a branching decoder.
// Its states, each standing for the bytes a character still needs: kBoundary between characters,
// kError for good. Each byte's entry in a table holds, for every state, the state after that byte,
// six bits each at the state's own offset (a shift-based automaton): the next state is the entry
// shifted right by the state, so the table lookup never waits for the state before it.
enum Utf8State : unsigned {
  kError,
  kBoundary,
  kOneMore,  // any continuation byte, then a boundary
  kTwoMore,
  kThreeMore,
  kAfterE0,  // A0-BF: no overlong three-byte form
  kAfterED,  // 80-9F: no surrogate
  kAfterF0,  // 90-BF: no overlong four-byte form
  kAfterF4,  // 80-8F: nothing past U+10FFFF
  kStateCount
};
constexpr unsigned offset_of(Utf8State s) { return unsigned(s) * 6; }
static_assert(offset_of(kStateCount) <= 64);

struct Utf8Automaton {
  std::uint64_t next[256];
};

// The well-formed UTF-8 that decode_utf8 takes; `plain_cell_text`: and no byte below 0x20 but tab
// and line feed, and no '_' (see plain_cell_text below).
constexpr Utf8Automaton make_automaton(bool plain_cell_text) {
  Utf8Automaton a{};
  for (unsigned b = 0; b < 256; ++b) {
    Utf8State next[kStateCount] = {};  // kError unless set
    if (b < 0x80) next[kBoundary] = kBoundary;
    if (plain_cell_text && ((b < 0x20 && b != '\t' && b != '\n') || b == '_')) next[kBoundary] = kError;
    if (b >= 0xC2 && b <= 0xDF) next[kBoundary] = kOneMore;
    if (b == 0xE0) next[kBoundary] = kAfterE0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) next[kBoundary] = kTwoMore;
    if (b == 0xED) next[kBoundary] = kAfterED;
    if (b == 0xF0) next[kBoundary] = kAfterF0;
    if (b >= 0xF1 && b <= 0xF3) next[kBoundary] = kThreeMore;
    if (b == 0xF4) next[kBoundary] = kAfterF4;
    if (b >= 0x80 && b <= 0xBF) {
      next[kOneMore] = kBoundary;
      next[kTwoMore] = kOneMore;
      next[kThreeMore] = kTwoMore;
    }
    if (b >= 0xA0 && b <= 0xBF) next[kAfterE0] = kOneMore;
    if (b >= 0x80 && b <= 0x9F) next[kAfterED] = kOneMore;
    if (b >= 0x90 && b <= 0xBF) next[kAfterF0] = kTwoMore;
    if (b >= 0x80 && b <= 0x8F) next[kAfterF4] = kTwoMore;
    for (unsigned s = 0; s < kStateCount; ++s)
      a.next[b] |= std::uint64_t(offset_of(next[s])) << offset_of(Utf8State(s));
  }
  return a;
}

constexpr Utf8Automaton kWellFormed = make_automaton(false);
constexpr Utf8Automaton kPlainCellText = make_automaton(true);

// Whether all of `text` takes `automaton` from one boundary to the last. Sixteen bytes that
// `plain_word` passes (for both of their words) are skipped whole between characters; any other
// sixteen go through the automaton.
template <class PlainWord>
bool passes(const Utf8Automaton& automaton, std::string_view text, PlainWord plain_word) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::uint64_t state = offset_of(kBoundary);  // only its low six bits count
  const auto step = [&](unsigned char b) { state = automaton.next[b] >> (state & 63); };
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    std::uint64_t low, high;
    std::memcpy(&low, p + i, 8);
    std::memcpy(&high, p + i + 8, 8);
    if ((state & 63) == offset_of(kBoundary) && plain_word(low) && plain_word(high)) continue;
    for (std::size_t k = 0; k < 16; ++k) step(p[i + k]);
    if ((state & 63) == offset_of(kError)) return false;
  }
  for (; i < size; ++i) step(p[i]);
  return (state & 63) == offset_of(kBoundary);
}

// Whether a cell string goes out as it is: well-formed, and holding no character that XML cannot
// hold or that would read back as another (a carriage return), and no '_', which may start an
// escape-like text.
bool plain_cell_text(std::string_view text) {
  if (!passes(kPlainCellText, text, [](std::uint64_t word) { return non_plain_cell_bytes(word) == 0; })) return false;
  // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are well-formed but no XML character. Characters led by
  // EF are few (U+FFFD, full-width forms), so they are looked for here rather than in the automaton,
  // whose states fill its table's entries. The text is well-formed: each EF leads two more bytes.
  for (std::size_t at = text.find('\xEF'); at != std::string_view::npos; at = text.find('\xEF', at + 3))
    if (text[at + 1] == '\xBF' && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF')) return false;
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return passes(kWellFormed, text, [](std::uint64_t word) { return (word & kHighs) == 0; });
}

void make_valid_utf8(std::string& text) {
  if (!is_valid_utf8(text)) text = valid_utf8(text);
}

bool xml_forbids_in_name(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) return true;
    if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) return true;
    i += n;
  }
  return false;
}

std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) return std::nullopt;
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  return units;
}

std::string encode_cell_string(std::string_view text) {
  // Most texts hold nothing to encode: one pass tells, and they go out as they are.
  if (plain_cell_text(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  // Bytes that go out as they are, as runs: only a byte or a character that needs another form
  // ends a run.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Plain bytes (none below 0x20, none from 0x80 and no '_') eight at a time, up to the first
    // other byte.
    std::uint64_t word;
    if (i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (const std::uint64_t other = non_plain_cell_bytes(word); other == 0) {
        i += sizeof word;
        continue;
      } else {
        i += first_flagged_byte(other);
      }
    }
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x80 && b != '_') {
      ++i;
      continue;
    }
    if (const std::size_t n = plain_multibyte_length(text, i)) {
      i += n;
      continue;
    }
    char32_t cp = b;
    const std::size_t n = b < 0x80 ? 1 : decode_utf8(text, i, cp);
    const bool allowed = n != 0 && xml_allows(cp);
    const bool literal_escape = allowed && cp == '_' && escape_at(text, i) >= 0;
    if (allowed && !literal_escape) {
      i += n;
      continue;
    }
    out.append(text, run, i - run);
    if (n == 0) {
      append_utf8(out, 0xFFFD);
      ++i;
    } else {
      if (literal_escape)
        out += "_x005F_";  // a literal "_xHHHH_" keeps its form
      else
        append_escape(out, static_cast<unsigned>(cp));
      i += n;
    }
    run = i;
  }
  out.append(text, run, text.size() - run);
  return out;
}

std::string decode_cell_string(std::string_view text) {
  if (text.find('_') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    int v = escape_at(text, i);
    if (v < 0) {
      out.push_back(text[i++]);
      continue;
    }
    if (v >= 0xD800 && v <= 0xDBFF) {  // a surrogate pair written as two escapes
      int low = escape_at(text, i + 7);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((char32_t(v) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        i += 14;
        continue;
      }
      append_utf8(out, 0xFFFD);
    } else if (v >= 0xDC00 && v <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, char32_t(v));
    }
    i += 7;
  }
  return out;
}

bool needs_space_preserve(std::string_view text) {
  if (text.empty()) return false;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  if (space(text.front()) || space(text.back())) return true;
  return text.find('\n') != std::string_view::npos || text.find('\t') != std::string_view::npos ||
         text.find("  ") != std::string_view::npos;
}

}  // namespace kestrin::xlsx::detail
