// Every writer path of the main table keeps the cells it did not change as they were stored: the
// table save after an edit, each row operation (move, sort, delete, insert, cut and paste) and undo,
// driven through the engine functions the windows call, on a workbook holding an array formula, a
// dynamic array, an in-cell picture, rich strings, a table, a validation, a merge, a hyperlink and
// a note. Checked in the saved cell XML, with openpyxl and LibreOffice recalculating.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QString>

#include "shell/core/shared_rows.hpp"
#include "shell/core/sheet_rewrite.hpp"
#include "shell/ui/main_app.hpp"
#include "tests/support/shell_fixture.hpp"
#include "shell/core/whole_rows.hpp"
#include "tests/platform/xlsx_stored_fixture.hpp"

namespace kestrin {
namespace {
using xlsx::testing::sheet1_xml;
using xlsx::testing::stored_cell_xml;

const std::string kSheet = "대기열";

std::string without_style(std::string xml) {
  xml = QString::fromStdString(xml).remove(QRegularExpression(QStringLiteral(" s=\"\\d+\""))).toStdString();
  return xml == "<c/>" ? std::string() : xml;
}

struct Operation {
  const char* name;
  // Changes the table's rows as the window does; gives where the rows 1-3 read first now stand
  // (1-based, 0: gone) and the row changes to note.
  std::function<void(WholeRows&, std::vector<int>& now_at, std::vector<xlsx::RowChange>& changes)> apply;
  bool whole_sheet = false;  // written as the sort writes (the whole sheet, formatting dropped)
};

TEST(StoredRows, EveryRowOperationKeepsTheCellsItDidNotChangeAsStored) {
  auto move = [](WholeRows& rows, std::vector<int> from) {
    WholeRows moved;
    for (int f : from) moved.push_back(rows[size_t(f)]);
    follow_row_moves(moved, from, kSheet);
    rows = moved;
  };
  const std::vector<Operation> operations = {
      {"table save",
       [](WholeRows& rows, std::vector<int>& at, std::vector<xlsx::RowChange>&) {
         QuestionRow texts = question_texts(rows[1]);
         texts[2] = "바뀐 문제";
         set_question_texts(rows[1], texts);
         at = {1, 2, 3};
       }},
      {"move down",
       [&](WholeRows& rows, std::vector<int>& at, std::vector<xlsx::RowChange>&) {
         move(rows, {1, 0, 2});
         at = {2, 1, 3};
       }},
      {"sort descending",
       [](WholeRows& rows, std::vector<int>& at, std::vector<xlsx::RowChange>&) {
         const std::vector<int> from = RowOrder(rows).sort(rows, true);
         follow_row_moves(rows, from, kSheet);
         at = {3, 2, 1};
       },
       true},
      {"delete",
       [](WholeRows& rows, std::vector<int>& at, std::vector<xlsx::RowChange>& changes) {
         remove_table_rows(rows, {1}, kSheet, &changes);
         at = {1, 0, 2};
       }},
      {"insert",
       [](WholeRows& rows, std::vector<int>& at, std::vector<xlsx::RowChange>& changes) {
         insert_table_rows(rows, 0, 1, kSheet, &changes);
         at = {2, 3, 4};
       }},
      {"cut and paste",
       [](WholeRows& rows, std::vector<int>& at, std::vector<xlsx::RowChange>& changes) {
         // Row 3 (row 1 holds the table's header, which a cut may not take from its table).
         WholeRow cut = rows[2];
         remove_table_rows(rows, {2}, kSheet, &changes);
         xlsx::shift_row_formulas(cut, 1 - 2, kSheet);  // pasted over the second row
         rows[1] = cut;
         at = {1, 0, 2};
       }},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    test::TempDir dir;
    const auto file = dir / "rows.xlsx";
    xlsx::testing::make_stored_fixture(file);
    const std::string before = sheet1_xml(file);
    WholeRows rows;
    ASSERT_TRUE(read_whole_rows(file, kSheet, rows));
    const std::uint64_t held = sheet_digest(rows);
    std::vector<int> at;
    std::vector<xlsx::RowChange> changes;
    op.apply(rows, at, changes);
    if (op.whole_sheet) {
      xlsx::Workbook wb;
      ASSERT_TRUE(wb.open(file));
      ASSERT_TRUE(rewrite_whole_sheet(wb, kSheet, rows));
      ASSERT_TRUE(wb.save());
    } else {
      const DocResult r = write_whole_rows(file, kSheet, rows, held, nullptr, changes);
      ASSERT_TRUE(r) << r.error;
    }
    const std::string after = sheet1_xml(file);
    for (int old = 1; old <= 3; ++old) {
      if (at[size_t(old - 1)] == 0) continue;
      for (const char* col : {"A", "B", "C", "D", "E", "F", "G", "I", "K"}) {
        if (std::string(op.name) == "table save" && old == 2 && std::string(col) == "C") continue;
        // An empty cell element where there was none holds nothing either.
        auto cell = [](const std::string& xml, const std::string& ref) {
          const std::string c = stored_cell_xml(xml, ref);
          return c == "<c/>" ? std::string() : c;
        };
        const std::string was = cell(before, col + std::to_string(old));
        const std::string now = cell(after, col + std::to_string(at[size_t(old - 1)]));
        EXPECT_EQ(op.whole_sheet ? without_style(now) : now, was) << col << old;
      }
    }
    // The array formula, the dynamic array and the picture of row 1, wherever it went.
    const std::string row1 = std::to_string(at[0]);
    EXPECT_NE(stored_cell_xml(after, "H" + row1).find("<f t=\"array\" ref=\"H" + row1 + "\">"), std::string::npos)
        << stored_cell_xml(after, "H" + row1);
    EXPECT_NE(stored_cell_xml(after, "J" + row1).find("cm=\"1\""), std::string::npos);
    EXPECT_NE(stored_cell_xml(after, "J" + row1).find("ref=\"J" + row1 + ":K" + row1 + "\""), std::string::npos);
    EXPECT_NE(stored_cell_xml(after, "I" + row1).find("vm=\"1\""), std::string::npos);
    const nlohmann::json dump = xlsx::testing::openpyxl_dump(file);
    EXPECT_EQ(dump["cells"][kSheet][at[0] - 1][1], "굵은 지문 1");
  }
}

// The edit saved, then undone: LibreOffice computes what it computed, and undo puts every cell of
// the row back byte for byte, the edited one too.
TEST(StoredRows, AnEditAndItsUndoKeepTheArrayThePictureAndTheRichString) {
  test::TempDir dir;
  const auto file = dir / "undo.xlsx";
  xlsx::testing::make_stored_fixture(file);
  const std::string before = sheet1_xml(file);
  WholeRows rows;
  ASSERT_TRUE(read_whole_rows(file, kSheet, rows));
  const WholeRows snapshot = rows;
  QuestionRow texts = question_texts(rows[0]);
  texts[3] = "④";
  set_question_texts(rows[0], texts);
  ASSERT_TRUE(write_whole_rows(file, kSheet, rows, sheet_digest(snapshot)));
  test::TempDir lo;
  const std::string csv = xlsx::testing::recalculated_csv(file, lo.path());
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "1-01,굵은 지문 1,문제 1,④,해설 1,2,3,32,#VALUE!,4,6,,,,,,,,,,,,,Key,Val");

  ASSERT_TRUE(write_whole_rows(file, kSheet, snapshot, sheet_digest(rows)));
  const std::string after = sheet1_xml(file);
  for (const char* col : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"})
    EXPECT_EQ(stored_cell_xml(after, std::string(col) + "1"), stored_cell_xml(before, std::string(col) + "1")) << col;
}

// In the window: the teacher edits one cell of the row in the main table and it is saved; the
// row's array formula, picture and rich string stay (a picture of the table is left where
// KESTRIN_SCREENSHOT_DIR says, when set).
class StoredRowsWindow : public test::MainWindowFixture {};

TEST_F(StoredRowsWindow, AnEditInTheMainTableKeepsTheRowsArrayPictureAndRichString) {
  const auto file = home / "window.xlsx";
  xlsx::testing::make_stored_fixture(file);
  const std::string before = sheet1_xml(file);
  frame->load_file(QString::fromStdString(file.string()));
  QuestionRows rows = frame->table_rows();
  ASSERT_GE(rows.size(), 3u);
  rows[0][2] = "창에서 바꾼 문제";
  frame->set_table_rows(rows);
  ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(file.string()), "대기열"));
  if (const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    frame->resize(1200, 700);
    QApplication::processEvents();
    frame->grab().save(QString::fromStdString((std::filesystem::path(shots) / "stored_edit.png").string()));
  }
  const std::string after = sheet1_xml(file);
  for (const char* ref : {"A1", "B1", "D1", "E1", "H1", "I1", "J1", "K1", "K2"})
    EXPECT_EQ(stored_cell_xml(after, ref), stored_cell_xml(before, ref)) << ref;
  const nlohmann::json dump = xlsx::testing::openpyxl_dump(file);
  EXPECT_EQ(dump["cells"][kSheet][0][2], "창에서 바꾼 문제");
  EXPECT_EQ(dump["cells"][kSheet][0][7], 32) << "the stored result of the array formula";
  test::TempDir lo;
  const std::string csv = xlsx::testing::recalculated_csv(file, lo.path());
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "1-01,굵은 지문 1,창에서 바꾼 문제,②,해설 1,2,3,32,#VALUE!,4,6,,,,,,,,,,,,,Key,Val");
}

// Rows of different widths, with gaps: an edit in the main table, a row delete and the undo of
// each write every row with the cells it holds and no others (no empty cell up to the widest
// row, none in a gap), in the sheet XML as openpyxl reads it.
TEST_F(StoredRowsWindow, ASavedRowHoldsOnlyTheCellsItHeld) {
  const auto file = home / "widths.xlsx";
  static const char* make = R"py(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["P-1", "지문"])
ws = wb.create_sheet("빈칸추론_Normal")
ws.append(["P-1", "지문 1", "문제 1", "③", "해설 1", "F1", "G1", "H1"])
ws["A2"], ws["B2"], ws["E2"] = "P-2", "지문 2", "해설 2"
ws["A3"], ws["C3"] = "P-3", "문제 3"
wb.save(sys.argv[1])
)py";
  ASSERT_EQ(test::run_python(make, {file.string()}).exit_code, 0);
  // Each row's cell references as the sheet XML holds them, and the values openpyxl reads.
  auto cells = [&] {
    static const char* read = R"py(
import json, re, sys, zipfile, openpyxl
xml = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet2.xml").decode()
refs = [re.findall(r'<c r="([A-Z]+)\d+"', row) for row in re.findall(r"<row [^>]*>(.*?)</row>", xml)]
ws = openpyxl.load_workbook(sys.argv[1])["빈칸추론_Normal"]
print(json.dumps({"refs": refs, "values": [[c.value for c in row] for row in ws.iter_rows()]}, ensure_ascii=False))
)py";
    const test::CommandResult r = test::run_python(read, {file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
  };
  const nlohmann::json start = cells();
  ASSERT_EQ(start["refs"], nlohmann::json::parse(R"([["A","B","C","D","E","F","G","H"],["A","B","E"],["A","C"]])"));
  frame->load_file(QString::fromStdString(file.string()));
  frame->sheet_selector()->setCurrentIndex(1);
  frame->on_sheet_select("빈칸추론_Normal");
  ASSERT_EQ(frame->loaded_sheet(), "빈칸추론_Normal");

  const WholeRows before = frame->whole_rows();
  QuestionRows rows = frame->table_rows();
  rows[1][1] = "고친 지문 2";
  rows[2][1] = "새 지문 3";
  frame->undo_manager().save_state();
  frame->set_table_rows(rows);
  ASSERT_TRUE(frame->commit_table_change(before));
  nlohmann::json now = cells();
  EXPECT_EQ(now["refs"], nlohmann::json::parse(R"([["A","B","C","D","E","F","G","H"],["A","B","E"],["A","B","C"]])"))
      << "edited";
  EXPECT_EQ(now["values"][1][1], "고친 지문 2");
  frame->undo_manager().undo();
  EXPECT_EQ(cells(), start) << "edit undone";

  frame->select_rows({0}, 0);
  frame->delete_row();
  now = cells();
  EXPECT_EQ(now["refs"], nlohmann::json::parse(R"([["A","B","E"],["A","C"]])")) << "row 1 deleted";
  EXPECT_EQ(now["values"][0][0], "P-2");
  frame->undo_manager().undo();
  EXPECT_EQ(cells(), start) << "delete undone";
}

}  // namespace
}  // namespace kestrin
