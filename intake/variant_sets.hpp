#pragma once
// Variant sets: the menus made from the backend's list, the item list of a downloaded set, the
// prune of a set workbook to the chosen items and the merge of a pruned set into a question
// workbook. No widgets; every file is written atomically, and a failure leaves the file as it was.
//
// Item labels are compared as the text of the column-A cell (a number 18 is the label "18"), so a
// chosen item keeps its rows whatever kind its label cell has. Rows are copied whole: every cell
// with its kind (text, number, date, formula with its stored result), every column.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "intake/workbook_downloads.hpp"
#include "platform/status.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::intake {

// The year menu of a grade: the distinct years of its entries, in descending text order; one empty
// entry when there are none.
QStringList variant_years(const std::vector<VariantSetEntry>& entries, const QString& grade);
// The month menu of a year and grade: each distinct month text followed by "월", in the order of
// their numbers; no entries when there are none.
QStringList variant_months(const std::vector<VariantSetEntry>& entries, const QString& year, const QString& grade);

// One item of a set: its label (column A as text) and its passage (column B as text, or empty).
struct VariantItem {
  QString label;
  QString passage;
};
struct VariantItems {
  DownloadFailure failure = DownloadFailure::None;  // NotWorkbook, NoQueueSheet
  std::vector<VariantItem> items;
  bool ok() const { return failure == DownloadFailure::None; }
};
// The items of a downloaded set: every row of "대기열" whose column A is not empty, in order.
VariantItems read_variant_items(const std::string& bytes);
// The fetch's error text for a set that could not be downloaded or read.
QString variant_fetch_error_text(DownloadFailure failure, const QString& file_name);

// Deletes, in every sheet, each row whose column-A text is not one of `labels` (blank rows too).
Status prune_to_labels(xlsx::Workbook& workbook, const std::set<std::string>& labels);
// The same on a file, saved in place.
Status delete_unwanted_rows_in_local_file(const std::filesystem::path& file, const QStringList& labels);
// Writes the downloaded set `bytes`, pruned to `labels`, to `target`. The bytes are checked and
// pruned before anything is written; the file appears at `target` (through a temp file beside it)
// only when all went well, and replaces what was there.
Status save_pruned_set(const std::string& bytes, const std::filesystem::path& target, const QStringList& labels);

// What a merge did.
struct MergeOutcome {
  QStringList duplicates;  // distinct labels already in the workbook's queue sheet, in order
  std::vector<std::string> added_sheets;
};
// Merges the pruned set `source` into the question workbook `target`, saved in place:
//  - the queue sheet "대기열": each row whose label is new is appended below the workbook's last row
//    (rows of empty cells count); a label already there is a duplicate and its queue row is left out;
//    a workbook without a queue sheet gets one after its last sheet, holding the set's rows;
//  - every other sheet of the set, in order: its rows are appended below the workbook's sheet of that
//    name (names compared without regard to case, as sheet names are), or go into a new sheet
//    added after the last one. No duplicate check there.
// Nothing is written when anything fails.
Result<MergeOutcome> append_sheets_to_main_excel(const std::filesystem::path& source,
                                                 const std::filesystem::path& target);

// Where the kept copy of a set lives: `name` inside the app-data folder. Nothing for a name that is
// not a plain file name (a slash, "..", a drive or a control character), so a server's name can
// never point outside the folder.
std::optional<std::filesystem::path> kept_copy_path(const std::filesystem::path& app_data_dir, const QString& name);

// Whether two paths name the same file (compared canonically: links, "..", "." and hard links).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kestrin::intake
