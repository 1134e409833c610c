#pragma once
// What a Word reader asks of an XML part beyond what our parser checks, so a package we keep or
// copy opens in every reader: its text in UTF-8 whatever encoding XML let it be written in, the
// markup our parser lets through, and the rules of namespaces over the parsed tree. Messages are
// Korean and name no part (the caller adds it).
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/status.hpp"

namespace kestrin::docx {

// The part's text as UTF-8 with its XML declaration saying so (a byte-order mark dropped): from
// UTF-8, UTF-16 or UTF-32 in either byte order (told by the byte-order mark or by how "<?" is
// written), or ISO-8859-1 and US-ASCII as the declaration names them. Invalid, with the reason,
// for another declared encoding, a declaration that names UTF-16 or UTF-32 over 8-bit text, an
// odd number of bytes or a lone surrogate.
Result<std::string> xml_text_as_utf8(std::string_view bytes);

// What XML forbids in a name or text, or "": a byte that starts no UTF-8 sequence, or a character
// outside XML's characters (the C0 controls but tab, line feed and carriage return, U+FFFE and
// U+FFFF). Our parser takes both, as text or as a character reference, and writes them back as
// they came; every other reader refuses the part.
std::string xml_character_fault(std::string_view s);

// The first thing in `xml` (UTF-8) that XML forbids and our parser takes, or "": a reference to
// no entity or to a character XML does not allow; a comment holding "--" or such a character; a
// processing instruction holding one, or an XML declaration not at the very start; '<' in an
// attribute value; "]]>" in text.
std::string xml_markup_fault(std::string_view xml);

// The first fault of the parsed tree against the rules of namespaces and of one document element,
// or "": an element or attribute name with more than one colon, or an empty prefix or local part;
// a prefix not declared where it is used; xml bound to another namespace or its namespace to
// another prefix; xmlns declared as a prefix; a prefix undeclared ("xmlns:p=\"\""); an attribute
// twice on one element, by its name or by its namespace and local name; no document element,
// a second one, or text beside it.
std::string xml_namespace_fault(const pugi::xml_document& doc);

}  // namespace kestrin::docx
