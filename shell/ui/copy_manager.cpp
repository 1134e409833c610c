#include "shell/ui/copy_manager.hpp"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

CopyManager::CopyManager(MainFrame& parent_window) : parent_(parent_window) { parent_.installEventFilter(this); }

bool CopyManager::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) return handle_keypress(watched, static_cast<QKeyEvent*>(event));
  return QObject::eventFilter(watched, event);
}

void CopyManager::write_system_clipboard(const ClipboardRows& rows) {
#ifdef __APPLE__
  const std::string text = encode_rows_mac(rows);
#else
  const std::string text = encode_rows_spreadsheet(rows);
#endif
  QApplication::clipboard()->setText(QString::fromStdString(text));
  last_system_clipboard_ = text;
}

void CopyManager::update_clipboard() {
  const std::string text = QApplication::clipboard()->text().toStdString();
  if (last_system_clipboard_ && text == *last_system_clipboard_) return;
  last_system_clipboard_ = text;
  clipboard_data_.reset();
  if (auto rows = decode_rows(text); rows && !rows->empty()) clipboard_data_ = std::move(*rows);
}

void CopyManager::copy_treeview(QTreeWidget*) {
  const std::vector<int> sel = parent_.selected_rows();
  if (sel.empty()) {
    show_warning(&parent_, QStringLiteral("Warning"), QStringLiteral("No rows selected."));
    return;
  }
  const QuestionRows rows = parent_.table_rows();
  ClipboardRows data;
  for (int r : sel) data.emplace_back(rows[static_cast<size_t>(r)].begin(), rows[static_cast<size_t>(r)].end());
  clipboard_data_ = data;
  write_system_clipboard(data);
}

void CopyManager::paste_treeview(QTreeWidget*) {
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
  const QuestionRows before = parent_.table_rows();
  parent_.undo_manager().save_state();
  QuestionRows rows = before;
  const bool queue = parent_.get_sheetname() == QString::fromUtf8(kQueueSheetName);
  size_t at = static_cast<size_t>(focused);
  for (const auto& in_hand : *clipboard_data_) {
    QuestionRow row{};
    const size_t cells = std::min<size_t>(in_hand.size(), queue ? 2 : 5);
    for (size_t c = 0; c < cells; ++c) row[c] = in_hand[c];
    if (at < rows.size()) rows[at] = row;
    else rows.push_back(row);
    ++at;
  }
  parent_.set_table_rows(rows);
  parent_.select_rows({focused}, focused);
  parent_.commit_table_change(before);
}

void CopyManager::cut_treeview(QTreeWidget*) {
  if (parent_.refuse_edit_while_processing()) return;
  const std::vector<int> sel = parent_.selected_rows();
  if (sel.empty()) {
    show_warning(&parent_, QStringLiteral("Warning"), QStringLiteral("No rows selected."));
    return;
  }
  const QuestionRows before = parent_.table_rows();
  parent_.undo_manager().save_state();
  ClipboardRows data;
  for (int r : sel) data.emplace_back(before[static_cast<size_t>(r)].begin(), before[static_cast<size_t>(r)].end());
  // The cut rows are on the system clipboard before they leave the table, so no later clipboard
  // change can make a paste lose them.
  clipboard_data_ = data;
  write_system_clipboard(data);
  QuestionRows rows = before;
  int current = 0;
  if (sel.size() == rows.size()) {
    rows.assign(1, QuestionRow{});
  } else {
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) rows.erase(rows.begin() + *it);
    current = std::min(sel.back(), static_cast<int>(rows.size()) - 1);
  }
  parent_.set_table_rows(rows);
  parent_.select_rows({current}, current);
  parent_.treeview()->setFocus();
  parent_.commit_table_change(before);
}

void CopyManager::select_all_treeview(QTreeWidget* table) { table->selectAll(); }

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
  key.control = platform == KeyPlatform::MacOS ? bool(event->modifiers() & Qt::MetaModifier)
                                               : bool(event->modifiers() & Qt::ControlModifier);
  key.shift = event->modifiers() & Qt::ShiftModifier;
  auto* table = qobject_cast<QTreeWidget*>(widget);
  bool handled = false;
  for (KeyAction action : copy_manager_actions(platform, key, table != nullptr)) {
    switch (action) {
      case KeyAction::CleanPaste: {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty())
          QApplication::clipboard()->setText(QString::fromStdString(clean_pasted_text(text.toStdString())));
        break;
      }
      case KeyAction::TableCopy: copy_treeview(table); handled = true; break;
      case KeyAction::TablePaste: paste_treeview(table); handled = true; break;
      case KeyAction::TableCut: cut_treeview(table); handled = true; break;
      case KeyAction::TableSelectAll: select_all_treeview(table); handled = true; break;
      case KeyAction::TableUndo: parent_.undo_manager().undo(); handled = true; break;
      case KeyAction::TableRedo: parent_.undo_manager().redo(); handled = true; break;
      case KeyAction::WidgetRedo:
        if (auto* line = qobject_cast<QLineEdit*>(widget)) line->redo();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) plain->redo();
        else if (auto* rich = qobject_cast<QTextEdit*>(widget)) rich->redo();
        handled = true;
        break;
      default:
        break;  // the widget's own bindings act on the rest
    }
  }
  return handled;
}

}  // namespace kestrin
