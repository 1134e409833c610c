#pragma once
// Filling a passage-id box from column A of the queue sheet "대기열" of the saved workbook.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"

namespace kestrin {

struct QueueIdsRead {
  enum class Status { Ok, NoQueueSheet, Failed };
  Status status = Status::Ok;
  std::string text;   // the box text when Ok
  std::string error;  // why reading failed
};
using QueueIdsReader = std::function<QueueIdsRead(const std::filesystem::path& workbook)>;

// A column-A cell as a passage id: text as stored, a whole number in its integral form ("7", never
// "7.0"), an empty cell as "".
std::string passage_id_cell_text(const xlsx::Cell& cell);
// Every cell whose text is not blank, untrimmed, each followed by a line break.
std::string queue_ids_box_text(const std::vector<xlsx::Cell>& column_a);
// Opens the workbook read-only and reads column A of "대기열".
QueueIdsRead read_queue_passage_ids(const std::filesystem::path& workbook);

}  // namespace kestrin
