/*
 * Assembles one mock test as a new sheet of the workbook the pass already holds. The queue rows
 * and the step's input become a plan, the plan fills the sheet with keys and passages, and each
 * row then gets its generated cells and a save of its own. That rhythm means a stop, a refused
 * write or a missing sample loses only what was not yet saved. The outcome tells the endings
 * apart: an error text for a failure, the stopped flag for STOP, and neither when the plan leaves
 * nothing to make.
 */
#include "generation/run/first_pass_steps.hpp"

#include <random>

#include "platform/logger.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {
namespace {

// Why an xlsx call failed, for the error box; the Status text already names the cause.
std::string because(const std::string& what, const std::string& error) { return what + ": " + error; }

}  // namespace

MockTestOutcome process_excel_실모(HeldWorkbook& held, const MockTestStep& step) {
  xlsx::Workbook& wb = held.workbook();
  MockTestOutcome out;
  // Any failure the steps do not handle themselves ends the assembly with the error box; the
  // rows saved before stay.
  auto fail = [&](const std::string& why) {
    out.error = why;
    app_logger().error("실전모의고사 출제 실패: " + why);
    if (step.show_error_box) step.show_error_box("An error occurred: " + why);
    return out;
  };
  // Gives false with the outcome already filled in, so the caller only has to return it. A file
  // changed by another program bypasses fail(): no log line and no box here, just the flags that
  // set it apart from an ordinary save error.
  auto save = [&]() -> bool {
    bool elsewhere = false;
    if (DocResult r = held.save(elsewhere); !r) {
      if (elsewhere) {
        out.error = r.error;
        out.changed_elsewhere = true;
        out.file_gone = held.file_gone();
      } else {
        fail(because("통합문서를 저장하지 못했습니다", r.error));
      }
      return false;
    }
    return true;
  };

  std::vector<std::vector<std::string>> queue;
  if (!wb.has_sheet(kQueueSheetName)) return fail("'대기열' 시트가 통합문서에 없습니다.");
  if (auto st = wb.read_sheet_text(kQueueSheetName, queue, 2); !st) {
    if (st.code == xlsx::ErrorCode::Cancelled) {  // STOP during the read
      app_logger().error(mocktest::kStoppedMessage);
      if (step.set_work_stopped) step.set_work_stopped();
      out.stopped = true;
      return out;
    }
    return fail(because("'대기열' 시트를 읽지 못했습니다", st.error));
  }
  std::mt19937 rng(step.seed);
  mocktest::Plan plan = step.manual ? mocktest::plan_manual(step.manual->first, step.manual->second, queue)
                                    : mocktest::plan_automatic(step.automatic, queue, mocktest::random_index_from(rng));
  for (const auto& line : plan.log_errors) app_logger().error(line);
  if (!plan.log_info.empty()) app_logger().info(plan.log_info);
  if (!plan.message.empty() && step.show_error_box) step.show_error_box(plan.message);
  if (plan.stop_run && step.set_work_stopped) step.set_work_stopped();
  // Ends with both error and sheet empty, so failed() stays false and the pass does not count this
  // as a failure.
  if (!plan.ok() || plan.items.empty()) return out;

  const std::string sheet = mocktest::next_sheet_name(wb.sheet_names());
  if (auto st = wb.add_sheet(sheet); !st) return fail(because("시트를 만들지 못했습니다 (" + sheet + ")", st.error));
  // Set only once the sheet exists; an outcome that ended earlier keeps the empty name.
  out.sheet = sheet;
  // A and B of every item; C to E empty, so that every cell of A to E carries wrap text.
  std::vector<xlsx::Row> ab;
  for (const auto& item : plan.items)
    ab.push_back({xlsx::Cell::make_text(item.key()), xlsx::Cell::make_text(item.passage), xlsx::Cell{}, xlsx::Cell{},
                  xlsx::Cell{}});
  xlsx::WriteArea area;
  area.width = 5;
  area.style = xlsx::CellStyle::Wrap;
  if (auto st = wb.write_rows(sheet, ab, area); !st) return fail(because("셀을 쓰지 못했습니다", st.error));
  if (auto st = wb.set_column_widths(sheet, xlsx::kRewriteColumnWidths); !st)
    return fail(because("열 너비를 정하지 못했습니다", st.error));
  if (!save()) return out;
  if (step.on_sheet_created) step.on_sheet_created();

  mocktest::RowContext context;
  context.sheet_name = sheet;
  context.manual_texts = &step.manual_texts;
  context.manual_marks = step.manual_marks;
  context.fetch = step.fetch;
  context.load_sample = step.load_sample;
  context.tagger = step.tagger;
  // The engine the plan was made with, seeded once from step.seed. It is handed over by pointer,
  // so it must live until the last row is done.
  context.rng = &rng;
  for (size_t i = 0; i < plan.items.size(); ++i) {
    if (step.stop_requested && step.stop_requested()) {
      app_logger().error(mocktest::kStoppedMessage);
      if (step.set_work_stopped) step.set_work_stopped();
      out.stopped = true;
      return out;
    }
    const auto& item = plan.items[i];
    // Rows count from 1 in plan order, in step with the A and B block above: the item at i = 2
    // fills row 3. A skipped item keeps its row, so later ones do not move up.
    const int row = static_cast<int>(i) + 1;
    mocktest::RowResult r = mocktest::generate_row(row, item.key(), item.passage, context);
    if (r.status == mocktest::RowStatus::NoSample) return fail("동형문제 샘플이 없습니다 (" + r.key + ")");
    // Such a row keeps the key and passage saved with the new sheet, and the assembly goes on.
    if (r.status != mocktest::RowStatus::Written) continue;
    std::vector<xlsx::Row> cells(1);
    cells[0] = {xlsx::Cell::make_text(r.key), xlsx::Cell::make_text(r.passage_sent),
                xlsx::Cell::make_text(r.cells.question)};
    if (r.cells.three_cells) {
      cells[0].push_back(xlsx::Cell::make_text(r.cells.answer));
      cells[0].push_back(xlsx::Cell::make_text(r.cells.explanation));
    }
    xlsx::WriteArea at;
    at.first_row = row;
    at.style = xlsx::CellStyle::Wrap;
    // Must match the number of cells pushed: A to C, or A to E when answer and explanation have
    // cells of their own.
    at.width = r.cells.three_cells ? 5 : 3;
    if (auto st = wb.write_rows(sheet, cells, at); !st) return fail(because("셀을 쓰지 못했습니다", st.error));
    if (auto st = wb.set_column_widths(sheet, xlsx::kGenerationColumnWidths); !st)
      return fail(because("열 너비를 정하지 못했습니다", st.error));
    if (!save()) return out;
    // Counted and listed after the save only, so `saved` never names an item whose save was
    // refused.
    ++out.written;
    out.saved.push_back({sheet, r.key, r.cells.question});
    if (step.on_item_saved) step.on_item_saved(sheet);
  }
  app_logger().info(mocktest::kFinishedMessage);
  return out;
}

}  // namespace kestrin
