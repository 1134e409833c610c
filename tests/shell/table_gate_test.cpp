// Every write of the main table goes only over the sheet it last read or wrote. Another program
// (openpyxl) changes the shown sheet between the table's read and the teacher's action: it deletes
// a row above the selected one, changes a cell and appends a row. Each writer then writes nothing,
// says so, and the table shows the sheet as the file holds it, so the next action works on that.
// Judged by the file's bytes, by openpyxl's reading of the file and by the texts the table shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/find_replace_window.hpp"
#include "table_drop.hpp"
#include "tools_fixture.hpp"
#include "undo_probe.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;

namespace {
const char* kGateSheet = "빈칸추론_Normal";
const char* kGateChanged = "'빈칸추론_Normal' 시트를 표에 불러오거나 마지막으로 저장한 뒤에 다른 프로그램이 바꿨습니다.";
const char* kGateMissing = "시트 '빈칸추론_Normal'을(를) 파일에서 찾을 수 없습니다.";

// What the other program does to the shown sheet: P1 (above the selected P3) goes, P2's 해설
// changes, P9 is appended.
void gate_change_elsewhere(const fs::path& file) {
  const auto r = run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb[sys.argv[2]]\n"
      "ws.delete_rows(1)\n"
      "ws['E1'] = 'E from elsewhere'\n"
      "ws.append(['P9', 'p9', 'q9', 'a9', 'e9'])\n"
      "wb.save(sys.argv[1])\n",
      {file.string(), kGateSheet});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Columns A-E of a sheet as openpyxl reads the file, without its empty rows at the end.
QuestionRows gate_file_rows(const fs::path& file, const std::string& sheet) {
  QuestionRows out;
  const nlohmann::json book = read_workbook(file);
  for (const auto& row : book["cells"][sheet]) {
    QuestionRow texts;
    for (size_t c = 0; c < 5 && c < row.size(); ++c)
      if (!row[c].is_null()) texts[c] = row[c].is_string() ? row[c].get<std::string>() : row[c].dump();
    out.push_back(texts);
  }
  while (!out.empty() && out.back() == QuestionRow{}) out.pop_back();
  return out;
}

QuestionRows gate_without_blank_tail(QuestionRows rows) {
  while (!rows.empty() && rows.back() == QuestionRow{}) rows.pop_back();
  return rows;
}
}  // namespace

class TableGate : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    path = dir / "gate.xlsx";
    open_gate_book();
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
  }
  // The workbook every case starts from, written anew and shown: P1..P4 on the gate's sheet.
  void open_gate_book() {
    CellRows rows;
    for (const char* id : {"P1", "P2", "P3", "P4"}) {
      const std::string n(id + 1);
      rows.push_back({T(id), T("p" + n), T("q" + n), T("a" + n), T("e" + n)});
    }
    write_workbook(path, {{"대기열", {{T("P1"), T("p1")}}}, {kGateSheet, rows}});
    open(path);
    show(kGateSheet);
  }
  QString log_box() const {
    QCoreApplication::processEvents();
    return frame->monitoring_window()->toPlainText();
  }
  fs::path path;
};

TEST_F(TableGate, EveryTableWriterRefusesASheetAnotherProgramChangedAndShowsTheFile) {
  struct Writer {
    const char* what;
    std::function<void(MainFrame&)> before;  // the teacher's earlier steps, before the other program
    std::function<void(MainFrame&)> write;   // the teacher's action on the selected P3
    bool box;                                // in the table: a box; undo and redo: a log line
  };
  auto drag_to_top = [](MainFrame& f) { test::drop_selection_onto(f, 0); };
  auto replace_in_shown_sheet = [](MainFrame& f) {
    FindReplaceWindow* w = open_find_replace_window(f);
    w->on_find_replace_confirm("q", "Q", "전체", "현재유형", "구분 있음");
    w->close();
  };
  auto clear_explanations = [](MainFrame& f) {
    f.on_header_click(4);
    f.clear_column();
  };
  // An edit made and written before the other program came, to undo (and redo) after it.
  auto delete_p4 = [](MainFrame& f) {
    f.select_rows({3}, 3);
    f.delete_row();
    f.select_rows({2}, 2);
  };
  const Writer writers[] = {
      {"행 삭제", {}, [](MainFrame& f) { f.delete_row(); }, true},
      {"행 삽입 (위)", {}, [](MainFrame& f) { f.insert_row_above(); }, true},
      {"위로 이동", {}, [](MainFrame& f) { f.move_row_up(); }, true},
      {"행 잘라내기", {}, [](MainFrame& f) { f.cut_row(); }, true},
      {"행 붙여넣기", [](MainFrame& f) { f.select_rows({0}, 0), f.copy_row(), f.select_rows({2}, 2); },
       [](MainFrame& f) { f.paste_row(); }, true},
      {"drag", {}, drag_to_top, true},
      {"내림차순 정렬", {}, [](MainFrame& f) { f.sort_descend(); }, true},
      {"열 비우기 (the table's edit save)", {}, clear_explanations, true},
      {"찾아 바꾸기 (현재유형)", {}, replace_in_shown_sheet, true},
      {"실행 취소", delete_p4, [](MainFrame& f) { f.undo_manager().undo(); }, false},
      {"재실행", [&](MainFrame& f) { delete_p4(f), f.undo_manager().undo(), f.select_rows({2}, 2); },
       [](MainFrame& f) { f.undo_manager().redo(); }, false},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    open_gate_book();
    frame->select_rows({2}, 2);
    if (w.before) w.before(*frame);
    gate_change_elsewhere(path);
    const std::string theirs = file_bytes(path);
    const QuestionRows file_rows = gate_file_rows(path, kGateSheet);
    boxes.clear();
    frame->monitoring_window()->clear();

    w.write(*frame);
    QCoreApplication::processEvents();

    EXPECT_TRUE(file_bytes(path) == theirs) << "nothing is written over the other program's save";
    EXPECT_EQ(gate_without_blank_tail(frame->table_rows()), file_rows) << "the table shows the file as it is";
    EXPECT_EQ(frame->get_sheetname().toStdString(), kGateSheet);
    if (w.box) {
      EXPECT_FALSE(boxes.empty());
      if (!boxes.empty()) {
        EXPECT_EQ(boxes.back().title, QStringLiteral("경고"));
        EXPECT_TRUE(boxes.back().text.startsWith(QString::fromUtf8(kGateChanged))) << boxes.back().text.toStdString();
      }
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
      EXPECT_TRUE(log_box().contains(QStringLiteral("시트가 마지막 편집 뒤에 다른 곳에서 바뀌어"))) << log_box().toStdString();
    }

    // A second try works on the file as it is: 행 삭제 of P3 keeps everything the other program did.
    boxes.clear();
    const QuestionRows shown = frame->table_rows();
    const auto p3 = std::find_if(shown.begin(), shown.end(), [](const QuestionRow& r) { return r[0] == "P3"; });
    if (p3 == shown.end()) {
      ADD_FAILURE() << "the table shows no P3";
      continue;
    }
    const int at = static_cast<int>(p3 - shown.begin());
    frame->select_rows({at}, at);
    frame->delete_row();
    QuestionRows expected = file_rows;
    std::erase_if(expected, [](const QuestionRow& r) { return r[0] == "P3"; });
    EXPECT_EQ(gate_file_rows(path, kGateSheet), expected);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  }
}

// A sheet another program renamed: the table's writes name it in Korean and write nothing, and the
// table moves to a sheet the file holds.
TEST_F(TableGate, ASheetRenamedElsewhereIsNamedInKoreanAndNothingIsWritten) {
  struct Writer {
    const char* what;
    std::function<void(MainFrame&)> write;
  };
  const Writer writers[] = {
      {"행 삭제", [](MainFrame& f) { f.delete_row(); }},
      {"오름차순 정렬", [](MainFrame& f) { f.sort_ascend(); }},
      {"찾아 바꾸기 (현재유형)",
       [](MainFrame& f) {
         FindReplaceWindow* w = open_find_replace_window(f);
         w->on_find_replace_confirm("q", "Q", "전체", "현재유형", "구분 있음");
         w->close();
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    open(path);
    show(kGateSheet);
    frame->select_rows({2}, 2);
    rename_sheet_elsewhere(path, kGateSheet, "빈칸추론_이름바꿈");
    const std::string theirs = file_bytes(path);
    boxes.clear();
    w.write(*frame);
    QCoreApplication::processEvents();
    EXPECT_TRUE(file_bytes(path) == theirs);
    EXPECT_FALSE(boxes.empty());
    if (!boxes.empty()) {
      EXPECT_EQ(boxes.back().title, QStringLiteral("경고"));
      EXPECT_TRUE(boxes.back().text.startsWith(QString::fromUtf8(kGateMissing))) << boxes.back().text.toStdString();
      // The box says the table shows another sheet now, so the same edit again is not made blind.
      EXPECT_TRUE(boxes.back().text.contains(QStringLiteral("표에는 이제 '대기열' 시트를 보여 줍니다")))
          << boxes.back().text.toStdString();
      EXPECT_FALSE(boxes.back().text.contains(QStringLiteral("다시 시도하세요"))) << boxes.back().text.toStdString();
    }
    EXPECT_EQ(frame->get_sheetname(), QStringLiteral("대기열")) << "the table shows a sheet the file holds";
    EXPECT_EQ(frame->table_rows()[0][0], "P1");
    EXPECT_GE(frame->sheet_selector()->findText(QStringLiteral("빈칸추론_이름바꿈")), 0);
    // Put the sheet back under its name for the next writer.
    rename_sheet_elsewhere(path, "빈칸추론_이름바꿈", kGateSheet);
  }
}

// Screenshots for review of what the teacher sees after 행 삭제, a paste and a sort over a sheet
// another program changed: run under Xvfb with QT_QPA_PLATFORM=xcb and KESTRIN_SCREENSHOT_DIR set.
TEST_F(TableGate, ShotsOfTheRefusedWrites) {
  const char* folder = std::getenv("KESTRIN_SCREENSHOT_DIR");
  if (!folder) GTEST_SKIP() << "set KESTRIN_SCREENSHOT_DIR to write screenshots";
  root->show();
  QString shot;
  auto save_screen = [&](const QString& name) {
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
  };
  // Each box is shown for real and photographed over the main window, then closed.
  const MessageBoxHandler capture = set_message_box_handler([&](QWidget* parent, const MessageBoxRequest& r) {
    boxes.push_back(r);
    QMessageBox box(QMessageBox::Warning, r.title, r.text, QMessageBox::Ok, parent);
    box.show();
    save_screen(shot + "_box");
    box.close();
    return true;
  });
  const std::pair<const char*, std::function<void(MainFrame&)>> writers[] = {
      {"gate_row_delete", [](MainFrame& f) { f.delete_row(); }},
      {"gate_paste", [](MainFrame& f) { f.paste_row(); }},
      {"gate_sort", [](MainFrame& f) { f.sort_descend(); }},
  };
  for (const auto& [name, write] : writers) {
    open_gate_book();
    frame->select_rows({0}, 0);
    frame->copy_row();
    frame->select_rows({2}, 2);
    gate_change_elsewhere(path);
    shot = QString::fromUtf8(name);
    write(*frame);
    save_screen(shot + "_table");
  }
  set_message_box_handler(capture);
}
