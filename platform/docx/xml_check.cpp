#include "platform/docx/xml_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

namespace kestrin::docx {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

enum class XmlEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1 };

Result<std::string> encoding_refused(const std::string& why) {
  return Result<std::string>::error(StatusCode::Invalid, why);
}

std::string code_point_text(char32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
  return code;
}

bool starts_with_bytes(std::string_view s, std::initializer_list<unsigned char> bytes) {
  if (s.size() < bytes.size()) return false;
  std::size_t i = 0;
  for (unsigned char b : bytes)
    if (static_cast<unsigned char>(s[i++]) != b) return false;
  return true;
}

// Where the value of the encoding pseudo-attribute of a leading XML declaration stands in `text`
// (ASCII-compatible): {start, length}, or {npos, 0} without one.
std::pair<std::size_t, std::size_t> declared_encoding_at(std::string_view text) {
  constexpr std::pair<std::size_t, std::size_t> none{std::string_view::npos, 0};
  if (text.substr(0, 5) != "<?xml") return none;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return none;
  const std::string_view decl = text.substr(0, end);
  std::size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return none;
  p += 8;
  auto skip_space = [&] {
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\r' || decl[p] == '\n')) ++p;
  };
  skip_space();
  if (p >= decl.size() || decl[p] != '=') return none;
  ++p;
  skip_space();
  if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return none;
  const std::size_t close = decl.find(decl[p], p + 1);
  if (close == std::string_view::npos) return none;
  return {p + 1, close - p - 1};
}

// Decodes UTF-16 or UTF-32 units into UTF-8.
Result<std::string> decode_wide(std::string_view s, XmlEncoding encoding) {
  const bool wide32 = encoding == XmlEncoding::Utf32LE || encoding == XmlEncoding::Utf32BE;
  const bool little = encoding == XmlEncoding::Utf16LE || encoding == XmlEncoding::Utf32LE;
  const std::size_t unit = wide32 ? 4 : 2;
  const char* name = wide32 ? "UTF-32" : "UTF-16";
  if (s.size() % unit != 0) return encoding_refused(std::string(name) + " 텍스트의 바이트 수가 맞지 않습니다");
  auto unit_at = [&](std::size_t i) {
    char32_t v = 0;
    for (std::size_t k = 0; k < unit; ++k) {
      const auto b = static_cast<unsigned char>(s[i + (little ? unit - 1 - k : k)]);
      v = (v << 8) | b;
    }
    return v;
  };
  std::string out;
  out.reserve(s.size() / unit * 3 / 2 + 16);
  for (std::size_t i = 0; i < s.size(); i += unit) {
    char32_t cp = unit_at(i);
    if (!wide32 && cp >= 0xD800 && cp <= 0xDBFF && i + unit < s.size()) {
      const char32_t low = unit_at(i + unit);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += unit;
      }
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return encoding_refused(std::string("XML에 쓸 수 없는 문자(") + code_point_text(cp) + ")가 있습니다");
    append_utf8(out, cp);
  }
  return out;
}

bool is_xml_character(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The fault of the reference that starts at the '&' at `i`, or ""; `i` moves past it.
std::string reference_fault(std::string_view s, std::size_t& i) {
  const std::size_t semi = s.find(';', i + 1);
  const std::size_t name_end = semi == std::string_view::npos ? s.size() : semi;
  std::size_t stop = i + 1;
  while (stop < name_end && s[stop] != '&' && s[stop] != '<' && s[stop] != ' ' && s[stop] != '"' && s[stop] != '\'')
    ++stop;
  if (semi == std::string_view::npos || stop != semi || semi == i + 1) {
    ++i;
    return "참조가 아닌 '&'가 있습니다";
  }
  const std::string_view name = s.substr(i + 1, semi - i - 1);
  i = semi + 1;
  if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return {};
  if (name[0] != '#') return "정의되지 않은 엔티티(&" + std::string(name) + ";)를 참조합니다";
  const bool hex = name.size() > 1 && name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return "잘못된 문자 참조(&" + std::string(name) + ";)가 있습니다";
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return "잘못된 문자 참조(&" + std::string(name) + ";)가 있습니다";
    v = v * (hex ? 16 : 10) + std::uint64_t(d);
    if (v > 0x10FFFF) v = 0x110000;  // out of range, kept from overflowing
  }
  if (!is_xml_character(char32_t(v))) return "XML에 쓸 수 없는 문자(" + code_point_text(char32_t(v)) + ")가 있습니다";
  return {};
}

std::string references_fault(std::string_view s) {
  for (std::size_t i = s.find('&'); i != std::string_view::npos; i = s.find('&', i))
    if (std::string why = reference_fault(s, i); !why.empty()) return why;
  return {};
}

// A QName's fault: more than one colon, or an empty prefix or local part.
std::string qname_fault(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  if (name.find(':', colon + 1) != std::string_view::npos)
    return "이름 '" + std::string(name) + "'에 콜론이 둘 이상 있습니다";
  if (colon == 0 || colon + 1 == name.size())
    return "이름 '" + std::string(name) + "'의 접두사나 로컬 이름이 비어 있습니다";
  return {};
}

bool is_blank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  return true;
}

// The prefixes in force while the tree is walked: each prefix's bindings, innermost last, and the
// prefixes each open element declared, to take back when it closes.
class NamespaceScope {
 public:
  void open() { declared_.push_back({}); }
  void close() {
    for (std::string_view p : declared_.back()) bindings_[p].pop_back();
    declared_.pop_back();
  }
  void bind(std::string_view prefix, std::string_view uri) {
    bindings_[prefix].push_back(uri);
    declared_.back().push_back(prefix);
  }
  // The namespace of a prefix, or null when nothing binds it.
  const std::string_view* find(std::string_view prefix) const {
    if (prefix == "xml") return &kXmlNamespace;
    auto it = bindings_.find(prefix);
    return it == bindings_.end() || it->second.empty() ? nullptr : &it->second.back();
  }
  bool empty() const { return declared_.empty(); }

 private:
  std::unordered_map<std::string_view, std::vector<std::string_view>> bindings_;
  std::vector<std::vector<std::string_view>> declared_;
};

// Checks one element as it is entered: its declarations go into `scope`.
std::string element_fault(const pugi::xml_node& element, NamespaceScope& scope,
                          std::unordered_set<std::string_view>& names, std::unordered_set<std::string>& expanded) {
  const std::string_view name = element.name();
  if (std::string why = qname_fault(name); !why.empty()) return why;
  scope.open();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view an = a.name();
    const std::string_view value = a.value();
    if (an == "xmlns") {
      if (value == kXmlNamespace || value == kXmlnsNamespace)
        return "기본 이름공간으로 " + std::string(value) + "을(를) 쓸 수 없습니다";
      scope.bind("", value);
    } else if (an.substr(0, 6) == "xmlns:") {
      if (std::string why = qname_fault(an); !why.empty()) return why;
      const std::string_view prefix = an.substr(6);
      if (prefix == "xmlns") return "접두사 xmlns는 선언할 수 없습니다";
      if (prefix == "xml" && value != kXmlNamespace)
        return "접두사 xml이 다른 이름공간(" + std::string(value) + ")에 묶여 있습니다";
      if (prefix != "xml" && value == kXmlNamespace)
        return "XML의 이름공간이 접두사 xml이 아닌 " + std::string(prefix) + "에 묶여 있습니다";
      if (value == kXmlnsNamespace) return "접두사 " + std::string(prefix) + "이(가) xmlns의 이름공간에 묶여 있습니다";
      if (value.empty()) return "접두사 " + std::string(prefix) + "의 이름공간이 비어 있습니다";
      scope.bind(prefix, value);
    }
  }
  auto prefix_of_name = [](std::string_view n) {
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? std::string_view() : n.substr(0, colon);
  };
  if (const std::string_view prefix = prefix_of_name(name); !prefix.empty() && !scope.find(prefix))
    return "접두사 " + std::string(prefix) + "이(가) 선언되지 않았습니다 (요소 " + std::string(name) + ")";
  // A set's clear() empties every bucket: after an element of many attributes, a fresh set
  // costs less than clearing the grown one for each element that follows.
  if (names.bucket_count() > 64) names = std::unordered_set<std::string_view>();
  if (expanded.bucket_count() > 64) expanded = std::unordered_set<std::string>();
  names.clear();
  expanded.clear();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view an = a.name();
    if (!names.insert(an).second)
      return "속성 " + std::string(an) + "이(가) 요소 " + std::string(name) + "에 두 번 있습니다";
    if (an == "xmlns" || an.substr(0, 6) == "xmlns:") continue;
    if (std::string why = qname_fault(an); !why.empty()) return why;
    const std::string_view prefix = prefix_of_name(an);
    if (prefix.empty()) continue;
    const std::string_view* uri = scope.find(prefix);
    if (!uri)
      return "접두사 " + std::string(prefix) + "이(가) 선언되지 않았습니다 (요소 " + std::string(name) + "의 속성 " +
             std::string(an) + ")";
    std::string key(*uri);
    key += '\n';
    key += an.substr(prefix.size() + 1);
    if (!expanded.insert(std::move(key)).second)
      return "속성 " + std::string(an.substr(prefix.size() + 1)) + "이(가) 같은 이름공간으로 요소 " +
             std::string(name) + "에 두 번 있습니다";
  }
  return {};
}

}  // namespace

Result<std::string> xml_text_as_utf8(std::string_view bytes) {
  XmlEncoding encoding = XmlEncoding::Utf8;
  std::size_t skip = 0;
  if (starts_with_bytes(bytes, {0xEF, 0xBB, 0xBF})) {
    skip = 3;
  } else if (starts_with_bytes(bytes, {0x00, 0x00, 0xFE, 0xFF})) {
    encoding = XmlEncoding::Utf32BE, skip = 4;
  } else if (starts_with_bytes(bytes, {0xFF, 0xFE, 0x00, 0x00})) {
    encoding = XmlEncoding::Utf32LE, skip = 4;
  } else if (starts_with_bytes(bytes, {0xFE, 0xFF})) {
    encoding = XmlEncoding::Utf16BE, skip = 2;
  } else if (starts_with_bytes(bytes, {0xFF, 0xFE})) {
    encoding = XmlEncoding::Utf16LE, skip = 2;
  } else if (starts_with_bytes(bytes, {0x00, 0x00, 0x00, 0x3C})) {
    encoding = XmlEncoding::Utf32BE;
  } else if (starts_with_bytes(bytes, {0x3C, 0x00, 0x00, 0x00})) {
    encoding = XmlEncoding::Utf32LE;
  } else if (starts_with_bytes(bytes, {0x00, 0x3C, 0x00, 0x3F})) {
    encoding = XmlEncoding::Utf16BE;
  } else if (starts_with_bytes(bytes, {0x3C, 0x00, 0x3F, 0x00})) {
    encoding = XmlEncoding::Utf16LE;
  } else {
    // 8-bit text: the declaration names its encoding.
    const auto [at, length] = declared_encoding_at(bytes);
    const std::string declared = at == std::string_view::npos ? std::string() : ascii_lower(bytes.substr(at, length));
    static constexpr std::string_view latin1[] = {"iso-8859-1", "iso8859-1",  "iso_8859-1", "latin1", "latin-1",
                                                  "l1",         "iso-ir-100", "cp819",      "ibm819", "csisolatin1"};
    if (std::find(std::begin(latin1), std::end(latin1), declared) != std::end(latin1)) {
      encoding = XmlEncoding::Latin1;
    } else if (declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0 || declared.rfind("ucs-", 0) == 0) {
      return encoding_refused("인코딩이 " + std::string(bytes.substr(at, length)) +
                              "(이)라고 되어 있지만 내용은 8비트 텍스트입니다");
    } else if (!declared.empty() && declared != "utf-8" && declared != "utf8" && declared != "us-ascii" &&
               declared != "ascii") {
      return encoding_refused("지원하지 않는 문자 인코딩(" + std::string(bytes.substr(at, length)) +
                              ")입니다. UTF-8로 저장한 표지를 쓰십시오");
    }
  }
  std::string text;
  if (encoding == XmlEncoding::Utf8) {
    text.assign(bytes.substr(skip));
  } else if (encoding == XmlEncoding::Latin1) {
    text.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) append_utf8(text, static_cast<unsigned char>(c));
  } else {
    auto wide = decode_wide(bytes.substr(skip), encoding);
    if (!wide) return wide;
    text = std::move(*wide);
  }
  if (const auto [at, length] = declared_encoding_at(text); at != std::string::npos) {
    if (std::string_view(text).substr(at, length) != "UTF-8") text.replace(at, length, "UTF-8");
  }
  return text;
}

std::string xml_character_fault(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b >= 0x20 && b < 0x80) || b == '\t' || b == '\n' || b == '\r') {
      ++i;
      continue;
    }
    char32_t cp = b;
    const std::size_t n = b < 0x80 ? 1 : decode_utf8(s, i, cp);
    if (n == 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%02X", unsigned(b));
      return std::string("UTF-8이 아닌 바이트(") + code + ")가 있습니다";
    }
    if (!is_xml_character(cp)) return "XML에 쓸 수 없는 문자(" + code_point_text(cp) + ")가 있습니다";
    i += n;
  }
  return {};
}

std::string xml_markup_fault(std::string_view s) {
  auto starts = [&](std::size_t at, std::string_view what) { return s.substr(at, what.size()) == what; };
  std::size_t i = 0;
  std::size_t depth = 0;  // elements open
  while (i < s.size()) {
    const char c = s[i];
    if (depth == 0 && c != '<' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
      return "문서 요소 밖에 텍스트가 있습니다";
    if (c == '&') {
      if (std::string why = reference_fault(s, i); !why.empty()) return why;
      continue;
    }
    if (c == ']' && starts(i, "]]>")) return "텍스트에 ']]>'가 있습니다";
    if (c != '<') {
      ++i;
      continue;
    }
    // The parser refuses what is not closed; the scan ends there.
    if (starts(i, "<!--")) {
      const std::size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return {};
      const std::string_view body = s.substr(i + 4, end - i - 4);
      if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-'))
        return "주석 안에 '--'가 있습니다";
      if (std::string why = xml_character_fault(body); !why.empty()) return "주석에 " + why;
      i = end + 3;
    } else if (starts(i, "<![CDATA[")) {
      const std::size_t end = s.find("]]>", i + 9);
      if (end == std::string_view::npos) return {};
      i = end + 3;
    } else if (starts(i, "<?")) {
      const std::size_t end = s.find("?>", i + 2);
      if (end == std::string_view::npos) return {};
      const std::string_view body = s.substr(i + 2, end - i - 2);
      const std::string target = ascii_lower(body.substr(0, body.find_first_of(" \t\r\n")));
      if (target == "xml" && i != 0) return "XML 선언이 문서의 맨 앞에 있지 않습니다";
      if (std::string why = xml_character_fault(body); !why.empty()) return "처리 명령에 " + why;
      i = end + 2;
    } else if (starts(i, "<!")) {
      const std::size_t end = s.find('>', i);
      if (end == std::string_view::npos) return {};
      i = end + 1;
    } else {
      // A tag: up to its '>' outside quoted values.
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '>') {
        if (s[j] == '"' || s[j] == '\'') {
          const std::size_t close = s.find(s[j], j + 1);
          if (close == std::string_view::npos) return {};
          const std::string_view value = s.substr(j + 1, close - j - 1);
          if (value.find('<') != std::string_view::npos) return "속성 값에 '<'가 있습니다";
          if (std::string why = references_fault(value); !why.empty()) return why;
          j = close + 1;
        } else {
          ++j;
        }
      }
      if (i + 1 < s.size() && s[i + 1] == '/') {
        if (depth > 0) --depth;
      } else if (j < s.size() && s[j - 1] != '/') {
        ++depth;
      }
      i = j + 1;
    }
  }
  return {};
}

std::string xml_namespace_fault(const pugi::xml_document& doc) {
  int roots = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) {
      ++roots;
    } else if ((n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !is_blank(n.value())) {
      return "문서 요소 밖에 텍스트가 있습니다";
    }
  }
  if (roots == 0) return "문서 요소가 없습니다";
  if (roots > 1) return "문서 요소가 둘 이상 있습니다";
  NamespaceScope scope;
  std::unordered_set<std::string_view> names;
  std::unordered_set<std::string> expanded;
  auto first_element = [](pugi::xml_node n) {
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
  };
  // Depth first without recursion: enter an element, go down to its first child element, else
  // close elements until one has a next sibling element.
  pugi::xml_node n = doc.document_element();
  while (n) {
    if (std::string why = element_fault(n, scope, names, expanded); !why.empty()) return why;
    if (pugi::xml_node down = first_element(n.first_child())) {
      n = down;
      continue;
    }
    while (n) {
      scope.close();
      if (pugi::xml_node next = first_element(n.next_sibling())) {
        n = next;
        break;
      }
      n = n.parent();
      if (n.type() != pugi::node_element) return {};
    }
  }
  return {};
}

}  // namespace kestrin::docx
