#pragma once
// Cells as they are stored. A cell read from a sheet carries its element as the file held it (type,
// style, rich runs, array or dynamic-array formula with its range, value metadata such as an
// in-cell picture's), so a write of the cell with its value unchanged puts that element back as it
// was, wherever the cell went: only its reference, and an array's range, are renumbered when its
// row moved. A cell whose value changed is written from the value (workbook.cpp).
// Not for use outside platform/xlsx.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/xlsx/workbook.hpp"

namespace kestrin::xlsx {

struct StoredCell {
  std::string origin;  // the workbook it was read from (Workbook::Impl::origin)
  std::string part;    // its sheet's part, which a rename leaves as it is
  int row = 0, column = 0;
  std::string xml;  // the <c> element as stored
  // The value read from it: a write that finds the cell's value still this writes `xml` back.
  CellKind kind = CellKind::Empty;
  double number = 0;
  std::string formula;
  std::size_t text_size = 0, text_hash = 0;
  // A shared string (t="s"): the index the cell named and that item as stored (rich runs and all).
  int shared_index = -1;
  std::shared_ptr<const std::string> shared_item;
};

namespace detail {

// The stored form of cell element `c` (row, column) of sheet part `part`, which read as `value`.
std::shared_ptr<const StoredCell> keep_stored(pugi::xml_node c, const Cell& value, std::string_view origin,
                                              std::string_view part, int row, int column,
                                              std::shared_ptr<const std::string> shared_item);

// The stored form a write into the workbook `origin` may put back for `cell`: its handle when it
// came from that workbook and its kind, text and number are the ones read (its formula may have
// followed a move); else null, and the cell is written from its value.
const StoredCell* usable_stored(const Cell& cell, std::string_view origin);

// Puts the stored form into element `c` at (row, column) of sheet part `part`, replacing what `c`
// held: reference renumbered; an array's range moved by as many rows and columns as the cell; a
// formula that changed (it followed a move) takes its new text; a cell of a shared formula that
// moved or changed gets its own formula. `shared_index` gives the index of the cell's shared
// string in the workbook written (nullopt: it has none, and nothing is written). False when
// nothing was written; `formula_changed` tells that the formula text is not the one stored.
bool write_stored(pugi::xml_node c, const StoredCell& stored, const Cell& value, int row, int column,
                  std::string_view part, const std::function<std::optional<int>(const StoredCell&)>& shared_index,
                  bool& formula_changed);

// ---- arrays --------------------------------------------------------------------------------

// A formula over several cells: its first cell and its range.
struct ArrayRange {
  int row = 0, column = 0;  // the cell holding the formula
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  std::vector<std::pair<int, int>> cells;  // the places of the range that hold a cell element
  bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
};
// Every array formula of a sheet whose range spans more than its own cell.
std::vector<ArrayRange> multi_cell_arrays(pugi::xml_node sheet_data);

// One cell a write puts at (row, column).
struct PlannedWrite {
  int row = 0, column = 0;
  const Cell* cell = nullptr;
};
// What a write does to each array formula of the sheet must be whole, as spreadsheet programs
// keep it: it leaves the array's cells as they are, or moves them all by the same rows, or writes
// over all of them at once. A write that would change or move part of one is refused
// (InvalidArgument, the message naming the cell), and nothing is written. The writes are judged
// against the cells `sheet_data` holds now: a stored form counts as the cell of the place it was
// read from only while that place still holds exactly that element (rows held since an older
// reading, as undo's, may stand for cells that have moved), and a cell written back exactly as
// its place holds it counts as left as it is. An array the writes put down (a stored array
// formula, with its range as written) takes the cells of its range as its own.
Status check_array_writes(pugi::xml_node sheet_data, const std::vector<PlannedWrite>& writes, std::string_view origin,
                          std::string_view part);

}  // namespace detail
}  // namespace kestrin::xlsx
