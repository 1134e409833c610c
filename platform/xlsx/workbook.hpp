#pragma once
// Question workbooks (.xlsx) read and edited in place.
//
// A Workbook is the package of one .xlsx file held in memory. Sheets are parsed only when they
// are first read or written; every part that nothing changed (other sheets, styles, themes,
// drawings, comments, defined names, parts this layer does not know) is copied into the saved file
// byte for byte, still compressed. Only changed parts are serialised again, so a save costs about
// one copy of the file plus the changed sheets.
//
// Every save is atomic (a locked temp file beside the file, fsync, rename), so a crash mid-save
// leaves the old file whole; a temp file a killed save left behind is removed at the next open or
// save. A save through a symbolic link replaces the file the link points at. Tests abort a save part-way with
// kestrin::set_atomic_write_hook_for_tests (platform/atomic_file.hpp).
//
// Files are untrusted: sizes, entry counts and paths inside the package are bounded and checked,
// XML with a DOCTYPE is refused, and every failure is a Status with a readable message; no
// exception leaves this API.
//
// One Workbook object belongs to one thread at a time.
//
// The common uses:
//  - show a sheet: open(path, OpenMode::ReadOnly); read_sheet_text(sheet, rows, 5) gives rows of
//    exactly five texts (A-E) from row 1 to the last row that holds a cell.
//  - table save: open(path); write_text_rows(sheet, table, {1, 1, 5, true, CellStyle::Keep}) writes
//    A-E of every row, removes A-E below the table, keeps every other column; save().
//  - sort or move rows: read_sheet(sheet, rows, {0, true}); work out the new order;
//    apply_row_changes(sheet, {RowChange::reordered(1, from)}); save(). Every row change of a sheet
//    goes through apply_row_changes (or delete_rows), so the sheet keeps all it holds.
//  - a sheet built anew (a merge's output): replace_sheet(sheet, rows);
//    set_column_widths(sheet, kRewriteColumnWidths); save().
//  - generation: keep one Workbook open for the pass; per item write_text_rows(sheet, {row},
//    {n, 1, 0, false, CellStyle::Wrap}); set_column_widths(sheet, kGenerationColumnWidths); save().
//  - changes scattered over sheets (find and replace, a table's changed rows): one write_cells per
//    sheet with every changed cell; save().
//  - open: rename_sheet(sheet_names()[0], "대기열"); save().
//  - new file: create("대기열"); save_as(path).
// Errors: from open and reads, NotXlsx and TooLarge mean "not a valid or a damaged workbook"; from
// a save, TooLarge means the workbook grew too large to be saved (the file and the object stay as
// they were); Io means the file could not be read or written (also a file without write permission).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::xlsx {

enum class ErrorCode {
  None,
  Io,               // the file cannot be read or written (missing, no permission, disk full)
  NotXlsx,          // not a zip package, not a workbook, damaged or truncated
  TooLarge,         // a size or count limit of OpenLimits was passed (e.g. a zip bomb)
  NoSuchSheet,      // no sheet of that name
  InvalidName,      // a sheet name that Excel does not allow
  DuplicateName,    // a sheet of that name exists (names are compared without regard to case)
  InvalidArgument,  // e.g. a row number of 0, a reorder list that is no permutation
  ReadOnly,         // the workbook was opened read-only
  Cancelled,        // a read was called off by the cancel check (set_cancel_check)
};

struct Status {
  ErrorCode code = ErrorCode::None;
  std::string error;  // human-readable reason when !ok()
  bool ok() const { return code == ErrorCode::None; }
  explicit operator bool() const { return ok(); }
  static Status success() { return {}; }
  static Status failure(ErrorCode c, std::string message) { return {c, std::move(message)}; }
};

// What a cell holds, as stored in the file.
enum class CellKind {
  Empty,  // no value (the cell may still exist, e.g. with a style); an empty text reads as Empty
  Text,   // shared string, inline string or the string result of a formula
  Number,
  Boolean,
  Date,   // a number with a date or time format
  Error,  // an error value such as #DIV/0!
};

// A cell as the file stored it, kept with the cell read (platform/xlsx/stored_cell.hpp).
struct StoredCell;

struct Cell {
  CellKind kind = CellKind::Empty;
  // The text form: the string itself; a number as the shortest text that reads back as the
  // same double ("7", "3.5", "0.1", "1e-05", "12345678901234567"); "TRUE"/"FALSE"; dates as
  // "YYYY-MM-DD" for whole days, else "YYYY-MM-DD HH:MM:SS" (a time of day alone "HH:MM:SS");
  // the error code ("#DIV/0!").
  std::string text;
  // Number, Date and Boolean: the stored value (date: the serial day number of the 1900 date
  // system, also for workbooks that use the 1904 system). Writes take the value from here, not
  // from text.
  double number = 0;
  // The formula without its leading '=' when the cell holds one; the value above is then the
  // result the file stored for it. Empty when the cell has no formula.
  std::string formula;
  // The cell as read_sheet or read_cell found it in the file (its element: type, style, rich runs,
  // array or dynamic-array formula, value metadata such as an in-cell picture's), shared by copies.
  // A write into the same workbook of a cell whose kind, text and number are still the ones read
  // puts that element back as it was, wherever the cell goes: only its reference (and an array's
  // range) renumbered, and the formula text replaced when it followed a move. A cell given another
  // value (a new Cell, or one whose text, number or kind was set), a cell written into another
  // workbook, is written from its value. Null for cells not read from a file.
  std::shared_ptr<const StoredCell> stored = nullptr;

  bool empty() const { return kind == CellKind::Empty; }

  static Cell make_text(std::string s) { return {CellKind::Text, std::move(s), 0, {}}; }
  static Cell make_number(double v);
  static Cell make_boolean(bool b) { return {CellKind::Boolean, b ? "TRUE" : "FALSE", b ? 1.0 : 0.0, {}}; }
  // A date (serial day number of the 1900 date system).
  static Cell make_date(double serial);
};
using Row = std::vector<Cell>;

// The text form of a number as Cell::text gives it.
std::string number_text(double value);
// Whether both cells carry a stored form (Cell::stored) and it is the same element as stored.
bool same_stored_form(const Cell& a, const Cell& b);

// The most one cell may hold: 32,767 characters, counted in UTF-16 code units as Excel counts them
// (a character beyond U+FFFF takes two). A longer cell makes Excel report the workbook as damaged.
// Every write of this layer keeps to it: a text passed longer is written cut at the limit, and a
// warning line on the "app" log names the sheet and the cells; callers that talk to the user
// refuse or stop such a text earlier, in their own words.
inline constexpr std::size_t kMaxCellTextUnits = 32767;
inline constexpr const char* kMaxCellTextLabel = "32,767";  // the limit as messages write it
// The length of a cell text in those units. A byte that starts no well-formed UTF-8 sequence
// counts as the one U+FFFD it is written as.
std::size_t cell_text_units(std::string_view text);
// How many leading bytes of `text` one cell holds: text.size() when it fits, else the longest part
// within the limit, ending on a code-point boundary (never inside a UTF-8 sequence, so never
// between the two halves of a surrogate pair).
std::size_t cell_text_fit(std::string_view text);
inline bool fits_in_cell(std::string_view text) { return cell_text_fit(text) == text.size(); }

// The bounds of one workbook, the same for open and save: a save that would pass them is refused
// (TooLarge) before the file is replaced, so every saved workbook opens again. The defaults hold
// the largest real workbooks (35 sheets of 2,000 passage-length rows: about 240 MB of XML, about
// 250 MB of memory with every sheet parsed) with several times that to grow.
struct OpenLimits {
  std::uint64_t max_file_bytes = 512ull << 20;           // the .xlsx file itself
  std::uint64_t max_total_uncompressed = 2048ull << 20;  // all entries together
  std::uint64_t max_part_uncompressed = 256ull << 20;    // one XML part that is parsed
  std::uint64_t max_entries = 10000;
  std::uint64_t max_cells_per_read = 2'000'000;  // cells one read_sheet may hand out
  // Bytes one read hands out (texts, formulas and the cells themselves): a shared string that
  // many cells refer to counts once per cell.
  std::uint64_t max_read_bytes = 512ull << 20;
  // Memory of the parsed XML of all parts together (the tree costs up to ~17 times the XML).
  std::uint64_t max_parsed_bytes = 1024ull << 20;
};

enum class OpenMode {
  Edit,      // may be changed and saved
  ReadOnly,  // for readers: changes and saves are refused
};

// How written cells are styled.
enum class CellStyle {
  Keep,  // a cell keeps the style it had; a new cell gets none
  Wrap,  // the cell's style with its alignment replaced by "wrap text" alone (new cells: wrap only)
};

struct ReadOptions {
  // 0: every column; N > 0: columns A to the N-th only, every row padded to exactly N cells.
  int columns = 0;
  // Drop the rows at the end that hold no value (the rows between stay, as empty rows).
  bool drop_trailing_empty_rows = false;
  // Keep each cell's stored form (Cell::stored). Off for a read that only looks at the values
  // (a check, a search): such cells, written back, are written from their values.
  bool keep_stored = true;
};

// Where write_rows writes. Rows are counted from 1, columns from 1 (A).
struct WriteArea {
  int first_row = 1;
  int first_column = 1;
  // Columns first_column .. first_column + width - 1 belong to the area. 0: as wide as the widest
  // row given. Cells of a given row beyond the width are not written.
  int width = 0;
  // Cells of the area's columns in rows below the rows given are removed (so a table that became
  // shorter leaves no old rows behind). Other columns are never touched.
  bool clear_below = false;
  CellStyle style = CellStyle::Keep;
};

// Rows deleted from or inserted into a sheet. Unlike a reorder, this changes the sheet's rows
// themselves, and every formula that refers into the sheet follows it, wherever it stands, as in
// spreadsheet programs: a reference to a row below the change moves with that row, one to a row
// above stays, one into a deleted row becomes #REF!, a range loses its deleted rows (and becomes
// #REF! only when all of them go) and grows by rows inserted inside it. Absolute rows ("$H$3",
// "$3:$5") move too: "$" guards against copies, not against deleted or inserted rows. Whole rows
// ("3:3") are references as cells are; whole columns are untouched. A range that reaches the
// sheet's last row keeps reaching it; one an insert pushes past it is cut there. A reference that
// becomes #REF! is written "#REF!" alone, without its sheet prefix.
//
// A reorder (a sort) puts rows first .. first + count - 1 into another order and leaves every
// other row where it is. What belongs to one row travels with it: its cells (their
// formulas shift as a copied row's do, see shift_formula_rows), the row's hidden flag and style,
// and the features of that row alone (a note, a hyperlink, a merge, a
// validation or conditional format whose range lies in the row, a picture anchored in it). What
// spans several rows (a table, a range over several rows, a chart's series, a chart, a defined name) stays
// as it is, and so do the rows' heights and outline levels and every reference from elsewhere into
// the rows, as a spreadsheet program's sort leaves them. A validation keeps its formula as
// written, as such a program's sort keeps it. A merge over several rows refuses a reorder of any
// of its rows (a row sorted into it would show its value in a covered cell), as a spreadsheet
// program refuses to sort a range holding one.
//
// A move (up, down, a drag) cuts a block of rows and inserts it elsewhere, as a spreadsheet
// program's cut and insert of whole rows: the rows between move over to make room. The cells move
// as stored, and every reference follows the cells it names, wherever it stands (the moved rows'
// own formulas, other rows, other sheets, defined names, charts, rule formulas), absolute or not:
// a reference, or a range, wholly inside the moved block moves with it; any other range is
// followed as the insert of the block's rows at its new place and the delete of them at its old
// place would follow it (so a range over the block's old place loses those rows, and one over its
// new place gains them). What belongs to a moved row goes with it: its height, outline level,
// hidden flag and style, each of its cells' validations, conditional formats and hyperlinks, and
// the features of the block alone (a merge, a note, a picture, a chart). A move
// that would cut a merge over several rows, or take a table's or autofilter's header row out of
// it, is refused.
struct RowChange {
  enum class Kind {
    Delete,   // rows first .. first + count - 1 go; the rows below move up
    Insert,   // count blank rows come before row `first`; it and the rows below move down
    Reorder,  // the row now at first + i is the one that stood at first + from[i]
    Move,     // a reorder of the same form, made by cutting rows `block` .. `block` + `block_count` - 1
              // and inserting them before row `before` (numbered as before the cut)
  };
  Kind kind = Kind::Delete;
  int first = 1;
  int count = 1;
  // Reorder only: a permutation of 0 .. count - 1, and its inverse (row first + k goes to first + to[k]).
  std::vector<int> from, to;
  // Move only: the block cut and where it goes.
  int block = 0, block_count = 0, before = 0;
  // Whether the rows keep their elements and take a new order (a reorder or a move).
  bool reorders() const { return kind == Kind::Reorder || kind == Kind::Move; }
  static RowChange deleted(int first, int count) { return make(Kind::Delete, first, count); }
  static RowChange inserted(int before, int count) { return make(Kind::Insert, before, count); }
  // The rows from `first` on in the order `from` gives (see Kind::Reorder); a list that is no
  // permutation of 0 .. from.size() - 1 makes a change that every operation refuses.
  static RowChange reordered(int first, std::vector<int> from);
  // Rows first .. first + count - 1 cut and inserted before row `before` (numbered as before the
  // cut; past the last row: at the end). A `before` within first .. first + count moves nothing
  // and makes a change that every operation refuses.
  static RowChange moved(int first, int count, int before);
  // For a reorder or a move, where row `row` (from 1) stands after it; any other row, and any row outside
  // the reordered ones, stays.
  int row_after(int row) const;

 private:
  static RowChange make(Kind kind, int first, int count) {
    RowChange c;
    c.kind = kind, c.first = first, c.count = count;
    return c;
  }
};
// The opposite change: an insert of the rows a delete took, at the same place, and the reverse;
// for a reorder, the order that puts the rows back; for a move, the move of the block back.
RowChange opposite(const RowChange& change);
// The reorder of rows first .. first + from.size() - 1 (from 1) that a list of where each row came
// from (0-based positions of a table from its row `first`) makes, cut to the rows that moved; none
// when no row moved.
std::optional<RowChange> reorder_of(const std::vector<int>& from, int first = 1);

// What the opposite change would not give back of a sheet's features after a change of its rows:
// a note, hyperlink, validation, merge or conditional format (also of the extension lists) or a
// sparkline that a delete takes with its rows or whose edge row it takes, a table whose last row it
// takes or that goes whole with its part, a picture anchored in its rows, a range an insert pushes
// past the sheet's end; and of the formulas elsewhere that name the rows (a chart's series, a
// pivot cache's source, a shape's or control's link, another sheet's rule formula), one the change
// cuts or turns to #REF!. Each is kept as stored before the change, with what the change and then
// the opposite change leave of it, so that undo (the opposite change, see
// Workbook::follow_row_changes) puts back exactly what it was. Features the opposite change gives
// back by the rule itself are not kept.
struct RowFeatures {
  struct Item {
    std::string part;       // the part that holds it (the worksheet, a table, comments, a drawing)
    std::string container;  // the local name of its list ("mergeCells", "commentList"), or the
                            // path of local names to a list deeper in ("extLst/ext/dataValidations");
                            // "" for a child of the part's root; "." for the root itself (a table)
    std::string stored;     // the element as stored before the change
    std::string after;      // the element after the change and the opposite change; "" when gone
    int position = -1;      // when gone: its place among the elements of its name in its list, from 0
    // A part that the change removes whole (a table whose rows all go), to be made again: the part
    // and the parts only it named (its relationships, a query table), each as stored with its
    // content type ("" for one its extension gives), and the sheet's relationship to the first.
    struct Part {
      std::string name, content_type, xml;
    };
    std::vector<Part> parts;
    std::string relationship_id, relationship_type, relationship_target;
  };
  std::vector<std::vector<Item>> changes;  // one list per change, in the order made
  bool empty() const {
    for (const auto& c : changes)
      if (!c.empty()) return false;
    return true;
  }
};

// One cell for Workbook::write_cells: where it goes and what it holds.
struct CellWrite {
  int row = 1;
  int column = 1;
  Cell cell;
};

class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Opens a file. On failure the object is left as it was (the workbook it held stays open) and
  // the Status says why: Io when the file cannot be read, NotXlsx for anything that is no valid
  // workbook, TooLarge when a limit is passed.
  Status open(const std::filesystem::path& path, OpenMode mode = OpenMode::Edit, const OpenLimits& limits = {});
  // Opens a package held in memory (e.g. downloaded), with the same bounds as open(). It has no
  // path: save() is refused until save_as() gave it one. A ReadOnly workbook refuses changes and
  // save(), but save_as() writes a copy of it (atomically, as every save).
  Status open_bytes(std::string bytes, OpenMode mode = OpenMode::ReadOnly, const OpenLimits& limits = {});
  // A new workbook without a file, holding one empty sheet of the given name.
  Status create(std::string_view first_sheet_name = "대기열");

  bool is_open() const;
  bool read_only() const;
  // The file it was opened from or last saved to; empty for a new workbook never saved.
  const std::filesystem::path& path() const;

  // Sheets, in workbook order.
  std::vector<std::string> sheet_names() const;
  int sheet_count() const;
  // Position of the sheet with exactly that name, or nullopt.
  std::optional<int> sheet_index(std::string_view name) const;
  bool has_sheet(std::string_view name) const { return sheet_index(name).has_value(); }

  // Adds an empty sheet; position -1 (or past the end) appends it after the last sheet.
  Status add_sheet(std::string_view name, int position = -1);
  // Renames a sheet; it keeps its place and contents. Defined names that refer to it follow.
  Status rename_sheet(std::string_view old_name, std::string_view new_name);
  // Removes a sheet with its own parts. The last remaining sheet cannot be removed.
  Status delete_sheet(std::string_view name);
  // Moves one sheet to a new position (0-based).
  Status move_sheet(std::string_view name, int new_position);
  // Puts all sheets into the given order (a permutation of sheet_names()). The active tab,
  // the first visible tab and sheet-local defined names follow their sheets.
  Status reorder_sheets(const std::vector<std::string>& order);
  // The sheet shown when the file is opened in a spreadsheet program.
  int active_sheet() const;
  Status set_active_sheet(std::string_view name);

  // Reads a sheet's cells from row 1: rows[0] is row 1, rows[i][j] is column j+1. Rows run to the
  // last row that holds a cell (empty rows in between included, as empty vectors or padded rows);
  // each row runs to its last cell unless ReadOptions::columns is set. Every cell of a shared
  // formula reads with its own formula text (derived from the group's first cell).
  Status read_sheet(std::string_view sheet, std::vector<Row>& rows, const ReadOptions& options = {});
  // The same as text forms: rows of exactly `columns` texts (empty cells are ""), or of every
  // column up to each row's last cell when columns is 0.
  Status read_sheet_text(std::string_view sheet, std::vector<std::vector<std::string>>& rows, int columns = 0,
                         bool drop_trailing_empty_rows = false);
  // One cell's value (row, column from 1). A cell that does not exist is Empty.
  Status read_cell(std::string_view sheet, int row, int column, Cell& cell);
  // A check that the long reads ask, on this workbook's thread, between their pieces: a sheet's
  // first parse (before, during (each megabyte inflated) and after inflating its part, and after
  // parsing it) and the walks of read_sheet and read_sheet_text (every few hundred rows). When it says true the read stops with Cancelled,
  // handing out no rows and changing nothing; a later read starts afresh. Unset: never called off.
  // It outlives open(): it is the owner's, not the file's.
  void set_cancel_check(std::function<bool()> check) { cancel_ = std::move(check); }
  // Whether the sheet is a worksheet, with cells, rows and columns (a chart sheet has none); false
  // for a sheet that does not exist.
  bool holds_cells(std::string_view sheet) const;
  // The kind of sheet, as the workbook's relationship names it: "worksheet", "chartsheet",
  // "dialogsheet", "xlMacrosheet" (an old macro sheet), ...; "" for a sheet that does not exist.
  std::string sheet_kind(std::string_view sheet) const;
  // Whether every part of the package decompresses to the CRC and size its zip directory gives:
  // NotXlsx naming the first that does not (a damaged part, which a row change or a later read
  // would meet). Reads the whole package once.
  Status check_contents() const;
  // Whether the sheet holds something besides its cells' values and the settings of how it is shown
  // and printed: a hyperlink, a note, a picture or chart (a drawing, also one in a page header or
  // footer), a background picture, a control or embedded object, a table, a validation, a
  // conditional format, a merge, an extension, a pivot table, a defined name of its own; a chart
  // sheet always does.
  Status sheet_has_features(std::string_view sheet, bool& any);

  // Writes cells into an area of the sheet. rows[i][j] goes to row first_row + i, column
  // first_column + j. An Empty cell leaves an empty cell in place (its old value is removed).
  // Strings are written as inline strings; numbers stay numbers; formulas keep their stored result;
  // a cell unchanged since it was read goes back as stored (Cell::stored), with its own style, and a
  // shared string it names stays valid (the item is added to this workbook's table when missing).
  // An array formula over several cells stays whole: a write that changes or moves some of its
  // cells but not all is refused (InvalidArgument, naming the cell) and writes nothing; moved all
  // together by the same rows, or written over all at once, it goes as a whole. The write is judged
  // against the cells the sheet holds now, so rows read before the sheet's rows moved (an undo
  // state) that put an array back whole over its old range are no cut.
  // Cells outside the area, and every other column, keep value and style. When a cell that held
  // the first cell of a shared formula is overwritten, the group's other cells keep their formulas,
  // each written out as its own. A formula written in a form its cell did not hold marks the
  // workbook to be recalculated fully when a spreadsheet program next opens it.
  Status write_rows(std::string_view sheet, const std::vector<Row>& rows, const WriteArea& area = {});
  // Writes each cell into its own place (row, column from 1), as write_rows writes a cell, in one
  // pass over the sheet whatever their number and order; a place given twice takes the last value.
  // An Empty cell written where no style stays leaves no cell element there. Every other cell keeps
  // value and style. For changes scattered over a sheet (a replacement, the rows of a table that
  // changed): one call writes them all.
  Status write_cells(std::string_view sheet, const std::vector<CellWrite>& cells, CellStyle style = CellStyle::Keep);
  // The same with texts (each written as a text cell; "" leaves an empty cell).
  Status write_text_rows(std::string_view sheet, const std::vector<std::vector<std::string>>& rows,
                         const WriteArea& area = {});
  // Replaces the whole contents of a sheet with these rows from row 1 (the whole-sheet rewrite):
  // the sheet keeps its name and position; its earlier cells, cell formatting, merged cells,
  // column widths, conditional formats and its drawings/comments are gone. Only for a sheet that
  // holds nothing yet; rows that change places go through apply_row_changes. Every cell keeps its
  // kind (a number stays a number, a date a date). With wrap, every written cell gets wrap text.
  Status replace_sheet(std::string_view sheet, const std::vector<Row>& rows, bool wrap = true);
  // Removes rows first_row .. first_row + count - 1 (from 1). The rows below move up with all their
  // cells, kinds, styles, formulas and row formats; every feature that names rows moves with them
  // as RowChange says (tables with their autofilter, merged cells, conditional formats with the
  // formulas inside them, validations, hyperlinks, notes, drawings' anchors, array formula ranges),
  // and one wholly inside the deleted rows goes. Every formula of the workbook that refers into
  // the sheet follows the deletion (on this sheet, moved or not, on the other sheets and in the
  // defined names, the print area among them); a shared formula over cells that move or change is
  // written out into each cell's own formula. Rows past the sheet's end are ignored. A delete that
  // would cut an array formula's range, or take a table's header row without the whole table, is
  // refused (InvalidArgument, saying which) and changes nothing.
  Status delete_rows(std::string_view sheet, int first_row, int count);
  // The formulas outside `sheet` (every other sheet's cells, the defined names) and the sheet's own
  // row-anchored features (as delete_rows moves them) follow changes of its rows, applied in order,
  // as RowChange says; the sheet's own cells are left to the caller (a table that writes its rows
  // back whole has already rewritten them, see follow_row_changes), and are read as they stand
  // before the changes: call this before writing them. Changes that would cut an array formula's
  // range or a table's header row from its table are refused (InvalidArgument) before anything
  // changes. `elsewhere` (when given) tells whether any formula outside the sheet was rewritten.
  // `taken` (when given) gets, for each change, the features that its opposite would not give back
  // (RowFeatures). `put_back` (when given) holds, for each change, features to put back right
  // after it: undo passes the opposite changes of a step, last first, with the features that
  // step's changes took, in the same order; each element goes back where its opposite change left it.
  Status follow_row_changes(std::string_view sheet, const std::vector<RowChange>& changes,
                            bool* elsewhere = nullptr, RowFeatures* taken = nullptr,
                            const RowFeatures* put_back = nullptr);
  // The row map applied to the sheet as stored: as follow_row_changes, and the sheet's cells too,
  // each change in order as delete_rows moves them: the row elements themselves move, with their
  // attributes and every cell as stored, renumbered (a deleted row goes; an inserted row is blank,
  // formatted as the row above it and as high when that height is the row's own, but shown; a
  // reordered row takes its new place but the height and outline level of that place, a moved row
  // keeps its own); a picture anchored to keep its place on the page (editAs="absolute") stays
  // there, in the rows that now hold it. A reorder that would split a
  // multi-row array formula, or move a row of a merge over several rows, is refused too. A pivot
  // table's place and a what-if data table (its range and input cells) follow their cells. The one path of every operation that changes the rows
  // of a sheet (the table's delete, insert, cut, move, drag and sort, the tools' sorts): what they
  // keep cannot differ.
  Status apply_row_changes(std::string_view sheet, const std::vector<RowChange>& changes,
                           bool* elsewhere = nullptr, RowFeatures* taken = nullptr,
                           const RowFeatures* put_back = nullptr);
  // Writes whole rows, with their kinds, below the last row that holds a value (from row 1 in an
  // empty sheet). An empty Row leaves an empty row.
  Status append_rows(std::string_view sheet, const std::vector<Row>& rows);
  // Sets column widths (in the spreadsheet's character units) from first_column on:
  // widths[0] goes to first_column.
  Status set_column_widths(std::string_view sheet, const std::vector<double>& widths, int first_column = 1);
  // Turns on wrap text in existing cells of columns first_column..last_column (0: no limit);
  // with only_with_value, only in cells that hold a value.
  Status wrap_cells(std::string_view sheet, int first_column, int last_column, bool only_with_value);

  // A stamp of a sheet's part as the file holds it, as opened or last saved: its CRC-32 and its
  // sizes, as the package's directory gives them (a part whose bytes change changes its stamp, as
  // nearly surely as its CRC does). Nullopt for a sheet that does not exist, one changed in memory
  // since, or one the directory does not describe (a part read another way). Reads nothing.
  std::optional<std::uint64_t> sheet_stamp(std::string_view sheet) const;

  // True when something changed since the last open or save.
  bool modified() const;
  // Whether a save can copy the parts it does not change: NotXlsx for a package whose zip directory
  // reads more than one way and one of whose entries does not decompress to its CRC and size in
  // the directory this layer reads (every save and save_as would be refused); the reason for the
  // teacher, why and then where (naming the part).
  Status can_save() const;
  // Whether every sheet reads one way: NotXlsx, the reason for the teacher (why, then where), for
  // the first that does not. Two sheets naming one part (a write of one would write the other) and
  // a sheet naming a row twice in two <row> elements (readers take the two as one) take no write of
  // their cells or rows, which is refused with the same reason; everything else of the workbook
  // can be edited and saved. Reads every sheet, one at a time.
  Status reads_one_way() const;
  // Saves to path() (Io error for a new workbook that has no path yet).
  Status save();
  // Saves to another path, which becomes path().
  Status save_as(const std::filesystem::path& path);

 private:
  struct Impl;
  template <class F>
  Status edit_sheet(std::string_view sheet, F&& f);
  std::unique_ptr<Impl> impl_;
  std::function<bool()> cancel_;
};

// Excel's rules for sheet names: 1 to 31 characters, none of : \ / ? * [ ], no control
// characters, not starting or ending with an apostrophe. Returns InvalidName with a message.
Status check_sheet_name(std::string_view name);

// Column letters for a 1-based column number (1 -> "A", 28 -> "AB"); "" when out of range.
std::string column_letters(int column);

// Formulas of rows that move. The rows of a sheet do not know where they came from, so every
// operation that reorders whole rows (a move, a sort, a paste, a merge) calls these with the
// number of rows each row moved, when it moves it.
//
// shift_formula_rows gives the formula (without its '=') of a cell whose row moved `rows` rows down
// (negative: up) within the sheet `sheet`, as a spreadsheet program shifts a copied row's formula:
// the relative row parts of references without a sheet prefix or into `sheet` ("H3", "$H3",
// "F3:H3", "3:3", "'Sheet'!H3") shift; absolute rows ("H$3", "$3:$5"), columns, whole columns
// ("H:H"), references to other sheets or workbooks ("Other!H3", "[1]Sheet1!A1"), names, function
// names and text in string literals stay. A reference moved above row 1 or below the last row
// becomes #REF!.
std::string shift_formula_rows(std::string_view formula, int rows, std::string_view sheet);
// Shifts every formula of a row that moved `rows` rows within `sheet` (as shift_formula_rows);
// values (the results the file stored) stay. True when a formula text changed.
bool shift_row_formulas(Row& row, int rows, std::string_view sheet);

// The formula (without its '=') of a cell of `formula_sheet` after `change` of `changed_sheet`.
std::string follow_row_change(std::string_view formula, std::string_view formula_sheet, std::string_view changed_sheet,
                              const RowChange& change);
// Every formula of the rows of `sheet` (a sheet's rows as a table holds them, after the change)
// follows the changes, in order. A formula that comes to hold #REF! gets the error #REF! as its
// stored result; every other stored result stays. True when a formula text changed.
bool follow_row_changes(std::vector<Row>& rows, std::string_view sheet, const std::vector<RowChange>& changes);

// The column widths the sheet rewrites and the generation writes use.
inline const std::vector<double> kRewriteColumnWidths{10, 80, 80, 20, 60};
inline const std::vector<double> kGenerationColumnWidths{10, 80, 80, 20, 50};

}  // namespace kestrin::xlsx
