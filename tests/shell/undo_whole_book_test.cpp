// Undo of every row change of the main table gives back the whole workbook, not only the sheet's
// rows: on sheets named from outside (a print area, an autofilter, defined names, another sheet's
// formulas and charts), with a shared formula over the changed rows and a styled blank row. After
// 행 삭제, 행 삽입, 행 잘라내기 (and a paste), a move and a drag, Control-Z leaves every part of the
// package canonically as it was (XML compared in its canonical form, part by part) and openpyxl
// reads the workbook as it was; Control-Shift-Z and Control-Z again do the same once more. With
// KESTRIN_SCREENSHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb), the screen is saved there after
// each change and after its Control-Z (undo-whole-N-change.png, undo-whole-N-undo.png).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "shell/ui/drag_table.hpp"
#include "shell/ui/main_frame.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tools_fixture.hpp"
#include "undo_probe.hpp"

using namespace kestrin;
using namespace kestrin::test;
using nlohmann::json;

namespace {

const char* kWbSheet = "빈칸추론_Normal";
const char* kQueue = "대기열";

using xlsx::testing::package_differences;
json wb_read(const fs::path& file) { return xlsx::testing::canonical_package(file); }
std::string wb_differences(const json& want, const json& got) { return package_differences(want, got); }

// A small question sheet named from everywhere: rows 1-6 (P-1..P-6 in A, a passage in B, r*10 in
// C); F1:F4 one shared formula =C1*2 (F1 its first cell, F2:F4 deriving from it); row 5 a blank
// row of its own fill and border across A:E; the autofilter A1:E6 and the print area A1:E6; the
// defined names Third ($C$3) and Block ($A$2:$E$5); sheet Other with =빈칸추론_Normal!C3,
// =SUM(빈칸추론_Normal!C2:C6) and =빈칸추론_Normal!C6. With `plain`, nothing outside the sheet's
// cells names its rows: no autofilter, print area, names or sheet Other; with `bare` also F holds
// numbers, not the shared formula. With `shared_elsewhere`, Other also holds B1:B4 as one shared
// formula =빈칸추론_Normal!C2*2 (B2 deriving =빈칸추론_Normal!C3*2 from it) that another program
// changed in part: B3 it gave a formula of its own (=빈칸추론_Normal!C6+1) and B4 a number, both
// left inside the group's range.
void wb_make_book(const fs::path& file, bool plain = false, bool bare = false, bool shared_elsewhere = false) {
  const auto r = run_python(R"py(
import io, re, sys, zipfile, openpyxl
from openpyxl.styles import Border, PatternFill, Side
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["P-1", "queue passage"])
ws = wb.create_sheet(sys.argv[2])
for r in (1, 2, 3, 4, 6):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 2, "passage %d" % r)
    ws.cell(r, 3, r * 10)
for r in range(1, 5):
    ws.cell(r, 6, "=C%d*2" % r if sys.argv[3] != "bare" else r * 20)
thin = Side(style="thin")
for c in range(1, 6):
    ws.cell(5, c).fill = PatternFill("solid", fgColor="FFFF00")
    ws.cell(5, c).border = Border(top=thin, bottom=thin)
if sys.argv[3] in ("named", "shared-elsewhere"):
    ws.auto_filter.ref = "A1:E6"
    ws.print_area = "A1:E6"
    other = wb.create_sheet("Other")
    other["A1"] = "='%s'!C3" % sys.argv[2]
    other["A2"] = "=SUM('%s'!C2:C6)" % sys.argv[2]
    other["A3"] = "='%s'!C6" % sys.argv[2]
    wb.defined_names.append(DefinedName("Third", attr_text="'%s'!$C$3" % sys.argv[2]))
    wb.defined_names.append(DefinedName("Block", attr_text="'%s'!$A$2:$E$5" % sys.argv[2]))
if sys.argv[3] == "shared-elsewhere":
    for r in (1, 2):
        other.cell(r, 2, "='%s'!C%d*2" % (sys.argv[2], r + 1))
    other["B3"] = "='%s'!C6+1" % sys.argv[2]
    other["B4"] = 77
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(buf)
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item)
    if item.filename == "xl/worksheets/sheet2.xml":
        text = data.decode()
        text = text.replace("<f>C1*2</f>", '<f t="shared" ref="F1:F4" si="0">C1*2</f>')
        for r in (2, 3, 4):
            text = text.replace("<f>C%d*2</f>" % r, '<f t="shared" si="0"/>')
        assert text.count('t="shared"') == (0 if sys.argv[3] == "bare" else 4), text
        data = text.encode()
    elif item.filename == "xl/worksheets/sheet3.xml" and sys.argv[3] == "shared-elsewhere":
        text = data.decode()
        text = re.sub(r"<f>([^<]*!C2\*2)</f>", r'<f t="shared" ref="B1:B4" si="0">\1</f>', text)
        text = re.sub(r"<f>[^<]*!C3\*2</f>", '<f t="shared" si="0"/>', text)
        assert text.count('t="shared"') == 2, text
        data = text.encode()
    out.writestr(item, data)
out.close()
)py",
                            {file.string(), kWbSheet,
                             bare ? "bare" : plain ? "plain" : shared_elsewhere ? "shared-elsewhere" : "named"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

class UndoWholeBook : public ToolsFixture {
 public:
  void SetUp() override {
    ToolsFixture::SetUp();
    root->resize(1200, 700);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  }
  // The whole screen when there is one, else the window.
  void shot(const std::string& name) {
    const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR");
    if (!shots) return;
    // Painted and flushed to the screen before the screen is read, not merely scheduled.
    root->repaint();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const std::string file = (fs::path(shots) / ("undo-whole-" + name + ".png")).string();
    if (std::getenv("DISPLAY") && run_command({"import", "-window", "root", file}).exit_code == 0) return;
    EXPECT_TRUE(root->grab().save(QString::fromStdString(file)));
  }
  void keys(bool redo, int times = 1) {
    for (int i = 0; i < times; ++i) press_undo_key(*root, *frame, redo);
  }
  using ToolsFixture::drag_row;

  struct Case {
    const char* what;
    std::function<void(UndoWholeBook&)> act;
    int steps = 1;  // the undo states the change made
    const char* other_after = nullptr;  // Other's cells after the change, as openpyxl reads them (quotes dropped)
  };
  // Each change on a fresh copy of the book `make` builds: the file changes, Control-Z (once per
  // state) gives it back canonically whole, Control-Shift-Z makes the change again exactly, and
  // Control-Z gives it back again. No box appears.
  // With as_opened, the table shows the sheet as the open left it (the first sheet), not read again.
  void check_cases(const std::function<void(const fs::path&)>& make, const std::vector<Case>& cases,
                   const char* sheet = kWbSheet, bool as_opened = false) {
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const fs::path file = dir / ("whole-" + std::to_string(++n) + ".xlsx");
      make(file);
      open(file);
      if (as_opened)
        ASSERT_EQ(frame->get_sheetname().toStdString(), sheet);
      else
        show(sheet);
      frame->undo_manager().clear();
      const json before = wb_read(file);
      const std::vector<std::string> ids = table_ids();
      c.act(*this);
      shot(std::to_string(n) + "-change");
      const json after = wb_read(file);
      ASSERT_NE(after["parts"], before["parts"]) << "the change wrote nothing";
      const json other_after = c.other_after ? json::parse(c.other_after) : json::object();
      for (const auto& [cell, value] : other_after.items()) {
        std::string got = after["book"]["Other"]["cells"].value(cell, "<none>");
        got.erase(std::remove(got.begin(), got.end(), '\''), got.end());
        EXPECT_EQ(got, value) << "Other!" << cell;
      }
      EXPECT_EQ(frame->undo_manager().undo_stack().size(), static_cast<size_t>(c.steps)) << "undo is offered";
      keys(false, c.steps);
      shot(std::to_string(n) + "-undo");
      EXPECT_EQ(table_ids(), ids);
      json now = wb_read(file);
      EXPECT_EQ(now["book"], before["book"]) << "undo, as openpyxl reads it";
      EXPECT_EQ(wb_differences(before, now), "") << "undo";
      keys(true, c.steps);
      now = wb_read(file);
      EXPECT_EQ(now["book"], after["book"]) << "redo, as openpyxl reads it";
      EXPECT_EQ(wb_differences(after, now), "") << "redo";
      keys(false, c.steps);
      now = wb_read(file);
      EXPECT_EQ(now["book"], before["book"]) << "undo after redo, as openpyxl reads it";
      EXPECT_EQ(wb_differences(before, now), "") << "undo after redo";
      EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
      boxes.clear();
    }
  }
};

void delete_rows(UndoWholeBook&, MainFrame& frame, std::vector<int> rows) {
  frame.select_rows(rows, rows.front());
  frame.delete_row();
}

}  // namespace

TEST_F(UndoWholeBook, EveryRowChangeOnASheetNamedFromOutsideUndoesToTheWholeFile) {
  MainFrame& f = *frame;
  check_cases([](const fs::path& file) { wb_make_book(file); },
              {
                  {"행 삭제 of P-3: Third and Other!A1 become #REF!, the sum and the filter shrink",
                   [&](UndoWholeBook& t) { delete_rows(t, f, {2}); }},
                  {"행 삭제 of P-2: the shared formula is written out cell by cell, Block loses its first row",
                   [&](UndoWholeBook& t) { delete_rows(t, f, {1}); }},
                  {"행 삭제 of P-1, the shared formula's first cell",
                   [&](UndoWholeBook& t) { delete_rows(t, f, {0}); }},
                  {"행 삭제 of the styled blank row 5",
                   [&](UndoWholeBook& t) { delete_rows(t, f, {4}); }},
                  {"행 삭제 of P-6, the last row of the filter, the print area and the sum",
                   [&](UndoWholeBook& t) { delete_rows(t, f, {5}); }},
                  {"행 삭제 of P-2 and P-4 at once", [&](UndoWholeBook& t) { delete_rows(t, f, {1, 3}); }},
                  {"행 삽입 (위) above P-3",
                   [&](UndoWholeBook&) {
                     f.select_rows({2}, 2);
                     f.insert_row_above();
                   }},
                  {"행 삽입 (아래) below P-4, above the styled blank row",
                   [&](UndoWholeBook&) {
                     f.select_rows({3}, 3);
                     f.insert_row_below();
                   }},
                  {"행 잘라내기 of P-3", [&](UndoWholeBook&) {
                     f.select_rows({2}, 2);
                     f.cut_row();
                   }},
                  {"행 잘라내기 of P-2, then 행 붙여넣기 over the styled blank row",
                   [&](UndoWholeBook&) {
                     f.select_rows({1}, 1);
                     f.copy_row();  // the system clipboard holds the rows the cut then keeps
                     f.cut_row();
                     f.select_rows({3}, 3);
                     f.paste_row();
                   },
                   2},
                  {"위로 이동 of P-4", [&](UndoWholeBook&) {
                     f.select_rows({3}, 3);
                     f.move_row_up();
                   }},
                  {"아래로 이동 of P-2, the first row of Block and of the sum",
                   [&](UndoWholeBook&) {
                     f.select_rows({1}, 1);
                     f.move_row_down();
                   }},
                  {"위로 이동 of P-3 onto the first row of Block", [&](UndoWholeBook&) {
                     f.select_rows({2}, 2);
                     f.move_row_up();
                   }},
                  {"a drag of P-2 onto P-4", [&](UndoWholeBook& t) { t.drag_row(1, 3); }},
              });
}

// The same sheet with nothing outside naming it: the shared formula and the styled blank row come
// back as they were stored.
TEST_F(UndoWholeBook, RowChangesOverASharedFormulaAndAStyledBlankRowUndoToTheStoredCells) {
  MainFrame& f = *frame;
  check_cases([](const fs::path& file) { wb_make_book(file, true); },
              {
                  {"행 삭제 of P-2, inside the shared formula", [&](UndoWholeBook& t) { delete_rows(t, f, {1}); }},
                  {"행 삭제 of the styled blank row 5", [&](UndoWholeBook& t) { delete_rows(t, f, {4}); }},
                  {"행 잘라내기 of P-2, then 행 붙여넣기 over the styled blank row",
                   [&](UndoWholeBook&) {
                     f.select_rows({1}, 1);
                     f.copy_row();
                     f.cut_row();
                     f.select_rows({3}, 3);
                     f.paste_row();
                   },
                   2},
                  {"내림차순 정렬 over the shared formula", [&](UndoWholeBook&) { f.sort_descend(); }},
              });
  // Without a formula (bare: F holds numbers), the sort takes the table's own rows in the new order,
  // and a move's save knows the sheet's values from the rows it moved.
  check_cases([](const fs::path& file) { wb_make_book(file, true, true); },
              {{"내림차순 정렬 of a sheet without formulas", [&](UndoWholeBook&) { f.sort_descend(); }},
               {"위로 이동 of P-4 on a sheet without formulas",
                [&](UndoWholeBook&) {
                  f.select_rows({3}, 3);
                  f.move_row_up();
                }},
               {"아래로 이동 of P-1 on a sheet without formulas",
                [&](UndoWholeBook&) {
                  f.select_rows({0}, 0);
                  f.move_row_down();
                }},
               {"a drag of P-1 onto P-4 on a sheet without formulas", [&](UndoWholeBook& t) { t.drag_row(0, 3); }}});
}

// A shared formula on another sheet over the changed sheet's rows, which another program changed
// in part (a cell of its own formula and a number inside the group's range): each cell that derives
// from the group follows the change on its own, the group's first cell too, the cells the other
// program wrote keep what it wrote (followed), and Control-Z gives back the group as stored.
TEST_F(UndoWholeBook, AnotherSheetsSharedFormulaChangedInPartFollowsMovesAndComesBackOnUndo) {
  MainFrame& f = *frame;
  check_cases([](const fs::path& file) { wb_make_book(file, false, false, true); },
              {
                  {"위로 이동 of P-3: the group's first cell and the one deriving from it change places",
                   [&](UndoWholeBook&) {
                     f.select_rows({2}, 2);
                     f.move_row_up();
                   },
                   1, R"({"A1": "=빈칸추론_Normal!C2", "B1": "=빈칸추론_Normal!C3*2", "B2": "=빈칸추론_Normal!C2*2",
                          "B3": "=빈칸추론_Normal!C6+1", "B4": "77"})"},
                  {"아래로 이동 of P-3: the cell deriving from the group follows it",
                   [&](UndoWholeBook&) {
                     f.select_rows({2}, 2);
                     f.move_row_down();
                   },
                   1, R"({"A1": "=빈칸추론_Normal!C4", "B1": "=빈칸추론_Normal!C2*2", "B2": "=빈칸추론_Normal!C4*2",
                          "B3": "=빈칸추론_Normal!C6+1", "B4": "77"})"},
                  {"a drag of P-6 onto P-2: the other program's own formula follows P-6",
                   [&](UndoWholeBook& t) { t.drag_row(5, 1); }, 1,
                   R"({"B1": "=빈칸추론_Normal!C3*2", "B2": "=빈칸추론_Normal!C4*2", "B3": "=빈칸추론_Normal!C2+1",
                       "B4": "77"})"},
                  {"행 삭제 of P-2, the row the group's first cell names", [&](UndoWholeBook& t) { delete_rows(t, f, {1}); }, 1,
                   R"({"B1": "=#REF!*2", "B2": "=빈칸추론_Normal!C2*2", "B3": "=빈칸추론_Normal!C5+1", "B4": "77"})"},
                  {"행 삽입 (아래) below P-1",
                   [&](UndoWholeBook&) {
                     f.select_rows({0}, 0);
                     f.insert_row_below();
                   },
                   1, R"({"B1": "=빈칸추론_Normal!C3*2", "B2": "=빈칸추론_Normal!C4*2", "B3": "=빈칸추론_Normal!C7+1", "B4": "77"})"},
              });
}

// The book with every feature naming rows, and a chart and a chart sheet over them from outside.
TEST_F(UndoWholeBook, RowChangesOnTheSheetWithEveryFeatureUndoToTheWholeFile) {
  MainFrame& f = *frame;
  check_cases([](const fs::path& file) { xlsx::testing::make_row_features_book(file); },
              {
                  {"행 삭제 of P-3", [&](UndoWholeBook& t) { delete_rows(t, f, {2}); }},
                  {"행 삭제 of P-12, the last row of the print area and of Passages",
                   [&](UndoWholeBook& t) { delete_rows(t, f, {11}); }},
                  {"행 삭제 of P-1 .. P-7", [&](UndoWholeBook& t) { delete_rows(t, f, {0, 1, 2, 3, 4, 5, 6}); }},
                  {"행 삽입 (아래) below P-7",
                   [&](UndoWholeBook&) {
                     f.select_rows({6}, 6);
                     f.insert_row_below();
                   }},
                  {"행 잘라내기 of P-6", [&](UndoWholeBook&) {
                     f.select_rows({5}, 5);
                     f.cut_row();
                   }},
              });
}

// The queue sheet held from everywhere a row range can be held (tests/data/xlsx/undo_holders_book.py):
// a chart over C1:C4 and a pivot cache over A1:C5 that a move takes a row from, the arrays
// E2:E3, F1 and F3 that a drag carries, the dynamic-array cell G6, the styled empty cells of row
// 5, the pivot table at L10:M13 and the data table P11:P13 below the rows. Every change and its
// Control-Z, each on a fresh copy.
TEST_F(UndoWholeBook, RowChangesUnderEveryHolderOfARowRangeUndoToTheWholeFile) {
  MainFrame& f = *frame;
  // The row at `row` selected, then the window's own slot.
  auto on_row = [&f](int row, void (MainFrame::*slot)()) {
    return [&f, row, slot](UndoWholeBook&) {
      f.select_rows({row}, row);
      (f.*slot)();
    };
  };
  check_cases([](const fs::path& file) { xlsx::testing::make_undo_holders_book(file); },
              {
                  {"아래로 이동 of P-4, the last row of the chart's series", on_row(3, &MainFrame::move_row_down)},
                  {"위로 이동 of P-5, the last row of the pivot cache's source", on_row(4, &MainFrame::move_row_up)},
                  {"a drag of P-4 onto P-2: the arrays move down a row", [&](UndoWholeBook& t) { t.drag_row(3, 1); }},
                  {"행 삭제 of P-1, above every array", [&](UndoWholeBook& t) { delete_rows(t, f, {0}); }},
                  {"행 삭제 of P-5 and its styled empty cells", [&](UndoWholeBook& t) { delete_rows(t, f, {4}); }},
                  {"행 삭제 of P-6, the dynamic-array cell's row", [&](UndoWholeBook& t) { delete_rows(t, f, {5}); }},
                  {"행 삽입 (위) above P-2", on_row(1, &MainFrame::insert_row_above)},
                  {"행 잘라내기 of P-7", on_row(6, &MainFrame::cut_row)},
              },
              kQueue);
}

// A workbook whose first sheet is Sheet1 and whose formulas name it (D2 =Sheet1!C2): the open
// renames the sheet to 대기열 and rewrites D2. The first row change after the open, on the rows the
// open showed, is made with no box, and Control-Z gives back the file as the open left it.
TEST_F(UndoWholeBook, TheFirstRowChangeAfterTheOpenRenamedTheSheetInItsFormulasIsMadeWithoutAWarning) {
  MainFrame& f = *frame;
  check_cases([](const fs::path& file) { xlsx::testing::make_undo_holders_book(file, "Sheet1"); },
              {
                  {"행 삭제 of P-1", [&](UndoWholeBook& t) { delete_rows(t, f, {0}); }},
                  {"위로 이동 of P-5",
                   [&](UndoWholeBook&) {
                     f.select_rows({4}, 4);
                     f.move_row_up();
                   }},
              },
              kQueue, /*as_opened=*/true);
}

// Both sorts of a sheet holding a merge of two rows (J7:J8, "머리글" in J7; P-8 above P-7, so
// the ascending sort too would swap the merge's rows) are refused in Korean,
// naming the merge, as the moves that would cut it are; the file and the table stay as they were,
// so no value comes to stand in a cell the merge covers.
TEST_F(UndoWholeBook, SortsOverAMergeOfTwoRowsAreRefusedAndLeaveTheFileAsItWas) {
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "내림차순 정렬" : "오름차순 정렬");
    const fs::path file = dir / (descending ? "merge-descending.xlsx" : "merge-ascending.xlsx");
    xlsx::testing::make_undo_holders_book(file, kQueue, /*sortable=*/true);
    open(file);
    show(kQueue);
    frame->undo_manager().clear();
    const json before = wb_read(file);
    const std::vector<std::string> ids = table_ids();
    boxes.clear();
    descending ? frame->sort_descend() : frame->sort_ascend();
    shot(descending ? "sort-refused-descending" : "sort-refused-ascending");
    ASSERT_EQ(boxes.size(), 1u) << box_texts().join("\n").toStdString();
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("병합된 셀 J7:J8"))) << boxes.front().text.toStdString();
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("정렬할 수 없습니다"))) << boxes.front().text.toStdString();
    EXPECT_EQ(wb_differences(before, wb_read(file)), "");
    EXPECT_EQ(table_ids(), ids);
    EXPECT_TRUE(frame->undo_manager().undo_stack().empty());
    boxes.clear();
  }
}
