// Find and replace through its window, over the shown sheet and over every sheet, on a workbook
// with formatting, columns beyond E, numbers and a mock-test sheet: exactly the expected cells
// change, and openpyxl sees everything else as it was.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/find_replace_window.hpp"
#include "tools_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;

namespace {
struct Change {
  const char* sheet;
  const char* cell;
  const char* text;
};

struct Case {
  const char* what;
  const char* sheets;  // "현재유형" (the shown sheet is 빈칸추론_Normal) or "전체유형"
  const char* find;
  const char* replace;
  const char* column;
  const char* letter_case;
  int count;
  std::vector<Change> changes;
};

const char* Q = "대기열";
const char* kBlankNormal = "빈칸추론_Normal";
const char* M = "실전모의고사 1회";

class ToolsFindReplace : public ToolsFixture {};
}  // namespace

TEST_F(ToolsFindReplace, ShownSheetAndAllSheetsTable) {
  const std::vector<Case> cases = {
      {"all sheets, case ignored",
       "전체유형",
       "Apple",
       "pear",
       "전체",
       "구분 없음",
       5,
       {{Q, "B1", "An pear pie, pear and pear."},
        {kBlankNormal, "B1", "pear pie, pear"},
        {kBlankNormal, "C1", "pear question"},
        {kBlankNormal, "E1", "해설 pear"},
        {M, "B1", "pear"}}},
      {"all sheets, case kept",
       "전체유형",
       "Apple",
       "pear",
       "전체",
       "구분 있음",
       3,
       {{Q, "B1", "An apple pie, APPLE and pear."}, {kBlankNormal, "C1", "pear question"}, {M, "B1", "pear"}}},
      {"shown sheet, case ignored",
       "현재유형",
       "Apple",
       "pear",
       "전체",
       "구분 없음",
       3,
       {{kBlankNormal, "B1", "pear pie, pear"}, {kBlankNormal, "C1", "pear question"}, {kBlankNormal, "E1", "해설 pear"}}},
      {"shown sheet, case kept", "현재유형", "Apple", "pear", "전체", "구분 있음", 1, {{kBlankNormal, "C1", "pear question"}}},
      {"whole Korean cell, one column",
       "전체유형",
       "사과와 배",
       "배",
       "지문",
       "구분 있음",
       2,
       {{Q, "B2", "배"}, {kBlankNormal, "B2", "배"}}},
      {"part of a Korean cell",
       "전체유형",
       "사과",
       "apple",
       "전체",
       "구분 없음",
       2,
       {{Q, "B2", "apple와 배"}, {kBlankNormal, "B2", "apple와 배"}}},
      {"shown sheet, whole cell", "현재유형", "빈칸 문제", "새 문제", "문제", "구분 있음", 1, {{kBlankNormal, "C2", "새 문제"}}},
      {"typed \\n becomes a line break",
       "전체유형",
       "a",
       "\\n",
       "해설",
       "구분 있음",
       2,
       {{kBlankNormal, "E1", "해설 \npple"}, {kBlankNormal, "E2", "\n-\n"}}},
      {"a backslash and a digit stay",
       "전체유형",
       "배",
       "\\1",
       "전체",
       "구분 있음",
       2,
       {{Q, "B2", "사과와 \\1"}, {kBlankNormal, "B2", "사과와 \\1"}}},
      {"numbers are not searched", "전체유형", "12", "XII", "전체", "구분 있음", 1, {{M, "D2", "XII"}}},
      {"passage ids only",
       "전체유형",
       "P1",
       "Q1",
       "지문번호",
       "구분 있음",
       3,
       {{Q, "A1", "Q1"}, {kBlankNormal, "A1", "Q1"}, {M, "A1", "Q1 // 빈칸추론_Normal"}}},
      {"nothing found in all sheets", "전체유형", "없는 말", "x", "전체", "구분 없음", 0, {}},
      {"nothing found in the shown sheet", "현재유형", "없는 말", "x", "전체", "구분 없음", 0, {}},
      {"the same text for itself, all sheets", "전체유형", "apple", "apple", "전체", "구분 있음", 0, {}},
      {"the same text for itself, shown sheet", "현재유형", "pie", "pie", "전체", "구분 있음", 0, {}},
  };

  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const fs::path path = copy_fixture("styled.xlsx", dir / ("case" + std::to_string(i) + ".xlsx"));
    open(path);
    show(kBlankNormal);
    const std::string before = file_bytes(path);
    boxes.clear();
    FindReplaceWindow* w = open_find_replace_window(*frame);
    w->on_find_replace_confirm(QString::fromUtf8(c.find), QString::fromUtf8(c.replace), QString::fromUtf8(c.column),
                               QString::fromUtf8(c.sheets), QString::fromUtf8(c.letter_case));
    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("완료 | 총 %1개의 항목이 교체되었습니다.").arg(c.count)});
    EXPECT_EQ(frame->get_sheetname().toStdString(), kBlankNormal);
    EXPECT_EQ(frame->loaded_sheet().toStdString(), kBlankNormal);
    EXPECT_TRUE(frame->table_loaded());
    if (c.count == 0) {
      EXPECT_EQ(file_bytes(path), before) << "nothing found, nothing written";
    }
    w->close();
    paths.push_back(path);
  }

  // openpyxl: every case's file is the fixture plus exactly its changes.
  std::vector<fs::path> all = paths;
  all.push_back(fixture("styled.xlsx"));
  const nlohmann::json dump = dump_workbooks(all);
  const nlohmann::json& original = dump[fixture("styled.xlsx").string()];
  ASSERT_FALSE(original.is_null());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    nlohmann::json expected = original;
    for (const auto& ch : cases[i].changes) expected[ch.sheet]["cells"][ch.cell] = {"text", ch.text};
    const nlohmann::json& got = dump[paths[i].string()];
    EXPECT_EQ(got["sheets"], expected["sheets"]) << cases[i].what;
    for (const auto& sheet : {Q, kBlankNormal, M}) EXPECT_EQ(got[sheet], expected[sheet]) << cases[i].what << ": " << sheet;
  }
}

// After a replace over every sheet the table shows the shown sheet as the file holds it, also where
// another program changed that sheet just before; a later save of the table then keeps everything
// of the sheet but the one cell it changes (its formatting, the columns beyond E, the other
// program's row).
TEST_F(ToolsFindReplace, AfterAReplaceOverEverySheetTheTableHoldsTheShownSheetAsTheFileDoes) {
  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "another program changed the shown sheet" : "the table in step with the file");
    const fs::path path = copy_fixture("styled.xlsx", dir / (elsewhere ? "elsewhere.xlsx" : "in_step.xlsx"));
    open(path);
    show(kBlankNormal);
    if (elsewhere) {
      const CommandResult r = run_python(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
b = wb["빈칸추론_Normal"]
b["D2"] = "③ from elsewhere"
b.append(["P9", "apple nine", "Q9", "⑤", "E9"])
wb.save(sys.argv[1])
)",
                                         {path.string()});
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    FindReplaceWindow* w = open_find_replace_window(*frame);
    w->on_find_replace_confirm(QStringLiteral("apple"), QStringLiteral("pear"), QStringLiteral("전체"),
                               QStringLiteral("전체유형"), QStringLiteral("구분 없음"));
    w->close();
    const nlohmann::json replaced = read_workbook(path)["cells"][kBlankNormal];
    const QuestionRows table = frame->table_rows();
    ASSERT_EQ(table.size(), replaced.size());
    for (size_t r = 0; r < table.size(); ++r)
      for (size_t c = 0; c < 5; ++c) {
        const auto& cell = replaced[r][c];
        EXPECT_EQ(table[r][c], cell.is_null() ? std::string() : cell.get<std::string>()) << r + 1 << ", " << c + 1;
      }

    const nlohmann::json before = dump_workbooks({path})[path.string()];
    QuestionRows edited = table;
    edited[1][2] = "새 문제";
    frame->set_table_rows(edited);
    ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(path.string()), QString::fromUtf8(kBlankNormal)));
    nlohmann::json expected = before;
    expected[kBlankNormal]["cells"]["C2"] = {"text", "새 문제"};
    const nlohmann::json after = dump_workbooks({path})[path.string()];
    for (const auto& sheet : {Q, kBlankNormal, M}) EXPECT_EQ(after[sheet], expected[sheet]) << sheet;
  }
}

TEST_F(ToolsFindReplace, WindowChoicesEmptyFindAndANewDocument) {
  const fs::path path = copy_fixture("styled.xlsx", dir / "w.xlsx");
  open(path);
  show(kBlankNormal);
  frame->openers.at("find_replace")();
  auto open_windows = windows<FindReplaceWindow>();
  ASSERT_EQ(open_windows.size(), 1u);
  FindReplaceWindow* w = open_windows.front();
  EXPECT_EQ(w->windowTitle(), "찾아 바꾸기");
  EXPECT_EQ(w->size(), QSize(760, 270));
  // Defaults: 전체, 현재유형, 구분 있음.
  EXPECT_EQ(w->column_group()->checkedButton()->text(), "전체");
  EXPECT_EQ(w->sheet_group()->checkedButton()->text(), "현재유형");
  EXPECT_EQ(w->case_group()->checkedButton()->text(), "구분 있음");

  w->run();
  EXPECT_EQ(box_texts(), QStringList{"경고 | 찾을 텍스트를 입력하세요."});

  boxes.clear();
  w->find_box()->setPlainText("apple");
  w->replace_box()->setPlainText("배");
  for (auto* b : w->case_group()->buttons())
    if (b->text() == "구분 없음") b->setChecked(true);
  for (auto* b : w->column_group()->buttons())
    if (b->text() == "지문") b->setChecked(true);
  w->run_button()->click();
  EXPECT_EQ(box_texts(), QStringList{"완료 | 총 1개의 항목이 교체되었습니다."});
  EXPECT_EQ(sheet_texts(path, kBlankNormal)[0][1], "배 pie, 배");
  EXPECT_TRUE(w->isVisible()) << "the window stays for the next run";

  // A new document without a file: the shown sheet changes in the table only.
  boxes.clear();
  w->close();
  app_state().set_excel_file(std::nullopt);
  frame->set_table_rows({{"1", "apple", "", "", ""}});
  FindReplaceWindow* fresh = open_find_replace_window(*frame);
  fresh->on_find_replace_confirm("apple", "pear", "전체", "현재유형", "구분 있음");
  EXPECT_EQ(box_texts(), QStringList{"완료 | 총 1개의 항목이 교체되었습니다."});
  EXPECT_EQ(frame->table_rows().at(0)[1], "pear");
  boxes.clear();
  fresh->on_find_replace_confirm("pear", "x", "전체", "전체유형", "구분 있음");
  EXPECT_EQ(box_texts(), QStringList{"Error | 현재 작업중인 엑셀 파일이 없습니다. 액셀 파일을 불러오세요."});
}

TEST_F(ToolsFindReplace, AShownSheetThatCannotBeSavedIsNotReportedAsReplaced) {
  const fs::path path = copy_fixture("styled.xlsx", dir / "gone.xlsx");
  open(path);
  show(kBlankNormal);
  fs::remove(path);
  FindReplaceWindow* w = open_find_replace_window(*frame);
  w->on_find_replace_confirm("Apple", "pear", "전체", "현재유형", "구분 없음");
  ASSERT_EQ(boxes.size(), 1u) << box_texts().join("\n").toStdString();
  EXPECT_EQ(boxes[0].kind, BoxKind::Error);
  EXPECT_FALSE(boxes[0].title == "완료");
  // The table is back as it was, so no later save writes what the user was told had failed.
  for (const auto& row : frame->table_rows())
    for (const auto& cell : row) EXPECT_EQ(cell.find("pear"), std::string::npos) << cell;
}

// A replacement that would make a cell pass what a cell may hold is refused for that cell alone;
// the summary names it, openpyxl reads it as it was, and every other cell is replaced.
TEST_F(ToolsFindReplace, AReplacementThatWouldPassTheCellLimitIsRefusedForThatCellAndNamed) {
  std::string near_full;
  for (int i = 0; i < 32760; ++i) near_full += "가";
  near_full += "apple";  // 32,765 units; "apple" -> "pear pear" would make 32,769
  struct LimitCase {
    const char* sheets;
    int count;
    const char* named;  // the refused cells as the summary names them
  };
  const LimitCase cases[] = {
      {"현재유형", 1, "'빈칸추론_Normal' 시트 B1"},
      {"전체유형", 2, "'대기열' 시트 B2, '빈칸추론_Normal' 시트 B1"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.sheets);
    const fs::path path = dir / (std::string(c.sheets) + ".xlsx");
    write_workbook(path, {{"대기열", {{T("1"), T("apple pie")}, {T("2"), T(near_full)}}},
                          {"빈칸추론_Normal", {{T("1"), T(near_full), T("apple question")}}}});
    open(path);
    show("빈칸추론_Normal");
    boxes.clear();
    FindReplaceWindow* w = open_find_replace_window(*frame);
    w->on_find_replace_confirm("apple", "pear pear", "전체", QString::fromUtf8(c.sheets), "구분 있음");
    EXPECT_EQ(box_texts(),
              QStringList{QStringLiteral("완료 | 총 %1개의 항목이 교체되었습니다.\n\n바꾸면 한 칸에 담을 수 있는 "
                                         "32,767자를 넘게 되어 바꾸지 않은 칸: %2")
                              .arg(c.count)
                              .arg(QString::fromUtf8(c.named))});
    const auto cells = read_workbook(path)["cells"];
    EXPECT_EQ(cells["빈칸추론_Normal"][0][1], near_full);
    EXPECT_EQ(cells["빈칸추론_Normal"][0][2], "pear pear question");
    EXPECT_EQ(cells["대기열"][1][1], near_full);
    EXPECT_EQ(cells["대기열"][0][1], c.count == 2 ? "pear pear pie" : "apple pie");
    w->close();
  }
}

// For review under Xvfb (with KESTRIN_SCREENSHOT_DIR set, QT_QPA_PLATFORM=xcb): a replace over
// every sheet of a 16,000-row queue whose every row holds the word, through the window, its time shown,
// with the main window saved as a PNG afterwards. The benchmark (bench/replace_bench.cpp) holds
// its cost against one save in every run; this shows the window at that size.
TEST_F(ToolsFindReplace, AReplaceOverEverySheetOfSixteenThousandRowsForReview) {
  const char* shots = std::getenv("KESTRIN_SCREENSHOT_DIR");
  if (!shots) GTEST_SKIP() << "a look by eye: set KESTRIN_SCREENSHOT_DIR";
  const fs::path path = dir / "large.xlsx";
  CellRows queue;
  for (int r = 0; r < 16000; ++r)
    queue.push_back({T("3-" + std::to_string(r)), T("apple " + std::to_string(r) + " " + std::string(600, 'x')),
                     T(std::string(200, 'q')), T("②"), T(std::string(300, 'e'))});
  write_workbook(path, {{Q, queue}, {kBlankNormal, {{T("1"), T("apple pie")}}}});
  open(path);
  show(Q);
  FindReplaceWindow* w = open_find_replace_window(*frame);
  w->find_box()->setPlainText("apple");
  w->replace_box()->setPlainText("pear");
  for (auto* b : w->sheet_group()->buttons())
    if (b->text() == "전체유형") b->setChecked(true);
  QElapsedTimer clock;
  clock.start();
  w->run_button()->click();
  const qint64 ms = clock.elapsed();
  std::printf("replace over every sheet of 16,000 rows through the window: %lld ms\n", static_cast<long long>(ms));
  EXPECT_EQ(box_texts(), QStringList{"완료 | 총 16001개의 항목이 교체되었습니다."});
  root->resize(1100, 650);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  w->show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  root->grab().save(QString::fromUtf8(shots) + "/replace_16000_main.png");
  w->grab().save(QString::fromUtf8(shots) + "/replace_16000_window.png");
}

// A replace in the shown sheet changes cells where they stand: a row whose new text equals another
// row's old text keeps its own cells beyond E, and so does that other row.
TEST_F(ToolsFindReplace, AReplaceInTheShownSheetKeepsEachRowsCellsBeyondEWhereTheyStand) {
  const fs::path path = dir / "twice.xlsx";
  write_workbook(path, {{Q, {{T("P1"), T("queue")}}},
                        {kBlankNormal,
                         {{T("P1"), T("x"), T("q1"), T("a1"), T("e1"), T("memo one")},
                          {T("P1"), T("xx"), T("q1"), T("a1"), T("e1"), T("memo two")}}}});
  open(path);
  show(kBlankNormal);
  FindReplaceWindow* w = open_find_replace_window(*frame);
  w->on_find_replace_confirm("x", "xx", "지문", "현재유형", "구분 있음");
  w->close();
  EXPECT_EQ(box_texts(), QStringList{"완료 | 총 2개의 항목이 교체되었습니다."});
  const nlohmann::json cells = read_workbook(path)["cells"][kBlankNormal];
  EXPECT_EQ(cells, nlohmann::json::parse(R"([["P1", "xx", "q1", "a1", "e1", "memo one"],
                                             ["P1", "xxxx", "q1", "a1", "e1", "memo two"]])"));
}
