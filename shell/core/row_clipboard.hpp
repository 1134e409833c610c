#pragma once
// Rows on the system clipboard as tab-separated text, the way spreadsheet programs write it,
// and the macOS Command-key rules of the copy manager as a pure decision.
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

using ClipboardRows = std::vector<std::vector<std::string>>;

// macOS form: every cell quoted, rows joined by "\n", no final line break.
std::string encode_rows_mac(const ClipboardRows& rows);
// Spreadsheet form: a cell is quoted only when it holds a tab, a quote, CR or LF; every row ends "\r\n".
std::string encode_rows_spreadsheet(const ClipboardRows& rows);
// Reads either form (and what spreadsheet programs put there). A trailing line break adds no row;
// an empty line is a row with no cells. nullopt for a lone CR outside quotes.
std::optional<ClipboardRows> decode_rows(const std::string& text);

// What a key press does under the copy manager's rules.
enum class KeyAction {
  None,
  WidgetCopy,
  CleanPaste,
  WidgetSelectAll,
  WidgetCut,
  WidgetUndo,
  WidgetRedo,
  TableCopy,
  TablePaste,
  TableCut,
  TableSelectAll,
  TableUndo,
  TableRedo,
};

enum class KeyPlatform { MacOS, Other };

struct KeyPress {
  int mac_keycode = -1;   // physical key as the macOS virtual key code (A 0, Z 6, X 7, C 8, V 9)
  std::string character;  // what the key produces ("v", "Z", "ㅍ", ...)
  bool command = false;
  bool shift = false;
  bool control = false;
};

// The rules in order, the first match acting. `in_table`: the event's widget is a table.
// Rules 1-3 run before the table rules; a paste key whose character is not "v" also cleans first
// (both actions are returned then: CleanPaste and then TablePaste).
std::vector<KeyAction> copy_manager_actions(KeyPlatform platform, const KeyPress& key, bool in_table);

// The cleaning of a clean paste: U+2028/U+2029 become line feeds, form feeds go.
std::string clean_pasted_text(const std::string& text);

}  // namespace kestrin
