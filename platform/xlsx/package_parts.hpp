#pragma once
// The parsed parts of an open workbook package as the workbook (workbook.cpp) and the walks of a
// row change over a sheet's parts (row_parts.cpp) share them: a part's tree, a sheet's entry, a
// part's relationships, and the reading of row and cell elements and shared formulas.
// Not for use outside platform/xlsx.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/xlsx/detail.hpp"
#include "platform/xlsx/row_change.hpp"
#include "platform/walk_steps.hpp"

namespace kestrin::xlsx::detail {

struct XmlPart {
  std::string source;  // the text the tree was parsed in (parse_xml_in_place), or empty
  pugi::xml_document doc;
  bool dirty = false;
  bool invalid_utf8 = false;  // the source held invalid UTF-8: repaired when written again
  // Every text node is well-formed UTF-8 as it stands: the part was read as UTF-8, held valid
  // UTF-8 and no character reference (which could name a surrogate), and nothing was written into
  // it since. Its texts then need no check of their own when read.
  bool texts_valid = false;
};

struct SheetInfo {
  pugi::xml_node node;  // <sheet> of workbook.xml
  std::string part;     // normalised part name
  bool worksheet = true;
  std::shared_ptr<XmlPart> xml;  // parsed when first used
  bool normalised = false;
  // The row elements of a normalised sheet by row number, built at its first write and kept up to
  // date by every write that adds or removes a row; whatever renumbers rows drops it.
  std::map<int, pugi::xml_node> rows_by_number;
  bool rows_indexed = false;
  void drop_row_index() {
    rows_by_number.clear();
    rows_indexed = false;
  }
};

struct Relationship {
  pugi::xml_node node;
  std::string id, type, target;
  bool external = false;
};

// The relationships a rels part lists, in its order; none without the part.
inline std::vector<Relationship> relationships(XmlPart* rels) {
  std::vector<Relationship> out;
  if (!rels) return out;
  pugi::xml_node root = rels->doc.document_element();
  for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
    if (!is(r, "Relationship")) continue;
    Relationship rel{r, r.attribute("Id").value(), r.attribute("Type").value(), r.attribute("Target").value(),
                     ascii_lower(r.attribute("TargetMode").value()) == "external"};
    out.push_back(std::move(rel));
  }
  count_walk_steps(out.size());
  return out;
}

// The children of <worksheet> in the order the schema gives them.
extern const std::vector<std::string_view> kWorksheetOrder;

inline int int_attr(const pugi::xml_node& n, const char* name, int fallback) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) return fallback;
  auto v = parse_int(a.value());
  return v ? *v : fallback;
}

// Text of an element: its character data and CDATA children.
inline std::string node_text(const pugi::xml_node& n) {
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

// The number of a row element of a normalised sheet, and the column of a cell element.
inline int row_number(const pugi::xml_node& r) { return int_attr(r, "r", 0); }
inline int cell_column(const pugi::xml_node& c) {
  auto ref = parse_cell_ref(c.attribute("r").value());
  return ref ? ref->column : 0;
}

// The first cell of a shared formula: where it stands and its text, from which every other
// cell of the group derives its own (see shift_relative_refs).
struct SharedFormula {
  int row = 0, column = 0;
  std::string text;
};
using SharedFormulas = std::map<std::string, SharedFormula>;  // by the group's si

inline bool is_shared(const pugi::xml_node& f) { return f && std::string_view(f.attribute("t").value()) == "shared"; }
inline bool is_shared_master(const pugi::xml_node& f) { return is_shared(f) && f.attribute("ref"); }

inline std::string derived_formula(const SharedFormula& m, int row, int column) {
  return shift_relative_refs(m.text, row - m.row, column - m.column);
}

}  // namespace kestrin::xlsx::detail
