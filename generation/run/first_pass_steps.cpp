#include "generation/run/first_pass_steps.hpp"

#include <random>

#include "platform/logger.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {

MockTestOutcome process_excel_실모(xlsx::Workbook& wb, const MockTestStep& step) {
  MockTestOutcome out;
  std::vector<std::vector<std::string>> queue;
  if (auto st = wb.read_sheet_text(kQueueSheetName, queue, 2); !st) {
    app_logger().error("Sheet '대기열' does not exist in the workbook.");
    return out;
  }
  std::mt19937 rng(step.seed);
  mocktest::Plan plan = step.manual ? mocktest::plan_manual(step.manual->first, step.manual->second, queue)
                                    : mocktest::plan_automatic(step.automatic, queue, mocktest::random_index_from(rng));
  for (const auto& line : plan.log_errors) app_logger().error(line);
  if (!plan.log_info.empty()) app_logger().info(plan.log_info);
  if (!plan.message.empty() && step.show_error_box) step.show_error_box(plan.message);
  if (plan.stop_run && step.set_work_stopped) step.set_work_stopped();
  if (!plan.ok() || plan.items.empty()) return out;

  out.sheet = mocktest::next_sheet_name(wb.sheet_names());
  auto save = [&]() {
    if (auto st = wb.save(); !st) {
      out.save_error = st.error;
      app_logger().error("통합문서를 저장하지 못했습니다: " + st.error);
      return false;
    }
    return true;
  };
  std::vector<xlsx::Row> ab;
  for (const auto& item : plan.items)
    ab.push_back({xlsx::Cell::make_text(item.key()), xlsx::Cell::make_text(item.passage)});
  xlsx::WriteArea area;
  area.style = xlsx::CellStyle::Wrap;
  if (auto st = wb.add_sheet(out.sheet); !st) {
    app_logger().error("시트를 만들지 못했습니다 (" + out.sheet + "): " + st.error);
    out.sheet.clear();
    return out;
  }
  wb.write_rows(out.sheet, ab, area);
  wb.set_column_widths(out.sheet, xlsx::kGenerationColumnWidths);
  if (!save()) return out;
  if (step.on_sheet_created) step.on_sheet_created();

  mocktest::RowContext context;
  context.sheet_name = out.sheet;
  context.manual_texts = &step.manual_texts;
  context.manual_marks = step.manual_marks;
  context.fetch = step.fetch;
  context.load_sample = step.load_sample;
  context.tagger = step.tagger;
  context.rng = &rng;
  for (size_t i = 0; i < plan.items.size(); ++i) {
    if (step.stop_requested && step.stop_requested()) {
      app_logger().info(mocktest::kStoppedMessage);
      if (step.set_work_stopped) step.set_work_stopped();
      out.stopped = true;
      return out;
    }
    const auto& item = plan.items[i];
    const int row = static_cast<int>(i) + 1;
    mocktest::RowResult r = mocktest::generate_row(row, item.key(), item.passage, context);
    if (r.status == mocktest::RowStatus::NoSample) {
      if (step.show_error_box) step.show_error_box(r.error);
      if (step.set_work_stopped) step.set_work_stopped();
      return out;
    }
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
    at.width = r.cells.three_cells ? 5 : 3;
    wb.write_rows(out.sheet, cells, at);
    wb.set_column_widths(out.sheet, xlsx::kGenerationColumnWidths);
    if (!save()) return out;
    ++out.written;
    if (step.on_item_saved) step.on_item_saved();
  }
  app_logger().info(mocktest::kFinishedMessage);
  return out;
}

}  // namespace kestrin
