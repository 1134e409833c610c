/*
 * Turns style options and marked-up text into Word formatting on a document held in memory. Style
 * options become a list of specs, which are then written over the document's existing styles or
 * added as new ones. Box and emphasis writers cut text at marks, patterns or given words and
 * append one run per piece, so the order of the runs is the order of the text. Several writers
 * name styles such as Normal_modified without creating them, so define_styles belongs before them.
 * Table widths are taken from the page's text column at the moment a table is added, so the
 * margins have to be set first.
 */
#include "export/doc_format.hpp"

#include <QRegularExpression>
#include <QString>
#include <algorithm>

#include "export/qt_text.hpp"

namespace kestrin::word_export {
namespace {

// "#RRGGBB" -> "RRGGBB" when it is a colour, else logged and nullopt.
std::optional<std::string> style_colour(const std::string& colour, Logger* log) {
  // The "#" is optional: "335581" and "#335581" both give "335581".
  std::string hex = !colour.empty() && colour[0] == '#' ? colour.substr(1) : colour;
  if (docx::is_hex_colour(hex)) return hex;
  if (log) log->warning("글꼴 색 '" + colour + "'을(를) 읽을 수 없어 색을 지정하지 않습니다.");
  return std::nullopt;
}

// "both" is WordprocessingML's word for justified text. A missing or unknown value gives Inherit,
// which leaves the alignment to the parent style.
docx::Align align_of(const std::optional<std::string>& alignment) {
  if (!alignment) return docx::Align::Inherit;
  if (*alignment == "both") return docx::Align::Justify;
  if (*alignment == "left") return docx::Align::Left;
  if (*alignment == "right") return docx::Align::Right;
  if (*alignment == "center") return docx::Align::Center;
  return docx::Align::Inherit;
}

// Writes every field of the spec into the document's style (an unset colour or bold clears it).
void apply_spec(docx::ParagraphStyle& s, const docx::ParagraphStyleSpec& spec) {
  // The parent is the one field that an unset value leaves alone. Heading 1 and Normal come
  // without one, so restyling them keeps the parent they already have.
  if (spec.based_on) s.based_on = *spec.based_on;
  s.font = spec.font;
  s.size_pt = spec.size_pt;
  s.color = spec.color;
  s.bold = spec.bold;
  s.line_multiple = spec.line_multiple;
  s.space_before_pt = spec.space_before_pt;
  s.space_after_pt = spec.space_after_pt;
  s.align = align_of(spec.alignment);
}

// Writes text runs between regex matches; `match_run` writes one match.
template <typename F>
void write_matches(docx::Paragraph& p, const QString& line, const QRegularExpression& re, F match_run) {
  // pos is the end of the last match. Text is added only when it is not empty, so adjacent matches
  // leave no empty run between them and an empty line adds no run at all.
  qsizetype pos = 0;
  auto it = re.globalMatch(line);
  while (it.hasNext()) {
    QRegularExpressionMatch m = it.next();
    if (m.capturedStart() > pos) p.add_run(ss(line.mid(pos, m.capturedStart() - pos)));
    match_run(m);
    pos = m.capturedEnd();
  }
  if (pos < line.size()) p.add_run(ss(line.mid(pos)));
}

}  // namespace

// Going through QString strips Unicode white space too, such as the ideographic space U+3000,
// which an ASCII trim would leave.
std::string trim(std::string_view s) { return ss(qs(s).trimmed()); }
// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty search text would be found at the same position forever, and the loop would not end.
  if (from.empty()) return s;
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    // The search goes on behind the hit in the source, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "a" gives "aa".
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

int column_width(const docx::Document& doc, double inches) {
  // Adding 0.5 before the cast rounds to the nearest unit: with a text width of 9000, one inch is
  // 1285.7 and becomes 1286.
  return static_cast<int>(inches * doc.page().text_width() / 7.0 + 0.5);
}

std::vector<int> column_widths(const docx::Document& doc, const std::vector<double>& inches) {
  std::vector<int> out;
  long long total = 0;
  for (double in : inches) {
    out.push_back(column_width(doc, in));
    total += out.back();
  }
  // With a limit of 7000, inches 1, 1, 6 first give 1000, 1000, 6000. Their total of 8000 passes
  // the limit, so they become 875, 875, 5250. The division rounds down, so the shrunk widths
  // cannot add up to more than the limit, and the product is formed in 64 bits so that it does not
  // overflow an int.
  const int limit = doc.page().text_width();
  if (total > limit)
    for (int& w : out) w = static_cast<int>(static_cast<long long>(w) * limit / total);
  return out;
}

std::vector<docx::ParagraphStyleSpec> export_style_specs(const ExportStyleOptions& o, Logger* log) {
  // Each colour is read once, ahead of the table, so an unreadable one is logged once even when
  // several styles share it.
  const auto heading_colour = style_colour(o.color_heading, log);
  const auto num_colour = style_colour(o.color_num, log);
  const auto text_colour = style_colour(o.color_text, log);
  const auto exp_colour = style_colour(o.color_exp, log);
  auto spec = [](std::string name, std::optional<std::string> based_on, std::string font, double size,
                 std::optional<std::string> color, std::optional<bool> bold, double line,
                 std::optional<std::string> align) {
    docx::ParagraphStyleSpec s;
    s.name = std::move(name);
    s.based_on = std::move(based_on);
    s.font = std::move(font);
    s.size_pt = size;
    s.color = std::move(color);
    s.bold = bold;
    s.line_multiple = line;
    s.space_before_pt = 0;
    s.space_after_pt = 0;
    s.alignment = std::move(align);
    return s;
  };
  // Normal has a fixed font and size that the options do not touch, while the styles based on it
  // set their own. Normal_right is one point smaller than the body text, so 8 gives 7. Heading_num
  // has no alignment and takes its parent's.
  return {
      spec("Heading 1", std::nullopt, o.selected_font_for_title, o.size_heading, heading_colour, true, 1.2, "both"),
      spec("Normal", std::nullopt, "나눔고딕", 8, std::nullopt, std::nullopt, 1.2, "both"),
      spec("Heading_ans", "Heading 2", o.selected_font_for_title, o.size_heading, heading_colour, true, 1.2, "both"),
      spec("Heading_num", "Heading 2", o.selected_font_for_num, o.size_num, num_colour, true, 1.2, std::nullopt),
      spec("Normal_modified", "Normal", o.selected_font_for_text, o.size_text, text_colour, std::nullopt, o.line_text,
           "both"),
      spec("Normal_left", "Normal", o.selected_font_for_text, o.size_text, text_colour, std::nullopt, o.line_text,
           "left"),
      spec("Normal_right", "Normal", o.selected_font_for_text, o.size_text - 1, text_colour, std::nullopt, o.line_text,
           "right"),
      spec("Normal_exp", "Normal", o.selected_font_for_exp, o.size_exp, exp_colour, std::nullopt, o.line_exp, "left"),
  };
}

void define_styles(docx::Document& doc, const ExportStyleOptions& o, Logger& log) {
  // A style found by name is changed in place, so paragraphs that already name it follow the new
  // look and a second call updates the styles instead of adding them twice.
  for (const docx::ParagraphStyleSpec& spec : export_style_specs(o, &log)) {
    if (docx::ParagraphStyle* existing = doc.style(spec.name)) {
      apply_spec(*existing, spec);
      continue;
    }
    docx::ParagraphStyle s;
    s.name = spec.name;
    apply_spec(s, spec);
    (void)doc.add_style(s);
  }
}

void set_page_margins(docx::Document& doc) {
  docx::PageSetup& page = doc.page();
  page.top = docx::dxa_from_cm(1.5);
  page.bottom = docx::dxa_from_cm(1.6);
  page.left = docx::dxa_from_cm(1.9);
  page.right = docx::dxa_from_cm(1.9);
}

void add_page_break(docx::Document& doc) { doc.add_paragraph("Normal_modified").add_run().add_page_break(); }

bool hex_to_rgb(std::string_view colour, int& red, int& green, int& blue) {
  if (!colour.empty() && colour[0] == '#') colour.remove_prefix(1);
  // The check has to come before std::stoi, which throws on text that is not a number. On false
  // the three outputs keep their old values.
  if (!docx::is_hex_colour(colour)) return false;
  auto part = [&](int i) { return std::stoi(std::string(colour.substr(i * 2, 2)), nullptr, 16); };
  red = part(0);
  green = part(1);
  blue = part(2);
  return true;
}

// Word counts border sizes in eighths of a point, so the 8 used for boxes is a 1 pt line and the 5
// used for word tables 0.625 pt.
docx::Border border(int sz, std::string val) {
  docx::Border b;
  b.val = std::move(val);
  b.sz = sz;
  return b;
}

void set_cell_border(docx::Cell& cell, const docx::Border& edge) {
  cell.borders.top = edge;
  cell.borders.bottom = edge;
  cell.borders.left = edge;
  cell.borders.right = edge;
}

void set_cell_margins(docx::Cell& cell, double top, double bottom, double left, double right) {
  cell.margins = docx::CellMargins{top, bottom, left, right};
}

void set_table_cell_margins(docx::Table& table, double top, double bottom, double left, double right) {
  for (docx::TableRow& row : table.rows())
    for (docx::Cell& c : row.cells) set_cell_margins(c, top, bottom, left, right);
}

void set_cell_paragraph_style(docx::Cell& cell, const std::string& style) {
  for (docx::Paragraph& p : cell.paragraphs()) p.style = style;
}

void set_cell_font_hdr(docx::Cell& cell, const std::string& font, double size) {
  // Font, size and bold are set on the runs present now, so the text must be in the cell before
  // this call. The size is one point above the one given: 8 gives 9.
  for (docx::Paragraph& p : cell.paragraphs()) {
    for (docx::Run& r : p.runs()) r.font(font).size(size + 1).bold(true);
    p.align = docx::Align::Center;
    p.line_multiple = 1.1;
  }
}

// The reference returned is the table inside the document. The caller fills its only cell, (0, 0),
// for example with write_box.
docx::Table& add_box(docx::Document& doc) {
  docx::Table& box = **doc.add_table(1, 1, {doc.page().text_width()});
  set_cell_border(box.cell(0, 0), border(8));
  set_table_cell_margins(box, 5, 5, 7, 7);
  return box;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // i runs one step past the last character so that the final line is stored as well. An empty
  // text therefore gives one empty line, and "a\n" gives "a" and "". A lone "\r" also ends a line.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      // Steps over the "\n" of a "\r\n" pair, which would otherwise add a blank line.
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

void write_box(docx::Cell& cell, std::string_view text, BoxWriter writer) {
  static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)❮[^❯]*❯"));
  // The double-bracket branch must stand before the single one. Otherwise "[[a]]" would match as
  // "[[a]", giving the inner text "[a" and leaving a stray "]".
  static const QRegularExpression three(QStringLiteral("\\<([^>]*)\\>|\\[\\[([^\\]]*)\\]\\]|\\[([^\\]]*)\\]"));
  static const QRegularExpression two_kept(QStringLiteral("(\\<[^>]*\\>|\\[[^\\]]*\\])"));
  static const QRegularExpression two(QStringLiteral("\\<([^>]*)\\>|\\[([^\\]]*)\\]"));
  std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    docx::Paragraph& p = i == 0 ? cell.first_paragraph() : cell.add_paragraph();
    // split_lines returns at least one line, so the first paragraph's old runs are cleared even
    // for an empty text. Paragraphs after the first are newly added.
    if (i == 0) p.clear_runs();
    p.style = "Normal_modified";
    const QString line = qs(lines[i]);
    // Only the group of the branch that matched has a start position, the others report -1. For
    // "[x]" with the three-branch pattern that is group 3. Empty marks such as "<>" give an empty
    // string, and the callers then write no run.
    auto inner = [](const QRegularExpressionMatch& m) {
      for (int g = 1; g <= m.lastCapturedIndex(); ++g)
        if (m.capturedStart(g) >= 0) return m.captured(g);
      return QString();
    };
    switch (writer) {
      case BoxWriter::BoldNumberedBrackets:
        write_matches(p, line, numbered,
                      [&](const QRegularExpressionMatch& m) { p.add_run(ss(m.captured(0))).bold(); });
        break;
      case BoxWriter::BoldUnderlineMarks:
        // Only the style changes here; the asterisk itself stays in the text.
        if (line.startsWith('*')) p.style = "Normal_right";
        write_matches(p, line, three, [&](const QRegularExpressionMatch& m) {
          QString t = inner(m);
          if (!t.isEmpty()) p.add_run(ss(t)).bold().underline();
        });
        break;
      case BoxWriter::BoldMarks:
        write_matches(p, line, two_kept,
                      [&](const QRegularExpressionMatch& m) { p.add_run(ss(m.captured(0))).bold(); });
        break;
      case BoxWriter::RemoveMarks:
        write_matches(p, line, two, [&](const QRegularExpressionMatch& m) {
          QString t = inner(m);
          // Bold and underline are switched off explicitly rather than left unset, so the run
          // stays plain even where its style is bold.
          if (!t.isEmpty()) p.add_run(ss(t)).bold(false).underline(false);
        });
        break;
    }
  }
}

void add_formatted_text(docx::Paragraph& p, std::string_view text, const std::vector<std::string>& words) {
  std::string rest(text);
  for (const std::string& word : words) {
    if (rest.empty()) break;
    // Each word is searched only behind the previous one, so the words must come in text order.
    // For "a cat sat" with "cat", "a", the second word marks the "a" in "sat", not the one at the
    // start. A word that is empty or not found ends the emphasis: the rest is written plain and
    // later words are not tried.
    std::size_t at = word.empty() ? std::string::npos : rest.find(word);
    if (at == std::string::npos) {
      p.add_run(rest);
      rest.clear();
      break;
    }
    if (at > 0) p.add_run(rest.substr(0, at));
    p.add_run(word).bold().underline();
    rest = rest.substr(at + word.size());
  }
  if (!rest.empty()) p.add_run(rest);
}

void add_double_bracket_emphasis(docx::Paragraph& p, std::string_view text) {
  std::string_view rest = text;
  while (true) {
    std::size_t open = rest.find("[[");
    if (open == std::string_view::npos) break;
    // In "x [[y]] z", open is 2 and close is 5, so one character from position 4 is emphasised and
    // the rest starts at 7. An opening without a closing ends the loop, and the remaining text is
    // written with its brackets.
    std::size_t close = rest.find("]]", open + 2);
    if (close == std::string_view::npos) break;
    if (open > 0) p.add_run(rest.substr(0, open));
    p.add_run(rest.substr(open + 2, close - open - 2)).bold().underline();
    rest = rest.substr(close + 2);
  }
  if (!rest.empty()) p.add_run(rest);
}

void add_word_count_emphasis(docx::Paragraph& p, std::string_view text) {
  static const QRegularExpression re(QStringLiteral("\\d{1,2}단어"));
  write_matches(p, qs(text), re,
                [&](const QRegularExpressionMatch& m) { p.add_run(ss(m.captured(0))).bold().underline(); });
}

std::vector<std::string> words_present(std::string_view text, const std::vector<std::string>& candidates) {
  // This is a plain substring test, so "cat" counts as present in "category". Repeated candidates
  // are kept, and an empty one counts as present.
  std::vector<std::string> out;
  for (const std::string& w : candidates)
    if (contains(text, w)) out.push_back(w);
  return out;
}

std::vector<std::vector<std::string>> parse_data(std::string_view text) {
  std::vector<std::string> lines = split_lines(trim(text));
  std::vector<std::vector<std::string>> rows;
  // Rows start at the third line. Trimming the whole text first keeps leading blank lines from
  // shifting that count, and a text of fewer than three lines gives no rows.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    const std::string& line = lines[i];
    for (std::size_t j = 0; j <= line.size(); ++j) {
      if (j == line.size() || line[j] == '|') {
        pieces.push_back(line.substr(start, j - start));
        start = j + 1;
      }
    }
    // The first and last pieces lie outside the outer pipes and are dropped: "| a | b |" splits
    // into four pieces and gives "a", "b". A line with fewer than two pipes gives an empty row,
    // which is still kept.
    std::vector<std::string> row;
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) row.push_back(trim(pieces[k]));
    rows.push_back(std::move(row));
  }
  return rows;
}

void insert_word_table(docx::Document& doc, const std::vector<std::vector<std::string>>& rows, bool definitions,
                       Logger& log) {
  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  // Rows can exist and still hold no cells, as parse_data keeps empty ones, so both conditions are
  // tested before a table is made.
  if (rows.empty() || columns == 0) {
    log.warning("단어 목록에 표로 만들 행이 없어 표를 넣지 않았습니다.");
    return;
  }
  static const std::vector<std::string> word_headers = {"영어", "뜻", "동의어", "반의어"};
  static const std::vector<std::string> def_headers = {"영어", "뜻", "영영정의"};
  const std::vector<double> all_widths = definitions ? std::vector<double>{1, 1, 6} : std::vector<double>{1, 1, 3, 3};
  const auto& headers = definitions ? def_headers : word_headers;
  std::vector<double> inches;
  // Columns beyond the known widths repeat the last one: five columns in a word table ask for 1,
  // 1, 3, 3, 3 inches, which column_widths then shrinks to fit.
  for (std::size_t c = 0; c < columns; ++c) inches.push_back(c < all_widths.size() ? all_widths[c] : all_widths.back());
  docx::Table& table =
      **doc.add_table(static_cast<int>(rows.size()) + 1, static_cast<int>(columns), column_widths(doc, inches));
  const docx::Border edge = border(5);
  auto put = [&](docx::Cell& cell, const std::string& text) {
    cell.first_paragraph().add_run(text);
    set_cell_border(cell, edge);
  };
  // The table is as wide as its longest row. Headings stop at whichever ends first, the columns or
  // the heading list, and cells that a shorter row does not reach get neither text nor border.
  for (std::size_t c = 0; c < columns && c < headers.size(); ++c) put(table.cell(0, static_cast<int>(c)), headers[c]);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      put(table.cell(static_cast<int>(r) + 1, static_cast<int>(c)), rows[r][c]);
  set_table_cell_margins(table, 3, 3, 5, 5);
}

bool is_section_title(std::string_view text) {
  // The pattern's \d is an ASCII digit and its \s ASCII white space: a text that does not begin
  // with digits, a full stop and a space is no title, and most paragraphs (item numbers, dates,
  // placeholders) are judged without the pattern. A byte past ASCII after the stop goes to it.
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits + 1 >= text.size() || text[digits] != '.') return false;
  // The cast matters where char is signed: a byte of a UTF-8 sequence would be negative there and
  // pass for ASCII.
  const unsigned char after = static_cast<unsigned char>(text[digits + 1]);
  if (after < 0x80 && after != ' ' && (after < '\t' || after > '\r')) return false;
  // The name only has to follow the number, and anything may come after it. The text is not
  // trimmed, so leading white space makes it no title. The checks above must let through whatever
  // this pattern could match, so a change to its beginning has to be made there too.
  static const QRegularExpression re(QStringLiteral(
      "^\\d+\\.\\s(어휘|내용|밑줄의미|함축의미|빈칸추론|추론|순서|순서2단계|삽입|주제|제목|요지|연결어|어법|빈칸암기|"
      "동반의어|영영정의|요약|영작|동형문제|커스텀|실전모의고사|기출문제세트).*"));
  return re.match(qs(text)).hasMatch();
}
namespace {
// A text trimmed to `heading` holds it: most texts are judged without trimming them.
bool trims_to(std::string_view text, std::string_view heading) {
  return text.find(heading) != std::string_view::npos && trim(text) == heading;
}
}  // namespace
bool is_answer_and_explanation(std::string_view text) { return trims_to(text, "정답 및 해설"); }
bool fast_answer(std::string_view text) { return trims_to(text, "빠른 정답 찾기"); }
bool is_answer_heading(std::string_view text) {
  constexpr std::string_view tail = "정답";
  // Compares the end of the text without trimming, so a trailing space makes it false, while "정답"
  // alone is true. The length test keeps the subtraction from wrapping below zero.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace kestrin::word_export
