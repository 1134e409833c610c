#pragma once
// The state of one export run, shared by the converter's parts (problem layouts, mock-test and
// past-exam pages, answer key, quick answer grid). Internal to the export engine.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "export/export_request.hpp"
#include "platform/docx/docx_document.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::word_export {

// One collected answer: the item label, its answer and its explanation.
struct AnswerEntry {
  std::string title, answer, explanation;
};

// Section title -> entries, in the order in which sections received their first entry.
class SectionsDict {
 public:
  void add(const std::string& section, AnswerEntry entry);
  bool empty() const { return sections_.empty(); }
  const std::vector<std::pair<std::string, std::vector<AnswerEntry>>>& sections() const { return sections_; }

 private:
  std::vector<std::pair<std::string, std::vector<AnswerEntry>>> sections_;
  std::map<std::string, std::size_t> index_;
};

struct ExportRun {
  const ExportRequest& request;
  ConverterHooks& hooks;
  Logger& log;
  std::function<double()> random;
  docx::Document doc;
  SectionsDict sections;

  // A modal "오류" box with the message, then the same text as an error line.
  void show_error_and_log(const std::string& message);
};

// Row map of a sheet: key (column A as text, trimmed) -> first five cells as text, in the order
// of first occurrence; a later row with the same key replaces the cells.
struct RowMap {
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> rows;
};
enum class RowMapKind { TypeSheet, ItemSheet };
Status read_row_map(xlsx::Workbook& wb, const std::string& sheet, RowMapKind kind, RowMap& out);

// Problem layout of one item on a type sheet, chosen by its function name. The word-table and
// free-text layouts set answer and explanation to " ".
void draw_problem_layout(ExportRun& run, const std::string& function_name, const std::string& passage,
                         const std::string& question, std::string& answer, std::string& explanation);
// The summary question's stem as the workbook stores it; the printed block writes its own.
inline constexpr const char* kSummaryStemStored =
    "윗글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?";

// The summary block: passage box, "⇩", summary-sentence box, choice lines (with the stem paragraph
// on type sheets).
void draw_summary_block(docx::Document& doc, const std::string& passage, std::string question, bool with_stem);
// The composition block: stem (on type sheets), task box, example and answer line. Gives the stem.
std::string draw_composition_block(docx::Document& doc, const std::string& question, bool second, bool with_stem);
// Question lines, each its own Normal_modified paragraph; "*" lines in Normal_right when asked.
// An insertion place "( ① )" in them is kept whole on its line.
void add_question_lines(docx::Document& doc, const std::string& text, bool footnotes_right = false);

// The title line of mock-test and past-exam items, with its emphasis by type.
void add_title_line(docx::Document& doc, const std::string& line, const std::string& type_key);

void handle_mock_test_pages(ExportRun& run, xlsx::Workbook& wb, const std::string& row_key, int section_number);
void handle_past_test_pages(ExportRun& run, xlsx::Workbook& wb, const std::string& row_key, int section_number);

void write_answer_key(ExportRun& run);
void write_quick_answer_grid(ExportRun& run);

}  // namespace kestrin::word_export
