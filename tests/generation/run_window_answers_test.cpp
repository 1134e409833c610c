// The main window while a run writes item after item: a sheet the table does not show is not read
// back into it (the teacher's place in the shown sheet stays), the shown sheet is read back off the
// window's thread, and the window answers all the while (it answers while an item is made, and a
// timer on its thread never waits as long as the run takes).
// The same for "Make Questions" over a long queue: its window shows at once and its boxes fill
// when the queue, read off the window's thread, is in; "대기열 가져오기" and "수동출제" read off it too.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <map>
#include <tuple>

#include "generation/core/sample_results.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "generation/ui/mocktest/manual_launch.hpp"
#include "shell/ui/openers.hpp"
#include "generation/ui/run_control.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "window_waits.hpp"

using namespace kestrin;

namespace {
const char* kWrittenSheet = "주제_Normal";

// The workbooks of these tests, each size built once for all of them.
test::TempDir& built_books() {
  static test::TempDir dir;
  return dir;
}

}  // namespace

class RunWindowAnswers : public test::MainWindowFixture {
 protected:
  // A queue of `queue_rows` passages and the written sheet holding `sheet_rows` items already.
  void make_book(int queue_rows, int sheet_rows, int passage_sentences = 1) {
    static std::map<std::tuple<int, int, int>, std::filesystem::path> books;
    std::filesystem::path& built = books[{queue_rows, sheet_rows, passage_sentences}];
    if (built.empty()) {
      const auto made = built_books() / ("q" + std::to_string(queue_rows) + "-s" + std::to_string(sheet_rows) + "-p" +
                                         std::to_string(passage_sentences) + ".xlsx");
      xlsx::Workbook wb;
      wb.create();
      std::vector<std::vector<std::string>> queue, items;
      const std::string words =
          " Reading builds memory. Every passage here talks about words and the way people learn.";
      for (int i = 1; i <= queue_rows; ++i) {
        std::string passage = "Passage " + std::to_string(i) + ".";
        for (int s = 0; s < passage_sentences; ++s) passage += words;
        queue.push_back({"P" + std::to_string(i), passage});
      }
      for (int i = 1; i <= sheet_rows; ++i)
        items.push_back({"old" + std::to_string(i), "Passage." + words, "question", "③", "explanation"});
      ASSERT_TRUE(wb.write_text_rows(kQueueSheetName, queue));
      ASSERT_TRUE(wb.add_sheet(kWrittenSheet));
      ASSERT_TRUE(wb.write_text_rows(kWrittenSheet, items));
      ASSERT_TRUE(wb.save_as(made));
      built = made;
    }
    path = home / "big_queue.xlsx";
    std::filesystem::copy_file(built, path, std::filesystem::copy_options::overwrite_existing);
    frame->load_file(QString::fromStdString(path.string()));
    RunController* run = RunController::of(*frame);
    ASSERT_TRUE(run);
    run->fetch_override = [](const GenerationRequest& r) -> std::optional<std::string> {
      return sample_result_text(r.sheet_type, r.title, r.passage);
    };
  }
  void show(const char* sheet) {
    const QString name = QString::fromUtf8(sheet);
    frame->update_sheet_selector_realtime(QString::fromStdString(path.string()), name);
    frame->load_excel_into_treeview(QString::fromStdString(path.string()), name);
  }
  // A run over the first `items` queue passages into the written sheet; returns once it has ended
  // and the table has taken what it reads back.
  void run_items(int items) {
    RunSelection sel;
    sel.question_keys = {{kWrittenSheet, true}};
    for (int i = 1; i <= items; ++i) sel.question_ids.push_back("P" + std::to_string(i));
    RunController* run = RunController::of(*frame);
    run->set_selection(sel);
    ASSERT_TRUE(run->run_processing_threaded());
    ASSERT_TRUE(wait_until([&] { return !run->running() && !frame->table_load_pending(); }, 60000));
  }
  std::filesystem::path path;
};

TEST_F(RunWindowAnswers, ARunIntoAnotherSheetLeavesTheShownQueueWhereTheTeacherWas) {
  make_book(3000, 10);
  show(kQueueSheetName);
  frame->select_rows({2400}, 2400);
  const int scrolled = frame->treeview()->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  run_items(3);
  EXPECT_EQ(frame->selected_rows(), std::vector<int>{2400}) << "the selection went: the queue was read again";
  EXPECT_EQ(frame->current_row(), 2400);
  EXPECT_EQ(frame->treeview()->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(frame->table_rows().at(2400)[0], "P2401");
}

TEST_F(RunWindowAnswers, TheShownSheetShowsEachItemAndTheWindowAnswersMeanwhile) {
  make_book(200, 3000);
  show(kWrittenSheet);
  RunController* run = RunController::of(*frame);
  test::AnswersDuringWork answers;
  run->fetch_override = [&answers](const GenerationRequest& r) -> std::optional<std::string> {
    answers.check();
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  run_items(4);
  EXPECT_EQ(answers.calls(), 4) << "one call for each item made";
  EXPECT_TRUE(answers.ran_off_window_thread()) << "the items were made on the window's thread";
  EXPECT_TRUE(answers.window_answered()) << "the window waited while an item was made";
  const QuestionRows rows = frame->table_rows();
  ASSERT_GE(rows.size(), 3004u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[3000 + static_cast<size_t>(i)][0], "P" + std::to_string(i + 1));
  // The rows shown are the sheet's as read back: an edit of the table saves over them.
  frame->select_rows({0}, 0);
  frame->delete_row();
  xlsx::Workbook wb;
  std::vector<std::vector<std::string>> stored;
  ASSERT_TRUE(wb.open(path, xlsx::OpenMode::ReadOnly));
  ASSERT_TRUE(wb.read_sheet_text(kWrittenSheet, stored, 1));
  ASSERT_EQ(stored.size(), 3003u);
  EXPECT_EQ(stored.front()[0], "old2");
  EXPECT_EQ(stored.back()[0], "P4");
}

// A long queue of long passages: the reads of "Make Questions" and of "대기열 가져오기" take a few
// tenths of a second each here, seconds on a slow machine, when they run on the window's thread.
constexpr int kLongQueue = 30000;

class MakeQuestionsOverALongQueue : public RunWindowAnswers {
 protected:
  void SetUp() override {
    RunWindowAnswers::SetUp();
    make_book(kLongQueue, 0, 8);
    app_state().is_logged_in = true;
    host = MakeQuestions::of(*frame);
    ASSERT_TRUE(host);
  }
  void shot(const char* name) {
    const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR");
    if (!dir || !host->popup()) return;
    QCoreApplication::processEvents();
    host->popup()->grab().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
  }
  // The question tab's box, filled from the whole queue.
  void expect_every_queue_id(const char* when) {
    const QString ids = host->popup()->passage_box(SelectionTab::Questions)->toPlainText();
    EXPECT_TRUE(ids.startsWith(QStringLiteral("P1\nP2\n"))) << when << ": " << ids.left(40).toStdString();
    EXPECT_TRUE(ids.endsWith(QStringLiteral("\nP%1\n").arg(kLongQueue))) << when;
    EXPECT_EQ(ids.count(QLatin1Char('\n')), kLongQueue) << when;
  }
  MakeQuestions* host = nullptr;
};

TEST_F(MakeQuestionsOverALongQueue, ItsWindowShowsAtOnceAndFillsWhileTheWindowsAnswer) {
  show(kWrittenSheet);  // Make Questions goes to the queue itself
  // The window answers as the read starts and again as it ends: a window that waited for the read
  // at any point between could not answer the second call.
  test::AnswersDuringWork answers;
  host->model().read_queue_ids = [&answers](const std::filesystem::path& p) {
    answers.check();
    QueueIdsRead r = read_queue_passage_ids(p);
    answers.check();
    return r;
  };
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  frame->openers.open(opener::kMakeQuestions);
  MakeQuestionsWindow* w = host->popup();
  ASSERT_TRUE(w && w->isVisible()) << "the window waited for the queue to be read";
  // Until the queue is in, the boxes are empty (taking what the teacher types) and nothing acts on them.
  for (auto tab : {SelectionTab::Questions, SelectionTab::Materials, SelectionTab::MockTest}) {
    EXPECT_TRUE(w->passage_box(tab)->toPlainText().isEmpty());
    EXPECT_FALSE(w->button(tab, QStringLiteral("대기열 가져오기"))->isEnabled());
    EXPECT_FALSE(w->submit_button(tab)->isEnabled());
  }
  EXPECT_FALSE(w->button(SelectionTab::Questions, QStringLiteral("옵션"))->isEnabled()) << "it marks the box's passages";
  w->submit_selections();  // Control-Return meanwhile
  EXPECT_EQ(host->popup(), w) << "a submission was taken before the ids were in";
  EXPECT_TRUE(boxes.empty());
  shot("makeq-long-queue-filling.png");

  ASSERT_TRUE(filled.wait(60000));
  EXPECT_EQ(answers.calls(), 2) << "one read";
  EXPECT_TRUE(answers.ran_off_window_thread()) << "the queue was read on the window's thread";
  EXPECT_TRUE(answers.window_answered()) << "the window waited for the queue's read";
  expect_every_queue_id("opened");
  for (auto tab : {SelectionTab::Questions, SelectionTab::Materials, SelectionTab::MockTest}) {
    EXPECT_TRUE(w->passage_box(tab)->isEnabled());
    EXPECT_TRUE(w->submit_button(tab)->isEnabled());
  }
  EXPECT_EQ(w->passage_count_field()->text(), QString::number(kLongQueue));
  EXPECT_TRUE(w->button(SelectionTab::Questions, QStringLiteral("옵션"))->isEnabled());
  EXPECT_EQ(frame->get_sheetname().toStdString(), kQueueSheetName);
  EXPECT_EQ(frame->table_rows().at(kLongQueue - 1)[0], "P" + std::to_string(kLongQueue));
  shot("makeq-long-queue-filled.png");
  host->close_window();
}

TEST_F(MakeQuestionsOverALongQueue, IdsTypedOrPastedWhileTheQueueIsReadStayInTheirBox) {
  show(kWrittenSheet);
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  frame->openers.open(opener::kMakeQuestions);
  ASSERT_TRUE(filled.wait(60000));
  host->close_window();
  QCoreApplication::processEvents();

  // Reopened: the queue is read again, and the teacher goes on meanwhile.
  frame->openers.open(opener::kMakeQuestions);
  MakeQuestionsWindow* w = host->popup();
  ASSERT_TRUE(w && w->isVisible());
  ASSERT_FALSE(w->ready()) << "the queue was in before the teacher could type";
  QPlainTextEdit* questions = w->passage_box(SelectionTab::Questions);
  QPlainTextEdit* mock = w->passage_box(SelectionTab::MockTest);
  QGuiApplication::clipboard()->setText(QStringLiteral("P7\nP9\n"));
  questions->setFocus();
  QTest::keyClick(questions, Qt::Key_V, Qt::ControlModifier);  // pasted
  QTest::keyClicks(mock, QStringLiteral("P3"));                // typed
  EXPECT_EQ(questions->toPlainText().toStdString(), "P7\nP9\n") << "the paste was refused";
  EXPECT_EQ(mock->toPlainText().toStdString(), "P3") << "the typing was refused";
  EXPECT_FALSE(w->submit_button(SelectionTab::Materials)->isEnabled()) << "the material box still waits";
  shot("makeq-long-queue-pasted-while-filling.png");

  ASSERT_TRUE(filled.wait(60000));
  EXPECT_EQ(questions->toPlainText().toStdString(), "P7\nP9\n");
  EXPECT_EQ(host->문제출제_passage_ids().toStdString(), "P7\nP9") << "the option windows mark other passages";
  EXPECT_EQ(mock->toPlainText().toStdString(), "P3");
  EXPECT_EQ(w->passage_count_field()->text().toStdString(), "1");
  // The box the teacher left alone fills from the queue.
  const QString material = w->passage_box(SelectionTab::Materials)->toPlainText();
  EXPECT_EQ(material.count(QLatin1Char('\n')), kLongQueue);
  EXPECT_TRUE(material.endsWith(QStringLiteral("\nP%1\n").arg(kLongQueue)));
  shot("makeq-long-queue-pasted-filled.png");
  host->close_window();
}

TEST_F(MakeQuestionsOverALongQueue, RowsThatFailTheRowCheckCloseTheWindowWithTheirBox) {
  // Another program gives the last passage the first one's id.
  {
    xlsx::Workbook wb;
    ASSERT_TRUE(wb.open(path));
    xlsx::WriteArea last;
    last.first_row = kLongQueue;
    ASSERT_TRUE(wb.write_text_rows(kQueueSheetName, {{"P1", "the same id again"}}, last));
    ASSERT_TRUE(wb.save());
  }
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  frame->openers.open(opener::kMakeQuestions);
  ASSERT_TRUE(host->popup());
  ASSERT_TRUE(wait_until([&] { return !host->opening(); }, 60000));
  EXPECT_EQ(host->popup(), nullptr);
  EXPECT_EQ(filled.count(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "오류");
  EXPECT_EQ(boxes[0].text, QStringLiteral("오류: 1, %1행 (지문번호: P1)\n지문번호가 동일한 지문이 있습니다. 지문번호는 "
                                          "모두 달라야 합니다.")
                               .arg(kLongQueue));
}

TEST_F(MakeQuestionsOverALongQueue, TheQueueButtonReadsOnceWhileTheWindowsAnswer) {
  std::atomic<int> reads{0};
  test::AnswersDuringWork answers;
  std::atomic<bool> watched{false};  // from the button's press on
  host->model().read_queue_ids = [&reads, &answers, &watched](const std::filesystem::path& p) {
    ++reads;
    if (watched) answers.check();
    QueueIdsRead r = read_queue_passage_ids(p);
    if (watched) answers.check();
    return r;
  };
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  frame->openers.open(opener::kMakeQuestions);
  ASSERT_TRUE(filled.wait(60000));
  MakeQuestionsWindow* w = host->popup();
  ASSERT_TRUE(w);
  QPushButton* fetch = w->button(SelectionTab::Questions, QStringLiteral("대기열 가져오기"));
  w->button(SelectionTab::Questions, QStringLiteral("지우기"))->click();
  ASSERT_TRUE(w->passage_box(SelectionTab::Questions)->toPlainText().isEmpty());
  reads = 0;

  watched = true;
  fetch->click();
  fetch->click();  // pressed again while it reads
  w->fetch_queue_ids(SelectionTab::Questions);
  EXPECT_FALSE(w->passage_box(SelectionTab::Questions)->isEnabled());
  EXPECT_FALSE(w->submit_button(SelectionTab::Questions)->isEnabled());
  ASSERT_TRUE(filled.wait(60000));
  // The window answered as the read started and as it ended: it waits for the fill only.
  EXPECT_TRUE(answers.ran_off_window_thread()) << "the queue was read on the window's thread";
  EXPECT_TRUE(answers.window_answered()) << "the window waited for the read";
  EXPECT_EQ(reads.load(), 1) << "reads stacked";
  expect_every_queue_id("fetched");
  EXPECT_TRUE(w->passage_box(SelectionTab::Questions)->isEnabled());
  EXPECT_TRUE(fetch->isEnabled());
  EXPECT_TRUE(boxes.empty());
  host->close_window();
}

TEST_F(MakeQuestionsOverALongQueue, TheManualButtonCountsOnceWhileTheWindowsAnswer) {
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  frame->openers.open(opener::kMakeQuestions);
  ASSERT_TRUE(filled.wait(60000));
  MakeQuestionsWindow* w = host->popup();
  ASSERT_TRUE(w);
  ManualMockTestLaunch* launch = ManualMockTestLaunch::of(*frame);
  ASSERT_TRUE(launch);
  w->tabs()->setCurrentIndex(static_cast<int>(SelectionTab::MockTest));
  QPushButton* manual = w->button(SelectionTab::MockTest, QStringLiteral("수동출제"));
  ASSERT_TRUE(manual && manual->isEnabled());
  QSignalSpy counted(launch, &ManualMockTestLaunch::queue_counted);
  // The window answers as the count starts and again as it ends.
  test::AnswersDuringWork answers;
  launch->count_queue = [&answers](const std::string& file) {
    answers.check();
    QueueCount queue = count_queue_passages(file);
    answers.check();
    return queue;
  };

  manual->click();
  EXPECT_FALSE(manual->isEnabled()) << "the button did not wait for its count";
  EXPECT_EQ(host->popup(), w) << "the window closed before the count was in";
  EXPECT_FALSE(launch->popup());
  launch->open_question_count_popup();  // pressed again while it counts
  shot("manual-long-queue-counting.png");
  if (launch->counting()) {
    ASSERT_TRUE(counted.wait(60000));
  }
  EXPECT_TRUE(answers.ran_off_window_thread()) << "the queue was counted on the window's thread";
  EXPECT_TRUE(answers.window_answered()) << "the window waited for the count";
  QCoreApplication::processEvents();
  EXPECT_EQ(counted.count(), 1) << "counts stacked";
  EXPECT_FALSE(launch->counting());
  QDialog* popup = launch->popup();
  ASSERT_TRUE(popup);
  const QLabel* shown = popup->findChild<QLabel*>(QStringLiteral("queue_count"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text(), QString::number(kLongQueue));
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    popup->grab().save(QString::fromStdString((std::filesystem::path(dir) / "manual-long-queue-counted.png").string()));
  EXPECT_FALSE(host->popup()) << "the make-questions window stays behind the popup";
  EXPECT_TRUE(boxes.empty());
  launch->on_popup_close();
}

TEST_F(MakeQuestionsOverALongQueue, TheManualCountShowsNothingOnceItsWindowWasCancelled) {
  QSignalSpy filled(host, &MakeQuestions::boxes_filled);
  frame->openers.open(opener::kMakeQuestions);
  ASSERT_TRUE(filled.wait(60000));
  ManualMockTestLaunch* launch = ManualMockTestLaunch::of(*frame);
  ASSERT_TRUE(launch);
  QSignalSpy counted(launch, &ManualMockTestLaunch::queue_counted);
  host->popup()->button(SelectionTab::MockTest, QStringLiteral("수동출제"))->click();
  ASSERT_TRUE(launch->counting());
  host->popup()->cancel_button(SelectionTab::MockTest)->click();
  ASSERT_FALSE(host->popup());
  ASSERT_TRUE(counted.wait(60000));
  EXPECT_FALSE(launch->popup()) << "the count popup came after the teacher cancelled";
  EXPECT_TRUE(boxes.empty());
}
