#include <fstream>

#include "shell/ui/main_app.hpp"
#include "shell/ui/tools/merger_window.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;

// Merging over the workbook that is open: the table then shows the merged file, so the next
// table save cannot write the old rows into it.
using MergeOverOpenWorkbook = test::MainWindowFixture;
TEST_F(MergeOverOpenWorkbook, TableShowsTheMergedFile) {
  const auto open = home / "open.xlsx", b = home / "b.xlsx", d = home / "d.xlsx";
  test::make_workbook(open, {{"대기열", {{"old", "old passage"}}}});
  test::make_workbook(b, {{"대기열", {{"b1", "from b"}}}});
  test::make_workbook(d, {{"대기열", {{"d1", "from d"}}}});
  frame->load_file(QString::fromStdString(open.string()));
  auto* merger = open_excel_merger(*frame);
  merger->excel_files = {QString::fromStdString(b.string()), QString::fromStdString(d.string())};
  merger->output_path = QString::fromStdString(open.string());
  ASSERT_TRUE(merger->merge_excel_files());
  EXPECT_EQ(frame->table_rows()[0][0], "b1");
  ASSERT_TRUE(frame->save_treeview_to_excel(QString::fromStdString(open.string()), "대기열"));
  auto rows = test::read_workbook(open)["cells"]["대기열"];
  EXPECT_EQ(rows[0][0], "b1");
  EXPECT_EQ(rows[1][0], "d1");
  merger->close();
}
