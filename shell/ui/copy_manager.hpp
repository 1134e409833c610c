#pragma once
// Rows of the main table to and from the system clipboard, and the macOS Command-key rules for
// the widgets it serves.
#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/row_clipboard.hpp"
#include "shell/core/whole_rows.hpp"

class QKeyEvent;
class QTreeView;

namespace kestrin {

class MainFrame;

class CopyManager : public QObject {
 public:
  explicit CopyManager(MainFrame& parent_window);
  bool handle_keypress(QObject* widget, QKeyEvent* event);
  void update_clipboard();
  void copy_treeview(QTreeView* table);
  void paste_treeview(QTreeView* table);
  void cut_treeview(QTreeView* table);
  void select_all_treeview(QTreeView* table);

  // The rows in hand, whole: rows copied or cut here keep every cell with its kind; rows read
  // from the system clipboard are text cells.
  const std::optional<WholeRows>& clipboard_data() const { return clipboard_data_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // `from`: the table positions the rows were copied or cut from (their formulas move from there
  // to where they are pasted); none for rows that did not come from the table.
  void put_in_hand(WholeRows rows, std::vector<int> from = {});
  MainFrame& parent_;
  std::optional<WholeRows> clipboard_data_;
  std::vector<int> hand_from_;
  std::optional<std::string> last_system_clipboard_;
};

}  // namespace kestrin
