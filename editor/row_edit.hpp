#pragma once
// The save decision of the question editor: which cells of the row a save writes, the baseline
// that tells Escape whether anything changed, and the row and type walks. No widgets: the window
// hands in texts and gets decisions back.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::editor {

using RowTexts = std::array<std::string, 5>;  // A 지문번호, B 지문, C 문제, D 정답, E 해설

// White space stripped at both ends (Unicode white space of the ASCII range and U+3000 aside,
// the same characters the table save strips).
std::string stripped(std::string_view text);

// The baseline of change detection: each field's text followed by one blank, joined, stripped.
// `fields` are the six fields in order (entry, 지문, 문제, 정답, 해설, memo).
std::string content_snapshot(const std::vector<std::string>& fields);

// What a save puts into the table row. `loaded` is the row as the row load put it into the
// fields (column A whole, also on a mock-test row); `now` the editor's values (stripped, column A
// already joined from entry and menus). A cell whose value equals what was loaded (after
// stripping both) is not written, so an untouched cell keeps its kind, formula and exact text.
struct CellChanges {
  std::array<std::optional<std::string>, 5> cells;  // set: the new text of that column
  bool any() const;
  // The row with the changed cells applied.
  RowTexts applied_to(RowTexts row) const;
};
CellChanges changed_cells(const RowTexts& loaded, const RowTexts& now);

// The box of a save that found a cell it would write changed in the file by another program since
// the editor read the row: names the sheet, the row (from 1) and the column (from 1, A-E).
std::string changed_elsewhere_message(const std::string& sheet, int row, int column);
// The box of a save whose row another program moved (rows deleted or inserted above it) since the
// editor read it, where no row (`twice` false) or several rows (`twice` true) now hold what the
// editor read: names the sheet and the passage id (the row read, from 1, when the id is empty).
std::string moved_elsewhere_message(const std::string& sheet, const std::string& passage_id, int row, bool twice);

// Row moves. The target row (0-based) or the Info text when there is none.
enum class RowMove { First, Previous, Next, Last };
struct RowTarget {
  int row = -1;       // >= 0: select and load this row
  std::string info;   // "첫 번째 지문입니다." / "마지막 지문입니다." (an Info box)
  std::string error;  // "No row selected." (an Error box)
};
RowTarget row_target(RowMove move, int selected, int row_count);

// Row moves that arrive while the editor is still applying one add up and are applied as one
// move of that many rows. First and last start the sum again from that end.
struct QueuedRowMove {
  enum class From { Selected, First, Last };
  From from = From::Selected;
  int steps = 0;  // rows down (+) or up (-) from there
  int presses = 0;
  void add(RowMove move);
  bool empty() const { return presses == 0; }
};
// The target of a queued move. One press gives exactly what row_target gives. Presses that run
// past an end stop at that end's row and show that end's Info text once (`row` and `info` both
// set); a move that ends on the selected row itself leaves `row` at -1.
RowTarget row_target(const QueuedRowMove& move, int selected, int row_count);

// Type moves: which sheets a walk loads, in order, and how it ends.
enum class TypeMove { First, Previous, Next, Last };
struct TypeWalk {
  std::optional<std::string> found;  // the sheet where the id was found
  bool end_message = false;          // show the first/last-type error box
  bool missing_start = false;        // the shown sheet is no longer in the workbook
};
// Walks `sheets` (workbook order) from `start` for `move`; `try_sheet` loads one sheet into the
// table and searches it, true when the id was found there (and the row loaded). Previous and next
// stop at the first success and never wrap; first and last scan every sheet, the start included.
// A start sheet that vanished from the workbook ends a previous/next walk at once.
TypeWalk walk_types(const std::vector<std::string>& sheets, const std::string& start, TypeMove move,
                    const std::function<bool(const std::string&)>& try_sheet);
// The end message of previous/next ("Error" box text) for the id shown in the entry.
std::string type_end_message(TypeMove move, std::string_view entry_text);

}  // namespace kestrin::editor
