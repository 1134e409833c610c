// The editor's single-item actions against the stand-in backend over HTTPS, and the 문제 box's
// key router in the window.
#include "editor_fixture.hpp"

#include <QProgressBar>
#include <QPushButton>

#include "generation/core/backend_client.hpp"
#include "generation/core/result_split.hpp"
#include "generation/core/sample_results.hpp"

using namespace kestrin;
using namespace kestrin::test;
using editor::QuestionEditorWindow;
using nlohmann::ordered_json;

namespace {

const char* kPassage =
    "Many people believe that creativity is a gift given to only a few. However, research suggests that creative "
    "thinking can be learned. When students are encouraged to ask questions, they begin to see problems from new "
    "angles. Teachers who reward curiosity create classrooms where ideas grow.";

// Adds to the fixture a logged-in user, short-circuited client pauses and a workbook whose rows
// read id, passage, question, answer, explanation. Column index 2 in the checks below is therefore
// the question.
class EditorActionsTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    app_state().set_user_token(standin->login_token());
    set_time_limit(std::chrono::milliseconds(5000));
    open_workbook({{"대기열", {{"7", kPassage}}},
                   {"빈칸추론_Normal", {{"7", kPassage, "Q", "A", "E"}, {"8", kPassage, "Q8", "A8", "E8"}}},
                   {"주제_Normal", {{"7", kPassage, "TQ", "TA", "TE"}}},
                   {"실전모의고사 1회", {{"7 // 빈칸추론_Hard", kPassage, "MQ", "MA", "ME"}}}});
  }
  // The hook belongs to the window class, not to one window, so it would outlive the test. One
  // test installs a hook that refers to a local variable, which is gone by the time TearDown runs;
  // clearing the hook here keeps a later editor from calling it.
  void TearDown() override {
    QuestionEditorWindow::set_client_config_hook({});
    EditorFixture::TearDown();
  }

  // Both waits are needed: processing_flag can fall while the window still counts its action as
  // running. The QPointer turns null when the window is destroyed, so an editor that goes away
  // during the wait counts as done instead of being read through a dead pointer. The pointer
  // passed in must still be valid at the call.
  bool wait_done(QuestionEditorWindow* w) {
    QPointer<QuestionEditorWindow> p(w);
    return wait_until([&] { return !p || !p->action_running(); }, 120000) &&
           wait_until([] { return !app_state().processing_flag.load(); });
  }
  size_t calls(const char* route) { return standin->requests(route).size(); }
  // Generous by default: a loaded machine running sanitised builds answers slowly. Only the cases
  // that want a time-out shorten it, and their answers come far later than the limit.
  static void set_time_limit(std::chrono::milliseconds limit) {
    // The limit is captured by value because the hook is called after this function has returned.
    QuestionEditorWindow::set_client_config_hook([limit](BackendClientConfig& c) {
      // An empty sleeper makes the client's pauses through it take no time, so the cases with
      // three attempts do not wait between them.
      c.sleeper = [](std::chrono::milliseconds) {};
      c.generation_timeout = limit;
      c.action_timeout = limit;
    });
  }
};

// Follows one regeneration from the press to the save: busy state, split result, request body, and
// finally the workbook.
TEST_F(EditorActionsTest, RegenerationFillsTheBoxesFromTheSplitter) {
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  w->button(QStringLiteral("문제 재출제"))->click();
  // These checks run before any wait, so they hold only if the click itself puts the editor into
  // its busy state, without help from the event loop.
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("재출제 중..."));
  EXPECT_EQ(w->answer_box()->toPlainText(), QString());
  EXPECT_FALSE(w->passage_box()->isEnabled());
  EXPECT_TRUE(app_state().processing_flag);
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_busy.png"));
  ASSERT_TRUE(wait_done(w));
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_regenerated.png"));
  const SplitResult want = result가공_빈칸추론(sample_result_text("빈칸추론_Normal", "7", kPassage));
  EXPECT_EQ(w->question_box()->toPlainText().toStdString(), want.question);
  EXPECT_EQ(w->answer_box()->toPlainText().toStdString(), want.answer);
  EXPECT_TRUE(w->question_box()->isEnabled());
  EXPECT_TRUE(app_state().unsaved_changes_edit);
  const auto sent = standin->requests("/process_passage");
  ASSERT_EQ(sent.size(), 1u);
  const auto body = nlohmann::json::parse(sent[0]["body"].get<std::string>());
  EXPECT_EQ(body["sheet_type"], "빈칸추론_Normal");
  EXPECT_EQ(body["title"], "7");
  EXPECT_EQ(frame->progressbar()->value(), 0);
  // The row reaches the workbook only with the save.
  EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][2], "Q");
  w->save_edit();
  EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][2], want.question);
}

// Whatever way an action fails, the row's old texts must come back and the row must not count as
// changed. The table also fixes how often the client tries: one call for an answer without a
// result or for status 888, three for a time-out or status 500.
TEST_F(EditorActionsTest, AFailedActionGivesTheBoxesBack) {
  const struct {
    const char* name;
    ordered_json answers;
    // True where three calls are expected, so that the scripted answer also serves the repeated
    // ones.
    bool sticky;
    size_t calls;
    // In the time-out case the answer comes after 2500 ms and the limit is 700 ms, so each of the
    // three attempts gives up well before its answer.
    int limit_ms;  // the client's time limit
  } cases[] = {
      {"no result", {{{"status", 200}, {"json", ordered_json::object()}}}, false, 1, 5000},
      {"refusal", {{{"status", 888}, {"json", {{"error", "Error - openAI 정책위반"}}}}}, false, 1, 5000},
      {"timeout", {{{"delay_ms", 2500}, {"status", 200}, {"json", {{"result", "late"}}}}}, true, 3, 700},
      {"server error", {{{"status", 500}, {"json", {{"error", "boom"}}}}}, true, 3, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin->clear();
    standin->script("/process_passage", c.answers, c.sticky);
    set_time_limit(std::chrono::milliseconds(c.limit_ms));
    // Reset for each case, so that the check after the run speaks of this case alone.
    app_state().unsaved_changes_edit = false;
    auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
    ASSERT_NE(w, nullptr);
    w->reprocess();
    ASSERT_TRUE(wait_done(w));
    EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("Q"));
    EXPECT_EQ(w->answer_box()->toPlainText(), QStringLiteral("A"));
    EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E"));
    EXPECT_TRUE(w->question_box()->isEnabled());
    EXPECT_FALSE(app_state().unsaved_changes_edit);
    EXPECT_EQ(calls("/process_passage"), c.calls);
    EXPECT_FALSE(frame->abort_button()->isEnabled());
    // The editor is closed and its events handled before the next case, which opens the same row
    // again and expects a fresh window.
    w->close();
    QCoreApplication::processEvents();
  }
}

// An answer whose result is the word "Error" is retried like a server error, but it ends
// differently: after the third call the text is split and shown in the boxes, where three answers
// of status 500 give the old texts back.
TEST_F(EditorActionsTest, ThreeErrorAnswersAreThreeCalls) {
  standin->script("/process_passage", {{{"status", 200}, {"json", {{"result", "Error"}}}}}, true);
  auto* w = open_row(QStringLiteral("주제_Normal"), 0);
  w->reprocess();
  ASSERT_TRUE(wait_done(w));
  EXPECT_EQ(calls("/process_passage"), 3u);
  EXPECT_EQ(w->question_box()->toPlainText().toStdString(), result가공_문제만("Error").question);
  EXPECT_FALSE(w->button(QStringLiteral("해설 재시도"))->isEnabled());  // 문제 reads "Error"
}

// The two actions treat blank lines differently. A re-explanation reduces a run of line breaks to
// one, so "a\n\n\nb" becomes "a\nb"; the further choices keep one blank line, so "c\n\n\nd"
// becomes "c\n\nd". Each result goes to its own box, and the question stays as it was.
TEST_F(EditorActionsTest, ReexplanationAndFurtherChoicesKeepTheirLineBreakRules) {
  standin->script("/process_재해설", {{{"status", 200}, {"json", {{"final_result", "a\n\n\nb ★정답오류★"}}}}});
  standin->script("/process_추가선지", {{{"status", 200}, {"json", {{"final_result", "c\n\n\nd"}}}}});
  auto* w = open_row(QStringLiteral("주제_Normal"), 0);
  w->reprocess_explanation();
  ASSERT_TRUE(wait_done(w));
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("a\nb ★정답오류★"));
  // The result carries the ★정답오류★ mark, and the explanation is then shown in red.
  EXPECT_EQ(w->explanation_box()->palette().color(QPalette::Text), QColor(Qt::red));
  w->provide_additional_options();
  ASSERT_TRUE(wait_done(w));
  EXPECT_EQ(w->memo_box()->toPlainText(), QStringLiteral("c\n\nd"));
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("TQ"));
}

// The sheet's own name is no question type, so the request is built from column A: "7 //
// 빈칸추론_Hard" is sent as title "7" and sheet_type "빈칸추론_Hard".
TEST_F(EditorActionsTest, AMockRowSendsTheMenusTypeAndTheBareId) {
  auto* w = open_row(QStringLiteral("실전모의고사 1회"), 0);
  w->reprocess_explanation();
  ASSERT_TRUE(wait_done(w));
  const auto sent = standin->requests("/process_재해설");
  ASSERT_EQ(sent.size(), 1u);
  const auto body = nlohmann::json::parse(sent[0]["body"].get<std::string>());
  EXPECT_EQ(body["sheet_type"], "빈칸추론_Hard");
  EXPECT_EQ(body["title"], "7");
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_mock.png"));
}

TEST_F(EditorActionsTest, AMockRowRegeneratedIntoAnotherTypeNamesItInColumnA) {
  // Both roads: "주의" answered Yes at save and close, and 문제 재출제 pressed right after the pick.
  for (bool through_caution : {true, false}) {
    SCOPED_TRACE(through_caution ? "주의 Yes" : "문제 재출제");
    // Each pass expects exactly one request, so those of the pass before must go. The workbook is
    // opened anew for the same reason: the first pass has already renamed its row and replaced the
    // texts.
    standin->clear();
    open_workbook({{"대기열", {{"1-01", kPassage}}},
                   {"실전모의고사 1회", {{"1-01 // 빈칸추론_Hard", kPassage, "MQ", "MA", "ME"}}}});
    auto* w = open_row(QStringLiteral("실전모의고사 1회"), 0);
    ASSERT_NE(w, nullptr);
    w->mock_type_menu()->setCurrentText(QStringLiteral("주제"));
    // Qt emits activated only for a choice made by the user, not for setCurrentText, so the test
    // emits it to stand for the pick.
    emit w->mock_type_menu()->activated(w->mock_type_menu()->currentIndex());
    if (through_caution) {
      // Queues the answer to the caution before the click that brings it up. With Yes, the button
      // starts a regeneration instead of saving, which is why the editor must still be open
      // afterwards.
      choices = {Choice::Yes};
      w->button(QStringLiteral("저장 후 닫기"))->click();
      ASSERT_EQ(editor(), w);  // the regeneration runs; nothing is written yet
    } else {
      w->button(QStringLiteral("문제 재출제"))->click();
    }
    ASSERT_TRUE(wait_done(w));
    const auto sent = standin->requests("/process_passage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0]["body"].get<std::string>())["sheet_type"], "주제_Normal");
    if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
      w->grab().save(QString::fromUtf8(dir) +
                     QStringLiteral("/edit_cell_mock_regenerated_%1.png").arg(through_caution));
    // In the first pass the caution has already been recorded here. Emptying the list makes the
    // check below speak only of the second save, which must close without asking.
    questions.clear();
    w->button(QStringLiteral("저장 후 닫기"))->click();
    EXPECT_TRUE(questions.empty());  // the regeneration answered the caution
    EXPECT_EQ(editor(), nullptr);
    const auto row = read_workbook(workbook)["cells"]["실전모의고사 1회"][0];
    EXPECT_EQ(row[0], "1-01 // 주제_Normal");  // 주제 has no Hard level on mock-test sheets
    EXPECT_EQ(row[2], result가공_문제만(sample_result_text("주제_Normal", "1-01", kPassage)).question);
  }
}

// A regeneration has to be a single undo step in each box, on top of whatever was typed before.
// For the explanation the steps are "E", "E mine", then the new text, so two undos lead back to
// "E".
TEST_F(EditorActionsTest, EachBoxKeepsItsOwnUndoHistoryThroughAnAction) {
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  ASSERT_NE(w, nullptr);
  // The keys go to one box at a time, so an undo in one must leave the others' histories alone.
  auto undo = [&](QPlainTextEdit* box) { press(box, Qt::Key_Z, Qt::ControlModifier); };
  auto redo = [&](QPlainTextEdit* box) { press(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
  // The teacher's own edit before the action stays in the history behind the result.
  w->explanation_box()->moveCursor(QTextCursor::End);
  QTest::keyClicks(w->explanation_box(), QStringLiteral(" mine"));
  ASSERT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E mine"));
  w->reprocess();
  ASSERT_TRUE(wait_done(w));
  const SplitResult got = result가공_빈칸추론(sample_result_text("빈칸추론_Normal", "7", kPassage));
  ASSERT_EQ(w->question_box()->toPlainText().toStdString(), got.question);
  undo(w->question_box());
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("Q"));  // one undo: the text of the press
  redo(w->question_box());
  EXPECT_EQ(w->question_box()->toPlainText().toStdString(), got.question);  // never "재출제 중..."
  undo(w->answer_box());
  EXPECT_EQ(w->answer_box()->toPlainText(), QStringLiteral("A"));
  undo(w->explanation_box());
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E mine"));
  undo(w->explanation_box());
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E"));

  // A failed action leaves each history as it was: the in-progress text was never a step.
  standin->script("/process_재해설", {{{"status", 500}, {"json", {{"error", "boom"}}}}}, true);
  redo(w->explanation_box());  // "E mine" again
  w->reprocess_explanation();
  ASSERT_TRUE(wait_done(w));
  ASSERT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E mine"));  // given back
  undo(w->explanation_box());
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E"));
  redo(w->explanation_box());
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E mine"));
  // The history now ends at "E mine": a further redo does not bring back the regenerated
  // explanation that was undone before the failed run.
  redo(w->explanation_box());
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("E mine"));  // nothing beyond it
}

// A second action during a run is refused with a message and sends nothing, and closing the window
// mid-run must still bring the shared state back to rest.
TEST_F(EditorActionsTest, OneActionAtATimeAndAClosedEditorStillEndsIt) {
  standin->script("/process_passage", {{{"delay_ms", 600}, {"status", 200}, {"json", {{"result", "late"}}}}}, true);
  auto* w = open_row(QStringLiteral("주제_Normal"), 0);
  w->reprocess();
  boxes.clear();
  w->reprocess_explanation();  // a second press while one runs
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("출제 중입니다. 잠시만 기다려주세요."));
  choices = {Choice::No};  // the run's texts are not saved: the close box asks, 아니요 closes
  w->close();              // the close box, mid-action
  QCoreApplication::processEvents();
  EXPECT_EQ(editor(), nullptr);
  // Waits on the flag alone: the editor is already gone, and wait_done would build its QPointer
  // from a pointer that may no longer be valid.
  ASSERT_TRUE(wait_until([] { return !app_state().processing_flag.load(); }, 120000));
  EXPECT_EQ(calls("/process_passage"), 1u);
  EXPECT_EQ(calls("/process_재해설"), 0u);
  EXPECT_EQ(frame->progressbar()->maximum(), 100);
  EXPECT_EQ(frame->progressbar()->value(), 0);
  // The late answer belongs to a closed editor and must not reach the row.
  EXPECT_EQ(read_workbook(workbook)["cells"]["주제_Normal"][0][2], "TQ");
  EXPECT_NE(open_row(QStringLiteral("주제_Normal"), 0), nullptr);  // the editor opens again
}

TEST_F(EditorActionsTest, AMoveAfterAFinalFailureWaitsForTheWorker) {
  // Three answers 500: the client clears processing_flag at its final failure, the worker then
  // still runs (here: the hook holds it) and the editor stays busy until it has ended.
  standin->script("/process_passage", {{{"status", 500}, {"json", {{"error", "boom"}}}}}, true);
  // Atomic because the test thread clears it while the worker polls it. The hook refers to it, so
  // it must outlive the run, and it must be cleared before wait_done or the worker would not end.
  std::atomic<bool> hold{true};
  QuestionEditorWindow::set_client_config_hook([&hold](BackendClientConfig& c) {
    c.sleeper = [](std::chrono::milliseconds) {};
    c.generation_timeout = std::chrono::milliseconds(1500);
    // Wraps the callback already set in the config. The earlier one runs first, so the failure is
    // reported as usual, and only then is the worker held; this opens the gap between the cleared
    // flag and the ended action.
    auto notify = c.on_final_failure;
    c.on_final_failure = [notify, &hold](const FailureNotice& n) {
      notify(n);
      while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
  });
  auto* w = open_row(QStringLiteral("빈칸추론_Normal"), 0);
  w->reprocess();
  // Only the flag can be awaited here. wait_done would also wait for the action, which cannot end
  // while hold is true.
  ASSERT_TRUE(wait_until([] { return !app_state().processing_flag.load(); }, 120000));
  EXPECT_TRUE(w->action_running());
  boxes.clear();
  w->next_row();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("출제 중입니다. 잠시만 기다려주세요."));
  EXPECT_EQ(w->row(), 0);
  hold = false;
  ASSERT_TRUE(wait_done(w));
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("Q"));
  // The same move that was refused above now succeeds. The cells must hold Q, A and E afterwards,
  // so no in-progress text has slipped into the row on the way.
  w->next_row();
  EXPECT_EQ(w->row(), 1);
  const auto cells = read_workbook(workbook)["cells"]["빈칸추론_Normal"];
  EXPECT_EQ(cells[0][2], "Q");
  EXPECT_EQ(cells[0][3], "A");
  EXPECT_EQ(cells[0][4], "E");
}

// This quiz type is made from the word table in the passage cell without the backend. The row
// starts with empty boxes, so any text in the question box comes from the action.
TEST_F(EditorActionsTest, LocalQuizzesSendNoRequest) {
  const std::string table =
      "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|\n"
      "| happy | 행복한 | glad, cheerful, joyful | sad, gloomy, unhappy |";
  open_workbook({{"대기열", {{"7", kPassage}}}, {"동반의어문제1_Normal", {{"7", table, "", "", ""}}}});
  auto* w = open_row(QStringLiteral("동반의어문제1_Normal"), 0);
  w->reprocess();
  ASSERT_TRUE(wait_done(w));
  EXPECT_TRUE(standin->requests("/process_passage").empty());
  EXPECT_FALSE(w->question_box()->toPlainText().isEmpty());
  EXPECT_NE(w->question_box()->toPlainText(), QStringLiteral("재출제 중..."));
}

// The shortcut acts like the button, with one difference from calling the action directly: pressed
// during a run it is ignored without a message. The 200 ms delay keeps the first run alive for the
// second press.
TEST_F(EditorActionsTest, ControlShiftReturnRegeneratesOnceAndFollowsTheButton) {
  standin->script("/process_passage", {{{"delay_ms", 200}, {"status", 200}, {"json", {{"result", "x"}}}}}, true);
  auto* w = open_row(QStringLiteral("주제_Normal"), 0);
  press(w->passage_box(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  boxes.clear();
  press(w->explanation_box(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);  // while it runs
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(wait_done(w));
  EXPECT_EQ(calls("/process_passage"), 1u);
  // The box must not also treat the Return key as typing and put a line break into the passage.
  EXPECT_FALSE(w->passage_box()->toPlainText().contains(QLatin1Char('\n')));
  choices = {Choice::No};  // the regenerated texts are not saved: closed without them
  w->close();
  QCoreApplication::processEvents();
  w = open_row(QStringLiteral("대기열"), 0);  // the button is off on the queue sheet
  press(w->passage_box(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  // Lets anything the key press may have queued run first, so the checks that nothing started mean
  // something.
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->action_running());
  EXPECT_EQ(calls("/process_passage"), 1u);
}

TEST_F(EditorActionsTest, AfterF1ControlShiftLeftOnlyCollapsesTheSelection) {
  open_workbook({{"대기열", {{"7", kPassage}}},
                 {"어휘1단계_Normal", {{"7", kPassage, "He was reluctant to go.", "", ""}}},
                 {"주제_Normal", {{"7", kPassage, "TQ", "TA", "TE"}}}});
  auto* w = open_row(QStringLiteral("어휘1단계_Normal"), 0);
  QTextCursor c = w->question_box()->textCursor();
  // "He was " takes 7 characters, so the word spans positions 7 to 16 and 10 falls after "rel". F1
  // has to find the whole word from a bare cursor.
  c.setPosition(10);  // inside "reluctant"
  w->question_box()->setTextCursor(c);
  press(w->question_box(), Qt::Key_F1);
  EXPECT_EQ(w->question_box()->toPlainText(), QStringLiteral("He was ❮ ■ reluctant / □ reluctant ❯ to go."));
  EXPECT_EQ(w->question_box()->textCursor().selectedText(), QStringLiteral("reluctant"));
  const int copy_start = w->question_box()->textCursor().selectionStart();
  // The same keys have two meanings. With a selection they only drop it and leave the cursor at
  // its start; without one, as in the second press below, they move to the previous type.
  press(w->question_box(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("어휘1단계_Normal"));
  EXPECT_FALSE(w->question_box()->textCursor().hasSelection());
  EXPECT_EQ(w->question_box()->textCursor().position(), copy_start);
  press(w->question_box(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);  // now a type move
  EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열"));
  // The unsaved bracket was written by the move's save.
  EXPECT_EQ(read_workbook(workbook)["cells"]["어휘1단계_Normal"][0][2], "He was ❮ ■ reluctant / □ reluctant ❯ to go.");
}

// Builds a grammar item by keyboard alone: F1 opens a bracket round the selection, typing replaces
// the phrase, F2 completes the option, and F5 brings the explanation up to date after a later
// change.
TEST_F(EditorActionsTest, GrammarOptionsMarkedByHandAreSaved) {
  open_workbook({{"대기열", {{"7", kPassage}}},
                 {"어법2단계_Hard", {{"7", kPassage, "She go to school and play tennis.", "", ""}}}});
  auto* w = open_row(QStringLiteral("어법2단계_Hard"), 0);
  QPlainTextEdit* q = w->question_box();
  // Selects the first occurrence of a word, which must be present in the text. Setting the
  // position drops the old anchor, and the second call with KeepAnchor stretches the selection to
  // the end of the word.
  auto select = [&](const QString& word) {
    const int at = static_cast<int>(q->toPlainText().indexOf(word));
    QTextCursor c = q->textCursor();
    c.setPosition(at);
    c.setPosition(at + static_cast<int>(word.size()), QTextCursor::KeepAnchor);
    q->setTextCursor(c);
  };
  // An answer: bracket "go", change it to "goes"... the item's wrong form is "go", the right "goes".
  select(QStringLiteral("go"));
  press(q, Qt::Key_F1);
  // Typing over the bracketed phrase makes this option the answer: "go" is kept as the right form
  // and "went" becomes the wrong one, giving "① went > go". The two options below are completed
  // without typing and so add nothing to the answer or the explanation.
  QTest::keyClicks(q, QStringLiteral("went"));  // the selected phrase is replaced by the wrong form
  press(q, Qt::Key_F2);
  // Two distractors.
  select(QStringLiteral("school"));
  press(q, Qt::Key_F1);
  press(q, Qt::Key_F2);
  select(QStringLiteral("tennis"));
  press(q, Qt::Key_F1);
  press(q, Qt::Key_F2);
  EXPECT_EQ(q->toPlainText(), QStringLiteral("She ①[went] to ②[school] and play ③[tennis]."));
  EXPECT_EQ(w->answer_box()->toPlainText(), QStringLiteral("①"));
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("① went > go"));
  // F5 after a different wrong form.
  QTextCursor c = q->textCursor();
  c.setPosition(static_cast<int>(q->toPlainText().indexOf(QStringLiteral("went"))) + 1);
  q->setTextCursor(c);
  c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
  // The final selection covers just the word: in "She ①[went]" it starts at offset 6 and ends at
  // 10, so the typed text replaces "went" and leaves the number and the brackets standing.
  c.setPosition(static_cast<int>(q->toPlainText().indexOf(QStringLiteral("went"))));
  c.setPosition(c.position() + 4, QTextCursor::KeepAnchor);
  q->setTextCursor(c);
  QTest::keyClicks(q, QStringLiteral("goed"));
  // The wrong form is read again from the bracket, while the right form "go" survives from the
  // first F1.
  press(q, Qt::Key_F5);
  EXPECT_EQ(w->explanation_box()->toPlainText(), QStringLiteral("① goed > go"));
  EXPECT_TRUE(boxes.empty());
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/edit_cell_grammar.png"));
  w->save_edit();
  const auto row = read_workbook(workbook)["cells"]["어법2단계_Hard"][0];
  EXPECT_EQ(row[2], "She ①[goed] to ②[school] and play ③[tennis].");
  EXPECT_EQ(row[3], "①");
  EXPECT_EQ(row[4], "① goed > go");
  EXPECT_EQ(row[1], kPassage);
}

}  // namespace
