#pragma once
// Word documents (.docx) built in memory and written in one go.
//
// A Document holds the body as paragraphs and tables, the paragraph styles and the one section's
// page setup. Nothing touches the disk until save(), which serialises the package
// ([Content_Types].xml, relationships, document.xml, styles.xml, settings.xml, core and app
// properties) and writes it atomically (temp file + rename), so a failed or abandoned export never
// leaves a half-written file and an existing file stays as it was until the new one is complete.
//
// Every element is written with its children in the order the WordprocessingML schema gives
// (Word refuses some misordered files that more lenient readers accept). Texts are filtered as
// they are added: characters XML 1.0 cannot hold (C0 controls other than tab and line ends,
// U+FFFE, U+FFFF) are dropped, invalid UTF-8 becomes U+FFFD, and the vertical tab, U+2028 and
// U+2029 break the line as a line feed does. Sizes are rounded to half-points and kept at 1 pt or
// more; colours other than six hex digits are left unset.
//
// Body items keep their addresses while more are added to the body (a deque), so a caller may hold
// a Paragraph& or Table& while it appends. Inside a table, a reference to a row, cell or cell
// paragraph holds until the next row or paragraph is added there.
//
// Units: lengths are twentieths of a point ("dxa"); helpers convert inches, centimetres and points.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/status.hpp"

namespace kestrin::docx {

constexpr int dxa_from_inches(double inches) { return static_cast<int>(inches * 1440.0 + 0.5); }
constexpr int dxa_from_cm(double cm) { return static_cast<int>(cm * 1440.0 / 2.54 + 0.5); }
constexpr int dxa_from_points(double pt) { return static_cast<int>(pt * 20.0); }  // cut, as Word does

// True for exactly six hexadecimal digits (no "#").
bool is_hex_colour(std::string_view text);
// Text with the characters XML 1.0 forbids removed and invalid UTF-8 replaced by U+FFFD.
std::string xml_safe_text(std::string_view text);
// xml_safe_text with every character that breaks a line as '\n': CR LF, CR, the vertical tab
// (Word's line break in copied text) and the line and paragraph separators U+2028 and U+2029.
std::string xml_safe_lines(std::string_view text);

enum class Align { Inherit, Left, Center, Right, Justify };
enum class VAlign { Inherit, Top, Center, Bottom };

struct Border {
  std::string val = "single";
  int sz = 12;  // eighths of a point
  int space = 0;
  std::string color = "auto";
};

struct CellBorders {
  std::optional<Border> top, left, bottom, right, inside_h, inside_v;
};

struct CellMargins {  // points
  double top = 0, bottom = 0, left = 0, right = 0;
};

struct Shading {
  std::string val = "clear";
  std::string color = "auto";
  std::string fill;  // six hex digits, or "auto"
};

struct RunProps {
  std::optional<std::string> font;  // set as Latin and east-Asian font
  std::optional<bool> bold;         // false writes bold explicitly off
  std::optional<bool> underline;    // true: single; false: explicitly none
  std::optional<double> size_pt;
  std::optional<std::string> color;  // six hex digits
  std::optional<Shading> shading;
};

// A run of text with one set of properties. Its content is text in which '\t' is a tab,
// '\n' a line break and '\f' a page break.
class Run {
 public:
  Run() = default;
  explicit Run(std::string_view text) { add_text(text); }
  // Tabs stay tabs; every character that breaks a line (xml_safe_lines) becomes a line break;
  // forbidden characters go.
  Run& add_text(std::string_view text);
  Run& add_tab() {
    text_ += '\t';
    return *this;
  }
  Run& add_line_break() {
    text_ += '\n';
    return *this;
  }
  Run& add_page_break() {
    text_ += '\f';
    return *this;
  }

  Run& bold(bool on = true) {
    props.bold = on;
    return *this;
  }
  Run& underline(bool on = true) {
    props.underline = on;
    return *this;
  }
  Run& size(double pt) {
    props.size_pt = pt;
    return *this;
  }
  Run& colour(std::string hex) {
    props.color = std::move(hex);
    return *this;
  }
  Run& font(std::string family) {
    props.font = std::move(family);
    return *this;
  }
  Run& shade(Shading s) {
    props.shading = std::move(s);
    return *this;
  }

  // The content as added ('\t', '\n', '\f' as above).
  const std::string& text() const { return text_; }
  RunProps props;

 private:
  std::string text_;
};

class Paragraph {
 public:
  Paragraph() = default;
  explicit Paragraph(std::string style) : style(std::move(style)) {}
  Run& add_run(std::string_view text = {}) { return runs_.emplace_back(text); }
  std::vector<Run>& runs() { return runs_; }
  const std::vector<Run>& runs() const { return runs_; }
  void clear_runs() { runs_.clear(); }
  // The runs' texts joined.
  std::string text() const;

  std::string style;  // style name ("Normal_modified", "Heading 1"); empty: the default style
  Align align = Align::Inherit;
  std::vector<int> left_tabs;           // tab stop positions, dxa
  std::optional<double> line_multiple;  // line spacing by multiple, overriding the style

 private:
  std::vector<Run> runs_;
};

// A table cell. It always holds at least one paragraph (a cell must end with one).
class Cell {
 public:
  Cell() { paragraphs_.emplace_back(); }
  Paragraph& first_paragraph() { return paragraphs_.front(); }
  Paragraph& add_paragraph(std::string style = {}) { return paragraphs_.emplace_back(std::move(style)); }
  std::vector<Paragraph>& paragraphs() { return paragraphs_; }
  const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }
  std::string text() const;  // paragraphs joined by '\n'

  int width = 0;  // dxa; 0: from the table grid
  CellBorders borders;
  std::optional<CellMargins> margins;
  std::optional<Shading> shading;
  VAlign valign = VAlign::Inherit;

 private:
  std::vector<Paragraph> paragraphs_;
};

struct TableRow {
  std::vector<Cell> cells;
};

class Table {
 public:
  Table(int rows, int columns, std::vector<int> column_widths);
  int row_count() const { return static_cast<int>(rows_.size()); }
  int column_count() const { return static_cast<int>(grid_.size()); }
  Cell& cell(int row, int column) { return rows_[row].cells[column]; }
  const Cell& cell(int row, int column) const { return rows_[row].cells[column]; }
  TableRow& row(int index) { return rows_[index]; }
  TableRow& add_row();
  std::vector<TableRow>& rows() { return rows_; }
  const std::vector<TableRow>& rows() const { return rows_; }
  const std::vector<int>& grid() const { return grid_; }
  // Sets every cell of the column and the grid to this width (dxa).
  void set_column_width(int column, int width);
  int width() const;  // sum of the grid

 private:
  std::vector<int> grid_;
  std::vector<TableRow> rows_;
};

using Block = std::variant<Paragraph, Table>;

struct ParagraphStyle {
  std::string name;      // "Normal_modified", "heading 1"
  std::string based_on;  // style name; empty for none
  std::optional<std::string> font;
  std::optional<double> size_pt;
  std::optional<std::string> color;
  std::optional<bool> bold;
  Align align = Align::Inherit;
  std::optional<double> line_multiple;
  std::optional<double> space_before_pt, space_after_pt;
  bool keep_next = false;
  std::optional<int> outline_level;
};

struct PageSetup {
  int width = 11906, height = 16838;  // A4, dxa
  int top = 1440, bottom = 1440, left = 1440, right = 1440;
  int header = 708, footer = 708;
  int text_width() const { return width - left - right; }
};

// How a document's blocks are written into another document's body (DocxPackage::
// package_bytes_with): the id each of its style ids has there, and the top-level paragraphs that
// take another style.
struct BlockStyleIds {
  // The writing document's style id (as Document::style_id gives it) -> the id to write; called
  // once per style name the blocks use.
  std::function<std::string(const std::string& own_id)> map;
  // Top-level paragraphs by position in Document::body(), ascending, each with the id it is
  // written with instead of its own style's.
  std::vector<std::pair<std::size_t, std::string>> restyled;
};

class Document {
 public:
  // A new document from the program's default: A4, Normal, heading 1 and heading 2.
  Document();

  // Styles are looked up by name; the built-in headings answer to "Heading 1" and "heading 1".
  ParagraphStyle* style(std::string_view name);
  // Adds a paragraph style; Invalid when the name exists or the base is unknown.
  Result<ParagraphStyle*> add_style(ParagraphStyle style);
  // Identifier that document.xml uses for a style name ("Heading 1" -> "Heading1"), or empty.
  std::string style_id(std::string_view name) const;

  Paragraph& add_paragraph(std::string style = {}, std::string_view text = {});
  // A table with rows x columns cells; Invalid without a row or a column, or widths that do not
  // match the columns.
  Result<Table*> add_table(int rows, int columns, std::vector<int> column_widths);
  std::deque<Block>& body() { return body_; }
  const std::deque<Block>& body() const { return body_; }

  PageSetup& page() { return page_; }
  const PageSetup& page() const { return page_; }

  std::string document_xml() const;
  // The body's blocks as document_xml() writes them between <w:body> and the section properties,
  // appended to `out`, with their style ids as `ids` says.
  void write_blocks(std::string& out, const BlockStyleIds& ids) const;
  // About as many bytes as the blocks take in document.xml, rather more than fewer: what a writer
  // reserves, so the text is not copied as it grows (reserved pages never written cost nothing).
  std::size_t blocks_xml_bytes() const;
  std::string styles_xml() const;
  // The whole package as bytes.
  Result<std::string> package() const;
  // Writes the package atomically.
  Status save(const std::filesystem::path& path) const;

 private:
  std::deque<Block> body_;
  std::deque<ParagraphStyle> styles_;
  std::map<std::string, std::size_t, std::less<>> style_index_;  // lower-cased name -> position
  PageSetup page_;
};

}  // namespace kestrin::docx
