// The variant set loader over a real main frame against the stand-in: its menus, the fetch and its
// failures, both import targets (the written workbooks read with openpyxl), the refusals and a
// window closed mid-download.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>

#include "chooser_opening.hpp"
#include "drawn_text.hpp"
#include "menu_arrow.hpp"
#include "intake/ui/load_windows.hpp"
#include "intake/ui/variant_set_loader.hpp"
#include "log_capture.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;
namespace fs = std::filesystem;

// Logged once an import has finished. The tests for refused, failed and abandoned imports check
// that it is absent.
const std::string kImportDone = "문제 불러오기를 완료했습니다.";

class VariantLoaderTest : public MainWindowFixture {
 protected:
  void TearDown() override {
    // The window has to go before the frame and the server it uses are torn down. If it has
    // already closed and been destroyed, the pointer is null and the delete does nothing.
    delete loader.data();
    MainWindowFixture::TearDown();
  }
  // Opens the loader as a user does: "Load from", then the chooser's third button.
  LoadQuestions_변형문제* open_loader() {
    loader = open_through_chooser<LoadQuestions_변형문제>(open_chooser(*frame), 2);
    // The list of sets arrives after the window has opened, and the menus are filled from it.
    // Without this wait a test could read menus that are still empty.
    if (loader) wait_until([this] { return loader->list_answered(); });
    return loader;
  }
  std::filesystem::path open_book() {
    const auto file = home / "book.xlsx";
    // The queue already holds 23-3-g1-19, one of the labels in the server's set, so importing that
    // item meets a duplicate. The text in column F shows whether the workbook's own columns
    // survive a merge.
    make_workbook(file,
                  {{"대기열", {{"1", "one", nullptr, nullptr, nullptr, "keep F"}, {"23-3-g1-19", "mine already"}}},
                   {"빈칸추론_Normal", {{"1", "one", "my question"}}}});
    frame->load_file(QString::fromStdString(file.string()));
    return file;
  }
  // Waits for the fetch to finish, because the download runs in the background. A failed fetch
  // gives false, and so does a name refused before a request is sent.
  bool fetch() { return press_and_wait(loader, loader->fetch_button(), &TwoListPicker::fetchFinished); }
  // Chooses candidate rows and copies them into the chosen list.
  void choose(std::initializer_list<int> rows) { choose_candidates(loader, rows); }
  // Opens the loader, fetches 23-3-g1 and chooses candidate rows; false when any step failed.
  bool fetched_and_chosen(std::initializer_list<int> rows, bool into_open_file) {
    if (!open_loader() || !fetch()) return false;
    choose(rows);
    // With false the radio buttons are left alone, which in a new window means saving as a new
    // file.
    if (into_open_file) loader->second_target_radio()->setChecked(true);
    return true;
  }
  // Presses the import button; true when the window closed after writing.
  bool import() { return press_and_wait(loader, loader->import_button(), &TwoListPicker::importFinished); }
  // Gives an empty text when no message box has been shown, so a comparison fails cleanly where
  // back() on an empty list would be undefined.
  QString last_box() const { return boxes.empty() ? QString() : boxes.back().text; }

  QPointer<LoadQuestions_변형문제> loader;
};

TEST_F(VariantLoaderTest, OpensFromTheChooserWithTheServersValidSetsInItsMenus) {
  ASSERT_NE(open_loader(), nullptr);
  EXPECT_EQ(loader->windowTitle(), QStringLiteral("모의고사 변형문제 불러오기"));
  EXPECT_EQ(loader->candidate_model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("문항"));
  EXPECT_EQ(loader->first_target_radio()->text(), QStringLiteral("새로운 파일로 저장"));
  EXPECT_TRUE(loader->first_target_radio()->isChecked());
  EXPECT_EQ(loader->target_line()->toPlainText(), QStringLiteral("※현재 파일: 없음"));
  // The line is sized in steps of 18 pixels, one step for each line of text.
  EXPECT_EQ(loader->target_line()->height() % 18, 0);
  EXPECT_EQ(loader->grade_menu()->currentText(), QStringLiteral("1학년"));
  ASSERT_EQ(loader->year_menu()->count(), 1);
  EXPECT_EQ(loader->year_menu()->currentText(), QStringLiteral("2023"));
  ASSERT_EQ(loader->month_menu()->count(), 1) << "\"3월\" as a month is never offered";
  EXPECT_EQ(loader->month_menu()->currentText(), QStringLiteral("3월"));
  EXPECT_EQ(loader->chosen_file_name(), QStringLiteral("23-3-g1.xlsx"));

  loader->grade_menu()->setCurrentIndex(1);
  // Setting the index from code does not emit the activated signal that a user's choice does. The
  // direct call makes sure the year and month menus are refilled for the second grade.
  loader->on_grade_changed_left();
  EXPECT_EQ(loader->year_menu()->count(), 1);
  EXPECT_EQ(loader->year_menu()->currentText(), QString()) << "the hostile year \"../2023\" is not offered";
  EXPECT_EQ(loader->month_menu()->count(), 0);
  standin->clear();
  EXPECT_FALSE(fetch());
  // The second grade has no valid set, so year and month are empty and the name comes out as
  // --g2.xlsx. It is refused locally, yet the user reads the same text as for a file the server
  // lacks.
  EXPECT_EQ(last_box(), QStringLiteral("서버에서 --g2.xlsx 파일을 찾을 수 없습니다."));
  EXPECT_TRUE(standin->requests().empty()) << "no request for a name made of empty texts";
}

TEST_F(VariantLoaderTest, EveryMenuDrawsItsArrow) {
  ASSERT_NE(open_loader(), nullptr);
  const QList<QComboBox*> menus = loader->findChildren<QComboBox*>();
  ASSERT_EQ(menus.size(), 3);
  // Counts drawn pixels because a styled combo box can lose its arrow without any property showing
  // it.
  for (QComboBox* menu : menus) EXPECT_GT(menu_arrow_pixels(menu), 10) << menu->currentText().toStdString();
}

TEST_F(VariantLoaderTest, FetchListsTheSetsItemsWithTheirPassages) {
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  EXPECT_EQ(loader->candidate_model()->keys(), (QStringList{"23-3-g1-18", "23-3-g1-19", "23-3-g1-20"}));
  EXPECT_EQ(loader->hover_data().value("23-3-g1-19"), QStringLiteral("Variant passage nineteen."));
  EXPECT_EQ(loader->last_fetched_file(), QStringLiteral("23-3-g1.xlsx"));
  EXPECT_TRUE(loader->fetch_button()->isEnabled());
  EXPECT_TRUE(boxes.empty());
}

// The hover window wraps at 650 pixels: a one-line passage stays on one line.
TEST_F(VariantLoaderTest, HoverWindowShowsAOneLinePassageOnOneLine) {
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  QTreeView* left = loader->candidate_view();
  const QPoint at = left->visualRect(left->model()->index(1, 0)).center();
  // The handler takes the position inside the view to find the row and the screen position to
  // place the window. Row 1 is the second item, 23-3-g1-19.
  loader->on_tree_motion_left(at, left->viewport()->mapToGlobal(at));
  QLabel* tip = loader->left_hover().tip_window();
  ASSERT_NE(tip, nullptr);
  ASSERT_EQ(tip->text(), QStringLiteral("Variant passage nineteen."));
  // Rows of pixels that differ from the window's background form one band for each line of text.
  // Two bands would mean the passage was wrapped.
  EXPECT_EQ(ink_rows(tip->grab().toImage(), QColor(QStringLiteral("#ffffe0")), 2).bands, 1)
      << tip->width() << "x" << tip->height();
}

TEST_F(VariantLoaderTest, FetchFailuresShowTheirTextsAndKeepTheEarlierSet) {
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  const std::string route = "/get_excel_file_kestrin/23-3-g1.xlsx";
  struct Case {
    nlohmann::ordered_json answer;
    QString text;
  };
  // A missing file and a server error share one text. The third answer arrives with status 200 but
  // can't be read as a workbook, so it gets the general loading error.
  const Case cases[] = {
      {{{"status", 404}}, QStringLiteral("서버에서 23-3-g1.xlsx 파일을 찾을 수 없습니다.")},
      {{{"status", 503}}, QStringLiteral("서버에서 23-3-g1.xlsx 파일을 찾을 수 없습니다.")},
      {{{"status", 200}, {"body", "PK damaged"}, {"content_type", "application/octet-stream"}},
       QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.")},
  };
  for (const Case& c : cases) {
    // The list of answers is built with array() because braces round a single JSON value may copy
    // that value instead of wrapping it.
    standin->script(route, nlohmann::ordered_json::array({c.answer}));
    EXPECT_FALSE(fetch());
    EXPECT_EQ(last_box(), c.text) << c.answer.dump();
    EXPECT_EQ(boxes.back().title, QStringLiteral("오류"));
    // After a failure the candidate list is empty, while last_fetched_file still names the last
    // set that came through. The two can therefore disagree, and the file name alone does not show
    // that items are listed.
    EXPECT_EQ(loader->candidate_model()->rowCount(), 0);
    EXPECT_EQ(loader->last_fetched_file(), QStringLiteral("23-3-g1.xlsx"));
  }
  // With no server at all the text is the general loading error, not the one for a missing file.
  standin.reset();
  EXPECT_FALSE(fetch());
  EXPECT_EQ(last_box(), QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
  EXPECT_TRUE(loader->isVisible()) << "the window stays usable";
  EXPECT_TRUE(loader->fetch_button()->isEnabled());
  EXPECT_TRUE(loader->import_button()->isEnabled());
}

TEST_F(VariantLoaderTest, AFailedListLeavesEmptyMenusWithoutAMessage) {
  // Must be scripted before the window opens, because opening it sends the list request.
  standin->script("/list_excel_files_kestrin", {{{"status", 500}}});
  ASSERT_NE(open_loader(), nullptr);
  EXPECT_TRUE(loader->entries().empty());
  EXPECT_EQ(loader->year_menu()->currentText(), QString());
  EXPECT_EQ(loader->month_menu()->count(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(VariantLoaderTest, ImportIntoTheOpenWorkbookMergesTheChosenItems) {
  LogCapture log;
  const auto file = open_book();
  // Puts an entry on the undo stack first. Without it the check for an empty stack at the end
  // would pass even if the import left the stack alone.
  frame->undo_manager().save_state();
  ASSERT_NE(open_loader(), nullptr);
  EXPECT_EQ(loader->target_line()->toPlainText(), QStringLiteral("※현재 파일: book.xlsx"));
  EXPECT_EQ(loader->target_line()->height(), 18) << "one line";
  ASSERT_TRUE(fetch());
  // Rows 0 and 1 are 23-3-g1-18 and 23-3-g1-19. The second is already in the open workbook, so the
  // import adds one queue row and reports one duplicate.
  choose({0, 1});
  loader->second_target_radio()->setChecked(true);
  EXPECT_TRUE(import());
  EXPECT_TRUE(loader.isNull() || !loader->isVisible()) << "the window closes";
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().title, QStringLiteral("중복 알림"));
  EXPECT_EQ(boxes.back().text, QStringLiteral("23-3-g1-19는 이미 존재하여 추가되지 않았습니다."));

  const auto wb = read_workbook(file);
  EXPECT_EQ(wb["sheets"], (nlohmann::json{"대기열", "빈칸추론_Normal"}));
  const auto queue = wb["cells"]["대기열"];
  // Two rows were there and 18 is added, which makes three. The row for 19 keeps the user's own
  // passage and is not overwritten by the set's.
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0][5], "keep F");
  EXPECT_EQ(queue[1][1], "mine already");
  EXPECT_EQ(queue[2][0], "23-3-g1-18");
  EXPECT_EQ(queue[2][1], "Variant passage eighteen.");
  const auto type = wb["cells"]["빈칸추론_Normal"];
  ASSERT_EQ(type.size(), 2u) << "the set's header and blank rows are pruned; 19 has no row there";
  EXPECT_EQ(type[1][0], "23-3-g1-18");
  EXPECT_EQ(type[1][2], "빈칸 문제");

  const auto kept = app_env().app_data_dir / "23-3-g1.xlsx";
  ASSERT_TRUE(fs::exists(kept)) << "the kept copy stays in the app-data folder";
  // The kept copy holds both chosen items, the duplicate included: it is the pruned set as it was
  // before the merge.
  EXPECT_EQ(read_workbook(kept)["cells"]["대기열"].size(), 2u);
  EXPECT_EQ(frame->loaded_sheet(), QStringLiteral("대기열"));
  // Read from the table, not from the file: the frame has to reload after the merge, or a later
  // save of the old rows could write over the imported ones.
  EXPECT_EQ(frame->table_rows()[2][0], "23-3-g1-18") << "the main table shows the merged queue";
  EXPECT_EQ(frame->sheet_selector()->count(), 2);
  EXPECT_TRUE(frame->undo_manager().undo_stack().empty()) << "an undo cannot write old rows over the import";
  EXPECT_TRUE(log.has(LogLevel::Info, kImportDone));
}

TEST_F(VariantLoaderTest, ImportAsANewFileSavesThePrunedSetAndOpensIt) {
  LogCapture log;
  const auto book = open_book();
  ASSERT_TRUE(fetched_and_chosen({2}, false));
  FileDialog::set_next_cancel();
  EXPECT_FALSE(loader->isHidden());
  // Clicked directly and not through import(), because a cancelled dialog ends the attempt before
  // any download, so there is no finish to wait for.
  loader->import_button()->click();
  EXPECT_EQ(last_box(), QStringLiteral("파일이 저장되지 않았습니다. 저장할 파일명을 입력하세요."));

  // The open workbook's own file, spelt another way, is refused.
  fs::create_directories(home / "sub");
  // The name has no extension and takes a detour through a subfolder. It is still recognised as
  // book.xlsx, so the extension is added and the path resolved before the two files are compared.
  FileDialog::set_next_file_name(QString::fromStdString((home / "sub" / ".." / "book").string()));
  const auto before = read_workbook(book);
  loader->import_button()->click();
  EXPECT_TRUE(last_box().startsWith(QStringLiteral("현재 사용 중인 파일에는")));
  EXPECT_EQ(read_workbook(book), before);
  EXPECT_TRUE(loader->isVisible());

  const auto fresh = home / "set20.xlsx";
  // Given without an extension, and the file is expected as set20.xlsx.
  FileDialog::set_next_file_name(QString::fromStdString((home / "set20").string()));
  EXPECT_TRUE(import());
  const auto wb = read_workbook(fresh);
  // One item was chosen, so the new queue is a single row of label and passage. The set's other
  // rows must not be in the file.
  EXPECT_EQ(wb["cells"]["대기열"],
            nlohmann::json::array({nlohmann::json::array({"23-3-g1-20", "Variant passage twenty."})}));
  EXPECT_EQ(wb["cells"]["빈칸추론_Normal"].size(), 1u);
  EXPECT_EQ(wb["cells"]["빈칸추론_Normal"][0][3], "④");
  EXPECT_EQ(app_state().excel_file(), fresh.string()) << "the new file is the open workbook";
  EXPECT_EQ(read_workbook(book), before) << "the earlier workbook is untouched";
  EXPECT_TRUE(log.has(LogLevel::Info, kImportDone));
}

TEST_F(VariantLoaderTest, ImportWithoutAWorkbookRunsTheFirstSave) {
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  loader->second_target_radio()->setChecked(true);
  loader->import_button()->click();
  // With nothing chosen the import stops here, before it asks for a file name, so no dialog answer
  // has been prepared.
  EXPECT_EQ(last_box(), QStringLiteral("위 '3. 선택된 문제'에 항목이 없습니다."));
  choose({0});
  FileDialog::set_next_cancel();
  loader->import_button()->click();
  ASSERT_GE(boxes.size(), 2u);
  // Two boxes come in order: an information box before the file dialog, then the refusal once the
  // dialog is cancelled. That is why the last but one is read here.
  EXPECT_EQ(boxes[boxes.size() - 2].title, QStringLiteral("Info"));
  EXPECT_EQ(last_box(), QStringLiteral("파일이 저장되지 않았습니다. 현재 파일을 먼저 저장해야 합니다."));
  EXPECT_TRUE(loader->isVisible());

  const auto file = home / "first.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  EXPECT_TRUE(import());
  const auto queue = read_workbook(file)["cells"]["대기열"];
  ASSERT_FALSE(queue.empty());
  // Looks at the last row, because the merge appends below whatever the first save has written.
  EXPECT_EQ(queue.back()[0], "23-3-g1-18");
  EXPECT_EQ(app_state().excel_file(), file.string());
}

TEST_F(VariantLoaderTest, RefusalsAndFailedDownloadsWriteNothing) {
  LogCapture log;
  const auto file = open_book();
  ASSERT_TRUE(fetched_and_chosen({0}, true));
  // One snapshot for all the attempts below. It is compared at the end, so a write by any of them
  // would show.
  const auto before = read_workbook(file);

  // The flag is shared application state. It is set for this one click and cleared at once, or the
  // later imports in this test would be refused for the wrong reason.
  app_state().processing_flag = true;
  loader->import_button()->click();
  app_state().processing_flag = false;
  EXPECT_EQ(boxes.back().title, QStringLiteral("Error")) << "refused during a run";
  // The window is not busy after the click, so the refusal came before a download was started.
  EXPECT_FALSE(loader->busy());

  standin->script("/get_excel_file_kestrin/23-3-g1.xlsx", {{{"status", 500}}});
  EXPECT_FALSE(import());
  EXPECT_EQ(last_box(), QStringLiteral("23-3-g1.xlsx 다운로드 실패."));
  // Here the download succeeds and the prune fails on its bytes, so the message speaks of saving.
  // The status 500 above and the missing server below are reported as failed downloads.
  standin->script("/get_excel_file_kestrin/23-3-g1.xlsx", {{{"status", 200}, {"body", "PK damaged"}}});
  EXPECT_FALSE(import());
  EXPECT_TRUE(last_box().contains(QStringLiteral("저장하지 못했습니다"))) << last_box().toStdString();
  standin.reset();
  EXPECT_FALSE(import());
  EXPECT_EQ(last_box(), QStringLiteral("23-3-g1.xlsx 다운로드 실패."));
  EXPECT_TRUE(loader->isVisible());
  EXPECT_TRUE(loader->import_button()->isEnabled());
  EXPECT_EQ(read_workbook(file), before);
  EXPECT_FALSE(log.has(LogLevel::Info, kImportDone));
}

TEST_F(VariantLoaderTest, ClosingMidDownloadWritesNothing) {
  LogCapture log;
  const auto file = open_book();
  ASSERT_TRUE(fetched_and_chosen({0}, true));
  const auto before = read_workbook(file);
  // The delay keeps the download running for 400 ms, long enough to close the window while the
  // answer is still on its way.
  standin->script("/get_excel_file_kestrin/23-3-g1.xlsx", {{{"status", 200}, {"body", "x"}, {"delay_ms", 400}}});
  // Clicked directly because import() would wait for the finish, and the window has to be closed
  // before that.
  loader->import_button()->click();
  EXPECT_TRUE(loader->busy());
  EXPECT_FALSE(loader->import_button()->isEnabled()) << "busy while it downloads";
  loader->close();
  // The checks below mean something only once the background work has ended. Made earlier, they
  // would pass even if the late answer went on to write the files.
  ASSERT_TRUE(wait_for_background_works());  // the download ended after the close
  EXPECT_TRUE(loader.isNull());
  EXPECT_EQ(read_workbook(file), before);
  // The kept copy is normally written before the merge, so its absence shows that the late answer
  // was dropped before the first write.
  EXPECT_FALSE(fs::exists(app_env().app_data_dir / "23-3-g1.xlsx"));
  EXPECT_FALSE(log.has(LogLevel::Info, kImportDone));
}

TEST_F(VariantLoaderTest, TheTargetLineGrowsByEighteenPixelsALine) {
  const auto file = home / "a rather long workbook name for the spring semester classes.xlsx";
  make_workbook(file, {{"대기열", {{"1", "one"}}}});
  frame->load_file(QString::fromStdString(file.string()));
  ASSERT_NE(open_loader(), nullptr);
  const int height = loader->target_line()->height();
  // At 18 pixels a line, 36 means that the long name has wrapped onto at least a second line.
  EXPECT_GE(height, 36);
  EXPECT_EQ(height % 18, 0);
}

TEST_F(VariantLoaderTest, TheKeptCopyIsNeverTheWorkbookItMergesInto) {
  const auto kept = app_env().app_data_dir / "23-3-g1.xlsx";
  make_workbook(kept, {{"대기열", {{"mine", "a workbook the user keeps under that name"}}}});
  // The open workbook is the very file the import would use for its kept copy. Writing the pruned
  // set there would destroy the user's rows before they could be merged.
  frame->load_file(QString::fromStdString(kept.string()));
  ASSERT_TRUE(fetched_and_chosen({0}, true));
  const auto before = read_workbook(kept);
  // Clears the list and fetch requests made so far, so the empty record afterwards shows that the
  // import was refused before it downloaded anything.
  standin->clear();
  loader->import_button()->click();
  EXPECT_TRUE(last_box().startsWith(QStringLiteral("현재 파일은 불러온 세트의 보관용 사본입니다.")));
  EXPECT_TRUE(standin->requests().empty());
  EXPECT_EQ(read_workbook(kept), before);
}

// Screenshots of the loader for review, when KESTRIN_PICKER_SHOTS names a folder.
TEST_F(VariantLoaderTest, Screenshots) {
  const char* folder = std::getenv("KESTRIN_PICKER_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_PICKER_SHOTS to write screenshots";
  open_book();
  root->resize(1100, 650);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  choose({0, 2});
  auto* chosen = loader->chosen_view();
  // Selects the second row of the chosen list, so the picture also shows how a selected row is
  // drawn.
  chosen->selectionModel()->select(chosen->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTreeView* left = loader->candidate_view();
  loader->on_tree_motion_left(left->visualRect(left->model()->index(1, 0)).center(),
                              left->viewport()->mapToGlobal(left->visualRect(left->model()->index(1, 0)).center()));
  // Lets pending layout and paint events run, so the grab shows the finished window.
  QCoreApplication::processEvents();
  ASSERT_TRUE(loader->grab().save(QString::fromUtf8(folder) + "/variant_loader.png"));
  // The hover window is pictured when it exists, and its absence does not fail the test. Its text
  // and wrapping have a test of their own.
  if (loader->left_hover().tip_window()) {
    ASSERT_TRUE(loader->left_hover().tip_window()->grab().save(QString::fromUtf8(folder) + "/variant_hover.png"));
  }
  loader->second_target_radio()->setChecked(true);
  ASSERT_TRUE(import());
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->grab().save(QString::fromUtf8(folder) + "/after_variant_import.png"));
  // As a new file.
  ASSERT_TRUE(fetched_and_chosen({1, 2}, false));
  FileDialog::set_next_file_name(QString::fromStdString((home / "new_set.xlsx").string()));
  ASSERT_TRUE(import());
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->grab().save(QString::fromUtf8(folder) + "/after_variant_new_file.png"));
  // With the stand-in stopped.
  standin.reset();
  ASSERT_NE(open_loader(), nullptr);
  // The result is ignored because the fetch can't succeed without a server. The picture is of the
  // window in the state that failure leaves.
  fetch();
  QCoreApplication::processEvents();
  ASSERT_TRUE(loader->grab().save(QString::fromUtf8(folder) + "/variant_loader_offline.png"));
}

}  // namespace
}  // namespace kestrin::test
