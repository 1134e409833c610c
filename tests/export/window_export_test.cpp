// The export window in the main window: opening (during a run, without login, without a queue
// sheet), the passage-id box, the submit and the export hand-off with its state files.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstdlib>

#include "export/state_files.hpp"
#include "export/ui/cover_window.hpp"
#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "export_window_open.hpp"
#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "window_waits.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::word_export {
namespace {

using nlohmann::ordered_json;

using kestrin::test::read_or_missing;

// Fixture that replaces the session's converter with a recorder, so no document is converted: a
// test drives the windows, then reads what was handed over from requests, the message boxes from
// boxes, and the state files from the app data folder.
class ExportWindowTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The base SetUp has to run first, because the session is looked up on the frame it provides.
    // The assertion returns before a null session could be written through below.
    session = ExportSession::of(*frame);
    ASSERT_NE(session, nullptr) << "install_export put the session on the frame";
    // Each request is stored as a copy, so a test can still inspect it after submit has returned.
    // The stub reads next_result when it is called, so a test sets the outcome before it submits.
    // hooks_seen reflects the latest call only.
    session->convert = [this](const ExportRequest& r, ConverterHooks& h) {
      requests.push_back(r);
      hooks_seen = h.merge_cover != nullptr && h.show_error != nullptr;
      return next_result;
    };
  }
  // The file name is fixed, so a second call in one test would overwrite the first workbook. The
  // returned path lets a test rewrite or reread the file without loading it into the frame again.
  std::filesystem::path open_workbook(const ordered_json& sheets) {
    const auto path = home / "book.xlsx";
    test::make_workbook(path, sheets);
    frame->load_file(QString::fromStdString(path.string()));
    return path;
  }
  // One id as text, one as a number and one that is only a space. A fetch turns these three rows
  // into "A1\n7\n": the 7 becomes text and the blank row leaves no line.
  static ordered_json queue() { return ordered_json::array({{"A1", "passage one"}, {7, "passage two"}, {" ", "x"}}); }
  std::filesystem::path data(const char* name) { return app_env().app_data_dir / name; }

  ExportSession* session = nullptr;
  std::vector<ExportRequest> requests;
  bool hooks_seen = false;
  Status next_result = Status::ok();
};

TEST_F(ExportWindowTest, OpensDuringARunWithoutPurgingAndRefusesWithoutLoginOrQueue) {
  // 주제_Normal is there with no rows so that a purge has something to remove. The refused opening
  // below still ends with that sheet gone from the file, while the filled one stays.
  const auto path = open_workbook(
      {{"대기열", queue()}, {"빈칸추론_Normal", {{"A1", "p", "q", "①"}}}, {"주제_Normal", ordered_json::array()}});
  test::open_export_window(*frame);
  ASSERT_EQ(boxes.size(), 1u) << "not signed in";
  EXPECT_EQ(boxes[0].title, "오류");
  EXPECT_TRUE(boxes[0].text.startsWith("데이터가 없습니다."));
  EXPECT_EQ(session->export_popup(), nullptr);
  EXPECT_EQ(test::read_workbook(path)["sheets"], (nlohmann::json{"대기열", "빈칸추론_Normal"}))
      << "the purge ran although the window did not open";

  // The file is rewritten in place with another empty sheet, 어법2단계_Hard. Opening during a run must
  // leave it there, which is why three sheets are expected afterwards.
  test::make_workbook(
      path, {{"대기열", queue()}, {"빈칸추론_Normal", {{"A1", "p"}}}, {"어법2단계_Hard", ordered_json::array()}});
  app_state().is_logged_in = true;
  app_state().processing_flag = true;
  boxes.clear();
  test::open_export_window(*frame);
  EXPECT_TRUE(boxes.empty());
  ASSERT_NE(session->export_popup(), nullptr) << "the window opens during a run";
  EXPECT_EQ(test::read_workbook(path)["sheets"].size(), 3u) << "no purge while the run owns the workbook";
  // A row carries the sheet name without its difficulty suffix, and the queue sheet gets no row.
  // 어법2단계 is drawn although its sheet is empty, because nothing was purged.
  EXPECT_EQ(session->export_popup()->drawn_rows(), (std::vector<std::string>{"빈칸추론", "어법2단계"}));
  session->export_popup()->on_popup_close();
  app_state().processing_flag = false;

  // A workbook whose first sheet lost its queue name opens nothing, silently.
  test::make_workbook(path, {{"메모", queue()}});
  // The path is set directly on the app state and the session is asked itself, without the frame
  // loading the file.
  app_state().set_excel_file(path.string());
  boxes.clear();
  session->open_extract_checkbox();
  EXPECT_TRUE(boxes.empty());
  // Queued events run before the check, so a window that opened through the event queue would be
  // caught too.
  QCoreApplication::processEvents();
  EXPECT_EQ(session->export_popup(), nullptr);
}

TEST_F(ExportWindowTest, PassageBoxFillsFromTheQueueAndRemembersWhenAsked) {
  open_workbook({{"대기열", queue()}, {"빈칸추론_Normal", {{"A1", "p"}}}});
  app_state().is_logged_in = true;
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->shows_placeholder());
  // The text is compared as soon as the helper returns, so this relies on the helper not coming
  // back before the first fetch has filled the box.
  EXPECT_EQ(w->passage_box()->toPlainText(), "A1\n7\n") << "numbers as text, blank ids skipped";
  // The fetch only starts here and its ids arrive later, hence the wait. They are appended to the
  // existing text and duplicates are kept, so two ids become four lines.
  w->fetch_and_write_data_from_excel();
  test::wait_for_queue_fetch(w);
  EXPECT_EQ(w->passage_box()->toPlainText(), "A1\n7\nA1\n7\n");
  w->delect_extract_window();
  EXPECT_TRUE(w->passage_box()->toPlainText().isEmpty());
  EXPECT_FALSE(w->shows_placeholder()) << "the hint comes back only to a box that had the focus";
  w->passage_box()->setFocus();
  w->activateWindow();
  // The click alone writes the file. It is compared while the window is still open, and byte for
  // byte, so a change of indentation would fail here.
  w->remember_box()->click();
  EXPECT_EQ(read_or_missing(data(kExtractWindowRememberFile)), "{\n    \"extract_remember\": true\n}");
  w->passage_box()->setPlainText("B9");
  // Closing stores the box's text. With the remember flag set, the next opening shows this B9
  // instead of filling the box with A1 and 7 from the queue.
  w->on_popup_close();
  EXPECT_EQ(read_or_missing(data(kTextInputDataFile)), "B9");
  QCoreApplication::processEvents();

  test::open_export_window(*frame);
  ASSERT_NE(session->export_popup(), nullptr);
  EXPECT_EQ(session->export_popup()->passage_box()->toPlainText(), "B9") << "remembered";
  session->export_popup()->on_popup_close();
}

TEST_F(ExportWindowTest, SubmitHandsTheWindowsStateToTheExportAndKeepsTheWindowUntilSaved) {
  // The mock exam sheet has no difficulty suffix, so its row is expected under the full sheet
  // name, next to two rows whose suffix is dropped.
  open_workbook({{"대기열", queue()},
                 {"빈칸추론_Normal", {{"A1", "p"}}},
                 {"주제_Hard", {{"A1", "p"}}},
                 {"실전모의고사 1회", {{"A1 // 빈칸추론_Normal", "p"}}}});
  app_state().is_logged_in = true;
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  w->submit();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "추출할 유형을 1개 이상 선택하세요.");
  EXPECT_EQ(read_or_missing(data(kTextInputDataFile)), "A1\n7\n") << "written before the tick check";

  w->tick_box("주제_Hard")->click();
  // Moves the second row up by one, so 빈칸추론, 주제 becomes 주제, 빈칸추론. The tick was set before the move
  // and must still belong to 주제_Hard in the request.
  w->move_row(1, -1);
  // Cancelling the save dialog: nothing exported, the window stays.
  boxes.clear();
  // The dialog's answer is queued before submit, since submit asks for the file name before it
  // returns.
  FileDialog::set_next_cancel();
  w->submit();
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(session->export_popup(), w);
  EXPECT_EQ(read_or_missing(data("recent_folder.txt")), "<missing>");
  EXPECT_NE(read_or_missing(data(kPresetsLastStateFile)).find("\"selected_font_for_title\": \"나눔고딕\""),
            std::string::npos)
      << "the submit stores the style record";

  // A failed export: the window stays, the chosen folder is remembered anyway.
  const auto out = home / "out" / "시험지";
  std::filesystem::create_directories(out.parent_path());
  // Anything but an ok status keeps the window open, which lets the same w submit once more below.
  next_result = Status::error(StatusCode::Cancelled, "stopped");
  FileDialog::set_next_file_name(QString::fromStdString(out.string()));
  w->submit();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(hooks_seen);
  const ExportRequest& r = requests[0];
  EXPECT_EQ(r.output_path, out.string() + ".docx") << "the default extension";
  EXPECT_EQ(r.rows_order, (RowList{"주제", "빈칸추론", "실전모의고사 1회"}));
  EXPECT_TRUE(r.ticks.at("주제_Hard"));
  // Unticked sheets are in the map as well, with false. A missing entry would make at() throw.
  EXPECT_FALSE(r.ticks.at("빈칸추론_Normal"));
  EXPECT_EQ(r.passage_ids_text, "A1\n7\n");
  EXPECT_FALSE(r.apply_option);
  EXPECT_NE(read_or_missing(data("recent_folder.txt")).find("시험지.docx"), std::string::npos);
  EXPECT_EQ(session->export_popup(), w);

  // A finished export closes the window.
  next_result = Status::ok();
  FileDialog::set_next_file_name(QString::fromStdString(out.string() + ".docx"));
  w->submit();
  ASSERT_EQ(requests.size(), 2u);
  // After a successful export w may be gone, so from here on only the session is asked about the
  // window.
  QCoreApplication::processEvents();
  EXPECT_EQ(session->export_popup(), nullptr);
}

TEST_F(ExportWindowTest, ApplyFlagResetsAtOpeningAndTheCoverChoiceSetsItWithoutWritingTheFile) {
  open_workbook({{"대기열", queue()}, {"빈칸추론_Normal", {{"A1", "p"}}}});
  app_state().is_logged_in = true;
  ASSERT_TRUE(write_file_atomic(data(kApplyOptionStateFile), "{\"applyoption\": \"0\"}"));
  // Memory starts at "1" so that the "0" seen after opening shows that the opening itself changed
  // it.
  session->applyoption_var = "1";
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(session->applyoption_var, "0");
  EXPECT_FALSE(w->apply_box()->isChecked());

  w->button("편집 옵션")->click();
  auto* cover = session->edit_popup();
  ASSERT_NE(cover, nullptr);
  ASSERT_GE(cover->thumbnails().size(), 2u);
  // Copied out, because the cover window may no longer exist once the submit's events have run,
  // and the path is compared several times after that. The second template is used because the
  // first is the default and would prove nothing.
  const std::string second = cover->thumbnails()[1].second;
  cover->thumbnails()[1].first->click();
  // Entry 2 ends up in size_text, parsed to the number 10.5, and cover text 0 in
  // text_school_grade.
  cover->size_entry(2)->setText("10.5");
  cover->cover_text(0)->setText("2025 서울고 2학년");
  cover->submit_edit();
  QCoreApplication::processEvents();
  EXPECT_EQ(session->applyoption_var, "1");
  EXPECT_TRUE(w->apply_box()->isChecked()) << "the export window shows the flag";
  EXPECT_EQ(read_or_missing(data(kApplyOptionStateFile)), "{\"applyoption\": \"0\"}")
      << "not written by the cover window";
  EXPECT_EQ(session->style_record().book_cover_path, second);
  EXPECT_EQ(session->style_record().size_text, 10.5);
  EXPECT_EQ(session->style_record().text_school_grade, "2025 서울고 2학년");
  const auto stored = nlohmann::ordered_json::parse(read_or_missing(data(kPresetsLastStateFile)));
  // The count pins the whole stored record, so adding or removing a stored field means updating
  // this number.
  EXPECT_EQ(stored.size(), 19u);
  EXPECT_EQ(stored["last_clicked_button"], second);

  // With the flag on, the export reads the record back from the file.
  w->tick_box("빈칸추론_Normal")->click();
  FileDialog::set_next_file_name(QString::fromStdString((home / "a.docx").string()));
  w->submit();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].apply_option);
  EXPECT_EQ(requests[0].style.book_cover_path, second);
  EXPECT_EQ(requests[0].style.size_text, 10.5);
}

TEST_F(ExportWindowTest, WithoutApplyTheExportGetsDefaultsAndTheStoredChoiceSurvives) {
  open_workbook({{"대기열", queue()}, {"빈칸추론_Normal", {{"A1", "p"}}}});
  app_state().is_logged_in = true;
  // 20 differs from the default heading size of 12, which makes the two sources distinguishable:
  // the request must carry 12, while the record and the stored file keep 20.
  session->style_record().size_heading = 20;
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  w->tick_box("빈칸추론_Normal")->click();
  FileDialog::set_next_file_name(QString::fromStdString((home / "a.docx").string()));
  // A failure status leaves the window open, so w is still valid for the close at the end.
  next_result = Status::error(StatusCode::NotFound, "nothing");
  w->submit();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].style.size_heading, 12) << "the converter gets the defaults";
  EXPECT_EQ(session->style_record().size_heading, 20) << "the teacher's choice stays in the record";
  EXPECT_NE(read_or_missing(data(kPresetsLastStateFile)).find("\"size_heading\": 20"), std::string::npos);
  w->on_popup_close();
}

// A queue of 30,000 long passages, built once: its read takes a few tenths of a second here and
// seconds on a slow machine.
constexpr int kLongQueueRows = 30000;
// Both statics live until the program ends, so the workbook is built on the first call and reused.
// The path stays empty when saving fails; the caller checks for that, and a later call would try
// again.
const std::filesystem::path& long_queue_book() {
  static test::TempDir dir;
  static std::filesystem::path built;
  if (built.empty()) {
    std::vector<std::vector<std::string>> queue;
    std::string words;
    for (int s = 0; s < 16; ++s) words += " Every passage here talks about reading, memory and the way people learn.";
    for (int i = 1; i <= kLongQueueRows; ++i) queue.push_back({"P" + std::to_string(i), "Passage." + words});
    xlsx::Workbook wb;
    wb.create();
    wb.write_text_rows(kQueueSheetName, queue);
    wb.add_sheet("빈칸추론_Normal");
    wb.write_text_rows("빈칸추론_Normal", {{"P1", "p", "q", "①"}});
    if (wb.save_as(dir / "long_queue.xlsx")) built = dir / "long_queue.xlsx";
  }
  return built;
}

TEST_F(ExportWindowTest, OverALongQueueTheBoxFillsOffTheWindowsThreadOneReadAtATime) {
  ASSERT_FALSE(long_queue_book().empty());
  const auto path = home / "long.xlsx";
  // Works on a copy, because opening the window can change the workbook and the shared one must
  // stay as built.
  std::filesystem::copy_file(long_queue_book(), path);
  frame->load_file(QString::fromStdString(path.string()));
  app_state().is_logged_in = true;
  // The window answers as each read starts and again as it ends: a window that waited for the read
  // at any point between could not answer the second call.
  test::AnswersDuringWork opening, pressed;
  // The reader looks through this pointer from the reading thread without a lock, so it may only
  // be switched while no read is in progress.
  test::AnswersDuringWork* watching = &opening;
  // Atomic because the reader increments it off the window's thread while the test reads it here.
  std::atomic<int> reads{0};
  ExportQuestionsWindow::set_queue_reader([&](const std::filesystem::path& file) {
    ++reads;
    watching->check();
    auto ids = read_queue_column(file);
    watching->check();
    return ids;
  });
  // The reader is static and its lambda refers to locals of this test. Resetting it in a
  // destructor also covers an early return from a failed assertion; otherwise a later window would
  // call into dead variables. Declared after those locals, it is destroyed before them.
  struct PutBack {
    ~PutBack() { ExportQuestionsWindow::set_queue_reader({}); }
  } put_back;
  // Every id is followed by a newline, so counting newlines counts ids.
  auto lines = [](ExportQuestionsWindow* w) { return w->passage_box()->toPlainText().count(QLatin1Char('\n')); };

  // Opened through the frame without a wait for the queue, so the state during the read can be
  // observed.
  frame->open_extract_checkbox();
  ExportQuestionsWindow* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  // Until the ids are in, the box and what acts on it wait.
  EXPECT_TRUE(w->fetching());
  EXPECT_FALSE(w->passage_box()->isEnabled());
  EXPECT_FALSE(w->button("편집본 추출")->isEnabled());
  EXPECT_FALSE(w->button("대기열 가져오기")->isEnabled());
  // Nothing is ticked, so a submit that went ahead would show the box asking for a type. No box
  // means the call was dropped because of the running fetch.
  w->submit();  // Control-Return meanwhile
  EXPECT_TRUE(boxes.empty());
  if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromStdString((std::filesystem::path(d) / "export-long-queue-filling.png").string()));
  test::wait_for_queue_fetch(w);
  EXPECT_TRUE(opening.ran_off_window_thread()) << "the queue was read on the window's thread while it opened";
  EXPECT_TRUE(opening.window_answered()) << "the window waited for the read while it opened";
  EXPECT_EQ(lines(w), kLongQueueRows);
  EXPECT_TRUE(w->passage_box()->isEnabled());
  EXPECT_TRUE(w->button("편집본 추출")->isEnabled());

  w->button("지우기")->click();
  watching = &pressed;
  // Reset once the opening's read is over, so the final count of 1 covers only the three requests
  // below.
  reads = 0;
  w->button("대기열 가져오기")->click();
  // The button is disabled during a read, and Qt ignores click() on a disabled button. The direct
  // call on the next line bypasses the button and so tests the window's own guard against a second
  // read.
  w->button("대기열 가져오기")->click();  // again while it reads
  w->fetch_and_write_data_from_excel();
  EXPECT_TRUE(w->fetching());
  EXPECT_EQ(lines(w), 0) << "read on the window's thread";
  test::wait_for_queue_fetch(w);
  EXPECT_TRUE(pressed.ran_off_window_thread()) << "the queue was read on the window's thread";
  EXPECT_TRUE(pressed.window_answered()) << "the window waited for the read";
  EXPECT_EQ(reads.load(), 1) << "reads stacked";
  EXPECT_EQ(lines(w), kLongQueueRows) << "one read appended, not three";
  // Checks that the last id, P30000, arrived whole and at the end, which the line count alone
  // would not show.
  EXPECT_TRUE(w->passage_box()->toPlainText().endsWith(QStringLiteral("\nP%1\n").arg(kLongQueueRows)));
  if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    w->grab().save(QString::fromStdString((std::filesystem::path(d) / "export-long-queue-filled.png").string()));
  EXPECT_TRUE(boxes.empty());
  w->on_popup_close();
}

}  // namespace
}  // namespace kestrin::word_export

namespace kestrin::word_export {
namespace {

TEST_F(ExportWindowTest, CoverWindowCancelWritesNothingAndPresetsBringTheirTemplateBack) {
  open_workbook({{"대기열", queue()}, {"빈칸추론_Normal", {{"A1", "p"}}}});
  app_state().is_logged_in = true;
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  // Control-Return in the passage box submits (here: the nothing-ticked box).
  QTest::keyClick(w->passage_box(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "추출할 유형을 1개 이상 선택하세요.");
  boxes.clear();

  auto* cover = session->create_edit_popup(w);
  ASSERT_GE(cover->thumbnails().size(), 3u);
  EXPECT_EQ(cover->chosen_thumbnail(), cover->thumbnails()[0].first) << "no stored state: the first template";
  cover->thumbnails()[2].first->click();
  cover->size_entry(0)->setText("14");
  // The surrounding spaces are trimmed on saving: the message and the later load both use the bare
  // name.
  cover->preset_name_entry()->setText(" 3번 표지 ");
  cover->save_current_ui_as_preset();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Success");
  EXPECT_EQ(boxes[0].text, "Preset '3번 표지' has been saved.");
  EXPECT_TRUE(cover->preset_name_entry()->text().isEmpty());
  // Puts the first template and size 12 back, so that the third template and 14 seen after loading
  // can only come from the preset.
  cover->default_edit();
  EXPECT_EQ(cover->chosen_thumbnail(), cover->thumbnails()[0].first);
  EXPECT_EQ(cover->size_entry(0)->text(), "12");
  cover->load_ui_from_preset("3번 표지");
  EXPECT_EQ(cover->chosen_thumbnail(), cover->thumbnails()[2].first) << "the preset's template comes back";
  EXPECT_EQ(cover->size_entry(0)->text(), "14");
  cover->size_entry(1)->setText("열");
  boxes.clear();
  // The refused submit leaves the cover window usable and the apply flag at "0", so it can still
  // be cancelled below.
  cover->submit_edit();
  ASSERT_EQ(boxes.size(), 1u) << "a size that is no number refuses the choice";
  EXPECT_EQ(session->applyoption_var, "0");
  cover->on_popup_close_edit();
  QCoreApplication::processEvents();
  EXPECT_EQ(session->edit_popup(), nullptr);
  EXPECT_EQ(session->applyoption_var, "0");
  // The earlier submit with nothing ticked did not write this file either, so the style record is
  // stored only after the tick check, unlike the passage text.
  EXPECT_EQ(read_or_missing(data(kPresetsLastStateFile)), "<missing>") << "취소 writes nothing";
  // Typing 14 and loading the preset changed only the window's fields; the session's record takes
  // values over on an accepted submit.
  EXPECT_EQ(session->style_record().size_heading, 12);
  w->on_popup_close();
}

}  // namespace
}  // namespace kestrin::word_export
