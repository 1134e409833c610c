/*
 * Checks how table rows become clipboard text and back, and which actions a key press leads to.
 * Rows are written in two forms, one for spreadsheet programs and one for the Mac, and a single
 * decoder must read both. Most checks are tables of cases whose first field is printed on failure,
 * so a new rule is covered by adding a line. The system clipboard test needs a running
 * QApplication; the others call functions on plain values.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "shell/core/row_clipboard.hpp"

using namespace kestrin;

TEST(RowClipboard, BothFormsReadBackToTheCopiedCells) {
  // The cells hold what could break a tab-separated format: tabs, line breaks of both kinds,
  // quotes and empty cells, including empty ones at the end of a row.
  const ClipboardRows rows{{"7", "지문\t탭과\n줄바꿈", "\"인용\" 문제", "", "해설\r\n끝"}, {"8", "둘째", "", "", ""}};
  // Quotes go around the cells that need them, so a stays bare while d"e becomes "d""e", and the
  // row ends in CRLF. The Mac form below quotes every cell, puts a bare LF between rows and adds
  // none after the last.
  EXPECT_EQ(encode_rows_spreadsheet({{"a", "b\tc", "d\"e"}}), "a\t\"b\tc\"\t\"d\"\"e\"\r\n");
  EXPECT_EQ(encode_rows_mac({{"a", "d\"e"}, {"x"}}), "\"a\"\t\"d\"\"e\"\n\"x\"");
  EXPECT_EQ(decode_rows(encode_rows_spreadsheet(rows)), rows);
  EXPECT_EQ(decode_rows(encode_rows_mac(rows)), rows);
}

TEST(RowClipboard, ReadsWhatSpreadsheetProgramsPutThere) {
  struct Case {
    const char* what;
    std::string text;
    // No value means the text could not be read, which callers can tell apart from a readable text
    // with few or empty rows.
    std::optional<ClipboardRows> expected;
  };
  // A line break ends a row, so "a\n\nb\n" gives three rows with an empty one in the middle and
  // none after the last. A quote opens a quoted cell only at the cell's start; in 5"x it is an
  // ordinary character.
  const Case cases[] = {
      {"trailing line break adds no row", "a\tb\nc\td\n", ClipboardRows{{"a", "b"}, {"c", "d"}}},
      {"CRLF rows", "a\tb\r\nc\td\r\n", ClipboardRows{{"a", "b"}, {"c", "d"}}},
      {"quoted cell with line break", "1\t\"two\nlines\"\t3\r\n", ClipboardRows{{"1", "two\nlines", "3"}}},
      {"empty cells kept", "\t\tx\n", ClipboardRows{{"", "", "x"}}},
      {"an empty line is a row with no cells", "a\n\nb\n", ClipboardRows{{"a"}, {}, {"b"}}},
      {"quote inside a bare cell", "5\"x\ty\n", ClipboardRows{{"5\"x", "y"}}},
      {"lone CR is unreadable", "a\rb", std::nullopt},
      {"unclosed quote is unreadable", "\"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_rows(c.text), c.expected) << c.what;
}

TEST(RowClipboard, SurvivesTheRealSystemClipboard) {
  const ClipboardRows rows{{"12", "한국어 지문\t(탭)", "문제\n둘째 줄", "③", "해설"}};
  QApplication::clipboard()->setText(QString::fromStdString(encode_rows_spreadsheet(rows)));
  EXPECT_EQ(decode_rows(QApplication::clipboard()->text().toStdString()), rows);
}

// The Command-key rules as a pure function of (platform, key, modifiers).
TEST(CopyManagerKeys, RuleTable) {
  using A = KeyAction;
  // Key code and character are set separately because the character changes with the keyboard
  // layout while the code stays: code 9 comes with "v" or with "ㅍ".
  auto cmd = [](int code, const char* ch, bool shift = false) {
    KeyPress k;
    k.mac_keycode = code;
    k.character = ch;
    k.command = true;
    k.shift = shift;
    return k;
  };
  KeyPress ctrl_shift_z;
  ctrl_shift_z.character = "Z";
  ctrl_shift_z.control = true;
  ctrl_shift_z.shift = true;
  struct Case {
    const char* what;
    KeyPlatform platform;
    KeyPress key;
    bool in_table;
    std::vector<A> expected;
  };
  // The expected actions are in order: under another layout, a table paste must clean the text
  // before the rows are read from it. An empty list means the key is left to the field or window,
  // which handles it under the Latin layout; acting here too would do it twice.
  const Case cases[] = {
      {"field copy", KeyPlatform::MacOS, cmd(8, "c"), false, {A::WidgetCopy}},
      {"field paste of 'v' is the field's own", KeyPlatform::MacOS, cmd(9, "v"), false, {}},
      {"field paste under another layout cleans", KeyPlatform::MacOS, cmd(9, "ㅍ"), false, {A::CleanPaste}},
      {"field select all", KeyPlatform::MacOS, cmd(0, "a"), false, {A::WidgetSelectAll}},
      {"field cut", KeyPlatform::MacOS, cmd(7, "x"), false, {A::WidgetCut}},
      {"field 'z' is the window's binding", KeyPlatform::MacOS, cmd(6, "z"), false, {}},
      {"field undo under another layout", KeyPlatform::MacOS, cmd(6, "ㅋ"), false, {A::WidgetUndo}},
      {"field redo under another layout", KeyPlatform::MacOS, cmd(6, "ㅋ", true), false, {A::WidgetRedo}},
      {"Control-Shift-Z redoes everywhere", KeyPlatform::Other, ctrl_shift_z, false, {A::WidgetRedo}},
      {"table copy", KeyPlatform::MacOS, cmd(8, "c"), true, {A::TableCopy}},
      {"table paste", KeyPlatform::MacOS, cmd(9, "v"), true, {A::TablePaste}},
      {"table paste cleans first under another layout",
       KeyPlatform::MacOS,
       cmd(9, "ㅍ"),
       true,
       {A::CleanPaste, A::TablePaste}},
      {"table cut", KeyPlatform::MacOS, cmd(7, "x"), true, {A::TableCut}},
      {"table select all", KeyPlatform::MacOS, cmd(0, "a"), true, {A::TableSelectAll}},
      {"table 'z' left to the window", KeyPlatform::MacOS, cmd(6, "z"), true, {}},
      {"table 'Z' left to the window", KeyPlatform::MacOS, cmd(6, "Z", true), true, {}},
      {"table undo under another layout", KeyPlatform::MacOS, cmd(6, "ㅋ"), true, {A::TableUndo}},
      {"table redo under another layout", KeyPlatform::MacOS, cmd(6, "ㅋ", true), true, {A::TableRedo}},
      {"Command rules do nothing elsewhere", KeyPlatform::Other, cmd(8, "c"), true, {}},
      {"nor in fields", KeyPlatform::Other, cmd(9, "ㅍ"), false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_manager_actions(c.platform, c.key, c.in_table), c.expected) << c.what;
  // Both Unicode separators turn into ordinary line breaks, while the form feed is dropped, so c
  // and d join up.
  EXPECT_EQ(clean_pasted_text("a\u2028b\u2029c\fd"), "a\nb\ncd");
}
