/*
 * Brings past exam questions from yearly sheets on a server into set sheets of a local workbook.
 * fetch_candidates reads one year and filters it into list rows with hover texts, which
 * sort_list_rows puts in order. For the ids chosen from such a list, collect_chosen fetches the
 * yearly sheets again and takes the full rows, and import_questions appends those to a new or
 * existing set, leaving out ids already there. Rows are read by zero-based column: 0 holds the id,
 * 7 the correct-answer rate and 13 the question type.
 */
#include "intake/past_exam_sets.hpp"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace kestrin::intake {

namespace {

// The number a text reads as, if any (surrounding blanks allowed, nothing else).
std::optional<double> number_in(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The rate may be stored as a number or as text that reads as one. A short row or another kind of
// cell gives nothing, and rate_text then falls back to the cell's text.
std::optional<double> rate_fraction(const xlsx::Row& row) {
  if (row.size() > 7) {
    const xlsx::Cell& h = row[7];
    if (h.kind == xlsx::CellKind::Number) return h.number;
    if (h.kind == xlsx::CellKind::Text) return number_in(QString::fromStdString(h.text));
  }
  return std::nullopt;
}

}  // namespace

const QStringList& exam_types() {
  static const QStringList types{QStringLiteral("목적"),
                                 QStringLiteral("심경"),
                                 QStringLiteral("주장"),
                                 QStringLiteral("함축의미"),
                                 QStringLiteral("요지"),
                                 QStringLiteral("주제"),
                                 QStringLiteral("제목"),
                                 QStringLiteral("어법"),
                                 QStringLiteral("어휘"),
                                 QStringLiteral("빈칸추론"),
                                 QStringLiteral("무관한 문장"),
                                 QStringLiteral("순서"),
                                 QStringLiteral("삽입"),
                                 QStringLiteral("요약"),
                                 QStringLiteral("장문독해1(41-42)"),
                                 QStringLiteral("장문독해2(43-45)")};
  return types;
}

// Rows differ in length, so a column beyond the end reads as empty. The callers rely on this and
// do not check sizes themselves.
QString cell_text(const xlsx::Row& row, int column) {
  if (column < 0 || column >= static_cast<int>(row.size())) return {};
  return QString::fromStdString(row[static_cast<size_t>(column)].text);
}

// A fraction is shown as a whole percentage: 0.853 becomes "85%". Text that is no number, such as
// "85%", is shown unchanged.
QString rate_text(const xlsx::Row& row) {
  if (const auto v = rate_fraction(row)) return QString::number(*v * 100, 'f', 0) + QLatin1Char('%');
  return cell_text(row, 7);
}

// The first label is left out when column 4 is empty; the other labels are written even without a
// value. The word list in column 6 has one entry a line, and blank lines are dropped before the
// entries are joined with " / ".
QString explanation_block(const xlsx::Row& row) {
  QString out;
  const QString e = cell_text(row, 4);
  if (!e.isEmpty()) out += QStringLiteral("[해설] ") + e + QLatin1Char('\n');
  QStringList words;
  for (const QString& line : cell_text(row, 6).split(QLatin1Char('\n'))) {
    const QString w = line.trimmed();
    if (!w.isEmpty()) words << w;
  }
  out += QStringLiteral("[해석] ") + cell_text(row, 5) + QLatin1Char('\n');
  out += QStringLiteral("[어휘] ") + words.join(QStringLiteral(" / ")) + QLatin1Char('\n');
  out += QStringLiteral("[정답률] ") + cell_text(row, 7) + QLatin1Char('\n');
  out += QStringLiteral("[선지 선택 비율] ①: ") + cell_text(row, 8) + QStringLiteral(" ②: ") + cell_text(row, 9) +
         QStringLiteral(" ③: ") + cell_text(row, 10) + QStringLiteral(" ④: ") + cell_text(row, 11) +
         QStringLiteral(" ⑤: ") + cell_text(row, 12);
  return out;
}

// import_questions cuts at the same " // " to get the id back from a stored key. Changing the
// separator in one place alone would stop duplicates from being found.
QString set_key(const QString& id, const xlsx::Row& row) {
  return id + QStringLiteral(" // ") + cell_text(row, 13) + QStringLiteral("_Normal");
}

QString hover_text(const xlsx::Row& row) {
  return cell_text(row, 2) + QStringLiteral("\n\n정답: ") + cell_text(row, 3) + QStringLiteral("\n정답률: ") +
         rate_text(row) + QStringLiteral("\n선지 선택 비율: ①: ") + cell_text(row, 8) + QStringLiteral(" ②: ") +
         cell_text(row, 9) + QStringLiteral(" ③: ") + cell_text(row, 10) + QStringLiteral(" ④: ") + cell_text(row, 11) +
         QStringLiteral(" ⑤: ") + cell_text(row, 12);
}

// Takes the lowest free number, so gaps are filled: with 1 and 3 in use, the result ends in 2.
std::string next_set_sheet_name(const std::vector<std::string>& sheet_names) {
  const std::set<std::string> used(sheet_names.begin(), sheet_names.end());
  for (int n = 1;; ++n) {
    std::string name = kSetSheetPrefix + std::to_string(n);
    if (!used.count(name)) return name;
  }
}

QStringList set_sheets_of(const std::vector<std::string>& sheet_names) {
  QStringList out;
  for (const auto& n : sheet_names)
    if (n.rfind(kSetSheetPrefix, 0) == 0) out << QString::fromStdString(n);
  return out;
}

// A workbook that cannot be opened looks the same to the caller as one without sets.
QStringList existing_set_sheets(const std::filesystem::path& path) {
  if (path.empty()) return {};
  xlsx::Workbook wb;
  if (!wb.open(path, xlsx::OpenMode::ReadOnly)) return {};
  return set_sheets_of(wb.sheet_names());
}

bool CandidateFilter::takes(const xlsx::Row& row) const {
  const QString id = cell_text(row, 0);
  // Every id starts with the empty text, so an empty prefix is turned away rather than letting the
  // whole sheet through.
  if (mode == Mode::WholeExam) return !prefix.isEmpty() && id.startsWith(prefix);
  if (!valid_year(year) || grade_code.isEmpty()) return false;
  // Year "2024" and a grade code "G" give a pattern that "24-06-G-18" fits: two digits of the
  // year, any two digits, the code, then a number to the end. The parts are escaped so that they
  // match literally.
  const QRegularExpression re(
      QStringLiteral("^%1-[0-9]{2}-%2-[0-9]+$")
          .arg(QRegularExpression::escape(year.right(2)), QRegularExpression::escape(grade_code)));
  return re.match(id).hasMatch() && cell_text(row, 13) == type;
}

CandidateSet take_candidates(const std::vector<xlsx::Row>& sheet_rows, const CandidateFilter& filter) {
  CandidateSet out;
  for (const auto& row : sheet_rows) {
    if (!filter.takes(row)) continue;
    const QString id = cell_text(row, 0);
    // hover doubles as the record of ids already taken, so the first row of an id is listed and
    // later ones are only reported.
    if (out.hover.count(id)) {
      out.duplicates << id;
      continue;
    }
    out.rows.push_back({id, cell_text(row, 13), rate_text(row)});
    out.hover[id] = hover_text(row);
  }
  return out;
}

QString fetch_failure_text(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::BadStatus:
    case DownloadFailure::NotFound:
      return QStringLiteral("서버에 접근할 수 없습니다.");
    case DownloadFailure::NoQueueSheet:
      return QStringLiteral("요청한 시트가 존재하지 않습니다.");
    default:
      return QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.");
  }
}

CandidateFetch fetch_candidates(const BackendRoutes& routes, const QString& year, const CandidateFilter& filter) {
  SheetRows rows = fetch_yearly_queue(routes, year);
  if (!rows.ok()) return {rows.failure, {}};
  return {DownloadFailure::None, take_candidates(rows.rows, filter)};
}

// "85%" gives 85. A rate that cannot be read counts as 0 and sorts together with the real zeros.
double rate_number(const QString& rate) {
  QString t = rate;
  t.remove(QLatin1Char('%'));
  return number_in(t).value_or(0.0);
}

bool sorts_before(const ListRow& a, const ListRow& b, SortKey key) {
  if (key == SortKey::Id) return a.id < b.id;
  return rate_number(a.rate) < rate_number(b.rate);
}

// Descending order swaps the arguments instead of negating the result: a negated "less" would be
// true for equal rows, which std::stable_sort does not allow. Rows with equal keys keep their
// order in both directions.
void sort_list_rows(std::vector<ListRow>& rows, SortKey key, bool ascending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
    return ascending ? sorts_before(a, b, key) : sorts_before(b, a, key);
  });
}

// Each chosen id costs one fetch of its year's sheet. A failed fetch or a missing row adds a
// warning and the loop goes on with the next id. stop is looked at before each id, so a fetch
// under way is finished, and what was gathered so far is returned.
Collection collect_chosen(const BackendRoutes& routes, const QStringList& chosen_ids, const std::atomic<bool>* stop) {
  static const QRegularExpression two_digits(QStringLiteral("^[0-9]{2}$"));
  Collection out;
  for (const QString& chosen : chosen_ids) {
    if (stop && *stop) break;
    const QString id = chosen.trimmed();
    const QStringList parts = id.split(QLatin1Char('-'));
    // The year part names a file on the server: anything but two digits is no id of ours.
    if (parts.size() < 4 || !two_digits.match(parts[0]).hasMatch()) continue;
    const QString year = QStringLiteral("20") + parts[0];
    const QString file = year + QStringLiteral(".xlsx");
    SheetRows rows = fetch_yearly_queue(routes, year);
    if (!rows.ok()) {
      QString text;
      switch (rows.failure) {
        case DownloadFailure::NotWorkbook:
        case DownloadFailure::BadJson:
        case DownloadFailure::TooLarge:
          text = file + QStringLiteral(" 파일을 읽는 중 오류가 발생했습니다.");
          break;
        case DownloadFailure::NoQueueSheet:
          text = file + QStringLiteral("에 '대기열' 시트가 없습니다.");
          break;
        default:
          text = file + QStringLiteral(" 파일을 서버에서 불러올 수 없습니다.");
      }
      out.warnings.push_back({QStringLiteral("오류"), text});
      continue;
    }
    // A later row of the same id replaces an earlier one.
    const xlsx::Row* found = nullptr;
    for (const auto& row : rows.rows)
      if (cell_text(row, 0).trimmed() == id) found = &row;
    if (!found) {
      out.warnings.push_back(
          {QStringLiteral("정보"), file + QStringLiteral("에서 ") + id + QStringLiteral(" 데이터를 찾지 못했습니다.")});
      continue;
    }
    // found points into this turn's rows, which are gone at the next id, so the cells are copied.
    CollectedQuestion c{id, *found};
    // Guarantees that columns 0 to 7 exist in a collected question, however short its sheet row
    // was.
    if (c.cells.size() < 8) c.cells.resize(8);
    out.questions.push_back(std::move(c));
  }
  return out;
}

// The one save comes last, so an error on the way returns before it. Duplicates are not an error:
// they are listed in the outcome and the remaining questions are still written.
Result<ImportOutcome> import_questions(const std::filesystem::path& path, const ImportTarget& target,
                                       const std::vector<CollectedQuestion>& questions) {
  const std::string shown = path.string();
  xlsx::Workbook wb;
  if (!wb.open(path, xlsx::OpenMode::Edit))
    return Result<ImportOutcome>::error(StatusCode::Io, shown + " 파일을 열 수 없습니다.");
  ImportOutcome out;
  // Ids the target sheet already holds. For a new set it starts empty, and then only repeats among
  // the questions themselves are caught.
  std::set<QString> present;
  if (target.new_set) {
    out.sheet = next_set_sheet_name(wb.sheet_names());
    if (xlsx::Status st = wb.add_sheet(out.sheet); !st)
      return Result<ImportOutcome>::error(StatusCode::Io, shown + " 파일에 시트를 추가할 수 없습니다: " + st.error);
  } else {
    out.sheet = target.sheet;
    if (!wb.has_sheet(out.sheet))
      return Result<ImportOutcome>::error(StatusCode::NotFound,
                                          "기존 세트가 없습니다. '새로운 세트 생성' 옵션을 선택하세요.");
    std::vector<xlsx::Row> rows;
    if (xlsx::Status st = wb.read_sheet(out.sheet, rows, {1, false}); !st)
      return Result<ImportOutcome>::error(StatusCode::Io, shown + " 파일을 열 수 없습니다.");
    for (const auto& row : rows) {
      QString a = cell_text(row, 0).trimmed();
      if (a.isEmpty()) continue;
      // Reduces a stored key to its id: "24-06-G-18 // 주제_Normal" becomes "24-06-G-18". A cell
      // without the separator counts as an id in full.
      const int cut = a.indexOf(QStringLiteral(" // "));
      if (cut >= 0) a = a.left(cut).trimmed();
      present.insert(a);
    }
  }
  std::vector<xlsx::Row> written;
  for (const CollectedQuestion& c : questions) {
    if (present.count(c.id)) {
      out.duplicates << c.id;
      continue;
    }
    // Recorded at once, so the same id later in this batch is a duplicate too.
    present.insert(c.id);
    xlsx::Row row = c.cells;
    // Columns 0 and 4 are assigned below and must exist.
    if (row.size() < 5) row.resize(5);
    row[0] = xlsx::Cell::make_text(set_key(c.id, c.cells).toStdString());
    // Built from c.cells, not from row, because the block reads the original column 4 that the
    // next step overwrites. The columns behind it stay as collected.
    const QString block = explanation_block(c.cells);
    row[4] = xlsx::Cell::make_text(block.toStdString());
    written.push_back(std::move(row));
  }
  out.written = static_cast<int>(written.size());
  if (!written.empty())
    if (xlsx::Status st = wb.append_rows(out.sheet, written); !st)
      return Result<ImportOutcome>::error(StatusCode::Io, shown + " 파일에 행을 쓸 수 없습니다: " + st.error);
  // Asks the workbook rather than the row count, since adding a new sheet changes it even when no
  // row was appended.
  if (wb.modified())
    if (xlsx::Status st = wb.save(); !st)
      return Result<ImportOutcome>::error(
          StatusCode::Io,
          shown + " 파일을 저장할 수 없습니다. 파일이 다른 프로그램에서 열려 있는지 확인하세요. (" + st.error + ")");
  return out;
}

}  // namespace kestrin::intake
