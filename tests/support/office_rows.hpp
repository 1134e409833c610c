#pragma once
// LibreOffice Calc as the oracle of its own row delete, insert and sort: one office, started once
// for a list of jobs, loads each workbook, deletes or inserts rows of one sheet as its own row
// commands do (XTableRows.removeByIndex / insertByIndex, through python3-uno) or sorts them by
// column A with formats bound to their content (XSortable.sort of the rows' whole used width), and
// saves the result as .xlsx; or moves rows as a cut and insert of them: the rows for the block are
// inserted at their new place, the block's cells moved into them (XCellRangeMovement.moveRange,
// whose references follow the cells) and the emptied rows deleted.
// The office runs headless with a profile of its own in a temporary folder, in a process group of
// its own, and is ended (terminate, then the whole group killed and waited for) whatever happens.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrin::test {

struct OfficeRowJob {
  enum class Op { Delete, Insert, Sort, Move };
  std::filesystem::path in, out;  // the workbook read, and where LibreOffice saves its result
  std::string sheet;
  Op op = Op::Delete;
  int row = 1;    // from 1: the first row deleted or sorted, or the row the new rows come before
  int count = 1;  // at least 1
  bool descending = false;  // Sort: the order of column A
  int before = 0;           // Move: rows row .. row + count - 1 go before this row (numbered before the move)
};

struct OfficeRowRun {
  bool ok = false;    // every job wrote its output
  std::string error;  // why not, naming the job
  CommandResult run;  // the run of the script (its messages)
};

// Why LibreOffice cannot serve as this oracle here (python3-uno or soffice missing); nullopt when
// it can.
std::optional<std::string> office_rows_missing();

// Runs every job in one office start. `time_limit_seconds` bounds the whole run: the office's
// start (waited for by retrying the connection until it answers) and every job.
OfficeRowRun libreoffice_change_rows(const std::vector<OfficeRowJob>& jobs, int time_limit_seconds = 240);

}  // namespace kestrin::test
