#include "platform/xlsx/sheet_shape.hpp"

#include <algorithm>
#include <array>

#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {
namespace {

// Elements of a worksheet that say how it is shown, printed, protected or checked, and hold
// nothing of their own. Every other element holds something once it has content.
constexpr std::array<std::string_view, 18> kLayoutElements = {
    "sheetPr",     "dimension",       "sheetViews",   "sheetFormatPr",    "cols",       "sheetData",
    "sheetCalcPr", "sheetProtection", "sortState",    "customSheetViews", "phoneticPr", "printOptions",
    "pageMargins", "pageSetup",       "headerFooter", "rowBreaks",        "colBreaks",  "ignoredErrors"};

bool is_layout(pugi::xml_node n) {
  const std::string_view name = local_name(n.name());
  return std::find(kLayoutElements.begin(), kLayoutElements.end(), name) != kLayoutElements.end();
}

// Content of an element: a child element, or an attribute other than a namespace declaration (a
// <drawing r:id>, an <autoFilter ref>).
bool has_content(pugi::xml_node n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (!std::string_view(a.name()).starts_with("xmlns")) return true;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

}  // namespace

bool worksheet_holds_more_than_cells(pugi::xml_node worksheet) {
  for (pugi::xml_node n = worksheet.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && !is_layout(n) && has_content(n)) return true;
  return false;
}

bool relationship_holds_content(std::string_view type) {
  static constexpr std::string_view kPivotTable = "/pivotTable";
  return type.size() >= kPivotTable.size() && type.substr(type.size() - kPivotTable.size()) == kPivotTable;
}

}  // namespace kestrin::xlsx::detail
