// Mock-test and past-exam set sections: numbered exam questions with title lines.
#include <QRegularExpression>
#include <QString>

#include "export/converter_run.hpp"
#include "export/doc_format.hpp"
#include "export/rewrite.hpp"

namespace kestrin::word_export {
namespace {

struct ItemKey {
  std::string passage_id, type_key;
};

// "id // type_Normal" -> parts; logs and gives nullopt without " // ".
std::optional<ItemKey> split_item_key(ExportRun& run, const std::string& key) {
  // Cuts at the first " // "; 4 is the length of that separator, and a later one would stay in the
  // type key.
  std::size_t at = key.find(" // ");
  if (at == std::string::npos) {
    run.log.error("Invalid passage_id format: " + key);
    return std::nullopt;
  }
  return ItemKey{trim(key.substr(0, at)), trim(key.substr(at + 4))};
}

// The result is the stored question cell. A refused item takes no number, because the handlers
// advance their counter only after printing.
bool printable(ExportRun& run, const std::string& key, const std::string& result) {
  if (result.empty() || result == "문제 미출제 (문장 수 부족)" || starts_with(result, "Error")) {
    run.log.info(key + ": 문제 조건에 맞지 않아 추출하지 않습니다.");
    return false;
  }
  return true;
}

// Checked ahead of process_question_part, which would log the same error but hand back a fallback
// with an empty question, and that would then be printed and numbered.
bool has_function(ExportRun& run, const std::string& fn) {
  if (function_map().count(fn)) return true;
  run.log.error("Function " + fn + " not found in FUNCTION_MAP.");
  return false;
}

std::string empty_answer_message(const std::string& row_key, const std::string& title) {
  return "오류: '" + row_key + "' 유형의 '" + title +
         "' 지문에서 문제 오류가 발견되었습니다.\n(오류내용: '정답'칸이 비어 있음)\n해당 문제를 삭제하거나 재출제하세요.";
}

void boxed_passage(docx::Document& doc, const std::string& passage) {
  write_box(add_box(doc).cell(0, 0), passage, BoxWriter::BoldUnderlineMarks);
}

bool open_section(ExportRun& run, xlsx::Workbook& wb, const std::string& row_key, int number, RowMap& map) {
  if (!wb.has_sheet(row_key)) {
    run.log.error("Sheet " + row_key + " does not exist in the workbook.");
    return false;
  }
  // The heading is added before the sheet is read, so a sheet that fails to read still shows its
  // numbered heading, while a missing sheet adds nothing.
  run.doc.add_paragraph("Heading 1", std::to_string(number) + ". " + row_key);
  if (Status st = read_row_map(wb, row_key, RowMapKind::ItemSheet, map); !st) {
    run.log.error("Failed to read sheet '" + row_key + "': " + st.message());
    return false;
  }
  return true;
}

// Exam types as the yearly workbooks write them ("무관한 문장", "장문독해1(41-42)") read as the
// names of the edit functions; the level stays.
std::string normalise_exam_type(const std::string& type_key) {
  // Example: "장문독해1(41-42)_Normal" is split at the last "_" into "장문독해1(41-42)" and "_Normal",
  // loses the bracketed tail and comes back as "장문독해1_Normal". The level has to come off first
  // because the tail pattern is anchored to the end.
  std::size_t level_at = type_key.rfind('_');
  std::string type = level_at == std::string::npos ? type_key : type_key.substr(0, level_at);
  std::string level = level_at == std::string::npos ? std::string() : type_key.substr(level_at);
  QString t = QString::fromStdString(type);
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  static const QRegularExpression tail(QStringLiteral("\\([^()]*\\)$"));
  // Spaces go first, so that one after the closing bracket cannot keep the tail pattern from
  // matching.
  t.remove(spaces);
  t.remove(tail);
  return t.toStdString() + level;
}

}  // namespace

// Prints one mock-test section in row order. Rows need at least five cells: key, passage,
// question, answer and explanation. Skipped rows leave no gap in the numbers.
void handle_mock_test_pages(ExportRun& run, xlsx::Workbook& wb, const std::string& row_key, int section_number) {
  RowMap map;
  if (!open_section(run, wb, row_key, section_number, map)) return;
  const std::string section_title = std::to_string(section_number) + ". " + row_key;
  int qn = 1;
  for (const std::string& key : map.order) {
    const std::vector<std::string>& cells = map.rows[key];
    std::optional<ItemKey> item = split_item_key(run, cells[0]);
    if (!item || !printable(run, cells[0], cells[2])) continue;
    // For example, "요약_Normal" gives "요약_편집_실모".
    const std::string fn = function_name_for(item->type_key + "_실모");
    if (!has_function(run, fn)) continue;
    EditResult r =
        process_question_part(run.doc, fn, {std::to_string(qn) + ".", cells[1], cells[2], cells[3], cells[4]}, run.log,
                              run.random, row_key, trim(cells[0]));
    const std::string title_line = trim(r.title + " " + r.stem);
    // Checked before the item's first paragraph, so no question stays without its answer entry.
    if (r.answer.empty() && !contains(item->type_key, "영작")) {
      run.show_error_and_log(empty_answer_message(row_key, title_line));
      // Ends the section, not just this item. Items printed earlier keep their place and their
      // answer entries.
      return;
    }
    add_title_line(run.doc, title_line, item->type_key);
    // The title line above already holds the stem, so the block functions get with_stem as false
    // and merely strip the stored stem from the question.
    if (contains(item->type_key, "영작1"))
      draw_composition_block(run.doc, r.question, false, false);
    else if (contains(item->type_key, "영작2"))
      draw_composition_block(run.doc, r.question, true, false);
    else if (contains(item->type_key, "요약"))
      draw_summary_block(run.doc, r.passage, r.question, false);
    else {
      boxed_passage(run.doc, r.passage);
      add_question_lines(run.doc, r.question);
    }
    run.doc.add_paragraph("Normal_modified");
    run.sections.add(section_title, {std::to_string(qn) + ". " + item->passage_id, r.answer, r.explanation});
    ++qn;
  }
}

// Handles single questions much like the mock-test pages, but a long-reading row puts several
// numbered questions under one passage. An empty answer stops the section for any single question
// here, with no exception for 영작.
void handle_past_test_pages(ExportRun& run, xlsx::Workbook& wb, const std::string& row_key, int section_number) {
  RowMap map;
  if (!open_section(run, wb, row_key, section_number, map)) return;
  const std::string section_title = std::to_string(section_number) + ". " + row_key;
  docx::Document& doc = run.doc;
  int n = 1;
  for (const std::string& key : map.order) {
    const std::vector<std::string>& cells = map.rows[key];
    std::optional<ItemKey> item = split_item_key(run, cells[0]);
    if (!item || !printable(run, cells[0], cells[2])) continue;
    const std::string type_key = normalise_exam_type(item->type_key);
    const std::string fn = function_name_for(type_key + "_기출");
    if (!has_function(run, fn)) continue;
    EditResult r = process_question_part(doc, fn, {std::to_string(n) + ".", cells[1], cells[2], cells[3], cells[4]},
                                         run.log, run.random, row_key, trim(cells[0]));
    const bool set_of_two = contains(type_key, "장문독해1"), set_of_three = contains(type_key, "장문독해2");
    if (!set_of_two && !set_of_three) {
      const std::string title_line = trim(r.title + " " + r.stem);
      if (r.answer.empty()) {
        run.show_error_and_log(empty_answer_message(row_key, title_line));
        return;
      }
      add_title_line(doc, title_line, type_key);
      if (contains(type_key, "요약")) {
        draw_summary_block(doc, r.passage, replace_all(r.question, std::string(kSummaryStemStored) + "\n", ""), false);
      } else if (contains(type_key, "무관한문장")) {
        // past_irrelevant returns an empty passage and keeps the sentences in the question, so
        // there is nothing to box.
        add_question_lines(doc, r.question, true);
      } else {
        boxed_passage(doc, r.passage);
        add_question_lines(doc, r.question, true);
      }
      doc.add_paragraph("Normal_modified");
      run.sections.add(section_title, {std::to_string(n), r.answer, r.explanation});
      ++n;
      continue;
    }
    // A long-reading set: one passage, its sub-questions numbered on.
    const auto subs = split_multi_questions(cells[2]);
    const int expected = set_of_two ? 2 : 3;
    const int count = static_cast<int>(subs.size());
    // A wrong count is logged but does not stop the set; the sub-questions that were found are
    // printed and numbered.
    if (count != expected)
      run.log.error(row_key + " " + cells[0] + ": 장문독해 세트의 하위 문제가 " + std::to_string(expected) +
                    "개가 아니라 " + std::to_string(count) + "개입니다.");
    // With n = 5 and two sub-questions this gives "[5~6] ". Zero sub-questions get no range, which
    // would read "[5~4]".
    std::string head = count > 0 ? "[" + std::to_string(n) + "~" + std::to_string(n + count - 1) + "] " : std::string();
    doc.add_paragraph("Normal_modified").add_run(trim(head + r.stem)).bold();
    if (set_of_two) {
      boxed_passage(doc, r.passage);
    } else {
      for (const std::string& line : split_lines(r.passage)) {
        if (trim(line).empty()) continue;
        // A line holding a part label anywhere is centred without a box. This test comes before
        // the footnote test, so a footnote that mentions "(A)" is centred too.
        if (contains(line, "(A)") || contains(line, "(B)") || contains(line, "(C)") || contains(line, "(D)"))
          doc.add_paragraph("Normal_modified", line).align = docx::Align::Center;
        else if (starts_with(line, "*"))
          doc.add_paragraph("Normal_right", line);
        else
          boxed_passage(doc, line);
      }
    }
    const std::vector<std::string> answers = split_answers(cells[3]);
    const std::map<std::string, std::string> explanations = split_explanations(cells[4]);
    // Answers pair with sub-questions by position, explanations by marker, such as "문제1)". A
    // missing answer shows as "N/A", a missing explanation as empty text.
    for (int i = 0; i < count; ++i) {
      const int m = n + i;
      std::vector<std::string> lines = split_lines(subs[i].second);
      const std::string first = lines.empty() ? std::string() : trim(lines[0]);
      const std::string line = std::to_string(m) + ". " + first;
      add_formatted_text(doc.add_paragraph("Normal_left"), line,
                         words_present(line, {"없는", "않는", "않은", "다른", "틀린", "2개", "3개"}));
      for (std::size_t k = 1; k < lines.size(); ++k) doc.add_paragraph("Normal_modified", lines[k]);
      // The last sub-question gets its blank paragraph after the loop instead.
      if (i + 1 < count) doc.add_paragraph("Normal_modified");
      auto exp = explanations.find(subs[i].first);
      run.sections.add(section_title, {std::to_string(m), i < static_cast<int>(answers.size()) ? answers[i] : "N/A",
                                       exp == explanations.end() ? std::string() : exp->second});
    }
    // Moves on by the number of sub-questions printed, so the next item continues the count.
    n += count;
    doc.add_paragraph("Normal_modified");
  }
}

}  // namespace kestrin::word_export
