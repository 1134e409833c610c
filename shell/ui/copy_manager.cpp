/*
 * Moves whole table rows between the main table, a hand kept in memory and the system clipboard,
 * and turns key presses into those actions. Copy and cut fill the hand and the clipboard together;
 * paste first lets update_clipboard check whether the clipboard text has changed since, and only
 * then rebuilds the hand from it. Paste and cut work on a copy of the rows, set it on the frame
 * and commit it with the rows as they were before. Keys arrive through the event filter or a
 * direct call of handle_keypress, and copy_manager_actions decides what they mean.
 */
#include "shell/ui/copy_manager.hpp"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeView>

#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

// The filter sees events delivered to the main window itself, not key presses that a child widget
// accepts. The window is held by reference, so it must outlive this object's use of it.
CopyManager::CopyManager(MainFrame& parent_window) : parent_(parent_window) { parent_.installEventFilter(this); }

bool CopyManager::eventFilter(QObject* watched, QEvent* event) {
  // A true result stops the event here, so the window's own key handling does not run for it.
  if (event->type() == QEvent::KeyPress) return handle_keypress(watched, static_cast<QKeyEvent*>(event));
  return QObject::eventFilter(watched, event);
}

// The rows go into the hand and onto the system clipboard as the texts of all their cells.
void CopyManager::put_in_hand(WholeRows rows, std::vector<int> from) {
  ClipboardRows texts;
  texts.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<std::string> cells;
    cells.reserve(row.size());
    for (const auto& cell : row) cells.push_back(cell.text);
    texts.push_back(std::move(cells));
  }
#ifdef __APPLE__
  const std::string text = encode_rows_mac(texts);
#else
  const std::string text = encode_rows_spreadsheet(texts);
#endif
  QApplication::clipboard()->setText(QString::fromStdString(text));
  // Remembered so that update_clipboard can tell this copy from text put there later.
  last_system_clipboard_ = text;
  clipboard_data_ = std::move(rows);
  hand_from_ = std::move(from);
}

void CopyManager::update_clipboard() {
  const std::string text = QApplication::clipboard()->text().toStdString();
  // Unchanged text keeps the hand, with the cell kinds and source positions that plain text cannot
  // carry.
  if (last_system_clipboard_ && text == *last_system_clipboard_) return;
  // Stored before decoding: text that yields no rows leaves the hand empty and is not decoded
  // again until the clipboard changes.
  last_system_clipboard_ = text;
  clipboard_data_.reset();
  hand_from_.clear();
  auto rows = decode_rows(text);
  if (!rows || rows->empty()) return;
  WholeRows whole;
  whole.reserve(rows->size());
  for (const auto& r : *rows) whole.push_back(text_row(r));
  clipboard_data_ = std::move(whole);
}

// Copies rows in the order of sel; the positions are not checked, so each must lie inside rows.
static WholeRows rows_at(const WholeRows& rows, const std::vector<int>& sel) {
  WholeRows out;
  out.reserve(sel.size());
  for (int r : sel) out.push_back(rows[static_cast<size_t>(r)]);
  return out;
}

void CopyManager::copy_treeview(QTreeView*) {
  const std::vector<int> sel = parent_.selected_rows();
  if (sel.empty()) {
    show_warning(&parent_, QStringLiteral("Warning"), QStringLiteral("No rows selected."));
    return;
  }
  // Passing sel as the origin keeps the two lists parallel: row k in hand came from table row
  // sel[k].
  put_in_hand(rows_at(parent_.whole_rows(), sel), sel);
}

// Overwrites from the current row downward instead of inserting, and appends past the end. With 10
// rows, the current row at 8 and three rows in hand, rows 8 and 9 are replaced and the third
// becomes row 10.
void CopyManager::paste_treeview(QTreeView*) {
  if (parent_.refuse_edit_while_processing()) return;
  update_clipboard();
  if (!clipboard_data_ || clipboard_data_->empty()) {
    show_warning(&parent_, QStringLiteral("Warning"), QStringLiteral("No data to paste."));
    return;
  }
  const int focused = parent_.current_row();
  if (focused < 0) {
    show_warning(&parent_, QStringLiteral("Warning"), QStringLiteral("No row selected for pasting."));
    return;
  }
  const WholeRows before = parent_.whole_rows();
  // Saved after the checks above, so a paste that stops early adds no undo step, and before the
  // table changes.
  parent_.undo_manager().save_state();
  WholeRows rows = before;
  const bool queue = parent_.get_sheetname() == QString::fromUtf8(kQueueSheetName);
  const std::string sheet = parent_.get_sheetname().toStdString();
  size_t at = static_cast<size_t>(focused);
  // A pasted row replaces the row whole and keeps every cell it has (the queue sheet takes two);
  // its formulas move from the row it was copied from to the row it lands on.
  for (size_t k = 0; k < clipboard_data_->size(); ++k) {
    // Works on a copy, so the hand stays whole and can be pasted again.
    WholeRow row = (*clipboard_data_)[k];
    if (queue && row.size() > 2) row.resize(2);
    // A row copied from 2 and landing on 5 shifts its formulas by 3. Rows from outside the table
    // have no origin in hand_from_ and are not shifted.
    if (k < hand_from_.size()) xlsx::shift_row_formulas(row, static_cast<int>(at) - hand_from_[k], sheet);
    if (at < rows.size())
      rows[at] = std::move(row);
    else
      rows.push_back(std::move(row));
    ++at;
  }
  parent_.set_whole_rows(std::move(rows));
  // Only the row where the paste began is selected, not the whole pasted block.
  parent_.select_rows({focused}, focused);
  parent_.commit_table_change(before);
}

void CopyManager::cut_treeview(QTreeView*) {
  if (parent_.refuse_edit_while_processing()) return;
  const std::vector<int> sel = parent_.selected_rows();
  if (sel.empty()) {
    show_warning(&parent_, QStringLiteral("Warning"), QStringLiteral("No rows selected."));
    return;
  }
  const WholeRows before = parent_.whole_rows();
  parent_.undo_manager().save_state();
  // The cut rows are on the system clipboard before they leave the table, so no later clipboard
  // change can make a paste lose them.
  put_in_hand(rows_at(before, sel), sel);
  WholeRows rows = before;
  std::vector<xlsx::RowChange> changes;
  // Removes the rows from the local copy, fills changes for the frame, and returns the row to make
  // current afterwards.
  const int current = remove_table_rows(rows, sel, parent_.get_sheetname().toStdString(), &changes);
  parent_.set_whole_rows(std::move(rows));
  parent_.note_row_changes(changes);
  parent_.select_rows({current}, current);
  parent_.treeview()->setFocus();
  parent_.commit_table_change(before);
}

void CopyManager::select_all_treeview(QTreeView* table) { table->selectAll(); }

// Returns true once at least one action was carried out here; false leaves the key to the widget.
bool CopyManager::handle_keypress(QObject* widget, QKeyEvent* event) {
#ifdef __APPLE__
  const KeyPlatform platform = KeyPlatform::MacOS;
#else
  const KeyPlatform platform = KeyPlatform::Other;
#endif
  KeyPress key;
  key.mac_keycode = static_cast<int>(event->nativeVirtualKey());
  key.character = event->text().toStdString();
  // Qt reports Command as Control on macOS.
  key.command = platform == KeyPlatform::MacOS && (event->modifiers() & Qt::ControlModifier);
  // On macOS the physical Control key arrives as Qt's Meta modifier.
  key.control = platform == KeyPlatform::MacOS ? bool(event->modifiers() & Qt::MetaModifier)
                                               : bool(event->modifiers() & Qt::ControlModifier);
  key.shift = event->modifiers() & Qt::ShiftModifier;
  // Under Control the event's text is a control code: the rules see the key's letter instead.
  if (key.control && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
    // Control+C has Key_C two past Key_A, which gives 'c', or 'C' with Shift.
    const char letter = static_cast<char>('a' + (event->key() - Qt::Key_A));
    key.character = std::string(1, key.shift ? static_cast<char>(letter - 'a' + 'A') : letter);
  }
  auto* table = qobject_cast<QTreeView*>(widget);
  bool handled = false;
  for (KeyAction action : copy_manager_actions(platform, key, table != nullptr)) {
    switch (action) {
      case KeyAction::CleanPaste: {
        const QString text = QApplication::clipboard()->text();
        // A clipboard without text, such as an image, is left alone, as setText would replace it.
        // This action does not set handled, so the widget's own paste still follows and takes the
        // tidied text.
        if (!text.isEmpty())
          QApplication::clipboard()->setText(QString::fromStdString(clean_pasted_text(text.toStdString())));
        break;
      }
      case KeyAction::TableCopy:
        copy_treeview(table);
        handled = true;
        break;
      case KeyAction::TablePaste:
        paste_treeview(table);
        handled = true;
        break;
      case KeyAction::TableCut:
        cut_treeview(table);
        handled = true;
        break;
      case KeyAction::TableSelectAll:
        select_all_treeview(table);
        handled = true;
        break;
      case KeyAction::TableUndo:
        parent_.undo_manager().undo();
        handled = true;
        break;
      case KeyAction::TableRedo:
        parent_.undo_manager().redo();
        handled = true;
        break;
      case KeyAction::WidgetRedo:
        if (auto* line = qobject_cast<QLineEdit*>(widget))
          line->redo();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
          plain->redo();
        else if (auto* rich = qobject_cast<QTextEdit*>(widget))
          rich->redo();
        // Set even when the widget is none of the three editors, so the key goes no further.
        handled = true;
        break;
      default:
        break;  // the widget's own bindings act on the rest
    }
  }
  return handled;
}

}  // namespace kestrin
