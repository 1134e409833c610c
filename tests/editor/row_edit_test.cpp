// The save decision, the row and type walks, and the view settings files.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "editor/row_edit.hpp"
#include "editor/view_settings.hpp"
#include "test_support.hpp"

using namespace kestrin::editor;
using kestrin::test::TempDir;

namespace {

// Calls the editor's save, navigation and view settings logic directly, with literal rows, sheet
// names and JSON texts as input. A save takes two steps: changed_cells compares the loaded row
// with the entered one and gives an optional text per cell, and applied_to lays those texts over a
// row. Row moves reach row_target singly or gathered in a QueuedRowMove, and both forms answer
// with a row, an info text and an error text. walk_types sees sheets only as a list of names and a
// callback, so a test can record what it asks. The settings tests that touch files use their own
// TempDir.
TEST(ChangedCells, WritesOnlyCellsWhoseTextChanged) {
  const RowTexts loaded = {"12", "passage ", "Q", "", "=SUM(A1:A2)"};
  // The loaded "passage " and the entered "passage" differ only by a trailing blank, and that must
  // count as no edit; an exact comparison would write a cell nobody changed.
  EXPECT_FALSE(changed_cells(loaded, {"12", "passage", "Q", "", "=SUM(A1:A2)"}).any());
  const CellChanges ch = changed_cells(loaded, {"12", "passage", "Q", "", "new explanation  "});
  ASSERT_TRUE(ch.any());
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(ch.cells[i].has_value()) << i;
  EXPECT_EQ(ch.cells[4], "new explanation");
  // Only index 4 holds a value, so the formula there is replaced while index 1 passes through from
  // the row given here, trailing blank included.
  const RowTexts applied = ch.applied_to({"12", "passage ", "Q", "", "=SUM(A1:A2)"});
  EXPECT_EQ(applied[1], "passage ");  // untouched cells keep their exact text
  EXPECT_EQ(applied[4], "new explanation");
}

TEST(ContentSnapshot, JoinsFieldsWithBlanksAndStrips) {
  // Six fields joined by blanks give "a b", a newline and four more blanks; stripping the result,
  // newline included, leaves "a b".
  EXPECT_EQ(content_snapshot({"a", "b\n", "", "", "", ""}), "a b");
  EXPECT_EQ(content_snapshot({"", "", "", "", "", ""}), "");
  // An empty field still adds its separator, so "a  b" with two blanks differs from "a b".
  // Skipping empty fields would hide a text that moved from one field to the next.
  EXPECT_NE(content_snapshot({"a", "b", "", "", "", ""}), content_snapshot({"a", "", "b", "", "", ""}));
}

// Rows count from zero: with 30 rows, Next from 29 has nowhere to go and gives row -1 with an info
// text, while a selection of -1 or 31 lies outside the sheet and gives the error. First and Last
// on an empty sheet answer with the end message although nothing is selected.
TEST(RowTarget, MovesAndEnds) {
  struct Case {
    RowMove move;
    int selected, count, row;
    const char* info;
    const char* error;
  } cases[] = {
      {RowMove::Next, 2, 30, 3, "", ""},
      {RowMove::Next, 29, 30, -1, "마지막 지문입니다.", ""},
      {RowMove::Previous, 0, 30, -1, "첫 번째 지문입니다.", ""},
      {RowMove::Previous, 5, 30, 4, "", ""},
      {RowMove::First, 5, 30, 0, "", ""},
      {RowMove::Last, 5, 30, 29, "", ""},
      {RowMove::First, -1, 0, -1, "첫 번째 지문입니다.", ""},
      {RowMove::Last, -1, 0, -1, "마지막 지문입니다.", ""},
      {RowMove::Next, -1, 30, -1, "", "No row selected."},
      {RowMove::Previous, 31, 30, -1, "", "No row selected."},
  };
  for (const auto& c : cases) {
    const RowTarget t = row_target(c.move, c.selected, c.count);
    EXPECT_EQ(t.row, c.row) << c.selected;
    EXPECT_EQ(t.info, c.info) << c.selected;
    EXPECT_EQ(t.error, c.error) << c.selected;
  }
}

// The result is that of playing the presses in turn: {U, L, U, U} from 9 goes 8, 29, 28, 27.
// Ending on the starting row gives -1, as {D, U} from 4 does, so the editor has nothing to load; a
// lone First on row 0 still gives 0, as the single move would.
TEST(RowTarget, QueuedPressesAddUpToOneMoveAndStopAtTheEnds) {
  using P = std::vector<RowMove>;
  const RowMove U = RowMove::Previous, D = RowMove::Next, F = RowMove::First, L = RowMove::Last;
  struct Case {
    P presses;
    int selected, count, row;  // row -1: the editor stays on its row
    const char* info;
    const char* error;
  } cases[] = {
      {P(20, D), 2, 30, 22, "", ""},
      {P(20, U), 25, 30, 5, "", ""},
      {P(20, U), 5, 30, 0, "첫 번째 지문입니다.", ""},   // the presses ran past the first row
      {P(20, D), 20, 30, 29, "마지막 지문입니다.", ""},  // and past the last
      {P(3, U), 0, 30, -1, "첫 번째 지문입니다.", ""},   // already there: stays, one Info
      {{D, D, U}, 4, 30, 5, "", ""},
      {{D, U}, 4, 30, -1, "", ""},  // back where it was
      {{D, D, F, D}, 9, 30, 1, "", ""},
      {{U, L, U, U}, 9, 30, 27, "", ""},
      {{L, D}, 9, 30, 29, "마지막 지문입니다.", ""},
      {P(2, D), -1, 30, -1, "", "No row selected."},
      {{F, F}, 0, 0, -1, "첫 번째 지문입니다.", ""},
      {{D}, 29, 30, -1, "마지막 지문입니다.", ""},  // one press: the single move's own answer
      {{F}, 0, 30, 0, "", ""},
  };
  for (const auto& c : cases) {
    QueuedRowMove queued;
    // The order of adding matters because First and Last discard the steps before them: {D, D, F,
    // D} from 9 ends on 1, but {F, D, D, D} would end on 3.
    for (RowMove m : c.presses) queued.add(m);
    const RowTarget t = row_target(queued, c.selected, c.count);
    const std::string at = std::to_string(c.presses.size()) + " presses from " + std::to_string(c.selected);
    EXPECT_EQ(t.row, c.row) << at;
    EXPECT_EQ(t.info, c.info) << at;
    EXPECT_EQ(t.error, c.error) << at;
  }
}

// Next and Previous leave out the start sheet: from 빈칸추론_Normal, Next asks 순서_Normal, which
// misses, then 주제_Normal, which holds the id, and stops. First and Last scan inwards from the ends
// of the list instead. The end message belongs to a Next or Previous that runs out, even when
// there was no sheet left to ask.
TEST(WalkTypes, StopsAtTheFirstSheetHoldingTheIdWithoutWrapping) {
  const std::vector<std::string> sheets = {"대기열", "빈칸추론_Normal", "순서_Normal", "주제_Normal",
                                           "실전모의고사 1회"};
  const std::set<std::string> holding = {"대기열", "빈칸추론_Normal", "주제_Normal"};
  struct Case {
    const char* start;
    TypeMove move;
    std::vector<std::string> tried;
    const char* found;  // "" none
    bool end_message;
  } cases[] = {
      {"빈칸추론_Normal", TypeMove::Next, {"순서_Normal", "주제_Normal"}, "주제_Normal", false},
      {"빈칸추론_Normal", TypeMove::Previous, {"대기열"}, "대기열", false},
      {"주제_Normal", TypeMove::Next, {"실전모의고사 1회"}, "", true},
      {"실전모의고사 1회", TypeMove::Next, {}, "", true},
      {"대기열", TypeMove::Previous, {}, "", true},
      {"주제_Normal", TypeMove::First, {"대기열"}, "대기열", false},
      {"빈칸추론_Normal", TypeMove::Last, {"실전모의고사 1회", "주제_Normal"}, "주제_Normal", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tried;
    const TypeWalk w = walk_types(sheets, c.start, c.move, [&](const std::string& s) {
      // Recorded before the answer is given, so the sheet that ends the walk is in the list too.
      tried.push_back(s);
      return holding.count(s) > 0;
    });
    EXPECT_EQ(tried, c.tried) << c.start;
    EXPECT_EQ(w.found.value_or(""), c.found) << c.start;
    EXPECT_EQ(w.end_message, c.end_message) << c.start;
  }
}

TEST(WalkTypes, AnEmptyIdScansEverythingAndAVanishedStartEnds) {
  const std::vector<std::string> sheets = {"대기열", "a", "b"};
  int tries = 0;
  // The comma operator counts the call and then yields false, so no sheet matches and the scan
  // covers all three names, the start "a" among them.
  TypeWalk w = walk_types(sheets, "a", TypeMove::First, [&](const std::string&) { return ++tries, false; });
  EXPECT_EQ(tries, 3);
  EXPECT_FALSE(w.found);
  EXPECT_FALSE(w.end_message);  // first and last scan silently
  tries = 0;
  // "gone" is not in the list, so there is no position to step from; the walk must report that
  // without asking about a single sheet.
  w = walk_types(sheets, "gone", TypeMove::Next, [&](const std::string&) { return ++tries, false; });
  EXPECT_TRUE(w.missing_start);
  EXPECT_EQ(tries, 0);
  EXPECT_EQ(type_end_message(TypeMove::Next, "7"), "지문번호 '7'가 존재하는 마지막 유형입니다.");
  EXPECT_EQ(type_end_message(TypeMove::Previous, "7"), "지문번호 '7'가 존재하는 첫 번째 유형입니다.");
}

TEST(ViewSettings, DamagedOrMissingFilesGiveTheDefaults) {
  TempDir dir;
  EXPECT_EQ(load_font_size(dir.path()), 12);
  EXPECT_EQ(load_window_size(dir.path()), (WindowSize{1250, 680}));
  // One pair per kind of damage: JSON cut off in the middle, valid JSON that is not an object, and
  // an object whose values have the wrong type.
  const std::pair<const char*, const char*> damaged[] = {
      {"{\"font_size\": ", "{\"width\": 1300"},
      {"[1, 2]", "\"big\""},
      {"{\"font_size\": \"x\"}", "{\"width\": \"wide\", \"height\": null}"},
  };
  for (const auto& [font, size] : damaged) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // load below; opening it again empties the file of the previous case.
    std::ofstream(dir / "font_size.json") << font;
    std::ofstream(dir / "window_size.json") << size;
    EXPECT_EQ(load_font_size(dir.path()), 12) << font;
    EXPECT_EQ(load_window_size(dir.path()), (WindowSize{1250, 680})) << size;
  }
  std::ofstream(dir / "window_size.json") << "{\"height\": 900}";
  EXPECT_EQ(load_window_size(dir.path()), (WindowSize{1250, 900}));  // each key its own default
}

// A font size of 400 is kept, while 401 and 0 give 12. Window sides need only be whole numbers
// that fit an int: 1300.0 and -40 pass, 1300.5 and 3000000000 do not. Fitting the size to the
// screen is left to opening_window_size.
TEST(ViewSettings, ValuesOutsideTheirRangeGiveTheDefaults) {
  TempDir dir;
  const struct {
    const char* font_file;
    int font;
    const char* size_file;
    WindowSize size;
  } cases[] = {
      {"{\"font_size\": 400}", 400, "{\"width\": 100000000, \"height\": 100000000}", {100000000, 100000000}},
      {"{\"font_size\": 401}", 12, "{\"width\": 1e300, \"height\": -1e300}", {1250, 680}},
      {"{\"font_size\": 0}", 12, "{\"width\": 3000000000, \"height\": -3000000000}", {1250, 680}},
      {"{\"font_size\": -3}", 12, "{\"width\": 18446744073709551615, \"height\": 1e19}", {1250, 680}},
      {"{\"font_size\": 1e300}", 12, "{\"width\": 1300.5, \"height\": NaN}", {1250, 680}},
      {"{\"font_size\": 14.0}", 14, "{\"width\": 1300.0, \"height\": -40}", {1300, -40}},
      {"{\"font_size\": true}", 12, "{\"width\": \"1300\", \"height\": [700]}", {1250, 680}},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "font_size.json") << c.font_file;
    std::ofstream(dir / "window_size.json") << c.size_file;
    EXPECT_EQ(load_font_size(dir.path()), c.font) << c.font_file;
    EXPECT_EQ(load_window_size(dir.path()), c.size) << c.size_file;
  }
}

// The minimum has the last word: a stored width of 2000 on a 1024 wide screen is cut to 1024, then
// raised to 1250. Applying the minimum first would leave 1024.
TEST(ViewSettings, TheWindowOpensWithinTheScreenButNeverBelowItsMinimum) {
  const struct {
    WindowSize stored, screen, want;
  } cases[] = {
      {{100000000, 100000000}, {1920, 1050}, {1920, 1050}},
      {{1400, 760}, {1920, 1050}, {1400, 760}},
      {{-40, 0}, {1920, 1050}, {1250, 680}},
      {{2000, 900}, {1024, 600}, {1250, 680}},  // a screen below the minimum: the minimum holds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opening_window_size(c.stored, c.screen), c.want) << c.stored.width << "x" << c.stored.height;
  }
}

TEST(ViewSettings, WrittenCompactlyAndReadBack) {
  TempDir dir;
  ASSERT_TRUE(save_font_size(dir.path(), 17));
  ASSERT_TRUE(save_window_size(dir.path(), {1400, 720}));
  std::ifstream f(dir / "font_size.json");
  // The empty braces make the end-of-stream iterator, so the whole file is compared and even a
  // trailing newline would fail.
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text, "{\"font_size\": 17}");
  EXPECT_EQ(load_font_size(dir.path()), 17);
  EXPECT_EQ(load_window_size(dir.path()), (WindowSize{1400, 720}));
}

}  // namespace
