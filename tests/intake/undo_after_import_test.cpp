// An import into the queue sheet is not one of the table's own edits: after it, Control-Z and
// Control-Shift-Z leave the imported passages in the file, and later edits still undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "chooser_opening.hpp"
#include "intake/ui/load_windows.hpp"
#include "intake/ui/passage_editor.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "undo_probe.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {

// Brings wait_until into the public section because the two import functions below are free
// functions and reach it through a reference to the fixture.
class UndoAfterImport : public MainWindowFixture {
 public:
  using MainWindowFixture::wait_until;

 protected:
  // Writes a workbook whose queue sheet has three rows, loads it into the frame and returns its
  // path, so the test can compare what is on disk and not just what the table shows.
  std::filesystem::path open_queue(const std::string& name) {
    const auto file = home / name;
    make_workbook(file, {{"대기열", {{"1", "one"}, {"2", "two"}, {"3", "three"}}}});
    frame->load_file(QString::fromStdString(file.string()));
    return file;
  }
};

namespace {

// Imports passages into the queue sheet of the open workbook through one of the windows.
struct ImportCase {
  const char* what;
  std::function<void(UndoAfterImport&, MainFrame&)> import;
};

void import_from_passage_editor(UndoAfterImport& t, MainFrame& frame) {
  frame.button_1_clicked();
  QCoreApplication::processEvents();
  intake::PassageEditor* editor = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<intake::PassageEditor*>(w); e && e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  // A QPointer turns null when its object is destroyed. The raw editor pointer may dangle once the
  // save button has been clicked, so the closing is checked through this one.
  QPointer<intake::PassageEditor> alive(editor);
  editor->edit_box()->setPlainText(QStringLiteral("18\nFirst passage text.\n19\nSecond passage text."));
  editor->findChild<QPushButton*>(QStringLiteral("split_button"))->click();
  editor->findChild<QPushButton*>(QStringLiteral("save_button"))->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(alive) << "the import closed the editor";
  (void)t;
}

void import_from_passage_loader(UndoAfterImport& t, MainFrame& frame) {
  auto* loader = open_through_chooser<intake::LoadQuestionsPopup>(open_chooser(frame), 0);
  ASSERT_NE(loader, nullptr);
  QPointer<intake::LoadQuestionsPopup> alive(loader);
  // The month menu shows "Loading..." until its data arrives. Pressing Return before that would
  // start the import without a month to load.
  ASSERT_TRUE(t.wait_until([&] { return loader->month_menu()->currentText() != QStringLiteral("Loading..."); }));
  QTest::keyClick(loader, Qt::Key_Return);
  ASSERT_TRUE(t.wait_until([&] { return !alive; }));
}

}  // namespace

TEST_F(UndoAfterImport, UndoAndRedoLeaveImportedPassagesAndLaterEditsStillUndo) {
  const ImportCase cases[] = {
      {"the passage editor's import", [](UndoAfterImport& t, MainFrame& f) { import_from_passage_editor(t, f); }},
      {"the passage loader", [](UndoAfterImport& t, MainFrame& f) { import_from_passage_loader(t, f); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives import1.xlsx and import2.xlsx, so the second case starts from a new
    // three-row file and not from the first case's result.
    const auto file = open_queue("import" + std::to_string(++n) + ".xlsx");
    frame->select_rows({1}, 1);
    frame->delete_row();  // a table edit on the queue sheet
    const auto edited = undo_probe_texts(file, "대기열");
    c.import(*this, *frame);
    // Stops the case when nothing was added, because the undo check would then pass without having
    // tested an import.
    ASSERT_GT(undo_probe_texts(file, "대기열").size(), edited.size()) << "passages were imported";
    expect_undo_keeps_writer_change(*root, *frame, file, "대기열");
  }
}

}  // namespace kestrin::test
