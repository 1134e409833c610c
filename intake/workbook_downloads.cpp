/*
 * Talks to the generation backend and holds the naming rules for its files and exam rows. Requests
 * go through fetch(), which reduces the outcome to a DownloadFailure and a body that the callers
 * parse as JSON or open as a workbook. Yearly files run from list_years() over
 * fetch_yearly_queue() to month_list(), exam_prefix() and insert_exam_passages(), which builds a
 * new table and leaves the given one alone. Variant sets run from list_variant_sets() over
 * variant_set_file_name() to fetch_variant_set(). Years, months and file names are checked for
 * their form before they enter a list or a request path.
 */
#include "intake/workbook_downloads.hpp"

#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include <atomic>
#include <unistd.h>

namespace kestrin::intake {

// Sets the base address only; the timeout and the size limits keep the defaults of BackendRoutes.
// Built anew on each call, so it carries the address the settings hold at that moment.
BackendRoutes backend_routes() {
  BackendRoutes r;
  r.base_url = app_env().settings.base_url;
  return r;
}

bool valid_year(const QString& year) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
  return re.match(year).hasMatch();
}

// Tests the form and not the range, so "3" and "03" both pass.
bool valid_month(const QString& month) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{1,2}$"));
  return re.match(month).hasMatch();
}

// Also serves as the validity test for grades: list_variant_sets() drops an entry for which this
// returns nothing.
std::optional<QString> grade_code(const QString& grade) {
  if (grade == QStringLiteral("1학년")) return QStringLiteral("고1");
  if (grade == QStringLiteral("2학년")) return QStringLiteral("고2");
  if (grade == QStringLiteral("3학년")) return QStringLiteral("고3");
  return std::nullopt;
}

// Works byte by byte on UTF-8: "고" becomes "%EA%B3%A0". A slash becomes "%2F", so the name stays
// one path segment.
std::string encode_segment(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Must be unsigned: a negative char is not allowed in isalnum(), and c >> 4 would give a
  // negative index into the digits.
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '~' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Download fetch(const BackendRoutes& routes, const std::string& path, std::size_t max_bytes) {
  HttpRequest req = HttpRequest::get(routes.base_url + path);
  // The first timeout is at most 10 seconds and never above the second: 30000 ms gives 10000 and
  // 30000, while 5000 ms gives 5000 twice.
  req.timeouts(std::min(routes.timeout, std::chrono::milliseconds(10000)), routes.timeout);
  req.max_body_bytes = max_bytes;
  HttpResponse res = http_send(req);
  // The order decides what is reported: a missing answer comes first, and an oversized body counts
  // as TooLarge whatever its status.
  if (!res.answered()) return {DownloadFailure::NoAnswer, {}};
  if (res.body_too_large) {
    app_logger().error("●[오류] 응답이 너무 큽니다 (" + path + ", " + std::to_string(max_bytes) + " 바이트 초과)");
    return {DownloadFailure::TooLarge, {}};
  }
  if (res.status == 404) return {DownloadFailure::NotFound, {}};
  // Any status but 200 is a failure, other success codes included, so a caller that sees None has
  // the body of a 200 answer.
  if (res.status != 200) return {DownloadFailure::BadStatus, {}};
  return {DownloadFailure::None, std::move(res.body)};
}

// Nothing means that the request or the JSON failed. An empty list means that the backend answered
// without a usable year.
std::optional<QStringList> list_years(const BackendRoutes& routes) {
  Download d = fetch(routes, "/list_excel_files", routes.max_list_bytes);
  if (!d.ok()) return std::nullopt;
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
  // tests.
  const auto j = nlohmann::json::parse(d.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  QStringList years;
  if (j.contains("years") && j["years"].is_array())
    for (const auto& y : j["years"])
      if (y.is_string() && valid_year(QString::fromStdString(y.get<std::string>())))
        years << QString::fromStdString(y.get<std::string>());
  return years;
}

SheetRows read_queue_from_bytes(const std::string& bytes) {
  // Downloaded bytes are untrusted: opened from memory, read-only, with tight bounds.
  xlsx::Workbook wb;
  xlsx::Status st = wb.open_bytes(bytes, xlsx::OpenMode::ReadOnly, download_limits());
  SheetRows out;
  // Each step runs only if the one before it succeeded. A sheet that exists but cannot be read
  // counts as NotWorkbook.
  if (!st) {
    out.failure = DownloadFailure::NotWorkbook;
  } else if (!wb.has_sheet(kQueueSheetName)) {
    out.failure = DownloadFailure::NoQueueSheet;
  } else if (!wb.read_sheet(kQueueSheetName, out.rows)) {
    out.failure = DownloadFailure::NotWorkbook;
  }
  return out;
}

SheetRows fetch_yearly_queue(const BackendRoutes& routes, const QString& year) {
  // A year of the wrong form is answered as NotFound without a request.
  if (!valid_year(year)) return {DownloadFailure::NotFound, {}};
  Download d = fetch(routes, "/get_excel_file/" + encode_segment((year + QStringLiteral(".xlsx")).toStdString()),
                     routes.max_workbook_bytes);
  if (!d.ok()) return {d.failure, {}};
  return read_queue_from_bytes(d.body);
}

// The default covers failures of the request itself: no answer, not found and other bad statuses.
QString passage_load_error_text(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::NoQueueSheet:
      return QStringLiteral("요청한 시트가 서버에 존재하지 않습니다. 관리자에게 문의하세요.");
    case DownloadFailure::NotWorkbook:
    case DownloadFailure::BadJson:
    case DownloadFailure::TooLarge:
      return QStringLiteral("엑셀 파일을 불러오는 중 오류가 발생했습니다. 관리자에게 문의하세요.");
    default:
      return QStringLiteral("서버에 접근할 수 없습니다. 관리자에게 문의하세요.");
  }
}

// Accepts text cells only. A number gives nothing here, whereas label_of() in the variant set code
// takes the text form of any kind.
std::optional<QString> text_of(const xlsx::Row& row, int column) {
  if (column >= static_cast<int>(row.size())) return std::nullopt;
  const xlsx::Cell& c = row[static_cast<size_t>(column)];
  if (c.kind != xlsx::CellKind::Text) return std::nullopt;
  return QString::fromStdString(c.text);
}

// Expects ids such as "23-03-고1-18": for the year "2023" and the grade "고1" this row gives "3월".
// The grade must be written as it is in the ids. The set of numbers removes repeats and sorts, and
// one empty entry stands for no months.
QStringList month_list(const std::vector<xlsx::Row>& rows, const QString& year, const QString& grade) {
  std::set<int> months;
  static const QRegularExpression two_digits(QStringLiteral("^[0-9]{2}$"));
  for (const auto& row : rows) {
    const auto a = text_of(row, 0);
    if (!a) continue;
    const QStringList parts = a->split(QLatin1Char('-'));
    if (parts.size() < 3 || parts[0] != year.right(2) || parts[2] != grade) continue;
    if (!two_digits.match(parts[1]).hasMatch()) continue;
    months.insert(parts[1].toInt());
  }
  QStringList out;
  for (int m : months) out << QString::number(m) + QStringLiteral("월");
  if (out.isEmpty()) out << QString();
  return out;
}

// Produces the start of the ids that insert_exam_passages() looks for: "2023", "3월" and "고1" give
// "23-03-고1". The month is padded to two digits because month_list() accepts ids of that form
// only.
std::optional<QString> exam_prefix(const QString& year, const QString& month_text, const QString& grade) {
  QString m = month_text;
  m.remove(QStringLiteral("월"));
  m = m.trimmed();
  if (!valid_month(m) || !valid_year(year)) return std::nullopt;
  return QStringLiteral("%1-%2-%3").arg(year.right(2), m.rightJustified(2, QLatin1Char('0')), grade);
}

PassageInsert insert_exam_passages(const QuestionRows& table, const std::vector<xlsx::Row>& server_rows,
                                   const QString& prefix) {
  PassageInsert out;
  out.rows = table;
  auto blank = [](const std::string& s) { return QString::fromStdString(s).trimmed().isEmpty(); };
  int point = 0;
  std::set<QString> known;
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    // Ends just below the last row with text in either of the first two columns, so blank rows at
    // the end stay below the inserted ones. With five rows and the last text in the third, the
    // point is 3.
    if (!blank(table[i][0]) || !blank(table[i][1])) point = i + 1;
    const QString id = QString::fromStdString(table[i][0]).trimmed();
    if (!id.isEmpty()) known.insert(id);
  }
  // Stored before the loop moves `point`, so it stays the index of the first inserted row.
  out.at = point;
  auto cell_text = [](const xlsx::Row& row, int column) {
    return column < static_cast<int>(row.size()) ? row[static_cast<size_t>(column)].text : std::string();
  };
  for (const auto& row : server_rows) {
    const QString a = QString::fromStdString(cell_text(row, 0));
    if (!a.startsWith(prefix)) continue;
    const QString id = a.trimmed();
    // Ids inserted below join `known`, so a repeat among the server rows counts as a duplicate
    // too. The list takes an id again for each repeat.
    if (known.count(id)) {
      out.duplicates << id;
      continue;
    }
    QuestionRow r{};
    r[0] = a.toStdString();
    r[1] = cell_text(row, 1);
    // Moving the point on after each insertion keeps the server's order; a fixed point would
    // reverse it.
    out.rows.insert(out.rows.begin() + point, r);
    ++point;
    ++out.inserted;
    known.insert(id);
  }
  return out;
}

}  // namespace kestrin::intake

namespace kestrin::intake {

// Bounds for workbooks that come from the backend: 32 MiB for the file, 128 MiB unpacked and 64
// MiB for one part. The unpacked sizes need their own limits because a small zip archive can
// expand to many times its size.
xlsx::OpenLimits download_limits() {
  xlsx::OpenLimits limits;
  limits.max_file_bytes = 32ull << 20;
  limits.max_total_uncompressed = 128ull << 20;
  limits.max_part_uncompressed = 64ull << 20;
  limits.max_entries = 2000;
  limits.max_cells_per_read = 1'000'000;
  return limits;
}

std::optional<std::vector<VariantSetEntry>> list_variant_sets(const BackendRoutes& routes) {
  Download d = fetch(routes, "/list_excel_files_kestrin", routes.max_list_bytes);
  if (!d.ok()) return std::nullopt;
  const auto j = nlohmann::json::parse(d.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  std::vector<VariantSetEntry> out;
  // An object without a "files" array counts as an empty list, not as a failure.
  if (!j.contains("files") || !j["files"].is_array()) return out;
  // A missing key or a value that is not a string becomes an empty text, which the checks below
  // refuse. A year given as the JSON number 2023 therefore drops its entry.
  auto text = [](const nlohmann::json& e, const char* key) {
    const auto it = e.find(key);
    return it != e.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  for (const auto& e : j["files"]) {
    if (!e.is_object()) continue;
    VariantSetEntry entry{text(e, "grade"), text(e, "year"), text(e, "month")};
    if (valid_year(entry.year) && valid_month(entry.month) && grade_code(entry.grade)) out.push_back(entry);
  }
  return out;
}

// Takes the grade as a code, because only the last character is used: "고1" gives "1", but "1학년"
// would give "년". The month goes in as it is, without padding.
QString variant_set_file_name(const QString& year, const QString& month, const QString& grade) {
  return year.right(2) + QLatin1Char('-') + month + QStringLiteral("-g") + grade.right(1) + QStringLiteral(".xlsx");
}

bool valid_variant_set_name(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{2}-[0-9]{1,2}-g[123]\\.xlsx$"));
  return re.match(name).hasMatch();
}

// The name is checked before the request, so one built from incomplete menus never reaches the
// network and shows as a file that was not found.
Download fetch_variant_set(const BackendRoutes& routes, const QString& name) {
  if (!valid_variant_set_name(name)) return {DownloadFailure::NotFound, {}};
  return fetch(routes, "/get_excel_file_kestrin/" + encode_segment(name.toStdString()), routes.max_workbook_bytes);
}

}  // namespace kestrin::intake
