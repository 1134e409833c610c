// The workbook merger over three fixture workbooks with overlapping sheet names, read back with
// openpyxl (and once with LibreOffice); its refusals and its one atomic write.
#include <gtest/gtest.h>

#include <QListWidget>

#include "shell/core/tools/merge.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/merger_window.hpp"
#include "tools_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;
using nlohmann::json;

namespace {
// Expected cells are type and value pairs, so a number that came back as text fails the
// comparison: number(7) is not equal to text("7"). The pair is built with json::array, while the
// braced lists of string-first pairs in the tests below become JSON objects keyed by cell.
json text(const char* s) { return json::array({"text", s}); }
json number(double v) { return json::array({"number", v}); }

// The recorder is a free function with no captures, so the paths it collects live here. They
// outlast a test, which is why the test empties the list before it installs the hook.
std::vector<fs::path> g_atomic_temps;
void record_atomic_write(const fs::path& temp) { g_atomic_temps.push_back(temp); }
}  // namespace

TEST(ToolsMerge, ThreeWorkbooksReadBackWithOpenpyxl) {
  TempDir dir;
  const fs::path out = dir / "merged.xlsx";
  g_atomic_temps.clear();
  set_atomic_write_hook_for_tests(&record_atomic_write);
  ToolStatus st = merge_workbooks({fixture("merge_a.xlsx"), fixture("merge_b.xlsx"), fixture("merge_c.xlsx")}, out);
  // Taken down before the first assertion: ASSERT_TRUE returns from the test when it fails, and a
  // hook still installed would go on recording the writes of later tests.
  set_atomic_write_hook_for_tests(nullptr);
  ASSERT_TRUE(st) << st.message;
  ASSERT_EQ(g_atomic_temps.size(), 1u) << "one atomic write of the whole output";
  // The temporary has to sit in the output's own folder, because a rename can replace a file in
  // one step only within one file system.
  EXPECT_EQ(g_atomic_temps[0].parent_path(), out.parent_path());

  // In the queue comparison below, rows 1 and 2 come from merge_a, 3 and 4 from merge_b, and 5 to
  // 7 from merge_c. A6 is missing because of merge_c's inner empty row, and since the whole object
  // is compared, an extra cell after row 7 would fail as well.
  const json dump = dump_workbooks({out})[out.string()];
  // An array comparison pins the order of the sheets too: 빈칸추론_Hard follows 빈칸추론_Normal although
  // it comes from the second file.
  EXPECT_EQ(dump["sheets"], json({"대기열", "어휘1단계_Normal", "빈칸추론_Normal", "빈칸추론_Hard", "기출문제세트1",
                                  "메모", "실전모의고사 1회"}));
  // Rows of every file in list order, without blank rows between files; the empty row inside
  // merge_c's queue stays, its trailing styled-but-empty row does not.
  EXPECT_EQ(dump["대기열"]["cells"], json({{"A1", text("A1")},
                                           {"B1", text("passage a1")},
                                           {"A2", text("A2")},
                                           {"B2", text("passage a2")},
                                           {"A3", text("B1")},
                                           {"B3", text("passage b1")},
                                           {"A4", number(7)},
                                           {"B4", text("number id")},
                                           {"A5", text("C1")},
                                           {"B5", text("passage c1")},
                                           {"A7", text("C3")},
                                           {"B7", text("passage c3")}}));
  // Rows of a shared sheet are stacked, so merge_b's first row lands in row 2. C2 shows that its
  // other columns moved down with the id.
  EXPECT_EQ(dump["빈칸추론_Normal"]["cells"]["A1"], text("A1"));
  EXPECT_EQ(dump["빈칸추론_Normal"]["cells"]["A2"], text("B1"));
  EXPECT_EQ(dump["빈칸추론_Normal"]["cells"]["C2"], text("blank q b1"));
  EXPECT_EQ(dump["빈칸추론_Hard"]["cells"].size(), 5u);  // from the second file only
  EXPECT_EQ(dump["메모"]["cells"], json({{"A1", text("note from a")}, {"A2", text("note from c")}}));
  EXPECT_EQ(dump["어휘1단계_Normal"]["cells"]["D1"], number(2));
  EXPECT_EQ(dump["어휘1단계_Normal"]["cells"]["E1"], number(3.5));
  EXPECT_EQ(dump["기출문제세트1"]["cells"]["H1"], text("h-col"));  // columns keep their letters
  EXPECT_FALSE(dump["기출문제세트1"]["cells"].contains("G1"));
  EXPECT_EQ(dump["실전모의고사 1회"]["cells"]["A1"], text("A2 // 빈칸추론_Normal"));
  // The widths are compared as one object, so a missing column or a sixth entry fails, also on the
  // sheet that has text in column H.
  const json widths = {{"A", 10.0}, {"B", 80.0}, {"C", 80.0}, {"D", 20.0}, {"E", 60.0}};
  for (const auto& name : dump["sheets"]) {
    const json& sheet = dump[name.get<std::string>()];
    EXPECT_EQ(sheet["widths"], widths) << name;
    for (const auto& [cell, value] : sheet["cells"].items())
      if (cell[0] <= 'E') {
        // Reached for columns A to E, the ones with a set width. The condition looks at the first
        // letter of the cell name: "E1" is checked, "H1" is passed over.
        const auto& wrap = sheet["wrap"];
        EXPECT_NE(std::find(wrap.begin(), wrap.end(), cell), wrap.end()) << name << " " << cell;
      }
  }
}

TEST(ToolsMerge, SameFileTwiceAndListOrder) {
  TempDir dir;
  const fs::path out = dir / "twice.xlsx";
  ASSERT_TRUE(merge_workbooks({fixture("merge_b.xlsx"), fixture("merge_a.xlsx"), fixture("merge_b.xlsx")}, out));
  // merge_b gives B1 and 7, merge_a gives A1 and A2, then merge_b gives its two rows again.
  // Repeated files and ids are not folded together, and column_a hands the numeric id back as the
  // string "7".
  EXPECT_EQ(column_a(out, "대기열"), (std::vector<std::string>{"B1", "7", "A1", "A2", "B1", "7"}));
  EXPECT_EQ(column_a(out, "빈칸추론_Hard"), (std::vector<std::string>{"B1", "B1"}));
}

TEST(ToolsMerge, RefusalsAndFailuresLeaveTheOutputAsItWas) {
  TempDir dir;
  // A copy is used because a merge that failed to refuse would overwrite this input, and the
  // fixture itself must survive.
  const fs::path a = copy_fixture("merge_a.xlsx", dir / "a.xlsx");
  const std::string a_bytes = file_bytes(a);

  // The output is one of the inputs, also when spelled another way.
  for (const fs::path& output : {a, dir / "." / "a.xlsx"}) {
    // The two spellings are unequal as fs::path values, since that comparison does not resolve the
    // "." part, so the refusal cannot rest on comparing them as given. The clashing input is
    // second in the list, which a look at the first input alone would miss.
    ToolStatus st = merge_workbooks({fixture("merge_b.xlsx"), a}, output);
    EXPECT_FALSE(st);
    EXPECT_NE(st.message.find("합칠 파일 중 하나에 결과를 저장할 수 없습니다"), std::string::npos) << st.message;
    EXPECT_EQ(file_bytes(a), a_bytes);
  }

  const fs::path out = dir / "out.xlsx";
  write_file_atomic(out, "previous output");
  // An input that is no workbook: nothing is written.
  const fs::path junk = dir / "junk.xlsx";
  write_file_atomic(junk, "not a zip");
  // The readable workbook comes first, so the failure arrives after one input has already been
  // accepted, and the old output must still be untouched.
  ToolStatus st = merge_workbooks({a, junk}, out);
  // rfind with position 0 is a starts-with test. The reason after the colon comes from the reader
  // and is left open.
  EXPECT_EQ(st.message.rfind("Failed to read " + junk.string() + ": ", 0), 0u) << st.message;
  EXPECT_EQ(file_bytes(out), "previous output");

  // Two sheet names that differ only in case cannot both be written: the merge stops, the old
  // output stays.
  const fs::path upper = dir / "upper.xlsx", lower = dir / "lower.xlsx";
  // "Memo" and "memo" are different strings, so they are not merged into one sheet, but a
  // workbook's sheet names must differ by more than case.
  write_workbook(upper, {{"대기열", {{T("x")}}}, {"Memo", {{T("u")}}}});
  write_workbook(lower, {{"대기열", {{T("y")}}}, {"memo", {{T("l")}}}});
  st = merge_workbooks({upper, lower}, out);
  EXPECT_EQ(st.message.rfind("Failed to write sheet ", 0), 0u) << st.message;
  EXPECT_EQ(file_bytes(out), "previous output");

  // An output folder that does not exist.
  st = merge_workbooks({a}, dir / "no such folder" / "out.xlsx");
  EXPECT_EQ(st.message.rfind("Failed to process the output workbook: ", 0), 0u) << st.message;
}

TEST(ToolsMerge, LibreOfficeReadsTheOutput) {
  TempDir dir;
  const fs::path out = dir / "merged.xlsx";
  ASSERT_TRUE(merge_workbooks({fixture("merge_a.xlsx"), fixture("merge_c.xlsx")}, out));
  Conversion r = libreoffice_convert(out, "csv", dir / "csv");
  ASSERT_TRUE(r.ok()) << r.last_run.err;
  const std::string csv = file_bytes(r.output);
  // CSV holds a single sheet, here the queue. The line with just a comma is merge_c's empty row,
  // written with the two columns its neighbours use.
  EXPECT_EQ(csv, "A1,passage a1\nA2,passage a2\nC1,passage c1\n,\nC3,passage c3\n");
}

namespace {
class ToolsMergerWindow : public ToolsFixture {};
}  // namespace

TEST_F(ToolsMergerWindow, ListButtonsSaveAndRefusal) {
  // The opener returns nothing, so the window is looked up among the open ones. A misspelled key
  // makes at() throw, which fails the test.
  frame->openers.at("merge_excel_files")();  // needs no open workbook
  auto open_windows = windows<ExcelMergerApp>();
  ASSERT_EQ(open_windows.size(), 1u);
  ExcelMergerApp* w = open_windows.front();
  EXPECT_EQ(w->windowTitle(), "Excel Merger Tool");
  const fs::path out = dir / "merged.xlsx";
  // The dialog's answers are static state set ahead of time, because click() runs the whole save
  // before it returns.
  FileDialog::clear_next();
  FileDialog::set_next_file_name(QString::fromStdString((dir / "merged").string()));  // the suffix is added
  // Save with an empty list asks for the path first, then warns.
  w->button("Save")->click();
  EXPECT_EQ(FileDialog::asked_count(), 1);
  EXPECT_EQ(box_texts(), QStringList{"Warning | Please add files before merging."});

  const QString a = QString::fromStdString(fixture("merge_a.xlsx").string());
  const QString b = QString::fromStdString(fixture("merge_b.xlsx").string());
  FileDialog::set_next_file_names(QStringList{a, b});
  w->button("Add Excel Files")->click();
  EXPECT_EQ(w->excel_files, (QStringList{a, b}));
  w->button("Move Up")->click();  // nothing selected: nothing moves
  EXPECT_EQ(w->excel_files, (QStringList{a, b}));
  // Row 1 moves up, so the list a, b becomes b, a.
  w->file_list()->setCurrentRow(1);
  w->button("Move Up")->click();
  EXPECT_EQ(w->excel_files, (QStringList{b, a}));
  // The order is held twice, in excel_files and in the list widget, and both have to follow a
  // move.
  EXPECT_EQ(w->file_list()->item(0)->text(), b);
  // A move leaves nothing selected, so a row is chosen again before the next click.
  EXPECT_TRUE(w->file_list()->selectedItems().isEmpty());
  w->file_list()->setCurrentRow(0);
  w->button("Move Down")->click();
  EXPECT_EQ(w->excel_files, (QStringList{a, b}));
  w->file_list()->setCurrentRow(1);
  w->button("Move Down")->click();  // the last one stays
  EXPECT_EQ(w->excel_files, (QStringList{a, b}));

  // While a run holds the workbooks, the merge refuses and writes nothing.
  boxes.clear();
  const QString merged = QString::fromStdString((dir / "merged").string());
  FileDialog::set_next_file_name(merged);
  // The flag is shared application state set by hand to stand for a run. It is reset right after
  // the click, or the save further down would be refused too.
  app_state().processing_flag = true;
  w->button("Save")->click();
  app_state().processing_flag = false;
  EXPECT_EQ(box_texts(), QStringList{"Error | " + MainFrame::busy_message()});
  EXPECT_FALSE(fs::exists(out));

  boxes.clear();
  FileDialog::set_next_file_name(merged);
  w->button("Save")->click();
  EXPECT_EQ(box_texts(), QStringList{"Success | 파일이 성공적으로 통합되었습니다."});
  // Reading merged.xlsx although the dialog answered "merged" also proves that the suffix was
  // added.
  EXPECT_EQ(sheet_names_of(out).front(), "대기열");
  EXPECT_TRUE(w->isVisible());

  w->button("Clear")->click();
  EXPECT_TRUE(w->excel_files.isEmpty());
  EXPECT_EQ(w->file_list()->count(), 0);
}
