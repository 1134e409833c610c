#pragma once
// What a sheet holds besides its cells' values. Internal to platform/xlsx; the public face is
// Workbook::sheet_has_features (workbook.hpp).
#include <string_view>

#include <pugixml.hpp>

namespace kestrin::xlsx::detail {

// Whether a worksheet (its root element) holds anything besides its cells and the settings of how
// it is shown, printed and protected: a picture or chart (a drawing, also one in a page header or
// footer), a note, a control or embedded object, a table, a hyperlink, a validation, a conditional
// format, a merge, an autofilter, an extension, and whatever else a spreadsheet program may put
// there. Layout alone (views, column widths, margins, page setup, header and footer texts, breaks)
// holds nothing.
bool worksheet_holds_more_than_cells(pugi::xml_node worksheet);

// Whether a relationship of a worksheet, by its type, brings a part that no element of the sheet
// names and that holds something of its own (a pivot table).
bool relationship_holds_content(std::string_view type);

}  // namespace kestrin::xlsx::detail
