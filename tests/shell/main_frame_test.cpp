/*
 * Drives the program's main window against real workbooks on disk and checks both what the window
 * shows and what ends up in the file. Typically a test builds a workbook, opens it with load_file,
 * acts on the drop-down or the table, then reads the file back through a separate reader, so an
 * error in the table and an error in the saving can be told apart. The tests share frame, root,
 * boxes and app_state(): boxes collects the message boxes, so it is cleared before a step whose
 * boxes are counted. To change sheets, a test sets the drop-down's index and then calls
 * on_sheet_select with the same name.
 */
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "shell/core/document_files.hpp"
#include "shell/core/workbook_document.hpp"
#include "shell/ui/main_app.hpp"
#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "menu_arrow.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {
// The helpers add what most workbook tests need: a file under the fixture's home folder, and the
// drop-down's entries as a list that can be compared whole, order included.
class MainFrameTest : public test::MainWindowFixture {
 protected:
  // In nlohmann's brace syntax, a list whose elements are all pairs starting with a string becomes
  // an object, so callers pass sheet name to rows. ordered_json matters here: it keeps the keys as
  // written, where plain json would sort them and so lose which sheet comes first.
  fs::path workbook(const std::string& name, const ordered_json& sheets) {
    fs::path p = home / name;
    test::make_workbook(p, sheets);
    return p;
  }
  QStringList sheet_list() const {
    QStringList out;
    for (int i = 0; i < frame->sheet_selector()->count(); ++i) out << frame->sheet_selector()->itemText(i);
    return out;
  }
};

// Starting from an explicit array makes passages(0) an empty list rather than null, and makes
// push_back append each two-string list as a row; on an object the same call would insert a key.
// passages(2) gives [["1","passage 1"],["2","passage 2"]].
ordered_json passages(int n) {
  ordered_json rows = ordered_json::array();
  for (int i = 1; i <= n; ++i) rows.push_back({std::to_string(i), "passage " + std::to_string(i)});
  return rows;
}
}  // namespace

// The sheet drop-down's cream button shows its arrow, as every drop-down of the program does.
TEST_F(MainFrameTest, TheSheetDropDownDrawsItsArrowOnItsButton) {
  // The window has to be shown and its pending events run before pixels are counted, because
  // layout and styling are settled while those events are handled.
  root->show();
  QCoreApplication::processEvents();
  QComboBox* selector = frame->sheet_selector();
  EXPECT_GT(test::menu_arrow_pixels(selector, {QColor(0xFE, 0xF9, 0xE0), QColor(0xCA, 0x79, 0x00)}), 10)
      << "the button shows no arrow";
}

// Each heading of the table shows whole (the first was cut to "지문번" at the window's first size
// on a 1280x800 screen) and every column still starts inside the table, at the first size and
// at the screen's full size.
TEST_F(MainFrameTest, EveryColumnHeadingShowsWholeWithEveryColumnInView) {
  QHeaderView* header = frame->treeview()->header();
  // The section's border and padding on both sides, as the header's style sheet draws them.
  const int frame_width = 2 * (2 + 2);
  // The list is built once, before the body resizes anything, so the first pass really measures
  // the window's initial size.
  for (const QSize size : {root->size(), QSize(1280, 800)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    root->resize(size);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    QCoreApplication::processEvents();
    // Pictures are written only when the variable names a folder; the checks below run either way.
    // The width in the file name keeps the two passes from overwriting each other when their
    // widths differ.
    if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR"))
      root->grab().save(QStringLiteral("%1/main-table-headings-%2.png").arg(QString::fromLocal8Bit(d)).arg(size.width()));
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < header->count(); ++c) {
      const QString text = frame->treeview()->model()->headerData(c, Qt::Horizontal).toString();
      // A heading 40 pixels wide needs a section of at least 48, the text plus the 8 of
      // frame_width.
      EXPECT_LE(metrics.horizontalAdvance(text) + frame_width, header->sectionSize(c)) << text.toStdString();
      // This measures from the column's left edge to the end of its heading, not to the end of the
      // column. A 48-pixel heading starting at 500 needs a viewport of 548, while the column
      // itself may run on past the edge.
      EXPECT_LE(header->sectionViewportPosition(c) + metrics.horizontalAdvance(text) + frame_width,
                header->viewport()->width())
          << text.toStdString() << " is pushed out of view";
    }
  }
}

TEST_F(MainFrameTest, StartWithoutLastWorkbookShowsThirtyBlankRows) {
  // The blank table does not depend on a sheet: the drop-down is empty, yet get_sheetname still
  // answers with the queue's name, so code that asks for the current sheet gets a usable name
  // before a workbook is open.
  EXPECT_EQ(frame->treeview()->row_count(), 30);
  EXPECT_EQ(frame->sheet_selector()->count(), 0);
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  EXPECT_TRUE(frame->filepath_label()->text().endsWith("현재 파일 경로: 없음"));
}

TEST_F(MainFrameTest, OpenRenamesTheFirstSheetAndShowsTheQueuePadded) {
  // The first sheet deliberately has another name than the queue's, and its 12 rows are fewer than
  // 30, so one open exercises both the renaming and the padding.
  auto path = workbook("a.xlsx", {{"Sheet1", passages(12)}, {"빈칸추론_Normal", {{"1", "p", "q", "a", "e"}}}});
  frame->load_file(QString::fromStdString(path.string()));
  EXPECT_EQ(sheet_list(), (QStringList{"대기열", "빈칸추론_Normal"}));
  EXPECT_EQ(frame->treeview()->row_count(), 30);
  EXPECT_EQ(test::read_workbook(path)["sheets"][0], "대기열") << "renamed in the file at once";
  // An open records the path in three places that must agree: the application state, the front of
  // the recent list, and the JSON file in the data folder.
  EXPECT_EQ(app_state().excel_file(), path.string());
  EXPECT_EQ(frame->recent_files().front(), path.string());
  EXPECT_EQ(load_recent_file_info(app_env().app_data_dir / "last_saved_file.json"), path.string());
  // A sheet of three rows shows three rows; a save writes back the table as shown.
  frame->sheet_selector()->setCurrentIndex(1);
  frame->on_sheet_select("빈칸추론_Normal");
  // Padding to 30 belongs to the queue; this sheet stores one row and shows one. Padding it too
  // would add blank rows to what a save writes back.
  EXPECT_EQ(frame->treeview()->row_count(), 1);
}

TEST_F(MainFrameTest, SaveRoundTripsKeepNumbersFormulasAndColumnsPastE) {
  // The 7 is a JSON number, unlike the "8" in the next row, so the test can tell whether a save
  // turns numbers into text.
  ordered_json set_row = ordered_json::array({7, "지문", "문제", "③", "해설"});
  // Five cells for A to E plus nine for F to N make 14, so index 5 holds "F1" and index 13 holds
  // "N1".
  for (char c = 'F'; c <= 'N'; ++c) set_row.push_back(std::string(1, c) + "1");
  auto path =
      workbook("b.xlsx", {{"대기열", passages(3)}, {"기출문제세트1", {set_row, {"8", "둘째", "=1+2", "", ""}}}});
  frame->load_file(QString::fromStdString(path.string()));
  frame->sheet_selector()->setCurrentIndex(1);
  frame->on_sheet_select("기출문제세트1");
  ASSERT_EQ(frame->treeview()->row_count(), 2);
  EXPECT_EQ(frame->table_rows()[0][0], "7") << "a number shows in its text form";
  // The rows are taken out, changed and put back whole, so the save sees a table in which one cell
  // differs. The other cells must then come back with the kind they had in the file, although the
  // table holds them as text.
  QuestionRows rows = frame->table_rows();
  rows[0][1] = "  바뀐 지문  ";
  frame->set_table_rows(rows);
  ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), "기출문제세트1"));
  auto back = test::read_workbook(path)["cells"]["기출문제세트1"];
  EXPECT_EQ(back[0][0], 7) << "an unchanged cell keeps its kind";
  EXPECT_EQ(back[0][1], "바뀐 지문") << "trimmed";
  EXPECT_EQ(back[0][5], "F1");
  EXPECT_EQ(back[0][13], "N1") << "columns F to N are kept";
  // The queue sheet is saved with its 30 rows and keeps its three passages.
  frame->sheet_selector()->setCurrentIndex(0);
  // Going back to the queue reloads the table before the second save; a save is refused when the
  // table was loaded from a different sheet.
  frame->on_sheet_select("대기열");
  EXPECT_EQ(frame->treeview()->row_count(), 30);
  ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), "대기열"));
  EXPECT_EQ(test::read_workbook(path)["cells"]["대기열"][2][1], "passage 3");
  // A backup was made for each save.
  EXPECT_TRUE(fs::exists(app_env().backup_data_dir / "b_backup.xlsx"));
  // Two saves were made above, and the second adds a numbered file instead of replacing the first
  // backup.
  EXPECT_TRUE(fs::exists(app_env().backup_data_dir / "b_backup2.xlsx"));
}

TEST_F(MainFrameTest, FailedOpensLeaveThePreviousWorkbookOpenAndConsistent) {
  auto good = workbook("good.xlsx", {{"대기열", passages(2)}, {"주제_Normal", {{"1", "p", "q"}}}});
  frame->load_file(QString::fromStdString(good.string()));
  // Both snapshots are taken after the good open, so each failed open below is compared with the
  // state it had to preserve.
  const QStringList list_before = sheet_list();
  const QuestionRows rows_before = frame->table_rows();

  const fs::path not_xlsx = home / "notes.xlsx";
  std::ofstream(not_xlsx) << "just text";
  const fs::path truncated = home / "truncated.xlsx";
  {
    // A zip's central directory sits at the end of the file, so keeping the first half leaves a
    // file that starts like a package but has no listing of its parts. The temporary stream is
    // closed at the end of its statement, so the bytes are on disk before the file is opened.
    auto bytes = *read_whole_file(good);
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  // A zip whose one XML part inflates far past any limit.
  const fs::path bomb = home / "bomb.xlsx";
  // The 300 MiB of spaces deflate to a small fraction of that, so the file's size on disk gives no
  // hint of what reading it would cost.
  auto made = test::run_python(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('[Content_Types].xml', '<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>')\n"
      "z.writestr('xl/workbook.xml', '<workbook>' + ' ' * (300 * 1024 * 1024) + '</workbook>')\n",
      {bomb.string()});
  // Without this stop, a script that failed to write the file would still make the open fail, and
  // the loop would pass for the wrong reason.
  ASSERT_EQ(made.exit_code, 0) << made.err;

  for (const fs::path& bad : {not_xlsx, truncated, bomb}) {
    // Clearing for each file ties the box examined below to that file rather than to an earlier
    // one. The emptiness check is an ASSERT because back() on an empty vector is undefined.
    boxes.clear();
    frame->load_file(QString::fromStdString(bad.string()));
    ASSERT_FALSE(boxes.empty()) << bad;
    EXPECT_EQ(boxes.back().kind, BoxKind::Error) << bad;
    EXPECT_EQ(app_state().excel_file(), good.string()) << bad;
    EXPECT_EQ(sheet_list(), list_before) << bad;
    EXPECT_EQ(frame->table_rows(), rows_before) << bad;
    // The table still counts as loaded, since its rows are those of the good workbook; otherwise a
    // failed open would block later saves of it.
    EXPECT_TRUE(frame->table_loaded()) << bad;
  }
  EXPECT_EQ(boxes.back().title, "Error");
}

TEST_F(MainFrameTest, ATableThatFailedToLoadIsNeverWrittenOverASheet) {
  auto path = workbook("c.xlsx", {{"대기열", passages(2)}, {"주제_Normal", {{"1", "p", "q"}}}});
  frame->load_file(QString::fromStdString(path.string()));
  // Asking for a sheet the workbook lacks is how the test reaches a failed load while a valid
  // workbook stays open. The save that follows names a sheet that does exist, so the refusal comes
  // from the table's state and not from the target.
  frame->load_excel_into_treeview(QString::fromStdString(path.string()), "없는시트");
  EXPECT_FALSE(frame->table_loaded());
  EXPECT_FALSE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), "주제_Normal"));
  EXPECT_EQ(test::read_workbook(path)["cells"]["주제_Normal"][0][2], "q");
  // A table loaded from one sheet is not written into another.
  frame->load_excel_into_treeview(QString::fromStdString(path.string()), "대기열");
  // This time the load succeeded, so the loaded flag alone would let the save through; the refusal
  // depends on the table's own sheet differing from the target. Writing anyway would replace the
  // "q" row with queue passages.
  EXPECT_FALSE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), "주제_Normal"));
  EXPECT_EQ(test::read_workbook(path)["cells"]["주제_Normal"][0][2], "q");
}

TEST_F(MainFrameTest, NewFileThenFirstSaveMakesAQueueOnlyWorkbook) {
  frame->newfile_clicked();
  EXPECT_FALSE(app_state().excel_file());
  QuestionRows rows = frame->table_rows();
  rows[0] = {"1-1", "첫 지문", "", "", ""};
  frame->set_table_rows(rows);
  const fs::path target = home / "new.xlsx";
  // The answer is set before the call that asks for it, so the file dialog returns this path
  // without anyone choosing one.
  FileDialog::set_next_file_name(QString::fromStdString(target.string()));
  frame->new_새파일저장묻기();
  EXPECT_TRUE(app_state().file_saved);
  EXPECT_EQ(app_state().excel_file(), target.string());
  auto back = test::read_workbook(target);
  // Comparing the whole list, not just its first entry, shows that no default sheet was left
  // beside the queue.
  EXPECT_EQ(back["sheets"], nlohmann::json::array({"대기열"}));
  EXPECT_EQ(back["cells"]["대기열"][0][1], "첫 지문");
  // LibreOffice opens it without complaint.
  test::TempDir lo;
  auto csv = test::libreoffice_convert(target, "csv:Text - txt - csv (StarCalc):44,34,76", lo.path());
  ASSERT_TRUE(csv.ok()) << csv.last_run.err;
  // If the converted file cannot be read, value_or gives an empty text, the search finds nothing
  // and the check fails instead of reading an empty optional.
  EXPECT_NE(read_whole_file(csv.output).value_or("").find("1-1,첫 지문"), std::string::npos);

  // A cancelled first save: nothing is open and file_saved is false.
  frame->newfile_clicked();
  FileDialog::set_next_cancel();
  frame->new_새파일저장묻기();
  EXPECT_FALSE(app_state().file_saved);
  EXPECT_FALSE(app_state().excel_file());
}

TEST_F(MainFrameTest, SheetKeysWrapAroundAndLoadTheSheet) {
  auto path = workbook("d.xlsx", {{"대기열", passages(1)}, {"A_Normal", {{"a"}}}, {"B_Normal", {{"b"}, {"b2"}}}});
  frame->load_file(QString::fromStdString(path.string()));
  // The queue is index 0 of three sheets, so stepping back lands on index 2, and the next step
  // forward returns to 0. The row count of 2 shows that the table followed the drop-down.
  frame->select_previous_item_in_sheet_selector();
  EXPECT_EQ(frame->get_sheetname(), "B_Normal");
  EXPECT_EQ(frame->treeview()->row_count(), 2);
  frame->select_next_item_in_sheet_selector();
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  frame->select_last_item_in_sheet_selector();
  EXPECT_EQ(frame->get_sheetname(), "B_Normal");
  frame->select_first_item_in_sheet_selector();
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  // One Control-Shift-Down in the table moves exactly one sheet.
  root->show();
  QApplication::setActiveWindow(root.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  frame->treeview()->setFocus();
  QTest::keyClick(frame->treeview(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  // Starting from the queue, one step gives A_Normal; if two handlers both answered the key, the
  // selection would reach B_Normal.
  EXPECT_EQ(frame->get_sheetname(), "A_Normal");
}

TEST_F(MainFrameTest, EverythingThatWritesRefusesWhileARunHoldsTheWorkbook) {
  auto path = workbook("e.xlsx", {{"대기열", passages(2)}});
  frame->load_file(QString::fromStdString(path.string()));
  // The bytes are read after the open, because opening may itself write to the file, as it does
  // when it renames the first sheet.
  const auto before = *read_whole_file(path);
  app_state().processing_flag = true;
  boxes.clear();
  frame->newfile_clicked();
  frame->load_file(QString::fromStdString(path.string()));
  frame->load_file_from_server(QString::fromStdString(path.string()));
  frame->button_1_clicked();
  // Selecting a row changes nothing in the workbook and raises no box, so the eight boxes counted
  // below match the eight refused calls, in order. The row edits need a selection, so that the
  // refusal is due to the run and not to an empty one.
  frame->select_rows({0}, 0);
  frame->delete_row();
  frame->insert_row_above();
  frame->move_row_down();
  frame->sort_ascend();
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(boxes[0].text, "출제중엔 새 파일을 만들 수 없습니다.");
  EXPECT_EQ(boxes[1].text, "출제중엔 다른 파일을 열 수 없습니다.");
  EXPECT_EQ(boxes[2].text, "출제중엔 다른 파일을 열 수 없습니다.");
  EXPECT_EQ(boxes[3].text, "진행중인 작업이 있습니다. 문제를 출제하려면 'STOP' 버튼을 눌러 기존 작업을 중단하세요.");
  for (size_t i = 4; i < 8; ++i) EXPECT_EQ(boxes[i].text, MainFrame::busy_message());
  for (const auto& b : boxes) EXPECT_EQ(b.title, "Error");
  EXPECT_EQ(*read_whole_file(path), before) << "nothing was written";
  app_state().processing_flag = false;
}

TEST_F(MainFrameTest, LoginAfterOpeningEnablesTheRunButtons) {
  auto path = workbook("f.xlsx", {{"대기열", passages(1)}});
  frame->load_file(QString::fromStdString(path.string()));
  // An open workbook is not enough to enable the run buttons; they also need a login, and logging
  // out disables them again.
  EXPECT_FALSE(frame->출제유형_button()->isEnabled()) << "opened on the login screen";
  auto* login = root->login_frame();
  login->id_entry()->setText("teacher");
  login->password_entry()->setText("kestrin-demo");
  login->실행_perform_login();
  // The login completes some time after the call returns, so the test polls the flag. The ASSERT
  // stops here on a timeout, rather than reporting each button as a separate failure.
  ASSERT_TRUE(wait_until([&] { return app_state().is_logged_in.load(); }));
  EXPECT_TRUE(frame->출제유형_button()->isEnabled());
  EXPECT_TRUE(frame->추출유형_button()->isEnabled());
  EXPECT_FALSE(frame->abort_button()->isEnabled());
  frame->perform_logout();
  EXPECT_FALSE(frame->출제유형_button()->isEnabled());
}

TEST_F(MainFrameTest, ExportQuestionsDropsEmptySheetsAndKeepsTableAndListTogether) {
  frame->open_extract_checkbox();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "파일이 없습니다.");
  auto path = workbook(
      "x.xlsx",
      {{"대기열", passages(2)}, {"빈칸추론_Normal", ordered_json::array()}, {"주제_Normal", {{"1", "p", "q"}}}});
  frame->load_file(QString::fromStdString(path.string()));
  // The empty sheet is made the current one, so that removing it takes away the very sheet on
  // display and forces the selection to move.
  frame->sheet_selector()->setCurrentIndex(1);
  frame->on_sheet_select("빈칸추론_Normal");
  int opened = 0;
  // The export window's opener is replaced by a counter, so the test can tell that it was asked
  // for without a window appearing. The lambda refers to a local variable and is valid only while
  // this test runs.
  frame->openers[opener::kExport] = [&] { ++opened; };
  app_state().processing_flag = true;
  boxes.clear();
  frame->open_extract_checkbox();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(opened, 1) << "the window opens during a run";
  EXPECT_EQ(test::read_workbook(path)["sheets"].size(), 3u) << "nothing removed while the run owns the workbook";
  EXPECT_EQ(frame->get_sheetname(), "빈칸추론_Normal");
  app_state().processing_flag = false;
  // With the run over, the same call first drops the empty sheet: the file and the drop-down go
  // from three sheets to two, and both selection and table fall back to the queue.
  frame->open_extract_checkbox();
  EXPECT_EQ(test::read_workbook(path)["sheets"], (nlohmann::json{"대기열", "주제_Normal"}));
  EXPECT_EQ(sheet_list(), (QStringList{"대기열", "주제_Normal"}));
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  EXPECT_EQ(frame->loaded_sheet(), "대기열") << "the table shows the sheet the drop-down shows";
  EXPECT_EQ(opened, 2);
}

// The warning window: confirm (Return) true, Escape false, the title bar's close no value.
TEST_F(MainFrameTest, WarningWindowAnswersByHowItWasClosed) {
  struct Case {
    const char* what;
    std::function<void(QDialog&)> close;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"Return confirms", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
      {"Escape cancels", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
      {"the title bar gives no value", [](QDialog& d) { d.close(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    // The keys go to the dialog once it is the active window, as a key the user presses does (a
    // loaded machine activates it later than it shows it).
    QTimer::singleShot(50, [&] {
      // This runs inside the dialog's own event loop. The timer has to be started first because
      // warning_window does not return until the dialog is closed, which also keeps the captured
      // case alive.
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(d)) << c.what;
        c.close(*d);
      }
    });
    EXPECT_EQ(frame->warning_window(QStringLiteral("알림 내용"), QStringLiteral("삭제")), c.expected) << c.what;
  }
  // The table's columns start at 50 (or as wide as its heading needs), 200, 200, 50 (the last
  // one stretches).
  EXPECT_GE(frame->treeview()->columnWidth(0), 50);
  // Index 0 is not read: the first column has just a lower bound, checked above, so the loop
  // covers columns 1 to 3.
  const int widths[] = {0, 200, 200, 50};
  for (int col = 1; col < 4; ++col) EXPECT_EQ(frame->treeview()->columnWidth(col), widths[col]) << col;
}

// Under Control the key event's text is a control code; Control+Shift+Z still redoes in a field.
TEST_F(MainFrameTest, ControlShiftZRedoesByTheKeyNotItsText) {
  // Inserting and then undoing leaves the field empty with one step to redo, so a redo that works
  // brings back exactly "ab".
  QLineEdit field;
  field.insert(QStringLiteral("ab"));
  field.undo();
  ASSERT_TRUE(field.text().isEmpty());
  // The event carries the key Z but the character 0x1A as its text, so a handler comparing the
  // text with "Z" would miss it.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x1A)));
  EXPECT_TRUE(frame->copy_manager().handle_keypress(&field, &press));
  EXPECT_EQ(field.text(), "ab");
}
