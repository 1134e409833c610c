/*
 * Reads the first column of the queue sheet and turns it into box text, one id per line. The
 * workbook reader collects cells, each cell becomes text, and blank ones are dropped; a failure to
 * open or read ends early with a status, leaving the text empty.
 */
#include "generation/selection/queue_ids.hpp"

#include <cmath>

#include "generation/selection/selection_text.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {

std::string passage_id_cell_text(const xlsx::Cell& cell) {
  switch (cell.kind) {
    case xlsx::CellKind::Empty:
      return {};
    case xlsx::CellKind::Number:
      // The 1e18 bound keeps the cast within long long; 7.0 becomes "7", while 7.5 or an infinite
      // value falls back to the cell's own text.
      if (std::isfinite(cell.number) && std::floor(cell.number) == cell.number && std::fabs(cell.number) < 1e18)
        return std::to_string(static_cast<long long>(cell.number));
      return cell.text;
    case xlsx::CellKind::Boolean:
      return cell.number != 0 ? "True" : "False";
    default:
      return cell.text;
  }
}

std::string queue_ids_box_text(const std::vector<xlsx::Cell>& column_a) {
  std::string out;
  for (const auto& cell : column_a) {
    std::string id = passage_id_cell_text(cell);
    if (is_blank(id)) continue;
    out += id;
    out += '\n';
  }
  return out;
}

QueueIdsRead read_queue_passage_ids(const std::filesystem::path& workbook) {
  QueueIdsRead r;
  xlsx::Workbook wb;
  if (xlsx::Status s = wb.open(workbook, xlsx::OpenMode::ReadOnly); !s) {
    r.status = QueueIdsRead::Status::Failed;
    r.error = s.error;
    return r;
  }
  if (!wb.has_sheet(kQueueSheetName)) {
    r.status = QueueIdsRead::Status::NoQueueSheet;
    return r;
  }
  std::vector<xlsx::Row> rows;
  xlsx::ReadOptions options;
  options.columns = 1;
  if (xlsx::Status s = wb.read_sheet(kQueueSheetName, rows, options); !s) {
    r.status = QueueIdsRead::Status::Failed;
    r.error = s.error;
    return r;
  }
  std::vector<xlsx::Cell> column_a;
  column_a.reserve(rows.size());
  // An empty row still gives a cell, which the blank check later drops.
  for (const auto& row : rows) column_a.push_back(row.empty() ? xlsx::Cell{} : row.front());
  r.text = queue_ids_box_text(column_a);
  return r;
}

}  // namespace kestrin
