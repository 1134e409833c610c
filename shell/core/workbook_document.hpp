#pragma once
// The question workbook as the main table sees it: one sheet at a time as rows of columns A-E.
// Each call opens the file for one step and lets it go; writes are atomic.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {

using QuestionRow = std::array<std::string, 5>;  // 지문번호, 지문, 문제, 정답, 해설
using QuestionRows = std::vector<QuestionRow>;

struct DocResult {
  bool ok = true;
  bool not_a_workbook = false;  // the reader refused the file as no .xlsx package
  std::string error;
  // A workbook past one of the reader's size limits (xlsx::OpenLimits); `error` names the limit.
  bool too_large = false;
  // Set on an open that succeeded: the file can be read but no save of it can be written (its
  // package is one the writer refuses to copy); the reason, for the teacher to hear at once.
  std::string save_warning;
  // Set on a write that found the sheet it writes changed (or gone) since the caller last read it
  // or wrote it: nothing was written, and `error` says what happened, in the teacher's words.
  bool changed_elsewhere = false;
  // Set on an open refused although the file is a sound workbook: it cannot serve as a question
  // workbook, and `error` says why in the teacher's words (the file is left as it was).
  bool refused = false;
  explicit operator bool() const { return ok; }
  static DocResult fail(std::string why, bool not_workbook = false) {
    DocResult r;
    r.ok = false;
    r.not_a_workbook = not_workbook;
    r.error = std::move(why);
    return r;
  }
  static DocResult refusal(std::string why) {
    DocResult r = fail(std::move(why));
    r.refused = true;
    return r;
  }
};

inline constexpr int kQueueMinimumRows = 30;

// The sheet's rows from row 1 to its last row (blank rows in between included), five texts each.
DocResult read_question_rows(const std::filesystem::path& workbook, const std::string& sheet, QuestionRows& out);
// Pads the queue sheet's rows with blank rows to 30.
void pad_queue_rows(QuestionRows& rows);
// Writes table row i to sheet row i, columns A-E (values trimmed, as text); every other column and
// every other sheet and part of the package is kept. Sheet rows past the table lose A-E.
DocResult write_question_rows(const std::filesystem::path& workbook, const std::string& sheet,
                              const QuestionRows& rows);
// The sheet names in workbook order.
DocResult read_sheet_names(const std::filesystem::path& workbook, std::vector<std::string>& out);
// Renames the first sheet to "대기열" and saves; a later sheet already so named is renamed aside.
DocResult rename_first_sheet_to_queue(const std::filesystem::path& workbook);
// A new workbook whose single sheet is "대기열" (a file there is replaced).
DocResult create_queue_workbook(const std::filesystem::path& workbook);

// What an open tells the teacher: a file past a size limit (`reason` is the reader's, naming the
// limit), and a file that opened but whose edits no save can keep (`reason`, xlsx::Workbook::can_save's:
// why, then where).
std::string too_large_text(const std::string& reason);
// A sheet the workbook does not hold (renamed or removed, often by another program).
std::string missing_sheet_text(const std::string& sheet);
std::string unsaveable_text(const std::string& reason);
// A workbook whose first sheet holds no cells (an old macro sheet, a dialog sheet, a chart sheet:
// `kind` as xlsx::Workbook::sheet_kind names it), which therefore cannot be the queue sheet.
std::string no_queue_sheet_text(const std::string& sheet, const std::string& kind);

}  // namespace kestrin
