// The tool windows over a real main window: openers and their guards, the refusals every tool
// shares (a run in progress, another workbook open), and what the table shows afterwards.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/find_replace_window.hpp"
#include "shell/ui/tools/passage_delete_window.hpp"
#include "shell/ui/tools/sheet_tool_windows.hpp"
#include "shell/ui/tools/sorting_windows.hpp"
#include "shell/ui/tools/tool_window.hpp"
#include "tools_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;
using Names = std::vector<std::string>;

namespace {
// A UTF-8 byte string: it is compared with std::string values and goes through fromUtf8 where a
// QString is needed.
const char* kWindowsSheet = "빈칸추론_Normal";

class ToolsWindows : public ToolsFixture {
 protected:
  // Writes the workbook without opening it. The tests rely on its contents: the second sheet runs
  // P1, P3, P2, so sorted and unsorted rows can be told apart; the third holds P2 alone, so
  // deleting P2 empties it; and the three sheets have 3 + 3 + 1 = 7 ids.
  fs::path make_book(const std::string& name) {
    const fs::path path = dir / name;
    write_workbook(path, {{"대기열", {{T("P1"), T("p1")}, {T("P2"), T("p2")}, {T("P3"), T("p3")}}},
                          {kWindowsSheet, {{T("P1"), T("p"), T("q1")}, {T("P3"), T("p"), T("q3")}, {T("P2"), T("p"), T("q2")}}},
                          {"순서_Normal", {{T("P2"), T("p"), T("only P2")}}}});
    return path;
  }
  // Boxes are compared as "title | text", so the expected refusal includes its title.
  QString busy() const { return "Error | " + MainFrame::busy_message(); }
};

// One press of each tool's action over a window built while `path` was open.
struct ToolCase {
  const char* what;
  // Hides the concrete window class behind ToolWindow, so that one loop can drive the different
  // tools.
  std::function<ToolWindow*(MainFrame&)> open;
  // Casts back with static_cast, which checks nothing at run time: it must be given the window
  // that open of the same case returned.
  std::function<void(ToolWindow*)> press;
};

// The cases are listed once for the two shared refusals, a run in progress and another workbook
// open. A new tool gets both tests by adding an entry here. Each press supplies complete input, so
// that a missing name or id is not what stops it.
std::vector<ToolCase> tool_cases() {
  return {
      {"find and replace, all sheets", [](MainFrame& f) { return open_find_replace_window(f); },
       [](ToolWindow* w) {
         // The confirm handler is called directly with the option texts as its arguments. "전체유형"
         // picks the sheets of the whole file and "현재유형" in the next case the shown sheet; both
         // routes have to meet the guard.
         static_cast<FindReplaceWindow*>(w)->on_find_replace_confirm("P", "X", "전체", "전체유형", "구분 있음");
       }},
      {"find and replace, shown sheet", [](MainFrame& f) { return open_find_replace_window(f); },
       [](ToolWindow* w) {
         static_cast<FindReplaceWindow*>(w)->on_find_replace_confirm("P", "X", "전체", "현재유형", "구분 있음");
       }},
      {"passage ids", [](MainFrame& f) { return open_number_edit_window(f); },
       [](ToolWindow* w) {
         static_cast<PassageIdWindow*>(w)->on_number_edit_confirm("24-", "모든 지문번호 앞", "전체유형");
       }},
      {"sheet delete", [](MainFrame& f) { return open_excel_sheet_delete_app(f); },
       [](ToolWindow* w) { static_cast<ExcelSheetDeleteApp*>(w)->action_button()->click(); }},
      {"sheet create", [](MainFrame& f) { return open_excel_sheet_create_app(f); },
       [](ToolWindow* w) {
         auto* c = static_cast<ExcelSheetCreateApp*>(w);
         // A name no sheet in the book has, so the refusal cannot come from the check for existing
         // names.
         c->entry()->setText("새 시트");
         c->action_button()->click();
       }},
      {"sheet rename", [](MainFrame& f) { return open_excel_sheet_rename_app(f); },
       [](ToolWindow* w) {
         auto* r = static_cast<ExcelSheetRenameApp*>(w);
         r->entry()->setText("새 이름");
         r->action_button()->click();
       }},
      {"passage deletion", [](MainFrame& f) { return open_excel_deleteapp_current(f); },
       [](ToolWindow* w) {
         auto* d = static_cast<ExcelDeleteAppCurrent*>(w);
         // Answers yes in place of the confirmation dialog. The press then needs no one to click,
         // and the deletion would go ahead if the guard let it through.
         d->confirm = [](const QString&) { return true; };
         d->delete_list()->setPlainText("P1");
         d->delete_button()->click();
       }},
      {"row sort, shown sheet", [](MainFrame& f) { return open_combined_sorting_app(f); },
       [](ToolWindow* w) { static_cast<CombinedSortingApp*>(w)->current_button()->click(); }},
      {"row sort, all sheets", [](MainFrame& f) { return open_combined_sorting_app(f); },
       [](ToolWindow* w) { static_cast<CombinedSortingApp*>(w)->all_button()->click(); }},
      {"sheet order", [](MainFrame& f) { return open_excel_sheet_sorting_app(f); },
       [](ToolWindow* w) { static_cast<ExcelSheetSortingApp*>(w)->run_button()->click(); }},
  };
}
}  // namespace

TEST_F(ToolsWindows, EveryToolRefusesWhileARunHoldsTheWorkbook) {
  const fs::path path = make_book("busy.xlsx");
  open(path);
  show(kWindowsSheet);
  // Read once before the loop, since no case may change the file. A tool that did write would
  // therefore fail its own case and the ones after it.
  const std::string before = file_bytes(path);
  for (const auto& c : tool_cases()) {
    SCOPED_TRACE(c.what);
    // The window is built while the flag is still down, so the refusal under test is that of the
    // action, not of the opener.
    ToolWindow* w = c.open(*frame);
    ASSERT_TRUE(w);
    boxes.clear();
    app_state().processing_flag = true;
    c.press(w);
    // Lowered before the checks and before the next round opens its window.
    app_state().processing_flag = false;
    // The whole list is compared, so a second box after the refusal, such as a success message,
    // fails too.
    EXPECT_EQ(box_texts(), QStringList{busy()});
    EXPECT_EQ(file_bytes(path), before);
    EXPECT_EQ(frame->loaded_sheet().toStdString(), kWindowsSheet);
    w->close();
  }
}

TEST_F(ToolsWindows, EveryToolWindowStaysWithTheWorkbookItWasOpenedOver) {
  // Both books have the same sheets and rows. A tool that looked just for its sheet name would
  // find it in the second book and write there; only the path tells the two apart.
  const fs::path first = make_book("first.xlsx"), second = make_book("second.xlsx");
  for (const auto& c : tool_cases()) {
    SCOPED_TRACE(c.what);
    // The first book is opened again in each round, because the round before ended with the second
    // one open.
    open(first);
    show(kWindowsSheet);
    ToolWindow* w = c.open(*frame);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->bound_file(), first.string());
    open(second);
    show(kWindowsSheet);
    // Taken after both books were opened and shown, so the comparison covers the press alone.
    const std::string first_bytes = file_bytes(first), second_bytes = file_bytes(second);
    boxes.clear();
    c.press(w);
    EXPECT_EQ(box_texts(), QStringList{"Error | " + other_workbook_message()});
    EXPECT_EQ(file_bytes(first), first_bytes);
    EXPECT_EQ(file_bytes(second), second_bytes);
    w->close();
  }
}

TEST_F(ToolsWindows, OpenersNeedASavedWorkbookExceptTheMerger) {
  for (const char* name : {"delete_sheet_tool", "create_sheet_tool", "rename_sheet_tool", "delete_passage_tool",
                           "row_sort_tool", "sheet_sort_tool"}) {
    boxes.clear();
    // No workbook is opened in this test, and the opener itself must refuse: the check after the
    // loop finds no tool window, not even one that was built and left open.
    frame->openers.at(name)();
    EXPECT_EQ(box_texts(), QStringList{"Error | 현재 작업중인 엑셀 파일이 없습니다. 액셀 파일을 불러오세요."}) << name;
  }
  EXPECT_TRUE(windows<ToolWindow>().empty());
}

TEST_F(ToolsWindows, TheQueueSheetCanBeNeitherDeletedNorRenamed) {
  const fs::path path = make_book("queue.xlsx");
  open(path);
  ASSERT_EQ(frame->get_sheetname(), "대기열");
  root->show();
  root->activateWindow();
  // A key shortcut is delivered to an active window only, so the test waits for activation before
  // it sends keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  QTest::keyClick(root.get(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(box_texts(), QStringList{"Error | 대기열은 삭제할 수 없습니다."});
  boxes.clear();
  // Deletion was tried through the shortcut and renaming goes through the opener, so the queue is
  // guarded on both routes before a window appears.
  frame->openers.at("rename_sheet_tool")();
  EXPECT_EQ(box_texts(), QStringList{"Error | 대기열은 이름을 변경할 수 없습니다."});
  EXPECT_TRUE(windows<ToolWindow>().empty());

  // Control-Shift-Delete on another sheet opens the delete window for it.
  show(kWindowsSheet);
  QTest::keyClick(root.get(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  auto open_windows = windows<ExcelSheetDeleteApp>();
  ASSERT_EQ(open_windows.size(), 1u);
  EXPECT_EQ(open_windows.front()->label()->text(),
            "선택된 유형(\"빈칸추론_Normal\")을 통째로 삭제합니다.\n삭제하면 되돌릴 수 없습니다. 삭제하시겠습니까?");
}

TEST_F(ToolsWindows, DeletingASheetShowsTheQueueEvenAfterTheSelectorMoved) {
  const fs::path path = make_book("delete.xlsx");
  open(path);
  show(kWindowsSheet);
  ExcelSheetDeleteApp* w = open_excel_sheet_delete_app(*frame);
  ASSERT_TRUE(w);
  show("순서_Normal");  // the window keeps the sheet it was opened for
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::keyClick(w, Qt::Key_Return);  // Return acts as in the create and rename windows
  EXPECT_EQ(box_texts(),
            QStringList{"Success | '빈칸추론_Normal' 유형이 성공적으로 삭제되었습니다. '대기열' 화면으로 전환합니다."});
  // The window was opened for 빈칸추론_Normal and the selector then moved to 순서_Normal. The first is
  // gone and the second remains, so the deletion did not follow the selector.
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "순서_Normal"}));
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  // The selected sheet and the sheet the table was loaded from are checked separately. A save
  // takes its target name from the selection, so if the two differed it would put one sheet's rows
  // into another.
  EXPECT_EQ(frame->loaded_sheet(), "대기열");
  EXPECT_EQ(frame->sheet_selector()->count(), 2);
}

TEST_F(ToolsWindows, ANewSheetShowsThirtyBlankRowsSavedWithABackup) {
  const fs::path path = make_book("create.xlsx");
  open(path);
  ExcelSheetCreateApp* w = open_excel_sheet_create_app(*frame);
  ASSERT_TRUE(w);
  // The blanks around the name are trimmed before use: the message, the file and the selector
  // below hold "메모".
  w->entry()->setText(QStringLiteral("  메모  "));
  QTest::keyClick(w->entry(), Qt::Key_Return);
  EXPECT_EQ(box_texts(), QStringList{"Success | 시트 '메모'이(가) 성공적으로 생성되었습니다."});
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", kWindowsSheet, "순서_Normal", "메모"}));
  EXPECT_EQ(frame->get_sheetname(), "메모");
  EXPECT_EQ(frame->loaded_sheet(), "메모");
  // The thirty rows belong to the table on screen; the message and the sheet list above show that
  // the sheet itself is already in the file.
  EXPECT_EQ(frame->table_rows().size(), 30u);
  EXPECT_TRUE(fs::exists(app_env().backup_data_dir / "create_backup.xlsx"));

  // An existing name is refused; file and table stay.
  boxes.clear();
  // Taken after the first creation, so the file being protected already includes "메모".
  const std::string before = file_bytes(path);
  ExcelSheetCreateApp* again = open_excel_sheet_create_app(*frame);
  again->entry()->setText(QString::fromUtf8(kWindowsSheet));
  again->action_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"Error | 시트 '빈칸추론_Normal'이(가) 이미 존재합니다."});
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(frame->loaded_sheet(), "메모");
  // The window stays open after a refusal, so another name can be typed.
  EXPECT_TRUE(again->isVisible());
}

TEST_F(ToolsWindows, RenameShowsTheSheetUnderItsNewName) {
  const fs::path path = make_book("rename.xlsx");
  open(path);
  show(kWindowsSheet);
  ExcelSheetRenameApp* w = open_excel_sheet_rename_app(*frame);
  ASSERT_TRUE(w);
  w->entry()->setText(QStringLiteral("빈칸추론_Hard"));
  w->action_button()->click();
  EXPECT_EQ(box_texts(),
            QStringList{"Success | 시트 이름이 '빈칸추론_Normal'에서 '빈칸추론_Hard'으로 성공적으로 변경되었습니다."});
  // The renamed sheet keeps its place between its neighbours.
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "빈칸추론_Hard", "순서_Normal"}));
  EXPECT_EQ(frame->get_sheetname(), "빈칸추론_Hard");
  EXPECT_EQ(frame->loaded_sheet(), "빈칸추론_Hard");
  // P1, P3, P2 is the order the book was written in: the table shows the rows of the renamed
  // sheet, unsorted.
  EXPECT_EQ(table_ids(), (Names{"P1", "P3", "P2"}));
}

TEST_F(ToolsWindows, PassageDeletionThatRemovesTheShownSheetShowsALoadedOne) {
  const fs::path path = make_book("passages.xlsx");
  open(path);
  show("순서_Normal");
  ExcelDeleteAppCurrent* w = open_excel_deleteapp_current(*frame);
  ASSERT_TRUE(w);
  QString asked;
  bool answer = false;
  // The stub captures by reference, so one function first cancels and later, once answer is true,
  // accepts, and the text it was asked with can be read after each press.
  w->confirm = [&](const QString& text) {
    asked = text;
    return answer;
  };
  w->execute_delete();
  EXPECT_EQ(box_texts(), QStringList{"Error | 삭제할 지문번호를 입력하세요."});
  boxes.clear();

  w->fetch_button()->click();
  // The ids come from the queue, not from the shown sheet, which holds P2 alone.
  EXPECT_EQ(w->delete_list()->toPlainText(), "P1\nP2\nP3\n");
  // Traced through the fetch: the empty line is dropped and the blanks after P9 are cut, while
  // those before it stay. The three queue ids follow, so P2 is listed twice; duplicates are not
  // removed.
  w->delete_list()->setPlainText("P2\n\n  P9  ");
  w->fetch_button()->click();
  EXPECT_EQ(w->delete_list()->toPlainText(), "P2\n  P9\nP1\nP2\nP3\n");  // tidied, then appended
  w->delete_list()->setPlainText("P2");
  w->delete_button()->click();  // cancelled: nothing changes, the ids stay
  EXPECT_EQ(
      asked,
      "아래 지문(들)을 현재 작업중인 파일의 모든 유형에서 삭제합니다.\n삭제 후엔 복구할 수 없습니다. 삭제 하시겠습니까?\n\nP2");
  EXPECT_EQ(sheet_names_of(path).size(), 3u);
  EXPECT_EQ(w->delete_list()->toPlainText(), "P2");
  EXPECT_TRUE(boxes.empty());

  answer = true;
  // The option changes both the question and the reach of the deletion, which the next checks look
  // at in turn.
  w->exclude_waiting()->setChecked(true);
  w->delete_button()->click();
  EXPECT_TRUE(asked.startsWith("아래 지문(들)을 현재 작업중인 파일의 대기열을 제외한 모든 유형에서 삭제합니다."));
  EXPECT_EQ(box_texts(), QStringList{"Success | 성공적으로 삭제되었습니다."});
  // 순서_Normal held nothing but P2, so it is emptied and removed. 빈칸추론_Normal loses one row of
  // three and stays.
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", kWindowsSheet}));
  EXPECT_EQ(column_a(path, "대기열"), (Names{"P1", "P2", "P3"}));
  // The shown sheet was removed as empty: the first sheet is shown and loaded, and a save of the
  // table writes exactly what it holds.
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  EXPECT_EQ(frame->loaded_sheet(), "대기열");
  EXPECT_TRUE(frame->table_loaded());
  ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), frame->get_sheetname()));
  EXPECT_EQ(column_a(path, "대기열"), (Names{"P1", "P2", "P3"}));
  EXPECT_EQ(column_a(path, kWindowsSheet), (Names{"P1", "P3"}));
}

// Through the window, on the sheet with a picture in its page header: the sheet loses its one
// passage but stays, beside the form control, chart, defined-name and validation sheets; only the
// sheet holding nothing goes, from the file and from the drop-down. Pictures of the tool and of
// the main window afterwards are left where KESTRIN_SCREENSHOT_DIR says, when set.
TEST_F(ToolsWindows, PassageDeletionKeepsEverySheetThatHoldsMoreThanCells) {
  const fs::path path = dir / "holdings.xlsx";
  make_holdings_book(path);
  open(path);
  show("머리글그림");
  ExcelDeleteAppCurrent* w = open_excel_deleteapp_current(*frame);
  ASSERT_TRUE(w);
  w->confirm = [](const QString&) { return true; };
  w->delete_list()->setPlainText("P-1");
  const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR");
  // Grabbed before the press, while the id to delete is still in the list.
  if (shots) w->grab().save(QString::fromStdString((fs::path(shots) / "passage_delete_tool.png").string()));
  w->delete_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"Success | 성공적으로 삭제되었습니다."});
  const Names kept{"대기열", "머리글그림", "컨트롤", "차트", "이름", "유효성"};
  EXPECT_EQ(sheet_names_of(path), kept);
  QCoreApplication::processEvents();  // the drop-down is refreshed through the event queue
  Names listed;
  // The drop-down is read entry by entry and compared with the same names as the file, so a sheet
  // that lingers in one of the two is noticed.
  for (int i = 0; i < frame->sheet_selector()->count(); ++i)
    listed.push_back(frame->sheet_selector()->itemText(i).toStdString());
  EXPECT_EQ(listed, kept);
  EXPECT_EQ(frame->get_sheetname(), "머리글그림");
  const Names ids = table_ids();
  // all_of is also true for an empty list, so a table with no rows passes as well as one with
  // blank rows.
  EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return id.empty(); }))
      << "the header-picture sheet lost its one passage";
  if (shots) {
    frame->resize(1100, 650);
    // The resize takes effect through pending events, and the picture should show the new layout.
    QCoreApplication::processEvents();
    frame->grab().save(QString::fromStdString((fs::path(shots) / "passage_delete_after.png").string()));
    frame->sheet_selector()->showPopup();
    QCoreApplication::processEvents();
    // The open drop-down is a window of its own and would not appear in a grab of the main frame.
    frame->sheet_selector()->view()->window()->grab().save(
        QString::fromStdString((fs::path(shots) / "passage_delete_sheets.png").string()));
    frame->sheet_selector()->hidePopup();
  }
}

TEST_F(ToolsWindows, TheDeletionConfirmationScrollsInsteadOfOutgrowingTheScreen) {
  std::vector<std::string> ids;
  for (int i = 0; i < 400; ++i) ids.push_back("24-03-고3-" + std::to_string(i));
  // The dialog is made without a parent, so the unique_ptr is its sole owner and deletes it.
  std::unique_ptr<QDialog> dialog(make_deletion_confirm_dialog(nullptr, deletion_confirm_text(ids, false)));
  dialog->show();
  QCoreApplication::processEvents();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The available area leaves out task bars and the like, so it can be smaller than the screen.
  EXPECT_LE(dialog->height(), screen.height());
  EXPECT_EQ(dialog->windowTitle(), "경고");
  auto* scroll = dialog->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // A scroll bar's maximum is 0 when the content fits, so a value above 0 means that the 400 ids
  // really overflow the view.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  auto* ok = dialog->findChild<QPushButton*>("okButton");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->isVisible());
  // isVisible stays true for a widget cut off by its parent's edge. The button's lower edge is
  // therefore mapped into the dialog and compared with its height.
  EXPECT_LE(ok->mapTo(dialog.get(), QPoint(0, ok->height())).y(), dialog->height());

  // A short list needs no scrolling.
  std::unique_ptr<QDialog> small(make_deletion_confirm_dialog(nullptr, deletion_confirm_text({"P1"}, true)));
  small->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(small->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
  // The height follows the content and is not fixed at the limit for long lists.
  EXPECT_LT(small->height(), dialog->height());
}

TEST_F(ToolsWindows, SortingRewritesTheTableSoALaterSaveKeepsTheOrder) {
  const fs::path path = make_book("sort.xlsx");
  open(path);
  show(kWindowsSheet);
  CombinedSortingApp* w = open_combined_sorting_app(*frame);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->method(), CombinedSortingApp::Ascending);
  w->set_method(CombinedSortingApp::QueueOrder);
  // Queue order is offered for the whole workbook, not for the shown sheet, and choosing another
  // method has to enable the button again.
  EXPECT_FALSE(w->current_button()->isEnabled());
  w->set_method(CombinedSortingApp::Descending);
  EXPECT_TRUE(w->current_button()->isEnabled());
  w->current_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"알림 | 실행이 완료되었습니다."});
  // Descending order differs from the stored P1, P3, P2 and from the queue's P1, P2, P3, so
  // neither leaving the rows alone nor using the queue's order could pass.
  EXPECT_EQ(column_a(path, kWindowsSheet), (Names{"P3", "P2", "P1"}));
  EXPECT_EQ(table_ids(), (Names{"P3", "P2", "P1"}));
  // The table's next save (any edit) writes the sorted rows, not the rows shown before the sort.
  ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), frame->get_sheetname()));
  EXPECT_EQ(column_a(path, kWindowsSheet), (Names{"P3", "P2", "P1"}));
}

TEST_F(ToolsWindows, AFailedSortSaysSoAndNotCompleted) {
  const fs::path path = make_book("failsort.xlsx");
  open(path);
  show(kWindowsSheet);
  {  // the queue sheet lost its name behind the program's back
    // The workbook is edited directly through the library, so the main window still believes that
    // the queue exists. The inner scope ends this object before the tool opens the file.
    xlsx::Workbook wb;
    ASSERT_TRUE(wb.open(path));
    ASSERT_TRUE(wb.rename_sheet("대기열", "Queue"));
    ASSERT_TRUE(wb.save());
  }
  // Read after the rename, so that just the tool's own writing would show.
  const std::string before = file_bytes(path);
  CombinedSortingApp* w = open_combined_sorting_app(*frame);
  // Queue order needs the queue sheet to sort by, so its absence stops the sort.
  w->set_method(CombinedSortingApp::QueueOrder);
  w->all_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"오류 | 시트 '대기열'을(를) 파일에서 찾을 수 없습니다. 다른 프로그램에서 시트 이름을 바꾸거나 시트를 지웠을 "
                                    "수 있습니다."});
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_TRUE(w->isVisible());

  // The same for the sheet order when the file cannot be written.
  boxes.clear();
  // With the file gone the run cannot succeed. The opener still gives a window, because it relies
  // on a workbook being open in the program.
  fs::remove(path);
  ExcelSheetSortingApp* order = open_excel_sheet_sorting_app(*frame);
  order->run_button()->click();
  // A fatal check, because the next lines index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(box_texts()[0].startsWith("Error | 시트 정렬 또는 삭제 중 오류가 발생했습니다: "))
      << box_texts()[0].toStdString();
}

TEST_F(ToolsWindows, SheetOrderNamesTheRemovedSheetsAndShowsTheQueue) {
  const fs::path path = dir / "order.xlsx";
  // The sheets are stored out of order with an empty one between them. The run puts 빈칸추론_Normal
  // ahead of 빈칸추론_Hard, keeps the queue first and drops "빈 시트", which the message names.
  write_workbook(path, {{"대기열", {{T("P1")}}}, {"빈칸추론_Hard", {{T("P1")}}}, {"빈 시트", {}}, {kWindowsSheet, {{T("P1")}}}});
  open(path);
  show(kWindowsSheet);
  ExcelSheetSortingApp* w = open_excel_sheet_sorting_app(*frame);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "유형순서 정렬 및 빈 시트 삭제 툴");
  w->run_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"Success | 실행이 완료되었습니다.\n빈 시트 삭제됨: 빈 시트"});
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", kWindowsSheet, "빈칸추론_Hard"}));
  EXPECT_EQ(frame->get_sheetname(), "대기열");
  EXPECT_EQ(frame->loaded_sheet(), "대기열");
  // Index 1 is the entry after the queue: the drop-down has taken on the new order, not just the
  // file.
  EXPECT_EQ(frame->sheet_selector()->itemText(1), QString::fromUtf8(kWindowsSheet));
}

TEST_F(ToolsWindows, PassageIdWindowDefaultsAndRun) {
  const fs::path path = make_book("ids.xlsx");
  open(path);
  show(kWindowsSheet);
  frame->openers.at("passage_id_tool")();
  auto open_windows = windows<PassageIdWindow>();
  ASSERT_EQ(open_windows.size(), 1u);
  PassageIdWindow* w = open_windows.front();
  EXPECT_EQ(w->where_group()->checkedButton()->text(), "모든 지문번호 앞");
  EXPECT_EQ(w->sheet_group()->checkedButton()->text(), "전체유형");
  // Run with the text box still empty: it warns and stops, so the count further down comes from
  // the second run alone.
  w->run();
  EXPECT_EQ(box_texts(), QStringList{"경고 | 추가할 문자열을 입력하세요."});
  boxes.clear();
  w->text_box()->setPlainText("24-");
  w->run_button()->click();
  // 3 ids in the queue, 3 in the shown sheet and 1 in the third make 7, so the queue is included
  // under "전체유형".
  EXPECT_EQ(box_texts(), QStringList{"완료 | 총 7개의 항목이 수정되었습니다."});
  EXPECT_EQ(table_ids(), (Names{"24-P1", "24-P3", "24-P2"}));
  EXPECT_EQ(column_a(path, "순서_Normal"), (Names{"24-P2"}));
  EXPECT_TRUE(w->isVisible());
}

TEST_F(ToolsWindows, EscapeClosesAToolWindowAndTabLeavesTheFindBox) {
  const fs::path path = make_book("keys.xlsx");
  open(path);
  FindReplaceWindow* w = open_find_replace_window(*frame);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  EXPECT_TRUE(w->find_box()->hasFocus());
  // A text box normally takes Tab as a character. Here it has to move the focus, and the box must
  // still be empty afterwards.
  QTest::keyClick(w->find_box(), Qt::Key_Tab);
  EXPECT_TRUE(w->replace_box()->hasFocus());
  EXPECT_TRUE(w->find_box()->toPlainText().isEmpty());
  // The key goes to a box inside the window, so Escape has to work wherever the focus is, not just
  // on the window itself.
  QTest::keyClick(w->replace_box(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(windows<FindReplaceWindow>().empty());
}

// A tool of the shown sheet over a sheet another program renamed: the box names the sheet in
// Korean, nothing is written, and the table then shows a sheet the file holds, with the new name
// in the sheet list.
TEST_F(ToolsWindows, AShownSheetToolOverASheetRenamedElsewhereShowsTheFilesSheets) {
  const std::pair<const char*, std::function<void(MainFrame&)>> tools[] = {
      {"row sort, shown sheet",
       [](MainFrame& f) { open_combined_sorting_app(f)->current_button()->click(); }},
      {"passage ids, shown sheet",
       [](MainFrame& f) { open_number_edit_window(f)->on_number_edit_confirm("24-", "모든 지문번호 앞", "현재유형"); }},
  };
  for (const auto& [what, run] : tools) {
    SCOPED_TRACE(what);
    // The name is reused, so each round writes the book afresh with its original sheet names.
    const fs::path path = make_book("renamed.xlsx");
    open(path);
    show(kWindowsSheet);
    // Renamed after the sheet was shown, so the table and the selector hold a name the file no
    // longer has.
    rename_sheet_elsewhere(path, kWindowsSheet, "빈칸_새이름");
    const std::string renamed = file_bytes(path);
    boxes.clear();
    run(*frame);
    // Compared inside EXPECT_TRUE, so a failure does not print two whole workbooks as bytes.
    EXPECT_TRUE(file_bytes(path) == renamed) << "nothing is written";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("시트 '빈칸추론_Normal'을(를) 파일에서 찾을 수 없습니다.")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열"));
    EXPECT_EQ(table_ids()[0], "P1");
    // findText returns -1 when there is no such entry, so 0 or more means that the new name is
    // listed.
    EXPECT_GE(frame->sheet_selector()->findText(QStringLiteral("빈칸_새이름")), 0);
    // The runs above do not hand back their windows, so they are found among the top-level
    // widgets; qobject_cast gives null for the ones that are not tool windows.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ToolWindow*>(w)) w->close();
  }
}
