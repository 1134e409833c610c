#pragma once
// Undo and redo after another writer than the main table changed a sheet: pressed as the user
// presses them, over the real main window, and judged by the workbook file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/main_frame.hpp"
#include "test_support.hpp"

namespace kestrin::test {

// The sheet as texts, columns A-E, without its empty rows at the end.
inline std::vector<std::vector<std::string>> undo_probe_texts(const std::filesystem::path& file,
                                                              const std::string& sheet) {
  xlsx::Workbook wb;
  std::vector<std::vector<std::string>> rows;
  if (!wb.open(file, xlsx::OpenMode::ReadOnly)) return {{"<unreadable>"}};
  if (!wb.read_sheet_text(sheet, rows, 5)) return {{"<no sheet " + sheet + ">"}};
  while (!rows.empty()) {
    bool blank = true;
    for (const auto& v : rows.back()) blank = blank && v.empty();
    if (!blank) break;
    rows.pop_back();
  }
  return rows;
}

// Control-Z or Control-Shift-Z on the main table of a shown, active main window.
inline void press_undo_key(MainApp& root, MainFrame& frame, bool redo) {
  if (!root.isVisible()) root.show();
  root.activateWindow();
  QApplication::setActiveWindow(&root);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  const Qt::KeyboardModifiers mods = redo ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier;
  QTest::keyClick(frame.treeview(), Qt::Key_Z, mods);
  QCoreApplication::processEvents();
}

// One cell of the shown sheet's table changed and saved as "Edit Cell"'s save does it: a snapshot,
// the row changed in the table, the table written into its sheet.
inline void save_cell_edit(MainFrame& frame, std::size_t row, std::size_t column, const std::string& text) {
  frame.undo_manager().save_state();
  QuestionRows rows = frame.table_rows();
  const QuestionRows before = rows;
  rows.at(row).at(column) = text;
  frame.set_table_rows(rows);
  ASSERT_TRUE(frame.commit_table_change(before));
}

// A writer has just changed `sheet` of `file` after a table edit on it: Control-Z and then
// Control-Shift-Z leave the file byte-identical, and a row deleted from `sheet` afterwards comes
// back with Control-Z (undo still works for the edits made after the writer).
inline void expect_undo_keeps_writer_change(MainApp& root, MainFrame& frame, const std::filesystem::path& file,
                                            const std::string& sheet) {
  const std::string written = read_or_missing(file);
  press_undo_key(root, frame, false);
  EXPECT_TRUE(read_or_missing(file) == written) << "Control-Z wrote over the writer's change";
  press_undo_key(root, frame, true);
  EXPECT_TRUE(read_or_missing(file) == written) << "Control-Shift-Z wrote over the writer's change";

  const QString path = QString::fromStdString(file.string()), name = QString::fromStdString(sheet);
  frame.update_sheet_selector_realtime(path, name);
  frame.load_excel_into_treeview(path, name);
  const auto before = undo_probe_texts(file, sheet);
  ASSERT_FALSE(before.empty()) << "the sheet needs a row to delete";
  frame.select_rows({0}, 0);
  frame.delete_row();
  ASSERT_NE(undo_probe_texts(file, sheet), before) << "the delete was written";
  press_undo_key(root, frame, false);
  EXPECT_EQ(undo_probe_texts(file, sheet), before) << "an edit made after the writer undoes";
}

}  // namespace kestrin::test
