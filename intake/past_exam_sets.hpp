#pragma once
// Past-exam question sets: the rules of the loader "모의고사 원본문제 불러오기", without widgets.
//
// A yearly exam workbook's "대기열" rows (A id "YY-MM-고N-Q", B passage, C question, D answer,
// E explanation, F translation, G vocabulary, H correct-answer rate as a fraction, I-M the shares
// of the five choices, N the exam type, and any further columns) are fetched into candidate rows,
// chosen and ordered by the user, then downloaded again one by one and written into a set sheet
// "기출문제세트N" of the open question workbook:
//   A  "id // <type>_Normal"
//   B-D the source's passage, question and answer
//   E  the explanation block (explanation_block)
//   F onwards the source columns unchanged, each cell of the kind it came as.
//
// The download functions block (they run off the UI thread); everything else is quick.
#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "intake/workbook_downloads.hpp"
#include "platform/status.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::intake {

// Set sheets are recognised by this prefix of their names.
inline constexpr const char* kSetSheetPrefix = "기출문제세트";

// The 16 exam types of the by-type menu, in menu order ("목적" ... "장문독해2(43-45)").
const QStringList& exam_types();

// The text form of column `column` (0-based) of a source row; "" past the row's end.
QString cell_text(const xlsx::Row& row, int column);

// The rate text of column H: the fraction times 100, no decimal places, and "%" (0.853 -> "85%");
// a text that reads as a number counts as that number; anything else is H's own text.
QString rate_text(const xlsx::Row& row);

// Column E of a set row: "[해설] E\n" (only when E is not empty), "[해석] F\n", "[어휘] " the
// non-empty trimmed lines of G joined by " / ", "\n[정답률] " H as stored, "\n[선지 선택 비율] ①: I
// ②: J ③: K ④: L ⑤: M".
QString explanation_block(const xlsx::Row& row);

// Column A of a set row: "id // <N>_Normal".
QString set_key(const QString& id, const xlsx::Row& row);

// The hover text of a candidate: question, a blank line, "정답: ", "정답률: ", "선지 선택 비율: ...".
QString hover_text(const xlsx::Row& row);

// "기출문제세트" followed by the smallest whole number from 1 that no sheet name uses.
std::string next_set_sheet_name(const std::vector<std::string>& sheet_names);

// The set sheets among names, in their order.
QStringList set_sheets_of(const std::vector<std::string>& sheet_names);
// The set sheets of the workbook at path; none when there is no path or it cannot be read.
QStringList existing_set_sheets(const std::filesystem::path& path);

// Which rows a fetch takes.
struct CandidateFilter {
  enum class Mode { WholeExam, ByType } mode = Mode::WholeExam;
  QString prefix;      // whole exam: the id (untrimmed) starts with this "YY-MM-고N"
  QString year;        // by type: the four-digit year ...
  QString grade_code;  // ... and "고N": the id is exactly YY-<2 digits>-고N-<digits>
  QString type;        // ... and column N equals this exactly
  bool takes(const xlsx::Row& row) const;
};

// One row of the candidate and chosen lists: the exam item id, the exam type and the rate text.
struct ListRow {
  QString id, type, rate;
  bool operator==(const ListRow&) const = default;
};

// What a fetch offers: the list rows in sheet order, the hover text of each id, and the ids that
// came again (the first row of an id wins).
struct CandidateSet {
  std::vector<ListRow> rows;
  std::map<QString, QString> hover;
  QStringList duplicates;
};
CandidateSet take_candidates(const std::vector<xlsx::Row>& sheet_rows, const CandidateFilter& filter);

// The text of the fetch's error box for a failed download of the year's workbook.
QString fetch_failure_text(DownloadFailure failure);

// A fetch: downloads the year's workbook and takes its candidates (blocks).
struct CandidateFetch {
  DownloadFailure failure = DownloadFailure::None;
  CandidateSet set;
  bool ok() const { return failure == DownloadFailure::None; }
};
CandidateFetch fetch_candidates(const BackendRoutes& routes, const QString& year, const CandidateFilter& filter);

// Stable sorts of the lists: by the id's text, or by the rate text's number ("%" dropped, a text
// that is no number counting as 0).
enum class SortKey { Id, Rate };
// The ascending order of the sorts.
bool sorts_before(const ListRow& a, const ListRow& b, SortKey key);
// The number of a rate text ("85%" -> 85; 0 for a text that is no number).
double rate_number(const QString& rate);
void sort_list_rows(std::vector<ListRow>& rows, SortKey key, bool ascending);

// The chosen questions, downloaded again one by one from their years' workbooks (blocks).
struct CollectedQuestion {
  QString id;       // the chosen id, trimmed
  xlsx::Row cells;  // the source row as it came, at least 8 cells
};
// A box the window shows after the downloads, in order.
struct Notice {
  QString title, text;
};
struct Collection {
  std::vector<CollectedQuestion> questions;
  std::vector<Notice> warnings;
};
// Ids that do not split into four parts, or whose year part is not two digits, are skipped
// silently. Each id costs one download of "20YY.xlsx". When `stop` becomes true (the window
// closed), no further download starts.
Collection collect_chosen(const BackendRoutes& routes, const QStringList& chosen_ids,
                          const std::atomic<bool>* stop = nullptr);

// Where an import writes: a new set sheet, or the named existing one.
struct ImportTarget {
  bool new_set = true;
  std::string sheet;  // existing set only
};
struct ImportOutcome {
  std::string sheet;       // the sheet written
  QStringList duplicates;  // ids the target already held (left out)
  int written = 0;
};
// Writes the questions into the workbook at path and saves it (atomically). Failures: Io when the
// file cannot be opened (message: "<path> 파일을 열 수 없습니다.") or saved, NotFound when the
// existing set is gone. On failure the file is as it was.
Result<ImportOutcome> import_questions(const std::filesystem::path& path, const ImportTarget& target,
                                       const std::vector<CollectedQuestion>& questions);

}  // namespace kestrin::intake
