#include "platform/docx/docx_package.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include <pugixml.hpp>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/detail.hpp"
#include "platform/ascii.hpp"
#include "platform/utf8.hpp"
#include "platform/walk_steps.hpp"
#include "platform/docx/xml_check.hpp"

namespace kestrin::docx {
namespace {

namespace xd = kestrin::xlsx::detail;

constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kStrictOfficeDocumentRel =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
constexpr const char* kStylesRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

Status invalid(const std::string& why) { return Status::error(StatusCode::Invalid, "Word 문서가 아닙니다: " + why); }
Status too_large(const std::string& why) {
  return Status::error(StatusCode::Invalid, "Word 문서가 너무 커서 읽을 수 없습니다: " + why);
}
Status no_style(std::string_view name) {
  return Status::error(StatusCode::NotFound, "'" + std::string(name) + "' 스타일이 없습니다");
}
Status no_paragraph(std::size_t index) {
  return Status::error(StatusCode::NotFound, std::to_string(index + 1) + "번째 문단이 없습니다");
}

// Memory a parsed node costs with its share of attributes and names (pugixml's node record is
// 56 bytes on 64-bit systems; attributes and allocation pages come on top).
constexpr std::uint64_t kBytesPerNode = 160;

std::string replace_every(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// `read_bytes`: the size of the part as it was read. The text is reserved at twice that (a merge
// may double a body), so it is not copied as it grows; pages reserved and never written cost no
// memory.
std::string serialise(const pugi::xml_document& doc, std::size_t read_bytes = 0) {
  StringWriter w;
  w.out.reserve(2 * read_bytes + 65536);
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

// What the parser found wrong, in the words of the other messages.
std::string parse_error_words(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_unrecognized_tag:
      return "알 수 없는 태그";
    case pugi::status_bad_pi:
      return "잘못된 처리 명령 또는 선언";
    case pugi::status_bad_comment:
      return "잘못된 주석";
    case pugi::status_bad_cdata:
      return "잘못된 CDATA 구역";
    case pugi::status_bad_doctype:
      return "잘못된 DOCTYPE";
    case pugi::status_bad_pcdata:
      return "잘못된 텍스트";
    case pugi::status_bad_start_element:
      return "잘못된 시작 태그";
    case pugi::status_bad_attribute:
      return "잘못된 속성";
    case pugi::status_bad_end_element:
      return "잘못된 끝 태그";
    case pugi::status_end_element_mismatch:
      return "시작 태그와 끝 태그가 맞지 않음";
    case pugi::status_no_document_element:
      return "문서 요소가 없음";
    default:
      return "읽을 수 없음";
  }
}

// Parses a part with the xlsx layer's counted parse: its allocations stay within a budget sized
// for `max_nodes` nodes (and the parser's own copy of the text). Failures speak of Word documents.
Status parse(const std::string& data, pugi::xml_document& doc, const std::string& part, std::uint64_t max_nodes) {
  std::uint64_t budget = 2 * std::uint64_t(data.size()) + 4096 + max_nodes * kBytesPerNode;
  xlsx::Status st = xd::parse_xml(data, doc, part, &budget);
  if (st) return Status::ok();
  if (st.code == xlsx::ErrorCode::TooLarge) return too_large(part + ": XML이 너무 커서 읽을 수 없습니다");
  // Say what is wrong in the XML itself (the counted parse words it for workbooks).
  pugi::xml_document again;
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata;
  pugi::xml_parse_result r = again.load_buffer(data.data(), data.size(), flags, pugi::encoding_auto);
  if (!r)
    return invalid(part + ": XML 구문이 올바르지 않습니다 (" + parse_error_words(r.status) + ", " +
                   std::to_string(r.offset + 1) + "번째 바이트)");
  for (pugi::xml_node n = again.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) return invalid(part + ": DOCTYPE은 허용되지 않습니다");
  return invalid(part + ": XML이 비어 있습니다");
}

// What the parsed tree of `xml` will hold at most, counted before anything is allocated: one node
// per element and per run of text between tags, each attribute, the most attributes of one
// element, and the deepest nesting of elements (the depth the walks over the tree go down to).
struct XmlShape {
  std::uint64_t nodes = 0;
  std::uint64_t attributes = 0;
  std::uint64_t widest = 0;
  std::uint64_t depth = 0;
  // A character reference to U+0000 in a text or an attribute value: the parser ends the text
  // there without a word, so it is not in the tree to be found.
  bool null_reference = false;
};

// Whether [from, to) holds "&#0;", "&#x0;" or the like.
bool has_null_reference(const char* from, const char* to) {
  for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '&', std::size_t(to - p)))) != nullptr;) {
    ++p;
    if (p == to || *p != '#') continue;
    const char* q = p + 1;
    if (q != to && (*q == 'x' || *q == 'X')) ++q;
    const char* zeros = q;
    while (q != to && *q == '0') ++q;
    if (q != zeros && q != to && *q == ';') return true;
  }
  return false;
}

XmlShape shape_of(std::string_view xml) {
  XmlShape shape;
  std::uint64_t depth = 0;
  const char* p = xml.data();
  const char* end = p + xml.size();
  auto find = [&](const char* from, std::string_view what) -> const char* {
    const std::string_view rest(from, std::size_t(end - from));
    const std::size_t at = rest.find(what);
    return at == std::string_view::npos ? nullptr : from + at + what.size();
  };
  auto starts = [&](const char* at, std::string_view what) {
    return std::size_t(end - at) >= what.size() && std::string_view(at, what.size()) == what;
  };
  while (p < end) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
    if (!lt) {
      ++shape.nodes;  // trailing text
      shape.null_reference = shape.null_reference || has_null_reference(p, end);
      break;
    }
    if (lt > p) {  // text before the tag
      ++shape.nodes;
      shape.null_reference = shape.null_reference || has_null_reference(p, lt);
    }
    if (lt + 1 >= end) break;
    if (lt[1] == '/') {  // an end tag
      if (depth > 0) --depth;
      const char* gt = static_cast<const char*>(std::memchr(lt, '>', std::size_t(end - lt)));
      if (!gt) break;
      p = gt + 1;
      continue;
    }
    ++shape.nodes;
    if (lt[1] == '?' || lt[1] == '!') {  // declaration, processing instruction, comment, CDATA, DOCTYPE
      const char* after = lt[1] == '?'              ? find(lt, "?>")
                          : starts(lt, "<!--")      ? find(lt + 4, "-->")
                          : starts(lt, "<![CDATA[") ? find(lt + 9, "]]>")
                                                    : find(lt, ">");
      if (!after) break;
      p = after;
      continue;
    }
    // A start tag: up to its '>' outside quoted values; every '=' outside them is an attribute.
    const char* q = lt + 1;
    const std::uint64_t attributes_before = shape.attributes;
    for (; q < end; ++q) {
      if (*q == '"' || *q == '\'') {
        const char* close = static_cast<const char*>(std::memchr(q + 1, *q, std::size_t(end - q - 1)));
        if (!close) return shape;  // unterminated: the parse refuses it
        shape.null_reference = shape.null_reference || has_null_reference(q + 1, close);
        q = close;
      } else if (*q == '=') {
        ++shape.attributes;
      } else if (*q == '>') {
        break;
      }
    }
    shape.widest = std::max(shape.widest, shape.attributes - attributes_before);
    if (q >= end) break;
    shape.depth = std::max(shape.depth, depth + 1);
    if (q[-1] != '/') ++depth;
    p = q + 1;
  }
  return shape;
}

// The name of the first entry that the zip's central directory lists a second time under the
// same name, if any (libzip refuses such an archive in English words that name no entry). A
// directory it cannot walk (a ZIP64 one, a damaged one) is left to libzip.
std::optional<std::string> twice_listed_entry(std::string_view zip) {
  auto u16 = [&](std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(zip[at])) | std::uint32_t(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (zip.size() < 22) return std::nullopt;
  const std::size_t lowest = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
  std::size_t end = std::string_view::npos;
  for (std::size_t at = zip.size() - 22 + 1; at-- > lowest;)
    if (u32(at) == 0x06054b50) {
      end = at;
      break;
    }
  if (end == std::string_view::npos) return std::nullopt;
  const std::uint32_t count = u16(end + 10), size = u32(end + 12), offset = u32(end + 16);
  if (offset == 0xFFFFFFFF || std::uint64_t(offset) + size > end) return std::nullopt;
  std::unordered_map<std::string_view, int> seen;
  std::size_t at = offset;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > end || u32(at) != 0x02014b50) return std::nullopt;
    const std::size_t name_length = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
    if (at + 46 + name_length > end) return std::nullopt;
    const std::string_view name = zip.substr(at + 46, name_length);
    if (!seen.emplace(name, 0).second) return valid_utf8(name);
    at += 46 + name_length + extra + comment;
  }
  return std::nullopt;
}

// A part whose name says it holds XML ("[Content_Types].xml" and relationships included).
bool is_xml_part_name(std::string_view part) {
  auto ends = [&](std::string_view tail) {
    return part.size() >= tail.size() && xd::ascii_lower(std::string(part.substr(part.size() - tail.size()))) == tail;
  };
  return ends(".xml") || ends(".rels");
}

// The content types [Content_Types].xml gives the parts: by part name, else by extension.
struct ContentTypes {
  std::unordered_map<std::string, std::string> by_extension;  // lower-case, without the dot
  std::unordered_map<std::string, std::string> by_part;       // lower-case part name, no leading '/'

  explicit ContentTypes(const pugi::xml_document& doc) {
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
      const std::string_view kind = xd::local_name(n.name());
      if (kind == "Default") {
        by_extension.emplace(xd::ascii_lower(n.attribute("Extension").value()), n.attribute("ContentType").value());
      } else if (kind == "Override") {
        std::string_view name = n.attribute("PartName").value();
        if (!name.empty() && name[0] == '/') name.remove_prefix(1);
        by_part.emplace(xd::ascii_lower(name), n.attribute("ContentType").value());
      }
    }
  }
  const std::string* of(std::string_view part) const {
    const std::string key = xd::ascii_lower(part);
    if (auto it = by_part.find(key); it != by_part.end()) return &it->second;
    const std::size_t dot = key.rfind('.');
    const std::size_t slash = key.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    if (auto it = by_extension.find(key.substr(dot + 1)); it != by_extension.end()) return &it->second;
    return nullptr;
  }
};

// A content type of XML: "application/xml", "text/xml" or any "...+xml" (parameters aside).
bool is_xml_content_type(std::string_view type) {
  std::string t = xd::ascii_lower(type.substr(0, type.find(';')));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t == "application/xml" || t == "text/xml" || (t.size() > 4 && t.compare(t.size() - 4, 4, "+xml") == 0);
}

// What the xlsx layer's zip reader says, in the terms of a Word document.
Status in_word_terms(const xlsx::Status& st) {
  if (st.code == xlsx::ErrorCode::TooLarge) return too_large(st.error);
  std::string message = replace_every(st.error, "올바른 xlsx 파일이 아닙니다", "올바른 Word 문서가 아닙니다");
  message = replace_every(std::move(message), "xlsx", "docx");
  if (message.find("Word") == std::string::npos) message = "Word 문서를 읽을 수 없습니다: " + message;
  return Status::error(StatusCode::Invalid, message);
}

std::string_view local(const char* name) {
  std::string_view n(name);
  auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool is(const pugi::xml_node& n, std::string_view l) { return n.type() == pugi::node_element && local(n.name()) == l; }

pugi::xml_node child(const pugi::xml_node& parent, std::string_view l) {
  std::uint64_t steps = 0;
  pugi::xml_node c = parent.first_child();
  for (; c && (++steps, !is(c, l)); c = c.next_sibling()) {
  }
  count_walk_steps(steps);
  return c;
}

// The w: attribute of a WordprocessingML element (the prefix is "w" in every producer we meet,
// but match by local name to be safe).
pugi::xml_attribute wattr(const pugi::xml_node& n, std::string_view l) {
  std::uint64_t steps = 0;
  pugi::xml_attribute a = n.first_attribute();
  for (; a && (++steps, local(a.name()) != l); a = a.next_attribute()) {
  }
  count_walk_steps(steps);
  return a;
}

std::string prefix_of(const pugi::xml_node& n) {
  std::string_view name(n.name());
  auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// The namespace the prefix w stands for at `node`, by its own declarations and its ancestors', or
// null where nothing binds it.
const char* w_namespace_at(pugi::xml_node node) {
  for (; node; node = node.parent())
    if (pugi::xml_attribute a = node.attribute("xmlns:w")) return a.value();
  return nullptr;
}

// The prefix (with its colon) of the WordprocessingML attributes we write on `n`: w where it
// names WordprocessingML there (open() declares it where a part leaves it free), else the
// element's own. An element's prefix will not do for attributes: in a part that writes
// WordprocessingML as its default namespace it is empty, and an attribute without a prefix is in
// no namespace.
std::string word_attribute_prefix(const pugi::xml_node& n) {
  const char* ns = w_namespace_at(n);
  if (ns && std::string_view(ns) == kWordMain) return "w:";
  return prefix_of(n);
}

// Declares w for WordprocessingML on the part's document element when nothing binds it there.
void declare_word_prefix(pugi::xml_document& doc) {
  pugi::xml_node root = doc.document_element();
  if (root && !w_namespace_at(root)) root.append_attribute("xmlns:w") = kWordMain;
}

// The blocks and styles this program writes name WordprocessingML with the prefix w, which a
// document may bind otherwise or not at all (its own elements are found by their local names,
// and edits of them take their own prefix). Declares w on the part's document element where the
// part leaves it free at `at`; a part that binds it to another namespace there cannot take them.
Status bind_word_prefix(pugi::xml_document& doc, const pugi::xml_node& at, const std::string& part) {
  const char* ns = w_namespace_at(at);
  if (!ns) {
    doc.document_element().append_attribute("xmlns:w") = kWordMain;
    return Status::ok();
  }
  if (std::string_view(ns) == kWordMain) return Status::ok();
  return Status::error(StatusCode::Invalid, part + ": 접두사 w가 Word의 이름공간이 아닌 " + std::string(ns) +
                                                "을(를) 가리켜 본문을 붙일 수 없습니다");
}

// Names Word knows as built-in styles; they compare without regard to case.
bool is_builtin_name(std::string_view name) {
  static constexpr std::string_view names[] = {
      "normal",         "title",      "subtitle",   "quote",        "intense quote",          "caption",
      "list paragraph", "no spacing", "table grid", "normal table", "default paragraph font", "no list",
      "header",         "footer",     "toc heading"};
  constexpr std::size_t kLongest = 22;  // "default paragraph font"
  if (name.empty() || name.size() > kLongest) return false;
  char lower[kLongest];
  for (std::size_t i = 0; i < name.size(); ++i)
    lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
  const std::string_view n(lower, name.size());
  if (std::find(std::begin(names), std::end(names), n) != std::end(names)) return true;
  return n.size() == 9 && n.substr(0, 8) == "heading " && n[8] >= '1' && n[8] <= '9';
}

// Visits the elements below `root` in document order; `visit` answers whether to go into the
// element's children. Without recursion: a tree of any depth is walked in constant stack.
template <typename Visit>
void walk_elements(const pugi::xml_node& root, Visit&& visit) {
  pugi::xml_node c = root.first_child();
  while (c) {
    const bool into = c.type() == pugi::node_element && visit(c);
    if (into && c.first_child()) {
      c = c.first_child();
      continue;
    }
    while (c != root && !c.next_sibling()) c = c.parent();
    if (c == root) break;
    c = c.next_sibling();
  }
}

// Every CDATA section below `root` as the plain text it holds: the same characters, which the
// serialiser then escapes instead of writing them verbatim.
void cdata_as_text(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> sections;
  walk_elements(root, [&](const pugi::xml_node& e) {
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_cdata) sections.push_back(c);
    return true;
  });
  for (pugi::xml_node c : sections) {
    pugi::xml_node parent = c.parent();
    parent.insert_child_before(pugi::node_pcdata, c).set_value(c.value());
    parent.remove_child(c);
  }
}

void collect_text(const pugi::xml_node& paragraph, ParagraphInfo& info) {
  walk_elements(paragraph, [&](const pugi::xml_node& c) {
    const std::string_view l = local(c.name());
    if (l == "t") {
      info.text += c.text().get();
    } else if (l == "tab") {
      if (is(c.parent(), "r")) info.text += '\t';
    } else if (l == "br" || l == "cr") {
      info.has_break = true;
      if (l == "br" && std::string_view(wattr(c, "type").value()) == "page") {
        info.has_page_break = true;
      } else {
        info.has_line_break = true;
        info.text += '\n';
      }
    } else if (l == "drawing" || l == "pict" || l == "object" || l == "control" || l == "AlternateContent") {
      info.has_drawing = true;
    } else if (l == "sym") {
      info.has_symbol = true;
    } else if (l == "fldSimple" || l == "fldChar" || l == "instrText") {
      info.has_field = true;
      return l == "fldSimple";
    } else if (l == "pPr" || l == "rPr" || l == "delText" || l == "lastRenderedPageBreak" || l == "sdtPr" ||
               l == "sdtEndPr") {
      return false;
    } else if (is(c.parent(), "r") || l == "oMath" || l == "oMathPara") {
      // Whatever else a run holds is shown (references, hyphens, page numbers, tabs of position),
      // and so is an equation.
      info.has_other_content = true;
    } else {
      return true;
    }
    return false;
  });
}

std::string twips(double cm) { return std::to_string(static_cast<long>(std::lround(cm * 1440.0 / 2.54))); }

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(std::lround(v)));
  return buf;
}

// Children of w:pPr and w:rPr in the order the schema gives them (the subset we write and the
// ones around them), so inserted elements land where Word expects them.
const std::vector<std::string_view> kPPrOrder = {"pStyle",
                                                 "keepNext",
                                                 "keepLines",
                                                 "pageBreakBefore",
                                                 "framePr",
                                                 "widowControl",
                                                 "numPr",
                                                 "suppressLineNumbers",
                                                 "pBdr",
                                                 "shd",
                                                 "tabs",
                                                 "suppressAutoHyphens",
                                                 "kinsoku",
                                                 "wordWrap",
                                                 "overflowPunct",
                                                 "topLinePunct",
                                                 "autoSpaceDE",
                                                 "autoSpaceDN",
                                                 "bidi",
                                                 "adjustRightInd",
                                                 "snapToGrid",
                                                 "spacing",
                                                 "ind",
                                                 "contextualSpacing",
                                                 "mirrorIndents",
                                                 "suppressOverlap",
                                                 "jc",
                                                 "textDirection",
                                                 "textAlignment",
                                                 "textboxTightWrap",
                                                 "outlineLvl",
                                                 "divId",
                                                 "cnfStyle",
                                                 "rPr",
                                                 "sectPr",
                                                 "pPrChange"};
const std::vector<std::string_view> kRPrOrder = {"rStyle",
                                                 "rFonts",
                                                 "b",
                                                 "bCs",
                                                 "i",
                                                 "iCs",
                                                 "caps",
                                                 "smallCaps",
                                                 "strike",
                                                 "dstrike",
                                                 "outline",
                                                 "shadow",
                                                 "emboss",
                                                 "imprint",
                                                 "noProof",
                                                 "snapToGrid",
                                                 "vanish",
                                                 "webHidden",
                                                 "color",
                                                 "spacing",
                                                 "w",
                                                 "kern",
                                                 "position",
                                                 "sz",
                                                 "szCs",
                                                 "highlight",
                                                 "u",
                                                 "effect",
                                                 "bdr",
                                                 "shd",
                                                 "fitText",
                                                 "vertAlign",
                                                 "rtl",
                                                 "cs",
                                                 "em",
                                                 "lang",
                                                 "eastAsianLayout",
                                                 "specVanish",
                                                 "oMath"};
const std::vector<std::string_view> kStyleOrder = {"name",          "aliases",
                                                   "basedOn",       "next",
                                                   "link",          "autoRedefine",
                                                   "hidden",        "uiPriority",
                                                   "semiHidden",    "unhideWhenUsed",
                                                   "qFormat",       "locked",
                                                   "personal",      "personalCompose",
                                                   "personalReply", "rsid",
                                                   "pPr",           "rPr",
                                                   "tblPr",         "trPr",
                                                   "tcPr",          "tblStylePr"};

// The child `l` of `parent`, made at its schema place when missing.
pugi::xml_node ensure(pugi::xml_node parent, std::string_view l, const std::vector<std::string_view>& order) {
  if (pugi::xml_node c = child(parent, l)) return c;
  const std::string name = prefix_of(parent) + std::string(l);
  auto pos = std::find(order.begin(), order.end(), l);
  if (pos != order.end()) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      auto at = std::find(order.begin(), order.end(), local(c.name()));
      if (at != order.end() && at > pos) return parent.insert_child_before(name.c_str(), c);
    }
  }
  return parent.append_child(name.c_str());
}

// The WordprocessingML attribute `l` of `n`: the prefixed attribute of that local name, by
// whichever prefix the document wrote it.
pugi::xml_attribute word_attribute(const pugi::xml_node& n, std::string_view l) {
  std::uint64_t steps = 0;
  pugi::xml_attribute a = n.first_attribute();
  for (; a; a = a.next_attribute()) {
    ++steps;
    const std::string_view name = a.name();
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != l) continue;
    const std::string_view prefix = name.substr(0, colon);
    if (prefix != "xml" && prefix != "xmlns") break;
  }
  count_walk_steps(steps);
  return a;
}

// Sets the attribute, in our prefix for WordprocessingML when it is new, to the value as XML
// can hold it.
void set_w(pugi::xml_node n, const char* l, const std::string& value) {
  pugi::xml_attribute a = word_attribute(n, l);
  if (!a) a = n.append_attribute((word_attribute_prefix(n) + l).c_str());
  a.set_value(xml_safe_text(value).c_str());
}

void remove_w(pugi::xml_node n, const char* l) {
  while (pugi::xml_attribute a = word_attribute(n, l)) n.remove_attribute(a);
}

}  // namespace

bool ParagraphInfo::is_page_break_only() const {
  if (!has_page_break || has_drawing || has_symbol || has_field || has_other_content) return false;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

struct DocxPackage::Impl {
  mutable xd::ZipReader zip;  // the file as read; copied parts come from here (it notes what it checked)
  std::string document_part;
  std::string styles_part;
  pugi::xml_document document;
  pugi::xml_document styles;
  std::size_t document_bytes = 0, styles_bytes = 0;  // the two parts' sizes as read
  // Parts a save writes in place of what the package holds, or adds (by part name): where the
  // package had no styles part, the one given it, with the relationship and content type that
  // name it.
  std::map<std::string, std::string> written_parts;
  bool styles_given = false;
  // XML parts copied as they are whose bytes were not UTF-8 declared as such: their text as UTF-8
  // saying so, written in their place (by lower-case part name). A part written_parts holds is
  // written from there (pugixml writes UTF-8).
  std::unordered_map<std::string, std::string> recoded;
  // Parts a save leaves out (by lower-case part name): a macro project's.
  std::set<std::string> dropped;

  // A part's text as a save would write it (not the main part or the styles, which are trees).
  std::optional<std::string> text_of(const std::string& part) const {
    for (const auto& [name, text] : written_parts)
      if (xd::ascii_lower(name) == xd::ascii_lower(part)) return text;
    if (auto it = recoded.find(xd::ascii_lower(part)); it != recoded.end()) return it->second;
    auto at = zip.find(part);
    std::string out;
    if (!at || !zip.read(*at, out, 64ull << 20)) return std::nullopt;
    return out;
  }
  // Whether a save writes the part.
  bool holds(const std::string& part) const {
    const std::string key = xd::ascii_lower(part);
    if (dropped.count(key)) return false;
    if (zip.find(part) || key == xd::ascii_lower(document_part) || key == xd::ascii_lower(styles_part)) return true;
    return std::any_of(written_parts.begin(), written_parts.end(),
                       [&](const auto& p) { return xd::ascii_lower(p.first) == key; });
  }
  void write_part(const std::string& part, std::string text) {
    for (auto& [name, written] : written_parts)
      if (xd::ascii_lower(name) == xd::ascii_lower(part)) {
        written = std::move(text);
        return;
      }
    written_parts[part] = std::move(text);
  }

  pugi::xml_node body() const { return child(document.document_element(), "body"); }
  pugi::xml_node styles_root() const { return styles.document_element(); }
  std::string w() const { return prefix_of(document.document_element()); }

  // The body's top-level paragraphs, listed once and kept until a paragraph is deleted or a body
  // is appended (callers look paragraphs up by position many times in one pass).
  const std::vector<pugi::xml_node>& top_paragraphs() const {
    if (!paragraph_list) {
      paragraph_list.emplace();
      for (pugi::xml_node c = body().first_child(); c; c = c.next_sibling())
        if (is(c, "p")) paragraph_list->push_back(c);
      count_walk_steps(paragraph_list->size());
    }
    return *paragraph_list;
  }
  void forget_paragraphs() { paragraph_list.reset(); }

  // Gives a package without a styles part the default styles of a new document, as a new part
  // beside the main part that its relationships and the content types name. `doc_rels`: the main
  // part's relationships as read (empty where it has none).
  template <typename ReadPart, typename ParsePart>
  Status give_default_styles(pugi::xml_document& doc_rels, const std::string& doc_rels_part, ReadPart& read_part,
                             ParsePart& parse_part) {
    const std::string folder = document_part.substr(0, document_part.rfind('/') + 1);
    styles_part = folder + "styles.xml";
    for (int n = 2; zip.find(styles_part); ++n) styles_part = folder + "styles" + std::to_string(n) + ".xml";
    const std::string defaults = Document().styles_xml();
    if (!styles.load_buffer(defaults.data(), defaults.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                            pugi::encoding_utf8))
      return Status::error(StatusCode::Internal, "기본 스타일을 읽을 수 없습니다");
    styles_bytes = defaults.size();
    styles_given = true;

    // The relationship from the main part.
    if (!doc_rels.document_element()) {
      pugi::xml_node decl = doc_rels.append_child(pugi::node_declaration);
      decl.append_attribute("version") = "1.0";
      decl.append_attribute("encoding") = "UTF-8";
      decl.append_attribute("standalone") = "yes";
      doc_rels.append_child("Relationships").append_attribute("xmlns") =
          "http://schemas.openxmlformats.org/package/2006/relationships";
    }
    pugi::xml_node rels_root = doc_rels.document_element();
    // A styles relationship whose target is missing or outside the package names the new part
    // (a document has one styles part; a second relationship of its kind is one too many).
    std::vector<pugi::xml_node> dangling;
    for (pugi::xml_node r = rels_root.first_child(); r; r = r.next_sibling())
      if (std::string_view(r.attribute("Type").value()) == kStylesRel) dangling.push_back(r);
    pugi::xml_node rel;
    if (!dangling.empty()) {
      rel = dangling.front();
      for (std::size_t i = 1; i < dangling.size(); ++i) rels_root.remove_child(dangling[i]);
      rel.remove_attribute("TargetMode");
      if (!rel.attribute("Target")) rel.append_attribute("Target");
    } else {
      std::set<std::string> ids;
      for (pugi::xml_node r = rels_root.first_child(); r; r = r.next_sibling()) ids.insert(r.attribute("Id").value());
      std::string id = "rIdStyles";
      for (int n = 2; ids.count(id); ++n) id = "rIdStyles" + std::to_string(n);
      rel = rels_root.append_child((prefix_of(rels_root) + "Relationship").c_str());
      rel.append_attribute("Id") = id.c_str();
      rel.append_attribute("Type") = kStylesRel;
      rel.append_attribute("Target");
    }
    rel.attribute("Target") = xd::relative_target(document_part, styles_part).c_str();
    written_parts[doc_rels_part] = serialise(doc_rels);

    // Its content type.
    std::string text;
    pugi::xml_document types;
    if (auto st = read_part("[Content_Types].xml", text); !st) return st;
    if (auto st = parse_part(text, types, "[Content_Types].xml"); !st) return st;
    pugi::xml_node types_root = types.document_element();
    pugi::xml_node over = types_root.append_child((prefix_of(types_root) + "Override").c_str());
    over.append_attribute("PartName") = ("/" + styles_part).c_str();
    over.append_attribute("ContentType") = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
    written_parts["[Content_Types].xml"] = serialise(types);
    return Status::ok();
  }

  // Both parts ready for blocks and styles written with the prefix w (bind_word_prefix).
  Status bind_word_prefix() {
    if (auto st = docx::bind_word_prefix(document, body(), document_part); !st) return st;
    return docx::bind_word_prefix(styles, styles_root(), styles_part);
  }

  // The styles by id and by display name, indexed once and kept up to date as styles are added.
  // Each key finds the first style that has it, as a walk through the table in order would. The
  // keys are views of the attribute values in the tree: a style's id and name are set before it
  // is indexed and never changed after, and no indexed style is removed.
  struct StyleIndex {
    std::unordered_map<std::string_view, pugi::xml_node> by_id;
    std::unordered_map<std::string_view, pugi::xml_node> by_name;  // exact display names
    // Built-in names only, lower-cased (the only names looked up without regard to case).
    std::unordered_map<std::string, pugi::xml_node> by_lower_name;
  };
  const StyleIndex& style_index() const {
    if (!styles_indexed) {
      styles_indexed.emplace();
      std::size_t count = 0;
      for (pugi::xml_node s = styles_root().first_child(); s; s = s.next_sibling()) ++count;
      count_walk_steps(count);
      styles_indexed->by_id.reserve(count);
      styles_indexed->by_name.reserve(count);
      for (pugi::xml_node s = styles_root().first_child(); s; s = s.next_sibling()) index_style(s);
    }
    return *styles_indexed;
  }
  // Enters a style that was just added at the end of the table (kept out when its id or name was
  // taken by an earlier style, as the walk in order would find that one).
  void index_style(const pugi::xml_node& s) const {
    if (!styles_indexed || !is(s, "style")) return;
    StyleIndex& index = *styles_indexed;
    index.by_id.try_emplace(wattr(s, "styleId").value(), s);
    if (pugi::xml_node n = child(s, "name")) {
      const std::string_view name = wattr(n, "val").value();
      if (is_builtin_name(name)) index.by_lower_name.try_emplace(ascii_lower(name), s);
      index.by_name.try_emplace(name, s);
    }
  }

  pugi::xml_node style_by_name(std::string_view name) const {
    const StyleIndex& index = style_index();
    if (is_builtin_name(name)) {
      auto it = index.by_lower_name.find(ascii_lower(name));
      return it == index.by_lower_name.end() ? pugi::xml_node() : it->second;
    }
    auto it = index.by_name.find(name);
    return it == index.by_name.end() ? pugi::xml_node() : it->second;
  }
  pugi::xml_node style_by_id(std::string_view id) const {
    const StyleIndex& index = style_index();
    auto it = index.by_id.find(id);
    return it == index.by_id.end() ? pugi::xml_node() : it->second;
  }
  // The name without its spaces when no style has that id, else that base followed by the least
  // number from 1 on that makes a free id (the numbers taken are read in one pass over the ids).
  std::string unused_id(std::string_view name) const {
    std::string base;
    for (char c : name)
      if (c != ' ') base += c;
    if (base.empty()) base = "Style";
    const StyleIndex& index = style_index();
    if (!index.by_id.count(base)) return base;
    // Among n ids at most n numbers are taken, so one of 1..n+1 is free.
    std::vector<bool> taken(index.by_id.size() + 2, false);
    count_walk_steps(index.by_id.size());
    for (const auto& entry : index.by_id) {
      const std::string_view id = entry.first;
      if (id.size() <= base.size() || id.size() > base.size() + 9 || id.compare(0, base.size(), base) != 0) continue;
      const std::string_view digits = id.substr(base.size());
      if (digits[0] == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const std::size_t n = std::stoul(std::string(digits));
      if (n < taken.size()) taken[n] = true;
    }
    std::size_t n = 1;
    while (taken[n]) ++n;
    return base + std::to_string(n);
  }

  std::optional<std::pair<std::string, std::string>> last_restyle;  // style name -> id (set_paragraph_style_of)

 private:
  mutable std::optional<std::vector<pugi::xml_node>> paragraph_list;
  mutable std::optional<StyleIndex> styles_indexed;
};

namespace {

// Maps another document's style ids to ours by display name, copying the styles we lack (with a
// free id when theirs is taken here). Copied styles' links (basedOn, next, link) are mapped
// depth first, each style's chain before the next id is asked for, without recursion (a chain of
// styles may be long).
// (A template over the package's inner state, which only the package's own functions can name.)
template <typename PackageImpl>
class StyleMapper {
 public:
  StyleMapper(PackageImpl& ours, const PackageImpl& theirs) : m_(ours), o_(theirs) {}

  std::string map_id(const std::string& their_id) {
    const std::string id = id_for(their_id);
    while (!unlinked_.empty()) {
      Copied& top = unlinked_.back();
      if (top.next_link == 3) {
        unlinked_.pop_back();
        continue;
      }
      const pugi::xml_node copy = top.copy;
      const char* link = kLinks[top.next_link++];
      if (pugi::xml_node l = child(copy, link)) set_w(l, "val", id_for(wattr(l, "val").value()));
    }
    return id;
  }

 private:
  static constexpr const char* kLinks[] = {"basedOn", "next", "link"};
  struct Copied {
    pugi::xml_node copy;
    int next_link = 0;
  };

  // Our id for one of theirs; a style we lack is copied, and its links wait in `unlinked_`.
  std::string id_for(const std::string& their_id) {
    if (auto it = id_map_.find(their_id); it != id_map_.end()) return it->second;
    pugi::xml_node theirs = o_.style_by_id(their_id);
    if (!theirs) return id_map_[their_id] = their_id;
    const std::string name = wattr(child(theirs, "name"), "val").value();
    if (pugi::xml_node ours = m_.style_by_name(name)) return id_map_[their_id] = wattr(ours, "styleId").value();
    const std::string id = m_.style_by_id(their_id) ? m_.unused_id(name) : their_id;
    id_map_[their_id] = id;
    pugi::xml_node copy = m_.styles_root().append_copy(theirs);
    set_w(copy, "styleId", id);
    m_.index_style(copy);
    unlinked_.push_back({copy, 0});
    return id;
  }

  PackageImpl& m_;
  const PackageImpl& o_;
  std::map<std::string, std::string> id_map_;
  std::vector<Copied> unlinked_;  // copied styles whose links are still theirs
};

}  // namespace

DocxPackage::DocxPackage() : impl_(std::make_unique<Impl>()) {}
DocxPackage::~DocxPackage() = default;
DocxPackage::DocxPackage(DocxPackage&&) noexcept = default;
DocxPackage& DocxPackage::operator=(DocxPackage&&) noexcept = default;

DocxLimits DocxLimits::cover_template() {
  DocxLimits l;
  l.max_file_bytes = 64ull << 20;
  l.max_total_inflated = 256ull << 20;
  l.max_xml_part_bytes = 8ull << 20;
  l.max_parsed_nodes = 1'000'000;
  return l;
}

DocxLimits DocxLimits::export_body() {
  DocxLimits l;
  l.max_file_bytes = 1024ull << 20;
  l.max_total_inflated = 4096ull << 20;
  l.max_xml_part_bytes = 2048ull << 20;
  l.max_parsed_nodes = 200'000'000;
  return l;
}

Result<DocxPackage> DocxPackage::open(const std::filesystem::path& path, const DocxLimits& limits) {
  std::string data;
  if (auto st = xd::read_file(path, limits.max_file_bytes, data); !st) {
    if (st.code == xlsx::ErrorCode::TooLarge)
      return Result<DocxPackage>::error(StatusCode::Invalid, "Word 문서가 너무 큽니다: " + path.string());
    return Result<DocxPackage>::error(StatusCode::Io, "파일을 읽을 수 없습니다: " + path.string());
  }
  auto pkg = open_bytes(std::move(data), limits);
  if (!pkg) return Result<DocxPackage>::error(pkg.code(), path.string() + ": " + pkg.message());
  return pkg;
}

Result<DocxPackage> DocxPackage::open_bytes(std::string bytes, const DocxLimits& limits, bool trusted) {
  DocxPackage pkg;
  Impl& m = *pkg.impl_;
  xlsx::OpenLimits zip_limits;
  zip_limits.max_file_bytes = limits.max_file_bytes;
  zip_limits.max_total_uncompressed = limits.max_total_inflated;
  zip_limits.max_part_uncompressed = limits.max_xml_part_bytes;
  if (bytes.size() > limits.max_file_bytes) return too_large("파일이 너무 큽니다");
  if (bytes.empty())
    return Status::error(
        StatusCode::Invalid,
        "파일이 비어 있습니다(0바이트). 저장하다 끊긴 파일일 수 있으니 원래 파일이나 다른 사본을 쓰십시오");
  if (!trusted)
    if (auto twice = twice_listed_entry(bytes))
      return Status::error(StatusCode::Invalid,
                           "손상되었거나 올바른 Word 문서가 아닙니다 (같은 이름의 항목이 두 번 있습니다: " + *twice + ")");
  if (auto st = m.zip.open(std::move(bytes), zip_limits, trusted); !st) return in_word_terms(st);
  std::uint64_t inflated = 0, nodes = 0;
  auto read_part = [&](const std::string& part, std::string& out) -> Status {
    auto at = m.zip.find(part);
    if (!at) return invalid(part + " 없음");
    const std::uint64_t left = limits.max_total_inflated > inflated ? limits.max_total_inflated - inflated : 0;
    if (auto st = m.zip.read(*at, out, std::min(limits.max_xml_part_bytes, left)); !st) return in_word_terms(st);
    inflated += out.size();
    return Status::ok();
  };
  auto parse_part = [&](std::string& data, pugi::xml_document& doc, const std::string& part) -> Status {
    // A part is read as every reader reads it: in the encoding it was written in (the text is
    // UTF-8 from here on, and so is whatever is written of it, a part copied as it is too).
    if (!trusted) {
      auto utf8 = xml_text_as_utf8(data);
      if (!utf8) return invalid(part + ": " + utf8.message());
      const bool utf8_bom = data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0;
      if (std::string_view(data).substr(utf8_bom ? 3 : 0) != *utf8) m.recoded[xd::ascii_lower(part)] = *utf8;
      data = std::move(*utf8);
    }
    // Nodes and attributes of every part together, and the nesting of each, within the bounds.
    const XmlShape shape = shape_of(data);
    nodes += shape.nodes + shape.attributes;
    count_walk_steps(shape.nodes + shape.attributes);
    if (shape.depth > limits.max_depth)
      return Status::error(StatusCode::Invalid, "Word 문서를 읽을 수 없습니다: " + part + ": XML 요소가 " +
                                                    std::to_string(limits.max_depth) + "단계보다 깊이 중첩되어 있습니다");
    if (nodes > limits.max_parsed_nodes) return too_large(part + ": XML 요소가 너무 많습니다");
    if (shape.widest > limits.max_attributes_per_element)
      return too_large(part + ": XML 요소 하나에 속성이 " + std::to_string(limits.max_attributes_per_element) +
                       "개보다 많습니다");
    if (!trusted && shape.null_reference) return invalid(part + ": XML에 쓸 수 없는 문자(U+0000)가 있습니다");
    // What this program wrote itself is known to be well-formed; anything else is checked as a
    // conforming parser reads it, as a part that is no XML opens nowhere, nor would what is made
    // from it (our own parser takes forbidden characters, names and declarations).
    if (!trusted)
      if (std::string why = xml_conformance_fault(data); !why.empty()) return invalid(part + ": " + why);
    return parse(data, doc, part, limits.max_parsed_nodes);
  };
  // The content types say which parts hold XML (a template is checked whole, below).
  std::string text;
  std::optional<ContentTypes> types;
  if (!trusted && m.zip.find("[Content_Types].xml")) {
    pugi::xml_document doc;
    if (auto st = read_part("[Content_Types].xml", text); !st) return st;
    if (auto st = parse_part(text, doc, "[Content_Types].xml"); !st) return st;
    types.emplace(doc);
  }
  // The main part and its styles part, found through the relationships.
  pugi::xml_document rels;
  if (auto st = read_part("_rels/.rels", text); !st) return st;
  if (auto st = parse_part(text, rels, "_rels/.rels"); !st) return st;
  for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling())
    if (std::string_view(r.attribute("Type").value()) == kOfficeDocumentRel)
      if (auto p = xd::resolve_target("", r.attribute("Target").value())) m.document_part = *p;
  if (m.document_part.empty()) {
    // ISO Strict names its relationships in another namespace; Word saves it as a plain document.
    for (pugi::xml_node r = rels.document_element().first_child(); r; r = r.next_sibling())
      if (std::string_view(r.attribute("Type").value()) == kStrictOfficeDocumentRel)
        return Status::error(StatusCode::Invalid,
                             "엄격(Strict) 형식으로 저장된 Word 문서라 읽을 수 없습니다. Word에서 열어 '다른 이름으로 "
                             "저장'의 파일 형식을 'Word 문서(*.docx)'로 골라 저장한 뒤 그 파일을 쓰십시오");
    return invalid("본문 파트 없음");
  }
  if (auto st = read_part(m.document_part, text); !st) return st;
  m.document_bytes = text.size();
  if (auto st = parse_part(text, m.document, m.document_part); !st) return st;
  if (!m.body()) return invalid("w:body 없음");
  pugi::xml_document doc_rels;
  const std::string doc_rels_part = xd::rels_part_of(m.document_part);
  if (m.zip.find(doc_rels_part)) {
    if (auto st = read_part(doc_rels_part, text); !st) return st;
    if (auto st = parse_part(text, doc_rels, doc_rels_part); !st) return st;
  }
  if (doc_rels.document_element())
    for (pugi::xml_node r = doc_rels.document_element().first_child(); r; r = r.next_sibling())
      if (std::string_view(r.attribute("Type").value()) == kStylesRel)
        if (auto p = xd::resolve_target(m.document_part, r.attribute("Target").value())) m.styles_part = *p;
  if (m.styles_part.empty() || !m.zip.find(m.styles_part)) {
    // A document without a styles part (its relationship missing, or naming no part of it) (other readers take their
    // default styles then) gets the styles a new document of this program starts from: Normal and the headings.
    if (auto st = m.give_default_styles(doc_rels, doc_rels_part, read_part, parse_part); !st) return st;
  } else {
    if (auto st = read_part(m.styles_part, text); !st) return st;
    m.styles_bytes = text.size();
    if (auto st = parse_part(text, m.styles, m.styles_part); !st) return st;
  }
  // Every other XML part is copied as it is: a template is checked whole, once, as a Word reader
  // reads it (nothing made from it opens anywhere when one of its parts does not). A part holds
  // XML by its content type, whatever its name; relationships are XML by where they lie; a part
  // the content types do not name is taken by its name.
  if (!trusted) {
    const std::string checked[] = {"[Content_Types].xml", "_rels/.rels", m.document_part,
                                   xd::rels_part_of(m.document_part), m.styles_part};
    for (const auto& e : m.zip.entries()) {
      if (e.part.empty()) continue;
      const std::string* type = types ? types->of(e.part) : nullptr;
      const std::string key = xd::ascii_lower(e.part);
      const bool relationships = key.find("_rels/") != std::string::npos && key.size() > 5 &&
                                 key.compare(key.size() - 5, 5, ".rels") == 0;
      if (!relationships && !(type ? is_xml_content_type(*type) : is_xml_part_name(e.part))) continue;
      if (std::any_of(std::begin(checked), std::end(checked), [&](const std::string& c) { return xd::ascii_lower(c) == key; }))
        continue;
      pugi::xml_document scratch;
      if (auto st = read_part(e.part, text); !st) return st;
      if (auto st = parse_part(text, scratch, e.part); !st) return st;
    }
  }
  // Every entry inflates to the CRC and the size the directory gives (libzip checks only the
  // CRC, other readers stop at the size): the copied ones too, which a save copies compressed.
  if (!trusted)
    if (auto st = m.zip.check_contents(); !st) return in_word_terms(st);
  declare_word_prefix(m.document);
  declare_word_prefix(m.styles);
  return pkg;
}

Result<std::string> DocxPackage::package_bytes() const {
  return zip_parts(serialise(impl_->document, impl_->document_bytes), serialise(impl_->styles, impl_->styles_bytes));
}

Result<std::string> DocxPackage::zip_parts(const std::string& document, const std::string& styles) const {
  const Impl& m = *impl_;
  std::vector<xd::OutEntry> entries;
  std::set<std::string> written;  // of m.written_parts, by lower-case name
  for (const auto& e : m.zip.entries()) {
    if (!e.part.empty() && m.dropped.count(xd::ascii_lower(e.part))) continue;
    xd::OutEntry out;
    out.name = e.name;
    const auto given = std::find_if(m.written_parts.begin(), m.written_parts.end(), [&](const auto& p) {
      return !e.part.empty() && xd::ascii_lower(e.part) == xd::ascii_lower(p.first);
    });
    if (!e.part.empty() && xd::ascii_lower(e.part) == xd::ascii_lower(m.document_part)) {
      out.data = &document;
    } else if (!e.part.empty() && xd::ascii_lower(e.part) == xd::ascii_lower(m.styles_part)) {
      out.data = &styles;
    } else if (given != m.written_parts.end()) {
      out.data = &given->second;
      written.insert(xd::ascii_lower(given->first));
    } else if (auto it = e.part.empty() ? m.recoded.end() : m.recoded.find(xd::ascii_lower(e.part));
               it != m.recoded.end()) {
      out.data = &it->second;
    } else {
      out.copy = true;
      out.source_index = e.index;
    }
    entries.push_back(std::move(out));
  }
  // Parts the package did not hold: the styles given it, and its main part's relationships
  // where it had none.
  if (m.styles_given) entries.push_back({m.styles_part, false, 0, &styles});
  for (const auto& [part, text] : m.written_parts)
    if (!written.count(xd::ascii_lower(part))) entries.push_back({part, false, 0, &text});
  std::string zipped;
  if (auto st = xd::zip_to_string(&m.zip, entries, zipped); !st) {
    // A copied entry that cannot be copied soundly is a fault of the file read, not of the write.
    if (st.code == xlsx::ErrorCode::NotXlsx) {
      const Status why = in_word_terms(st);
      return Result<std::string>::error(why.code(), why.message());
    }
    return Result<std::string>::error(StatusCode::Io, st.error);
  }
  return zipped;
}

Result<std::string> DocxPackage::package_bytes_with(const Document& body, std::vector<Restyle> restyle) {
  using R = Result<std::string>;
  Impl& m = *impl_;
  if (auto st = m.bind_word_prefix(); !st) return R::error(st.code(), st.message());
  // The body's style table, to map its ids by name and copy the styles we lack.
  Impl theirs;
  const std::string their_styles = body.styles_xml();
  if (!theirs.styles.load_buffer(their_styles.data(), their_styles.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                 pugi::encoding_utf8))
    return R::error(StatusCode::Internal, "붙일 본문의 스타일을 읽을 수 없습니다");
  StyleMapper<Impl> styles(m, theirs);
  BlockStyleIds ids;
  ids.map = [&styles](const std::string& id) { return styles.map_id(id); };
  std::stable_sort(restyle.begin(), restyle.end(),
                   [](const Restyle& a, const Restyle& b) { return a.position < b.position; });
  for (const Restyle& r : restyle) {
    auto id = find_style_id(r.style_name);
    if (!id) return R::error(StatusCode::NotFound, no_style(r.style_name).message());
    ids.restyled.emplace_back(r.position, std::move(*id));
  }
  // Our document.xml with a mark where the blocks go: before the final section properties. The
  // parse keeps no processing instructions, comments or DOCTYPE, and the serialiser escapes '<'
  // in every text and attribute but CDATA, which is therefore written as the text it holds: the
  // mark is the one "<?" after the declaration, whatever the document's texts say.
  cdata_as_text(m.document);
  pugi::xml_node body_node = m.body();
  pugi::xml_node final_sect;
  for (pugi::xml_node c = body_node.last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element) {
      if (is(c, "sectPr")) final_sect = c;
      break;
    }
  pugi::xml_node mark =
      final_sect ? body_node.insert_child_before(pugi::node_pi, final_sect) : body_node.append_child(pugi::node_pi);
  mark.set_name("kestrin-appended-body");
  std::string document = serialise(m.document, m.document_bytes);
  body_node.remove_child(mark);
  constexpr std::string_view kMark = "<?kestrin-appended-body?>";
  const std::size_t at = document.find(kMark);
  if (at == std::string::npos || document.find(kMark, at + kMark.size()) != std::string::npos)
    return R::error(StatusCode::Internal, "본문을 붙일 자리를 문서에서 하나로 정할 수 없습니다");
  // The blocks are written in place of the mark, into the one buffer: only what follows the mark
  // (the final section properties and the closing tags) is set aside and put back after them.
  const std::string tail = document.substr(at + kMark.size());
  document.resize(at);
  document.reserve(at + tail.size() + body.blocks_xml_bytes());
  body.write_blocks(document, ids);
  document += tail;
  // The styles the blocks brought are in our table now.
  return zip_parts(document, serialise(m.styles, m.styles_bytes));
}

Status DocxPackage::save(const std::filesystem::path& path) const {
  auto zipped = package_bytes();
  if (!zipped) return zipped.status();
  return save_package_file(path, *zipped);
}

Status save_package_file(const std::filesystem::path& path, std::string_view bytes) {
  AtomicWriteOptions options;
  options.user_file = true;
  if (auto wr = write_file_atomic(path, bytes, options); !wr) {
    // The caller's message names the file; the writer's reason may name it again at its end.
    std::string why = wr.error;
    const std::size_t at = why.rfind(": /");
    if (at != std::string::npos && why.find('/', 0) == at + 2) why.erase(at);
    return Status::error(StatusCode::Io, "저장할 수 없습니다: " + why);
  }
  return Status::ok();
}

std::optional<std::string> DocxPackage::find_style_id(std::string_view name) const {
  if (pugi::xml_node s = impl_->style_by_name(name)) return std::string(wattr(s, "styleId").value());
  return std::nullopt;
}

std::string DocxPackage::style_name_of(std::string_view style_id) const {
  if (pugi::xml_node s = impl_->style_by_id(style_id)) return wattr(child(s, "name"), "val").value();
  return {};
}

Status DocxPackage::set_paragraph_style(const ParagraphStyleSpec& given, StyleMode mode) {
  Impl& m = *impl_;
  // The names and values as XML can hold them (fonts come from the user's settings).
  ParagraphStyleSpec spec = given;
  spec.name = xml_safe_text(spec.name);
  for (std::optional<std::string>* v : {&spec.based_on, &spec.font, &spec.color, &spec.alignment})
    if (*v) **v = xml_safe_text(**v);
  pugi::xml_node style = m.style_by_name(spec.name);
  if (style && mode == StyleMode::AddOnly)
    return Status::error(StatusCode::Invalid, "'" + spec.name + "' 스타일이 이미 있습니다");
  std::string parent_id;
  if (spec.based_on) {
    pugi::xml_node parent = m.style_by_name(*spec.based_on);
    if (!parent) return no_style(*spec.based_on);
    parent_id = wattr(parent, "styleId").value();
  }
  const std::string w = prefix_of(m.styles_root());
  if (!style) {
    style = m.styles_root().append_child((w + "style").c_str());
    set_w(style, "type", "paragraph");
    set_w(style, "customStyle", "1");
    set_w(style, "styleId", m.unused_id(spec.name));
    set_w(style.append_child((w + "name").c_str()), "val", spec.name);
    pugi::xml_node q = style.append_child((w + "qFormat").c_str());
    (void)q;
    m.index_style(style);
  }
  if (spec.based_on) set_w(ensure(style, "basedOn", kStyleOrder), "val", parent_id);

  const bool wants_ppr = spec.line_multiple || spec.space_before_pt || spec.space_after_pt || spec.alignment;
  if (wants_ppr) {
    pugi::xml_node ppr = ensure(style, "pPr", kStyleOrder);
    if (spec.line_multiple || spec.space_before_pt || spec.space_after_pt) {
      pugi::xml_node sp = ensure(ppr, "spacing", kPPrOrder);
      if (spec.space_before_pt) {
        set_w(sp, "before", number(*spec.space_before_pt * 20));
        remove_w(sp, "beforeLines");
        remove_w(sp, "beforeAutospacing");
      }
      if (spec.space_after_pt) {
        set_w(sp, "after", number(*spec.space_after_pt * 20));
        remove_w(sp, "afterLines");
        remove_w(sp, "afterAutospacing");
      }
      if (spec.line_multiple) {
        set_w(sp, "line", number(*spec.line_multiple * 240));
        set_w(sp, "lineRule", "auto");
      }
    }
    if (spec.alignment) set_w(ensure(ppr, "jc", kPPrOrder), "val", *spec.alignment);
  }
  if (spec.font || spec.size_pt || spec.color || spec.bold) {
    pugi::xml_node rpr = ensure(style, "rPr", kStyleOrder);
    if (spec.font) {
      pugi::xml_node f = ensure(rpr, "rFonts", kRPrOrder);
      // Theme fonts win over named ones in Word: drop them so the named font shows.
      for (const char* a : {"asciiTheme", "hAnsiTheme", "eastAsiaTheme", "cstheme"}) remove_w(f, a);
      for (const char* a : {"ascii", "hAnsi", "eastAsia", "cs"}) set_w(f, a, *spec.font);
    }
    if (spec.bold) {
      pugi::xml_node b = ensure(rpr, "b", kRPrOrder);
      set_w(b, "val", *spec.bold ? "1" : "0");
      pugi::xml_node bcs = ensure(rpr, "bCs", kRPrOrder);
      set_w(bcs, "val", *spec.bold ? "1" : "0");
    }
    if (spec.color) {
      std::string hex = *spec.color;
      if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
      pugi::xml_node c = ensure(rpr, "color", kRPrOrder);
      for (const char* a : {"themeColor", "themeShade", "themeTint"}) remove_w(c, a);
      set_w(c, "val", hex);
    }
    if (spec.size_pt) {
      const std::string half = number(*spec.size_pt * 2);
      set_w(ensure(rpr, "sz", kRPrOrder), "val", half);
      set_w(ensure(rpr, "szCs", kRPrOrder), "val", half);
    }
  }
  return Status::ok();
}

std::vector<ParagraphInfo> DocxPackage::paragraphs() const {
  const auto& list = impl_->top_paragraphs();
  std::vector<ParagraphInfo> out;
  out.reserve(list.size());
  count_walk_steps(list.size());
  // Style id -> display name, each looked up once (a body uses few styles many times).
  std::unordered_map<std::string_view, std::string_view> names;
  for (pugi::xml_node p : list) {
    ParagraphInfo& info = out.emplace_back();
    const pugi::xml_node ppr = child(p, "pPr");
    if (pugi::xml_node ps = child(ppr, "pStyle")) {
      const std::string_view id = wattr(ps, "val").value();
      auto it = names.find(id);
      if (it == names.end()) {
        const pugi::xml_node style = impl_->style_by_id(id);
        it = names.emplace(id, style ? wattr(child(style, "name"), "val").value() : "").first;
      }
      info.style_id = id;
      info.style_name = it->second;
    }
    info.has_section_properties = bool(child(ppr, "sectPr"));
    collect_text(p, info);
  }
  return out;
}

Status DocxPackage::replace_paragraph_text(std::size_t index, std::string_view text) {
  const auto& ps = impl_->top_paragraphs();
  if (index >= ps.size()) return no_paragraph(index);
  pugi::xml_node p = ps[index];
  for (pugi::xml_node c = p.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (!is(c, "pPr")) p.remove_child(c);
    c = next;
  }
  const std::string w = prefix_of(p);
  pugi::xml_node r = p.append_child((w + "r").c_str());
  const std::string lines = xml_safe_lines(text);
  text = lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    pugi::xml_node t = r.append_child((w + "t").c_str());
    t.append_attribute("xml:space") = "preserve";
    t.text().set(piece.c_str());
    if (end == std::string_view::npos) break;
    r.append_child((w + "br").c_str());
    start = end + 1;
  }
  return Status::ok();
}

Status DocxPackage::set_paragraph_style_of(std::size_t index, std::string_view style_name) {
  const auto& ps = impl_->top_paragraphs();
  if (index >= ps.size()) return no_paragraph(index);
  // The id of the last name asked for is kept: a restyling pass asks for a few names many times
  // (the first style of a name stays the first as styles are added at the end).
  Impl& m = *impl_;
  if (!m.last_restyle || m.last_restyle->first != style_name) {
    auto id = find_style_id(style_name);
    if (!id) return no_style(style_name);
    m.last_restyle.emplace(std::string(style_name), std::move(*id));
  }
  const std::string* id = &m.last_restyle->second;
  pugi::xml_node p = ps[index];
  pugi::xml_node ppr = child(p, "pPr");
  if (!ppr) ppr = p.prepend_child((prefix_of(p) + "pPr").c_str());
  set_w(ensure(ppr, "pStyle", kPPrOrder), "val", *id);
  return Status::ok();
}

Status DocxPackage::delete_paragraph(std::size_t index) {
  const auto& ps = impl_->top_paragraphs();
  if (index >= ps.size()) return no_paragraph(index);
  impl_->body().remove_child(ps[index]);
  impl_->forget_paragraphs();
  return Status::ok();
}

Status DocxPackage::set_first_section_margins(const Margins& margins) {
  pugi::xml_node body = impl_->body();
  // The first section's properties sit in the pPr of its last paragraph, or, for a one-section
  // document, at the end of the body.
  pugi::xml_node sect;
  for (pugi::xml_node c = body.first_child(); c && !sect; c = c.next_sibling()) {
    if (is(c, "p"))
      sect = child(child(c, "pPr"), "sectPr");
    else if (is(c, "sectPr"))
      sect = c;
  }
  if (!sect) sect = body.append_child((prefix_of(body) + "sectPr").c_str());
  static const std::vector<std::string_view> order = {
      "headerReference", "footerReference", "footnotePr",      "endnotePr",   "type",          "pgSz",
      "pgMar",           "paperSrc",        "pgBorders",       "lnNumType",   "pgNumType",     "cols",
      "formProt",        "vAlign",          "noEndnote",       "titlePg",     "textDirection", "bidi",
      "rtlGutter",       "docGrid",         "printerSettings", "sectPrChange"};
  pugi::xml_node mar = ensure(sect, "pgMar", order);
  set_w(mar, "top", twips(margins.top_cm));
  set_w(mar, "bottom", twips(margins.bottom_cm));
  set_w(mar, "left", twips(margins.left_cm));
  set_w(mar, "right", twips(margins.right_cm));
  for (const char* a : {"header", "footer", "gutter"})
    if (!wattr(mar, a)) set_w(mar, a, a[0] == 'g' ? "0" : "720");
  return Status::ok();
}

namespace {

constexpr const char* kDocumentMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kVbaProjectType = "application/vnd.ms-office.vbaProject";
constexpr std::string_view kVbaProjectRel = "/relationships/vbaProject";

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The part a relationships part belongs to: "word/_rels/document.xml.rels" -> "word/document.xml",
// "_rels/.rels" -> "" (the package); nullopt for a name that is no relationships part.
std::optional<std::string> source_of_rels(const std::string& rels) {
  const std::string key = xd::ascii_lower(rels);
  const std::size_t at = key.rfind("_rels/");
  if (at == std::string::npos || (at > 0 && key[at - 1] != '/') || !ends_with(key, ".rels") ||
      key.find('/', at + 6) != std::string::npos)
    return std::nullopt;
  return rels.substr(0, at) + rels.substr(at + 6, rels.size() - at - 6 - 5);
}

bool is_external(const pugi::xml_node& rel) {
  return xd::ascii_lower(rel.attribute("TargetMode").value()) == "external";
}

}  // namespace

std::vector<std::string> DocxPackage::make_plain_document() {
  Impl& m = *impl_;
  std::vector<std::string> left_out;
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
  // Every relationships part, parsed once (they passed the open's check).
  struct Rels {
    std::string part, source;
    pugi::xml_document doc;
    bool changed = false;
  };
  std::vector<std::unique_ptr<Rels>> all;
  std::set<std::string> names;
  for (const auto& e : m.zip.entries())
    if (!e.part.empty()) names.insert(e.part);
  for (const auto& [name, text] : m.written_parts) names.insert(name);
  for (const std::string& part : names) {
    auto source = source_of_rels(part);
    if (!source) continue;
    auto text = m.text_of(part);
    auto rels = std::make_unique<Rels>();
    if (!text || !rels->doc.load_buffer(text->data(), text->size(), flags, pugi::encoding_utf8)) continue;
    rels->part = part;
    rels->source = *source;
    all.push_back(std::move(rels));
  }
  auto target_of = [](const Rels& rels, const pugi::xml_node& r) {
    return xd::resolve_target(rels.source, r.attribute("Target").value());
  };
  // The macro project: what vbaProject relationships name, what its own relationships name, and
  // their relationships parts.
  std::vector<std::string> macro;
  for (const auto& rels : all)
    for (pugi::xml_node r = rels->doc.document_element().first_child(); r; r = r.next_sibling())
      if (ends_with(r.attribute("Type").value(), kVbaProjectRel) && !is_external(r))
        if (auto t = target_of(*rels, r)) macro.push_back(*t);
  for (std::size_t i = 0; i < macro.size(); ++i) {
    const std::string key = xd::ascii_lower(macro[i]);
    if (!m.dropped.insert(key).second) continue;
    const std::string rels_part = xd::rels_part_of(macro[i]);
    for (const auto& rels : all)
      if (xd::ascii_lower(rels->part) == xd::ascii_lower(rels_part)) {
        m.dropped.insert(xd::ascii_lower(rels->part));
        for (pugi::xml_node r = rels->doc.document_element().first_child(); r; r = r.next_sibling())
          if (!is_external(r))
            if (auto t = target_of(*rels, r)) macro.push_back(*t);
      }
    if (m.zip.find(macro[i])) left_out.push_back(macro[i] + ": 매크로(VBA) 프로젝트는 문서에 넣지 않습니다");
  }
  // Relationships to parts a save does not write.
  for (const auto& rels : all) {
    if (m.dropped.count(xd::ascii_lower(rels->part))) continue;
    pugi::xml_node root = rels->doc.document_element();
    for (pugi::xml_node r = root.first_child(); r;) {
      pugi::xml_node next = r.next_sibling();
      if (r.type() == pugi::node_element && !is_external(r)) {
        const auto target = target_of(*rels, r);
        if (!target || !m.holds(*target)) {
          const std::string what =
              rels->part + "의 관계 " + r.attribute("Id").value() + "(" + r.attribute("Target").value() + ")";
          const bool macro_target = target && m.dropped.count(xd::ascii_lower(*target));
          if (ends_with(r.attribute("Type").value(), "/hyperlink")) {
            if (!r.attribute("TargetMode")) r.append_attribute("TargetMode");
            r.attribute("TargetMode") = "External";
            left_out.push_back(what + ": 파일 안의 파트가 아니므로 바깥 링크로 둡니다");
          } else {
            root.remove_child(r);
            if (!macro_target) left_out.push_back(what + ": 대상이 파일 안에 없어 뺍니다");
          }
          rels->changed = true;
        }
      }
      r = next;
    }
  }
  for (const auto& rels : all)
    if (rels->changed) m.write_part(rels->part, serialise(rels->doc));
  // The content types: the main part's as a document's; none for a part that is not there, nor
  // the macro project's default.
  if (auto text = m.text_of("[Content_Types].xml")) {
    pugi::xml_document types;
    if (types.load_buffer(text->data(), text->size(), flags, pugi::encoding_utf8)) {
      bool changed = false, main_named = false;
      pugi::xml_node root = types.document_element();
      for (pugi::xml_node n = root.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        const std::string_view kind = xd::local_name(n.name());
        if (kind == "Override") {
          std::string_view name = n.attribute("PartName").value();
          if (!name.empty() && name[0] == '/') name.remove_prefix(1);
          const std::string part(name);
          if (xd::ascii_lower(part) == xd::ascii_lower(m.document_part)) {
            main_named = true;
            if (std::string_view(n.attribute("ContentType").value()) != kDocumentMainType) {
              n.attribute("ContentType") = kDocumentMainType;
              changed = true;
            }
          } else if (!m.holds(part)) {
            root.remove_child(n);
            changed = true;
          }
        } else if (kind == "Default" &&
                   xd::ascii_lower(n.attribute("ContentType").value()) == xd::ascii_lower(kVbaProjectType)) {
          root.remove_child(n);
          changed = true;
        }
        n = next;
      }
      if (!main_named) {
        pugi::xml_node over = root.append_child((prefix_of(root) + "Override").c_str());
        over.append_attribute("PartName") = ("/" + m.document_part).c_str();
        over.append_attribute("ContentType") = kDocumentMainType;
        changed = true;
      }
      if (changed) m.write_part("[Content_Types].xml", serialise(types));
    }
  }
  return left_out;
}

namespace {

bool has_relationship_attribute(const pugi::xml_node& node) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (std::string_view(a.name()).rfind("r:", 0) == 0) return true;
  return false;
}

bool references_relationship(const pugi::xml_node& block) {
  bool found = has_relationship_attribute(block);
  if (!found)
    walk_elements(block, [&](const pugi::xml_node& n) {
      found = found || has_relationship_attribute(n);
      return !found;
    });
  return found;
}

}  // namespace

Status DocxPackage::append_body(const DocxPackage& other) {
  Impl& m = *impl_;
  const Impl& o = *other.impl_;
  if (auto st = m.bind_word_prefix(); !st) return st;
  pugi::xml_node src = o.body();
  std::vector<pugi::xml_node> blocks;
  for (pugi::xml_node c = src.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || is(c, "sectPr")) continue;
    if (references_relationship(c))
      return Status::error(StatusCode::Invalid, "붙일 본문이 그 문서의 다른 파트(그림, 링크 등)를 가리킵니다");
    blocks.push_back(c);
  }
  StyleMapper<Impl> styles(m, o);
  auto remap = [&](const pugi::xml_node& block) {
    walk_elements(block, [&](const pugi::xml_node& c) {
      const std::string_view l = local(c.name());
      if (l == "pStyle" || l == "rStyle" || l == "tblStyle")
        if (pugi::xml_attribute v = wattr(c, "val")) v.set_value(styles.map_id(v.value()).c_str());
      return true;
    });
  };
  pugi::xml_node body = m.body();
  pugi::xml_node final_sect;
  for (pugi::xml_node c = body.last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element) {
      if (is(c, "sectPr")) final_sect = c;
      break;
    }
  for (pugi::xml_node b : blocks) {
    pugi::xml_node copy = final_sect ? body.insert_copy_before(b, final_sect) : body.append_copy(b);
    remap(copy);
  }
  m.forget_paragraphs();
  return Status::ok();
}

std::string DocxPackage::part_xml(std::string_view part) const {
  if (part == impl_->document_part) return serialise(impl_->document);
  if (part == impl_->styles_part) return serialise(impl_->styles);
  auto at = impl_->zip.find(part);
  std::string out;
  if (at) (void)impl_->zip.read(*at, out, 64ull << 20);
  return out;
}

}  // namespace kestrin::docx
