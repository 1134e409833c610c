// The table's moves and sorts in the main window, each against LibreOffice's own operation on a
// copy of the same file (its cut and insert of the row, its sort): LibreOffice computes every
// formula of both results, and the two agree on every sheet. With KESTRIN_SCREENSHOT_DIR set
// (under Xvfb with QT_QPA_PLATFORM=xcb), the window after each operation is saved for review.
#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "office_rows.hpp"
#include "office_slot.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRwSheet = "빈칸추론_Normal";

// The type sheet P-1..P-8 (H: 10, 20, ... 80; row 3 is 48 points high, row 6 30): formulas in G
// reading other rows (G2 =H3+H4, G5 =SUM(H1:H4), G8 =H1*2), a two-row merge Z5:Z6, a validation on
// B4 whose bounds D1 and E1 lie above its row, a chart over H1:H5; on Other formulas into the
// sheet (=SUM(H2:H5), =H3, =H6*10) and the name Third over $H$3, read by Other!A4.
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

TEST_F(RowMovesWindowTest, MovesAndSortsComputeWhatLibreOfficesOwnOperationsGive) {
  if (auto missing = test::office_rows_missing()) GTEST_SKIP() << "LibreOffice cannot serve as the oracle: " << *missing;
  using Op = test::OfficeRowJob::Op;
  struct Case {
    const char* what;
    int select;
    std::function<void(MainFrame&)> ours;
    test::OfficeRowJob theirs;  // in and out are filled in
  };
  auto drag_onto = [](int target) {
    return [target](MainFrame& f) {
      emit f.treeview()->drag_started();
      f.treeview()->move_selection_onto(target);
      emit f.treeview()->rows_reordered();
    };
  };
  const Case cases[] = {
      {"위로 이동 of P-3", 2, [](MainFrame& f) { f.move_row_up(); }, {{}, {}, kRwSheet, Op::Move, 3, 1, false, 2}},
      {"아래로 이동 of P-2", 1, [](MainFrame& f) { f.move_row_down(); }, {{}, {}, kRwSheet, Op::Move, 2, 1, false, 4}},
      {"P-2 dragged below P-7", 1, drag_onto(6), {{}, {}, kRwSheet, Op::Move, 2, 1, false, 8}},
      {"오름차순 정렬", -1, [](MainFrame& f) { f.sort_ascend(); }, {{}, {}, kRwSheet, Op::Sort, 1, 8, false}},
      {"내림차순 정렬", -1, [](MainFrame& f) { f.sort_descend(); }, {{}, {}, kRwSheet, Op::Sort, 1, 8, true}},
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
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    frame->load_file(QString::fromStdString(ours[i].string()));
    frame->undo_manager().clear();
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(kRwSheet)));
    frame->on_sheet_select(QString::fromUtf8(kRwSheet));
    ASSERT_EQ(frame->get_sheetname().toStdString(), kRwSheet);
    ASSERT_EQ(frame->table_rows().at(0).at(0), "P-1");
    if (c.select >= 0) frame->select_rows({c.select}, c.select);
    c.ours(*frame);
    shot("row_moves_" + std::to_string(i) + ".png");
  }
  // Both results of every case, computed by one office.
  std::vector<fs::path> results = ours;
  for (const test::OfficeRowJob& job : office) results.push_back(job.out);
  const auto computed = rw_computed(results, home / "csv");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto& mine = computed[i];
    const auto& theirs = computed[std::size(cases) + i];
    for (const auto& [sheet, cells] : theirs) {
      ASSERT_NE(cells, "<missing>") << sheet;
      EXPECT_EQ(mine.at(sheet), cells) << sheet;
    }
  }
}
