/*
 * Decodes the bytes of an XML part to UTF-8 text and checks such text with libxml2, putting the
 * first fault into Korean. xml_text_as_utf8 settles the encoding from the leading bytes or the
 * declaration, drops one byte-order mark and makes a declared encoding say UTF-8.
 * xml_conformance_fault expects text in that form, and parses it without building a tree. Its
 * handlers record into a ParseFindings on the caller's stack, reached through the parser context,
 * and in_korean words the record after the context is gone. The one state shared between calls is
 * libxml2's one-time initialisation.
 */
#include "platform/docx/xml_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

namespace kestrin::docx {
namespace {

// Text declared as ASCII has no value of its own: it is a subset of UTF-8 and is read as Utf8.
enum class XmlEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1 };

Result<std::string> encoding_refused(const std::string& why) {
  return Result<std::string>::error(StatusCode::Invalid, why);
}

// Pads to at least four hex digits: 0x1F gives "U+001F", 0x110000 gives "U+110000". The longest
// 32-bit value takes ten characters and a NUL, so it fits the buffer.
std::string code_point_text(char32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
  return code;
}

bool starts_with_bytes(std::string_view s, std::initializer_list<unsigned char> bytes) {
  if (s.size() < bytes.size()) return false;
  std::size_t i = 0;
  // Compared as unsigned: where char is signed, a byte 0xFF reads as -1 and would not equal 0xFF.
  for (unsigned char b : bytes)
    if (static_cast<unsigned char>(s[i++]) != b) return false;
  return true;
}

// Where the value of the encoding pseudo-attribute of a leading XML declaration stands in `text`
// (ASCII-compatible): {start, length}, or {npos, 0} without one.
std::pair<std::size_t, std::size_t> declared_encoding_at(std::string_view text) {
  constexpr std::pair<std::size_t, std::size_t> none{std::string_view::npos, 0};
  // The declaration counts only at the very first byte, so a byte-order mark still in front of it
  // gives none.
  if (text.substr(0, 5) != "<?xml") return none;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return none;
  // The search stays inside the declaration, so the word "encoding" further on in the part is not
  // taken for it.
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
  // The value ends at the same kind of quote that opened it. In <?xml version="1.0"
  // encoding="UTF-8"?> the opening quote is at 29 and the closing one at 35, so the result is {30,
  // 5}.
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
  // Builds the unit from its most significant byte down. Little-endian 3C 00 is read from its last
  // byte: 00 first, then 3C, giving 0x3C.
  auto unit_at = [&](std::size_t i) {
    char32_t v = 0;
    for (std::size_t k = 0; k < unit; ++k) {
      const auto b = static_cast<unsigned char>(s[i + (little ? unit - 1 - k : k)]);
      v = (v << 8) | b;
    }
    return v;
  };
  std::string out;
  // A starting guess of one and a half bytes a unit; text that needs more, such as Korean at three
  // bytes a character, makes the string grow.
  out.reserve(s.size() / unit * 3 / 2 + 16);
  for (std::size_t i = 0; i < s.size(); i += unit) {
    char32_t cp = unit_at(i);
    // Only UTF-16 joins surrogates. D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
    // and the extra step over the low unit keeps it from being read again as a character.
    if (!wide32 && cp >= 0xD800 && cp <= 0xDBFF && i + unit < s.size()) {
      const char32_t low = unit_at(i + unit);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += unit;
      }
    }
    // A surrogate still here is a half without its partner, or one written directly in UTF-32.
    // Neither is a character, and encoding it would make the UTF-8 output malformed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return encoding_refused(std::string("XML에 쓸 수 없는 문자(") + code_point_text(cp) + ")가 있습니다");
    append_utf8(out, cp);
  }
  return out;
}

// What one libxml2 parse found: its first error (a warning is no fault, as no reader refuses a
// part for one), and whether a document type declaration stopped it.
struct ParseFindings {
  bool has_error = false;
  int code = 0;
  int line = 0;
  int int1 = 0;
  // Copies, because in_korean reads them after the parser context has been freed.
  std::string str1, str2, str3, message;
  std::string element;  // the element whose start tag holds an attribute twice
  // Kept apart from has_error: the parse was stopped on purpose, and the caller reports this ahead
  // of any syntax error.
  bool doctype = false;
};

// The name in the start tag the parser is in: from the last '<' before where it stands (no '<'
// stands inside a start tag), looked for within the start tag's longest reasonable length.
std::string start_tag_name(xmlParserCtxtPtr ctxt) {
  if (!ctxt->input || !ctxt->input->base || !ctxt->input->cur || ctxt->input->cur < ctxt->input->base) return {};
  const xmlChar* base = ctxt->input->base;
  const xmlChar* p = ctxt->input->cur;
  // Walks back at most 65,536 bytes. When no '<' is met by then the name is given up as empty, and
  // the message speaks of an unnamed element.
  for (int left = 1 << 16; p > base && *p != '<' && left > 0; --left) --p;
  if (*p != '<') return {};
  const xmlChar* end = ++p;
  while (*end && std::strchr(" \t\r\n/>", *end) == nullptr && end - p < 256) ++end;
  return std::string(reinterpret_cast<const char*>(p), std::size_t(end - p));
}

// libxml2 hands its handlers the parser context as their data, so _private must point at the
// findings before the parse starts.
ParseFindings& findings_of(void* data) {
  return *static_cast<ParseFindings*>(static_cast<xmlParserCtxtPtr>(data)->_private);
}

void on_error(void* data, xmlErrorPtr error) {
  ParseFindings& found = findings_of(data);
  // Keeps the first error alone, since later ones are often just its consequences. Namespace
  // faults come at level XML_ERR_ERROR, below fatal, so the threshold must not be raised.
  if (!error || found.has_error || error->level < XML_ERR_ERROR) return;
  found.has_error = true;
  found.code = error->code;
  found.line = error->line;
  found.int1 = error->int1;
  auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  found.str1 = text(error->str1);
  found.str2 = text(error->str2);
  found.str3 = text(error->str3);
  found.message = text(error->message);
  // The element's name has to be taken now, while the parser still stands in the start tag; its
  // input is gone once the context is freed.
  if (error->code == XML_ERR_ATTRIBUTE_REDEFINED || error->code == XML_NS_ERR_ATTRIBUTE_REDEFINED)
    found.element = start_tag_name(static_cast<xmlParserCtxtPtr>(data));
}

// Called once the name of a document type declaration is read, before its internal subset.
void on_doctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
  findings_of(data).doctype = true;
  // Stopping here means that no entity declared in the internal subset is ever read or expanded.
  xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
}

// A string shorter than the head compares unequal, so it needs no length check.
bool starts_with(const std::string& s, std::string_view head) { return s.compare(0, head.size(), head) == 0; }

// The first byte libxml2 quotes in "Bytes: 0xFF 0xFE ...", as "0xFF".
std::string first_quoted_byte(const std::string& bytes) {
  const std::size_t at = bytes.find("0x");
  return at == std::string::npos ? std::string() : bytes.substr(at, 4);
}

// The parser's first error in this program's words (its own English goes nowhere a teacher
// reads). The codes are libxml2's; where one code covers several faults, its message tells them
// apart.
std::string in_korean(const ParseFindings& f) {
  const std::string& s1 = f.str1;
  const std::string& s2 = f.str2;
  const std::string& m = f.message;
  auto on_element = [&] { return f.element.empty() ? std::string("한 요소에 ") : "요소 " + f.element + "에 "; };
  // One wording for the several character faults. The message's opening tells comment and
  // processing instruction apart; then a quoted byte means broken UTF-8, and a positive int1 is
  // the code point to name.
  auto character = [&] {
    std::string where = starts_with(m, "xmlParseComment") ? "주석에 "
                        : starts_with(m, "xmlParsePI")    ? "처리 명령에 "
                                                          : "";
    if (starts_with(m, "Input is not proper UTF-8") || starts_with(m, "Char 0x")) {
      const std::string byte = first_quoted_byte(s1);
      return where + (byte.empty() ? "UTF-8이 아닌 바이트가 있습니다" : "UTF-8이 아닌 바이트(" + byte + ")가 있습니다");
    }
    if (f.int1 > 0) return where + "XML에 쓸 수 없는 문자(" + code_point_text(char32_t(f.int1)) + ")가 있습니다";
    if (m.find("attribute value") != std::string::npos)
      return std::string("속성 값에 XML에 쓸 수 없는 문자가 있습니다");
    return where + "XML에 쓸 수 없는 문자가 있습니다";
  };
  switch (f.code) {
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
      return character();
    case XML_ERR_ATTRIBUTE_REDEFINED:
      // With a prefix, str1 holds it and str2 the local name: "w" and "val" read as w:val. Without
      // one, str1 is the whole name.
      return "속성 " + (s2.empty() ? s1 : s1 + ":" + s2) + "이(가) " + on_element() + "두 번 있습니다";
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
      return "속성 " + s1 + "이(가) 같은 이름공간(" + s2 + ")으로 " + on_element() + "두 번 있습니다";
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      // str3 is filled when the prefix stands on an attribute and names the element that carries
      // it; when it is empty, the prefix belongs to the element itself.
      if (!f.str3.empty())
        return "접두사 " + s1 + "이(가) 선언되지 않았습니다 (요소 " + f.str3 + "의 속성 " + s1 + ":" + s2 + ")";
      return "접두사 " + s1 + "이(가) 선언되지 않았습니다 (요소 " + s1 + ":" + s2 + ")";
    case XML_NS_ERR_XML_NAMESPACE:
      if (starts_with(m, "xml namespace prefix mapped to wrong URI"))
        return "접두사 xml이 다른 이름공간에 묶여 있습니다";
      if (starts_with(m, "xml namespace URI mapped to wrong prefix") || starts_with(m, "xml namespace URI cannot"))
        return "XML의 이름공간이 접두사 xml이 아닌 곳에 묶여 있습니다";
      if (starts_with(m, "redefinition of the xmlns prefix")) return "접두사 xmlns는 선언할 수 없습니다";
      return "xmlns의 이름공간을 다시 쓸 수 없습니다";
    case XML_NS_ERR_QNAME:
      // Shows the name as far as it was read: "a" and "b" give 'a:b:…', "a" alone gives 'a:…'.
      return "이름 '" + s1 + ":" + (s2.empty() ? "" : s2 + ":") + "…'이(가) 이름공간의 규칙에 맞지 않습니다";
    case XML_NS_ERR_EMPTY:
      return "접두사 " + s1 + "의 이름공간이 비어 있습니다";
    case XML_NS_ERR_COLON:
      return "이름 '" + s1 + "'에 콜론을 쓸 수 없습니다";
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      // With a DOCTYPE refused and no entity handler set, only XML's predefined entities such as
      // &amp; resolve; an HTML one such as &nbsp; ends here.
      return "정의되지 않은 엔티티(&" + s1 + ";)를 참조합니다";
    case XML_ERR_ENTITYREF_NO_NAME:
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_CHARREF_AT_EOF:
      return "참조가 아닌 '&'가 있습니다";
    case XML_ERR_NAME_REQUIRED:
      // The same code covers a bare '&' and a missing element or attribute name; the message's
      // opening decides.
      if (starts_with(m, "xmlParseEntityRef")) return "참조가 아닌 '&'가 있습니다";
      return "요소나 속성의 이름이 없거나 이름에 쓸 수 없는 문자가 있습니다";
    case XML_ERR_LT_IN_ATTRIBUTE:
      return "속성 값에 '<'가 있습니다";
    case XML_ERR_MISPLACED_CDATA_END:
      return "텍스트에 ']]>'가 있습니다";
    case XML_ERR_HYPHEN_IN_COMMENT:
      return "주석 안에 '--'가 있습니다";
    case XML_ERR_COMMENT_NOT_FINISHED:
      return "주석이 끝나지 않았거나 주석에 쓸 수 없는 문자가 있습니다";
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_PI_NOT_FINISHED:
      return "처리 명령이 올바르지 않거나 쓸 수 없는 문자가 있습니다";
    case XML_ERR_RESERVED_XML_NAME:
      return "XML 선언이 문서의 맨 앞에 있지 않습니다";
    case XML_ERR_VERSION_MISSING:
      return "XML 선언에 version이 없습니다";
    case XML_ERR_UNKNOWN_VERSION:
    case XML_WAR_UNKNOWN_VERSION:
      return "XML 선언의 version이 1.0이 아닙니다";
    case XML_ERR_STANDALONE_VALUE:
      return "XML 선언의 standalone 값은 yes나 no여야 합니다";
    case XML_ERR_ENCODING_NAME:
    case XML_ERR_MISSING_ENCODING:
      return "XML 선언의 encoding이 올바르지 않습니다";
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
      return "XML 선언이 올바르지 않습니다 (version, encoding, standalone만 이 순서로 쓸 수 있습니다)";
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_INVALID_ENCODING:
      return "지원하지 않는 문자 인코딩입니다. UTF-8로 저장한 표지를 쓰십시오";
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_DOCUMENT_START:
      return "문서 요소가 없습니다";
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
      return "문서 요소 밖에 다른 요소나 텍스트, CDATA 구역이 있습니다";
    case XML_ERR_TAG_NAME_MISMATCH:
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_NOT_WELL_BALANCED:
      return "시작 태그와 끝 태그가 맞지 않습니다";
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_GT_REQUIRED:
      return "태그가 올바르게 끝나지 않습니다";
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_EQUAL_REQUIRED:
      return "속성이 올바르게 쓰이지 않았습니다 (이름=\"값\")";
    case XML_ERR_CDATA_NOT_FINISHED:
      return "CDATA 구역이 끝나지 않았습니다";
    case XML_ERR_SPACE_REQUIRED:
      return "있어야 할 공백이 없습니다";
    case XML_ERR_NAME_TOO_LONG:
      return "이름이 너무 깁니다";
    case XML_ERR_NO_MEMORY:
      return "메모리가 부족하여 XML을 읽을 수 없습니다";
    case XML_ERR_INTERNAL_ERROR:
      // Other internal errors leave the switch and get the general sentence below.
      if (m.find("depth") != std::string::npos) return "XML 요소가 너무 깊이 중첩되어 있습니다";
      break;
    default:
      break;
  }
  return "XML 구문이 올바르지 않습니다";
}

}  // namespace

Result<std::string> xml_text_as_utf8(std::string_view bytes) {
  XmlEncoding encoding = XmlEncoding::Utf8;
  std::size_t skip = 0;
  // A UTF-16 byte-order mark over 8-bit text ("<" and no zero byte after it): decoded as the mark
  // says, it is no XML at all.
  if ((starts_with_bytes(bytes, {0xFF, 0xFE, 0x3C}) || starts_with_bytes(bytes, {0xFE, 0xFF, 0x3C})) &&
      bytes.size() >= 4 && bytes[3] != '\0')
    return encoding_refused("맨 앞의 바이트 순서 표시(BOM)는 UTF-16이라고 하지만 내용은 UTF-8입니다");
  // The order matters: the UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, so
  // testing FF FE first would read such text as UTF-16 starting with U+0000.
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
    // From here on there is no mark, and the zero bytes around "<" or "<?" give the unit size and
    // byte order. Nothing is skipped, as these bytes are text.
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
    // Empty without a declared encoding; such text passes the tests below and stays UTF-8, XML's
    // default.
    const std::string declared = at == std::string_view::npos ? std::string() : ascii_lower(bytes.substr(at, length));
    static constexpr std::string_view latin1[] = {"iso-8859-1", "iso8859-1",  "iso_8859-1", "latin1", "latin-1",
                                                  "l1",         "iso-ir-100", "cp819",      "ibm819", "csisolatin1"};
    if (std::find(std::begin(latin1), std::end(latin1), declared) != std::end(latin1)) {
      encoding = XmlEncoding::Latin1;
    } else if (declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0 || declared.rfind("ucs-", 0) == 0) {
      // Wide text would have matched one of the patterns above, so a declaration of UTF-16, UTF-32
      // or UCS contradicts the bytes.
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
    // Copied unchecked: malformed UTF-8 gets through here and is found by the parse in
    // xml_conformance_fault.
    text.assign(bytes.substr(skip));
  } else if (encoding == XmlEncoding::Latin1) {
    text.reserve(bytes.size() + bytes.size() / 4);
    // A Latin-1 byte is its own code point: E9 becomes U+00E9, written C3 A9. The cast keeps bytes
    // from 80 up from turning negative.
    for (char c : bytes) append_utf8(text, static_cast<unsigned char>(c));
  } else {
    auto wide = decode_wide(bytes.substr(skip), encoding);
    if (!wide) return wide;
    text = std::move(*wide);
  }
  // Looked for again in the decoded text, since wide input could not be searched before. A
  // declaration left at "UTF-16" would contradict the UTF-8 now under it; one without an encoding
  // is left alone.
  if (const auto [at, length] = declared_encoding_at(text); at != std::string::npos) {
    if (ascii_lower(std::string_view(text).substr(at, length)) != "utf-8") text.replace(at, length, "UTF-8");
  }
  return text;
}

std::string xml_conformance_fault(std::string_view xml) {
  static std::once_flag initialised;
  // Sets up the library's global state once, even when several threads make their first check
  // together.
  std::call_once(initialised, [] { xmlInitParser(); });
  // libxml2 takes the buffer's size as an int, so a longer text would be cut or turn negative in
  // the cast below.
  if (xml.size() > std::size_t(std::numeric_limits<int>::max())) return "XML이 너무 커서 읽을 수 없습니다";
  // What libxml2 reads of a memory buffer is not the whole buffer in two cases: it skips a
  // byte-order mark after the one the caller dropped, and it ends the document at a NUL byte. A
  // part is what other parsers (expat, LibreOffice's) take from its first byte to its last, so
  // both are faults here.
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") return "문서 맨 앞에 바이트 순서 표시(BOM)가 두 번 있습니다";
  if (const std::size_t nul = xml.find('\0'); nul != std::string_view::npos) {
    const auto line = std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(nul), '\n') + 1;
    return "XML에 쓸 수 없는 문자(U+0000)가 있습니다 (" + std::to_string(line) + "번째 줄)";
  }
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (!ctxt) return "메모리가 부족하여 XML을 읽을 수 없습니다";
  // Our own handlers only: no tree, no entity looked up or loaded, every error to us. With
  // neither SAX1 element handler the parse keeps to namespaces (libxml2's SAX2 mode).
  ParseFindings found;
  std::memset(ctxt->sax, 0, sizeof *ctxt->sax);
  // Clearing the handlers wiped this mark too. Without it libxml2 would neither call serror nor
  // parse in SAX2 mode, and namespace faults would go unnoticed.
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->serror = on_error;
  ctxt->sax->internalSubset = on_doctype;
  ctxt->_private = &found;
  // The two message options quiet the older error handlers, not serror. XML_PARSE_HUGE is left
  // out, so the library's own limits, nesting depth among them, stay in force.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(ctxt);
  // Read before the context is freed. Both flags are needed: an undeclared prefix clears
  // nsWellFormed while wellFormed stays set.
  const bool conforming = ctxt->wellFormed && ctxt->nsWellFormed;
  // xmlFreeParserCtxt does not free a document hanging on the context, so it is released first.
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  // Comes first because a stopped parse says nothing about the rest of the part.
  if (found.doctype) return "DOCTYPE은 허용되지 않습니다";
  // An empty string means conforming. A recorded error counts as a fault even if both flags are
  // still set.
  if (conforming && !found.has_error) return {};
  if (!found.has_error) return "XML 구문이 올바르지 않습니다";
  std::string why = in_korean(found);
  if (found.line > 0) why += " (" + std::to_string(found.line) + "번째 줄)";
  return why;
}

}  // namespace kestrin::docx
