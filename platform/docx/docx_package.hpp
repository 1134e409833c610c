#pragma once
// Reading and editing an existing Word document (.docx) in place: the cover merge opens a cover
// template, fills its placeholders, gives it the export's paragraph styles, appends the exported
// body and saves the result.
//
// The package is held in memory. Only word/document.xml and word/styles.xml are rewritten (as
// UTF-8, whatever encoding they were read in), and an XML part that was not UTF-8 declared as
// such is written as UTF-8 saying so, all else of it as it was; every other part (media, headers,
// theme, numbering, settings, custom XML) is copied into the saved file byte for byte,
// compressed bytes included, as the workbook layer copies an
// untouched entry: the bytes libzip reads for it, and, from a package whose zip directory can be
// read two ways, only an entry that decompresses to its CRC (else the package is refused as
// damaged, naming the entry). Saves are atomic (temp file in the same folder, then rename), so a
// failed save leaves the target as it was.
//
// Paragraph positions are 0-based indices into the body's top-level paragraphs (paragraphs inside
// tables are not counted); they shift when a paragraph is deleted, so callers list again after a
// delete. Styles are found by their display name: built-in names ("Normal", "Heading 1") compare
// without regard to case, because localised Word stores them with ids such as "a", "1", "2" and
// names such as "heading 1"; custom names ("School") compare exactly.
//
// Thread use: one package per thread; no shared state.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/docx/docx_document.hpp"
#include "platform/status.hpp"

namespace kestrin::docx {

// One top-level body paragraph as the cover merge sees it.
struct ParagraphInfo {
  std::string style_id;                 // w:pStyle value, "" when the paragraph has none (the default style)
  std::string style_name;               // display name of that style ("" when unknown)
  std::string text;                     // the runs' text: w:t, w:tab as '\t', line breaks as '\n'
  bool has_page_break = false;          // a w:br of type page
  bool has_break = false;               // any w:br or w:cr (page breaks included)
  bool has_line_break = false;          // a w:br that is no page break, or a w:cr
  bool has_drawing = false;             // a drawing, picture, object or embedded control
  bool has_symbol = false;              // a w:sym character
  bool has_field = false;               // a field (w:fldSimple, w:fldChar or w:instrText)
  bool has_section_properties = false;  // w:sectPr in its w:pPr: the paragraph ends a section
  // Any other content of a run (a footnote, endnote or comment reference, a non-breaking or soft
  // hyphen, a page number, a positional tab...) or of the paragraph (an equation).
  bool has_other_content = false;
  // No run content of any kind but a page break (no text, symbol, other break, drawing, picture,
  // object, field or other content) and no section properties.
  bool is_empty() const {
    return text.empty() && !has_line_break && !has_drawing && !has_symbol && !has_field && !has_other_content &&
           !has_section_properties;
  }
  // Only a page break (white space aside): a paragraph that holds a break and nothing else.
  bool is_page_break_only() const;
};

// A paragraph style to set: every field that has a value is written, the rest of the style stays.
struct ParagraphStyleSpec {
  std::string name;                     // display name
  std::optional<std::string> based_on;  // display name of the parent style
  std::optional<std::string> font;      // Latin, complex and east-Asian font alike
  std::optional<double> size_pt;        // rounded to half-points
  std::optional<std::string> color;     // "#RRGGBB" or "RRGGBB"
  std::optional<bool> bold;
  std::optional<double> line_multiple;  // line spacing as a multiple of single spacing
  std::optional<double> space_before_pt;
  std::optional<double> space_after_pt;
  std::optional<std::string> alignment;  // "both" (justified), "left", "right", "center"
};

enum class StyleMode {
  EditOrAdd,  // change the style when it exists, else add it
  AddOnly,    // add it; a style of that name already there is an error (Invalid)
};

// Bounds of reading a package, so a small file cannot inflate into gigabytes of XML or a tree of
// many millions of nodes: the file, all parts inflated together, one parsed XML part inflated,
// the nodes and attributes of every parsed part together, and the nesting of elements in one part
// (all counted before the parse allocates anything; past one, the package is refused as too large).
struct DocxLimits {
  std::uint64_t max_file_bytes = 512ull << 20;
  std::uint64_t max_total_inflated = 2048ull << 20;
  std::uint64_t max_xml_part_bytes = 256ull << 20;
  std::uint64_t max_parsed_nodes = 100'000'000;  // nodes and attributes
  // Elements inside one another, the document element counting 1. Word's own documents stay far
  // below it; the XML readers of other programs refuse deeper trees too.
  std::uint64_t max_depth = 256;
  // Attributes of one element. Word writes a few dozen at most (namespace declarations on a
  // part's document element); a conforming parser compares each attribute of an element with
  // all before it (libxml2 takes half a minute over 100,000), so the check stays within moments.
  std::uint64_t max_attributes_per_element = 10'000;
  // A cover template the user picks: its XML is tens of KB; 8 MiB a part and 1,000,000 nodes and
  // attributes.
  static DocxLimits cover_template();
  // The body the export wrote itself: above the largest body it makes.
  static DocxLimits export_body();
};

// Writes package bytes atomically to a file the user chose: through a symbolic link to its
// target, refusing a file without write permission (Io), keeping the replaced file's mode. The
// message says why, without the path (the caller's own message names the file).
Status save_package_file(const std::filesystem::path& path, std::string_view bytes);

struct Margins {
  double top_cm = 0, bottom_cm = 0, left_cm = 0, right_cm = 0;
};

class DocxPackage {
 public:
  DocxPackage();
  ~DocxPackage();
  DocxPackage(DocxPackage&&) noexcept;
  DocxPackage& operator=(DocxPackage&&) noexcept;

  // Opens a .docx file. Io when it cannot be read, Invalid when it is not a Word package or
  // passes a limit, or when one of its XML parts (every one, those copied as they are too: a
  // part of an XML content type whatever its name, every relationships part, and a part the
  // content types do not name whose name ends in .xml) is not what a Word reader takes: not
  // namespace-well-formed XML to a conforming parser (xml_conformance_fault), holding a DOCTYPE,
  // in an encoding XML readers do not all know, or the zip lists an entry twice; the message, in
  // Korean, names the file and the part. Invalid too where an entry does not inflate to the CRC
  // and the size the zip directory gives (other readers stop at that size), where the zip reads
  // otherwise in other programs, for an empty file, and for a document saved in the Strict form
  // (the message says how to save it as a Word document).
  // A package without a styles part (Word readers then take default styles), or whose styles
  // relationship names no part of it, is given the styles of a new docx::Document (Normal and the
  // headings) as a new part beside the main part, which the saved package's content types and the
  // main part's relationships then name (those two parts are rewritten for it; a styles
  // relationship already there is pointed at the new part, so there is one). A part in UTF-16, UTF-32 or ISO-8859-1 is
  // read as such (and saved as UTF-8). Where a part leaves the prefix w free, it is declared for WordprocessingML, the
  // prefix of the attributes every edit writes (also in parts that write WordprocessingML as their default namespace).
  static Result<DocxPackage> open(const std::filesystem::path& path, const DocxLimits& limits = {});
  // Opens a package held in memory. trusted: bytes this program just wrote (skips the slow
  // whole-archive consistency check).
  static Result<DocxPackage> open_bytes(std::string bytes, const DocxLimits& limits = {}, bool trusted = false);
  // The package as it would be saved.
  Result<std::string> package_bytes() const;
  // Writes the package atomically to `path` (which may be the file it came from), as
  // save_package_file does.
  Status save(const std::filesystem::path& path) const;

  // Makes the package what a reader of .docx files takes as a document, whatever kind of Word
  // package it was read from, as a cover turned into an export must be: its main part is written
  // with a document's content type (not a template's or a macro document's); the macro project
  // (vbaProject, what its relationships name, and their relationships and content types) is left
  // out; a relationship whose target is missing from the package or outside it is left out (a
  // hyperlink's is kept, marked as an external link: its target names no part, and readers follow
  // it as a link, a "#bookmark" within the document); and the content types name no part that is
  // not there. Every other part stays as it was. What it left out, one line each, in Korean.
  std::vector<std::string> make_plain_document();

  // ---- styles ------------------------------------------------------------------------------
  // The style id of the style with this display name (any style type), or nullopt.
  std::optional<std::string> find_style_id(std::string_view name) const;
  bool has_style(std::string_view name) const { return find_style_id(name).has_value(); }
  // The display name of a style id, or "" when unknown.
  std::string style_name_of(std::string_view style_id) const;
  Status set_paragraph_style(const ParagraphStyleSpec& spec, StyleMode mode = StyleMode::EditOrAdd);

  // ---- body ----------------------------------------------------------------------------------
  std::vector<ParagraphInfo> paragraphs() const;
  // Replaces the paragraph's runs with one plain run of `text` (line ends become breaks); its
  // paragraph properties (style, spacing, alignment) stay.
  Status replace_paragraph_text(std::size_t index, std::string_view text);
  // Sets the paragraph's style by display name; NotFound when the document has no such style.
  Status set_paragraph_style_of(std::size_t index, std::string_view style_name);
  Status delete_paragraph(std::size_t index);
  // Sets the page margins of the document's first section.
  Status set_first_section_margins(const Margins& margins);
  // Appends every top-level block of `other`'s body except its final section properties, in order,
  // before this body's final section properties. Style references of the copied blocks are mapped
  // by display name to this document's ids; a style this document lacks is copied over. The other
  // body must not reference relationships (r:id): Invalid when it does, and nothing is appended.
  // This document may name WordprocessingML by any prefix: the copied blocks and styles keep w:,
  // declared on this document's parts where they leave it free (Invalid where they bind it to
  // another namespace).
  Status append_body(const DocxPackage& other);

  // A top-level paragraph of an appended document that takes one of this document's styles
  // (by display name) in place of its own.
  struct Restyle {
    std::size_t position;  // in Document::body()
    std::string style_name;
  };
  // The package with `body`'s blocks appended before this body's final section properties, as
  // append_body appends those of the body's own saved package (style ids mapped by display name,
  // the styles this document lacks copied into its table), written straight from the document:
  // the body is never saved or parsed. The `restyle`d paragraphs take the named styles (NotFound
  // when this document has none of that name). The blocks go where the tree puts them, whatever
  // this document's texts hold. This package's body stays as it was (its CDATA sections become
  // the same text written plainly); its style table keeps the copied styles. Prefixes as for
  // append_body.
  Result<std::string> package_bytes_with(const Document& body, std::vector<Restyle> restyle);

  // The raw XML of a part as it would be saved (tests and diagnostics).
  std::string part_xml(std::string_view part) const;

 private:
  struct Impl;
  Result<std::string> zip_parts(const std::string& document, const std::string& styles) const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin::docx
