/*
 * Turns the backend's list into menu texts, reads the items of a downloaded set, and prunes and
 * merges workbooks by label. The label is the key throughout: label_of() supplies it to the item
 * list, the prune and the duplicate check, so an item shown to the user is found again in the
 * file. For a merge, save_pruned_set() first writes the reduced set and
 * append_sheets_to_main_excel() then copies its rows. Workbooks are changed in memory and saved as
 * the last step, so an earlier error returns as a Status with the file unchanged.
 */
#include "intake/variant_sets.hpp"

#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "shell/core/question_types.hpp"

namespace kestrin::intake {

namespace fs = std::filesystem;

namespace {

// Translates a status of the xlsx layer into the program's own and puts `what` before its error
// text, as in "what: error". Codes without a case of their own become Internal.
Status from(const xlsx::Status& st, const std::string& what) {
  if (st) return Status::ok();
  StatusCode code = StatusCode::Internal;
  switch (st.code) {
    case xlsx::ErrorCode::Io:
      code = StatusCode::Io;
      break;
    case xlsx::ErrorCode::NotXlsx:
      code = StatusCode::Invalid;
      break;
    case xlsx::ErrorCode::TooLarge:
      code = StatusCode::TooLarge;
      break;
    case xlsx::ErrorCode::NoSuchSheet:
      code = StatusCode::NotFound;
      break;
    default:
      break;
  }
  return Status::error(code, what + ": " + st.error);
}

// The label of a row: the text form of its column-A cell; nothing when that cell is empty.
std::optional<std::string> label_of(const xlsx::Row& row) {
  // A row can have no cells at all, so its length is tested before row[0] is read. The text is not
  // trimmed: "18" and "18 " are two labels.
  if (row.empty() || row[0].empty()) return std::nullopt;
  return row[0].text;
}

// Converted to UTF-8 once, so that each row's cell text can be looked up directly.
std::set<std::string> label_set(const QStringList& labels) {
  std::set<std::string> out;
  for (const QString& l : labels) out.insert(l.toStdString());
  return out;
}

// The sheet of `workbook` named `name` without regard to case.
std::optional<std::string> sheet_named(const xlsx::Workbook& workbook, const std::string& name) {
  // Compared as QString so that case folding also covers letters outside ASCII. The result is the
  // workbook's own spelling, which the later reads and writes use: asking for "sheet1" can return
  // "Sheet1".
  const QString wanted = QString::fromStdString(name);
  for (const std::string& n : workbook.sheet_names())
    if (QString::fromStdString(n).compare(wanted, Qt::CaseInsensitive) == 0) return n;
  return std::nullopt;
}

}  // namespace

// Text order equals number order here because list_variant_sets() lets through four-digit years
// only; "2024" comes before "2023". The empty fallback entry gives the menu something to select.
QStringList variant_years(const std::vector<VariantSetEntry>& entries, const QString& grade) {
  std::set<QString, std::greater<>> years;
  for (const auto& e : entries)
    if (e.grade == grade) years.insert(e.year);
  QStringList out(years.begin(), years.end());
  if (out.isEmpty()) out << QString();
  return out;
}

// Sorted by number, since as text "10" would come before "9". Months are told apart by their text,
// so "3" and "03" are two entries, kept in list order by the stable sort, and each leads to its
// own file name.
QStringList variant_months(const std::vector<VariantSetEntry>& entries, const QString& year, const QString& grade) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  std::vector<QString> months;
  for (const auto& e : entries)
    if (e.year == year && e.grade == grade && digits.match(e.month).hasMatch() &&
        std::find(months.begin(), months.end(), e.month) == months.end())
      months.push_back(e.month);
  std::stable_sort(months.begin(), months.end(),
                   [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
  QStringList out;
  for (const QString& m : months) out << m + QStringLiteral("월");
  return out;
}

// Uses nothing but its argument, which lets the fetch run it in the worker. Bytes that exceed
// download_limits() or fail to open are reported as NotWorkbook.
VariantItems read_variant_items(const std::string& bytes) {
  VariantItems out;
  xlsx::Workbook wb;
  if (!wb.open_bytes(bytes, xlsx::OpenMode::ReadOnly, download_limits())) {
    out.failure = DownloadFailure::NotWorkbook;
    return out;
  }
  if (!wb.has_sheet(kQueueSheetName)) {
    out.failure = DownloadFailure::NoQueueSheet;
    return out;
  }
  std::vector<xlsx::Row> rows;
  if (!wb.read_sheet(kQueueSheetName, rows)) {
    out.failure = DownloadFailure::NotWorkbook;
    return out;
  }
  for (const auto& row : rows) {
    const auto label = label_of(row);
    if (!label) continue;
    // A row may end after column A, so the passage is read only if a second cell exists.
    out.items.push_back(
        {QString::fromStdString(*label), row.size() > 1 ? QString::fromStdString(row[1].text) : QString()});
  }
  return out;
}

// NotFound and BadStatus share the text that names the file. The default covers the rest, among
// them no answer, too large and not a workbook.
QString variant_fetch_error_text(DownloadFailure failure, const QString& file_name) {
  switch (failure) {
    case DownloadFailure::NotFound:
    case DownloadFailure::BadStatus:
      return QStringLiteral("서버에서 ") + file_name + QStringLiteral(" 파일을 찾을 수 없습니다.");
    case DownloadFailure::NoQueueSheet:
      return file_name + QStringLiteral("에 '대기열' 시트가 없습니다.");
    default:
      return QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.");
  }
}

// Makes no exception for heading rows: one stays only if its column-A text is among the labels. A
// sheet that loses all its rows remains in the workbook.
Status prune_to_labels(xlsx::Workbook& workbook, const std::set<std::string>& labels) {
  for (const std::string& sheet : workbook.sheet_names()) {
    std::vector<xlsx::Row> rows;
    if (Status st = from(workbook.read_sheet(sheet, rows), "시트 '" + sheet + "'를 읽지 못했습니다"); !st) return st;
    auto unwanted = [&](int i) {
      const auto label = label_of(rows[static_cast<size_t>(i)]);
      return !label || !labels.count(*label);
    };
    // From the last row up, one deletion for each run of adjacent unwanted rows.
    for (int end = static_cast<int>(rows.size()); end > 0;) {
      if (!unwanted(end - 1)) {
        --end;
        continue;
      }
      int begin = end - 1;
      while (begin > 0 && unwanted(begin - 1)) --begin;
      // delete_rows() takes a first row counted from 1 and a number of rows. With five rows of
      // which 2, 3 and 5 are unwanted, the calls are (5, 1) and then (2, 2). Going upwards keeps
      // the positions in `rows`, which is read once, valid for the rows still to be checked.
      if (Status st = from(workbook.delete_rows(sheet, begin + 1, end - begin), "행을 지우지 못했습니다"); !st)
        return st;
      end = begin;
    }
  }
  return Status::ok();
}

// An error while opening or pruning returns before save(), so the file keeps its content.
Status delete_unwanted_rows_in_local_file(const fs::path& file, const QStringList& labels) {
  xlsx::Workbook wb;
  if (Status st = from(wb.open(file, xlsx::OpenMode::Edit, download_limits()), "파일을 열 수 없습니다"); !st) return st;
  if (Status st = prune_to_labels(wb, label_set(labels)); !st) return st;
  return from(wb.save(), "파일을 저장하지 못했습니다");
}

Status save_pruned_set(const std::string& bytes, const fs::path& target, const QStringList& labels) {
  // Pruned in memory and saved through a temp file beside the target: a damaged download or a
  // failed save leaves whatever was at the target untouched.
  xlsx::Workbook wb;
  if (Status st = from(wb.open_bytes(bytes, xlsx::OpenMode::Edit, download_limits()), "받은 파일을 읽을 수 없습니다");
      !st)
    return st;
  if (Status st = prune_to_labels(wb, label_set(labels)); !st) return st;
  return from(wb.save_as(target), "파일을 저장하지 못했습니다");
}

// Works on two open workbooks: `from_set` is only read, while `into` collects all changes and is
// saved once at the end. The download limits are passed for the set alone.
Result<MergeOutcome> append_sheets_to_main_excel(const fs::path& source, const fs::path& target) {
  xlsx::Workbook from_set, into;
  if (Status st =
          from(from_set.open(source, xlsx::OpenMode::ReadOnly, download_limits()), "세트 파일을 열 수 없습니다");
      !st)
    return st;
  if (Status st = from(into.open(target), "파일을 열 수 없습니다"); !st) return st;
  MergeOutcome out;

  // Rows go below the last row that holds a cell, also a row of empty cells (unlike the xlsx layer's
  // append_rows, which goes below the last value). `rows_before`: the sheet's row count when the
  // caller has already read it.
  auto append = [&](const std::string& sheet, const std::vector<xlsx::Row>& rows,
                    std::optional<std::size_t> rows_before = std::nullopt) -> Status {
    if (rows.empty()) return Status::ok();
    if (!rows_before) {
      std::vector<xlsx::Row> existing;
      if (Status st = from(into.read_sheet(sheet, existing), "시트 '" + sheet + "'를 읽지 못했습니다"); !st) return st;
      rows_before = existing.size();
    }
    xlsx::WriteArea area;
    // Sheet rows count from 1: with 10 rows present, writing starts at row 11.
    area.first_row = static_cast<int>(*rows_before) + 1;
    return from(into.write_rows(sheet, rows, area), "시트 '" + sheet + "'에 쓰지 못했습니다");
  };
  // The sheet is created even when the set's sheet has no rows.
  auto add_with = [&](const std::string& sheet, const std::vector<xlsx::Row>& rows) -> Status {
    if (Status st = from(into.add_sheet(sheet), "시트 '" + sheet + "'를 만들지 못했습니다"); !st) return st;
    out.added_sheets.push_back(sheet);
    if (rows.empty()) return Status::ok();
    return from(into.write_rows(sheet, rows), "시트 '" + sheet + "'에 쓰지 못했습니다");
  };

  for (const std::string& sheet : from_set.sheet_names()) {
    std::vector<xlsx::Row> rows;
    if (Status st = from(from_set.read_sheet(sheet, rows), "세트의 시트 '" + sheet + "'를 읽지 못했습니다"); !st)
      return st;
    // Looked up in `into` for each sheet in turn, so sheets added earlier in this loop are found
    // as well.
    const auto existing = sheet_named(into, sheet);
    if (sheet != kQueueSheetName) {
      if (Status st = existing ? append(*existing, rows) : add_with(sheet, rows); !st) return st;
      continue;
    }
    if (!existing) {
      if (Status st = add_with(sheet, rows); !st) return st;
      continue;
    }
    // Read once for two uses: the known labels, and the row count that append() would otherwise
    // have to read again.
    std::vector<xlsx::Row> queue;
    if (Status st = from(into.read_sheet(*existing, queue), "대기열 시트를 읽지 못했습니다"); !st) return st;
    std::set<std::string> known;
    for (const auto& r : queue)
      if (auto l = label_of(r)) known.insert(*l);
    std::vector<xlsx::Row> fresh;
    for (const auto& r : rows) {
      const auto l = label_of(r);
      if (!l) continue;
      // Labels join `known` as they are taken, so a label repeated within the set is a duplicate
      // too. With "18" in the queue and the set rows "18", "19", "19", one row "19" is appended
      // and the duplicates are "18" and "19".
      if (known.insert(*l).second) {
        fresh.push_back(r);
      } else if (const QString d = QString::fromStdString(*l); !out.duplicates.contains(d)) {
        out.duplicates << d;
      }
    }
    if (Status st = append(*existing, fresh, queue.size()); !st) return st;
  }
  // The only write to the target, reached after every sheet has gone through.
  if (Status st = from(into.save(), "파일을 저장하지 못했습니다"); !st) return st;
  return out;
}

// The character test comes first, and the finished path is then checked again: it must be a direct
// child of the folder and its last part must equal the name. Joining "x" to the folder yields a
// parent in the same form, also when the folder path ends in a slash.
std::optional<fs::path> kept_copy_path(const fs::path& app_data_dir, const QString& name) {
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return std::nullopt;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
      return std::nullopt;
  const fs::path file = app_data_dir / fs::path(name.toStdString());
  if (file.parent_path() != (app_data_dir / "x").parent_path() || file.filename() != fs::path(name.toStdString()))
    return std::nullopt;
  return file;
}

// equivalent() asks the file system and so recognises hard links, but both files must exist. For a
// target not yet written, or when that query fails, the resolved absolute paths are compared
// instead.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return ca == cb;
}

}  // namespace kestrin::intake
