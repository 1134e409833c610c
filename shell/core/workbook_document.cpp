/*
 * Reads, writes, renames and creates question workbooks on disk, and words the messages for files
 * that cannot be used. Each operation opens or creates its own xlsx::Workbook, so nothing is
 * carried from one call to the next. A failing library status is turned into a DocResult by from()
 * and ends the call at once, before the save that closes each writing operation.
 */
#include "shell/core/workbook_document.hpp"

#include "platform/xlsx/workbook.hpp"
#include "shell/core/doc_detail.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {
namespace doc_detail {

// An ok status gives a default DocResult, which counts as success. Only NotXlsx sets
// not_a_workbook and only TooLarge sets too_large; other failures carry just their error text.
DocResult from(const xlsx::Status& st) {
  if (st.ok()) return {};
  DocResult r = DocResult::fail(st.error, st.code == xlsx::ErrorCode::NotXlsx);
  r.too_large = st.code == xlsx::ErrorCode::TooLarge;
  return r;
}

// Strips ASCII whitespace at both ends and keeps it inside: for " a b\n", b is 1 and e is 3, so
// three characters, "a b", remain.
std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  // A blank string has no first character to keep; without this return, substr would throw on
  // npos.
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace doc_detail

namespace {
using doc_detail::from;
using doc_detail::trimmed;

}  // namespace

DocResult read_question_rows(const std::filesystem::path& workbook, const std::string& sheet, QuestionRows& out) {
  // Emptied before anything can fail, so a failed read never leaves rows of an earlier sheet with
  // the caller.
  out.clear();
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook, xlsx::OpenMode::ReadOnly); !st) return from(st);
  if (!wb.has_sheet(sheet)) return DocResult::fail(missing_sheet_text(sheet));
  std::vector<std::vector<std::string>> rows;
  if (auto st = wb.read_sheet_text(sheet, rows, 5); !st) return from(st);
  out.reserve(rows.size());
  for (auto& r : rows) {
    QuestionRow row;
    // A short row fills only the cells it has: with three texts, columns D and E stay empty
    // strings.
    for (size_t c = 0; c < 5 && c < r.size(); ++c) row[c] = std::move(r[c]);
    out.push_back(std::move(row));
  }
  return {};
}

// Only ever adds rows: 12 rows gain 18 blank ones, while 30 or more stay as they are.
void pad_queue_rows(QuestionRows& rows) {
  while (rows.size() < static_cast<size_t>(kQueueMinimumRows)) rows.push_back({});
}

DocResult write_question_rows(const std::filesystem::path& workbook, const std::string& sheet,
                              const QuestionRows& rows) {
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook); !st) return from(st);
  if (!wb.has_sheet(sheet)) return DocResult::fail(missing_sheet_text(sheet));
  std::vector<std::vector<std::string>> text;
  text.reserve(rows.size());
  for (const auto& r : rows) {
    std::vector<std::string> row(5);
    for (size_t c = 0; c < 5; ++c) row[c] = trimmed(r[c]);
    text.push_back(std::move(row));
  }
  xlsx::WriteArea area;
  area.width = 5;
  // Without this, writing 3 rows over a sheet of 10 would leave the old questions in rows 4 to 10.
  area.clear_below = true;
  if (auto st = wb.write_text_rows(sheet, text, area); !st) return from(st);
  return from(wb.save());
}

DocResult read_sheet_names(const std::filesystem::path& workbook, std::vector<std::string>& out) {
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook, xlsx::OpenMode::ReadOnly); !st) return from(st);
  // Assigned only after a successful open, so on failure the caller's list keeps its old content.
  out = wb.sheet_names();
  return {};
}

DocResult rename_first_sheet_to_queue(const std::filesystem::path& workbook) {
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook); !st) return from(st);
  const auto names = wb.sheet_names();
  // The true sets not_a_workbook, so callers see this case like a file that is no .xlsx package.
  if (names.empty()) return DocResult::fail("통합 문서에 시트가 없습니다", true);
  // Already in place: returning here avoids rewriting the file.
  if (names.front() == kQueueSheetName) return {};
  // A later sheet already called "대기열" steps aside, so the first sheet is the queue sheet.
  if (wb.has_sheet(kQueueSheetName)) {
    std::string aside;
    // Takes the first free name, trying the suffix _2, then _3 and so on.
    for (int n = 2;; ++n) {
      aside = std::string(kQueueSheetName) + "_" + std::to_string(n);
      if (!wb.has_sheet(aside)) break;
    }
    if (auto st = wb.rename_sheet(kQueueSheetName, aside); !st) return from(st);
  }
  // Comes after the rename above, which frees the name; one save then stores both changes.
  if (auto st = wb.rename_sheet(names.front(), kQueueSheetName); !st) return from(st);
  return from(wb.save());
}

std::string too_large_text(const std::string& reason) {
  return "파일이 너무 커서 열 수 없습니다.\n" + reason;
}

std::string missing_sheet_text(const std::string& sheet) {
  return "시트 '" + sheet + "'을(를) 파일에서 찾을 수 없습니다. 다른 프로그램에서 시트 이름을 바꾸거나 시트를 지웠을 수 있습니다.";
}

std::string unsaveable_text(const std::string& reason) {
  return "이 파일은 읽을 수는 있지만, 고친 내용은 저장할 수 없습니다 (저장과 다른 이름으로 저장 모두). " + reason +
         "\n스프레드시트 프로그램에서 이 파일을 열어 다른 이름으로 저장한 뒤, 그 파일을 여세요.";
}

std::string no_queue_sheet_text(const std::string& sheet, const std::string& kind) {
  // The wording for every kind not matched below.
  std::string what = "셀이 없는 시트";
  if (kind == "xlMacrosheet" || kind == "xlIntlMacrosheet")
    what = "예전 방식의 매크로 시트";
  else if (kind == "dialogsheet")
    what = "예전 방식의 대화 상자 시트";
  else if (kind == "chartsheet")
    what = "차트 시트";
  return "이 파일은 문제 통합 문서로 쓸 수 없습니다. 첫 시트 '" + sheet + "'이(가) " + what +
         "라서 셀에 지문과 문제를 담을 수 없는데, 첫 시트는 지문을 담는 '대기열' 시트가 되어야 합니다.\n"
         "파일은 바꾸지 않았습니다. 스프레드시트 프로그램에서 일반 시트를 맨 앞으로 옮겨 저장하거나, 새 파일을 "
         "만들어 지문을 옮긴 뒤 여세요.";
}

DocResult create_queue_workbook(const std::filesystem::path& workbook) {
  xlsx::Workbook wb;
  if (auto st = wb.create(kQueueSheetName); !st) return from(st);
  return from(wb.save_as(workbook));
}

}  // namespace kestrin
