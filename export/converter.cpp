// The export run: reads the workbook, lays out every ticked section in the user's row order, then
// the answer key and the quick answer grid, and writes the document once, at the end.
#include <QString>
#include <random>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "export/converter_run.hpp"
#include "export/doc_format.hpp"
#include "export/rewrite.hpp"

namespace kestrin::word_export {
namespace {

// Keeps the order of the lines, which becomes the order of the items in a section: A, B, A gives
// A, B and one logged duplicate. The placeholder text counts as no ids at all.
std::vector<std::string> passage_id_list(const std::string& text, Logger& log) {
  std::vector<std::string> ids;
  if (trim(text) == kPassageIdPlaceholder) return ids;
  std::set<std::string> seen;
  for (const std::string& line : split_lines(text)) {
    std::string id = trim(line);
    if (id.empty()) continue;
    if (!seen.insert(id).second) {
      log.info("●[오류] 지문번호 중복: " + id + "\n첫 번째 지문만 추출됩니다.");
      continue;
    }
    ids.push_back(id);
  }
  return ids;
}

bool ticked(const ExportRequest& r, const std::string& key) {
  auto it = r.ticks.find(key);
  return it != r.ticks.end() && it->second;
}

// Next also covers an item that was left out with a log line; Stop ends the whole export, not just
// the section.
enum class ItemOutcome { Next, Stop };

// Needs five cells, which read_row_map provides by padding short rows. The reasons to leave an
// item out are tested before the first paragraph is added, so a skipped item leaves no stray
// heading.
ItemOutcome export_item(ExportRun& run, const std::string& sheet, const std::string& section_title,
                        const std::vector<std::string>& cells) {
  const std::string title = trim(cells[0]);
  const std::string& result = cells[2];
  if (result == "연결어 없음") {
    run.log.info(title + ": 연결어가 없는 지문이라 추출하지 않습니다.");
    return ItemOutcome::Next;
  }
  if (result == "문제 미출제 (문장 수 부족)") {
    run.log.info(title + ": 문장 수가 부족하여 추출하지 않습니다.");
    return ItemOutcome::Next;
  }
  if (result.empty()) {
    run.log.info(title + ": 출제된 문제가 없습니다.");
    return ItemOutcome::Next;
  }
  if (starts_with(result, "Error")) {
    run.log.info(
        sheet + " " + title +
        ": 출제된 문제에 에러가 있어서 추출하지 않습니다. 해당 유형/해당 지문번호의 '문제' 부분에 Error라고 써 "
        "있는 부분을 문제를 더블클릭 후 '문제 재출제'를 클릭하여 다시 출제하세요.");
    return ItemOutcome::Next;
  }
  const std::string fn = function_name_for(sheet);
  if (!function_map().count(fn)) {
    run.log.error("Function " + fn + " not found in FUNCTION_MAP.");
    return ItemOutcome::Next;
  }
  run.doc.add_paragraph("Heading_num", title);
  EditResult r = process_question_part(run.doc, fn, {title, cells[1], result, cells[3], cells[4]}, run.log, run.random,
                                       sheet, title);
  draw_problem_layout(run, fn, r.passage, r.question, r.answer, r.explanation);
  run.doc.add_paragraph("Normal_modified");
  // This test has to follow draw_problem_layout, which sets the answer of word-table and free-text
  // layouts to a single space; tested earlier, an empty answer there would stop the export.
  if (r.answer.empty() && !contains(sheet, "영작")) {
    run.show_error_and_log(
        "오류: '" + sheet + "' 유형의 '" + r.title +
        "' 지문에서 문제 오류가 발견되었습니다.\n(오류내용: '정답'칸이 비어 있음)\n해당 문제를 삭제하거나 "
        "재출제하세요.★");
    return ItemOutcome::Stop;
  }
  // Recorded only after the checks; the answer key and the grid are built from these records
  // alone.
  run.sections.add(section_title, {r.title, r.answer, r.explanation});
  return ItemOutcome::Next;
}

// Walks the requested ids rather than the sheet's rows, so the request decides the order. The
// heading is added before the sheet is read, so a failed read still uses up a heading and its
// number.
ItemOutcome export_regular_section(ExportRun& run, xlsx::Workbook& wb, const std::string& sheet, int number) {
  const std::vector<std::string> ids = passage_id_list(run.request.passage_ids_text, run.log);
  std::string shown = sheet;
  // Without the tag, the _Normal and _Hard sheets of one type share a name; the number in front
  // keeps their section titles, the keys of run.sections, apart: "3. 순서" and "4. 순서".
  if (run.request.style.tagremoval_flag) shown = trim(sheet.substr(0, sheet.find('_')));
  const std::string section_title = std::to_string(number) + ". " + shown;
  run.doc.add_paragraph("Heading 1", section_title);
  RowMap map;
  if (Status st = read_row_map(wb, sheet, RowMapKind::TypeSheet, map); !st) {
    run.log.error("Failed to read sheet '" + sheet + "': " + st.message());
    return ItemOutcome::Next;
  }
  for (const std::string& id : ids) {
    auto it = map.rows.find(id);
    if (it == map.rows.end()) {
      run.log.error("[에러★] '" + sheet + "' 유형에 '" + id +
                    "' 지문이 없음. (추출할 유형과 지문번호를 다시 확인해보세요)");
      continue;
    }
    if (export_item(run, sheet, section_title, it->second) == ItemOutcome::Stop) return ItemOutcome::Stop;
  }
  return ItemOutcome::Next;
}

// Line ends as one form: "\r\n" and a lone "\r" become "\n", so every rule that looks for a
// line end sees the same text whatever program wrote the cell.
std::string lf_line_ends(std::string text) {
  if (text.find('\r') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // Skips the second half of a pair, so "a\r\nb" gets one line end and not two.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string nfc(const std::string& s) {
  return QString::fromStdString(s).normalized(QString::NormalizationForm_C).toStdString();
}

}  // namespace

// index_ holds positions in sections_, not pointers, because the vector may move its elements as
// it grows. Positions stay right since sections are only appended, never removed or reordered.
void SectionsDict::add(const std::string& section, AnswerEntry entry) {
  auto it = index_.find(section);
  if (it == index_.end()) {
    it = index_.emplace(section, sections_.size()).first;
    sections_.emplace_back(section, std::vector<AnswerEntry>{});
  }
  sections_[it->second].second.push_back(std::move(entry));
}

void ExportRun::show_error_and_log(const std::string& message) {
  if (hooks.show_error) hooks.show_error("오류", message);
  log.error(message);
}

Status read_row_map(xlsx::Workbook& wb, const std::string& sheet, RowMapKind kind, RowMap& out) {
  std::vector<xlsx::Row> rows;
  xlsx::Status st = wb.read_sheet(sheet, rows);
  if (!st) return Status::error(StatusCode::Invalid, st.error);
  // The widest row decides for a whole type sheet: if no row has three cells, the map stays empty.
  // In a wider sheet a row of two cells is kept and padded to five.
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  for (const auto& row : rows) {
    if (row.empty() || row[0].empty()) continue;
    if (kind == RowMapKind::TypeSheet && width < 3) continue;
    std::vector<std::string> cells(5);
    for (std::size_t c = 0; c < 5 && c < row.size(); ++c) cells[c] = lf_line_ends(row[c].text);
    std::string key = trim(cells[0]);
    if (key.empty()) continue;
    // emplace gets cells as a copy, so they are still intact for the move below when the key
    // exists. A repeated key keeps its first place in order.
    auto [it, inserted] = out.rows.emplace(key, cells);
    if (inserted)
      out.order.push_back(key);
    else
      it->second = std::move(cells);
  }
  return Status::ok();
}

namespace {

// Builds the whole document in memory before the single save. An early return, such as for a
// workbook that does not open, an item without an answer or no answers at all, leaves the output
// path untouched.
Status run_export(const ExportRequest& request, ConverterHooks& hooks) {
  Logger& log = hooks.logger ? *hooks.logger : app_logger();
  std::function<double()> random = hooks.random;
  if (!random) {
    // The engine sits behind a shared_ptr so that copies of the function draw from one sequence
    // instead of each repeating the same numbers.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
  }
  ExportRun run{request, hooks, log, random, {}, {}};
  ExportStyleOptions style = request.style;
  if (style.book_cover_path.empty()) style.book_cover_path = default_cover_path(request.program_dir).string();

  xlsx::Workbook wb;
  if (xlsx::Status st = wb.open(request.workbook_path, xlsx::OpenMode::ReadOnly); !st) {
    std::string message = "Failed to load workbook '" + request.workbook_path.string() + "': " + st.error;
    log.error(message);
    return Status::error(StatusCode::Io, message);
  }
  if (!wb.has_sheet("대기열")) {
    log.error("Sheet '대기열' does not exist in the workbook.");
    return Status::error(StatusCode::NotFound, "Sheet '대기열' does not exist in the workbook.");
  }
  define_styles(run.doc, style, log);
  set_page_margins(run.doc);

  // Counts sections, not rows: an unticked or absent sheet takes no number, so the numbering runs
  // 1, 2, 3 without gaps.
  int number = 1;
  for (const std::string& key : request.rows_order) {
    for (const char* level : {"_Normal", "_Hard"}) {
      const std::string sheet = key + level;
      if (!ticked(request, sheet) || !wb.has_sheet(sheet)) continue;
      if (export_regular_section(run, wb, sheet, number) == ItemOutcome::Stop)
        return Status::error(StatusCode::Cancelled, "an item without an answer stopped the export");
      ++number;
      add_page_break(run.doc);
    }
    const bool mock = contains(key, "실전모의고사"), past = !mock && contains(key, "기출문제세트");
    if ((mock || past) && ticked(request, key)) {
      if (mock)
        handle_mock_test_pages(run, wb, key, number);
      else
        handle_past_test_pages(run, wb, key, number);
      ++number;
      add_page_break(run.doc);
    }
  }

  run.doc.add_paragraph("", "\n\n\n\n\n");
  docx::Paragraph& answers = run.doc.add_paragraph("Heading 1");
  answers.align = docx::Align::Center;
  answers.add_run("정답 및 해설").size(20);
  run.doc.add_paragraph().add_run().add_page_break();
  // Ticked sections can still yield nothing when their items were all skipped, so emptiness is
  // judged by the collected answers once the sections have run.
  if (run.sections.empty()) {
    if (hooks.show_nothing_to_export) hooks.show_nothing_to_export();
    return Status::error(StatusCode::NotFound, "추출할 지문이 없습니다.");
  }
  write_answer_key(run);
  docx::Paragraph& grid = run.doc.add_paragraph("Heading 1");
  grid.align = docx::Align::Center;
  grid.add_run("빠른 정답 찾기").size(20);
  write_quick_answer_grid(run);

  // The body and its cover are put together in memory and the target is written once, at the
  // end: at every moment the file at output_path is the old one or the whole new export. The
  // cover takes the body as it is in memory; without it (or when it fails) the body is packaged
  // alone.
  Result<std::string> merged = Result<std::string>::error(StatusCode::Internal, "no cover merge available");
  if (request.apply_option && hooks.merge_cover) merged = hooks.merge_cover(run.doc, style);
  std::string bytes;
  if (request.apply_option && merged) {
    bytes = std::move(*merged);
  } else {
    auto package = run.doc.package();
    if (!package) {
      std::string message =
          "Failed to save Word document '" + request.output_path.string() + "': " + package.message();
      log.error(message);
      return Status::error(StatusCode::Io, message);
    }
    bytes = std::move(*package);
    // A cover that could not be merged is only logged; the export goes on and returns ok if the
    // save succeeds.
    if (request.apply_option) log.error("Failed to merge documents: " + merged.message());
  }
  // bytes already holds the finished package, so the document's memory can go before the save.
  run.doc = docx::Document();
  if (Status st = docx::save_package_file(request.output_path, bytes); !st) {
    std::string message = "Failed to save Word document '" + request.output_path.string() + "': " + st.message();
    log.error(message);
    return Status::error(StatusCode::Io, message);
  }
  log.info("-------------------\n편집본 추출 완료\n-------------------\n편집본 경로: " +
           nfc(request.output_path.string()));
  return Status::ok();
}

}  // namespace

// The work sits in a separate function so that its workbook is destroyed when it returns;
// malloc_trim called inside it would run while the workbook still held its memory.
Status convert_to_word(const ExportRequest& request, ConverterHooks& hooks) {
  Status result = run_export(request, hooks);
  // A large export frees hundreds of MiB at once; give them back to the system instead of keeping
  // them in the allocator's free lists for the rest of the session.
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return result;
}

}  // namespace kestrin::word_export
