// "Edit Cell" saves over a workbook that another program (openpyxl here) changed while the window
// was open: the save writes only the cells the teacher changed, and refuses, naming the cell and
// writing nothing, where one of them was changed in the file since the window read it.
#include "editor_fixture.hpp"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>

#include "shell/ui/main_app.hpp"

using namespace kestrin;
using namespace kestrin::test;
using nlohmann::ordered_json;

namespace {

const bool kForeignInstalled = [] {
  MainApp::frame_installers() = {install_editor};
  return true;
}();

// What the other program does: C2 and E1 of 빈칸추론_Normal, E1 of 주제_Normal, and a third row.
void change_elsewhere(const std::filesystem::path& file) {
  static const char* script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
b = wb["빈칸추론_Normal"]
b["C2"] = "Q2 from elsewhere"
b["E1"] = "E1 from elsewhere"
b.append(["3", "passage three", "Q3", "A3", "E3"])
wb["주제_Normal"]["E1"] = "F2 from elsewhere"
wb.save(sys.argv[1])
)";
  const CommandResult r = run_python(script, {file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

class EditorForeignChange : public EditorFixture {
 protected:
  using Box = QPlainTextEdit* (editor::QuestionEditorWindow::*)() const;
  // Edit Cell on row 1 of 빈칸추론_Normal, the other program's change, the teacher's text in `box`
  // and "저장 후 닫기".
  editor::QuestionEditorWindow* save_over_change_elsewhere(Box box, const QString& text) {
    open_workbook({{"대기열", {{"1", "passage one"}, {"2", "passage two"}}},
                   {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}, {"2", "passage two", "Q2", "A2", "E2"}}},
                   {"주제_Normal", {{"2", "passage two", "T2", "B2", "F2"}}}});
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
    if (!w) return nullptr;
    change_elsewhere(workbook);
    set_text((w->*box)(), text);
    w->button(QStringLiteral("저장 후 닫기"))->click();
    QCoreApplication::processEvents();
    return w;
  }
};

TEST_F(EditorForeignChange, ASaveWritesOnlyTheEditedCellAndNeverOverAnotherProgramsChange) {
  struct Case {
    const char* what;
    int column;  // the edited column (0-based): 3 정답 is untouched elsewhere, 4 해설 was changed
    bool by_move;
  } cases[] = {
      {"save and close, untouched cell", 3, false},
      {"save by a row move, untouched cell", 3, true},
      {"save and close, changed cell", 4, false},
      {"save by a row move, changed cell", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    open_workbook({{"대기열", {{"1", "passage one"}, {"2", "passage two"}}},
                   {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}, {"2", "passage two", "Q2", "A2", "E2"}}},
                   {"주제_Normal", {{"2", "passage two", "T2", "B2", "F2"}}}});
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
    ASSERT_NE(w, nullptr);
    change_elsewhere(workbook);
    const std::string changed = file_bytes(workbook);
    QPlainTextEdit* box = c.column == 3 ? w->answer_box() : w->explanation_box();
    set_text(box, QStringLiteral("teacher's text"));
    if (c.by_move)
      w->next_row();
    else
      w->button(QStringLiteral("저장 후 닫기"))->click();
    QCoreApplication::processEvents();

    const auto cells = read_workbook(workbook)["cells"];
    const auto& b = cells["빈칸추론_Normal"];
    // Whatever the save did, the other program's work is all there.
    EXPECT_EQ(b[1][2], "Q2 from elsewhere");
    EXPECT_EQ(b[0][4], "E1 from elsewhere");
    ASSERT_EQ(b.size(), 3u) << "the row the other program added is kept";
    EXPECT_EQ(b[2][2], "Q3");
    EXPECT_EQ(cells["주제_Normal"][0][4], "F2 from elsewhere");
    if (c.column == 3) {
      EXPECT_EQ(b[0][3], "teacher's text");
      EXPECT_TRUE(boxes.empty()) << boxes.back().text.toStdString();
      // The table shows the file as it is now, so a later table save keeps the other program's work.
      EXPECT_EQ(table_row(1)[2], "Q2 from elsewhere");
      EXPECT_EQ(frame->table_rows().size(), 3u);
    } else {
      EXPECT_EQ(file_bytes(workbook), changed) << "nothing is written";
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, QStringLiteral("경고"));
      EXPECT_EQ(boxes[0].text,
                QStringLiteral("'빈칸추론_Normal' 시트 1행 E열(해설)을 이 창이 읽은 뒤에 다른 프로그램이 "
                               "바꿨습니다.\n그 내용을 덮어쓰지 않도록 아무것도 저장하지 않았습니다. 편집한 "
                               "내용은 창에 그대로 남아 있습니다.\n표를 파일의 지금 내용으로 다시 "
                               "불러왔습니다. 편집한 내용을 복사해 두고 이 창을 닫은 뒤, 표에서 그 행을 "
                               "다시 열어 붙여 넣고 저장하세요."));
      // The table shows the file as it is now, so a fresh Edit Cell on the row starts from there.
      EXPECT_EQ(table_row(0)[4], "E1 from elsewhere");
      EXPECT_EQ(frame->table_rows().size(), 3u);
      ASSERT_EQ(editor(), w) << "the window stays open";
      EXPECT_EQ(w->row(), 0) << "a refused save does not move";
      EXPECT_EQ(box->toPlainText(), QStringLiteral("teacher's text"));
    }
    if (auto* open = editor()) {
      open->setAttribute(Qt::WA_DeleteOnClose, false);
      delete open;
    }
  }
}

// What another program does to 빈칸추론_Normal while the editor holds P003 (row 3): row 1 goes, so
// P003 stands in row 2 and P004 in row 3, and `more` runs after that (with the sheet as `b`).
void delete_row_one(const std::filesystem::path& file, const std::string& more = {}) {
  const std::string script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
b = wb["빈칸추론_Normal"]
b.delete_rows(1)
)" + more + R"(
wb.save(sys.argv[1])
)";
  const CommandResult r = run_python(script, {file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// P003 and P004 hold the same answer, so only the passage (column A) tells their rows apart.
const ordered_json kMovedRowsBook = {
    {"대기열", {{"P001", "p1"}, {"P002", "p2"}, {"P003", "p3"}, {"P004", "p4"}, {"P005", "p5"}}},
    {"빈칸추론_Normal",
     {{"P001", "p1", "Q1", "①", "E1"},
      {"P002", "p2", "Q2", "②", "E2"},
      {"P003", "p3", "Q3", "③", "E3"},
      {"P004", "p4", "Q4", "③", "E4"},
      {"P005", "p5", "Q5", "⑤", "E5"}}},
    {"주제_Normal", {{"P003", "p3", "T3", "④", "F3"}}}};

class EditorMovedRows : public EditorFixture {};

// A save by each of the three ways, while another program deleted row 1 above the edited row: the
// answer goes into P003's row where it now stands, or, where no single row holds what the window
// read, nothing is written and the box names the sheet and the passage; the other program's work
// stays, and the table shows the sheet as the file holds it.
TEST_F(EditorMovedRows, ASaveGoesIntoItsOwnPassagesRowOrNowhere) {
  enum class Way { SaveAndClose, NextRow, NextType };
  struct Case {
    const char* what;
    Way way;
    const char* more;     // what else the other program does after deleting row 1
    const char* refusal;  // nullptr: written into P003's row; else the box's telling words
  } cases[] = {
      {"save and close, P003 moved up", Way::SaveAndClose, "", nullptr},
      {"next row, P003 moved up", Way::NextRow, "", nullptr},
      {"next type, P003 moved up", Way::NextType, "", nullptr},
      {"save and close, P003 moved and changed", Way::SaveAndClose, "b['E2'] = 'E3 from elsewhere'",
       "행을 찾지 못했습니다"},
      {"next row, P003 moved and changed", Way::NextRow, "b['E2'] = 'E3 from elsewhere'", "행을 찾지 못했습니다"},
      {"next type, P003 moved and changed", Way::NextType, "b['E2'] = 'E3 from elsewhere'", "행을 찾지 못했습니다"},
      {"save and close, P003 moved and copied", Way::SaveAndClose, "b.append(['P003', 'p3', 'Q3', '③', 'E3'])",
       "여러 개라"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    open_workbook(kMovedRowsBook);
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 2);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->id_entry()->text(), QStringLiteral("P003"));
    delete_row_one(workbook, c.more);
    const std::string changed = file_bytes(workbook);
    const auto theirs = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
    set_text(w->answer_box(), QStringLiteral("②"));
    const QString button = c.way == Way::SaveAndClose ? QStringLiteral("저장 후 닫기")
                           : c.way == Way::NextRow    ? QStringLiteral("▼")
                                                      : QStringLiteral("▶");
    w->button(button)->click();
    QCoreApplication::processEvents();

    const auto b = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
    ASSERT_EQ(b.size(), theirs.size()) << "the other program's rows are all there";
    if (!c.refusal) {
      EXPECT_TRUE(boxes.empty()) << boxes.back().text.toStdString();
      EXPECT_EQ(b[1][0], "P003");
      EXPECT_EQ(b[1][3], "②") << "the answer is in P003's row";
      EXPECT_EQ(b[2][3], "③") << "P004 keeps its answer";
      for (size_t r = 0; r < b.size(); ++r) {
        if (r == 1) continue;
        EXPECT_EQ(b[r], theirs[r]) << "row " << r + 1;
      }
      if (c.way == Way::NextRow) {
        ASSERT_EQ(editor(), w);
        EXPECT_EQ(w->id_entry()->text(), QStringLiteral("P004")) << "the move goes on to the next passage";
      }
      if (c.way == Way::NextType) {
        ASSERT_EQ(editor(), w);
        EXPECT_EQ(frame->get_sheetname(), QStringLiteral("주제_Normal"));
        EXPECT_EQ(w->id_entry()->text(), QStringLiteral("P003"));
      }
    } else {
      EXPECT_EQ(file_bytes(workbook), changed) << "nothing is written";
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, QStringLiteral("경고"));
      const std::string text = boxes[0].text.toStdString();
      EXPECT_NE(text.find("'빈칸추론_Normal' 시트의 지문번호 'P003'의 행"), std::string::npos) << text;
      EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
      EXPECT_NE(text.find("다시 열어"), std::string::npos) << "the box says how to go on: " << text;
      ASSERT_EQ(editor(), w) << "the window stays open";
      EXPECT_EQ(w->id_entry()->text(), QStringLiteral("P003"));
      EXPECT_EQ(w->answer_box()->toPlainText(), QStringLiteral("②")) << "the teacher's text stays";
      EXPECT_EQ(frame->get_sheetname(), QStringLiteral("빈칸추론_Normal"));
    }
    if (c.way != Way::NextType) {
      // The table shows the sheet as the file holds it now.
      ASSERT_EQ(frame->table_rows().size(), b.size());
      for (size_t r = 0; r < b.size(); ++r) EXPECT_EQ(table_row(static_cast<int>(r))[3], b[r][3]) << "row " << r + 1;
    }
    discard_editor();
  }
}

// After a refused save the table holds the file as it is, so Edit Cell opened again on the row
// shows the other program's text, and its save goes through.
TEST_F(EditorMovedRows, AfterARefusalAFreshEditCellWorksOnTheFileAsItIs) {
  open_workbook(kMovedRowsBook);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 2);
  ASSERT_NE(w, nullptr);
  delete_row_one(workbook, "b['E2'] = 'E3 from elsewhere'");
  set_text(w->answer_box(), QStringLiteral("②"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  choices = {Choice::No};  // the refused text is closed away
  w->close();
  QCoreApplication::processEvents();
  ASSERT_EQ(editor(), nullptr);

  w = open_row(QStringLiteral("빈칸추론_Normal"), 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("P003"));
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E3 from elsewhere"));
  set_text(w->answer_box(), QStringLiteral("②"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.size(), 1u) << boxes.back().text.toStdString();
  EXPECT_EQ(editor(), nullptr);
  const auto b = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[1][3], "②");
  EXPECT_EQ(b[1][4], "E3 from elsewhere");
  EXPECT_EQ(b[2][3], "③");
}

// The table itself moves P003's row while Edit Cell is open on it (a move, a sort, a delete above
// it): the save goes into P003's row where it now stands, and every other row stays as the table
// left it.
TEST_F(EditorMovedRows, ASaveAfterTheTableMovedTheRowGoesIntoItsPassagesRow) {
  const std::pair<const char*, std::function<void(MainFrame&)>> moves[] = {
      {"아래로 이동", [](MainFrame& f) { f.select_rows({2}, 2), f.move_row_down(); }},
      {"내림차순 정렬", [](MainFrame& f) { f.sort_descend(); }},
      {"행 삭제 of P001", [](MainFrame& f) { f.select_rows({0}, 0), f.delete_row(); }},
  };
  for (const auto& [what, move] : moves) {
    SCOPED_TRACE(what);
    boxes.clear();
    open_workbook(kMovedRowsBook);
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 2);
    ASSERT_NE(w, nullptr);
    move(*frame);
    QCoreApplication::processEvents();
    ASSERT_TRUE(boxes.empty()) << boxes.back().text.toStdString();
    auto expected = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
    set_text(w->answer_box(), QStringLiteral("②"));
    w->button(QStringLiteral("저장 후 닫기"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.empty()) << boxes.back().text.toStdString();
    for (auto& row : expected)
      if (row[0] == "P003") row[3] = "②";
    EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"], expected);
    discard_editor();
  }
}

// The main table's undo of an editor save puts back the sheet as the file held it just before the
// save: the other program's cells stay, only the teacher's edit goes.
TEST_F(EditorForeignChange, UndoOfTheSaveTakesBackOnlyTheTeachersEdit) {
  ASSERT_NE(save_over_change_elsewhere(&editor::QuestionEditorWindow::answer_box, QStringLiteral("teacher's answer")),
            nullptr);
  ASSERT_EQ(editor(), nullptr);
  frame->undo_manager().undo();
  const auto b = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
  EXPECT_EQ(b[0][3], "A1");
  EXPECT_EQ(b[0][4], "E1 from elsewhere");
  EXPECT_EQ(b[1][2], "Q2 from elsewhere");
  EXPECT_EQ(b.size(), 3u);
}

// After a refused save the main table shows the file as it is, and so does a fresh "Edit Cell" on
// the row: the next save of that cell goes over what the other program wrote, not over nothing.
TEST_F(EditorForeignChange, AfterARefusedSaveTheTableAndAFreshWindowShowTheFile) {
  auto* w = save_over_change_elsewhere(&editor::QuestionEditorWindow::explanation_box, QStringLiteral("teacher's text"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(boxes.size(), 1u) << "refused";
  EXPECT_EQ(table_row(0)[4], "E1 from elsewhere");
  EXPECT_EQ(table_row(1)[2], "Q2 from elsewhere");
  EXPECT_EQ(frame->table_rows().size(), 3u);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  delete w;

  boxes.clear();
  w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E1 from elsewhere"));
  set_text(w->explanation_box(), QStringLiteral("teacher's second try"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  const auto b = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
  EXPECT_EQ(b[0][4], "teacher's second try");
  EXPECT_EQ(b[1][2], "Q2 from elsewhere");
  EXPECT_EQ(b.size(), 3u);
}

// A sheet another program renamed is named in Korean, and nothing is written.
TEST_F(EditorForeignChange, ASaveIntoASheetRenamedElsewhereSaysSoInKorean) {
  open_workbook({{"대기열", {{"1", "passage one"}}}, {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}}}});
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  const CommandResult r = run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "wb['빈칸추론_Normal'].title = '빈칸_새이름'\n"
      "wb.save(sys.argv[1])\n",
      {workbook.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string renamed = file_bytes(workbook);
  set_text(w->answer_box(), QStringLiteral("teacher's answer"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(file_bytes(workbook), renamed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith(
      QStringLiteral("저장하지 못했습니다: 시트 '빈칸추론_Normal'을(를) 파일에서 찾을 수 없습니다.")))
      << boxes[0].text.toStdString();
  // The table shows a sheet the file holds, and the sheet list holds the new name.
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열"));
  EXPECT_EQ(frame->table_rows().at(0)[2], "") << "the queue's rows, which hold no question";
  EXPECT_GE(frame->sheet_selector()->findText(QStringLiteral("빈칸_새이름")), 0);
  // The window still holds the renamed sheet's row: a second save goes nowhere, not into the
  // queue's row that reads alike.
  boxes.clear();
  set_text(w->answer_box(), QStringLiteral("A1"));
  set_text(w->passage_box(), QStringLiteral("teacher's passage"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(file_bytes(workbook) == renamed) << "nothing is written";
  EXPECT_EQ(boxes.size(), 1u);
  delete w;
}

}  // namespace

// Screenshots for review of the refused saves and of the editor after a key typed the help line's
// way: run under Xvfb with QT_QPA_PLATFORM=xcb and KESTRIN_EDITOR_SHOTS set to a folder.
namespace {

class EditorShots : public EditorFixture {};

TEST_F(EditorShots, RefusedSavesAndTheMockKey) {
  const char* folder = std::getenv("KESTRIN_EDITOR_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_EDITOR_SHOTS to write screenshots";
  QString next_shot;
  auto save_screen = [&](const QString& name) {
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
  };
  // Each box is shown for real, photographed with what lies under it, and closed.
  const MessageBoxHandler capture = set_message_box_handler([&](QWidget* parent, const MessageBoxRequest& r) {
    boxes.push_back(r);
    QMessageBox box(r.kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::Warning, r.title, r.text,
                    QMessageBox::Ok, parent);
    box.show();
    save_screen(next_shot);
    box.close();
    return true;
  });
  open_workbook({{"대기열", {{"1", "passage one"}, {"2", "passage two"}}},
                 {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}, {"2", "passage two", "Q2", "A2", "E2"}}},
                 {"주제_Normal", {{"2", "passage two", "T2", "B2", "F2"}}},
                 {"실전모의고사 1회", {{"1-05 // 빈칸추론_Normal", "p5", "Q", "A", "E"}}}});
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  w->show();
  change_elsewhere(workbook);
  set_text(w->explanation_box(), QStringLiteral("teacher's text"));
  next_shot = QStringLiteral("editor_changed_elsewhere_box");
  w->button(QStringLiteral("저장 후 닫기"))->click();
  ASSERT_EQ(boxes.size(), 1u);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  delete w;

  w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  ASSERT_NE(w, nullptr);
  w->show();
  w->id_entry()->setText(QStringLiteral("1-05 // "));
  next_shot = QStringLiteral("editor_mock_key_refused_box");
  w->button(QStringLiteral("저장 후 닫기"))->click();
  ASSERT_EQ(boxes.size(), 2u);
  w->id_entry()->setText(QStringLiteral("1-05 //주제_Normal"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  ASSERT_NE(w, nullptr);
  w->show();
  save_screen(QStringLiteral("editor_mock_key_saved"));
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  delete w;

  // A row another program moved and changed: the box over the window, the table reloaded behind.
  open_workbook(kMovedRowsBook);
  w = open_row(QStringLiteral("빈칸추론_Normal"), 2);
  ASSERT_NE(w, nullptr);
  w->show();
  delete_row_one(workbook, "b['E2'] = 'E3 from elsewhere'");
  set_text(w->answer_box(), QStringLiteral("②"));
  next_shot = QStringLiteral("editor_moved_elsewhere_box");
  w->button(QStringLiteral("저장 후 닫기"))->click();
  ASSERT_EQ(boxes.size(), 3u);
  set_message_box_handler(capture);
}

}  // namespace
