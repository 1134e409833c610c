#pragma once
// The generation backend's workbook routes: the year list and yearly exam workbooks, the variant
// set list and variant set workbooks. Plain GETs without authorization, each with a time limit and
// a size limit. Server texts are checked before use: a year must be four digits, a month one or two
// digits, a grade one of the three; names are percent-encoded into the URL path. Downloaded
// workbooks are read from memory, read-only, under tight size bounds.
//
// Every call blocks; windows run them off the UI thread (shell/ui/async_task.hpp).
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin::intake {

struct BackendRoutes {
  std::string base_url;
  std::chrono::milliseconds timeout{30000};
  std::size_t max_list_bytes = 1u << 20;       // a list answer
  std::size_t max_workbook_bytes = 32u << 20;  // a workbook
};

// The routes of the app's settings (base_url).
BackendRoutes backend_routes();

bool valid_year(const QString& year);    // ^\d{4}$
bool valid_month(const QString& month);  // ^\d{1,2}$
// "1학년" -> "고1" and so on; nothing for any other text.
std::optional<QString> grade_code(const QString& grade);

// One path segment, every byte outside [A-Za-z0-9._~-] percent-encoded (a "/" too).
std::string encode_segment(const std::string& name);

// How a download failed, for the caller's own message. TooLarge: the answer's body passed the
// route's size limit, so it was not read (the log says so).
enum class DownloadFailure { None, NoAnswer, BadStatus, NotFound, BadJson, NotWorkbook, NoQueueSheet, TooLarge };

struct Download {
  DownloadFailure failure = DownloadFailure::None;
  std::string body;
  bool ok() const { return failure == DownloadFailure::None; }
};

// GET base_url + path (already encoded), within the limits. An answer over `max_bytes` fails as
// TooLarge and logs "●[오류] 응답이 너무 큽니다 ({path}, {max_bytes} 바이트 초과)" to "app".
Download fetch(const BackendRoutes& routes, const std::string& path, std::size_t max_bytes);

// "/list_excel_files": the valid years in the server's order; nullopt when the request failed
// (an answer without "years" is an empty list).
std::optional<QStringList> list_years(const BackendRoutes& routes);

// "/get_excel_file/<year>.xlsx" read as rows of its "대기열" sheet (values, every column).
struct SheetRows {
  DownloadFailure failure = DownloadFailure::None;
  std::vector<xlsx::Row> rows;
  bool ok() const { return failure == DownloadFailure::None; }
};
SheetRows fetch_yearly_queue(const BackendRoutes& routes, const QString& year);

// Reads the sheet "대기열" of workbook bytes, read-only, under the hostile-input bounds.
SheetRows read_queue_from_bytes(const std::string& bytes);

// The passage loader's error text for a failed download of the year's workbook.
QString passage_load_error_text(DownloadFailure failure);

// The text of a cell when it is a text cell, else nothing.
std::optional<QString> text_of(const xlsx::Row& row, int column);

// The month menu of a year and grade code: "3월", ... sorted by number; one empty entry when none.
QStringList month_list(const std::vector<xlsx::Row>& rows, const QString& year, const QString& grade_code);

// The exam's id prefix "YY-MM-고N" from the menus; nothing when the month is not all digits.
std::optional<QString> exam_prefix(const QString& year, const QString& month_text, const QString& grade_code);

// The passage loader's insertion: the exam's rows (A, B) below the last row whose A or B is not
// blank, ids already in the table (or earlier in the exam) listed as duplicates.
struct PassageInsert {
  QuestionRows rows;
  QStringList duplicates;
  int inserted = 0;
  int at = 0;  // where the inserted rows begin in `rows` (0-based); the rows from there on moved down
};
PassageInsert insert_exam_passages(const QuestionRows& table, const std::vector<xlsx::Row>& server_rows,
                                   const QString& prefix);

}  // namespace kestrin::intake

namespace kestrin::intake {

// The hostile-input bounds under which every downloaded workbook is opened.
xlsx::OpenLimits download_limits();

// One variant set the backend offers, its texts checked (a year of four digits, a month of one or
// two digits, a grade "1학년", "2학년" or "3학년").
struct VariantSetEntry {
  QString grade;
  QString year;
  QString month;
  bool operator==(const VariantSetEntry&) const = default;
};

// "/list_excel_files_kestrin": the valid entries in the server's order (invalid ones are never
// offered); nullopt when the request failed or the answer is no JSON object.
std::optional<std::vector<VariantSetEntry>> list_variant_sets(const BackendRoutes& routes);

// A variant set workbook's name: the year's last two characters, "-", the month text, "-g", the
// grade code's digit and ".xlsx" (2023, "3", 고1 -> "23-3-g1.xlsx"). Built from the texts as given,
// so an empty menu gives a name too (for the message that the server does not have it).
QString variant_set_file_name(const QString& year, const QString& month, const QString& grade_code);
// Whether a name is one that variant_set_file_name builds from valid texts ("23-3-g1.xlsx").
bool valid_variant_set_name(const QString& name);

// "/get_excel_file_kestrin/<name>": the workbook's bytes. A name that is not valid is never asked
// for: it fails as NotFound without a request.
Download fetch_variant_set(const BackendRoutes& routes, const QString& name);

}  // namespace kestrin::intake
