// The main table moves rows whole: every row operation, the clipboard and undo keep a row's
// columns F onwards (with their kinds) next to its A-E, checked by openpyxl reading the file.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

#include "platform/atomic_file.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/whole_rows.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/question_row_model.hpp"
#include "shell_fixture.hpp"
#include "table_drop.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kSet = "기출문제세트1";
constexpr const char* kOther = "T_Normal";
constexpr int kRows = 5;

// A past-exam set sheet A-N: r1..r5, each with a date (F), a number (G), a formula (H), a
// boolean (I) and texts J-N tagged with the row.
const char* kMakeSetBook = R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["1", "queue passage"])
ws = wb.create_sheet(sys.argv[2])
for i in range(1, 6):
    ws.append([f"r{i}", f"지문 {i}", f"문제 {i}", "③", f"해설 {i}", datetime.datetime(2024, 3, i), i * 10,
               f"=1+{i}", True] + [f"{c}{i}" for c in "JKLMN"])
other = wb.create_sheet(sys.argv[3])
other.append(["x1", "x"])
wb.save(sys.argv[1])
)";

// Every cell as [kind, value]: "d" date, "n" number, "f" formula, "b" boolean, "s" text, null empty.
const char* kReadTyped = R"(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def typed(v):
    if v is None: return None
    if isinstance(v, bool): return ["b", v]
    if isinstance(v, datetime.datetime): return ["d", v.strftime("%Y-%m-%d")]
    if isinstance(v, (int, float)): return ["n", v]
    if isinstance(v, str) and v.startswith("="): return ["f", v]
    return ["s", v]
print(json.dumps({ws.title: [[typed(c.value) for c in row] for row in ws.iter_rows()] for ws in wb.worksheets},
                 ensure_ascii=False))
)";

json expected_row(int i) {
  json row = json::array({json::array({"s", "r" + std::to_string(i)}), json::array({"s", "지문 " + std::to_string(i)}),
                          json::array({"s", "문제 " + std::to_string(i)}), json::array({"s", "③"}),
                          json::array({"s", "해설 " + std::to_string(i)}),
                          json::array({"d", "2024-03-0" + std::to_string(i)}), json::array({"n", i * 10}),
                          json::array({"f", "=1+" + std::to_string(i)}), json::array({"b", true})});
  for (char c : std::string("JKLMN")) row.push_back(json::array({"s", std::string(1, c) + std::to_string(i)}));
  return row;
}

class WholeRowsTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fresh_book();
  }
  // A new copy of the set workbook, open with the set sheet shown and empty undo stacks.
  void fresh_book() {
    path = home / ("set" + std::to_string(++books) + ".xlsx");
    auto r = test::run_python(kMakeSetBook, {path.string(), kSet, kOther});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    frame->load_file(q(path));
    frame->undo_manager().clear();
    show(kSet);
  }
  static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
  void show(const char* sheet) {
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(sheet)));
    frame->on_sheet_select(QString::fromUtf8(sheet));
  }
  json typed_sheets() {
    auto r = test::run_python(kReadTyped, {path.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0 ? json::parse(r.out) : json::object();
  }
  // The order of the set sheet's rows by their tag ("" for a blank row); fails when a row is not
  // whole (its F-N belong to another row, or a blank row keeps orphaned cells).
  std::vector<std::string> whole_order(const json& sheet, const std::string& what) {
    std::vector<std::string> order;
    for (const auto& row : sheet) {
      json cells = row;
      while (!cells.empty() && cells.back().is_null()) cells.erase(cells.size() - 1);
      if (cells.empty()) {
        order.push_back("");
        continue;
      }
      const std::string tag = cells[0].is_array() ? cells[0][1].get<std::string>() : "?";
      order.push_back(tag);
      const int i = tag.size() == 2 && tag[0] == 'r' ? tag[1] - '0' : 0;
      EXPECT_EQ(cells, i ? expected_row(i) : json()) << what << ": row " << order.size() << " is not whole";
    }
    while (!order.empty() && order.back().empty()) order.pop_back();
    return order;
  }
  std::vector<std::string> file_order(const std::string& what) { return whole_order(typed_sheets()[kSet], what); }
  fs::path path;
  int books = 0;
};

using Order = std::vector<std::string>;
const Order kStart{"r1", "r2", "r3", "r4", "r5"};

}  // namespace

TEST(QuestionRowModelTest, PassesTheModelTesterThroughResetsAndMoves) {
  QuestionRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  WholeRows rows;
  for (const char* t : {"a", "b", "c", "d"}) rows.push_back(text_row({t, std::string(t) + "\nline", "", "", "", "F"}));
  model.reset_rows(rows);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.columnCount(), 5) << "shown five columns wide, whatever the rows hold";
  EXPECT_EQ(model.index(0, 1).data().toString(), "a line") << "one line per row";
  EXPECT_EQ(model.index(0, 1).data(Qt::UserRole).toString(), "a\nline");
  EXPECT_TRUE(model.moveRows({}, 0, 2, {}, 4));
  EXPECT_EQ(question_texts(model.rows())[0][0], "c");
  EXPECT_EQ(model.rows()[3].size(), 6u) << "the row moved with its sixth cell";
  EXPECT_FALSE(model.moveRows({}, 1, 1, {}, 2)) << "onto itself is no move";
  model.reset_rows({});
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(WholeRowsMerge, TextsFindTheirWholeRows) {
  WholeRows before{text_row({"1", "a", "", "", "", "F1"}), text_row({"2", "b", "", "", "", "F2"}),
                   text_row({"3", "c", "", "", "", "F3"})};
  struct Case {
    const char* what;
    QuestionRows texts;
    std::vector<std::string> f;
  };
  const Case cases[] = {
      {"unchanged", {{"1", "a"}, {"2", "b"}, {"3", "c"}}, {"F1", "F2", "F3"}},
      {"reordered", {{"3", "c"}, {"1", "a"}, {"2", "b"}}, {"F3", "F1", "F2"}},
      {"one edited keeps its F", {{"1", "a"}, {"2", "B!"}, {"3", "c"}}, {"F1", "F2", "F3"}},
      {"one inserted is new", {{"1", "a"}, {"9", "new"}, {"2", "b"}, {"3", "c"}}, {"F1", "", "F2", "F3"}},
      {"one removed", {{"1", "a"}, {"3", "c"}}, {"F1", "F3"}},
  };
  for (const auto& c : cases) {
    const WholeRows out = merge_question_texts(before, c.texts, "T_Normal");
    ASSERT_EQ(out.size(), c.f.size()) << c.what;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(question_texts(out[i]), c.texts[i]) << c.what;
      EXPECT_EQ(out[i].size() > 5 ? out[i][5].text : "", c.f[i]) << c.what << " row " << i;
    }
  }
  // An unchanged cell keeps its kind; a changed one becomes trimmed text.
  WholeRow row{xlsx::Cell::make_number(7), xlsx::Cell::make_text(" keep ")};
  set_question_texts(row, {"7", " keep ", " new "});
  EXPECT_EQ(row[0].kind, xlsx::CellKind::Number);
  EXPECT_EQ(row[1].text, " keep ");
  EXPECT_EQ(row[2].text, "new");
}

// One table of row operations on an A-N sheet, each followed by undo and redo, all read back by
// openpyxl: every row stays whole, nothing is orphaned, untouched cells keep kind and formula.
TEST_F(WholeRowsTest, RowOperationsUndoAndRedoKeepRowsWhole) {
  struct Case {
    const char* what;
    std::vector<int> select;
    std::function<void(MainFrame&)> op;
    Order expected;
  };
  auto drag_onto = [](int target) { return [target](MainFrame& f) { test::drop_selection_onto(f, target); }; };
  const Case cases[] = {
      {"move up", {2}, [](MainFrame& f) { f.move_row_up(); }, {"r1", "r3", "r2", "r4", "r5"}},
      {"move down", {0}, [](MainFrame& f) { f.move_row_down(); }, {"r2", "r1", "r3", "r4", "r5"}},
      {"insert above", {1}, [](MainFrame& f) { f.insert_row_above(); }, {"r1", "", "r2", "r3", "r4", "r5"}},
      {"insert below", {1}, [](MainFrame& f) { f.insert_row_below(); }, {"r1", "r2", "", "r3", "r4", "r5"}},
      {"delete", {1, 3}, [](MainFrame& f) { f.delete_row(); }, {"r1", "r3", "r5"}},
      {"cut", {0}, [](MainFrame& f) { f.cut_row(); }, {"r2", "r3", "r4", "r5"}},
      {"copy and paste of wider rows",
       {0},
       [](MainFrame& f) {
         f.copy_row();
         f.select_rows({3}, 3);
         f.paste_row();
       },
       {"r1", "r2", "r3", "r1", "r5"}},
      {"drag down", {0}, drag_onto(3), {"r2", "r3", "r4", "r1", "r5"}},
      {"sort descending", {}, [](MainFrame& f) { f.sort_descend(); }, {"r5", "r4", "r3", "r2", "r1"}},
  };
  for (const auto& c : cases) {
    if (&c != &cases[0]) fresh_book();
    frame->select_rows(c.select, c.select.empty() ? -1 : c.select.front());
    c.op(*frame);
    EXPECT_EQ(file_order(c.what), c.expected) << c.what;
    EXPECT_EQ(question_texts(frame->whole_rows()).size(), frame->table_rows().size());
    frame->undo_manager().undo();
    EXPECT_EQ(file_order(std::string(c.what) + ", undone"), kStart) << c.what << ", undone";
    frame->undo_manager().redo();
    EXPECT_EQ(file_order(std::string(c.what) + ", redone"), c.expected) << c.what << ", redone";
  }
}

TEST_F(WholeRowsTest, CutAndPasteOntoAnotherSheetCarriesTheWholeRow) {
  frame->select_rows({1}, 1);
  frame->cut_row();
  show(kOther);
  frame->select_rows({0}, 0);
  frame->paste_row();
  json sheets = typed_sheets();
  EXPECT_EQ(whole_order(sheets[kSet], "source"), (Order{"r1", "r3", "r4", "r5"}));
  EXPECT_EQ(whole_order(sheets[kOther], "target"), Order{"r2"}) << "the pasted row replaced x1 whole";
  // Undo takes the paste back on the other sheet, then the cut on the first.
  frame->undo_manager().undo();
  sheets = typed_sheets();
  EXPECT_EQ(sheets[kOther][0][0], json::array({"s", "x1"}));
  frame->undo_manager().undo();
  EXPECT_EQ(file_order("cut undone"), kStart);
  EXPECT_EQ(frame->get_sheetname().toStdString(), kSet);
}

TEST_F(WholeRowsTest, EditorTextsKeepTheRowsBeyondE) {
  // The editor hands over A-E texts: one row edited, two swapped.
  QuestionRows rows = frame->table_rows();
  rows[0][2] = "고친 문제";
  std::swap(rows[3], rows[4]);
  frame->undo_manager().save_state();
  frame->set_table_rows(rows);
  ASSERT_TRUE(frame->commit_table_change(frame->undo_manager().undo_stack().back().rows.whole()));
  const json sheet = typed_sheets()[kSet];
  EXPECT_EQ(sheet[0][2], json::array({"s", "고친 문제"}));
  EXPECT_EQ(sheet[0][6], json::array({"n", 10})) << "the edited row keeps G";
  EXPECT_EQ(sheet[3][0], json::array({"s", "r5"}));
  EXPECT_EQ(sheet[3][7], json::array({"f", "=1+5"})) << "a moved row keeps its formula";
  EXPECT_EQ(sheet[4][5], json::array({"d", "2024-03-04"}));
}

TEST_F(WholeRowsTest, ViewingASheetAndLeavingItLeavesTheFileByteIdentical) {
  const std::string before = read_whole_file(path).value_or("?");
  show(kOther);
  show(kSet);
  show("대기열");
  ASSERT_TRUE(frame->save_treeview_to_excel(q(path), "대기열"));
  frame->load_file(q(path));
  EXPECT_TRUE(read_whole_file(path).value_or("!") == before) << "leaving the sheets wrote the file";
}

TEST_F(WholeRowsTest, AFileTheOpenRefusesIsNeverWritten) {
  const fs::path bad = home / "bad.xlsx";
  // The first sheet (not yet "대기열") carries a DOCTYPE, which the reader refuses.
  auto r = test::run_python(R"(
import sys, zipfile, openpyxl
wb = openpyxl.Workbook(); wb.active.title = "first"; wb.active.append(["1", "p"]); wb.save(sys.argv[1] + ".tmp")
with zipfile.ZipFile(sys.argv[1] + ".tmp") as src, zipfile.ZipFile(sys.argv[1], "w") as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            data = data.replace(b"?>", b"?><!DOCTYPE worksheet>", 1) if data.startswith(b"<?xml") else b"<!DOCTYPE worksheet>" + data
        dst.writestr(item, data)
)",
                            {bad.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string before = read_whole_file(bad).value_or("?");
  boxes.clear();
  frame->load_file(q(bad));
  EXPECT_TRUE(read_whole_file(bad).value_or("!") == before) << "the refused file was written";
  ASSERT_FALSE(boxes.empty());
  // The generic line, then what is wrong, in Korean, then which file it is.
  EXPECT_EQ(boxes.back().text.toStdString(),
            "The selected file is not a valid Excel file or is corrupted.\n올바른 xlsx 파일이 아닙니다 "
            "(xl/worksheets/sheet1.xml: DOCTYPE은 허용되지 않습니다)\n(파일: bad.xlsx)");
  EXPECT_EQ(app_state().excel_file(), path.string()) << "the previous workbook stays open";
}

TEST_F(WholeRowsTest, UndoAndRedoDuringARunRefuseAndWriteNothing) {
  frame->select_rows({0}, 0);
  frame->delete_row();
  frame->undo_manager().undo();
  const std::string before = read_whole_file(path).value_or("?");
  app_state().processing_flag = true;
  boxes.clear();
  frame->undo_manager().redo();
  frame->undo_manager().undo();
  app_state().processing_flag = false;
  EXPECT_TRUE(read_whole_file(path).value_or("!") == before) << "a refused undo wrote the file";
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, MainFrame::busy_message());
  EXPECT_EQ(frame->undo_manager().redo_stack().size(), 1u) << "the stacks stay as they were";
  EXPECT_TRUE(frame->undo_manager().undo_stack().empty());
}

// A rebuild of the table while the pointer is held (before the drag begins) cancels the hold:
// nothing refers to the freed rows (AddressSanitizer watches this in the sanitizer build).
TEST_F(WholeRowsTest, ARebuildInsideTheDragHoldCancelsIt) {
  root->resize(1200, 800);
  root->show();
  MultiDragDropTreeview* table = frame->treeview();
  bool started = false;
  QObject::connect(table, &MultiDragDropTreeview::drag_started, [&] { started = true; });
  const QRect second = table->visualRect(frame->row_model()->index(1, 0));
  QTest::mousePress(table->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_TRUE(table->hold_pending());
  frame->load_excel_into_treeview(q(path), QString::fromUtf8(kSet));  // the run's reload
  EXPECT_FALSE(table->hold_pending());
  QTest::qWait(MultiDragDropTreeview::TIME_THRESHOLD_MS + 100);
  QTest::mouseMove(table->viewport(), table->visualRect(frame->row_model()->index(3, 0)).center());
  QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_FALSE(started);
  EXPECT_EQ(file_order("after the cancelled hold"), kStart);
}

// As a teacher would: on the set sheet shown in the window, move, delete, sort and undo; the file
// keeps every row whole. With KESTRIN_SCREENSHOT_DIR set, the window is saved there as a PNG.
TEST_F(WholeRowsTest, MoveDeleteSortAndUndoInTheWindowKeepRowsWhole) {
  root->resize(1200, 700);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  frame->select_rows({0}, 0);
  frame->move_row_down();  // r2 r1 r3 r4 r5
  frame->select_rows({2}, 2);
  frame->delete_row();    // r2 r1 r4 r5
  frame->sort_descend();  // r5 r4 r2 r1
  EXPECT_EQ(file_order("sorted"), (Order{"r5", "r4", "r2", "r1"}));
  frame->undo_manager().undo();
  EXPECT_EQ(file_order("sort undone"), (Order{"r2", "r1", "r4", "r5"}));
  frame->undo_manager().undo();
  EXPECT_EQ(file_order("delete undone"), (Order{"r2", "r1", "r3", "r4", "r5"}));
  QCoreApplication::processEvents();
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    EXPECT_TRUE(root->grab().save(QString::fromUtf8(dir) + QStringLiteral("/whole_rows.png")));
  }
}
