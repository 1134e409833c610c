// The answer key (one answer section a exported section) and the quick answer grid.
#include <QRegularExpression>
#include <QString>

#include "export/converter_run.hpp"
#include "export/doc_format.hpp"
#include "export/rewrite.hpp"

namespace kestrin::word_export {
namespace {

struct Columns {
  std::vector<std::string> headers;
  std::vector<double> widths;  // inches of a 7-inch column
};

const Columns kTwoNarrow{{"번호", "정답"}, {1, 2}};
const Columns kThreeWide{{"번호", "정답", "해설"}, {1, 0.3, 5.7}};

// Looks the type up by its exact name, so number and level tag must be gone already; an unlisted
// name gets kThreeWide. The table is built on the first call and lives on, which keeps the
// returned reference valid.
const Columns& column_configuration(const std::string& type) {
  static const std::map<std::string, Columns> table = [] {
    std::map<std::string, Columns> m;
    for (const char* t : {"어휘1단계", "어휘2단계", "어법1단계"}) m[t] = kTwoNarrow;
    for (const char* t : {"순서", "삽입"}) m[t] = {{"번호", "정답"}, {1, 1}};
    for (const char* t : {"영작1", "영작2"}) m[t] = {{"번호", "정답"}, {1, 6}};
    for (const char* t : {"어휘3단계", "밑줄의미", "함축의미", "빈칸추론", "추론", "추론불가", "주제", "제목", "요지",
                          "요약", "어법2단계", "동형문제", "실전모의고사"})
      m[t] = kThreeWide;
    for (const char* t : {"내용일치", "내용일치(한)"}) m[t] = {{"번호", "정답", "해설"}, {1, 0.5, 5.5}};
    m["연결어"] = {{"번호", "정답", "해설"}, {1, 2, 2}};
    for (const char* t : {"어휘종합", "내용종합"}) m[t] = {{"번호", "정답", "해설"}, {1, 0.7, 5.3}};
    for (const char* t : {"동반의어문제1", "동반의어문제2"}) m[t] = {{"번호", "정답", "해설"}, {1, 0.5, 1.5}};
    m["영영정의문제"] = {{"번호", "정답", "해설"}, {1, 1.2, 1.2}};
    m["기출문제세트"] = {{"번호", "정답", "해설"}, {0.3, 0.3, 6.7}};
    return m;
  }();
  auto it = table.find(type);
  return it == table.end() ? kThreeWide : it->second;
}

// The first test matches anywhere in the title, the second compares the whole name after the
// number. So "3. 동반의어" is skipped while "3. 동반의어문제1_Normal" is kept.
bool skipped_section(const std::string& title) {
  for (const char* part : {"동반의어_Normal", "영영정의_Normal", "요약문", "커스텀"})
    if (contains(title, part)) return true;
  std::size_t at = title.find(". ");
  std::string base = at == std::string::npos ? title : title.substr(at + 2);
  return base == "동반의어" || base == "영영정의";
}

// Drops the section number: "12. 순서_Normal" becomes "순서_Normal".
std::string cleaned_title(const std::string& title) {
  static const QRegularExpression lead(QStringLiteral("^\\d+\\.\\s*"));
  return QString::fromStdString(title).remove(lead).toStdString();
}

void frame(docx::Cell& cell, double margin) {
  set_cell_border(cell, border(8));
  set_cell_margins(cell, margin, margin, margin, margin);
}

// Writes the header row on construction and one framed row for each add. table_ points at a table
// owned by run.doc, so the object must not outlive the run; callers finish filling it before they
// add anything else to the document.
class AnswerTable {
 public:
  AnswerTable(ExportRun& run, const Columns& columns) : run_(run) {
    docx::Document& doc = run.doc;
    table_ = *doc.add_table(1, static_cast<int>(columns.headers.size()), column_widths(doc, columns.widths));
    for (std::size_t c = 0; c < columns.headers.size(); ++c) {
      docx::Cell& cell = table_->cell(0, static_cast<int>(c));
      cell.first_paragraph().add_run(columns.headers[c]);
      set_cell_font_hdr(cell, run.request.style.selected_font_for_exp, run.request.style.size_exp);
      frame(cell, 1);
    }
  }
  void add(const std::vector<std::string>& texts) {
    docx::TableRow& row = table_->add_row();
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      docx::Cell& cell = row.cells[c];
      // Texts are fitted to the row: surplus ones are dropped, so {title, answer, explanation}
      // loses its explanation in a two-column table, and missing ones leave a blank cell that is
      // still styled and framed.
      if (c < texts.size() && !texts[c].empty()) cell.first_paragraph().add_run(texts[c]);
      set_cell_paragraph_style(cell, "Normal_exp");
      frame(cell, 5);
    }
  }
  int columns() const { return table_->column_count(); }

 private:
  ExportRun& run_;
  docx::Table* table_ = nullptr;
};

void regular_section(ExportRun& run, const std::string& title, const std::vector<AnswerEntry>& entries) {
  const std::string cleaned = cleaned_title(title);
  // These items get no table. Each is laid out again as a problem, with the answer passed in the
  // second, third and fourth slots.
  if (contains(cleaned, "빈칸암기")) {
    for (const AnswerEntry& e : entries) {
      run.doc.add_paragraph("Heading_num", e.title);
      process_question_part(run.doc, "빈칸암기_정답_편집", {e.title, e.answer, e.answer, e.answer, e.explanation},
                            run.log, run.random);
    }
    return;
  }
  // "영작1_Normal" gives "영작1". Without an underscore find returns npos and the whole title is the
  // type.
  const std::string type = cleaned.substr(0, cleaned.find('_'));
  AnswerTable table(run, column_configuration(type));
  const bool composition = contains(type, "영작");
  for (const AnswerEntry& e : entries) {
    if (composition) {
      // Composition items show their explanation in the second column. If it is empty, the row has
      // just the title, the error is reported and the next entry follows.
      if (e.explanation.empty()) {
        table.add({e.title});
        const std::string message = type + " - " + e.title + ": 해설 부분이 비어 있습니다. 해당 문제를 재출제하세요.";
        run.log.error(message);
        if (run.hooks.show_error) run.hooks.show_error("Error", message);
        continue;
      }
      table.add({e.title, e.explanation});
      continue;
    }
    // Unlike above, a missing explanation ends the table after the current row: later entries of
    // this section are not written, while write_answer_key goes on to the next section. Two-column
    // tables are exempt.
    if (table.columns() == 3 && e.explanation.empty()) {
      table.add({e.title, e.answer});
      run.show_error_and_log(
          "오류: '" + cleaned + "' 유형의 '" + e.title +
          "' 지문에서 문제 오류가 발견되었습니다.\n(오류내용: '해설'칸이 비어 있음)\n해당 문제를 삭제하거나 "
          "재출제하세요.\n\n(재출제 방법: 해당 유형, 해당 지문번호의 '문제' 칸을 더블클릭하여 내용을 지운 후 "
          "다시 'Make Questions' → '출제 시작'을 클릭하세요.)");
      return;
    }
    table.add({e.title, e.answer, e.explanation});
  }
}

// Each line up to and including the earliest of the symbols on it.
std::string cut_lines_after(const std::string& answer, std::initializer_list<const char*> symbols) {
  std::string out;
  bool first = true;
  for (const std::string& line : split_lines(answer)) {
    std::size_t best = std::string::npos, len = 0;
    for (const char* s : symbols) {
      std::size_t at = line.find(s);
      // npos is the largest std::size_t, so a symbol that is not on the line can never beat best,
      // and the earliest one wins whatever its place in the list.
      if (at < best) {
        best = at;
        len = std::string(s).size();
      }
    }
    if (!first) out += '\n';
    first = false;
    // len counts bytes, not characters, so the cut falls behind the whole symbol: with "ⓐ" (three
    // bytes in UTF-8) at byte 3 the line keeps 6 bytes.
    out += best == std::string::npos ? line : line.substr(0, best + len);
  }
  return out;
}

std::string short_answer(const std::string& title, const std::string& answer) {
  if (contains(title, "어휘1단계") || contains(title, "어휘2단계") || contains(title, "어법1단계"))
    return cut_lines_after(answer, {"ⓐ", "ⓑ"});
  if (contains(title, "연결어")) return cut_lines_after(answer, {"①", "②", "③", "④", "⑤"});
  return answer;
}

void grid_section(ExportRun& run, const std::string& title, const std::vector<AnswerEntry>& entries) {
  docx::Document& doc = run.doc;
  doc.add_paragraph("Heading_ans", title + "_정답");
  if (contains(title, "빈칸암기")) {
    doc.add_paragraph("Normal_modified", "'정답 및 해설' 참조");
    return;
  }
  const bool composition = contains(title, "영작");
  const bool wide = composition || contains(title, "영영정의문제");
  // Both layouts fill seven inches: 5 columns of 1.4 or 10 of 0.7. With 23 entries and 10 per
  // table, start runs 0, 10, 20 and the last table has 3 filled columns.
  const std::size_t per_table = wide ? 5 : 10;
  const docx::Align align = wide ? docx::Align::Left : docx::Align::Center;
  const std::vector<int> widths = column_widths(doc, std::vector<double>(per_table, wide ? 1.4 : 0.7));
  docx::Shading header_shade;
  header_shade.fill = "D9D9D9";
  for (std::size_t start = 0; start < entries.size(); start += per_table) {
    docx::Table& table = **doc.add_table(2, static_cast<int>(per_table), widths);
    for (std::size_t c = 0; c < per_table; ++c) {
      for (int r = 0; r < 2; ++r) {
        docx::Cell& cell = table.cell(r, static_cast<int>(c));
        // Columns past the last entry stay blank but still get the styling below, so the last
        // table keeps its full grid.
        if (start + c < entries.size()) {
          const AnswerEntry& e = entries[start + c];
          const std::string text = r == 0 ? e.title : composition ? e.explanation : short_answer(title, e.answer);
          if (!text.empty()) {
            docx::Run& run_text = cell.first_paragraph().add_run(text);
            if (r == 0) run_text.bold();
          }
        }
        set_cell_paragraph_style(cell, "Normal_exp");
        for (docx::Paragraph& p : cell.paragraphs()) p.align = align;
        frame(cell, 5);
        cell.valign = docx::VAlign::Top;
        if (r == 0) cell.shading = header_shade;
      }
    }
  }
}

}  // namespace

// Has to run after the sections are laid out, since it prints what they left in run.sections. Each
// printed section ends with a page break; a skipped one adds nothing.
void write_answer_key(ExportRun& run) {
  for (const auto& [title, entries] : run.sections.sections()) {
    if (skipped_section(title)) continue;
    if (contains(title, "실전모의고사") || contains(title, "기출문제세트")) {
      run.doc.add_paragraph("Heading_ans", title + "_정답");
      AnswerTable table(run, column_configuration(contains(title, "실전모의고사") ? "실전모의고사" : "기출문제세트"));
      for (const AnswerEntry& e : entries) table.add({e.title, e.answer, e.explanation});
    } else {
      run.doc.add_paragraph("Heading_ans", title + "_정답");
      regular_section(run, title, entries);
    }
    add_page_break(run.doc);
  }
}

// Uses the same skip test as write_answer_key, so both cover the same sections in the same order.
void write_quick_answer_grid(ExportRun& run) {
  for (const auto& [title, entries] : run.sections.sections())
    if (!skipped_section(title)) grid_section(run, title, entries);
}

}  // namespace kestrin::word_export
