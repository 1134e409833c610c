#pragma once
// The formatting operations of the Word export: the paragraph styles drawn from the style record,
// the page setup, box frames and cell margins, the box writers that turn the workbook's in-cell
// marks into bold or underlined runs, the emphasis writers, the word-list tables and the heading
// tests. They only add to the document they are given.
#include <string>
#include <string_view>
#include <vector>

#include "export/style_options.hpp"
#include "platform/docx/docx_document.hpp"
#include "platform/docx/docx_package.hpp"
#include "platform/logger.hpp"

namespace kestrin::word_export {

// Table widths are given for a 7-inch text column; they scale to the document's own column.
int column_width(const docx::Document& doc, double inches);
// Widths for a table, scaled, and shrunk together when they would pass the text column.
std::vector<int> column_widths(const docx::Document& doc, const std::vector<double>& inches);

// The export's paragraph styles from the style record, the one table the document and the cover
// merge both use: Heading 1 and Normal restyled, then Heading_ans, Heading_num (on Heading 2),
// Normal_modified, Normal_left, Normal_right, Normal_exp. Every font is Latin and east-Asian
// alike; line spacing by multiple, no space before or after. A colour that is not "#" and six hex
// digits is left unset (and logged as a warning when `log` is given); the others are six digits.
std::vector<docx::ParagraphStyleSpec> export_style_specs(const ExportStyleOptions& style, Logger* log = nullptr);
// Sets export_style_specs on the document: Normal and Heading 1 are changed, the others added.
void define_styles(docx::Document& doc, const ExportStyleOptions& style, Logger& log);
// Margins 1.5 / 1.6 / 1.9 / 1.9 cm (top, bottom, left, right).
void set_page_margins(docx::Document& doc);
void add_page_break(docx::Document& doc);

// "#335581" -> 51, 85, 129; false when the text cannot be read as a colour.
bool hex_to_rgb(std::string_view colour, int& red, int& green, int& blue);

docx::Border border(int sz = 12, std::string val = "single");
void set_cell_border(docx::Cell& cell, const docx::Border& edge);  // top, bottom, left, right
void set_cell_margins(docx::Cell& cell, double top, double bottom, double left, double right);
void set_table_cell_margins(docx::Table& table, double top, double bottom, double left, double right);
void set_cell_paragraph_style(docx::Cell& cell, const std::string& style);
void set_cell_font_hdr(docx::Cell& cell, const std::string& font, double size);

// A one-cell box across the text column with the box frame (border 8, margins 5/5/7/7 pt).
docx::Table& add_box(docx::Document& doc);

// Box writers: fill a cell from lines (the first into its existing first paragraph).
enum class BoxWriter {
  BoldNumberedBrackets,  // "(n)❮…❯" bold, marks kept
  BoldUnderlineMarks,    // <…>, [[…]], […] as bold underlined inner text; "*" lines right
  BoldMarks,             // <…>, […] bold, marks kept
  RemoveMarks,           // <…>, […] inner text, explicitly plain
};
void write_box(docx::Cell& cell, std::string_view text, BoxWriter writer);
// Splits at line ends ("\n", "\r\n"), keeping blank lines.
std::vector<std::string> split_lines(std::string_view text);

// Emphasis writers: append runs to a paragraph.
void add_formatted_text(docx::Paragraph& p, std::string_view text, const std::vector<std::string>& words);
void add_double_bracket_emphasis(docx::Paragraph& p, std::string_view text);  // [[…]] bold underlined
void add_word_count_emphasis(docx::Paragraph& p, std::string_view text);      // "\d{1,2}단어"
// The words of `candidates` that occur in `text`, in the given order.
std::vector<std::string> words_present(std::string_view text, const std::vector<std::string>& candidates);

// Word-list tables: the data rows of a pipe table (heading and separator lines dropped).
std::vector<std::vector<std::string>> parse_data(std::string_view text);
// Appends the word table (four columns: 영어, 뜻, 동의어, 반의어) or the definition table (three:
// 영어, 뜻, 영영정의). No table is written without data rows or cells; the log says so.
void insert_word_table(docx::Document& doc, const std::vector<std::vector<std::string>>& rows, bool definitions,
                       Logger& log);

// Heading tests of the cover merge.
bool is_section_title(std::string_view text);
bool is_answer_and_explanation(std::string_view text);
bool fast_answer(std::string_view text);
bool is_answer_heading(std::string_view text);

// Text helpers.
std::string trim(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view part);
std::string replace_all(std::string s, std::string_view from, std::string_view to);

}  // namespace kestrin::word_export
