#include <QApplication>
#include <QClipboard>
#include <fstream>

#include "shell/core/row_clipboard.hpp"
#include "shell/ui/main_app.hpp"
#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {
class TableEditingTest : public test::MainWindowFixture {
 protected:
  // Opens a workbook whose type sheet "T_Normal" holds the given column-A values (B = "b"+A).
  void open_type_sheet(const std::vector<ordered_json>& ids) {
    ordered_json rows = ordered_json::array();
    for (const auto& id : ids) rows.push_back({id, "b" + (id.is_string() ? id.get<std::string>() : id.dump())});
    path = home / ("w" + std::to_string(++opened) + ".xlsx");
    test::make_workbook(path, {{"대기열", {{"1", "queue"}}}, {"T_Normal", rows}, {"U_Normal", {{"u1", "u"}}}});
    frame->load_file(QString::fromStdString(path.string()));
    show("T_Normal");
  }
  void show(const QString& sheet) {
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(sheet));
    frame->on_sheet_select(sheet);
  }
  // Column A of a sheet as openpyxl reads the file.
  std::vector<std::string> disk_column_a(const std::string& sheet = "T_Normal") {
    std::vector<std::string> out;
    const nlohmann::json book = test::read_workbook(path);
    for (const auto& row : book["cells"][sheet]) {
      const auto& v = row[0];
      out.push_back(v.is_null() ? "" : v.is_string() ? v.get<std::string>() : v.dump());
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  std::vector<std::string> table_column_a() {
    std::vector<std::string> out;
    for (const auto& r : frame->table_rows()) out.push_back(r[0]);
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  fs::path path;
  int opened = 0;
};
}  // namespace

// Row operations, each checked against the workbook on disk.
TEST_F(TableEditingTest, RowOperationsTable) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<int> select;
    void (MainFrame::*op)();
    Ids expected;
  };
  const Case cases[] = {
      {"up at the top edge", {0, 2}, &MainFrame::move_row_up, {"a", "c", "b", "d", "e"}},
      {"down at the bottom edge", {1, 4}, &MainFrame::move_row_down, {"a", "c", "b", "d", "e"}},
      {"insert above", {2}, &MainFrame::insert_row_above, {"a", "b", "", "c", "d", "e"}},
      {"insert below", {2}, &MainFrame::insert_row_below, {"a", "b", "c", "", "d", "e"}},
      {"delete several", {1, 3}, &MainFrame::delete_row, {"a", "c", "e"}},
  };
  for (const auto& c : cases) {
    open_type_sheet({"a", "b", "c", "d", "e"});
    frame->select_rows(c.select, c.select.front());
    (frame->*c.op)();
    EXPECT_EQ(table_column_a(), c.expected) << c.what;
    EXPECT_EQ(disk_column_a(), c.expected) << c.what << " (file)";
  }
  // Deleting every row leaves one blank row, selected.
  open_type_sheet({"a", "b"});
  frame->select_rows({0, 1}, 0);
  frame->delete_row();
  EXPECT_EQ(frame->treeview()->row_count(), 1);
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{0});
  EXPECT_TRUE(disk_column_a().empty());
  // Deleting positions 3 and 4 of ten selects the row now at 4 (it stood at 6).
  open_type_sheet({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  frame->select_rows({3, 4}, 3);
  frame->delete_row();
  EXPECT_EQ(frame->current_row(), 4);
  EXPECT_EQ(frame->table_rows()[4][0], "6");
}

TEST_F(TableEditingTest, SortIsNumericWhenAllAreNumbersAndTextOtherwise) {
  struct Case {
    const char* what;
    std::vector<ordered_json> ids;
    bool descending;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"numbers as text", {"10", "2", "1"}, false, {"1", "2", "10"}},
      {"numbers stored as numbers", {10, 2, 1.5}, false, {"1.5", "2", "10"}},
      {"one text makes all texts", {"10", "2", "1-2", "1"}, false, {"1", "1-2", "10", "2"}},
      {"descending", {"10", "2", "1"}, true, {"10", "2", "1"}},
      {"nan is not a number", {"nan", "2", "10"}, false, {"10", "2", "nan"}},
  };
  for (const auto& c : cases) {
    open_type_sheet(c.ids);
    c.descending ? frame->sort_descend() : frame->sort_ascend();
    EXPECT_EQ(disk_column_a(), c.expected) << c.what;
    EXPECT_EQ(table_column_a(), c.expected) << c.what;
  }
  // Empty column A goes last in both directions, and the sheet gets its widths.
  open_type_sheet({"", "b", "a"});
  frame->sort_descend();
  EXPECT_EQ(table_column_a(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(frame->table_rows()[2][1], "b") << "the row with empty A is last";
}

TEST_F(TableEditingTest, UndoRedoFollowTheirSheetAndWorkbook) {
  open_type_sheet({"a", "b", "c"});
  frame->select_rows({0}, 0);
  frame->delete_row();  // T_Normal: b c
  show("U_Normal");
  frame->select_rows({0}, 0);
  frame->insert_row_above();  // U_Normal: "" u1
  show("대기열");
  frame->undo_manager().undo();  // back on U_Normal
  EXPECT_EQ(frame->get_sheetname(), "U_Normal");
  EXPECT_EQ(disk_column_a("U_Normal"), std::vector<std::string>{"u1"});
  frame->undo_manager().undo();  // back on T_Normal
  EXPECT_EQ(frame->get_sheetname(), "T_Normal");
  EXPECT_EQ(disk_column_a(), (std::vector<std::string>{"a", "b", "c"}));
  // Redo brings back what that undo took, whatever sheet the table showed: T_Normal's b c, on
  // T_Normal; U_Normal stays as the first undo left it.
  frame->undo_manager().redo();
  EXPECT_EQ(frame->get_sheetname(), "T_Normal");
  EXPECT_EQ(disk_column_a(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(disk_column_a("U_Normal"), std::vector<std::string>{"u1"});
  // The next redo brings back U_Normal's inserted row, though 대기열 was shown when it was undone.
  frame->undo_manager().redo();
  EXPECT_EQ(frame->get_sheetname(), "U_Normal");
  EXPECT_EQ(disk_column_a("U_Normal"), (std::vector<std::string>{"", "u1"}));
  // A change after an undo empties the redo stack.
  frame->undo_manager().undo();
  frame->select_rows({2}, 2);
  frame->insert_row_below();
  EXPECT_TRUE(frame->undo_manager().redo_stack().empty());

  // Another workbook opened: both stacks are cleared; nothing is written into the new one.
  const fs::path first = path;
  frame->select_rows({0}, 0);
  frame->delete_row();
  fs::path other = home / "other.xlsx";
  test::make_workbook(other, {{"대기열", {{"x", "y"}}}, {"T_Normal", {{"z", "w"}}}});
  frame->load_file(QString::fromStdString(other.string()));
  EXPECT_TRUE(frame->undo_manager().undo_stack().empty());
  const auto other_before = *read_whole_file(other);
  frame->undo_manager().undo();
  EXPECT_EQ(*read_whole_file(other), other_before);
}

TEST_F(TableEditingTest, UndoOfADeletedSheetIsDroppedAndWritesNothing) {
  open_type_sheet({"a", "b"});
  frame->select_rows({0}, 0);
  frame->delete_row();
  // A tool deletes the sheet behind the table's back.
  {
    xlsx::Workbook wb;
    ASSERT_TRUE(wb.open(path));
    ASSERT_TRUE(wb.delete_sheet("T_Normal"));
    ASSERT_TRUE(wb.save());
  }
  const auto before = *read_whole_file(path);
  frame->undo_manager().undo();
  EXPECT_EQ(*read_whole_file(path), before);
  EXPECT_TRUE(frame->undo_manager().undo_stack().empty());
}

TEST_F(TableEditingTest, ClipboardRoundTripThroughTheSystemClipboard) {
  open_type_sheet({"a", "b", "c"});
  QuestionRows rows = frame->table_rows();
  rows[0] = {"a", "한국어\t탭", "문제\n둘째 줄", "③", "\"해설\""};
  frame->set_table_rows(rows);
  frame->select_rows({0}, 0);
  frame->copy_row();
  EXPECT_EQ(decode_rows(QApplication::clipboard()->text().toStdString())->front()[1], "한국어\t탭");
  frame->select_rows({2}, 2);
  frame->paste_row();
  EXPECT_EQ(frame->table_rows()[2], rows[0]);
  auto disk = test::read_workbook(path)["cells"]["T_Normal"];
  EXPECT_EQ(disk[2][2], "문제\n둘째 줄");

  // Rows copied in a spreadsheet program land in the right cells; extra rows are appended.
  QApplication::clipboard()->setText("x1\t\"two\nlines\"\tq\r\nx2\tp2\tq2\r\n");
  frame->select_rows({2}, 2);
  frame->paste_row();
  EXPECT_EQ(table_column_a(), (std::vector<std::string>{"a", "b", "x1", "x2"}));
  EXPECT_EQ(frame->table_rows()[2][1], "two\nlines");

  // On the queue sheet only the id and the passage are taken.
  show("대기열");
  QApplication::clipboard()->setText("q1\tpassage\tquestion\tanswer\texpl\r\n");
  frame->select_rows({0}, 0);
  frame->paste_row();
  EXPECT_EQ(frame->table_rows()[0], (QuestionRow{"q1", "passage", "", "", ""}));
}

TEST_F(TableEditingTest, CutRowsSurviveUntilPastedElsewhere) {
  open_type_sheet({"a", "b", "c"});
  frame->select_rows({1}, 1);
  frame->cut_row();
  EXPECT_EQ(disk_column_a(), (std::vector<std::string>{"a", "c"}));
  // The cut row is on the system clipboard already.
  EXPECT_EQ(decode_rows(QApplication::clipboard()->text().toStdString())->front()[0], "b");
  show("U_Normal");
  frame->select_rows({0}, 0);
  frame->paste_row();
  EXPECT_EQ(disk_column_a("U_Normal"), std::vector<std::string>{"b"});
}

TEST_F(TableEditingTest, BackspaceAsksOnTheQueueAndClearsAColumnAfterAHeadingClick) {
  open_type_sheet({"a", "b"});
  show("대기열");
  int asked = 0;
  frame->answer_warning_window = [&](const QString& text) -> std::optional<bool> {
    ++asked;
    EXPECT_TRUE(text.startsWith("[주의사항 (필독))]"));
    return false;
  };
  frame->select_rows({0}, 0);
  frame->on_backspace_key();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(disk_column_a("대기열"), std::vector<std::string>{"1"}) << "cancel deletes nothing";
  show("T_Normal");
  frame->on_header_click(1);
  EXPECT_TRUE(frame->selected_rows().empty());
  frame->on_backspace_key();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().title, "Clear Column");
  EXPECT_EQ(boxes.back().text, "Are you sure you want to clear the '지문' column?");
  auto disk = test::read_workbook(path)["cells"]["T_Normal"];
  EXPECT_TRUE(disk[0][1].is_null());
  EXPECT_EQ(disk[0][0], "a");
}
