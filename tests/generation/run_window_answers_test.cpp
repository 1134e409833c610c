// The main window while a run writes item after item: a sheet the table does not show is not read
// back into it (the teacher's place in the shown sheet stays), the shown sheet is read back off the
// window's thread, and the window answers all the while (a timer on its thread never waits a second).
// The same for "Make Questions" over a long queue: the queue is read off the window's thread.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTimer>

#include "generation/core/sample_results.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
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

}  // namespace

class RunWindowAnswers : public test::MainWindowFixture {
 protected:
  // A queue of `queue_rows` passages and the written sheet holding `sheet_rows` items already.
  void make_book(int queue_rows, int sheet_rows) {
    path = home / "big_queue.xlsx";
    xlsx::Workbook wb;
    wb.create();
    std::vector<std::vector<std::string>> queue, items;
    const std::string words = " Reading builds memory. Every passage here talks about words and the way people learn.";
    for (int i = 1; i <= queue_rows; ++i) queue.push_back({"P" + std::to_string(i), "Passage " + std::to_string(i) + "." + words});
    for (int i = 1; i <= sheet_rows; ++i)
      items.push_back({"old" + std::to_string(i), "Passage." + words, "question", "③", "explanation"});
    ASSERT_TRUE(wb.write_text_rows(kQueueSheetName, queue));
    ASSERT_TRUE(wb.add_sheet(kWrittenSheet));
    ASSERT_TRUE(wb.write_text_rows(kWrittenSheet, items));
    ASSERT_TRUE(wb.save_as(path));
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
  test::WindowWaits waits;
  run_items(4);
  EXPECT_LT(waits.longest_ms(), 1000) << "the window went unanswered";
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

TEST_F(RunWindowAnswers, MakeQuestionsOverALongQueueOpensWhileTheWindowAnswers) {
  make_book(20000, 0);
  app_state().is_logged_in = true;
  show(kWrittenSheet);  // Make Questions goes to the queue itself
  MakeQuestions* host = MakeQuestions::of(*frame);
  ASSERT_TRUE(host);
  bool answered_before_the_window = false;
  QTimer::singleShot(0, frame, [&] { answered_before_the_window = host->popup() == nullptr; });
  test::WindowWaits waits;
  frame->openers.open(opener::kMakeQuestions);
  ASSERT_TRUE(wait_until([&] { return host->popup() != nullptr; }, 30000));
  EXPECT_LT(waits.longest_ms(), 1000) << "the window went unanswered";
  EXPECT_TRUE(answered_before_the_window) << "the window waited for the queue to be read";
  const QString ids = host->popup()->passage_box(SelectionTab::Questions)->toPlainText();
  EXPECT_TRUE(ids.startsWith(QStringLiteral("P1\nP2\n"))) << ids.left(40).toStdString();
  EXPECT_TRUE(ids.endsWith(QStringLiteral("\nP20000\n")));
  EXPECT_EQ(frame->get_sheetname().toStdString(), kQueueSheetName);
  EXPECT_EQ(frame->table_rows().at(19999)[0], "P20000");
  host->close_window();
}
