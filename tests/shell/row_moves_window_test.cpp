// The table's moves, sorts, deletes and inserts in the main window, each against LibreOffice's own
// operation on a copy of the same file (its cut and insert of the row, its sort, its row delete and
// insert): LibreOffice computes every formula of both results, and the two agree on every sheet;
// the sheet's features and charts stand where LibreOffice puts them; Control-Z gives the file back.
// With KESTRIN_SCREENSHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb), the window after each
// move, sort and delete is saved for review.
#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <QTest>

#include "office_rows.hpp"
#include "office_slot.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "table_drop.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRwSheet = "빈칸추론_Normal";

// The type sheet P-1..P-8 (H: 10, 20, ... 80; row 3 is 48 points high, row 6 30): formulas in G
// reading other rows (G2 =H3+H4, G5 =SUM(H1:H4), G8 =H1*2), a two-row merge Z5:Z6, a validation on
// B4 whose bounds D1 and E1 lie above its row, a chart over H1:H5, the print area A1:E8; on Other
// formulas into the sheet (=SUM(H2:H5), =H3, =H6*10) and the name Third over $H$3, read by
// Other!A4.
const char* kRwBook = R"py(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["P-1", "queue passage"])
ws = wb.create_sheet(sys.argv[2])
for r in range(1, 9):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 2, "지문 %d" % r)
    ws.cell(r, 4, r)
    ws.cell(r, 5, r * 100)
    ws.cell(r, 8, r * 10)
ws["G2"], ws["G5"], ws["G8"] = "=H3+H4", "=SUM(H1:H4)", "=H1*2"
ws.row_dimensions[3].height = 48
ws.row_dimensions[6].height = 30
ws.merge_cells("Z5:Z6")
dv = DataValidation(type="whole", operator="between", formula1="D1", formula2="E1")
dv.add("B4")
ws.add_data_validation(dv)
chart = BarChart()
chart.add_data(Reference(ws, min_col=8, min_row=1, max_row=5))
ws.add_chart(chart, "AB2")
ws.print_area = "A1:E8"
other = wb.create_sheet("Other")
other["A1"], other["A2"], other["A3"], other["A4"] = "=SUM('%s'!H2:H5)" % sys.argv[2], "='%s'!H3" % sys.argv[2], "='%s'!H6*10" % sys.argv[2], "=Third"
wb.defined_names.append(DefinedName("Third", attr_text="'%s'!$H$3" % sys.argv[2]))
wb.save(sys.argv[1])
)py";

// The cells of the type sheet and of Other as LibreOffice computes them (csv), per file, all in
// one run that writes each sheet of each file apart ("<file>-<sheet>.csv").
std::vector<std::map<std::string, std::string>> rw_computed(const std::vector<fs::path>& files, const fs::path& dir) {
  const std::string sheets[] = {kRwSheet, "Other"};
  auto csvs = [&](const fs::path& file) {
    std::vector<fs::path> out;
    for (const std::string& sheet : sheets) out.push_back(dir / (file.stem().string() + "-" + sheet + ".csv"));
    return out;
  };
  const test::CommandResult run = test::libreoffice_convert_all(
      files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", dir, csvs);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::map<std::string, std::string>> out;
  for (const fs::path& file : files) {
    out.emplace_back();
    const auto made = csvs(file);
    for (std::size_t i = 0; i < std::size(sheets); ++i) out.back()[sheets[i]] = test::read_or_missing(made[i]);
  }
  return out;
}

}  // namespace

class RowMovesWindowTest : public test::MainWindowFixture {
 protected:
  // The main window shown at the size the screenshots take; whether it came on the screen.
  bool show_main_window() {
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    return QTest::qWaitForWindowExposed(root.get());
  }
  // Control-Z pressed in the table of the active window, as a teacher presses it; false when the
  // window did not become active.
  bool press_undo_in_table() {
    root->activateWindow();
    if (!QTest::qWaitForWindowActive(root.get())) return false;
    frame->treeview()->setFocus();
    QTest::keySequence(frame->treeview(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCoreApplication::processEvents();
    return true;
  }
  void shot(const std::string& name) {
    const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR");
    if (!dir) return;
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    root->grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name));
  }
};

// 위로 이동, 아래로 이동, a drag, 오름차순 정렬 and 행 삭제, each in the shown window: every formula
// of both sheets computes what it computes after LibreOffice's own operation, and every feature
// openpyxl reads (the validation, the merge, the print area, the name, the chart's series, the
// rows' heights, the formulas as written) stands where LibreOffice puts it, but where LibreOffice
// copies the chart anchored in a moved row (its sheet then holds the chart twice; ours moves it).
// Control-Z pressed in the table then gives back the file as it was: the same features and the
// same computed cells as before the change. 내림차순 정렬, which would swap the rows of the merge
// Z5:Z6, is refused as LibreOffice's own sort refuses it, and leaves the file as it was.
TEST_F(RowMovesWindowTest, MovesAndSortsComputeWhatLibreOfficesOwnOperationsGive) {
  if (auto missing = test::office_rows_missing()) GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  using Op = test::OfficeRowJob::Op;
  using nlohmann::json;
  struct Case {
    const char* what;
    int select;
    std::function<void(MainFrame&)> ours;
    test::OfficeRowJob theirs;  // in and out are filled in
    bool chart_twice = false;  // LibreOffice copies the chart anchored in the moved row 2
    // Refused, as LibreOffice's own sort refuses a range holding a merge over several rows (the
    // merge Z5:Z6, whose rows the sort would swap): a box says why and the file stays as it was.
    const char* refused = nullptr;
  };
  auto drag_onto = [](int target) { return [target](MainFrame& f) { test::drop_selection_onto(f, target); }; };
  const Case cases[] = {
      {"위로 이동 of P-3", 2, [](MainFrame& f) { f.move_row_up(); }, {{}, {}, kRwSheet, Op::Move, 3, 1, false, 2}},
      {"아래로 이동 of P-2", 1, [](MainFrame& f) { f.move_row_down(); }, {{}, {}, kRwSheet, Op::Move, 2, 1, false, 4},
       true},
      {"P-2 dragged below P-7", 1, drag_onto(6), {{}, {}, kRwSheet, Op::Move, 2, 1, false, 8}, true},
      {"오름차순 정렬", -1, [](MainFrame& f) { f.sort_ascend(); }, {{}, {}, kRwSheet, Op::Sort, 1, 8, false}},
      {"내림차순 정렬", -1, [](MainFrame& f) { f.sort_descend(); }, {{}, {}, kRwSheet, Op::Sort, 1, 8, true}, false,
       "병합된 셀 Z5:Z6의 행은 정렬할 수 없습니다"},
      {"행 삭제 of P-3", 2, [](MainFrame& f) { f.delete_row(); }, {{}, {}, kRwSheet, Op::Delete, 3, 1}},
  };
  std::vector<test::OfficeRowJob> office;
  std::vector<fs::path> ours;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path book = home / ("rw" + std::to_string(i) + ".xlsx");
    auto r = test::run_python(kRwBook, {book.string(), kRwSheet});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    test::OfficeRowJob job = cases[i].theirs;
    job.in = book;
    job.out = home / ("office" + std::to_string(i) + ".xlsx");
    office.push_back(job);
    ours.push_back(book);
  }
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  // Every copy is the same book: what it holds before any change.
  const json features_before = xlsx::testing::row_features(ours[0], kRwSheet);
  const fs::path before = home / "before.xlsx";
  fs::copy_file(ours[0], before);
  ASSERT_TRUE(show_main_window());
  // Each case in the window: the change, a copy of the file it left, then Control-Z, which gives
  // back the table and every feature at once; what the files compute is checked below.
  std::vector<fs::path> changed;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    frame->load_file(QString::fromStdString(ours[i].string()));
    frame->undo_manager().clear();
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(kRwSheet)));
    frame->on_sheet_select(QString::fromUtf8(kRwSheet));
    ASSERT_EQ(frame->get_sheetname().toStdString(), kRwSheet);
    ASSERT_EQ(frame->table_rows().at(0).at(0), "P-1");
    const auto rows_before = frame->table_rows();
    if (c.select >= 0) frame->select_rows({c.select}, c.select);
    boxes.clear();
    c.ours(*frame);
    shot("row_moves_" + std::to_string(i) + ".png");
    changed.push_back(home / ("changed" + std::to_string(i) + ".xlsx"));
    fs::copy_file(ours[i], changed.back());
    if (c.refused) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes.front().text.toStdString().find(c.refused), std::string::npos) << boxes.front().text.toStdString();
      EXPECT_EQ(frame->table_rows(), rows_before);
      EXPECT_EQ(xlsx::testing::row_features(ours[i], kRwSheet), features_before);
      continue;
    }

    json my_features = xlsx::testing::row_features(ours[i], kRwSheet);
    json their_features = xlsx::testing::row_features(office[i].out, kRwSheet);
    ASSERT_FALSE(my_features.is_null() || their_features.is_null());
    if (c.chart_twice) {
      ASSERT_EQ(their_features["charts"][kRwSheet].size(), 2u) << their_features["charts"];
      their_features["charts"][kRwSheet].erase(1);
    }
    EXPECT_EQ(my_features, their_features);

    ASSERT_TRUE(press_undo_in_table());
    EXPECT_EQ(frame->table_rows(), rows_before) << "Control-Z";
    EXPECT_EQ(xlsx::testing::row_features(ours[i], kRwSheet), features_before) << "Control-Z";
  }
  // What every file computes, by one office: ours after each change, LibreOffice's, ours after
  // Control-Z, and the book before any change.
  std::vector<fs::path> files = changed;
  for (const test::OfficeRowJob& job : office) files.push_back(job.out);
  files.insert(files.end(), ours.begin(), ours.end());
  files.push_back(before);
  const auto computed = rw_computed(files, home / "csv");
  const std::size_t n = std::size(cases);
  const auto& computed_before = computed[3 * n];
  for (const auto& [sheet, cells] : computed_before) ASSERT_NE(cells, "<missing>") << sheet;
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto& mine = computed[i];
    const auto& theirs = cases[i].refused ? computed_before : computed[n + i];
    for (const auto& [sheet, cells] : theirs) {
      ASSERT_NE(cells, "<missing>") << sheet;
      EXPECT_EQ(mine.at(sheet), cells) << sheet;
    }
    EXPECT_EQ(computed[2 * n + i], computed_before) << "Control-Z";
  }
}

namespace {

// A type sheet as a spreadsheet program writes it: every row carries the height it was laid out
// with, fitted to its cells (no customHeight), P-3's wrapped passage three lines (48 points); P-6
// is 30 points high by hand. Two charts move with their first cell without resizing, as both
// spreadsheet programs write a chart so anchored: one over rows 2-9 (its bottom a little into P-9)
// and one of a fixed size from row 2.
const char* kRwChartBook = R"py(
import io, re, sys, zipfile, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, TwoCellAnchor
from openpyxl.styles import Alignment
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["P-1", "queue passage"])
ws = wb.create_sheet(sys.argv[2])
for r in range(1, 13):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 2, "지문 %d" % r).alignment = Alignment(wrap_text=True)
    ws.cell(r, 8, r * 10)
    ws.row_dimensions[r].height = 15
ws["B3"] = "첫 줄\n둘째 줄\n셋째 줄"
ws.row_dimensions[3].height = 48
ws.row_dimensions[6].height = 30
for at in ("cells", "size"):
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=8, min_row=1, max_row=9))
    if at == "cells":
        anchor = TwoCellAnchor(editAs="oneCell")
        anchor._from = AnchorMarker(col=12, row=1)
        anchor.to = AnchorMarker(col=18, row=8, rowOff=60000)
        chart.anchor = anchor
        ws.add_chart(chart)
    else:
        ws.add_chart(chart, "U2")
buf = io.BytesIO()
wb.save(buf)
src, out = zipfile.ZipFile(buf), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item)
    if item.filename == "xl/worksheets/sheet2.xml":
        text = data.decode()
        text = re.sub(r'(<row r="(\d+)"[^>]*?) customHeight="1"', lambda m: m.group(1) if m.group(2) != "6" else m.group(0), text)
        data = text.encode()
    out.writestr(item, data)
out.close()
)py";

// Where each chart of the sheet stands in its rows, as the saved file lays the sheet out: its top
// and bottom edges as row positions (row 1's top is 0, a point halfway down row 3 is 2.5), and the
// rows of 20 points or more. A row's height is its ht (LibreOffice writes every row's), else the
// sheet's standard one.
const char* kRwChartRead = R"py(
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sheet = z.read("xl/worksheets/sheet2.xml").decode()
m = re.search(r'<sheetFormatPr[^>]*defaultRowHeight="([\d.]+)"', sheet)
standard = float(m.group(1)) if m else 15.0
heights = {}
for attrs in re.findall(r"<row ([^>]*)>", sheet):
    r = int(re.search(r'\br="(\d+)"', attrs).group(1)) - 1
    ht = re.search(r'\bht="([\d.]+)"', attrs)
    heights[r] = 0.0 if re.search(r'\bhidden="(1|true)"', attrs) else float(ht.group(1)) if ht else standard
height = lambda r: heights.get(r, standard)
def top(row):
    return sum(height(r) for r in range(row))
def in_rows(points):
    r = 0
    while top(r + 1) <= points:
        r += 1
    return round(r + (points - top(r)) / height(r), 2)
charts = []
for name in sorted(n for n in z.namelist() if re.match(r"xl/drawings/drawing\d+\.xml$", n)):
    for kind, body in re.findall(r"<(?:xdr:)?(twoCellAnchor|oneCellAnchor)[^>]*>(.*?)</(?:xdr:)?\1>", z.read(name).decode(), re.S):
        ends = {e: (int(r), int(off)) for e, r, off in re.findall(
            r"<(?:xdr:)?(from|to)>.*?<(?:xdr:)?row>(\d+)</(?:xdr:)?row><(?:xdr:)?rowOff>(-?\d+)</", body, re.S)}
        upper = top(ends["from"][0]) + ends["from"][1] / 12700
        if "to" in ends:
            lower = top(ends["to"][0]) + ends["to"][1] / 12700
        else:
            lower = upper + int(re.search(r'<(?:xdr:)?ext cx="\d+" cy="(\d+)"', body).group(1)) / 12700
        charts.append([in_rows(upper), in_rows(lower)])
print(json.dumps({"charts": sorted(charts),
                  "row_heights": {str(r + 1): round(h) for r, h in sorted(heights.items()) if h >= 20}}))
)py";

}  // namespace

// 행 삽입 (아래) inside the rows of a chart that moves with its first cell without resizing, at
// the row its bottom lies in and just below it: the chart keeps its height and stands over the
// rows LibreOffice's own insert of a row there leaves it over, the blank row being as high as
// LibreOffice makes it: as the row above only when that height is the row's own (P-6), the
// standard height below a row whose height was fitted to its cells (P-3's three lines).
TEST_F(RowMovesWindowTest, InsertBelowInsideAChartsRowsLeavesItOverTheRowsLibreOfficeLeavesItOver) {
  if (auto missing = test::office_rows_missing()) GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  struct Case {
    const char* what;
    int select;  // from 0; the blank row comes before row select + 2
  };
  const Case cases[] = {
      {"below P-3, a row of three fitted lines", 2},
      {"below P-6, 30 points by hand", 5},
      {"below P-8: at P-9, the row the chart's bottom lies in", 7},
      {"below P-9, just below the chart", 8},
  };
  std::vector<test::OfficeRowJob> office;
  std::vector<fs::path> ours;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path book = home / ("chart" + std::to_string(i) + ".xlsx");
    auto r = test::run_python(kRwChartBook, {book.string(), kRwSheet});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    office.push_back({book, home / ("office-chart" + std::to_string(i) + ".xlsx"), kRwSheet, test::OfficeRowJob::Op::Insert,
                      cases[i].select + 2, 1});
    ours.push_back(book);
  }
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  auto read = [](const fs::path& file) {
    const auto r = test::run_python(kRwChartRead, {file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    frame->load_file(QString::fromStdString(ours[i].string()));
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(kRwSheet)));
    frame->on_sheet_select(QString::fromUtf8(kRwSheet));
    ASSERT_EQ(frame->get_sheetname().toStdString(), kRwSheet);
    frame->select_rows({cases[i].select}, cases[i].select);
    frame->insert_row_below();
    ASSERT_EQ(frame->table_rows().at(static_cast<std::size_t>(cases[i].select) + 1).at(0), "");
    const nlohmann::json mine = read(ours[i]), theirs = read(office[i].out);
    ASSERT_FALSE(mine.is_null() || theirs.is_null());
    EXPECT_EQ(mine["row_heights"], theirs["row_heights"]);
    // LibreOffice's blank row is 13.8 points, the file's standard 15: a tenth of a row apart.
    ASSERT_EQ(mine["charts"].size(), theirs["charts"].size());
    for (std::size_t c = 0; c < theirs["charts"].size(); ++c)
      for (std::size_t end = 0; end < 2; ++end)
        EXPECT_NEAR(mine["charts"][c][end].get<double>(), theirs["charts"][c][end].get<double>(), 0.2)
            << "chart " << c << (end ? " bottom" : " top") << ": " << mine["charts"] << " vs " << theirs["charts"];
  }
}

namespace {

// What a holder of the queue sheet's rows says after a change, as the saved file holds it (ours
// or LibreOffice's): the chart's series (quotes dropped), the pivot cache's source, the first cell
// of the pivot table's place (LibreOffice lays the table out anew below it), the data table's cells
// and input cell (ours: its <f t="dataTable" ref r1>; LibreOffice's: the cells it writes as
// TABLE(...), and their input), the array formulas (range and text), the merges and column A.
const char* kRwHoldersRead = R"py(
import json, re, sys, zipfile
import openpyxl
from openpyxl.utils import get_column_letter, range_boundaries
z = zipfile.ZipFile(sys.argv[1])
sheet = z.read("xl/worksheets/sheet1.xml").decode()
cells = re.findall(r'<c r="([A-Z]+\d+)"[^>]*?(?:/>|>(.*?)</c>)', sheet, re.S)
arrays, table = [], []
for ref, body in cells:
    m = re.search(r'<f([^>]*)(?:/>|>(.*?)</f>)', body or "", re.S)
    if not m:
        continue
    attrs, text = m.group(1), m.group(2) or ""
    kind = re.search(r'\bt="(\w+)"', attrs)
    if kind and kind.group(1) == "array":
        # LibreOffice writes a one-cell array's range as F1:F1
        span = re.search(r'\bref="([^"]+)"', attrs).group(1).split(":")
        arrays.append([":".join(sorted(set(span), key=span.index)), text])
    elif kind and kind.group(1) == "dataTable":
        table = [re.search(r'\bref="([^"]+)"', attrs).group(1), re.search(r'\br1="([^"]+)"', attrs).group(1)]
    elif text.startswith("TABLE(") or text.startswith("MULTIPLE.OPERATIONS("):
        table.append([ref, text.split(",")[1].replace("$", "")])
if table and isinstance(table[0], list):
    bounds = [range_boundaries(ref) for ref, _ in table]
    first = "%s%d" % (get_column_letter(min(b[0] for b in bounds)), min(b[1] for b in bounds))
    last = "%s%d" % (get_column_letter(max(b[2] for b in bounds)), max(b[3] for b in bounds))
    table = [first + ":" + last, table[0][1]]
def attr(pattern, names):
    for name in sorted(n for n in z.namelist() if re.match(names, n)):
        m = re.search(pattern, z.read(name).decode())
        if m:
            return m.group(1)
    return None
series = sorted(f.replace("'", "") for name in z.namelist() if re.match(r"xl/charts/chart\d+\.xml$", name)
                for f in re.findall(r"<(?:c:)?f>([^<]*)</(?:c:)?f>", z.read(name).decode()))
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({
    "series": series,
    "pivot_source": attr(r'<(?:\w+:)?worksheetSource[^>]*\bref="([^"]+)"', r"xl/pivotCache/pivotCacheDefinition\d+\.xml$"),
    "pivot_at": (attr(r'<(?:\w+:)?location[^>]*\bref="([^"]+)"', r"xl/pivotTables/pivotTable\d+\.xml$") or ":").split(":")[0],
    "data_table": table,
    "arrays": sorted(arrays),
    "merges": sorted(str(m) for m in ws.merged_cells.ranges),
    "column_a": [ws.cell(r, 1).value for r in range(1, 10)],
}, ensure_ascii=False))
)py";

nlohmann::json rw_holders(const fs::path& file) {
  const auto r = test::run_python(kRwHoldersRead, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// Columns A-J of the queue sheet as LibreOffice computes them, per file, in one run (the pivot
// table and the data table, which LibreOffice lays out and computes anew, stand right of them).
std::vector<std::string> rw_queue_computed(const std::vector<fs::path>& files, const fs::path& dir) {
  auto csv = [&](const fs::path& file) { return dir / (file.stem().string() + "-대기열.csv"); };
  const test::CommandResult run = test::libreoffice_convert_all(
      files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", dir,
      [&](const fs::path& file) { return std::vector<fs::path>{csv(file)}; });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> out;
  for (const fs::path& file : files) {
    std::istringstream text(test::read_or_missing(csv(file)));
    std::string line, cut;
    for (int row = 0; std::getline(text, line) && row < 9; ++row) {
      std::size_t at = 0;
      for (int comma = 0; comma < 10 && at != std::string::npos; ++comma) at = line.find(',', at + (comma ? 1 : 0));
      cut += line.substr(0, at) + "\n";
    }
    out.push_back(cut);
  }
  return out;
}

}  // namespace

// The queue sheet held from everywhere a row range can be held (tests/data/xlsx/undo_holders_book.py:
// a chart over C1:C4 and a pivot cache over A1:C5 over the rows that move, a pivot table and a data
// table below them, arrays over and beside them, a dynamic-array cell, a merge of two rows), and a
// first sheet whose formulas name it (Sheet1, D2 =Sheet1!C2, renamed by the open). Each row
// operation through the window's slots and the drag, on its own copy: every holder stands where
// LibreOffice's own operation puts it, the sheet computes what LibreOffice's result computes, and
// Control-Z gives back the file as it was, part by part, with no box on the way.
TEST_F(RowMovesWindowTest, EveryHolderOfTheQueuesRowsFollowsAsLibreOfficesOwnOperationAndUndoGivesItBack) {
  if (auto missing = test::office_rows_missing()) GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  using Op = test::OfficeRowJob::Op;
  using nlohmann::json;
  struct Case {
    const char* what;
    int select;
    std::function<void(MainFrame&)> ours;
    test::OfficeRowJob theirs;  // in and out are filled in
    const char* first_sheet = "대기열";  // as the file names its first sheet before the open
  };
  const Case cases[] = {
      {"행 삭제 of P-1, above every holder", 0, [](MainFrame& f) { f.delete_row(); }, {{}, {}, "대기열", Op::Delete, 1, 1}},
      {"행 삽입 (위) above P-4, inside the chart's and the pivot cache's rows", 3,
       [](MainFrame& f) { f.insert_row_above(); }, {{}, {}, "대기열", Op::Insert, 4, 1}},
      {"행 잘라내기 of P-7, the merge's first row", 6, [](MainFrame& f) { f.cut_row(); }, {{}, {}, "대기열", Op::Delete, 7, 1}},
      {"아래로 이동 of P-4, the chart's last row", 3, [](MainFrame& f) { f.move_row_down(); },
       {{}, {}, "대기열", Op::Move, 4, 1, false, 6}},
      {"위로 이동 of P-5, the pivot cache's last row", 4, [](MainFrame& f) { f.move_row_up(); },
       {{}, {}, "대기열", Op::Move, 5, 1, false, 4}},
      {"P-6 and its dynamic-array cell dragged onto P-4", 5, [](MainFrame& f) { test::drop_selection_onto(f, 3); },
       {{}, {}, "대기열", Op::Move, 6, 1, false, 4}},
      {"행 삭제 of P-1 first thing after opening Sheet1", 0, [](MainFrame& f) { f.delete_row(); },
       {{}, {}, "대기열", Op::Delete, 1, 1}, "Sheet1"},
  };
  std::vector<test::OfficeRowJob> office;
  std::vector<fs::path> ours;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path book = home / ("holders" + std::to_string(i) + ".xlsx");
    xlsx::testing::make_undo_holders_book(book, cases[i].first_sheet);
    // LibreOffice starts from the sheet as the open leaves it: named 대기열, and so in D2.
    const fs::path theirs_in = home / ("holders-in" + std::to_string(i) + ".xlsx");
    xlsx::testing::make_undo_holders_book(theirs_in);
    test::OfficeRowJob job = cases[i].theirs;
    job.in = theirs_in;
    job.out = home / ("holders-office" + std::to_string(i) + ".xlsx");
    office.push_back(job);
    ours.push_back(book);
  }
  const test::OfficeRowRun run = test::libreoffice_change_rows(office);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.run.err;
  ASSERT_TRUE(show_main_window());
  std::vector<fs::path> changed;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    frame->load_file(QString::fromStdString(ours[i].string()));
    frame->undo_manager().clear();
    ASSERT_EQ(frame->get_sheetname().toStdString(), "대기열");
    ASSERT_EQ(frame->table_rows().at(0).at(0), "P-1");
    const json before = xlsx::testing::canonical_package(ours[i]);
    const auto rows_before = frame->table_rows();
    boxes.clear();
    frame->select_rows({c.select}, c.select);
    c.ours(*frame);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    shot("row_holders_" + std::to_string(i) + ".png");
    changed.push_back(home / ("holders-changed" + std::to_string(i) + ".xlsx"));
    fs::copy_file(ours[i], changed.back());
    EXPECT_EQ(rw_holders(ours[i]), rw_holders(office[i].out));

    ASSERT_TRUE(press_undo_in_table());
    EXPECT_EQ(frame->table_rows(), rows_before) << "Control-Z";
    EXPECT_EQ(xlsx::testing::package_differences(before, xlsx::testing::canonical_package(ours[i])), "")
        << "Control-Z";
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  }
  std::vector<fs::path> files = changed;
  for (const test::OfficeRowJob& job : office) files.push_back(job.out);
  const auto computed = rw_queue_computed(files, home / "holders-csv");
  const std::size_t n = std::size(cases);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_EQ(computed[n + i].find("<missing>"), std::string::npos);
    EXPECT_EQ(computed[i], computed[n + i]);
  }
}
