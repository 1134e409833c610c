// A double-click on the table's highlighted row opens Edit Cell, also right after an Edit Cell save
// over another program's change reloaded the table under that row.
#include "editor_fixture.hpp"

#include <QPushButton>
#include <QTest>

#include "shell/ui/drag_table.hpp"
#include "shell/ui/main_app.hpp"

namespace kestrin::test {
namespace {

class EditorDoubleClick : public EditorFixture {
 protected:
  void SetUp() override {
    MainApp::frame_installers() = {install_editor};
    EditorFixture::SetUp();
  }
  // The teacher's double-click on row `row` of the table, as the window system sends it: a press
  // and a release, then the double-click and its release.
  void double_click_row(int row) {
    MultiDragDropTreeview* tree = frame->treeview();
    const QPoint at = tree->visualRect(tree->model()->index(row, 0)).center();
    editor::QuestionEditorWindow::reset_click_guard(*frame);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }
};

TEST_F(EditorDoubleClick, TheHighlightedRowOpensAgainAfterASaveOverAnotherProgramsChange) {
  open_workbook({{"대기열", {{"1", "passage one"}, {"2", "passage two"}}},
                 {"빈칸추론_Normal", {{"1", "passage one", "Q1", "A1", "E1"}, {"2", "passage two", "Q2", "A2", "E2"}}}});
  root->resize(1100, 650);
  root->show_frame(MainApp::Frame::Main);
  root->show();
  QComboBox* selector = frame->sheet_selector();
  selector->setCurrentIndex(selector->findText(QStringLiteral("빈칸추론_Normal")));
  frame->load_excel_into_treeview(QString::fromStdString(workbook.string()), QStringLiteral("빈칸추론_Normal"));
  QCoreApplication::processEvents();
  ASSERT_EQ(frame->loaded_sheet(), QStringLiteral("빈칸추론_Normal"));

  MultiDragDropTreeview* tree = frame->treeview();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                    tree->visualRect(tree->model()->index(0, 0)).center());
  double_click_row(0);
  editor::QuestionEditorWindow* w = editor();
  ASSERT_NE(w, nullptr) << "the first double-click opens Edit Cell";

  // Another program changes another row of the sheet; the teacher's save goes in beside it.
  const CommandResult r = run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "wb['빈칸추론_Normal']['C2'] = 'Q2 from elsewhere'\n"
      "wb.save(sys.argv[1])\n",
      {workbook.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  set_text(w->answer_box(), QStringLiteral("teacher's answer"));
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(editor(), nullptr) << "the save closes the window";
  EXPECT_EQ(read_workbook(workbook)["cells"]["빈칸추론_Normal"][0][3], "teacher's answer");
  EXPECT_EQ(table_row(1)[2], "Q2 from elsewhere") << "the table shows the file";
  ASSERT_EQ(frame->selected_rows(), std::vector<int>{0}) << "the row stays highlighted";

  double_click_row(0);
  w = editor();
  ASSERT_NE(w, nullptr) << "the double-click on the highlighted row opens Edit Cell";
  EXPECT_EQ(w->answer_box()->toPlainText(), QStringLiteral("teacher's answer"));
}

}  // namespace
}  // namespace kestrin::test
