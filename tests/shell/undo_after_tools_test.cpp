// Undo and redo never write over what a workbook tool wrote: after a table edit on a sheet that a
// tool then rewrote, Control-Z and Control-Shift-Z leave the file as the tool left it, the states
// of sheets the tool left alone still undo, and a sheet that was deleted, renamed or dropped as
// empty never takes the rows of its namesake's old states.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/find_replace_window.hpp"
#include "shell/ui/tools/passage_delete_window.hpp"
#include "shell/ui/tools/sheet_tool_windows.hpp"
#include "shell/ui/tools/sorting_windows.hpp"
#include "tools_fixture.hpp"
#include "undo_probe.hpp"

using namespace kestrin;
using namespace kestrin::test;

namespace {
const char* kBlank = "빈칸추론_Normal";
const char* kOrder = "순서_Normal";
}  // namespace

class UndoAfterTools : public ToolsFixture {
 protected:
  // A fresh workbook, open, with the blank-inference sheet shown and empty stacks.
  fs::path open_book(const std::string& name) {
    const fs::path path = dir / name;
    write_workbook(path, {{"대기열", {{T("P1"), T("p1")}, {T("P2"), T("p2")}, {T("P3"), T("p3")}, {T("P4"), T("p4")}}},
                          {kBlank,
                           {{T("P3"), T("p"), T("q3")},
                            {T("P1"), T("p"), T("q1")},
                            {T("P2"), T("p"), T("q2")},
                            {T("P4"), T("p"), T("q4")}}},
                          {kOrder, {{T("P2"), T("p"), T("o2")}, {T("P4"), T("p"), T("o4")}}}});
    open(path);
    show(kBlank);
    return path;
  }
  // A table edit on the shown sheet: its second row deleted.
  void delete_second_row() {
    frame->select_rows({1}, 1);
    frame->delete_row();
  }
};

namespace {
struct WriterCase {
  const char* what;
  std::function<void(MainFrame&)> write;  // rewrites the blank-inference sheet, which is shown
};

std::vector<WriterCase> writer_cases() {
  return {
      {"찾아 바꾸기 on every sheet",
       [](MainFrame& f) {
         open_find_replace_window(f)->on_find_replace_confirm("q", "Q", "전체", "전체유형", "구분 있음");
       }},
      {"찾아 바꾸기 on the shown sheet",
       [](MainFrame& f) {
         open_find_replace_window(f)->on_find_replace_confirm("q", "Q", "전체", "현재유형", "구분 있음");
       }},
      {"the passage deletion tool",
       [](MainFrame& f) {
         ExcelDeleteAppCurrent* w = open_excel_deleteapp_current(f);
         w->confirm = [](const QString&) { return true; };
         w->delete_list()->setPlainText("P4");
         w->delete_button()->click();
       }},
      {"the row sort tool on the shown sheet",
       [](MainFrame& f) { open_combined_sorting_app(f)->current_button()->click(); }},
      {"the row sort tool on every sheet", [](MainFrame& f) { open_combined_sorting_app(f)->all_button()->click(); }},
      {"the passage-id tool on every sheet",
       [](MainFrame& f) { open_number_edit_window(f)->on_number_edit_confirm("24-", "모든 지문번호 앞", "전체유형"); }},
  };
}
}  // namespace

TEST_F(UndoAfterTools, UndoAndRedoLeaveWhatAToolWroteAndLaterEditsStillUndo) {
  int n = 0;
  for (const auto& c : writer_cases()) {
    SCOPED_TRACE(c.what);
    const fs::path path = open_book("writer" + std::to_string(++n) + ".xlsx");
    delete_second_row();
    const auto edited = undo_probe_texts(path, kBlank);
    c.write(*frame);
    ASSERT_NE(undo_probe_texts(path, kBlank), edited) << "the tool changed the sheet";
    expect_undo_keeps_writer_change(*root, *frame, path, kBlank);
    for (QWidget* w : windows<ToolWindow>()) w->close();
  }
}

// A tool that wrote one sheet takes only that sheet's states: an edit on another sheet still undoes.
TEST_F(UndoAfterTools, StatesOfSheetsAToolLeftAloneStillUndo) {
  std::vector<WriterCase> cases = {writer_cases()[0], writer_cases()[1], writer_cases()[3]};
  // The passage deletion tool rewrites every sheet for its widths, and changes only those that held the ids.
  cases.push_back({"the passage deletion tool, of a passage the other sheet does not hold", [](MainFrame& f) {
                     ExcelDeleteAppCurrent* w = open_excel_deleteapp_current(f);
                     w->confirm = [](const QString&) { return true; };
                     w->delete_list()->setPlainText("P3");
                     w->delete_button()->click();
                   }});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = open_book("others" + std::to_string(++n) + ".xlsx");
    show(kOrder);
    const auto order_before = undo_probe_texts(path, kOrder);
    frame->select_rows({0}, 0);
    frame->delete_row();
    show(kBlank);
    delete_second_row();
    c.write(*frame);
    const auto written = undo_probe_texts(path, kBlank);
    press_undo_key(*root, *frame, false);
    EXPECT_EQ(undo_probe_texts(path, kBlank), written) << "the tool's sheet stays as the tool left it";
    EXPECT_EQ(undo_probe_texts(path, kOrder), order_before) << "the other sheet's edit is undone";
    EXPECT_EQ(frame->get_sheetname().toStdString(), kOrder);
    for (QWidget* w : windows<ToolWindow>()) w->close();
  }
}

// States taken on a sheet that a tool then deleted, renamed or dropped as empty never reach a new
// sheet of the same name.
TEST_F(UndoAfterTools, ANewSheetOfAGoneSheetsNameKeepsItsOwnRows) {
  struct GoneCase {
    const char* what;
    std::function<void(MainFrame&)> remove;  // makes the shown order sheet go
  };
  const GoneCase cases[] = {
      {"sheet delete", [](MainFrame& f) { open_excel_sheet_delete_app(f)->action_button()->click(); }},
      {"sheet rename",
       [](MainFrame& f) {
         ExcelSheetRenameApp* w = open_excel_sheet_rename_app(f);
         w->entry()->setText("순서_Hard");
         w->action_button()->click();
       }},
      {"the sheet-order tool (the sheet was left empty)",
       [](MainFrame& f) { open_excel_sheet_sorting_app(f)->run_button()->click(); }},
      {"Export Questions (the sheet was left empty)", [](MainFrame& f) { f.open_extract_checkbox(); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = open_book("gone" + std::to_string(++n) + ".xlsx");
    show(kOrder);
    frame->select_rows({0, 1}, 1);
    frame->delete_row();  // the order sheet now holds no value
    c.remove(*frame);
    const auto names = sheet_names_of(path);
    ASSERT_EQ(std::count(names.begin(), names.end(), kOrder), 0);
    ExcelSheetCreateApp* create = open_excel_sheet_create_app(*frame);
    create->entry()->setText(QString::fromUtf8(kOrder));
    create->action_button()->click();
    ASSERT_EQ(frame->get_sheetname().toStdString(), kOrder);
    const std::string made = read_or_missing(path);
    press_undo_key(*root, *frame, false);
    EXPECT_TRUE(read_or_missing(path) == made) << "no old rows were written into the new sheet";
    EXPECT_EQ(undo_probe_texts(path, kOrder), std::vector<std::vector<std::string>>{});
    for (QWidget* w : windows<ToolWindow>()) w->close();
  }
}
