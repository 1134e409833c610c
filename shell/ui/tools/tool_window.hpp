#pragma once
// What the workbook tool windows share: a plain top-level window over the main window (no input
// grab, Escape closes it), bound to the workbook that was open when it was built.
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <optional>
#include <string>

#include "shell/ui/look.hpp"

class QLabel;

namespace kestrin {

class MainFrame;

class ToolWindow : public QWidget {
  Q_OBJECT
 public:
  ToolWindow(MainFrame& frame, const QString& title);
  MainFrame& frame() const { return frame_; }
  // The workbook this window works on: the one open when it was built (none for a new document).
  const std::optional<std::string>& bound_file() const { return bound_file_; }

 protected:
  // Whether a change may run now. Refuses with a message box while a run holds the workbook, and
  // when a workbook other than the bound one is open.
  bool may_run();
  // The light inner panel every tool window draws its contents on.
  QWidget* panel() const { return panel_; }

  MainFrame& frame_;
  std::optional<std::string> bound_file_;

 private:
  QWidget* panel_ = nullptr;
};

// The refusal when a tool window's workbook is no longer the open one.
QString other_workbook_message();
// The refusal of the openers without a saved workbook.
QString no_workbook_message();
// Shows the "Error" box of the openers and returns false without a saved workbook.
bool require_open_workbook(MainFrame& frame);

// After a tool changed the file: the selector lists the file's sheets and shows `preferred` when the
// file still has it, else the first sheet, and the table is loaded with that same sheet. So the
// table never keeps rows of a sheet that was rewritten or removed, and the next save writes them
// back where they came from.
void show_sheet_after_change(MainFrame& frame, const std::string& file, const std::string& preferred);

// Looks of the tool windows.
QPushButton* cream_button(const QString& text, QWidget* parent, int width, int height, int point_size = 13);
QRadioButton* tool_radio(const QString& text, QWidget* parent, int point_size = 12);
QLabel* tool_label(const QString& text, QWidget* parent, int point_size, bool bold);

}  // namespace kestrin

namespace kestrin::tools_text {
using kestrin::q;
using kestrin::s;
}  // namespace kestrin::tools_text
