#pragma once
// A change of a sheet's rows carried through every part of the package that names them: the
// sheet's cells and its own row-anchored parts, the formulas of the other sheets and the defined
// names, charts, pivot caches and links; what the opposite change would not give back is kept
// (RowFeatures) and put back on undo. Each feature follows the one rule of row_change.hpp.
// The walks reach the package only through PartAccess, which the workbook implements.
// Internal to platform/xlsx; the public face is Workbook::apply_row_changes (workbook.hpp).
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/xlsx/package_parts.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::xlsx::detail {

// What the row-change walks need of an open package: its sheets, its parts (read, made, marked
// changed, removed with what they name), its content types and relationships, and the sheet
// writes that keep its row index. Sheet indexes are 0-based positions in the workbook.
class PartAccess {
 public:
  virtual ~PartAccess() = default;

  virtual int sheet_count() const = 0;
  virtual SheetInfo& sheet(int index) = 0;
  virtual XmlPart* workbook_xml() = 0;

  virtual bool part_exists(const std::string& part) const = 0;
  // The parsed part (null when missing and !must_exist), within the package's limits.
  virtual Status load_part(const std::string& part, XmlPart*& out, bool must_exist) = 0;
  virtual std::shared_ptr<XmlPart> new_part(const std::string& part, const std::string& text) = 0;
  // Removes the parts with their relationships, then what only they named (see workbook.cpp).
  virtual void remove_part_tree(const std::vector<std::string>& roots, bool roots_unconditionally) = 0;
  // The part is to be written again at the next save.
  virtual void mark(XmlPart* part) = 0;

  virtual Status content_types(XmlPart*& out) = 0;
  virtual Status add_override(const std::string& part, const char* type) = 0;
  // The id of a new relationship in `rels` (`preferred` when free).
  virtual std::string add_relationship(XmlPart* rels, const char* type, const std::string& target,
                                       const std::string& preferred) = 0;
  // The prefix `root` binds to the relationships namespace (bound now when it binds none).
  virtual std::string relationship_prefix(pugi::xml_node root) = 0;

  // A sheet's <sheetData> (null for a chart sheet unless for_write, which refuses one).
  virtual Status sheet_xml(int index, pugi::xml_node& sheet_data, bool for_write) = 0;
  // The same for a write, its rows and cells put in order first.
  virtual Status ordered_sheet(int index, pugi::xml_node& sheet_data) = 0;
  // The refusal of a sheet that can be read more than one way (see Workbook::reads_one_way).
  virtual Status check_one_reading(int index, pugi::xml_node sheet_data) const = 0;
  // The row element of row `number` of a normalised sheet, created when missing and `create`.
  virtual pugi::xml_node row_at(SheetInfo& info, pugi::xml_node sheet_data, int number, bool create) = 0;
  // A formula was written in a new form: spreadsheet programs are asked to calculate at open.
  virtual void recalc_on_load() = 0;
  // The cached calculation chain goes (it lists formula cells by position).
  virtual void drop_calc_chain() = 0;

  // Whether a sheet part not parsed yet may hold formulas of these kinds: a cheap look at its
  // stored bytes, so a change of one sheet parses only the sheets that may name it.
  static constexpr unsigned kCellFormulas = 1, kRuleFormulas = 2;
  virtual bool may_hold_formulas(const SheetInfo& info, unsigned kinds) = 0;
};

// Changes of sheet `index`'s rows, in order (see Workbook::apply_row_changes); with `cells` its
// cells move too (a shared formula over cells that move is first written out into each cell's
// own formula, while every cell is still where its first cell counts from), else they are left.
// `elsewhere` (when given) becomes true once a formula outside the sheet was rewritten; `taken`
// (when given) receives what each change takes that its opposite would not give back; `put_back`
// gives such features back after the change of the same position.
Status change_sheet_rows(PartAccess& package, int index, const std::vector<RowChange>& changes, bool cells,
                         bool* elsewhere, RowFeatures* taken, const RowFeatures* put_back);

}  // namespace kestrin::xlsx::detail
