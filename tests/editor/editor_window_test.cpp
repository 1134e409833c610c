// The "Edit Cell" window in the main window: opening, states, saves, moves, keys, view settings.
#include "editor_fixture.hpp"

#include <QGlyphRun>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <set>

#include "editor/cell_limit.hpp"
#include "editor/mock_key.hpp"
#include "editor/sheet_rules.hpp"
#include "editor/view_settings.hpp"
#include "shell/ui/main_app.hpp"

using namespace kestrin;
using namespace kestrin::test;
using nlohmann::ordered_json;

namespace {

const bool kInstalled = [] {
  MainApp::frame_installers() = {install_editor};
  return true;
}();

const ordered_json kTwoTypes = {
    {"대기열", {{"1", "passage one"}, {"2", "passage two"}, {"3", "passage three"}}},
    {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}, {"2", "passage two", "Q2", "A2", "E2"}}},
    {"주제_Normal", {{"2", "passage two", "T2", "B2", "F2"}, {"1", "passage one", "T1", "B1", "F1"}}},
};

class EditorWindowTest : public EditorFixture {};

TEST_F(EditorWindowTest, OpensOnTheSelectedRowWithItsSheetStates) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit Cell"));
  EXPECT_EQ(w->type_entry()->text(), QStringLiteral("빈칸추론_Normal"));
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("2"));
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("Q2"));
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E2"));
  EXPECT_TRUE(w->button(QStringLiteral("해설 재시도"))->isEnabled());
  EXPECT_TRUE(w->button(QStringLiteral("옵션"))->isEnabled());
  EXPECT_FALSE(w->question_box()->isReadOnly());
  EXPECT_TRUE(w->help_label()->text().startsWith(QStringLiteral("[유형설명] 단어 1~4개")));
  EXPECT_EQ(w->mock_type_menu(), nullptr);
  EXPECT_GE(w->width(), 1250);
  EXPECT_GE(w->height(), 680);
}

TEST_F(EditorWindowTest, ABlankQueueRowOpensLockedButReachableByTab) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("대기열"), 20);  // one of the blank rows that pad the queue to 30
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id_entry()->text(), QString());
  for (QPlainTextEdit* box : {w->question_box(), w->answer_box(), w->explanation_box(), w->memo_box()}) {
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->isEnabled());
  }
  for (const char* b : {"문제 재출제", "해설 재시도", "추가선지 제작", "AI 추가선지 제작", "옵션"})
    EXPECT_FALSE(w->button(QString::fromUtf8(b))->isEnabled()) << b;
  EXPECT_EQ(w->help_label()->text(),
            QStringLiteral("[주의사항] 반드시 \"지문번호\"와 \"지문\"이 입력되어 있어야 합니다.)"));
  // Tab walks 지문 -> 문제 -> 정답 -> 해설 -> 지문, through the locked boxes, inserting nothing.
  activate(w);
  QWidget* current = w->passage_box();
  current->setFocus();
  QPlainTextEdit* order[] = {w->question_box(), w->answer_box(), w->explanation_box(), w->passage_box()};
  for (QPlainTextEdit* next : order) {
    QTest::keyClick(current, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    current = next;
  }
  QTest::keyClick(current, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), w->explanation_box());
  EXPECT_EQ(w->passage_box()->toPlainText(), QString());
}

TEST_F(EditorWindowTest, NoSelectionARunOrAQuickSecondClickOpenNothing) {
  open_workbook(kTwoTypes);
  frame->treeview()->clearSelection();
  frame->openers.open(opener::kEditCell);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_TRUE(boxes.empty());

  app_state().processing_flag = true;
  frame->select_rows({0}, 0);
  editor::QuestionEditorWindow::reset_click_guard(*frame);
  frame->openers.open(opener::kEditCell);
  EXPECT_EQ(editor(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("출제중엔 내용을 수정할 수 없습니다."));
  app_state().processing_flag = false;

  // The guard's clock stands still unless stepped, so the machine's speed decides nothing.
  qint64 now = 1'000'000;
  editor::QuestionEditorWindow::set_click_clock([&now] { return now; });
  struct PutBack {
    ~PutBack() { editor::QuestionEditorWindow::set_click_clock({}); }
  } put_back;
  auto* w = open_row(QStringLiteral("대기열"), 0);
  ASSERT_NE(w, nullptr);
  w->close();
  QCoreApplication::processEvents();
  now += 299;
  frame->openers.open(opener::kEditCell);  // within 0.3 s of the click that opened it
  EXPECT_EQ(editor(), nullptr);
  now += 1;  // 0.3 s after the click that opened it: the refused click left its time as it was
  frame->openers.open(opener::kEditCell);
  ASSERT_NE(editor(), nullptr) << "a click 0.3 s after the last one that opened opens the editor";
}

TEST_F(EditorWindowTest, AMoveWithoutChangeWritesNothingButTakesOneSnapshot) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  const std::string before = file_bytes(workbook);
  const size_t backups = backup_count();
  const size_t snapshots = frame->undo_manager().undo_stack().size();
  w->next_row();
  EXPECT_EQ(w->row(), 1);
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("Q2"));
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{1});
  EXPECT_EQ(file_bytes(workbook), before);
  EXPECT_EQ(backup_count(), backups);
  EXPECT_EQ(frame->undo_manager().undo_stack().size(), snapshots + 1);
  w->next_row();  // on the last row
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, QStringLiteral("마지막 지문입니다."));
  EXPECT_EQ(w->row(), 1);
  EXPECT_EQ(frame->undo_manager().undo_stack().size(), snapshots + 2);
}

TEST_F(EditorWindowTest, AnEditIsWrittenAtTheMoveAndTheMainUndoTakesItBack) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  set_text(w->explanation_box(), QStringLiteral("  better explanation \n"));
  w->next_row();
  auto cells = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
  EXPECT_EQ(cells[0][4], "better explanation");
  EXPECT_EQ(cells[0][2], "Q1");
  EXPECT_GE(backup_count(), 1u);
  w->previous_row();
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("better explanation"));
  w->close();
  QCoreApplication::processEvents();
  frame->undo_manager().undo();  // the previous_row snapshot (no change)
  frame->undo_manager().undo();  // the next_row snapshot, before the edit
  EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][4], "E1");
}

TEST_F(EditorWindowTest, TheCautionAnswersDecideWindowTableAndFile) {
  struct Case {
    Choice answer;
    bool window_open;
    const char* table_a;
    const char* file_a;
  } cases[] = {
      {Choice::Yes, true, "7 // 빈칸추론_Hard", "7 // 빈칸추론_Hard"},
      {Choice::Cancel, true, "7 // 빈칸추론_Hard", "7 // 빈칸추론_Hard"},
      {Choice::No, false, "7 // 주제_Normal", "7 // 주제_Normal"},
  };
  for (const auto& c : cases) {
    open_workbook({{"대기열", {{"7", "passage seven"}}},
                   {"실전모의고사 1회", {{"7 // 빈칸추론_Hard", "passage seven", "Q", "A", "E"}}}});
    auto* w = open_row(QStringLiteral("실전모의고사 1회"), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->mock_type_menu(), nullptr);
    w->mock_type_menu()->setCurrentText(QStringLiteral("주제"));
    emit w->mock_type_menu()->activated(w->mock_type_menu()->currentIndex());
    EXPECT_FALSE(w->mock_level_menu()->isEnabled());
    choices = {c.answer};
    questions.clear();
    w->save_edit();
    QCoreApplication::processEvents();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("주의: 문제유형이나 난이도를 변경한 후에는")));
    EXPECT_EQ(editor() != nullptr, c.window_open) << int(c.answer);
    EXPECT_EQ(table_row(0)[0], c.table_a) << int(c.answer);
    EXPECT_EQ(read_workbook(workbook)["cells"]["실전모의고사 1회"][0][0], c.file_a) << int(c.answer);
    if (auto* open = editor()) {
      open->setAttribute(Qt::WA_DeleteOnClose, false);
      delete open;
    }
  }
}

TEST_F(EditorWindowTest, AFailedSaveKeepsTheWindowTheEditAndTheTableRow) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  // A workbook that can no longer be written: its path now names a folder.
  std::filesystem::remove(workbook);
  std::filesystem::create_directory(workbook);
  set_text(w->question_box(), QStringLiteral("edited question"));
  w->save_edit();
  ASSERT_EQ(editor(), w);
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("edited question"));
  EXPECT_EQ(table_row(0)[2], "Q1");
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(boxes.back().text.startsWith(QStringLiteral("저장하지 못했습니다")));
  w->next_row();  // never moves over the unsaved edit
  EXPECT_EQ(w->row(), 0);
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("edited question"));
}

TEST_F(EditorWindowTest, ACancelledFirstSaveAtSaveAndCloseIsAFailedSave) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  frame->newfile_clicked();  // the main window's document was replaced meanwhile
  set_text(w->question_box(), QStringLiteral("edited"));
  boxes.clear();
  w->save_edit();  // the unanswered save dialog counts as cancelled
  EXPECT_EQ(editor(), w);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.front().text, QStringLiteral("현재 파일을 먼저 저장해야 합니다."));
  EXPECT_EQ(boxes.back().text, QStringLiteral("파일이 저장되지 않았습니다. 현재 파일을 먼저 저장해야 합니다."));
  EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][2], "Q1");
}

TEST_F(EditorWindowTest, EscapeAsksOnlyWhenTheContentChanged) {
  open_workbook({{"대기열", {{"7", "passage seven"}}},
                 {"실전모의고사 1회", {{"7 // 빈칸추론_Hard", "passage seven", "Q", "A", "E"}}}});
  auto* w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  ASSERT_NE(w, nullptr);
  const std::string before = file_bytes(workbook);
  w->mock_level_menu()->setCurrentText(QStringLiteral("Normal"));
  emit w->mock_level_menu()->activated(0);
  press(w->passage_box(), Qt::Key_Escape);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(file_bytes(workbook), before);

  w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  set_text(w->answer_box(), QStringLiteral("changed"));
  choices = {Choice::Cancel, Choice::No};
  press(w->answer_box(), Qt::Key_Escape);
  EXPECT_EQ(editor(), w);  // Cancel: nothing happens
  press(w->answer_box(), Qt::Key_Escape);
  EXPECT_EQ(editor(), nullptr);  // No: closed without saving
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], QStringLiteral("Save Changes: 변경된 내용이 있습니다. 저장하시겠습니까?"));
  EXPECT_EQ(file_bytes(workbook), before);
}

TEST_F(EditorWindowTest, APastExamSetRowKeepsEveryCellButTheEditedOne) {
  open_workbook({{"대기열", {{"1", "p"}}},
                 {"기출문제세트1",
                  {{12, "passage", "question", "3", "old", "=1+2", "", "x", "", "", "", "", "", "n"},
                   {13, "passage 2", "question 2", "4", "old 2", 5, "", "", "", "", "", "", "", "=F2*2"}}}});
  // A real date in G1, as openpyxl writes one.
  const auto dated = run_python(
      "import sys, datetime, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
      "wb['기출문제세트1']['G1'] = datetime.date(2024, 3, 1)\nwb.save(sys.argv[1])\n",
      {workbook.string()});
  ASSERT_EQ(dated.exit_code, 0) << dated.err;
  frame->load_file(QString::fromStdString(workbook.string()));
  const auto before_cells = read_workbook(workbook)["cells"]["기출문제세트1"];
  auto* w = open_row(QStringLiteral("기출문제세트1"), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("12"));
  EXPECT_EQ(w->mock_type_menu(), nullptr);
  EXPECT_EQ(w->help_label()->text(), QString());
  EXPECT_FALSE(w->button(QStringLiteral("해설 재시도"))->isEnabled());
  set_text(w->explanation_box(), QStringLiteral("new explanation"));
  w->next_row();
  auto after_cells = read_workbook(workbook)["cells"]["기출문제세트1"];
  ASSERT_EQ(after_cells.size(), before_cells.size());
  for (size_t r = 0; r < before_cells.size(); ++r) {
    for (size_t c = 0; c < before_cells[r].size(); ++c) {
      if (r == 0 && c == 4) continue;
      EXPECT_EQ(after_cells[r][c], before_cells[r][c]) << r << "," << c;
    }
  }
  EXPECT_EQ(after_cells[0][4], "new explanation");
  // Save and close without a change leaves the file as it is, byte for byte.
  const std::string bytes = file_bytes(workbook);
  w->save_edit();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(file_bytes(workbook), bytes);
}

TEST_F(EditorWindowTest, TypeMovesWalkTheSamePassageAcrossSheets) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  press(w->question_box(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("주제_Normal"));
  EXPECT_EQ(w->type_entry()->text(), QStringLiteral("주제_Normal"));
  EXPECT_EQ(w->row(), 1);  // passage 1 stands second on that sheet
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("T1"));
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{1});
  EXPECT_EQ(w->help_label()->text().left(22), QString::fromStdString(editor::help_line("주제_Normal")).left(22));
  boxes.clear();
  w->next_유형();  // the last sheet: the end message, back on the same row
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("지문번호 '1'가 존재하는 마지막 유형입니다."));
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("주제_Normal"));
  EXPECT_EQ(w->row(), 1);
  press(w->answer_box(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);  // first type
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열"));
  EXPECT_EQ(w->row(), 0);
  EXPECT_EQ(w->passage_box()->toPlainText(), QStringLiteral("passage one"));
}

TEST_F(EditorWindowTest, AnEmptyIdTypeMoveLeavesTheStartingRowSelected) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("대기열"), 10);
  ASSERT_NE(w, nullptr);
  w->next_유형();
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열"));
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{10});
  EXPECT_EQ(w->row(), 10);
  w->끝유형();
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{10});
  w->next_row();
  EXPECT_EQ(w->row(), 11);
}

// The help line of a mock-test row says to write the type after " // " in 지문번호: doing so
// and saving writes that key alone, and the menus show its type when the row is opened again.
TEST_F(EditorWindowTest, FollowingTheMockHelpLineWritesOneKey) {
  const std::string sheet = "실전모의고사 1회";
  open_workbook({{"대기열", {{"1-01", "p1"}, {"1-02", "p2"}, {"1-03", "p3"}, {"1-04", "p4"}}},
                 {sheet,
                  {{"1-01 // 주제_Normal", "p1", "Q", "A", "E"},
                   {"1-02 // 요지_Normal", "p2", "Q", "A", "E"},
                   {"1-03 // 제목_Normal", "p3", "Q", "A", "E"},
                   {"1-04 // 빈칸추론_Normal", "p4", "Q", "A", "E"}}}});
  auto* w = open_row(QString::fromStdString(sheet), 3);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->help_label()->text().contains(QStringLiteral("' // '의 뒷부분")));
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("1-04"));
  w->id_entry()->selectAll();
  w->id_entry()->insert(QStringLiteral("1-04 // 주제_Normal"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(read_workbook(workbook)["cells"][sheet][3][0], "1-04 // 주제_Normal");
  w = open_row(QString::fromStdString(sheet), 3);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("1-04"));
  EXPECT_EQ(w->mock_type_menu()->currentText(), QStringLiteral("주제"));
  EXPECT_EQ(w->mock_level_menu()->currentText(), QStringLiteral("Normal"));
}

// The help line's marker typed without its blanks is still the marker; a marker without one of
// the row's types after it is refused with the help line's words, and nothing is written.
TEST_F(EditorWindowTest, AMockKeyEntryIsOneKeyOrRefused) {
  const std::string sheet = "실전모의고사 1회";
  open_workbook({{"대기열", {{"1-05", "p5"}, {"1-06", "p6"}}},
                 {sheet, {{"1-05 // 빈칸추론_Normal", "p5", "Q", "A", "E"}, {"1-06 // 빈칸추론_Normal", "p6", "Q", "A", "E"}}}});
  auto* w = open_row(QString::fromStdString(sheet), 0);
  ASSERT_NE(w, nullptr);
  const std::string before = file_bytes(workbook);
  for (const char* entry : {"1-05 // ", "1-05 // // 빈칸추론_Normal", "1-05 // 주제_Hard"}) {
    boxes.clear();
    w->id_entry()->setText(QString::fromUtf8(entry));
    w->button(QStringLiteral("저장 후 닫기"))->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(editor(), w) << entry;
    ASSERT_EQ(boxes.size(), 1u) << entry;
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].text.toStdString(), editor::mock_key_refusal());
    EXPECT_EQ(file_bytes(workbook), before) << entry;
    w->next_row();  // a move saves too, and is refused the same way
    EXPECT_EQ(w->row(), 0) << entry;
    EXPECT_EQ(file_bytes(workbook), before) << entry;
  }
  w->id_entry()->setText(QStringLiteral("1-05"));
  w->next_row();
  ASSERT_EQ(w->row(), 1);
  w->id_entry()->setText(QStringLiteral("1-06 //주제_Normal"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(editor(), nullptr);
  const auto cells = read_workbook(workbook)["cells"][sheet];
  EXPECT_EQ(cells[0][0], "1-05 // 빈칸추론_Normal");
  EXPECT_EQ(cells[1][0], "1-06 // 주제_Normal");
  w = open_row(QString::fromStdString(sheet), 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("1-06"));
  EXPECT_EQ(w->mock_type_menu()->currentText(), QStringLiteral("주제"));
}

TEST_F(EditorWindowTest, AMockRowTypeMoveFallsBackWithMenusFromTheFullKey) {
  open_workbook({{"대기열", {{"7", "passage seven"}}},
                 {"실전모의고사 1회", {{"7 // 빈칸추론_Hard", "passage seven", "Q", "A", "E"}}}});
  auto* w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id_entry()->text(), QStringLiteral("7"));
  EXPECT_EQ(w->mock_type_menu()->currentText(), QStringLiteral("빈칸추론"));
  EXPECT_EQ(w->mock_level_menu()->currentText(), QStringLiteral("Hard"));
  EXPECT_TRUE(w->mock_level_menu()->isEnabled());
  w->previous_유형();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, QStringLiteral("지문번호 '7'가 존재하는 첫 번째 유형입니다."));
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("실전모의고사 1회"));
  ASSERT_NE(w->mock_type_menu(), nullptr);
  EXPECT_EQ(w->mock_type_menu()->currentText(), QStringLiteral("빈칸추론"));
  EXPECT_EQ(w->mock_level_menu()->currentText(), QStringLiteral("Hard"));
  EXPECT_TRUE(w->help_label()->text().startsWith(QStringLiteral("[수동 재출제 가능] '지문번호'")));
}

TEST_F(EditorWindowTest, ReturnKeys) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  const std::string before = file_bytes(workbook);
  press(w->id_entry(), Qt::Key_Return);  // no button takes Return from the id entry
  EXPECT_EQ(editor(), w);
  EXPECT_EQ(w->row(), 0);
  EXPECT_EQ(file_bytes(workbook), before);
  set_text(w->answer_box(), QStringLiteral("A1 fixed"));
  press(w->answer_box(), Qt::Key_Return, Qt::ControlModifier);  // save and close
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][3], "A1 fixed");
}

TEST_F(EditorWindowTest, TextAndWindowSizesAreRememberedWithinTheirBounds) {
  open_workbook(kTwoTypes);
  std::ofstream(app_env().app_data_dir / "window_size.json") << "{\"width\": 800, \"height\": 400}";
  std::ofstream(app_env().app_data_dir / "font_size.json") << "{\"font_size\": 2}";
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(1250, 680));
  EXPECT_EQ(w->font_size(), 2);
  w->decrease_font_size();
  w->decrease_font_size();
  w->decrease_font_size();
  EXPECT_EQ(w->font_size(), 1);
  press(w->question_box(), Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(w->font_size(), 2);
  EXPECT_EQ(w->question_box()->font().pointSize(), 2);
  EXPECT_EQ(w->id_entry()->font().pointSize(), 13);
  EXPECT_EQ(w->type_entry()->font().pointSize(), 13);
  EXPECT_EQ(editor::load_font_size(app_env().app_data_dir), 2);
  w->resize(1400, 760);
  w->close();  // the close box: no question, the size stored
  QCoreApplication::processEvents();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(editor::load_window_size(app_env().app_data_dir), (editor::WindowSize{1400, 760}));
  w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  // The stored size, as far as the screen's free area (or the minimum, if larger) allows.
  const QRect area = w->screen()->availableGeometry();
  EXPECT_EQ(w->size(),
            QSize(std::min(1400, std::max(area.width(), 1250)), std::min(760, std::max(area.height(), 680))));
}

TEST_F(EditorWindowTest, DamagedViewSettingFilesOpenTheWindowWithinTheScreen) {
  open_workbook(kTwoTypes);
  const char* sizes[] = {
      "{\"width\": 100000000, \"height\": 100000000}",
      "{\"width\": -5000, \"height\": -1}",
      "{\"width\": 1e300, \"height\": 1e300}",
      "{\"width\": \"huge\", \"height\": \"tall\"}",
      "{\"height\": 99999999999}",
      "not json",
  };
  const char* fonts[] = {"{\"font_size\": 1e300}",
                         "{\"font_size\": 100000}",
                         "{\"font_size\": 0}",
                         "{\"font_size\": \"big\"}",
                         "{}",
                         "not json"};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::ofstream(app_env().app_data_dir / "window_size.json") << sizes[i];
    std::ofstream(app_env().app_data_dir / "font_size.json") << fonts[i];
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
    ASSERT_NE(w, nullptr) << sizes[i];
    QCoreApplication::processEvents();
    // Within the screen's free area, unless that is smaller than the window's minimum.
    const QRect area = w->screen()->availableGeometry();
    EXPECT_LE(w->width(), std::max(area.width(), 1250)) << sizes[i];
    EXPECT_LE(w->height(), std::max(area.height(), 680)) << sizes[i];
    EXPECT_GE(w->width(), 1250) << sizes[i];
    EXPECT_GE(w->height(), 680) << sizes[i];
    EXPECT_EQ(w->question_box()->font().pointSize(), 12) << fonts[i];
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"); dir && i == 0) {
      std::fprintf(stderr, "huge window_size.json: opened at %dx%d on a free area of %dx%d\n", w->width(), w->height(),
                   area.width(), area.height());
      w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_huge_size.png"));
    }
    w->close();
    QCoreApplication::processEvents();
  }
  // The text size stops at 400.
  std::ofstream(app_env().app_data_dir / "font_size.json") << "{\"font_size\": 399}";
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  press(w->question_box(), Qt::Key_Plus, Qt::ControlModifier);
  press(w->question_box(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(w->question_box()->font().pointSize(), 400);
  EXPECT_EQ(editor::load_font_size(app_env().app_data_dir), 400);
}

TEST_F(EditorWindowTest, ATypeMoveFromADeletedSheetEndsOnTheFirstSheetAsTheDropDownListsTheWorkbook) {
  for (auto move : {&editor::QuestionEditorWindow::next_유형, &editor::QuestionEditorWindow::previous_유형,
                    &editor::QuestionEditorWindow::끝유형}) {
    open_workbook(kTwoTypes);
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 1);
    ASSERT_NE(w, nullptr);
    const auto removed = run_python(
        "import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\ndel wb['빈칸추론_Normal']\n"
        "wb.save(sys.argv[1])\n",
        {workbook.string()});
    ASSERT_EQ(removed.exit_code, 0) << removed.err;
    boxes.clear();
    (w->*move)();
    // The drop-down shows a sheet of its list, the list is the workbook's, and the table under it
    // holds that sheet's rows, with the editor on the same passage's row there.
    QComboBox* selector = frame->sheet_selector();
    QStringList listed;
    for (int i = 0; i < selector->count(); ++i) listed << selector->itemText(i);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("대기열"), QStringLiteral("주제_Normal")}));
    ASSERT_GE(selector->currentIndex(), 0);
    const QString shown = selector->currentText();
    EXPECT_EQ(frame->get_sheetname(), shown);
    EXPECT_EQ(w->type_entry()->text(), shown);
    EXPECT_EQ(w->help_label()->text().toStdString(), editor::help_line(shown.toStdString()));
    EXPECT_EQ(w->id_entry()->text(), QStringLiteral("2"));
    ASSERT_GE(w->row(), 0);
    EXPECT_EQ(frame->table_rows().at(static_cast<size_t>(w->row()))[0], "2");
    const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR");
    if (shots && move == &editor::QuestionEditorWindow::next_유형) {
      root->resize(1100, 650);
      root->show_frame(MainApp::Frame::Main);
      root->show();
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
      root->grab().save(QString::fromUtf8(shots) + QStringLiteral("/main_after_move_from_deleted_sheet.png"));
    }
    if (move != &editor::QuestionEditorWindow::끝유형) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.front().text, QStringLiteral("선택된 유형이 없습니다."));
      EXPECT_EQ(shown, QStringLiteral("대기열"));
      EXPECT_EQ(w->passage_box()->toPlainText(), QStringLiteral("passage two"));
    } else {
      EXPECT_EQ(shown, QStringLiteral("주제_Normal"));  // the last sheet that holds the passage
    }
    // The editor saves where it shows: the row it holds, on the sheet the drop-down names.
    set_text(w->passage_box(), QStringLiteral("edited two"));
    w->save_edit();
    EXPECT_EQ(editor(), nullptr);
    const auto rows = read_workbook(workbook)["cells"][shown.toStdString()];
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[shown == QStringLiteral("대기열") ? 1 : 0][1], "edited two");
  }
}

TEST_F(EditorWindowTest, TheLevelMenuRemadeOnARowLoadShowsNormalWhole) {
  // A sheet name longer than the 150-wide 유형 entry.
  const QString sheet = QStringLiteral("실전모의고사 2025학년도 고2 3월 변형 1회");
  open_workbook({{"대기열", {{"7", "p"}, {"8", "q"}}},
                 {sheet.toStdString(),
                  {{"7 // 빈칸추론_Hard", "p", "Q", "A", "E"}, {"8 // 빈칸추론_Normal", "q", "Q", "A", "E"}}}});
  auto* w = open_row(sheet, 0);
  ASSERT_NE(w, nullptr);
  w->next_row();  // the menus are remade 127 and 80 wide
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    activate(w);
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_menus_remade.png"));
  }
  QComboBox* level = w->mock_level_menu();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->width(), 80);
  QStyleOptionComboBox opt;
  opt.initFrom(level);
  opt.currentText = level->currentText();
  opt.frame = true;
  const QRect field = level->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, level);
  const QRect arrow = level->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, level);
  EXPECT_GE(field.width(), level->fontMetrics().horizontalAdvance(QStringLiteral("Normal")));
  EXPECT_GE(arrow.width(), 8);
}

// The forty circled numbers of grammar items, as the boxes draw them among Korean text: every one
// has its glyph, and all forty come from one face (the UI face stops at ㉚, and a fallback of
// another weight drew ㉛ to ㊵ bolder).
TEST_F(EditorWindowTest, TheBoxesDrawAllFortyCircledNumbersFromOneFace) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  // ① to ㊵: U+2460-2473, U+3251-325F, U+32B1-32B5.
  QString forty;
  for (char32_t c = 0x2460; c <= 0x2473; ++c) forty += QString::fromUcs4(&c, 1);
  for (char32_t c = 0x3251; c <= 0x325F; ++c) forty += QString::fromUcs4(&c, 1);
  for (char32_t c = 0x32B1; c <= 0x32B5; ++c) forty += QString::fromUcs4(&c, 1);
  ASSERT_EQ(forty.size(), 40);
  for (QPlainTextEdit* box : {w->question_box(), w->explanation_box(), w->memo_box()}) {
    box->setEnabled(true);
    box->setPlainText(QStringLiteral("어법 ") + forty);
    w->show();
    QCoreApplication::processEvents();
    QTextLayout* layout = box->document()->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    std::set<QString> faces;
    int glyphs = 0;
    for (const QGlyphRun& run : layout->glyphRuns(3, 40)) {
      for (quint32 index : run.glyphIndexes()) {
        EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString();  // 0: the font's empty box
        ++glyphs;
      }
      faces.insert(run.rawFont().familyName() + QLatin1Char('/') + run.rawFont().styleName());
    }
    EXPECT_EQ(glyphs, 40);
    EXPECT_EQ(faces.size(), 1u) << (faces.empty()
                                        ? ""
                                        : (*faces.begin() + QStringLiteral(" and ") + *faces.rbegin()).toStdString());
    // The text itself is the one typed: only the drawing has a face of its own.
    EXPECT_EQ(box->toPlainText(), QStringLiteral("어법 ") + forty);
  }
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    activate(w);
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_circled_numbers.png"));
  }
}

// The help line grows to its text: the longest help texts (어법2단계) wrap to three lines and more at
// the window's smallest width, and none is cut off at the top or the bottom.
TEST_F(EditorWindowTest, TheHelpLineGrowsToItsText) {
  for (const char* sheet : {"어법2단계_Hard", "어법2단계_Normal", "빈칸추론_Normal"}) {
    open_workbook({{"대기열", {{"1", "p"}}}, {sheet, {{"1", "p", "Q", "A", "E"}}}});
    auto* w = open_row(QString::fromUtf8(sheet), 0);
    ASSERT_NE(w, nullptr);
    w->resize(w->minimumSize());
    w->show();
    QCoreApplication::processEvents();
    QLabel* help = w->help_label();
    ASSERT_FALSE(help->text().isEmpty()) << sheet;
    // The height the label needs to draw its wrapped lines at its width, padding included.
    const int needed = help->heightForWidth(help->width());
    EXPECT_GE(help->height(), std::max(40, needed)) << sheet;
    const QRect text =
        help->fontMetrics().boundingRect(help->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft, help->text());
    EXPECT_LE(text.height(), help->height()) << sheet;
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
      activate(w);
      w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_help_") + QString::fromUtf8(sheet) +
                     QStringLiteral(".png"));
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    delete w;
  }
}

// A cell at Excel's limit of 32,767 characters, of words, different per row and column.
std::string editor_window_full_cell(int row, char column) {
  std::string out;
  const std::string word = "r" + std::to_string(row) + column + " reads ";
  // As long as a cell may hold, less the "typed " the test adds to it.
  while (out.size() + word.size() <= 32761) out += word;
  out.resize(32761, '.');
  out.back() = '.';  // no white space at the end, which a save would strip
  return out;
}

TEST_F(EditorWindowTest, QueuedMovesOverLongRowsAreOneMoveAndTypingLandsInTheRowShown) {
  ordered_json rows = ordered_json::array();
  for (int r = 0; r < 24; ++r)
    rows.push_back({std::to_string(r + 1), editor_window_full_cell(r, 'B'), editor_window_full_cell(r, 'C'),
                    editor_window_full_cell(r, 'D'), editor_window_full_cell(r, 'E')});
  open_workbook({{"대기열", {{"1", "p"}}}, {"빈칸추론_Normal", rows}});
  const auto before = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
  const struct {
    int from, to;
    const char* info;  // the one Info box of presses that ran past the first row
  } cases[] = {{22, 2, nullptr}, {5, 0, "첫 번째 지문입니다."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), c.from);
    ASSERT_NE(w, nullptr);
    activate(w);
    w->explanation_box()->setFocus();
    const size_t snapshots = frame->undo_manager().undo_stack().size();
    boxes.clear();
    // Twenty presses and then the typing, all waiting at once as a busy window's input does.
    for (int i = 0; i < 20; ++i)
      QCoreApplication::postEvent(w->explanation_box(),
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier));
    for (QChar ch : QStringLiteral("typed "))
      QCoreApplication::postEvent(w->explanation_box(),
                                  new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->row(), c.to);
    EXPECT_EQ(frame->selected_rows(), std::vector<int>{c.to});
    EXPECT_EQ(frame->undo_manager().undo_stack().size(), snapshots + 1);  // one move: one snapshot
    if (c.info) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.info));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // The row load put the caret at the start of the box.
    const QString want = QStringLiteral("typed ") + QString::fromStdString(editor_window_full_cell(c.to, 'E'));
    EXPECT_EQ(w->explanation_box()->toPlainText(), want);
    w->save_edit();
    ASSERT_EQ(editor(), nullptr);
    auto after = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
    EXPECT_EQ(after[static_cast<size_t>(c.to)][4], want.toStdString());
    after[static_cast<size_t>(c.to)][4] = before[static_cast<size_t>(c.to)][4];
    EXPECT_EQ(after, before);  // no other row changed
    // Back to the file as it was for the next case.
    make_workbook(workbook, {{"대기열", {{"1", "p"}}}, {"빈칸추론_Normal", rows}});
    frame->load_file(QString::fromStdString(workbook.string()));
  }
}

TEST_F(EditorWindowTest, OptionButtonPassesTheEditorState) {
  OpenerArgs got;
  frame->openers[opener::kEditorOptions] = [&](const OpenerArgs& a) { got = a; };
  open_workbook({{"대기열", {{"7", "passage seven"}}},
                 {"실전모의고사 1회", {{"7 // 빈칸추론_Hard", "passage seven", "Q", "A", "E"}}}});
  auto* w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->button(QStringLiteral("옵션"))->isEnabled());
  w->button(QStringLiteral("옵션"))->click();
  EXPECT_EQ(got.value(QStringLiteral("sheet_name")).toString(), QStringLiteral("실전모의고사 1회"));
  EXPECT_EQ(got.value(QStringLiteral("passage_id")).toString(), QStringLiteral("7"));
  EXPECT_EQ(got.value(QStringLiteral("type")).toString(), QStringLiteral("빈칸추론_Hard"));
}

}  // namespace

namespace {

// The new user's road: a workbook with 빈칸추론 and 주제 only; edit an explanation, walk down and
// back, switch to the same passage's 주제 sheet with Control-Shift-Right, save and close.
TEST_F(EditorWindowTest, ANewUsersRoundTripChangesOnlyTheEditedCell) {
  open_workbook(kTwoTypes);
  const auto before = read_workbook(workbook)["cells"];
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    activate(w);
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell.png"));
  }
  set_text(w->explanation_box(), QStringLiteral("E1, explained better"));
  press(w->explanation_box(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->row(), 1);
  press(w->explanation_box(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E1, explained better"));
  press(w->question_box(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->type_entry()->text(), QStringLiteral("주제_Normal"));
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_topic.png"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("주제_Normal"));
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{1});
  auto after = read_workbook(workbook)["cells"];
  EXPECT_EQ(after["빈칸추론_Normal"][0][4], "E1, explained better");
  after["빈칸추론_Normal"][0][4] = "E1";
  EXPECT_EQ(after, before);
}

}  // namespace

// The fields stop at what one cell may hold: typing at the limit adds nothing, a paste keeps what
// fits (never half a surrogate pair) and one undo takes it back whole; the help line says so, and
// the saved cell reads back within the limit.
TEST_F(EditorWindowTest, InputPastTheCellLimitStopsAtItAndTheHelpLineSaysSo) {
  open_workbook(kTwoTypes);
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  const std::string help = w->help_label()->text().toStdString();
  QPlainTextEdit* box = w->question_box();
  const QString full(32767, QLatin1Char('q'));
  set_text(box, full);
  QCoreApplication::processEvents();
  EXPECT_EQ(box->toPlainText().size(), 32767);
  EXPECT_EQ(w->help_label()->text().toStdString(), help) << "a text within the limit changes nothing";

  // Typing at the end and in the middle.
  QTextCursor end(box->document());
  end.movePosition(QTextCursor::End);
  box->setTextCursor(end);
  press(box, Qt::Key_X);
  EXPECT_EQ(box->toPlainText(), full);
  EXPECT_EQ(w->help_label()->text().toStdString(), editor::cell_limit_note("문제"));
  const QString note = w->help_label()->text();
  EXPECT_TRUE(note.contains(QStringLiteral("32,767자"))) << note.toStdString();
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    activate(w);
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_at_the_cell_limit.png"));
  }

  // A paste into a shorter text keeps what fits; a character of two units is dropped whole.
  set_text(box, QString(32760, QLatin1Char('q')));
  QTextCursor at(box->document());
  at.setPosition(10);
  box->setTextCursor(at);
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  box->insertPlainText(QStringLiteral("abcdef") + emoji + QStringLiteral("ghij"));
  QCoreApplication::processEvents();
  const QString pasted = box->toPlainText();
  EXPECT_EQ(pasted.size(), 32766);
  EXPECT_EQ(pasted.mid(10, 6), QStringLiteral("abcdef"));
  EXPECT_EQ(pasted.at(16), QLatin1Char('q'));
  box->undo();
  QCoreApplication::processEvents();
  EXPECT_EQ(box->toPlainText(), QString(32760, QLatin1Char('q'))) << "one undo takes the whole paste back";
  box->redo();
  QCoreApplication::processEvents();
  EXPECT_EQ(box->toPlainText(), pasted) << "a redo brings back what fitted";

  // The entry too.
  w->id_entry()->setText(QString(40000, QLatin1Char('7')));
  EXPECT_EQ(w->id_entry()->text().size(), 32767);
  EXPECT_EQ(w->help_label()->text().toStdString(), editor::cell_limit_note("지문번호"));
  w->id_entry()->setText(QStringLiteral("1"));

  // What is saved reads back within the limit, and the next row brings the help back.
  set_text(box, full + QStringLiteral("tail"));
  QCoreApplication::processEvents();
  EXPECT_EQ(box->toPlainText(), full);
  w->next_row();
  EXPECT_EQ(w->help_label()->text().toStdString(), help);
  const auto r = run_python(
      "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1])['빈칸추론_Normal']\n"
      "print(len(ws['C1'].value.encode('utf-16-le')) // 2)\n",
      {workbook.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "32767\n");
}
