#pragma once
// The one rule for rows deleted from or inserted into a sheet (RowChange, workbook.hpp), and for
// rows that move: what a reference, a range or a formula text becomes. Every feature of the layer
// that names rows (cell formulas, defined names, and the sheet's row-anchored parts) asks it.
// Internal to platform/xlsx; the public face is in workbook.hpp.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/xlsx/workbook.hpp"

namespace kestrin::xlsx::detail {

// Sheet names compare without regard to case, as spreadsheet programs compare them.
bool same_name_ci(std::string_view a, std::string_view b);

struct Range {
  int r1, c1, r2, c2;
};

// "A1" or "A1:C3" (with or without $); nullopt for anything else (whole columns, names).
std::optional<Range> parse_range(std::string_view text);

// What happens to the references a rewrite reaches.
struct RefRule {
  enum class Kind {
    Copy,    // the formula's cell moved by `rows` and `columns`: relative parts follow, absolute stay
    Delete,  // rows first .. first + count - 1 of the sheet were deleted
    Insert,  // count rows were inserted before row `first`
    Move,    // rows first .. first + count - 1 were cut and inserted before row `before`
  };
  Kind kind = Kind::Copy;
  int rows = 0, columns = 0;
  int first = 0, count = 0;
  int before = 0;
};

// Which references a rewrite reaches.
struct RefScope {
  bool every = false;              // every reference, whatever sheet it names
  std::string_view formula_sheet;  // the sheet the formula stands on ("": none, as a defined name)
  std::string_view changed_sheet;  // otherwise: references into this sheet
};

// A formula with the references the scope reaches rewritten by the rule: cells ("H3", "$H$3"),
// ranges ("F3:H5"), whole rows ("3:3", "$3:$5") and whole columns ("H:H"), each range as one
// reference. A reference the rule takes off the sheet, or whose rows all go, becomes #REF!.
// Strings, quoted sheet names, bracketed parts, names and function names ("LOG10(") are left
// as they are.
std::string rewrite_refs(std::string_view f, const RefScope& scope, const RefRule& rule);

// As the cells of a shared formula derive theirs from its first cell: every reference moves.
std::string shift_relative_refs(std::string_view f, int rows, int columns);

// Whether a formula text holds a #REF! error outside its strings.
bool holds_ref_error(std::string_view f);

RefRule rule_of(const RowChange& change);
bool valid_change(const RowChange& change);

// The formula of a conditional format or validation on `sheet` after a change of its rows. Such a
// formula is the formula of its range's top-left cell (`old_top`: the range's top row before the
// change), and the other cells of the range take it as copied to them. Its references follow the
// change as that cell's formula's would, relative and absolute alike. When the change took that
// cell, the cell now at the range's top (`new_top`, after the change) holds the formula: it is the
// old one copied down to where that cell stood before the change, then followed; so too when a
// move brings another cell to the top. A reorder moves a format's formula as its top-left cell's
// copied with its row; a validation's stays as written (follow_in_worksheet does not ask).
std::string follow_rule_formula(std::string_view f, std::string_view sheet, const RowChange& change, int old_top,
                                int new_top);

// ---- the rule for rows, and what each feature of a sheet makes of it ----------------------

// Rows r1 .. r2 (r1 <= r2) after a cut of rows first .. first + count - 1 inserted before row
// `before`, as a spreadsheet program's cut and insert follows a reference: a span wholly inside the
// cut rows moves with them; any other span follows the insert of the rows at their new place and
// their delete at the old one.
std::optional<std::pair<int, int>> moved_span(int r1, int r2, int first, int count, int before);
// Rows r1 .. r2 (r1 <= r2) after `change`, as spreadsheet programs move a range: a delete takes
// the deleted rows out (rows below move up; nullopt when every row of the span goes), an insert
// moves the rows at and below `first` down (a span grows by rows inserted inside it), a move is
// moved_span, a reorder takes a row's own span with its row and leaves a span of several rows.
// A span that
// reaches the sheet's last row keeps reaching it, through inserts and deletes alike; one that an
// insert pushes past it is cut at the last row, and one whose first row goes off the sheet is gone.
std::optional<std::pair<int, int>> rows_after(int r1, int r2, const RowChange& change);
// One range ("B3", "A2:C5", with or without $) after the change; nullopt when it goes. A text that
// is no range stays as it is.
std::optional<std::string> follow_range(std::string_view ref, const RowChange& change);
// A space-separated range list (sqref) after the change; "" when no range is left.
std::string follow_range_list(std::string_view list, const RowChange& change);

// What must stay whole through a row change: an array formula's cells, a table with its header.
struct WholeRanges {
  std::vector<Range> arrays;
  std::vector<Range> merges;  // merged cells over several rows, which a move may not cut
  std::optional<Range> autofilter;  // the sheet's autofilter, whose first row a move may not take out
  struct Table {
    std::string name;
    Range range;
    int header_rows = 1;
  };
  std::vector<Table> tables;
};
// The message that refuses the first change (applied in order) that would cut an array formula's
// range or delete a table's header row without the whole table, or, by a move, would cut a merge
// over several rows or take a table's or the autofilter's header row out of it, or, by a reorder,
// would move a row of a merge over several rows; nullopt when none would.
std::optional<std::string> refusal(WholeRanges whole, const std::vector<RowChange>& changes);

// The row-anchored features of a worksheet part (not its cells) after a change of its rows:
// merged cells, data validations and conditional formats (their ranges and the formulas inside
// them, also in the extension lists), hyperlinks, the sheet's autofilter and sort state (with
// their sort conditions), protected ranges and ignored errors, row breaks. A feature whose rows all
// go goes with them, and so does what it leaves empty (a list, a sort state, a sparkline group, an
// extension, the extension list); the counts of the lists that stay say what they hold. True when
// something changed.
bool follow_in_worksheet(pugi::xml_node worksheet, std::string_view sheet, const RowChange& change);
// Sets a list's counts (its `count`, and a list of breaks' `manualBreakCount`) to what it holds.
void recount(pugi::xml_node list);
// The ranges of the array formulas among the cells (<f t="array" ref>) and of the what-if data
// tables (<f t="dataTable" ref>, with their input cells r1 and r2) after the change.
bool follow_array_ranges(pugi::xml_node sheet_data, const RowChange& change);
// The array formula ranges and tables' ranges a sheet holds, for refusal().
void collect_arrays(pugi::xml_node sheet_data, WholeRanges& whole);
void collect_table(pugi::xml_node table, WholeRanges& whole);
// The merges over several rows and the autofilter of a worksheet part's root.
void collect_merges(pugi::xml_node worksheet, WholeRanges& whole);

// The rows of a sheet's cells (a normalised <sheetData>: every row and cell numbered, in order)
// after the change: a deleted row goes and the rows below move up; an insert moves the rows at and
// below it down (a row pushed past the sheet's end goes), and the inserted rows take the row
// format of the row above them (its `s` and `customFormat`) and its height when that is its own
// (`ht` with `customHeight`; a height fitted to its cells is not a blank row's), shown whatever
// that row is; a reorder or a move puts the row elements of its rows into their new
// order. A row moves as stored, attributes and cells, each cell renumbered (a reordered row leaves
// its height and outline level to its place, a moved row takes them along); in a reorder the
// formulas of a moved row's cells shift as a copied row's do (shift_formula_rows), so its shared
// formulas must be written out into each cell's own formula first. A move leaves the formulas to
// the rule (rewrite_refs), as every other formula of the workbook.
// True when a formula text changed.
bool move_rows(pugi::xml_node sheet_data, std::string_view sheet, const RowChange& change);
// Whether rows inserted below this row element take a look of it (see move_rows).
bool inserts_like(pugi::xml_node row);

enum class Fate { Same, Changed, Gone };
// A pivot table's definition: its place on the sheet (<location ref>) after the change, as its
// cells move. True when it changed.
bool follow_in_pivot_table(pugi::xml_node pivot, const RowChange& change);
// A table part (its range, autofilter, sort state and column formulas) after the change.
Fate follow_in_table(pugi::xml_node table, std::string_view sheet, const RowChange& change);
// Notes: a comments part (each comment's cell) and a VML drawing (each note's anchor); a note of
// a deleted row goes. A drawing part's anchors move with their rows; a picture whose rows all go
// stays, at the row that took their place, so no picture is lost. A fixed one (editAs="absolute")
// is left to place_fixed_anchors.
bool follow_in_comments(pugi::xml_node comments, const RowChange& change);
bool follow_in_vml(pugi::xml_node root, const RowChange& change);
bool follow_in_drawing(pugi::xml_node root, const RowChange& change);

// The heights of a sheet's rows as a spreadsheet program lays the sheet out, in EMU (12,700 to the
// point): a row's own height (`ht`), else the sheet's (<sheetFormatPr defaultRowHeight>), else
// 15 points; a hidden row takes none. Rows here are 0-based, as a drawing's anchors count them.
class RowHeights {
 public:
  // Of a worksheet part's root, its <sheetData> normalised (every row numbered, in order).
  static RowHeights of(pugi::xml_node worksheet);
  // As move_rows leaves the row elements after `change`: a deleted row's height goes, an inserted
  // row takes the one above's when that is its own (shown), a reordered row's hidden flag goes
  // with it while the heights stay at their places, a moved row takes both along.
  RowHeights after(const RowChange& change) const;
  // Where the top edge of row `row` stands, from the sheet's top.
  long long top(int row) const;
  // The row that holds `position` and the offset into it; a row without height holds none (the
  // next one does). Past the sheet's last row: its last row.
  std::pair<int, long long> locate(long long position) const;

 private:
  struct Own {
    int row;                          // 0-based
    std::optional<long long> height;  // its own; nullopt: the sheet's
    bool hidden;
    bool custom;  // the height is the row's own (customHeight), which rows inserted below it take
  };
  long long laid(const Own& own) const { return own.hidden ? 0 : own.height.value_or(standard_); }
  long long standard_ = 15 * 12700;
  std::vector<Own> rows_;  // the rows of a height or hidden flag of their own, in order
};
// The pictures and charts of a drawing anchored to keep their place on the page (a two-cell
// anchor with editAs="absolute") after the rows' heights went from `before` to `after`: each end
// goes to the row and offset that now hold its position. An end whose row still stands where it
// stood, as high as it was, stays as written. True when an anchor changed.
bool place_fixed_anchors(pugi::xml_node root, const RowHeights& before, const RowHeights& after);
// Whether a drawing holds such an anchor.
bool holds_fixed_anchor(pugi::xml_node root);
// A picture or chart that moves with its first cell without resizing (a two-cell anchor with
// editAs="oneCell") keeps its height on the page, whatever the heights of the rows it comes to:
// unsized_heights gives each anchor's height under the rows' heights before a change (nullopt for
// another anchor), keep_unsized_heights sets the end of each whose height changed under the heights
// `after` so that it is as high as it was. True when an anchor changed.
bool holds_unsized_anchor(pugi::xml_node root);
std::vector<std::optional<long long>> unsized_heights(pugi::xml_node root, const RowHeights& heights);
bool keep_unsized_heights(pugi::xml_node root, const std::vector<std::optional<long long>>& kept,
                          const RowHeights& after);

// Formulas outside a sheet's cells and its own parts that name its rows, after a change of the
// rows of `changed_sheet`, wherever they stand; each part kind has its updater. True when something
// changed.
// - a chart's (on any sheet or chart sheet): every <f> (series values, categories and names,
//   titles, data labels, in the extension lists too);
bool follow_in_chart(pugi::xml_node root, std::string_view changed_sheet, const RowChange& change);
// - a pivot cache's source: a <worksheetSource> over a range of the sheet (a named source, or one
//   in another workbook, stays; so does one whose rows all go, as the cache cannot lose its source);
bool follow_in_pivot_cache(pugi::xml_node root, std::string_view changed_sheet, const RowChange& change);
// - another worksheet `sheet`'s validations, conditional formats and sparklines (their formulas,
//   also in the extension lists); its cells are not touched;
bool follow_in_other_sheet(pugi::xml_node worksheet, std::string_view sheet, std::string_view changed_sheet,
                           const RowChange& change);
// - a table of another worksheet `sheet`: its column formulas.
bool follow_in_other_table(pugi::xml_node table, std::string_view sheet, std::string_view changed_sheet,
                           const RowChange& change);
// - the links of a drawing, legacy drawing or form control on worksheet `sheet` (the changed one
//   too): a shape's text linked to a cell, a control's cell link, list range and group
//   (attributes textlink, fmlaLink, fmlaRange, fmlaTxbx, fmlaGroup; <x:FmlaLink> and the like).
bool follow_links(pugi::xml_node root, std::string_view sheet, std::string_view changed_sheet, const RowChange& change);
// The outside parts whose elements hold formulas: as their text, or in attributes (a pivot
// cache's source, most links).
enum class OutsidePart { Chart, OtherSheet, OtherTable, Links, PivotCache };
// Those elements of such a part, in document order (a control's properties: the part's root).
std::vector<pugi::xml_node> outside_formulas(OutsidePart kind, pugi::xml_node root);
// For each of them that the change and then the opposite change do not give back as it was: the
// element as it stands, and as the two changes leave it. `sheet` as for the updaters above ("" for
// a chart).
std::vector<std::pair<std::string, std::string>> round_trip_outside(OutsidePart kind, pugi::xml_node root,
                                                                    std::string_view sheet,
                                                                    std::string_view changed_sheet,
                                                                    const RowChange& change);

// The container (RowFeatures::Item::container) of a formula of an outside part of this kind.
std::string outside_container(OutsidePart kind);

// The parts a package's content types ([Content_Types].xml's root) name whose formulas may name
// rows of any sheet: charts (true) and pivot caches (false), by their part names.
std::vector<std::pair<std::string, bool>> packaged_outside_parts(pugi::xml_node content_types);
// Puts `stored` back in place of the formula element of an outside part of this kind that reads
// `after` (serialised); false when none does (it changed meanwhile).
bool put_back_outside(OutsidePart kind, pugi::xml_node root, pugi::xml_node stored, std::string_view after);
// Adds a <tablePart> naming relationship `id` to a worksheet's <tableParts> list, with `prefix`
// bound to the relationships namespace, and counts the list again.
void add_table_part(pugi::xml_node list, std::string_view prefix, std::string_view id);

// The list that RowFeatures::Item::container names below a part's root (`root` itself for "");
// of several elements of one name on the way (an extension list's <ext>), the first the rest of
// the path is found in. Null when there is none.
pugi::xml_node list_at(pugi::xml_node root, std::string_view container);

// The kinds of part whose elements name rows, each with its updater above.
enum class FeaturePart { Worksheet, Table, Comments, Vml, Drawing, PivotTable };
// The feature elements named `element` (any element: "") among the children of `list` (of a part
// of this kind: a list element, or the part's root; for a table, `list` is the table itself), as
// their updater leaves them after `change` and then the opposite change, worked on copies in a
// document of their own, all in one pass: for each element that does not come back as it was, its
// position among them (from 0) and what is left of it ("" when it goes). With `heights` (the
// sheet's before the change), a drawing's fixed anchors are placed anew under the heights after
// the change, then under these again.
std::vector<std::pair<std::size_t, std::string>> round_trip(FeaturePart kind, pugi::xml_node list,
                                                            std::string_view element, std::string_view sheet,
                                                            const RowChange& change,
                                                            const RowHeights* heights = nullptr);

}  // namespace kestrin::xlsx::detail
