// Undo and redo of 행 삭제, 행 삽입 and 행 잘라내기 on a sheet that holds array formulas over
// several cells, one above the changed row and one below it, which the change moved: Control-Z
// brings the row back and both arrays stand whole over their old ranges, Control-Shift-Z does the
// change again. Pressed as the user presses them, judged by openpyxl reading the file.
#include <gtest/gtest.h>

#include "shell/ui/main_frame.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tools_fixture.hpp"
#include "undo_probe.hpp"

using namespace kestrin;
using namespace kestrin::test;
using nlohmann::json;

namespace {
const char* kUaSheet = "빈칸추론_Normal";

// Rows 1-6: P-1..P-6 in A, 1..6 in B; {=B1:B2*2} over C1:C2 and {=B4:B6*2} over C4:C6, their
// other cells holding the results.
void ua_make_book(const fs::path& file) {
  const auto r = run_python(R"py(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["P-1", "queue passage"])
ws = wb.create_sheet(sys.argv[2])
for r in range(1, 7):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 2, r)
ws["C1"], ws["C2"] = "=B1:B2*2", 4
ws.formula_attributes["C1"] = {"t": "array", "ref": "C1:C2"}
ws["C4"], ws["C5"], ws["C6"] = "=B4:B6*2", 10, 12
ws.formula_attributes["C4"] = {"t": "array", "ref": "C4:C6"}
wb.save(sys.argv[1])
)py",
                            {file.string(), kUaSheet});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// What openpyxl reads: column A, the arrays (first cell, range) and the formulas of column C.
json ua_read(const fs::path& file) {
  json got = xlsx::testing::sheet_features(file, kUaSheet);
  const auto r = run_python(R"py(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
print(json.dumps({c.coordinate: c.value for c in ws["C"] if isinstance(c.value, str) and c.value.startswith("=")}))
)py",
                            {file.string(), kUaSheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return {{"column_a", got["column_a"]},
          {"arrays", got["arrays"]},
          {"formulas", r.exit_code == 0 ? json::parse(r.out) : json()}};
}

const char* kUaAsMade = R"({
  "column_a": ["P-1", "P-2", "P-3", "P-4", "P-5", "P-6"],
  "arrays": [["C1", "C1:C2"], ["C4", "C4:C6"]],
  "formulas": {"C1": "=B1:B2*2", "C4": "=B4:B6*2"}})";
}  // namespace

class UndoArrays : public ToolsFixture {};

TEST_F(UndoArrays, UndoAndRedoOfARowChangeKeepEveryArrayWholeOverItsRange) {
  struct Case {
    const char* what;
    std::function<void(MainFrame&)> change;  // on row 3, between the two arrays
    const char* after;                       // the file once the change is written
  };
  const Case cases[] = {
      {"행 삭제", [](MainFrame& f) { f.delete_row(); },
       R"({"column_a": ["P-1", "P-2", "P-4", "P-5", "P-6"],
           "arrays": [["C1", "C1:C2"], ["C3", "C3:C5"]],
           "formulas": {"C1": "=B1:B2*2", "C3": "=B3:B5*2"}})"},
      {"행 삽입 (위)", [](MainFrame& f) { f.insert_row_above(); },
       R"({"column_a": ["P-1", "P-2", null, "P-3", "P-4", "P-5", "P-6"],
           "arrays": [["C1", "C1:C2"], ["C5", "C5:C7"]],
           "formulas": {"C1": "=B1:B2*2", "C5": "=B5:B7*2"}})"},
      {"행 잘라내기", [](MainFrame& f) { f.cut_row(); },
       R"({"column_a": ["P-1", "P-2", "P-4", "P-5", "P-6"],
           "arrays": [["C1", "C1:C2"], ["C3", "C3:C5"]],
           "formulas": {"C1": "=B1:B2*2", "C3": "=B3:B5*2"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "arrays.xlsx";
    ua_make_book(file);
    open(file);
    show(kUaSheet);
    root->resize(1200, 700);
    root->show_frame(MainApp::Frame::Main);
    ASSERT_EQ(ua_read(file), json::parse(kUaAsMade));

    frame->select_rows({2}, 2);  // P-3
    c.change(*frame);
    ASSERT_EQ(ua_read(file), json::parse(c.after));

    press_undo_key(*root, *frame, false);
    EXPECT_EQ(ua_read(file), json::parse(kUaAsMade)) << "Control-Z";
    EXPECT_EQ(table_ids()[2], "P-3");
    press_undo_key(*root, *frame, true);
    EXPECT_EQ(ua_read(file), json::parse(c.after)) << "Control-Shift-Z";
    press_undo_key(*root, *frame, false);
    EXPECT_EQ(ua_read(file), json::parse(kUaAsMade)) << "Control-Z again";
    EXPECT_TRUE(boxes.empty()) << "a save was refused: " << box_texts().join("\n").toStdString();
    boxes.clear();
    frame->undo_manager().clear();
  }
}

// A change that would really cut an array still fails with the reason and leaves the file as it
// was: a delete of a row inside one, a move of its first row alone.
TEST_F(UndoArrays, ChangesThatWouldCutAnArrayAreStillRefused) {
  const std::pair<const char*, std::function<void(MainFrame&)>> cases[] = {
      {"행 삭제 of row 5", [](MainFrame& f) { f.select_rows({4}, 4), f.delete_row(); }},
      {"위로 이동 of row 4", [](MainFrame& f) { f.select_rows({3}, 3), f.move_row_up(); }},
      {"행 잘라내기 of rows 5-6",
       [](MainFrame& f) {
         f.select_rows({4, 5}, 5), f.cut_row();
       }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    const fs::path file = dir / "cut.xlsx";
    ua_make_book(file);
    open(file);
    show(kUaSheet);
    const std::string before = read_or_missing(file);
    boxes.clear();
    change(*frame);
    EXPECT_TRUE(read_or_missing(file) == before) << "the file changed";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("배열 수식"))) << boxes[0].text.toStdString();
    EXPECT_EQ(table_ids()[4], "P-5") << "the table shows the rows as they are";
  }
}

// A change the file refuses writes nothing, so it takes nothing from the history either: the redo
// of the edit undone just before it still does that edit again.
TEST_F(UndoArrays, ARefusedChangeLeavesTheRedoOfTheEditUndoneBeforeIt) {
  const fs::path file = dir / "redo.xlsx";
  ua_make_book(file);
  open(file);
  show(kUaSheet);
  root->resize(1200, 700);
  root->show_frame(MainApp::Frame::Main);
  const json deleted = json::parse(R"({"column_a": ["P-1", "P-2", "P-4", "P-5", "P-6"],
      "arrays": [["C1", "C1:C2"], ["C3", "C3:C5"]], "formulas": {"C1": "=B1:B2*2", "C3": "=B3:B5*2"}})");

  frame->select_rows({2}, 2);  // P-3, between the arrays
  frame->delete_row();
  ASSERT_EQ(ua_read(file), deleted);
  press_undo_key(*root, *frame, false);
  ASSERT_EQ(ua_read(file), json::parse(kUaAsMade));

  // 행 삭제 of P-5 would cut the array over C4:C6: refused, with its box.
  boxes.clear();
  frame->select_rows({4}, 4);
  frame->delete_row();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("배열 수식"))) << boxes[0].text.toStdString();
  ASSERT_EQ(ua_read(file), json::parse(kUaAsMade));

  boxes.clear();
  press_undo_key(*root, *frame, true);
  EXPECT_EQ(ua_read(file), deleted) << "Control-Shift-Z deletes P-3 again";
  EXPECT_EQ(table_ids()[2], "P-4");
  EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
}
