// The past-exam question loader over a real main frame against the stand-in: its menus and their
// fallbacks, both fetch modes and their failures, the sorts and keys, both import targets (the
// written workbook read with openpyxl), the first save, the refusals and a window closed mid-download.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "chooser_opening.hpp"
#include "menu_arrow.hpp"
#include "intake/ui/load_windows.hpp"
#include "intake/ui/past_exam_loader.hpp"
#include "log_capture.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;
namespace fs = std::filesystem;

// The log line of a finished import. Some tests expect it and others expect its absence, so it
// must follow the program's wording exactly; with a stale text the absence checks would pass
// without proving anything.
const char* kDone = "문제 불러오기를 완료했습니다.";

// Each test opens a book, opens the loader over the frame, and then works its buttons and reads
// its models. The helpers for fetch and import return the picker's own verdict, so a test can tell
// a refused or failed run from a finished one.
class PastExamLoaderTest : public MainWindowFixture {
 protected:
  // The loader goes before the base fixture takes down what it was opened over. After a successful
  // import the pointer is already null, and deleting null does nothing.
  void TearDown() override {
    delete loader.data();
    MainWindowFixture::TearDown();
  }
  // Opens the loader as a user does: "Load from", then the chooser's second button.
  DragDropDialogTK* open_loader() {
    loader = open_through_chooser<DragDropDialogTK>(open_chooser(*frame), 1);
    // The years and the months come from separate background answers, so both must be in before a
    // test reads a menu. The result of the wait is not returned; a test that depends on the lists
    // checks them itself.
    if (loader) wait_until([this] { return loader->years_shown() && loader->months_shown() > 0; });
    return loader;
  }
  // Builds a workbook with a one-row queue sheet, adds the sheets a test passes in, and loads it
  // into the frame. The ordered JSON type keeps the sheets in the order given, which the set menu
  // and the sheet checks rely on.
  fs::path open_book(const nlohmann::ordered_json& sets = nlohmann::ordered_json::object()) {
    const auto file = home / "book.xlsx";
    nlohmann::ordered_json sheets = {{"대기열", {{"1", "one", nullptr, nullptr, nullptr, "keep F"}}}};
    for (const auto& [name, rows] : sets.items()) sheets[name] = rows;
    make_workbook(file, sheets);
    frame->load_file(QString::fromStdString(file.string()));
    return file;
  }
  // Presses a button and runs the event loop until the picker's signal says how it ended.
  bool fetch() { return press_and_wait(loader, loader->fetch_button(), &TwoListPicker::fetchFinished); }
  // True only when the picker signals success, after which the window is on its way out; callers
  // must not touch the loader again without a check.
  bool import() { return press_and_wait(loader, loader->import_button(), &TwoListPicker::importFinished); }
  // The mode comes first because the type menu is disabled in whole-exam mode. Year and type are
  // set by their text, and for a menu that can't be edited Qt ignores a text that is not in it, so
  // a misspelt one leaves the old choice in place.
  void choose_by_type(const char* year, int grade_index, const char* type) {
    loader->by_type_radio()->click();
    loader->year_menu_right()->setCurrentText(QString::fromUtf8(year));
    loader->grade_menu_right()->setCurrentIndex(grade_index);
    loader->type_menu()->setCurrentText(QString::fromUtf8(type));
  }
  void choose_rows(std::initializer_list<int> rows) { choose_candidates(loader, rows); }
  QStringList keys(PickerListModel* m) const { return m->keys(); }
  QStringList column(PickerListModel* m, int c) const {
    QStringList out;
    for (const auto& r : m->rows()) out << r.value(c);
    return out;
  }

  // A guarded pointer, because the window deletes itself after an import. Tests wait for it to
  // become null or assert that it has not.
  QPointer<DragDropDialogTK> loader;
};

// Checks the state a user meets before touching anything, then the switch between the two modes,
// and last a year that has no months.
TEST_F(PastExamLoaderTest, OpensWithBothYearListsMonthsAndNoSets) {
  open_book();
  ASSERT_NE(open_loader(), nullptr);
  EXPECT_EQ(loader->windowTitle(), QStringLiteral("모의고사 원본문제 불러오기"));
  EXPECT_EQ(standin->requests("/list_excel_files").size(), 2u) << "one request for each year menu";
  const QStringList years{QStringLiteral("2024"), QStringLiteral("2023"), QStringLiteral("2022")};
  for (QComboBox* menu : {loader->year_menu_left(), loader->year_menu_right()}) {
    QStringList items;
    for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
    EXPECT_EQ(items, years) << "hostile years are not offered";
  }
  EXPECT_EQ(loader->month_menu()->count(), 3);
  EXPECT_EQ(loader->month_menu()->currentText(), QStringLiteral("3월"));
  EXPECT_EQ(loader->type_menu()->count(), 16);
  EXPECT_EQ(loader->type_menu()->currentText(), QStringLiteral("목적"));
  EXPECT_EQ(loader->set_menu()->currentText(), QStringLiteral("기존 세트 없음"));
  EXPECT_TRUE(loader->whole_exam_radio()->isChecked());
  EXPECT_TRUE(loader->month_menu()->isEnabled());
  EXPECT_FALSE(loader->type_menu()->isEnabled());
  EXPECT_TRUE(loader->first_target_radio()->isChecked()) << "the mode radios are a group of their own";
  // Qt makes radio buttons under one parent exclude each other unless they are grouped. If the
  // mode and target radios shared a group, this click would clear the target chosen below.
  loader->by_type_radio()->click();
  EXPECT_FALSE(loader->month_menu()->isEnabled());
  EXPECT_TRUE(loader->type_menu()->isEnabled());
  EXPECT_TRUE(loader->first_target_radio()->isChecked());

  // The grade menu refreshes the months; 2022 has no "대기열", so one empty month.
  loader->year_menu_left()->setCurrentText(QStringLiteral("2022"));
  // The menu already holds months, so its content can't tell when the refresh is done. The test
  // waits for the count of shown month lists to pass this value.
  const int shown = loader->months_shown();
  loader->on_year_changed_left();
  ASSERT_TRUE(wait_until([&] { return loader->months_shown() > shown; }));
  EXPECT_EQ(loader->month_menu()->count(), 1);
  EXPECT_EQ(loader->month_menu()->currentText(), QString());
  // The month counts in whole-exam mode only, so the test goes back to it before it expects the
  // blank month to be refused.
  loader->whole_exam_radio()->click();
  loader->fetch_button()->click();
  EXPECT_EQ(boxes.back().text, QStringLiteral("유효한 월을 선택하세요."));
}

// The book has a set sheet so that the set menu has an entry. Disabled menus are measured as well.
TEST_F(PastExamLoaderTest, EveryMenuDrawsItsArrow) {
  open_book({{"기출문제세트1", {{"a", "p"}}}});
  ASSERT_NE(open_loader(), nullptr);
  const QList<QComboBox*> menus = loader->findChildren<QComboBox*>();
  // The search finds every combo box in the window, so a menu added later is drawn and measured
  // too, but this number has to be raised with it.
  ASSERT_EQ(menus.size(), 7) << "six source menus and the set sheets";
  for (QComboBox* menu : menus)
    EXPECT_GT(menu_arrow_pixels(menu), 10)
        << menu->currentText().toStdString() << (menu->isEnabled() ? "" : ", disabled");
}

TEST_F(PastExamLoaderTest, YearListFailureFallsBackTo2024And2023Silently) {
  // The last argument keeps the answer in force after its first use. Both year menus send a
  // request, and both must meet the failure.
  standin->script("/list_excel_files", {{{"status", 500}, {"body", "down"}}}, true);
  // The sets are stored as 2, then 1, so a menu that sorted them by name would show the wrong one
  // first.
  open_book({{"기출문제세트2", {{"x // 주제_Normal"}}}, {"기출문제세트1", {{"y // 주제_Normal"}}}});
  ASSERT_NE(open_loader(), nullptr);
  for (QComboBox* menu : {loader->year_menu_left(), loader->year_menu_right()}) {
    ASSERT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("2024"));
    EXPECT_EQ(menu->itemText(1), QStringLiteral("2023"));
  }
  // Only the year list is down. The workbook itself still arrives, so the months are real and not
  // a fallback.
  EXPECT_EQ(loader->month_menu()->currentText(), QStringLiteral("3월"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(loader->set_menu()->count(), 2);
  EXPECT_EQ(loader->set_menu()->currentText(), QStringLiteral("기출문제세트2")) << "in workbook order";
}

// Follows one exam from the fetch to the saved sheet: six candidates, all chosen, one removed,
// five imported into a new set. The existing set holds a question from another exam and must stay
// as a sheet of its own.
TEST_F(PastExamLoaderTest, ImportsAWholeExamIntoANewSetKeepingEverySourceColumn) {
  LogCapture log;
  const auto file = open_book({{"기출문제세트1", {{"23-03-고1-18 // 목적_Normal", "p"}}}});
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  // The server's sheet has 18 twice. The list shows it once, and the box below names the one left
  // out.
  EXPECT_EQ(keys(loader->candidate_model()), (QStringList{"24-03-고1-18", "24-03-고1-19", "24-03-고1-20",
                                                          "24-03-고1-21", "24-03-고1-22", "24-03-고1-24"}));
  // The list shows the rate as a percentage, while the sheet receives the plain number: 60% here
  // is 0.6 in the saved row further down.
  EXPECT_EQ(column(loader->candidate_model(), 2), (QStringList{"50%", "55%", "60%", "65%", "70%", "33%"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("중복 알림"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("24-03-고1-18는 이미 존재하여 추가되지 않았습니다."));

  // Rate sort, highest first, then take all and drop one; the chosen list sorted by number.
  loader->sort_button(0)->click();
  EXPECT_EQ(column(loader->candidate_model(), 2), (QStringList{"70%", "65%", "60%", "55%", "50%", "33%"}));
  loader->add_all_button()->click();
  EXPECT_EQ(loader->chosen_model()->rowCount(), 6);
  // The second press adds nothing, because all six are already chosen. The message names them in
  // the order of the candidate list, which is still sorted by rate.
  loader->add_all_button()->click();
  EXPECT_EQ(boxes.back().text, QStringLiteral("이미 존재하여 추가되지 않은 항목: 24-03-고1-22, 24-03-고1-21, "
                                              "24-03-고1-20, 24-03-고1-19, 24-03-고1-18, 24-03-고1-24"));
  loader->sort_button(3)->click();  // number, ascending
  auto* chosen = loader->chosen_view();
  // After the sort by number, index 4 is 24-03-고1-22, since 23 is not in the list. Delete removes
  // that row, and the five others are left.
  chosen->selectionModel()->select(loader->chosen_model()->index(4, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(chosen, Qt::Key_Delete);
  EXPECT_EQ(keys(loader->chosen_model()),
            (QStringList{"24-03-고1-18", "24-03-고1-19", "24-03-고1-20", "24-03-고1-21", "24-03-고1-24"}));
  // Empties the request log, so the count below covers the import and not the fetch before it.
  standin->clear();
  ASSERT_TRUE(import());
  // The window closes at once; its deletion waits for the event loop.
  EXPECT_TRUE(wait_until([&] { return loader.isNull(); })) << "a successful import closes the window";
  EXPECT_EQ(standin->requests("/get_excel_file/2024.xlsx").size(), 5u) << "one download per chosen question";

  const auto wb = read_workbook(file);
  // Set 1 is taken, so the new sheet gets the next number and goes to the end.
  EXPECT_EQ(wb["sheets"], nlohmann::json::parse(R"(["대기열", "기출문제세트1", "기출문제세트2"])"));
  const auto rows = wb["cells"]["기출문제세트2"];
  ASSERT_EQ(rows.size(), 5u);
  // In the sheet the id is followed by the question type and "_Normal"; the lists use the bare id.
  EXPECT_EQ(rows[0][0], "24-03-고1-18 // 목적_Normal");
  EXPECT_EQ(rows[0][1], "A second row with the same id.") << "the last row of an id is imported";
  EXPECT_EQ(rows[2][0], "24-03-고1-20 // 빈칸추론_Normal");
  EXPECT_EQ(rows[2][7], 0.6);
  // Indexes 8 to 12 are five cells that must all have arrived as text; the type follows at index
  // 13.
  for (int c = 8; c <= 12; ++c) EXPECT_TRUE(rows[2][c].is_string()) << c;
  EXPECT_EQ(rows[2][13], "빈칸추론");
  EXPECT_EQ(rows[2][14], 3);
  EXPECT_TRUE(rows[2][4].get<std::string>().find("[정답률] 0.6\n") != std::string::npos);
  EXPECT_EQ(rows[4][0], "24-03-고1-24 // 제목_Normal");
  // The empty cell must stay empty. An empty string written in its place would read back as "" and
  // not as null.
  EXPECT_EQ(rows[4][1], nullptr) << "an empty passage stays empty";
  EXPECT_EQ(wb["cells"]["대기열"][0][5], "keep F");

  // The frame changes to the new sheet through the event loop, so this is waited for. The checks
  // after it need the change to have happened.
  EXPECT_TRUE(wait_until([&] { return frame->sheet_selector()->currentText() == QStringLiteral("기출문제세트2"); }));
  EXPECT_EQ(frame->sheet_selector()->count(), 3);
  EXPECT_EQ(frame->loaded_sheet(), QStringLiteral("기출문제세트2"));
  EXPECT_EQ(frame->table_rows()[0][0], "24-03-고1-18 // 목적_Normal");
  EXPECT_TRUE(frame->undo_manager().undo_stack().empty());
  EXPECT_TRUE(log.has(LogLevel::Info, kDone));
}

// Three questions are chosen and one is already in the set, so two rows are added below the
// existing one, which gives three in all.
TEST_F(PastExamLoaderTest, ImportsByTypeIntoAnExistingSetAndNamesDuplicates) {
  const auto file = open_book(
      {{"메모", {{"note"}}}, {"기출문제세트1", {{"24-03-고1-20 // 빈칸추론_Normal", "p", "q", "a", "e", "F kept"}}}});
  ASSERT_NE(open_loader(), nullptr);
  choose_by_type("2024", 0, "빈칸추론");
  ASSERT_TRUE(fetch());
  // One exam type is collected over all the months of the year, so the ids differ by month and
  // share the number 20.
  EXPECT_EQ(keys(loader->candidate_model()), (QStringList{"24-03-고1-20", "24-06-고1-20", "24-11-고1-20"}));
  // The fetch says nothing about 24-03-고1-20, although the open workbook has it. The comparison
  // with the chosen set is made at import.
  EXPECT_TRUE(boxes.empty());
  // Takes the last three lines of the hover text: the answer, the rate and the share of each
  // choice.
  EXPECT_EQ(loader->hover_data().value(QStringLiteral("24-06-고1-20")).section(QLatin1Char('\n'), -3),
            QStringLiteral("정답: ③\n정답률: 60%\n선지 선택 비율: ①: 5% ②: 10% ③: 70% ④: 10% ⑤: 5%"));
  // Control-a on the candidates, then copy the selection.
  loader->candidate_view()->setFocus();
  QTest::keyClick(loader->candidate_view(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(loader->candidate_view()->selectionModel()->selectedRows().size(), 3);
  loader->add_selected_button()->click();
  ASSERT_EQ(loader->chosen_model()->rowCount(), 3);

  // Choosing a set in the menu chooses "기존 세트에 추가".
  loader->set_menu()->setCurrentIndex(0);
  // Qt sends activated only for a choice made by the user, so the test sends it by hand. The
  // handler behind it is what moves the radio button. Entry 0 is the set although the memo sheet
  // comes before it in the workbook, so sheets of other names are not offered.
  emit loader->set_menu()->activated(0);
  EXPECT_TRUE(loader->second_target_radio()->isChecked());
  // A duplicate is reported but does not make the import fail; the other rows are still written.
  ASSERT_TRUE(import());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().title, QStringLiteral("중복 알림"));
  EXPECT_EQ(boxes.back().text, QStringLiteral("이미 존재하는 데이터가 있어 추가되지 않았습니다: 24-03-고1-20"));
  const auto wb = read_workbook(file);
  EXPECT_EQ(wb["sheets"], nlohmann::json::parse(R"(["대기열", "메모", "기출문제세트1"])"));
  const auto set = wb["cells"]["기출문제세트1"];
  // Old row first, then the two new ones. Its value in column F shows that the row was left alone
  // and not written again.
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0][5], "F kept");
  EXPECT_EQ(set[1][0], "24-06-고1-20 // 빈칸추론_Normal");
  EXPECT_EQ(set[2][0], "24-11-고1-20 // 빈칸추론_Normal");
  EXPECT_TRUE(wait_until([&] { return frame->sheet_selector()->currentText() == QStringLiteral("기출문제세트1"); }));
}

// The failures run from the cheapest to the last: nothing chosen, no set to add to, a damaged
// workbook, and finally no server. The window has to stay in use after each, since the next step
// presses its buttons again.
TEST_F(PastExamLoaderTest, FailuresShowTheirTextsAndTheWindowStaysUsable) {
  LogCapture log;
  const auto file = open_book();
  ASSERT_NE(open_loader(), nullptr);
  // A plain click is enough, because this refusal is shown before click() returns.
  loader->import_button()->click();
  EXPECT_EQ(boxes.back().text, QStringLiteral("위 '3. 선택된 문제'에 항목이 없습니다."));
  ASSERT_TRUE(fetch());
  loader->add_all_button()->click();
  loader->second_target_radio()->click();
  EXPECT_EQ(loader->set_menu()->currentText(), QStringLiteral("기존 세트 없음"));
  loader->import_button()->click();
  EXPECT_EQ(boxes.back().title, QStringLiteral("경고"));
  EXPECT_EQ(boxes.back().text, QStringLiteral("기존 세트가 없습니다. '새로운 세트 생성' 옵션을 선택하세요."));
  // Goes back to a target that is valid, so that the import below gets as far as its downloads.
  loader->first_target_radio()->click();

  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"body", "PK damaged"}}});
  EXPECT_FALSE(fetch());
  EXPECT_EQ(boxes.back().text, QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
  // A failed fetch empties the candidate list. The chosen list is kept apart from it, so the
  // user's selection survives.
  EXPECT_EQ(loader->candidate_model()->rowCount(), 0);
  EXPECT_EQ(loader->chosen_model()->rowCount(), 6) << "the chosen list keeps its rows";

  const auto before = read_workbook(file);
  standin.reset();
  // The messages so far are dropped, so the count below is the import's alone: six chosen
  // questions with a warning each, plus one closing message.
  boxes.clear();
  EXPECT_FALSE(import());
  ASSERT_EQ(boxes.size(), 7u) << "one warning per question, then the info";
  EXPECT_EQ(boxes[0].title, QStringLiteral("오류"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("2024.xlsx 파일을 서버에서 불러올 수 없습니다."));
  EXPECT_EQ(boxes[6].title, QStringLiteral("정보"));
  EXPECT_EQ(boxes[6].text, QStringLiteral("서버에서 가져올 데이터가 없습니다."));
  EXPECT_FALSE(fetch());
  EXPECT_EQ(boxes.back().text, QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
  ASSERT_TRUE(loader);
  EXPECT_TRUE(loader->isVisible());
  EXPECT_TRUE(loader->fetch_button()->isEnabled());
  EXPECT_TRUE(loader->import_button()->isEnabled());
  EXPECT_EQ(read_workbook(file), before);
  EXPECT_FALSE(log.has(LogLevel::Info, kDone));
}

// The chosen list is filled first, so the running state is the only reason left for a refusal.
TEST_F(PastExamLoaderTest, RefusesDuringARunWithoutAnyDownload) {
  const auto file = open_book();
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  loader->add_all_button()->click();
  // The fetch has already asked for this workbook. Clearing the log lets an empty list prove that
  // the import asked for nothing.
  standin->clear();
  const auto before = read_workbook(file);
  app_state().processing_flag = true;
  loader->import_button()->click();
  // Reset before anything is checked, so the global flag can't reach the teardown or a later test.
  app_state().processing_flag = false;
  EXPECT_EQ(boxes.back().title, QStringLiteral("Error"));
  EXPECT_FALSE(loader->busy());
  EXPECT_TRUE(standin->requests("/get_excel_file/2024.xlsx").empty());
  EXPECT_EQ(read_workbook(file), before);
}

// Importing needs a file to write to. The same window goes through both outcomes of the save
// dialog: cancelled, which leaves the chosen list for another try, and accepted.
TEST_F(PastExamLoaderTest, WithoutAFileTheFirstSaveComesFirst) {
  LogCapture log;
  frame->newfile_clicked();
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  loader->add_all_button()->click();
  // Sets the answer of the next dialog. It has to be in place before the import, because the
  // dialog opens during it.
  FileDialog::set_next_cancel();
  EXPECT_FALSE(import());
  EXPECT_EQ(boxes.back().text, QStringLiteral("파일이 저장되지 않았습니다. 현재 파일을 먼저 저장해야 합니다."));
  EXPECT_FALSE(app_state().excel_file());
  ASSERT_TRUE(loader);

  // The name has no extension on purpose; the file is then read back as new-book.xlsx.
  const auto file = home / "new-book";
  FileDialog::set_next_file_name(QString::fromStdString(file.string()));
  ASSERT_TRUE(import());
  const auto wb = read_workbook(home / "new-book.xlsx");
  // The first save creates the queue sheet and the import adds the set, which is number 1 because
  // no set existed.
  EXPECT_EQ(wb["sheets"], nlohmann::json::parse(R"(["대기열", "기출문제세트1"])"));
  EXPECT_EQ(wb["cells"]["기출문제세트1"].size(), 6u);
  EXPECT_TRUE(log.has(LogLevel::Info, "★[알림] 저장 성공"));
  EXPECT_TRUE(wait_until([&] { return frame->sheet_selector()->currentText() == QStringLiteral("기출문제세트1"); }));
}

// Only the 2024 workbook is delayed, so the second call overtakes the first. What counts is which
// year was asked for last, not which answer came last.
TEST_F(PastExamLoaderTest, SlowMonthAnswerForAnEarlierYearIsDropped) {
  open_book();
  ASSERT_NE(open_loader(), nullptr);
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 404}, {"delay_ms", 600}}});
  loader->update_month_options(QStringLiteral("2024"), QStringLiteral("고1"));  // slow, then a quick choice
  loader->update_month_options(QStringLiteral("2023"), QStringLiteral("고2"));
  ASSERT_TRUE(wait_until([&] { return loader->month_menu()->count() == 3; }));
  ASSERT_TRUE(wait_for_background_works());  // the slow answer has come and was dropped
  EXPECT_EQ(loader->month_menu()->count(), 3);
  EXPECT_EQ(loader->month_menu()->currentText(), QStringLiteral("3월"));
}

TEST_F(PastExamLoaderTest, ClosingMidDownloadWritesNothing) {
  LogCapture log;
  const auto file = open_book();
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  loader->add_all_button()->click();
  const auto before = read_workbook(file);
  // Six chosen questions ask for the workbook once each, so the slow answer has to stay in force
  // beyond the first request.
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"body", "x"}, {"delay_ms", 500}}}, true);
  loader->import_button()->click();
  EXPECT_TRUE(loader->busy());
  // The button is disabled while the import runs, so a second press can't start another one.
  EXPECT_FALSE(loader->import_button()->isEnabled());
  loader->close();
  // A write after the close could only come from a download that ends later, so the file is
  // compared when the background work is over.
  ASSERT_TRUE(wait_for_background_works());  // the download ended after the close
  EXPECT_EQ(read_workbook(file), before);
  EXPECT_FALSE(log.has(LogLevel::Info, kDone));
}

// Both lists take their column widths from the candidate list. A width of 201 gives 201 / 2 = 100
// for the first column and 201 / 4 = 50 for the second, rounded down.
TEST_F(PastExamLoaderTest, ColumnsFollowTheCandidateListsWidth) {
  open_book();
  ASSERT_NE(open_loader(), nullptr);
  loader->update_column_widths(201);
  // The cast gives both pointers one type, which the braced list needs.
  for (QTreeView* view : {loader->candidate_view(), static_cast<QTreeView*>(loader->chosen_view())}) {
    EXPECT_EQ(view->header()->sectionSize(0), 100);
    EXPECT_EQ(view->header()->sectionSize(1), 50);
  }
  loader->resize(1000, 600);
  // The resize reaches the layout through the event loop, so the widths are right only after this.
  QCoreApplication::processEvents();
  const int w = loader->candidate_view()->viewport()->width();
  EXPECT_GT(w, 300);
  EXPECT_NEAR(loader->chosen_view()->header()->sectionSize(0), w / 2, 1);
  EXPECT_NEAR(loader->candidate_view()->header()->sectionSize(1), w / 4, 1);
  // The widths come from the other list, so this checks that they fit the chosen list too.
  EXPECT_EQ(loader->chosen_view()->horizontalScrollBar()->maximum(), 0) << "no scrolling sideways";
}

// A teacher's session in real windows, for review, when KESTRIN_PASTSET_SHOTS names a folder: one
// whole exam and one exam type imported into the open workbook, then the stand-in stopped.
TEST_F(PastExamLoaderTest, Screenshots) {
  // Without the variable the test is skipped, so a normal run writes no pictures.
  const char* folder = std::getenv("KESTRIN_PASTSET_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_PASTSET_SHOTS to write screenshots";
  const QString dir = QString::fromUtf8(folder);
  root->resize(1100, 650);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  const auto file = open_book();
  ASSERT_NE(open_loader(), nullptr);
  ASSERT_TRUE(fetch());
  loader->sort_button(0)->click();
  choose_rows({0, 1, 3});
  loader->sort_button(3)->click();
  QCoreApplication::processEvents();
  const QRect row = loader->candidate_view()->visualRect(loader->candidate_model()->index(1, 0));
  // Calls the hover handler directly instead of moving a real pointer: the first point is inside
  // the list, the second is the same spot on the screen.
  loader->on_tree_motion_left(row.center(), loader->candidate_view()->viewport()->mapToGlobal(row.center()));
  QCoreApplication::processEvents();
  ASSERT_TRUE(loader->grab().save(dir + "/1_whole_exam_chosen.png"));
  // The tip may not be up; then only its picture is left out.
  if (QLabel* tip = loader->left_hover().tip_window()) {
    ASSERT_TRUE(tip->grab().save(dir + "/2_hover.png"));
  }
  ASSERT_TRUE(import());
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->grab().save(dir + "/3_main_after_whole_exam.png"));

  // The import closed the window, so each part of the session opens a new one.
  ASSERT_NE(open_loader(), nullptr);
  choose_by_type("2023", 1, "빈칸추론");
  ASSERT_TRUE(fetch());
  loader->add_all_button()->click();
  // Possible now because the first import left a set in the workbook.
  loader->second_target_radio()->click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(loader->grab().save(dir + "/4_by_type_existing_set.png"));
  ASSERT_TRUE(import());
  QCoreApplication::processEvents();
  ASSERT_TRUE(root->grab().save(dir + "/5_main_after_by_type.png"));

  ASSERT_NE(open_loader(), nullptr);
  set_message_box_handler(nullptr);  // the real box, shown and grabbed, then closed
  standin.reset();
  // The real message box runs its own event loop, and fetch() doesn't return until it is closed.
  // The timer must therefore be started first: it fires inside that loop, takes the picture and
  // accepts the box.
  QTimer::singleShot(300, [dir] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        box->grab().save(dir + "/6_stopped_box.png");
        box->accept();
      }
  });
  fetch();
  QCoreApplication::processEvents();
  ASSERT_TRUE(loader->grab().save(dir + "/7_stopped_window.png"));
  // Saves the final workbook as JSON next to the pictures, so both imports can be read there as
  // data.
  std::ofstream(dir.toStdString() + "/book.json") << read_workbook(file).dump(1);
}

}  // namespace
}  // namespace kestrin::test
