#pragma once
// The main window with the question editor installed, over a workbook written by openpyxl, and
// the editor's Yes / No / Cancel questions answered from a queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <deque>
#include <fstream>
#include <sstream>

#include "editor/ui/install.hpp"
#include "editor/ui/question_editor_window.hpp"
#include "shell/ui/main_frame.hpp"
#include "qstring_print.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {

inline std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class EditorFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    previous_choice = set_choice_handler([this](QWidget*, const QString& title, const QString& text) {
      questions.push_back(title + QStringLiteral(": ") + text);
      if (choices.empty()) return Choice::Cancel;
      const Choice c = choices.front();
      choices.pop_front();
      return c;
    });
  }
  void TearDown() override {
    discard_editor();
    set_choice_handler(previous_choice);
    MainWindowFixture::TearDown();
  }

  // Writes the workbook with openpyxl and opens it in the main window.
  void open_workbook(const nlohmann::ordered_json& sheets) {
    workbook = home / "questions.xlsx";
    make_workbook(workbook, sheets);
    frame->load_file(QString::fromStdString(workbook.string()));
    ASSERT_EQ(app_state().excel_file(), workbook.string());
  }

  // Shows a sheet, selects a row and double-clicks it.
  editor::QuestionEditorWindow* open_row(const QString& sheet, int row) {
    QComboBox* selector = frame->sheet_selector();
    QCoreApplication::processEvents();
    const int index = selector->findText(sheet);
    EXPECT_GE(index, 0) << sheet.toStdString();
    selector->setCurrentIndex(index);
    if (frame->loaded_sheet() != sheet)
      frame->load_excel_into_treeview(QString::fromStdString(workbook.string()), sheet);
    frame->select_rows({row}, row);
    editor::QuestionEditorWindow::reset_click_guard(*frame);
    frame->openers.open(opener::kEditCell);
    return editor();
  }

  editor::QuestionEditorWindow* editor() const { return editor::QuestionEditorWindow::current(*frame); }
  // Deletes the open editor window, if any, without its closing steps.
  void discard_editor() {
    if (auto* w = editor()) {
      w->setAttribute(Qt::WA_DeleteOnClose, false);
      delete w;
    }
  }

  static void activate(QWidget* w) {
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
  }

  // Sends one key press to a widget, as the keyboard would (shortcut override first).
  static void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    activate(w->window());
    w->setFocus();
    QTest::keyClick(w, key, mods);
    QCoreApplication::processEvents();
  }

  static void set_text(QPlainTextEdit* box, const QString& text) { box->setPlainText(text); }

  QuestionRow table_row(int r) const { return frame->table_rows().at(static_cast<size_t>(r)); }

  size_t backup_count() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(app_env().backup_data_dir)) n += e.is_regular_file();
    return n;
  }

  std::filesystem::path workbook;
  std::deque<Choice> choices;
  std::vector<QString> questions;
  ChoiceHandler previous_choice;
};

}  // namespace kestrin::test
