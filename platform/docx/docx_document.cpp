/*
 * Holds a text document in memory and turns it into WordprocessingML and a .docx package. Text is
 * cleaned as it enters a run, styles are found through an index of lower-cased names, and body_
 * keeps paragraphs and tables in the order they were added. Writer appends XML to one output
 * string, for this document's own body (document_xml) or for another document's (write_blocks),
 * where style ids are translated. package joins the generated parts with the fixed ones and zips
 * them, and save writes the result atomically. The order of child elements follows the schema and
 * must be kept.
 */
#include "platform/docx/docx_document.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/detail.hpp"
#include "platform/ascii.hpp"

namespace kestrin::docx {
namespace {

// Half-points, at least 1 pt.
int half_points(double pt) {
  // lround has no defined result for NaN or infinity, so these become 1 pt first. 10.5 pt gives
  // 21, while 0.3 pt rounds to 1 and is raised to 2.
  if (!std::isfinite(pt)) pt = 1;
  int hp = static_cast<int>(std::lround(pt * 2.0));
  return std::max(hp, 2);
}

// Line spacing in 240ths of a line, above 0.
int line_240(double multiple) {
  // A value that is not finite counts as single spacing, 240. A multiple of 1.15 gives 276, and
  // zero or a negative one is raised to 1.
  if (!std::isfinite(multiple)) multiple = 1;
  int v = static_cast<int>(std::lround(multiple * 240.0));
  return std::max(v, 1);
}

// Escapes markup only; characters that XML forbids are taken out by xml_safe_text, which attr and
// Run::add_text go through. A double quote needs escaping only inside an attribute value, so in
// text it stays as it is.
void escape_into(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += c;
        break;
      default:
        out += c;
    }
  }
}

std::string attr(std::string_view text) {
  std::string out;
  escape_into(out, xml_safe_text(text), true);
  return out;
}

// nullptr for Inherit tells the callers to write no w:jc, so that the style's alignment applies.
// Justified text is called "both" in WordprocessingML.
const char* align_value(Align a) {
  switch (a) {
    case Align::Left:
      return "left";
    case Align::Center:
      return "center";
    case Align::Right:
      return "right";
    case Align::Justify:
      return "both";
    case Align::Inherit:
      break;
  }
  return nullptr;
}

// As with align_value, nullptr makes the caller leave the element out.
const char* valign_value(VAlign a) {
  switch (a) {
    case VAlign::Top:
      return "top";
    case VAlign::Center:
      return "center";
    case VAlign::Bottom:
      return "bottom";
    case VAlign::Inherit:
      break;
  }
  return nullptr;
}

void append_int(std::string& out, long long v) { out += std::to_string(v); }

// The same font is named for all four script classes. Word picks one per character, so with only
// w:ascii set, Korean text would fall back to another font.
void write_fonts(std::string& out, const std::string& font) {
  const std::string f = attr(font);
  out += "<w:rFonts w:ascii=\"";
  out += f;
  out += "\" w:hAnsi=\"";
  out += f;
  out += "\" w:eastAsia=\"";
  out += f;
  out += "\" w:cs=\"";
  out += f;
  out += "\"/>";
}

void write_colour(std::string& out, const std::optional<std::string>& colour) {
  // A colour that is not six hex digits is dropped, and the run then keeps the colour it inherits.
  if (colour && is_hex_colour(*colour)) out += "<w:color w:val=\"" + *colour + "\"/>";
}

void write_size(std::string& out, const std::optional<double>& pt) {
  if (!pt) return;
  std::string hp = std::to_string(half_points(*pt));
  // w:szCs repeats the size for complex scripts, which do not use w:sz.
  out += "<w:sz w:val=\"" + hp + "\"/><w:szCs w:val=\"" + hp + "\"/>";
}

void write_bold(std::string& out, const std::optional<bool>& bold) {
  if (!bold) return;
  // An explicit false is written as "0" because it has to switch off bold that comes from the
  // style; an unset value writes nothing and inherits.
  out += *bold ? "<w:b/><w:bCs/>" : "<w:b w:val=\"0\"/><w:bCs w:val=\"0\"/>";
}

void write_shading(std::string& out, const Shading& s) {
  out += "<w:shd w:val=\"";
  escape_into(out, s.val, true);
  out += "\" w:color=\"";
  escape_into(out, s.color, true);
  out += "\" w:fill=\"";
  // A fill that is neither "auto" nor six hex digits becomes "auto", so the attribute stays valid.
  out += s.fill == "auto" || is_hex_colour(s.fill) ? std::string_view(s.fill) : std::string_view("auto");
  out += "\"/>";
}

// rPr children in schema order: rFonts, b, bCs, color, sz, szCs, u, shd.
void write_run_props(std::string& out, const RunProps& p) {
  // Has to name everything the body below can write, else an empty w:rPr appears or a property is
  // lost. A colour counts only when write_colour would accept it. An empty w:rPr would also keep
  // close_element from seeing a run as empty.
  if (!p.font && !p.bold && !p.underline && !p.size_pt && !(p.color && is_hex_colour(*p.color)) && !p.shading) return;
  out += "<w:rPr>";
  if (p.font) write_fonts(out, *p.font);
  write_bold(out, p.bold);
  write_colour(out, p.color);
  write_size(out, p.size_pt);
  if (p.underline) out += *p.underline ? "<w:u w:val=\"single\"/>" : "<w:u w:val=\"none\"/>";
  if (p.shading) write_shading(out, *p.shading);
  out += "</w:rPr>";
}

// An element opened at `open_end` (just past its start tag) that got no content is closed as an
// empty-element tag instead ("<w:p/>"), as an XML library writes it.
void close_element(std::string& out, std::size_t open_end, std::string_view end_tag, bool compact) {
  // Nothing was appended since the start tag if the length is still open_end. The last character
  // is then that tag's ">", so "<w:p>" turns into "<w:p/" and gets a new ">".
  if (compact && out.size() == open_end) {
    out.back() = '/';
    out += '>';
  } else {
    out += end_tag;
  }
}

// `compact`: an empty run is written "<w:r/>".
void write_run(std::string& out, const Run& run, bool compact) {
  out += "<w:r>";
  const std::size_t open_end = out.size();
  write_run_props(out, run.props);
  const std::string& t = run.text();
  std::size_t start = 0;
  // Writes the pending stretch from start up to `end` as one w:t. An empty stretch writes nothing,
  // so two tabs in a row give two w:tab elements with no w:t between them. xml:space="preserve"
  // keeps blanks at the ends of the stretch.
  auto flush = [&](std::size_t end) {
    if (end > start) {
      out += "<w:t xml:space=\"preserve\">";
      escape_into(out, std::string_view(t).substr(start, end - start), false);
      out += "</w:t>";
    }
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // Tabs and breaks are elements of their own in a run: "a\tb" becomes a w:t with "a", a w:tab
    // and a w:t with "b". add_text filters form feeds out, so one found here was put into the run
    // in another way.
    if (c == '\t' || c == '\n' || c == '\f') {
      flush(i);
      out += c == '\t' ? "<w:tab/>" : c == '\n' ? "<w:br/>" : "<w:br w:type=\"page\"/>";
      start = i + 1;
    }
  }
  flush(t.size());
  close_element(out, open_end, "</w:r>", compact);
}

// Appends the XML of blocks to `out`, which it only refers to, as it does to doc; both must
// outlive it. One Writer serves a whole body, so the style ids it has looked up are reused from
// block to block.
struct Writer {
  const Document& doc;
  std::string& out;
  // Written into another document: the ids its style table gives ours (null: our own ids). Empty
  // paragraphs and runs are then written as that document's XML writes them ("<w:p/>").
  const BlockStyleIds* foreign = nullptr;
  std::unordered_map<std::string, std::string> ids = {};  // style name as given -> style id

  // Looks a style name up once and remembers the id, also when it is empty because the style is
  // unknown. The returned reference stays valid when later names are added, since unordered_map
  // does not move its elements.
  const std::string& id_of(const std::string& style) {
    auto it = ids.find(style);
    if (it == ids.end()) {
      std::string id = doc.style_id(style);
      // An unknown style has no id to translate, so the empty one is kept and paragraph writes no
      // w:pStyle for it.
      if (foreign && !id.empty()) id = foreign->map(id);
      it = ids.emplace(style, std::move(id)).first;
    }
    return it->second;
  }

  // pPr children in schema order: pStyle, tabs, spacing, jc. `style_id` in place of the
  // paragraph's own style.
  void paragraph(const Paragraph& p, const std::string* style_id = nullptr) {
    out += "<w:p>";
    const std::size_t open_end = out.size();
    // Gives the reference below something lasting to bind to when the paragraph names no style.
    static const std::string none;
    const std::string& id = style_id ? *style_id : p.style.empty() ? none : id_of(p.style);
    const char* jc = align_value(p.align);
    // Repeats the conditions of the children below, so that no empty w:pPr is written. A new
    // property has to be added here too.
    if (!id.empty() || !p.left_tabs.empty() || p.line_multiple || jc) {
      out += "<w:pPr>";
      if (!id.empty()) {
        out += "<w:pStyle w:val=\"";
        escape_into(out, id, true);
        out += "\"/>";
      }
      if (!p.left_tabs.empty()) {
        // The paragraph is const, so a copy is sorted; tab stops are written from left to right
        // whatever order they were added in.
        std::vector<int> tabs = p.left_tabs;
        std::sort(tabs.begin(), tabs.end());
        out += "<w:tabs>";
        for (int pos : tabs) {
          out += "<w:tab w:val=\"left\" w:pos=\"";
          append_int(out, pos);
          out += "\"/>";
        }
        out += "</w:tabs>";
      }
      if (p.line_multiple) {
        out += "<w:spacing w:line=\"";
        append_int(out, line_240(*p.line_multiple));
        // With lineRule "auto" the value counts 240ths of a line, which is the unit line_240
        // returns.
        out += "\" w:lineRule=\"auto\"/>";
      }
      if (jc) out += std::string("<w:jc w:val=\"") + jc + "\"/>";
      out += "</w:pPr>";
    }
    for (const Run& r : p.runs()) write_run(out, r, foreign != nullptr);
    close_element(out, open_end, "</w:p>", foreign != nullptr);
  }

  void border(const char* edge, const std::optional<Border>& b) {
    if (!b) return;
    out += "<w:";
    out += edge;
    out += " w:val=\"";
    escape_into(out, b->val, true);
    out += "\" w:sz=\"";
    // A negative width or distance is written as 0, and a colour that is not valid falls back to
    // "auto" as in write_shading.
    append_int(out, std::max(b->sz, 0));
    out += "\" w:space=\"";
    append_int(out, std::max(b->space, 0));
    out += "\" w:color=\"";
    out += b->color == "auto" || is_hex_colour(b->color) ? std::string_view(b->color) : std::string_view("auto");
    out += "\"/>";
  }

  void margin(const char* edge, double pt) {
    out += "<w:";
    out += edge;
    out += " w:w=\"";
    // Negative margins are written as 0.
    append_int(out, std::max(dxa_from_points(pt), 0));
    out += "\" w:type=\"dxa\"/>";
  }

  // tcPr children in schema order: tcW, tcBorders, shd, tcMar, vAlign.
  void cell(const Cell& c, int grid_width) {
    out += "<w:tc><w:tcPr><w:tcW w:w=\"";
    // A cell without a width of its own takes the width of its grid column, passed in by table.
    append_int(out, c.width > 0 ? c.width : grid_width);
    out += "\" w:type=\"dxa\"/>";
    const CellBorders& b = c.borders;
    // The wrapper is written only with at least one edge set; border itself skips the edges that
    // are not.
    if (b.top || b.left || b.bottom || b.right || b.inside_h || b.inside_v) {
      out += "<w:tcBorders>";
      border("top", b.top);
      border("left", b.left);
      border("bottom", b.bottom);
      border("right", b.right);
      border("insideH", b.inside_h);
      border("insideV", b.inside_v);
      out += "</w:tcBorders>";
    }
    if (c.shading) write_shading(out, *c.shading);
    if (c.margins) {
      out += "<w:tcMar>";
      margin("top", c.margins->top);
      margin("left", c.margins->left);
      margin("bottom", c.margins->bottom);
      margin("right", c.margins->right);
      out += "</w:tcMar>";
    }
    if (const char* v = valign_value(c.valign)) out += std::string("<w:vAlign w:val=\"") + v + "\"/>";
    out += "</w:tcPr>";
    for (const Paragraph& p : c.paragraphs()) paragraph(p);
    // The schema wants a block inside every w:tc, and Word reports a file without one as damaged.
    if (c.paragraphs().empty()) out += "<w:p/>";
    out += "</w:tc>";
  }

  // tblPr children in schema order: tblW, tblLayout, tblLook.
  void table(const Table& t) {
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"";
    // The layout is fixed, so Word keeps the widths given here and does not fit columns to their
    // content. The total is the sum of the grid columns written next.
    append_int(out, t.width());
    out +=
        "\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>"
        "<w:tblLook w:val=\"0000\" w:firstRow=\"0\" w:lastRow=\"0\" w:firstColumn=\"0\" "
        "w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"0\"/></w:tblPr><w:tblGrid>";
    for (int w : t.grid()) {
      out += "<w:gridCol w:w=\"";
      append_int(out, w);
      out += "\"/>";
    }
    out += "</w:tblGrid>";
    for (const TableRow& row : t.rows()) {
      out += "<w:tr>";
      // A row may hold more cells than the grid has columns; the surplus cells get 0 as their
      // fallback width.
      for (std::size_t i = 0; i < row.cells.size(); ++i) cell(row.cells[i], i < t.grid().size() ? t.grid()[i] : 0);
      out += "</w:tr>";
    }
    out += "</w:tbl>";
  }

  // sectPr children in schema order: pgSz, pgMar, cols, docGrid.
  void section() {
    // A w:sectPr directly in the body describes the last section. No other one is written, so this
    // page setup holds for the whole document.
    const PageSetup& s = doc.page();
    auto n = [](int v) { return std::to_string(v); };
    out += "<w:sectPr><w:pgSz w:w=\"" + n(s.width) + "\" w:h=\"" + n(s.height) + "\"/>";
    out += "<w:pgMar w:top=\"" + n(s.top) + "\" w:right=\"" + n(s.right) + "\" w:bottom=\"" + n(s.bottom) +
           "\" w:left=\"" + n(s.left) + "\" w:header=\"" + n(s.header) + "\" w:footer=\"" + n(s.footer) +
           "\" w:gutter=\"0\"/><w:cols w:space=\"425\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>";
  }
};

// Declares the prefixes w and r for the root elements of both document.xml and styles.xml.
constexpr const char* kMainNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Tells the reader the type of each part. A part added to the entries in package needs its
// Override here, and a relationship in one of the two lists below.
const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>";

// The way in from the package root: a reader finds the main document through the officeDocument
// relationship, not by its file name.
const char* kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Targets count from the folder of the document part, so "styles.xml" means word/styles.xml.
const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
    "</Relationships>";

// compatibilityMode 15 keeps Word from opening the file in compatibility mode. The default tab
// stop is in twentieths of a point, so 800 is 40 pt.
const char* kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"800\"/>"
    "<w:characterSpacingControl w:val=\"doNotCompress\"/>"
    "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
    "w:val=\"15\"/></w:compat></w:settings>";

const char* kCore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title></dc:title><dc:creator>Kestrin</dc:creator>"
    "</cp:coreProperties>";

const char* kApp =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Kestrin</Application></Properties>";

}  // namespace

// Takes the bare digits only: "FF0000" passes, while "#FF0000" and "auto" do not. Callers that
// allow "auto" therefore test for it themselves.
bool is_hex_colour(std::string_view text) {
  if (text.size() != 6) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

std::string xml_safe_text(std::string_view text) {
  // The scan below reads single bytes and relies on whole characters, so the UTF-8 is made valid
  // first.
  std::string valid = xlsx::detail::valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(valid[i]);
    // XML 1.0 allows no other control characters below 0x20, not even escaped, and a single one
    // makes the part unreadable.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    // U+FFFE and U+FFFF: EF BF BE / EF BF BF
    if (c == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(valid[i + 2]) == 0xBE || static_cast<unsigned char>(valid[i + 2]) == 0xBF)) {
      // Together with the loop's own step this passes all three bytes of the character.
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Turns each kind of line break into one "\n", so "a\r\nb" gives one break and "a\r\rb" gives two.
// This has to happen before xml_safe_text, which would delete a vertical tab and run the two lines
// together.
std::string xml_safe_lines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\v') {
      lines += '\n';
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {  // U+2028, U+2029
      lines += '\n';
      i += 2;
    } else {
      lines += c;
    }
  }
  return xml_safe_text(lines);
}

// Each call is cleaned on its own, so a "\r" that ends one call and a "\n" that starts the next
// count as two breaks. Returns the run itself, so calls can be chained.
Run& Run::add_text(std::string_view text) {
  // Every character that breaks a line breaks it here too, as in the cover's filled texts: a
  // cell pasted from Word holds its line breaks as vertical tabs.
  text_ += xml_safe_lines(text);
  return *this;
}

std::string Paragraph::text() const {
  std::string out;
  for (const Run& r : runs_) out += r.text();
  return out;
}

// Paragraphs are joined by "\n", the character that also stands for a line break inside a run, so
// the two cannot be told apart in the result.
std::string Cell::text() const {
  std::string out;
  for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
    if (i) out += '\n';
    out += paragraphs_[i].text();
  }
  return out;
}

Table::Table(int rows, int columns, std::vector<int> column_widths) : grid_(std::move(column_widths)) {
  // Fits the widths to the column count: missing ones repeat the last width given, surplus ones
  // are cut. {100, 200} with 4 columns gives 100, 200, 200, 200; no widths at all give zeros.
  // add_table refuses such a mismatch, so this matters for tables built directly.
  grid_.resize(static_cast<std::size_t>(std::max(columns, 0)), grid_.empty() ? 0 : grid_.back());
  for (int r = 0; r < rows; ++r) add_row();
}

TableRow& Table::add_row() {
  TableRow& row = rows_.emplace_back();
  row.cells.resize(grid_.size());
  // The new cells copy the grid's widths as they are now; set_column_width later updates both.
  for (std::size_t c = 0; c < grid_.size(); ++c) row.cells[c].width = grid_[c];
  return row;
}

void Table::set_column_width(int column, int width) {
  // A column outside the table is ignored. Otherwise the grid and every row change together, which
  // also overwrites a width set on a single cell of that column.
  if (column < 0 || column >= column_count()) return;
  grid_[column] = width;
  for (TableRow& row : rows_)
    if (column < static_cast<int>(row.cells.size())) row.cells[column].width = width;
}

int Table::width() const {
  int sum = 0;
  for (int w : grid_) sum += w;
  return sum;
}

// Starts each document with Normal and two heading levels. They name no font, so the defaults
// written by styles_xml apply to them.
Document::Document() {
  ParagraphStyle normal;
  normal.name = "Normal";
  styles_.push_back(normal);
  ParagraphStyle h1;
  h1.name = "heading 1";
  h1.based_on = "Normal";
  h1.bold = true;
  h1.size_pt = 16;
  h1.space_before_pt = 12;
  h1.space_after_pt = 3;
  h1.keep_next = true;
  h1.outline_level = 0;
  styles_.push_back(h1);
  // Starts as a copy of heading 1, so base style, bold and keep_next carry over, and a change to
  // those above changes this level too.
  ParagraphStyle h2 = h1;
  h2.name = "heading 2";
  h2.size_pt = 13;
  h2.space_before_pt = 10;
  h2.space_after_pt = 2;
  h2.outline_level = 1;
  styles_.push_back(h2);
  // The index maps a lower-cased name to a position in styles_, so the order of styles_ must not
  // change afterwards.
  for (std::size_t i = 0; i < styles_.size(); ++i) style_index_[ascii_lower(styles_[i].name)] = i;
}

// Finds a style whatever the case of its ASCII letters: "Heading 1" finds "heading 1". The style
// may be edited through the pointer, except for its name, because the index would keep the old
// one.
ParagraphStyle* Document::style(std::string_view name) {
  auto it = style_index_.find(ascii_lower(name));
  return it == style_index_.end() ? nullptr : &styles_[it->second];
}

// Derives the id from the stored name, not from the spelling asked for: spaces go and the ASCII
// letter after each becomes upper case. "heading 1" and "HEADING 1" both give "Heading1". An
// unknown name gives an empty id.
std::string Document::style_id(std::string_view name) const {
  auto it = style_index_.find(ascii_lower(name));
  if (it == style_index_.end()) return {};
  std::string id;
  const std::string& n = styles_[it->second].name;
  bool upper_next = true;
  for (char c : n) {
    if (c == ' ') {
      upper_next = true;
      continue;
    }
    id += upper_next && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper_next = false;
  }
  return id;
}

Result<ParagraphStyle*> Document::add_style(ParagraphStyle s) {
  // Both checks come before any change, so a refused style leaves the document as it was. The base
  // has to be there already, so add base styles before those built on them.
  if (s.name.empty() || style(s.name))
    return Result<ParagraphStyle*>::error(StatusCode::Invalid, "style exists: " + s.name);
  if (!s.based_on.empty() && !style(s.based_on))
    return Result<ParagraphStyle*>::error(StatusCode::NotFound, "no base style: " + s.based_on);
  styles_.push_back(std::move(s));
  style_index_[ascii_lower(styles_.back().name)] = styles_.size() - 1;
  return &styles_.back();
}

Paragraph& Document::add_paragraph(std::string style, std::string_view text) {
  // The style name is not checked here; one the document does not know simply leaves the paragraph
  // without a w:pStyle when it is written.
  Paragraph& p = std::get<Paragraph>(body_.emplace_back(Paragraph(std::move(style))));
  // Empty text adds no run, so the paragraph stays truly empty.
  if (!text.empty()) p.add_run(text);
  return p;
}

Result<Table*> Document::add_table(int rows, int columns, std::vector<int> column_widths) {
  // Checked before anything is appended, so a refused table leaves no block in the body.
  if (rows < 1 || columns < 1)
    return Result<Table*>::error(StatusCode::Invalid, "a table needs at least one row and one column");
  if (static_cast<int>(column_widths.size()) != columns)
    return Result<Table*>::error(StatusCode::Invalid, "column widths do not match the columns");
  return &std::get<Table>(body_.emplace_back(Table(rows, columns, std::move(column_widths))));
}

std::string Document::document_xml() const {
  std::string out;
  // Only an estimate to avoid repeated growth of the string; a wrong one costs time or memory but
  // does not change the output.
  out.reserve(4096 + blocks_xml_bytes());
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ";
  out += kMainNs;
  out += "><w:body>";
  Writer w{*this, out};
  for (const Block& b : body_) {
    if (const auto* p = std::get_if<Paragraph>(&b))
      w.paragraph(*p);
    else
      w.table(std::get<Table>(b));
  }
  // The section properties have to be the last child of the body, after all blocks.
  w.section();
  out += "</w:body></w:document>";
  return out;
}

std::size_t Document::blocks_xml_bytes() const {
  // Per element, about what the writer puts around it with its properties; text as it stands.
  auto paragraph = [](const Paragraph& p) {
    std::size_t n = 128;
    // An eighth of the text is added for what escaping inserts: a run of 800 bytes counts 256 +
    // 800 + 100 = 1156.
    for (const Run& r : p.runs()) n += 256 + r.text().size() + r.text().size() / 8;
    return n;
  };
  std::size_t bytes = 0;
  for (const Block& b : body_) {
    if (const auto* p = std::get_if<Paragraph>(&b)) {
      bytes += paragraph(*p);
      continue;
    }
    const Table& t = std::get<Table>(b);
    bytes += 1024;
    for (const TableRow& row : t.rows()) {
      bytes += 64;
      for (const Cell& c : row.cells) {
        bytes += 512;
        for (const Paragraph& p : c.paragraphs()) bytes += paragraph(p);
      }
    }
  }
  return bytes;
}

void Document::write_blocks(std::string& out, const BlockStyleIds& ids) const {
  // Passing ids sets Writer::foreign, which translates style ids and writes empty elements in
  // their short form. Only the blocks are appended; the root element and section belong to the
  // receiving document.
  Writer w{*this, out, &ids};
  // Walked once alongside the body, so its entries have to come in rising order of block index.
  auto restyled = ids.restyled.begin();
  for (std::size_t i = 0; i < body_.size(); ++i) {
    const Block& b = body_[i];
    while (restyled != ids.restyled.end() && restyled->first < i) ++restyled;
    // True when no entry names this block, which then keeps its own style. An entry that names a
    // table has no effect.
    const bool own = restyled == ids.restyled.end() || restyled->first != i;
    if (const auto* p = std::get_if<Paragraph>(&b))
      w.paragraph(*p, own ? nullptr : &restyled->second);
    else
      w.table(std::get<Table>(b));
  }
}

std::string Document::styles_xml() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles ";
  out += kMainNs;
  out += "><w:docDefaults><w:rPrDefault><w:rPr>";
  // These defaults apply wherever neither a style nor a run sets the property. The size that
  // follows is in half-points, so 20 means 10 pt.
  write_fonts(out, "맑은 고딕");
  out +=
      "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"en-US\" w:eastAsia=\"ko-KR\" w:bidi=\"ar-SA\"/>"
      "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
      "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>";
  // style children in schema order: name, basedOn, next, uiPriority, qFormat, pPr, rPr.
  for (const ParagraphStyle& s : styles_) {
    std::string id = style_id(s.name);
    out += "<w:style w:type=\"paragraph\"";
    // The default style is the one Word uses for paragraphs without a w:pStyle, which is how a
    // paragraph with no style or an unknown one is written.
    if (s.name == "Normal") out += " w:default=\"1\"";
    out += " w:styleId=\"" + attr(id) + "\"><w:name w:val=\"" + attr(s.name) + "\"/>";
    // Goes through style_id like w:styleId above, so that the two match; the plain name would
    // point to no style.
    if (!s.based_on.empty()) out += "<w:basedOn w:val=\"" + attr(style_id(s.based_on)) + "\"/>";
    if (s.name != "Normal") out += "<w:next w:val=\"Normal\"/>";
    // Tests whether a level is set, not its value: heading 1 has level 0 and still counts.
    if (s.outline_level) out += "<w:uiPriority w:val=\"9\"/>";
    out += "<w:qFormat/>";
    // pPr: keepNext, spacing, jc, outlineLvl.
    const char* jc = align_value(s.align);
    // As in Writer::paragraph, these conditions mirror the children below. A spacing of 0 that was
    // set is written too, because it has to override the base style.
    if (s.keep_next || s.line_multiple || s.space_before_pt || s.space_after_pt || jc || s.outline_level) {
      out += "<w:pPr>";
      if (s.keep_next) out += "<w:keepNext/>";
      if (s.line_multiple || s.space_before_pt || s.space_after_pt) {
        out += "<w:spacing";
        if (s.space_before_pt)
          out += " w:before=\"" + std::to_string(std::max(dxa_from_points(*s.space_before_pt), 0)) + "\"";
        if (s.space_after_pt)
          out += " w:after=\"" + std::to_string(std::max(dxa_from_points(*s.space_after_pt), 0)) + "\"";
        if (s.line_multiple)
          out += " w:line=\"" + std::to_string(line_240(*s.line_multiple)) + "\" w:lineRule=\"auto\"";
        out += "/>";
      }
      if (jc) out += std::string("<w:jc w:val=\"") + jc + "\"/>";
      if (s.outline_level) out += "<w:outlineLvl w:val=\"" + std::to_string(*s.outline_level) + "\"/>";
      out += "</w:pPr>";
    }
    // Reuses the run writer, so element order and colour checks match those of runs. Underline and
    // shading stay unset, as a style takes neither here.
    RunProps rp;
    rp.font = s.font;
    rp.bold = s.bold;
    rp.size_pt = s.size_pt;
    rp.color = s.color;
    write_run_props(out, rp);
    out += "</w:style>";
  }
  // The tables written here name no style, so this default one applies to them. Its margins of 108
  // twentieths of a point, 5.4 pt left and right, hold for cells without margins of their own.
  out +=
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
      "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
      "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
      "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>";
  out += "</w:styles>";
  return out;
}

Result<std::string> Document::package() const {
  // The entries below hold pointers to strings, so each part, even a fixed one, needs a
  // std::string that lives until zip_to_string returns.
  const std::string content_types = kContentTypes, package_rels = kPackageRels, document_rels = kDocumentRels;
  const std::string settings = kSettings, core = kCore, app = kApp;
  const std::string document = document_xml(), styles = styles_xml();
  std::vector<xlsx::detail::OutEntry> entries = {
      {"[Content_Types].xml", false, 0, &content_types},
      {"_rels/.rels", false, 0, &package_rels},
      {"word/document.xml", false, 0, &document},
      {"word/_rels/document.xml.rels", false, 0, &document_rels},
      {"word/styles.xml", false, 0, &styles},
      {"word/settings.xml", false, 0, &settings},
      {"docProps/core.xml", false, 0, &core},
      {"docProps/app.xml", false, 0, &app},
  };
  std::string bytes;
  xlsx::Status st = xlsx::detail::zip_to_string(nullptr, entries, bytes);
  if (!st) return Result<std::string>::error(StatusCode::Io, st.error);
  return bytes;
}

Status Document::save(const std::filesystem::path& path) const {
  // The package is complete in memory before the file is touched, so a failure here leaves an
  // existing file as it was.
  Result<std::string> bytes = package();
  if (!bytes) return bytes.status();
  WriteResult w = write_file_atomic(path, *bytes);
  if (!w) return Status::error(StatusCode::Io, w.error);
  return Status::ok();
}

}  // namespace kestrin::docx
