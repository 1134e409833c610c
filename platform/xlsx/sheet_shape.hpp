#pragma once
// What a sheet holds besides its cells' values, and whether its rows and cells can be read only
// one way. Internal to platform/xlsx; the public face is Workbook::sheet_has_features,
// Workbook::reads_one_way and Workbook::can_save (workbook.hpp).
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/xlsx/workbook.hpp"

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

// The first row number that two <row> elements of a sheet's data name. A reader takes the two as
// one row, so no write of the row can keep what the file holds. nullopt when each row stands once.
// Rows without a number count on from the row before, as every reader counts them.
std::optional<int> row_named_twice(pugi::xml_node sheet_data);
// The same over a worksheet part's text, read without building its tree (a check of every sheet
// at open costs about what the inflating of the parts does).
std::optional<int> row_named_twice(std::string_view worksheet_xml);

// The refusals of a sheet that can be read more than one way, each the same at open
// (reads_one_way) and at a write of its cells or rows: NotXlsx, with what the teacher is told (why,
// then where). A sheet that names a row twice (`row` from row_named_twice), and two sheets that
// name one part.
Status sheet_names_row_twice(std::string_view sheet, int row);
Status sheets_share_part(std::string_view first, std::string_view second, std::string_view part);
// can_save's refusal of a package whose zip directory reads two ways (`why` names the entry).
Status directory_reads_two_ways(const Status& why);

}  // namespace kestrin::xlsx::detail
