// The main table's row menu, clicked as the teacher clicks it, on a question sheet that holds
// every feature naming rows: 행 삭제 and 행 삽입, the moves, a drag, the sorts, a paste and the
// 지문번호 정렬 툴. The file, reread by openpyxl, holds each feature and row attribute where
// LibreOffice's own delete, insert and sort put it (the layer's rule is checked against
// LibreOffice in tests/platform/xlsx_row_oracle_test.cpp), and keeps the picture of a deleted
// row. With KESTRIN_SCREENSHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb), the screen is saved
// there with each menu open and after each change (rowchange-*.png), beside the saved workbook.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "shell/ui/drag_table.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/sorting_windows.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tools_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;
using nlohmann::json;

class RowMenuFeatures : public ToolsFixture {
 protected:
  // The whole screen when there is one (the open menu is a window of its own), else the window.
  void shot(const std::string& name) {
    const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    const std::string file = (fs::path(dir) / ("rowchange-" + name + ".png")).string();
    if (std::getenv("DISPLAY") && run_command({"import", "-window", "root", file}).exit_code == 0) return;
    EXPECT_TRUE(root->grab().save(QString::fromStdString(file)));
  }
  // Right-clicks table row `row` (from 0) and clicks `entry` in the menu that opens.
  void click_row_menu(int row, const QString& entry, const std::string& shot_name) {
    QWidget* viewport = frame->treeview()->viewport();
    const QPoint at = frame->treeview()->visualRect(frame->treeview()->model()->index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(wait_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == entry) action = a;
    ASSERT_TRUE(action) << entry.toStdString();
    menu->setActiveAction(action);
    shot(shot_name + "-menu");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    ASSERT_TRUE(wait_until([] { return QApplication::activePopupWidget() == nullptr; }));
    shot(shot_name);
  }
  // The fixture's drag, with a screenshot after it.
  void drag_row(int row, int onto) {
    ToolsFixture::drag_row(row, onto);
    shot("drag");
  }
  // Every feature openpyxl reads of the sheet in `file` is as in `want` (at `when`).
  void expect_features(const fs::path& file, const json& want, const char* when) {
    const json got = xlsx::testing::row_features(file, xlsx::testing::kRowFeaturesSheet);
    for (const auto& [key, value] : want.items()) EXPECT_EQ(got[key], value) << when << ": " << key;
  }
  // Keys to the table with the main window active again, as after the teacher's click.
  void undo_keys(const char* keys) {
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    frame->treeview()->setFocus();
    QTest::keySequence(frame->treeview(), QKeySequence(QString::fromLatin1(keys)));
    QCoreApplication::processEvents();
  }
};

TEST_F(RowMenuFeatures, DeleteThenInsertFromTheRowMenuMoveEveryFeatureWithItsRows) {
  const fs::path file = dir / "features.xlsx";
  xlsx::testing::make_row_features_book(file);
  open(file);
  show(xlsx::testing::kRowFeaturesSheet);
  root->resize(1200, 700);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));

  click_row_menu(2, QStringLiteral("행 삭제"), "delete");  // P-3
  ASSERT_EQ(table_ids()[2], "P-4");
  // The rows' heights, hidden flag and outline levels went up with their rows.
  const json deleted = xlsx::testing::row_features(file, xlsx::testing::kRowFeaturesSheet);
  EXPECT_EQ(deleted["row_heights"], json::parse(R"({"1": 30, "5": 45})"));
  EXPECT_EQ(deleted["hidden_rows"], json::parse("[7]")) << "P-8 stays the hidden passage";
  EXPECT_EQ(deleted["outline_rows"], json::parse(R"({"9": 1, "10": 1})"));
  click_row_menu(3, QStringLiteral("행 삽입 (위)"), "insert");  // above P-5, now in row 4
  ASSERT_EQ(table_ids()[3], "");
  EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();

  if (const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    fs::copy_file(file, fs::path(shots) / "rowchange-result.xlsx", fs::copy_options::overwrite_existing);
  const json got = xlsx::testing::row_features(file, xlsx::testing::kRowFeaturesSheet);
  const json expected = json::parse(R"js({
    "table": {"Table1": ["X1:Y7", "X1:Y7"]},
    "validations": [["A6", "\"e,f\""], ["B5:B9", "\"c,d\""]],
    "conditional": [["C2:C8", [["$H2>30"]]], ["C3:C5", [["$H3>30"]]]],
    "merges": ["Z2:Z3"],
    "hyperlinks": ["A3"],
    "notes": ["A5"],
    "print_area": ["$A$1:$E$12"],
    "names": {"Passages": "빈칸추론_Normal!$A$1:$A$12"},
    "formulas": {
      "빈칸추론_Normal!F1": "=SUM(H2:H6)", "빈칸추론_Normal!G1": "=SUM(H3:H1048576)",
      "빈칸추론_Normal!F2": "=H5*2", "빈칸추론_Normal!G2": "=SUM(9:10)",
      "빈칸추론_Normal!K10": "=H10:H11*2", "빈칸추론_Normal!F12": "=SUM(H1:H11)",
      "빈칸추론_Normal!G12": "=H3-H8", "빈칸추론_Normal!J12": "=SUM(H1:H6*2)",
      "Other!A1": "=SUM(빈칸추론_Normal!H3:H8)", "Other!A2": "=빈칸추론_Normal!H6", "Other!A3": "=#REF!",
      "Other!A4": "=SUM(빈칸추론_Normal!5:6)", "Other!A5": "=SUM(빈칸추론_Normal!H2:H1048576)"},
    "arrays": [["빈칸추론_Normal!J12", "J12"], ["빈칸추론_Normal!K10", "K10:K11"]],
    "pictures": [3, 9],
    "row_heights": {"1": 30, "6": 45}, "hidden_rows": [8], "outline_rows": {"10": 1, "11": 1},
    "column_a": ["P-1", "P-2", "P-4", null, "P-5", "P-6", "P-7", "P-8", "P-9", "P-10", "P-11", "P-12"]})js");
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(got[key], value) << key;
}

// The parts of a package and the content types it gives them, as Python's zipfile reads them.
json package_parts(const fs::path& file) {
  const auto r = run_python(R"py(
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
types = re.findall(r'<Override PartName="([^"]*)" ContentType="([^"]*)"', z.read("[Content_Types].xml").decode())
print(json.dumps({"parts": sorted(z.namelist()), "types": sorted(types)}))
)py",
                            {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

// Control-Z after a row delete, cut or insert from the row menu leaves every feature of the sheet
// where it stood before (the rows' own note, hyperlink, validation, picture and the ranges whose
// edge row went come back with the rows, a table that went whole with its part, a validation or
// format of the extension lists, a chart series whose cell went), and Control-Shift-Z leaves them
// where the change put them: the file reread by openpyxl (and its extension lists from the XML)
// equals the file before the change, then the file after it, and the package holds the parts it
// held, each with its content type.
TEST_F(RowMenuFeatures, UndoAndRedoOfARowChangePutEveryFeatureBackWhereItStood) {
  struct Case {
    const char* entry;
    int row;   // table row (from 0) right-clicked
    int last;  // with the rows from `row` to this one selected first (-1: `row` alone)
    const char* what;
  };
  const Case cases[] = {
      {"행 삭제", 3, -1, "P-4: its hyperlink goes, P-5's note and the validation below move up, the merge shrinks"},
      {"행 삭제", 2, -1, "P-3: its own validation and the small picture inside it"},
      {"행 삭제", 6, -1, "P-7: the table's last row"},
      {"행 삭제", 5, -1, "P-6: the validation of the extension list on A6"},
      {"행 삭제", 0, 6, "P-1..P-7: the whole table with its part, the chart's series, the extension lists' rules"},
      {"행 잘라내기", 4, -1, "P-5: its note"},
      {"행 잘라내기", 1, -1, "P-2: the first row of the merge, of the conditional format and of the table's data"},
      {"행 삽입 (위)", 2, -1, "above P-3"},
      {"행 삽입 (아래)", 6, -1, "below P-7, the table's last row"},
  };
  root->resize(1200, 700);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  const std::string sheet = xlsx::testing::kRowFeaturesSheet;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " on " + c.what);
    const fs::path file = dir / ("undo-features-" + std::to_string(++n) + ".xlsx");
    xlsx::testing::make_row_features_book(file, true);
    open(file);
    show(sheet);
    const json before = xlsx::testing::row_features(file, sheet), parts_before = package_parts(file);
    const std::vector<std::string> ids = table_ids();

    if (c.last >= 0) {
      std::vector<int> rows;
      for (int r = c.row; r <= c.last; ++r) rows.push_back(r);
      frame->select_rows(rows, c.row);
    }
    click_row_menu(c.row, QString::fromUtf8(c.entry), "undo-" + std::to_string(n));
    const json after = xlsx::testing::row_features(file, sheet), parts_after = package_parts(file);
    ASSERT_NE(after["column_a"], before["column_a"]);
    undo_keys("Ctrl+Z");
    ASSERT_EQ(table_ids(), ids);
    expect_features(file, before, "undo");
    EXPECT_EQ(package_parts(file), parts_before) << "undo";
    undo_keys("Ctrl+Shift+Z");
    expect_features(file, after, "redo");
    EXPECT_EQ(package_parts(file), parts_after) << "redo";
    undo_keys("Ctrl+Z");
    expect_features(file, before, "undo after redo");
    EXPECT_EQ(package_parts(file), parts_before) << "undo after redo";
    EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
    boxes.clear();
  }
}

// Every whole-row move of the window (both sorts, 위로 이동, 아래로 이동, a drag, a paste over a
// row) on the sheet with every feature: each row's own note, hyperlink, validation, picture and
// hidden flag are where its row went (where LibreOffice's sort puts them); on a sort the ranges
// over several rows, the table and the rows' heights stay, while a move (a cut and insert of the
// row) takes its height along and the ranges follow its cells; nothing is lost. Control-Z gives back the file as it
// was, Control-Shift-Z the change again. The 지문번호 정렬 툴 moves the same way; a tool keeps no
// undo state.
TEST_F(RowMenuFeatures, MovesDragsSortsAndPastesCarryEachRowsFeaturesAndUndoGivesTheSheetBack) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* expected;  // what openpyxl reads after the change, key by key
    bool undo = true;
  };
  const std::string sheet = xlsx::testing::kRowFeaturesSheet;
  // LibreOffice's sort, ascending: P-1, P-10, P-11, P-12, P-2 ... P-9 (old row k goes to k + 3 for
  // k from 2 to 9, rows 10-12 go to 2-4).
  const char* ascending = R"js({
      "validations": [["A9", "\"e,f\""], ["B5:B9", "\"c,d\""], ["B6", "\"a,b\""]], "hyperlinks": ["A7"],
      "notes": ["A8"],
      "pictures": [6, 12], "hidden_rows": [11], "row_heights": {"1": 30, "6": 45},
      "outline_rows": {"10": 1, "11": 1}, "table": {"Table1": ["X1:Y7", "X1:Y7"]},
      "conditional": [["C2:C8", [["$H2>30"]]], ["C4:C5", [["$H4>30"]]]], "merges": [],
      "column_a": ["P-1", "P-10", "P-11", "P-12", "P-2", "P-3", "P-4", "P-5", "P-6", "P-7", "P-8", "P-9"]})js";
  const Case cases[] = {
      {"오름차순 정렬", [this] { click_row_menu(0, QStringLiteral("오름차순 정렬"), "sort-up"); },
       ascending},
      {"내림차순 정렬", [this] { click_row_menu(0, QStringLiteral("내림차순 정렬"), "sort-down"); },
       R"js({
      "validations": [["A4", "\"e,f\""], ["B5:B9", "\"c,d\""], ["B7", "\"a,b\""]], "hyperlinks": ["A6"],
      "notes": ["A5"],
      "pictures": [1, 7], "hidden_rows": [2], "row_heights": {"1": 30, "6": 45},
      "table": {"Table1": ["X1:Y7", "X1:Y7"]},
      "conditional": [["C2:C8", [["$H2>30"]]], ["C4:C5", [["$H4>30"]]]], "merges": [],
      "column_a": ["P-9", "P-8", "P-7", "P-6", "P-5", "P-4", "P-3", "P-2", "P-12", "P-11", "P-10", "P-1"]})js"},
      {"위로 이동 on P-6: P-5's note and P-6's validation and height change rows",
       [this] { click_row_menu(5, QStringLiteral("위로 이동"), "move-up"); },
       R"js({
      "validations": [["A5", "\"e,f\""], ["B3", "\"a,b\""], ["B5:B9", "\"c,d\""]], "hyperlinks": ["A4"],
      "notes": ["A6"], "row_heights": {"1": 30, "5": 45},
      "pictures": [3, 9], "hidden_rows": [8]})js"},
      {"아래로 이동 on P-7, the table's last row: the hidden P-8 comes up, P-7 leaves the table",
       [this] { click_row_menu(6, QStringLiteral("아래로 이동"), "move-down"); },
       R"js({
      "validations": [["A6", "\"e,f\""], ["B3", "\"a,b\""], ["B5:B9", "\"c,d\""]], "hidden_rows": [7],
      "table": {"Table1": ["X1:Y6", "X1:Y6"]}})js"},
      {"a drag of P-5 onto P-9", [this] { drag_row(4, 8); },
       R"js({
      "validations": [["A5", "\"e,f\""], ["B3", "\"a,b\""], ["B5:B9", "\"c,d\""]], "hyperlinks": ["A4"],
      "notes": ["A9"],
      "pictures": [3, 8], "row_heights": {"1": 30, "5": 45},
      "column_a": ["P-1", "P-2", "P-3", "P-4", "P-6", "P-7", "P-8", "P-9", "P-5", "P-10", "P-11", "P-12"]})js"},
      {"행 붙여넣기 of P-2 over P-9: P-9's place keeps its features",
       [this] {
         click_row_menu(1, QStringLiteral("행 복사하기"), "copy");
         click_row_menu(8, QStringLiteral("행 붙여넣기"), "paste");
       },
       R"js({
      "validations": [["A6", "\"e,f\""], ["B3", "\"a,b\""], ["B5:B9", "\"c,d\""]], "hyperlinks": ["A4"], "notes": ["A5"],
      "pictures": [3, 9], "hidden_rows": [8],
      "column_a": ["P-1", "P-2", "P-3", "P-4", "P-5", "P-6", "P-7", "P-8", "P-2", "P-10", "P-11", "P-12"]})js"},
      {"지문번호 정렬 툴, 현재 유형만 실행",
       [this] {
         CombinedSortingApp* tool = open_combined_sorting_app(*frame);
         ASSERT_TRUE(tool);
         tool->current_button()->click();
         shot("sort-tool");
       },
       ascending, false},
  };
  root->resize(1200, 700);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / ("moves-" + std::to_string(++n) + ".xlsx");
    xlsx::testing::make_row_features_book(file, true, true);
    open(file);
    show(sheet);
    const json before = xlsx::testing::row_features(file, sheet);
    const std::vector<std::string> ids = table_ids();
    c.act();
    const json after = xlsx::testing::row_features(file, sheet);
    const json expected = json::parse(c.expected);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(after[key], value) << key;
    for (const char* key : {"table", "conditional", "merges", "formulas", "arrays"})
      EXPECT_GE(after[key].size(), before[key].size()) << key << ": nothing is lost";  // a paste may add
    if (c.undo) {
      undo_keys("Ctrl+Z");
      ASSERT_EQ(table_ids(), ids);
      expect_features(file, before, "undo");
      undo_keys("Ctrl+Shift+Z");
      expect_features(file, after, "redo");
    }
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.title == "알림"; }),
                boxes.end());  // the tool's "done"
    EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
    boxes.clear();
  }
}
