#pragma once
// Whole sheet rows: every cell of a row with its kind, as the main table holds them. The table
// shows columns A-E; a row carries the rest with it through every move, cut, paste and undo, and
// the table save writes rows whole.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin {

using WholeRow = xlsx::Row;  // cells from column A on; a row may be shorter than five cells
using WholeRows = std::vector<WholeRow>;

// The texts of columns A-E ("" where the row has no cell).
QuestionRow question_texts(const WholeRow& row);
QuestionRows question_texts(const WholeRows& rows);
// A row of text cells (the row of a system clipboard paste or a new row typed in).
WholeRow text_row(const std::vector<std::string>& texts);
// Sets columns A-E to these texts. A cell whose text is unchanged is left exactly as it is (kind,
// formula, value); a changed one becomes a text cell with the text trimmed at both ends (empty:
// an empty cell). Cells beyond E stay.
void set_question_texts(WholeRow& row, const QuestionRow& texts);
// The same value in every cell (kind, text, number, formula); missing cells count as empty.
bool same_row(const WholeRow& a, const WholeRow& b);
bool same_rows(const WholeRows& a, const WholeRows& b);
// The same, but for blank rows at the end of either (a sheet as read, a table padded with blank rows).
bool same_sheet_rows(const WholeRows& a, const WholeRows& b);
// A row without any value.
bool blank_row(const WholeRow& row);
// The same cells, each with the same stored form (copies of one read), not only the same values.
bool identical_rows(const WholeRows& a, const WholeRows& b);
// Puts each cell into its place (row and column from 1), the rows growing where one stands past
// them: the rows as the sheet holds them after Workbook::write_cells of `cells`.
void set_cells(WholeRows& rows, std::vector<xlsx::CellWrite> cells);

// Gives `texts` (A-E of a table of `sheet` after an edit somewhere else) their whole rows from
// `before`: a row whose A-E equal a row of `before` takes that row whole (a moved row with its
// formulas moved, see follow_row_moves); a changed row keeps the cells beyond E of the row that
// stood in its place; a new row is text cells only.
WholeRows merge_question_texts(const WholeRows& before, const QuestionRows& texts, const std::string& sheet);

// The deletes that take out the rows marked in `gone` (0-based): one per run of neighbouring rows,
// from the bottom up, so each counts rows as they stand after the ones before it.
std::vector<xlsx::RowChange> deleted_runs(const std::vector<bool>& gone);
// Removes the rows at the sorted positions `sel` (not empty) of the table of `sheet`; the rows
// below move up. Every formula of the table follows the deletion as spreadsheet programs have it
// (xlsx::RowChange); the changes are added to `changes`, in the order made, for the formulas the
// table does not hold (see write_whole_rows). When every row goes, one blank row stays, so a table
// never ends up empty. Returns the row that becomes current: the one now at the last removed row's
// position, or the last row.
int remove_table_rows(WholeRows& rows, const std::vector<int>& sel, const std::string& sheet,
                      std::vector<xlsx::RowChange>* changes = nullptr);
// Inserts `count` blank rows at position `at` (0-based; at the end when past it); every formula of
// the table follows the insertion, which is added to `changes`.
void insert_table_rows(WholeRows& rows, size_t at, int count, const std::string& sheet,
                       std::vector<xlsx::RowChange>* changes = nullptr);
// Removes every blank row of the table as remove_table_rows does, except the blank rows at its end,
// which go without moving anything (no row below them moves). Returns how many went.
int remove_blank_table_rows(WholeRows& rows, const std::string& sheet, std::vector<xlsx::RowChange>* changes = nullptr);

// Pads the queue sheet's rows with blank rows to 30.
void pad_queue_rows(WholeRows& rows);

// Opens a workbook as the document: reads its sheet names and its first sheet whole, and only
// then, when the first sheet is not "대기열" yet, renames it so (a later sheet of that name steps
// aside) and saves. A file that cannot be read through is never written. A file that can be read
// but not saved (xlsx::Workbook::can_save) opens with DocResult::save_warning set, or fails when
// its first sheet would have to be renamed; so does one with a sheet that reads two ways
// (xlsx::Workbook::reads_one_way), which is renamed where it has to be. Refused before anything is
// written: a package with a damaged part (xlsx::Workbook::check_contents: not_a_workbook, naming
// it), and a workbook whose first sheet holds no cells (an old macro sheet, a dialog or chart
// sheet), which cannot be the queue sheet (DocResult::refused, saying why).
DocResult open_as_document(const std::filesystem::path& workbook, std::vector<std::string>& names, WholeRows& rows);

// The sheet's rows from row 1 to its last row, every column.
DocResult read_whole_rows(const std::filesystem::path& workbook, const std::string& sheet, WholeRows& out);
// Writes the rows into the sheet from row 1, and only over what the caller read: `held` is the
// sheet_digest() of the rows the caller last read from the sheet or wrote into it, and when the
// sheet holds anything else now (check_sheet_held, shell/core/file_check.hpp), or is gone, nothing
// is written and the result fails with changed_elsewhere set. Only rows that differ from what the file holds are
// written (whole, every column, all in one write), and rows of the sheet below the table are
// cleared. Cells that are not written keep their value, formula and style; a written cell keeps the
// style of its place. `row_changes`: rows the table deleted or inserted since it was read, which the
// formulas elsewhere (other sheets, defined names) and the sheet's own features (tables, validations,
// conditional formats, merges, hyperlinks, notes, the print area) follow in the same save; a change
// that would cut an array formula or take a table's header row from its table fails the save with
// the reason, and nothing is written. When nothing differs the file is not touched; `wrote` tells
// which happened. `formulas_elsewhere` (when given) names, when the save rewrote any formula outside
// the sheet for `row_changes`, the sheets whose older rows would no longer fit those formulas:
// `sheet` first, then every other sheet whose formulas were rewritten (none but `sheet` when only
// defined names followed); empty otherwise. `saved` (when given) gets the sheet's rows as the
// saved file now stores them, read from the workbook just saved (empty when nothing was written):
// rows held from before a save that moved them stand for cells where they no longer are.
// `taken` (when given) gets the sheet's features that the opposite of each of `row_changes` would
// not give back, and `put_back` holds features to put back after each change (undo of a row
// change, see xlsx::Workbook::follow_row_changes). With `as_stored` (the rows of an undo or redo
// state), a row whose values are the file's is written too when a cell of it holds another stored
// form than the file's cell (a shared formula the change wrote out cell by cell, a blank cell's
// format), so the sheet holds its cells as they were stored. `known` (when given, and not
// as_stored): the rows whose digest `held` is; while the sheet's part is as this program last
// read or wrote it (check_sheet_held), they stand for the sheet, which is then not read first.
// Every read here and every save notes what it found or left (note_sheet_left).
DocResult write_whole_rows(const std::filesystem::path& workbook, const std::string& sheet, const WholeRows& rows,
                           const std::optional<std::uint64_t>& held, bool* wrote = nullptr, const std::vector<xlsx::RowChange>& row_changes = {},
                           std::vector<std::string>* formulas_elsewhere = nullptr, WholeRows* saved = nullptr,
                           xlsx::RowFeatures* taken = nullptr, const xlsx::RowFeatures* put_back = nullptr,
                           bool as_stored = false, const WholeRows* known = nullptr);

// Why a row write wrote nothing: another writer changed the file since the row was read.
struct CellConflict {
  enum class Why {
    CellChanged,  // a cell to be written holds another text now (row, column name it)
    RowGone,      // the row read no longer holds its passage (column A), and no row holds the row read
    RowTwice,     // the row read no longer holds its passage, and more than one row holds the row read
  };
  Why why = Why::CellChanged;
  int row = 0;     // from 1: the changed cell's row; for RowGone and RowTwice the row that was read
  int column = 0;  // from 1 (A); 1 for RowGone and RowTwice
};
// What write_row_cells found and did.
struct RowCellsWrite {
  int row = 0;                           // the row written (from 1); 0 when nothing was written
  std::optional<CellConflict> conflict;  // set: nothing was written, and why
  // The sheet held the values of the caller's `known` rows: the file now holds those rows with row
  // `row` as `written`, and `before` and `after` stay empty.
  bool known_held = false;
  WholeRow written;
  // Otherwise: the sheet's rows as the file held them before the write and holds them after it.
  WholeRows before, after;
};
// Writes the changed cells of one row and nothing else: `changes[c]`, when set, is the new text of
// column c (A-E) of the row, written trimmed as a text cell (empty: an empty cell). Every other
// cell and row of the sheet stays exactly as the file holds it. `read` holds the row's texts A-E as
// the caller read them from row `row` (from 1) of `sheet`; the cells go only into the row that
// still holds that passage:
// - row `row`, while its column A still holds read[0]; when a cell to be written holds another
//   text there now than read, nothing is written (CellChanged);
// - else (another writer deleted or inserted rows) the one row whose A-E are all as read, and
//   nothing when no row (RowGone) or several (RowTwice) are.
// A conflict leaves the file untouched and the DocResult ok. `known` (when given): the rows the
// caller holds for the sheet with their stored forms (the main table's, blank rows at the end
// or not); when the file holds the same values, they stand for the sheet and only the written row
// is handed back. The sheet is read once and the file written once.
DocResult write_row_cells(const std::filesystem::path& workbook, const std::string& sheet, int row,
                          const QuestionRow& read, const std::array<std::optional<std::string>, 5>& changes,
                          RowCellsWrite& out, const WholeRows* known = nullptr);

}  // namespace kestrin
