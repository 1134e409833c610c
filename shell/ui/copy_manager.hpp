#pragma once
// Rows of the main table to and from the system clipboard, and the macOS Command-key rules for
// the widgets it serves.
#include <QObject>
#include <optional>
#include <string>

#include "shell/core/row_clipboard.hpp"

class QKeyEvent;
class QTreeWidget;

namespace kestrin {

class MainFrame;

class CopyManager : public QObject {
 public:
  explicit CopyManager(MainFrame& parent_window);
  bool handle_keypress(QObject* widget, QKeyEvent* event);
  void update_clipboard();
  void copy_treeview(QTreeWidget* table);
  void paste_treeview(QTreeWidget* table);
  void cut_treeview(QTreeWidget* table);
  void select_all_treeview(QTreeWidget* table);

  const std::optional<ClipboardRows>& clipboard_data() const { return clipboard_data_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void write_system_clipboard(const ClipboardRows& rows);
  MainFrame& parent_;
  std::optional<ClipboardRows> clipboard_data_;
  std::optional<std::string> last_system_clipboard_;
};

}  // namespace kestrin
