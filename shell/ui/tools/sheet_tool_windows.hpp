#pragma once
// The sheet delete, create and rename windows. Delete and rename act on the sheet the selector
// showed when they opened, until they close.
#include <QLabel>
#include <QLineEdit>

#include "shell/ui/tools/tool_window.hpp"

namespace kestrin {

class ExcelSheetDeleteApp : public ToolWindow {
  Q_OBJECT
 public:
  ExcelSheetDeleteApp(MainFrame& frame, const QString& sheet_name);
  void delete_sheet();
  const QString& sheet_name() const { return sheet_name_; }
  QLabel* label() const { return label_; }
  QPushButton* action_button() const { return button_; }

 private:
  QString sheet_name_;
  QLabel* label_ = nullptr;
  QPushButton* button_ = nullptr;
};

class ExcelSheetCreateApp : public ToolWindow {
  Q_OBJECT
 public:
  explicit ExcelSheetCreateApp(MainFrame& frame);
  void create_sheet();
  QLineEdit* entry() const { return entry_; }
  QPushButton* action_button() const { return button_; }

 private:
  QLineEdit* entry_ = nullptr;
  QPushButton* button_ = nullptr;
};

class ExcelSheetRenameApp : public ToolWindow {
  Q_OBJECT
 public:
  ExcelSheetRenameApp(MainFrame& frame, const QString& sheet_name);
  void rename_sheet();
  const QString& sheet_name() const { return sheet_name_; }
  QLineEdit* entry() const { return entry_; }
  QPushButton* action_button() const { return button_; }

 private:
  QString sheet_name_;
  QLineEdit* entry_ = nullptr;
  QPushButton* button_ = nullptr;
};

// The openers; each returns the window, or nullptr when it refused to open.
ExcelSheetDeleteApp* open_excel_sheet_delete_app(MainFrame& frame);
ExcelSheetCreateApp* open_excel_sheet_create_app(MainFrame& frame);
ExcelSheetRenameApp* open_excel_sheet_rename_app(MainFrame& frame);

}  // namespace kestrin
