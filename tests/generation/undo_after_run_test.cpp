// A run's items are not the table's edits: after a run wrote a sheet, Control-Z and Control-Shift-Z
// never bring that sheet's older rows back over the generated items, while the states of sheets
// the run left alone still undo.
#include <gtest/gtest.h>

#include <cstdlib>

#include "generation/core/sample_results.hpp"
#include "generation/ui/run_control.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "undo_probe.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using nlohmann::ordered_json;

namespace {
const char* kRunSheet = "빈칸추론_Normal";
const char* kUntouched = "주제_Normal";
}  // namespace

class UndoAfterRun : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    test::MainWindowFixture::SetUp();
    path = home / "undo_run.xlsx";
    ordered_json queue = ordered_json::array(), blank = ordered_json::array();
    for (const char* id : {"1", "2", "3"}) {
      const std::string passage = std::string("Passage ") + id + ". It has words. And more words.";
      queue.push_back({id, passage});
      blank.push_back({id, passage, std::string("문제 ") + id, "③", std::string("해설 ") + id});
    }
    queue.push_back({"4", "Passage 4. Not asked for yet. It waits in the queue."});
    test::make_workbook(
        path, {{"대기열", queue}, {kRunSheet, blank}, {kUntouched, ordered_json::array({{"1", "p", "주제 1"}})}});
    frame->load_file(q(path));
    RunController* run = RunController::of(*frame);
    ASSERT_TRUE(run);
    run->fetch_override = [](const GenerationRequest& r) -> std::optional<std::string> {
      return sample_result_text(r.sheet_type, r.title, r.passage);
    };
    RunSelection sel;
    sel.question_keys = {{kRunSheet, true}};
    sel.question_ids = {"2"};
    run->set_selection(sel);
  }
  static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
  void show(const char* sheet) {
    frame->update_sheet_selector_realtime(q(path), QString::fromUtf8(sheet));
    frame->load_excel_into_treeview(q(path), QString::fromUtf8(sheet));
  }
  // Deletes the row of passage 2 from the run's sheet, as "행 삭제" does.
  void delete_passage_two() {
    show(kRunSheet);
    frame->select_rows({1}, 1);
    frame->delete_row();
    ASSERT_EQ(test::undo_probe_texts(path, kRunSheet).size(), 2u);
  }
  void run_over_passage_two() { run_over("2"); }
  void run_over(const char* id) {
    RunSelection sel = RunController::of(*frame)->selection();
    sel.question_ids = {id};
    RunController::of(*frame)->set_selection(sel);
    ASSERT_TRUE(RunController::of(*frame)->run_processing_threaded());
    ASSERT_TRUE(wait_until([&] { return !RunController::of(*frame)->running(); }, 30000));
    QCoreApplication::processEvents();
  }
  std::vector<std::string> ids_of(const char* sheet) {
    std::vector<std::string> ids;
    for (const auto& row : test::undo_probe_texts(path, sheet)) ids.push_back(row.empty() ? "" : row[0]);
    return ids;
  }
  std::filesystem::path path;
};

TEST_F(UndoAfterRun, ControlZAfterARunKeepsTheGeneratedItemInTheFile) {
  delete_passage_two();
  run_over_passage_two();
  ASSERT_EQ(ids_of(kRunSheet), (std::vector<std::string>{"1", "3", "2"})) << "the run made passage 2 again";
  test::press_undo_key(*root, *frame, false);
  EXPECT_EQ(ids_of(kRunSheet), (std::vector<std::string>{"1", "3", "2"})) << "the generated item stays";
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->show_frame(MainApp::Frame::Main);
    QCoreApplication::processEvents();
    root->grab().save(QString::fromLocal8Bit(dir) + "/after_run_then_undo.png");
  }
  test::expect_undo_keeps_writer_change(*root, *frame, path, kRunSheet);
  EXPECT_EQ(ids_of(kRunSheet), (std::vector<std::string>{"1", "3", "2"}));
}

TEST_F(UndoAfterRun, AnEditOnASheetTheRunLeftAloneStillUndoes) {
  show(kUntouched);
  frame->select_rows({0}, 0);
  frame->delete_row();
  delete_passage_two();
  run_over_passage_two();
  const auto generated = test::undo_probe_texts(path, kRunSheet);
  test::press_undo_key(*root, *frame, false);
  EXPECT_EQ(test::undo_probe_texts(path, kRunSheet), generated);
  EXPECT_EQ(ids_of(kUntouched), std::vector<std::string>{"1"}) << "the other sheet's row came back";
  EXPECT_EQ(frame->get_sheetname().toStdString(), kUntouched);
}

// The trial's steps: "Edit Cell" saves a new 해설 into 주제_Normal row 1 (a snapshot, then the row
// written, as the editor's 저장 후 닫기 does), Make Questions shows 대기열 and a run goes over
// another passage; Control-Z takes the edit from the file and Control-Shift-Z brings it back, onto
// the sheet it belongs to, whatever the table showed in between.
TEST_F(UndoAfterRun, RedoAfterARunBringsBackTheEditUndoTook) {
  show(kUntouched);
  test::save_cell_edit(*frame, 0, 4, "해설 고침");
  auto explanation = [&] {
    const auto texts = test::undo_probe_texts(path, kUntouched);
    return texts.empty() || texts[0].size() < 5 ? std::string("<no row>") : texts[0][4];
  };
  ASSERT_EQ(explanation(), "해설 고침");

  show("대기열");  // what Make Questions does before its window opens
  run_over_passage_two();
  const auto generated = test::undo_probe_texts(path, kRunSheet);
  test::press_undo_key(*root, *frame, false);
  EXPECT_EQ(explanation(), "") << "Control-Z takes the edit from the file";
  test::press_undo_key(*root, *frame, true);
  EXPECT_EQ(explanation(), "해설 고침") << "Control-Shift-Z brings it back";
  EXPECT_EQ(frame->get_sheetname().toStdString(), kUntouched) << "the table shows the sheet of the edit";
  EXPECT_EQ(frame->table_rows()[0][4], "해설 고침");
  EXPECT_EQ(test::undo_probe_texts(path, kRunSheet), generated) << "the run's items stay";
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->show_frame(MainApp::Frame::Main);
    QCoreApplication::processEvents();
    root->grab().save(QString::fromLocal8Bit(dir) + "/edit_run_undo_redo.png");
  }
  // And back again: the undo of that redo takes the edit once more.
  test::press_undo_key(*root, *frame, false);
  EXPECT_EQ(explanation(), "");
}

// The run wrote the very sheet of the teacher's last edit: Control-Z (or Control-Shift-Z, for an
// undone edit) restores nothing, and a box says why, naming the sheet and the run; the file stays as
// the run left it, and the box comes once (a second press finds nothing and says nothing).
TEST_F(UndoAfterRun, AKeyThatFindsOnlyEditsTheRunOvertookSaysWhy) {
  struct Case {
    bool redo;
    const char* says;
  };
  for (const Case& c : {Case{false, "실행 취소할 편집이 없습니다: "}, Case{true, "재실행할 편집이 없습니다: "}}) {
    SCOPED_TRACE(c.redo ? "redo" : "undo");
    test::make_workbook(path, {{"대기열", ordered_json::array({{"1", "Passage 1. Words."}, {"4", "Passage 4. Words."}})},
                               {kRunSheet, ordered_json::array({{"1", "p", "문제 1", "③", "해설"}, {"9", "p", "문제 9"}})}});
    frame->load_file(q(path));
    frame->undo_manager().clear();
    show(kRunSheet);
    frame->select_rows({1}, 1);
    frame->delete_row();
    if (c.redo) test::press_undo_key(*root, *frame, false);  // the edit undone: it waits on the redo stack
    run_over("4");
    ASSERT_EQ(ids_of(kRunSheet).back(), "4") << "the run wrote the edited sheet";
    ASSERT_TRUE(wait_until([&] { return !frame->table_load_pending(); }));
    const std::string written = test::read_or_missing(path);
    boxes.clear();
    test::press_undo_key(*root, *frame, c.redo);
    EXPECT_TRUE(test::read_or_missing(path) == written) << "nothing was written over the run's item";
    ASSERT_EQ(boxes.size(), 1u) << "the key said nothing";
    const QString text = boxes[0].text;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("'빈칸추론_Normal' 시트가 마지막 편집 뒤에 문제 출제로 바뀌어")))
        << text.toStdString();
    EXPECT_TRUE(frame->monitoring_window()->toPlainText().contains(text)) << "the log box keeps it too";
    test::press_undo_key(*root, *frame, c.redo);
    EXPECT_EQ(boxes.size(), 1u) << "said once";
  }
}
