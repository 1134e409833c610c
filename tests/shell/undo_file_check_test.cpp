// Undo and redo write a state only while its sheet in the file still holds what the table's change
// left there: a program outside, a reopen or New File over the same path, or a writer that did not
// report itself, is never written over. Pressed as the user presses them, judged by openpyxl and
// by the log box.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "log_capture.hpp"
#include "shell/core/shared_rows.hpp"
#include "shell/ui/main_frame.hpp"
#include "tools_fixture.hpp"
#include "undo_probe.hpp"

using namespace kestrin;
using namespace kestrin::test;

namespace {
const char* kHard = "빈칸추론_Hard";
const char* kOrderSheet = "순서_Normal";
const char* kUndoRefused = "시트가 마지막 편집 뒤에 다른 곳에서 바뀌어";

// Column A of a sheet, as openpyxl reads the file (None as "").
std::vector<std::string> openpyxl_column_a(const fs::path& path, const std::string& sheet) {
  const auto r = run_python(
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]\n"
      "for row in ws.iter_rows(min_col=1, max_col=1, values_only=True):\n"
      "    print('' if row[0] is None else row[0])\n",
      {path.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> out;
  std::string line;
  for (char c : r.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    out.push_back(line);
    line.clear();
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// openpyxl appends a row to the sheet and saves, as another program would.
void openpyxl_append(const fs::path& path, const std::string& sheet, const std::vector<std::string>& row) {
  std::vector<std::string> args{path.string(), sheet};
  args.insert(args.end(), row.begin(), row.end());
  const auto r = run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "wb[sys.argv[2]].append(sys.argv[3:])\n"
      "wb.save(sys.argv[1])\n",
      args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}
}  // namespace

class UndoFileCheck : public ToolsFixture {
 protected:
  fs::path open_book(const std::string& name) {
    const fs::path path = dir / name;
    write_workbook(path, {{"대기열", {{T("P1"), T("p1")}, {T("P2"), T("p2")}, {T("P3"), T("p3")}}},
                          {kHard, {{T("P1"), T("p"), T("q1")}, {T("P2"), T("p"), T("q2")}, {T("P3"), T("p"), T("q3")}}},
                          {kOrderSheet, {{T("P2"), T("p"), T("o2")}, {T("P3"), T("p"), T("o3")}}}});
    open(path);
    root->resize(1200, 700);
    root->show_frame(MainApp::Frame::Main);  // the keys go to the table the teacher sees
    return path;
  }
  QString log_box() const {
    QCoreApplication::processEvents();
    return frame->monitoring_window()->toPlainText();
  }
};

// The trial's steps: "행 삭제" on a row of 빈칸추론_Hard, 대기열 picked, openpyxl appends a row to
// 빈칸추론_Hard, Open File on the same path, Control-Z and Control-Shift-Z.
TEST_F(UndoFileCheck, ReopeningAWorkbookAnotherProgramChangedUndoesNothingAndSaysWhy) {
  const fs::path path = open_book("reopen.xlsx");
  show(kHard);
  frame->select_rows({1}, 1);
  frame->delete_row();
  ASSERT_EQ(openpyxl_column_a(path, kHard), (std::vector<std::string>{"P1", "P3"}));
  show("대기열");
  openpyxl_append(path, kHard, {"P9", "p", "q9"});

  frame->load_file(QString::fromStdString(path.string()));  // the same path, still open
  show(kHard);
  ASSERT_EQ(table_ids()[2], "P9") << "the table shows the added row";
  press_undo_key(*root, *frame, false);
  press_undo_key(*root, *frame, true);
  EXPECT_EQ(openpyxl_column_a(path, kHard), (std::vector<std::string>{"P1", "P3", "P9"}))
      << "the row the other program added stays in the file";
  EXPECT_TRUE(log_box().contains(QStringLiteral("파일을 불러와 실행 취소 기록을 비웠습니다"))) << log_box().toStdString();
  // With KESTRIN_SCREENSHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb), the window is saved there.
  if (const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    EXPECT_TRUE(root->grab().save(QString::fromUtf8(shots) + QStringLiteral("/undo_after_reopen.png")));
  }
}

// Opening another workbook clears the stacks too, and the log says only that: no other program
// is to blame.
TEST_F(UndoFileCheck, OpeningAnotherWorkbookSaysTheHistoryWentWithTheFile) {
  open_book("first.xlsx");
  show(kHard);
  frame->select_rows({1}, 1);
  frame->delete_row();
  const fs::path second = open_book("second.xlsx");
  ASSERT_EQ(app_state().excel_file(), second.string());
  EXPECT_TRUE(log_box().contains(QStringLiteral("다른 파일을 불러와 실행 취소 기록을 비웠습니다."))) << log_box().toStdString();
  EXPECT_FALSE(log_box().contains(QStringLiteral("다른 프로그램이"))) << log_box().toStdString();
}

// New File, then its first save picks the open workbook's path: Control-Z writes none of the old
// workbook's queue rows into the new file.
TEST_F(UndoFileCheck, NewFileSavedOverTheOpenPathThenControlZWritesNothing) {
  const fs::path path = open_book("newfile.xlsx");
  frame->select_rows({0}, 0);
  frame->move_row_down();
  ASSERT_EQ(openpyxl_column_a(path, "대기열"), (std::vector<std::string>{"P2", "P1", "P3"}));
  frame->newfile_clicked();
  FileDialog::set_next_file_name(QString::fromStdString(path.string()));
  frame->new_새파일저장묻기();
  ASSERT_EQ(app_state().excel_file(), path.string());
  const std::string made = read_or_missing(path);
  press_undo_key(*root, *frame, false);
  EXPECT_TRUE(read_or_missing(path) == made) << "Control-Z wrote into the new file";
  EXPECT_EQ(openpyxl_column_a(path, "대기열"), std::vector<std::string>{});
  EXPECT_TRUE(log_box().contains(QStringLiteral("새 파일을 시작해 실행 취소 기록을 비웠습니다")));
}

// A writer that changed a sheet without reporting itself: Control-Z and Control-Shift-Z leave the
// file as the writer left it and say so in one line; the states of other sheets still undo.
TEST_F(UndoFileCheck, AWriterThatDoesNotReportItselfIsNeverWrittenOver) {
  struct Writer {
    const char* what;
    std::function<void(MainFrame&, const fs::path&)> write;  // changes 빈칸추론_Hard, which is shown
  };
  const Writer writers[] = {
      {"another program, the sheet shown again",
       [](MainFrame& f, const fs::path& path) {
         openpyxl_append(path, kHard, {"P8", "p", "q8"});
         f.load_excel_into_treeview(QString::fromStdString(path.string()), QString::fromUtf8(kHard));
       }},
      {"a tool saving through the table",
       [](MainFrame& f, const fs::path& path) {
         QuestionRows rows = f.table_rows();
         rows[0][2] = "changed by a tool";
         f.set_table_rows(rows);
         ASSERT_TRUE(f.save_treeview_to_excel(QString::fromStdString(path.string()), QString::fromUtf8(kHard)));
       }},
  };
  int n = 0;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    const fs::path path = open_book("forgotten" + std::to_string(++n) + ".xlsx");
    show(kOrderSheet);
    frame->select_rows({0}, 0);
    frame->delete_row();
    show(kHard);
    frame->select_rows({1}, 1);
    frame->delete_row();
    w.write(*frame, path);
    const std::string written = read_or_missing(path);
    const auto hard_written = openpyxl_column_a(path, kHard);
    LogCapture log;
    press_undo_key(*root, *frame, false);
    EXPECT_TRUE(read_or_missing(path) == written) << "Control-Z wrote over the writer's change";
    press_undo_key(*root, *frame, true);
    EXPECT_TRUE(read_or_missing(path) == written) << "Control-Shift-Z wrote over the writer's change";
    int refused = 0;
    for (const auto& line : log.messages()) refused += line.find(kUndoRefused) != std::string::npos;
    EXPECT_EQ(refused, 1) << log.all();
    EXPECT_TRUE(log_box().contains(QStringLiteral("'빈칸추론_Hard' 시트가 마지막 편집 뒤에 다른 곳에서 바뀌어")));
    if (const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
      EXPECT_TRUE(root->grab().save(QString::fromUtf8(shots) + QStringLiteral("/undo_refused_%1.png").arg(n)));
    }

    press_undo_key(*root, *frame, false);
    EXPECT_EQ(openpyxl_column_a(path, kOrderSheet), (std::vector<std::string>{"P2", "P3"}))
        << "the other sheet's edit still undoes";
    EXPECT_EQ(openpyxl_column_a(path, kHard), hard_written);
  }
}

// The digest that the check compares: the table's rows against the same sheet read back from the
// file, and the sharing of unchanged rows between states.
TEST(SharedRowsTest, DigestsFollowTheFileAndStatesShareUnchangedRows) {
  using xlsx::Cell;
  auto formula = [](std::string f, double cached) {
    Cell c = Cell::make_number(cached);
    c.formula = std::move(f);
    return c;
  };
  const WholeRows rows{{Cell::make_text("P1"), Cell::make_number(3.5), Cell::make_boolean(true)},
                       {Cell::make_text("P2"), Cell{}, Cell::make_date(45000), formula("B1*2", 7)},
                       {Cell::make_text("P3")}};
  // The same sheet as a file may hand it back: trailing blank cells and rows, a date that lost its
  // format, a formula whose stored result a spreadsheet program recomputed.
  WholeRows read_back = rows;
  read_back[0].push_back(Cell{});
  read_back[1][2] = Cell::make_number(45000);
  read_back[1][3] = formula("B1*2", 8);
  read_back.resize(30);
  EXPECT_EQ(sheet_digest(read_back), sheet_digest(rows));
  const std::pair<const char*, std::function<void(WholeRows&)>> changes[] = {
      {"a text", [](WholeRows& r) { r[2][0].text = "P4"; }},
      {"a number", [](WholeRows& r) { r[0][1] = Cell::make_number(3.25); }},
      {"a kind", [](WholeRows& r) { r[0][1] = Cell::make_text("3.5"); }},
      {"a formula", [](WholeRows& r) { r[1][3].formula = "B1*3"; }},
      {"a cell moved right", [](WholeRows& r) { r[2].insert(r[2].begin(), Cell{}); }},
      {"a row appended", [](WholeRows& r) { r.push_back({Cell::make_text("P9")}); }},
      {"two rows swapped", [](WholeRows& r) { std::swap(r[0], r[1]); }},
      {"a blank row inserted", [](WholeRows& r) { r.insert(r.begin(), WholeRow{}); }},
  };
  for (const auto& [what, change] : changes) {
    WholeRows changed = rows;
    change(changed);
    EXPECT_NE(sheet_digest(changed), sheet_digest(rows)) << what;
  }

  const SharedRows first = SharedRows::share(rows);
  EXPECT_EQ(first.digest(), sheet_digest(rows));
  EXPECT_TRUE(SharedRows::share(rows, &first).shares_all_with(first));
  WholeRows moved = rows;
  std::swap(moved[0], moved[2]);
  moved[1][0].text = "P2 edited";
  const SharedRows second = SharedRows::share(moved, &first);
  EXPECT_EQ(&second[0], &first[2]) << "a moved row is shared, not copied";
  EXPECT_EQ(&second[2], &first[0]);
  EXPECT_NE(&second[1], &first[1]) << "the edited row is a piece of its own";
  EXPECT_TRUE(same_rows(second.whole(), moved));
  EXPECT_EQ(second.digest(), sheet_digest(moved));
}

// An undo whose save fails (the file is read-only) writes nothing and keeps its state: the table
// shows the sheet as the file holds it, and once the file can be written the same Control-Z works.
TEST_F(UndoFileCheck, AnUndoTheFileRefusesKeepsItsStateAndTheTableShowsTheFile) {
  const fs::path path = open_book("readonly.xlsx");
  show(kHard);
  frame->select_rows({1}, 1);
  frame->delete_row();
  ASSERT_EQ(openpyxl_column_a(path, kHard), (std::vector<std::string>{"P1", "P3"}));
  const auto writable = fs::status(path).permissions();
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  boxes.clear();
  press_undo_key(*root, *frame, false);
  fs::permissions(path, writable);
  EXPECT_EQ(boxes.size(), 1u) << "the save says why it wrote nothing";
  EXPECT_EQ(openpyxl_column_a(path, kHard), (std::vector<std::string>{"P1", "P3"}));
  EXPECT_EQ(table_ids(), (std::vector<std::string>{"P1", "P3"})) << "the table shows what the file holds";

  boxes.clear();
  press_undo_key(*root, *frame, false);
  EXPECT_EQ(openpyxl_column_a(path, kHard), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(table_ids(), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
}
