// The workbook routes against the stand-in, the month and insertion rules, and the chooser and
// passage loader windows over a real main frame (the written queue sheet read with openpyxl).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "chooser_opening.hpp"
#include "menu_arrow.hpp"
#include "intake/ui/load_windows.hpp"
#include "intake/workbook_downloads.hpp"
#include "log_capture.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;

class WorkbookRoutesTest : public ShellFixture {};

// The years are held to the rule at two points. The list must come back as the three good years,
// and a path-like year handed straight to the fetch must be turned down before a request goes out.
TEST_F(WorkbookRoutesTest, YearListOffersOnlyValidYearsAndAsksNothingForTheRest) {
  const auto years = list_years(backend_routes());
  ASSERT_TRUE(years);
  EXPECT_EQ(*years, (QStringList{QStringLiteral("2024"), QStringLiteral("2023"), QStringLiteral("2022")}));
  // This year never passed through the list, so the refusal has to come from fetch_yearly_queue
  // itself.
  EXPECT_FALSE(fetch_yearly_queue(backend_routes(), QStringLiteral("../../etc")).ok());
  EXPECT_TRUE(standin->requests("/get_excel_file/../../etc.xlsx").empty());
  // The lookup above matches one exact path only. The loop reads every recorded path, so a request
  // with ".." spelled another way would still be found.
  for (const auto& r : standin->requests()) {
    EXPECT_EQ(r["path"].get<std::string>().find(".."), std::string::npos);
    EXPECT_FALSE(r["headers"].contains("Authorization")) << "plain GETs";
  }
  // The answer is good JSON without the expected key. The result must still hold a value, an empty
  // list, which keeps it apart from a failed request, where list_years gives nothing at all.
  standin->set_config({{"list_excel_files", {{"other", 1}}}});
  EXPECT_TRUE(list_years(backend_routes())->isEmpty()) << "no \"years\" is no years";
}

// One fetched sheet feeds both helpers: month_list picks the months that have ids for a year and
// grade, and exam_prefix turns a month label back into the start of those ids.
TEST_F(WorkbookRoutesTest, YearlyWorkbookGivesMonthsOfTwoDigitIdsOnly) {
  const SheetRows rows = fetch_yearly_queue(backend_routes(), QStringLiteral("2024"));
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(month_list(rows.rows, QStringLiteral("2024"), QStringLiteral("고1")),
            (QStringList{QStringLiteral("3월"), QStringLiteral("6월"), QStringLiteral("11월")}));
  // No id in the 2024 workbook belongs to 2023. The result is then one empty string, not an empty
  // list, so a month menu filled from it shows a single blank entry.
  EXPECT_EQ(month_list(rows.rows, QStringLiteral("2023"), QStringLiteral("고1")), QStringList{QString()});
  // The year gives its last two digits and the month is padded to two: 2024 and 3월 become 24 and
  // 03.
  EXPECT_EQ(exam_prefix(QStringLiteral("2024"), QStringLiteral("3월"), QStringLiteral("고1")),
            QStringLiteral("24-03-고1"));
  // Neither the placeholder shown during a download nor the blank month gives a prefix, so neither
  // menu state can select any ids.
  EXPECT_FALSE(exam_prefix(QStringLiteral("2024"), QStringLiteral("Loading..."), QStringLiteral("고1")));
  EXPECT_FALSE(exam_prefix(QStringLiteral("2024"), QString(), QStringLiteral("고1")));
}

TEST_F(WorkbookRoutesTest, FailuresAreToldApart) {
  BackendRoutes routes = backend_routes();
  EXPECT_EQ(fetch_yearly_queue(routes, QStringLiteral("2019")).failure, DownloadFailure::NotFound);
  EXPECT_EQ(fetch_yearly_queue(routes, QStringLiteral("2022")).failure, DownloadFailure::NoQueueSheet);
  // The status and content type look right and the body even starts with "PK", so only opening the
  // bytes shows that this is no workbook.
  standin->script("/get_excel_file/2024.xlsx",
                  {{{"status", 200}, {"body", "PK not a workbook"}, {"content_type", "application/octet-stream"}}});
  EXPECT_EQ(fetch_yearly_queue(routes, QStringLiteral("2024")).failure, DownloadFailure::NotWorkbook);
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"json", {{"years", {}}}}, {"delay_ms", 1500}}});
  // The answer is held for 1500 ms and the client waits 300 ms, so it gives up long before the
  // body arrives.
  routes.timeout = std::chrono::milliseconds(300);
  EXPECT_EQ(fetch_yearly_queue(routes, QStringLiteral("2024")).failure, DownloadFailure::NoAnswer)
      << "a timeout is no answer";
  standin->script("/list_excel_files", {{{"status", 200}, {"body", "{not json"}}});
  // Takes fresh routes because the local ones now carry the 300 ms timeout; the failure here must
  // come from the broken JSON alone.
  EXPECT_FALSE(list_years(backend_routes()));
  standin.reset();
  EXPECT_FALSE(list_years(routes));
  EXPECT_EQ(fetch_yearly_queue(routes, QStringLiteral("2024")).failure, DownloadFailure::NoAnswer);
}

// Needs no fixture: insert_exam_passages works on plain rows, with the table on one side and the
// server's sheet on the other.
TEST(PassageInsertion, GoesBelowLastFilledRowAndListsDuplicates) {
  using xlsx::Cell;
  auto row = [](const char* a, const char* b) { return xlsx::Row{Cell::make_text(a), Cell::make_text(b)}; };
  // Traced for the prefix 24-03-고1: 18 and 19 go in, and the second 18 is a duplicate. The
  // indented 20 does not begin with the prefix and is passed over without being named. "21 "
  // matches the table's 21 once its trailing space is gone, so it is a duplicate too, and the June
  // row belongs to another exam.
  const std::vector<xlsx::Row> server{row("24-03-고1-18", "p18"),   row("24-03-고1-19", "p19"),
                                      row("24-03-고1-18", "again"), row(" 24-03-고1-20", "indented"),
                                      row("24-03-고1-21 ", "p21"),  row("24-06-고1-18", "june")};
  QuestionRows table{
      {"1", "one", "", "", ""}, {"", "", "", "", ""}, {"24-03-고1-21", "old", "", "", ""}, {"", "", "", "", ""}};
  const PassageInsert ins = insert_exam_passages(table, server, QStringLiteral("24-03-고1"));
  EXPECT_EQ(ins.inserted, 2);
  // Row indexes count from 0. The last filled row is index 2, so the new rows start at 3 and push
  // the blank row from index 3 to 5.
  EXPECT_EQ(ins.at, 3) << "below the last row with an id or a passage";
  EXPECT_EQ(ins.duplicates, (QStringList{QStringLiteral("24-03-고1-18"), QStringLiteral("24-03-고1-21")}));
  // Four table rows plus the two inserted ones.
  ASSERT_EQ(ins.rows.size(), 6u);
  EXPECT_EQ(ins.rows[1][0], "") << "the blank row between stays";
  EXPECT_EQ(ins.rows[3][0], "24-03-고1-18");
  EXPECT_EQ(ins.rows[4][1], "p19");
  EXPECT_EQ(ins.rows[5][0], "") << "the trailing blank row stays below";
}

// --- windows -------------------------------------------------------------------------------------

class PassageLoaderTest : public MainWindowFixture {
 protected:
  // Returns null when the chooser does not open. It uses EXPECT because a fatal ASSERT can't be
  // used in a function that returns a value, so each caller has to assert on the pointer before
  // using it. Index 0 picks the chooser's passage entry.
  LoadQuestionsPopup* open_loader() {
    LoadTextOrQuestionPopup* chooser = open_chooser(*frame);
    EXPECT_NE(chooser, nullptr);
    if (!chooser) return nullptr;
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("지문/문제 불러오기"));
    auto* loader = open_through_chooser<LoadQuestionsPopup>(chooser, 0);
    EXPECT_FALSE(chooser->isVisible());
    return loader;
  }
  // The months arrive from a background download and the menu reads "Loading..." until then. A
  // load pressed earlier would have no usable month. Gives false if the text never changes in
  // time.
  bool wait_months(LoadQuestionsPopup* l) {
    return wait_until([l] { return l->month_menu()->currentText() != QStringLiteral("Loading..."); });
  }
  // Three rows on purpose: a passage with a value in column F that must survive, a blank row that
  // must stay, and an id the server also offers. New passages therefore start at row index 3.
  std::filesystem::path open_queue() {
    const auto file = home / "queue.xlsx";
    make_workbook(
        file, {{"대기열", {{"1", "one", nullptr, nullptr, nullptr, "keep F"}, {nullptr}, {"24-03-고1-19", "old"}}}});
    frame->load_file(QString::fromStdString(file.string()));
    return file;
  }
};

// Runs the whole path from the chooser to the saved file, then reads the file back from disk, so a
// change made only in the table would not pass.
TEST_F(PassageLoaderTest, LoadsAYearsPassagesIntoTheQueue) {
  LogCapture log;
  const auto file = open_queue();
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  EXPECT_EQ(l->year_menu()->currentText(), QStringLiteral("2024"));
  EXPECT_EQ(l->month_menu()->currentText(), QStringLiteral("3월"));
  // The window deletes itself after a successful load. The guarded pointer turns null at that
  // moment, which gives the test something to wait for; the raw pointer must not be used
  // afterwards.
  QPointer<LoadQuestionsPopup> alive(l);
  QTest::keyClick(l, Qt::Key_Return);
  ASSERT_TRUE(wait_until([&] { return !alive; }));
  const auto rows = read_workbook(file)["cells"]["대기열"];
  EXPECT_EQ(rows[0][5], "keep F");
  EXPECT_EQ(rows[1][0], nullptr) << "the blank row between stays";
  EXPECT_EQ(rows[3][0], "24-03-고1-18");
  EXPECT_EQ(rows[3][1], "Passage 24-03-고1-18: The students planned a trip to the museum.");
  std::vector<std::string> ids;
  // Blank rows can come back empty or with null cells, so both are checked before the id is read
  // as a string.
  for (const auto& r : rows)
    if (!r.empty() && r[0].is_string()) ids.push_back(r[0]);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "24-03-고1-18"), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "24-03-고1-24"), 1) << "an empty passage is loaded too";
  ASSERT_FALSE(boxes.empty());
  // The two ids are named for different reasons. 19 was already in the queue, while 18 is in the
  // server's sheet twice: its first row was loaded and the second refused, hence the count of 1
  // above.
  EXPECT_EQ(boxes.back().text, QStringLiteral("{24-03-고1-19, 24-03-고1-18}는 이미 대기열에 있어 불러오지 않습니다."));
  EXPECT_TRUE(log.has(LogLevel::Info, "지문 불러오기를 완료했습니다."));
  // The load leaves no undo step behind.
  EXPECT_TRUE(frame->undo_manager().undo_stack().empty());
}

// The passages go in as rows inserted below the last passage: a row below them that holds more
// than A and B moves down with its cells and its note, as a spreadsheet program inserts rows.
TEST_F(PassageLoaderTest, ARowBelowTheInsertedPassagesMovesDownWithItsNote) {
  // A and B of row 2 are empty, so the last passage is in row 1 and the insertion starts at row 2,
  // right where the memo sits. The note has to be attached to the cell, hence the openpyxl script.
  const auto file = home / "memo.xlsx";
  const CommandResult made = run_python(R"py(
import sys, openpyxl
from openpyxl.comments import Comment
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
ws.append(["1", "one"])
ws["C2"] = "memo"
ws["C2"].comment = Comment("the memo's note", "teacher")
wb.save(sys.argv[1])
)py",
                                        {file.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  frame->load_file(QString::fromStdString(file.string()));
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  QPointer<LoadQuestionsPopup> alive(l);
  QTest::keyClick(l, Qt::Key_Return);
  ASSERT_TRUE(wait_until([&] { return !alive; }));
  // Prints each cell that holds the memo or any note, then A2. A note left behind at C2 would add
  // a line of its own, so two lines in total prove that the two moved together.
  const CommandResult read = run_python(R"py(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["대기열"]
for row in ws.iter_rows():
    for c in row:
        if c.value == "memo" or c.comment is not None:
            print(c.coordinate, c.value, c.comment.text if c.comment else None)
print(ws["A2"].value)
)py",
                                        {file.string()});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const QStringList lines = QString::fromStdString(read.out).trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << read.out;
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" memo the memo's note")))
      << read.out << "the note stays on the memo's cell";
  // The space after C2 matters: without it a memo moved to C20 or beyond would match as well.
  EXPECT_FALSE(lines[0].startsWith(QStringLiteral("C2 "))) << "the memo's row went below the passages";
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("24-03-고1-"))) << read.out;
}

// Waits for the months first, so the month menu is measured in its filled state.
TEST_F(PassageLoaderTest, EveryMenuDrawsItsArrow) {
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  for (QComboBox* menu : {l->grade_menu(), l->year_menu(), l->month_menu()})
    EXPECT_GT(menu_arrow_pixels(menu), 10) << menu->currentText().toStdString();
  if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty())
    l->grab().save(QString::fromUtf8(dir) + QStringLiteral("/passage_loader.png"));
}

TEST_F(PassageLoaderTest, StoppedServerShowsItsTextAndLeavesTheFile) {
  LogCapture log;
  const auto file = open_queue();
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  const auto before = read_workbook(file);
  standin.reset();
  l->load_button()->click();
  // The failed download has ended once busy() is false, and its message has been shown by then.
  ASSERT_TRUE(wait_until([&] { return !l->busy(); }));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, QStringLiteral("서버에 접근할 수 없습니다. 관리자에게 문의하세요."));
  EXPECT_TRUE(l->isVisible()) << "the window stays usable";
  EXPECT_TRUE(l->load_button()->isEnabled());
  EXPECT_FALSE(log.has(LogLevel::Info, "지문 불러오기를 완료했습니다."));
  EXPECT_EQ(read_workbook(file), before);
}

// Two refusals in turn. The second uses a valid month, so the blank month can't be what stops it.
TEST_F(PassageLoaderTest, InvalidMonthAndRunRefuseBeforeAnyWrite) {
  const auto file = open_queue();
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  // 2022 has no queue sheet and so gives the blank month. Qt does not send activated for a change
  // made in code, so the test asks for the refresh itself.
  l->year_menu()->setCurrentText(QStringLiteral("2022"));
  l->update_month_options();
  ASSERT_TRUE(wait_until([l] { return l->month_menu()->currentText().isEmpty(); }));
  l->load_button()->click();
  EXPECT_EQ(boxes.back().text, QStringLiteral("유효한 월을 선택하세요."));
  l->year_menu()->setCurrentText(QStringLiteral("2024"));
  l->update_month_options();
  ASSERT_TRUE(wait_until([l] { return !l->month_menu()->currentText().isEmpty(); }));
  // The flag is global, so it is set for this one click only; the refusal is shown before click()
  // returns.
  app_state().processing_flag = true;
  l->load_button()->click();
  app_state().processing_flag = false;
  EXPECT_EQ(boxes.back().title, QStringLiteral("Error"));
  EXPECT_FALSE(l->busy());
}

// Three choices are made: 2024 slow, 2023 slow, then 2024 quick. The last choice must win although
// its answer arrives ahead of the others.
TEST_F(PassageLoaderTest, SlowAnswerForAnEarlierYearIsDropped) {
  open_queue();
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  // Opening the window has already asked for a workbook, so later counts are compared with these
  // and not with zero.
  const std::size_t asked_2024 = standin->requests("/get_excel_file/2024.xlsx").size();
  const std::size_t asked_2023 = standin->requests("/get_excel_file/2023.xlsx").size();
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 404}, {"delay_ms", 600}}});
  standin->script("/get_excel_file/2023.xlsx", {{{"status", 404}, {"delay_ms", 600}}});
  l->update_month_options();  // 2024, slow
  l->year_menu()->setCurrentText(QStringLiteral("2023"));
  l->update_month_options();  // 2023, slow too; then a quick third choice
  // Both slow requests are in (each took its slow answer) before the script goes.
  ASSERT_TRUE(wait_until([&] {
    return standin->requests("/get_excel_file/2024.xlsx").size() == asked_2024 + 1 &&
           standin->requests("/get_excel_file/2023.xlsx").size() == asked_2023 + 1;
  })) << standin->requests("/get_excel_file/2024.xlsx").size() << " " << standin->requests("/get_excel_file/2023.xlsx").size();
  // Clearing takes the slow answers away, so the third request gets the normal workbook. It also
  // empties the request log, so the counts above mean nothing after this point.
  standin->clear();
  l->year_menu()->setCurrentText(QStringLiteral("2024"));
  l->update_month_options();
  ASSERT_TRUE(wait_until([l] { return l->month_menu()->currentText() == QStringLiteral("3월"); }));
  ASSERT_TRUE(wait_for_background_works());  // both slow answers have come and were dropped
  // The same text was seen before the slow answers were in. This second look is the one that shows
  // they changed nothing.
  EXPECT_EQ(l->month_menu()->currentText(), QStringLiteral("3월"));
}

// The comparison has to wait until the download is over, because a late write could only happen
// after the window was closed.
TEST_F(PassageLoaderTest, ClosingMidDownloadWritesNothing) {
  LogCapture log;
  const auto file = open_queue();
  LoadQuestionsPopup* l = open_loader();
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(wait_months(l));
  const auto before = read_workbook(file);
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"body", "x"}, {"delay_ms", 500}}});
  l->load_button()->click();
  // click() has returned while the answer is still 500 ms away, so the download runs in the
  // background and the window can be closed during it.
  EXPECT_TRUE(l->busy());
  l->close();
  ASSERT_TRUE(wait_for_background_works());  // the download ended after the close
  EXPECT_EQ(read_workbook(file), before);
  EXPECT_FALSE(log.has(LogLevel::Info, "지문 불러오기를 완료했습니다."));
}

}  // namespace
}  // namespace kestrin::test
