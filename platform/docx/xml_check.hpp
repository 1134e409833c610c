#pragma once
// What a Word reader asks of an XML part, so a package we keep or copy opens in every reader: its
// text in UTF-8 whatever encoding XML let it be written in, and a document that a conforming XML
// parser with namespaces takes (libxml2, the parser of python-docx's lxml; our own tree parser
// takes much that XML forbids). Messages are Korean and name no part (the caller adds it).
#include <string>
#include <string_view>

#include "platform/status.hpp"

namespace kestrin::docx {

// The part's text as UTF-8 with its XML declaration saying so (a byte-order mark dropped): from
// UTF-8, UTF-16 or UTF-32 in either byte order (told by the byte-order mark or by how "<?" is
// written), or ISO-8859-1 and US-ASCII as the declaration names them. Invalid, with the reason,
// for another declared encoding, a declaration that names UTF-16 or UTF-32 over 8-bit text, an
// odd number of bytes or a lone surrogate. Nothing but the encoding changes: the declaration's
// other pseudo-attributes, and everything after it, stay as they were; UTF-8 declared "UTF-8" in
// any case comes back as it was, less its byte-order mark.
Result<std::string> xml_text_as_utf8(std::string_view bytes);

// Why `xml` (UTF-8, as xml_text_as_utf8 gives it) is no namespace-well-formed XML document, in
// Korean with the line it is on, or "" when it is one. Checked by libxml2 with the network off,
// no entity expanded and no DTD loaded; a document type declaration is refused before its
// contents are read (a template has no use for one, and its entities are how a small file grows
// into gigabytes). The document is every byte of `xml`: a byte-order mark at its start (a second
// one, as the caller dropped the first) and a NUL byte anywhere, which libxml2 would skip or stop
// at, are faults. The parse builds no tree: the check costs time in the part's size only.
// Thread-safe.
std::string xml_conformance_fault(std::string_view xml);

}  // namespace kestrin::docx
