/*
 * Turns rows of cells into tab-separated text and back, and maps a key press to a list of actions
 * without carrying any of them out. Both encoders quote through one helper, and decode_rows undoes
 * that quoting with a one-pass state machine over the bytes. The key rules and the text cleaning
 * keep no state between calls; the caller runs the returned actions in the order they stand.
 */
#include "shell/core/row_clipboard.hpp"

namespace kestrin {
namespace {
// Doubles the quotes inside the cell, so a"b goes out as "a""b" and the decoder can tell a quote
// in the text from the closing one.
std::string quoted(const std::string& cell) {
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
}  // namespace

std::string encode_rows_mac(const ClipboardRows& rows) {
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) out += '\n';
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (c) out += '\t';
      out += quoted(rows[r][c]);
    }
  }
  return out;
}

std::string encode_rows_spreadsheet(const ClipboardRows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) out += '\t';
      const std::string& cell = row[c];
      out += cell.find_first_of("\t\"\r\n") == std::string::npos ? cell : quoted(cell);
    }
    out += "\r\n";
  }
  return out;
}

std::optional<ClipboardRows> decode_rows(const std::string& text) {
  ClipboardRows rows;
  std::vector<std::string> row;
  std::string cell;
  bool in_quotes = false, cell_started = false, row_has_cells = false;
  auto end_cell = [&] {
    row.push_back(std::move(cell));
    // A moved-from string has an unspecified value, so it is cleared before the next cell is built
    // in it.
    cell.clear();
    cell_started = false;
    row_has_cells = true;
  };
  auto end_row = [&] {
    // Closes the last cell of the row, which no tab ended. After "a", tab, line feed,
    // row_has_cells is set and the row gets a second, empty cell; an empty line has neither flag
    // set and stays without cells.
    if (cell_started || row_has_cells) end_cell();
    rows.push_back(std::move(row));
    row.clear();
    row_has_cells = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          // cell_started stays true after the closing quote, so "" counts as a cell, and text that
          // follows up to the next tab joins the same cell.
          in_quotes = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    switch (c) {
      case '"':
        if (!cell_started) {
          in_quotes = true;
          cell_started = true;
        } else {
          cell += c;  // a quote inside a bare cell stands for itself
        }
        break;
      case '\t':
        end_cell();
        row_has_cells = true;
        break;
      case '\r':
        if (i + 1 >= text.size() || text[i + 1] != '\n') return std::nullopt;
        ++i;
        end_row();
        break;
      case '\n':
        end_row();
        break;
      default:
        cell += c;
        cell_started = true;
        break;
    }
  }
  // The text ended inside a quoted cell, so it is refused whole instead of returning a partial
  // table.
  if (in_quotes) return std::nullopt;
  // Only a last line without a line break still has something pending here.
  if (cell_started || row_has_cells) end_row();
  return rows;
}

std::vector<KeyAction> copy_manager_actions(KeyPlatform platform, const KeyPress& key, bool in_table) {
  enum { A = 0, Z = 6, X = 7, C = 8, V = 9 };
  // On other platforms cmd is false, which leaves just the Control+Shift rule for text fields able
  // to return an action.
  const bool cmd = platform == KeyPlatform::MacOS && key.command;
  std::vector<KeyAction> out;
  // Rules 1-3 act on any widget; a table has no copy action of its own, so rule 1 is for fields.
  if (cmd && key.mac_keycode == C) {
    if (!in_table) return {KeyAction::WidgetCopy};
  } else if (cmd && key.character == "v") {
    // In a table this falls through to the table rules and gives TablePaste alone, without the
    // cleaning. A V key that yields "ㅍ" takes the next branch and gives CleanPaste, then
    // TablePaste.
    if (!in_table) return {};
  } else if (cmd && key.mac_keycode == V) {
    out.push_back(KeyAction::CleanPaste);
    if (!in_table) return out;
  }
  if (in_table) {
    if (!cmd) return out;
    if (key.mac_keycode == C)
      out.push_back(KeyAction::TableCopy);
    else if (key.mac_keycode == V)
      out.push_back(KeyAction::TablePaste);
    else if (key.mac_keycode == X)
      out.push_back(KeyAction::TableCut);
    else if (key.mac_keycode == A)
      out.push_back(KeyAction::TableSelectAll);
    else if (key.character == "z" || key.character == "Z") {
      // the window's own undo and redo bindings act
    } else if (key.mac_keycode == Z)
      out.push_back(key.shift ? KeyAction::TableRedo : KeyAction::TableUndo);
    return out;
  }
  // Rules 4-9 for text fields.
  if (cmd && key.mac_keycode == A) return {KeyAction::WidgetSelectAll};
  if (cmd && key.mac_keycode == X) return {KeyAction::WidgetCut};
  if (key.control && key.shift && key.character == "Z") return {KeyAction::WidgetRedo};
  if (cmd && key.character == "z") return {};
  // Reached with a character other than "z": Command+Shift with "Z" gives redo here, while plain
  // Command with "z" has already returned no action.
  if (cmd && key.mac_keycode == Z) return {key.shift ? KeyAction::WidgetRedo : KeyAction::WidgetUndo};
  return {};
}

std::string clean_pasted_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += '\n';
      // With the loop's own step this passes all three bytes of the separator.
      i += 2;
      continue;
    }
    if (text[i] == '\f') continue;
    out += text[i];
  }
  return out;
}

}  // namespace kestrin
