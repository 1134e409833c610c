// The export window's rules: rows and levels from sheet names, the orders, the tick buttons, the
// presets and the submit's checks, with the state files they write.
#include <gtest/gtest.h>

#include "export/export_request.hpp"
#include "export/window_model.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

using kestrin::test::read_or_missing;

// The queue sheet 대기열 is in the input but lands in none of the three row lists. A name such as
// 빈칸추론_Hard adds a level to the type before the underscore, so 빈칸추론 gets one row with two levels.
TEST(WindowRows, RowsAndLevelsFromSheetNames) {
  const auto d = get_dynamic_rows_and_levels({"대기열", "주제_Hard", "빈칸추론_Normal", "실전모의고사 2회",
                                              "빈칸추론_Hard", "실전모의고사", "실전모의고사 10회", "기출문제세트2",
                                              "메모", "어법2단계", "기출문제세트", "커스텀_Normal", "기출문제세트10"});
  // DEFAULT_ROWS_ORDER decides the type order; a free sheet ("메모") gets no row.
  EXPECT_EQ(d.type_rows, (Names{"빈칸추론", "주제", "어법2단계", "커스텀"}));
  EXPECT_EQ(d.levels.get("빈칸추론"), (Names{"Normal", "Hard"}));
  EXPECT_EQ(d.levels.get("주제"), (Names{"Hard"}));
  EXPECT_TRUE(d.levels.get("어법2단계").empty()) << "a bare type name gives a row without levels";
  // The bare name first, the rest compared as text (10 before 2).
  EXPECT_EQ(d.mock_rows, (Names{"실전모의고사", "실전모의고사 10회", "실전모의고사 2회"}));
  EXPECT_EQ(d.past_rows, (Names{"기출문제세트", "기출문제세트10", "기출문제세트2"}));
  // The reset's order: by the first number, names without digits last.
  EXPECT_EQ(sort_by_first_number(d.mock_rows), (Names{"실전모의고사 2회", "실전모의고사 10회", "실전모의고사"}));
  // The kind follows from the row name alone, so two rows of the same type_rows list can differ:
  // 커스텀 is a material type, 빈칸추론 a question type.
  EXPECT_EQ(row_kind("커스텀"), RowKind::MaterialType);
  EXPECT_EQ(row_kind("빈칸추론"), RowKind::QuestionType);
  EXPECT_STREQ(row_colour(RowKind::MockTest), "#9AB09F");
}

// The groups stay in a fixed sequence, types, mock tests, past sets, however the saved order mixes
// them. In the second case 기출문제세트1 is saved first yet ends last; 어법2단계 and 빈칸추론 keep their saved
// order and the new 주제 follows them; 실전모의고사 3회 stays ahead of the new 1회.
TEST(WindowRows, InitialOrderMergesTheSavedOrderByGroup) {
  const auto d = get_dynamic_rows_and_levels({"대기열", "빈칸추론_Normal", "주제_Normal", "어법2단계_Hard",
                                              "실전모의고사 1회", "실전모의고사 3회", "기출문제세트1"});
  struct Case {
    Names saved, expected;
  } cases[] = {
      {{}, {"빈칸추론", "주제", "어법2단계", "실전모의고사 1회", "실전모의고사 3회", "기출문제세트1"}},
      // Moved rows stay; new rows follow their group's saved rows; names no longer present go.
      {{"기출문제세트1", "어법2단계", "실전모의고사 3회", "없어진유형", "빈칸추론"},
       {"어법2단계", "빈칸추론", "주제", "실전모의고사 3회", "실전모의고사 1회", "기출문제세트1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(initial_order(c.saved, d), c.expected);
}

// The box text is stripped as a whole and loses its blank lines, so x1 drops its leading spaces
// while x2, on a later line, keeps its one. Blank ids are skipped, but the others go in unchanged,
// as the trailing space of "A 2 " shows. The result ends with a line break, ready for the next
// press.
TEST(WindowRows, QueueIdsAreAppendedToTheTidiedBox) {
  struct Case {
    std::string box;
    Names ids;
    std::string expected;
  } cases[] = {
      {"", {"1", "  ", "", "A 2 "}, "1\nA 2 \n"},
      {"  x1\n\n   \n x2  \n", {"3"}, "x1\n x2\n3\n"},
      {"x1\n", {"x1"}, "x1\nx1\n"},  // pressing twice appends twice; the export drops duplicates
  };
  for (const auto& c : cases) EXPECT_EQ(append_queue_ids(c.box, c.ids), c.expected) << c.box;
}

// The order of the members matters: the preset store takes its path from dir and the model takes
// both, so dir must come first. The model works on the fixture's own store, which lets a test put
// presets into presets.map and see them through the model.
struct ModelFixture : ::testing::Test {
  TempDir dir;
  CheckboxPresetStore presets{dir / kCheckboxPresetsFileName, {}};
  ExportWindowModel model{ExportStateFiles(dir.path()), presets};
  Names sheets{"대기열", "빈칸추론_Normal", "빈칸추론_Hard", "주제_Normal", "실전모의고사 1회", "기출문제세트1"};
  // Gives "<missing>" when there is no file, which keeps a file never written apart from one
  // written empty.
  std::string file(const char* name) { return read_or_missing(dir / name); }
};

TEST_F(ModelFixture, OpeningWritesTheOrderAndDrawsBoxesWithStoredTicks) {
  ASSERT_TRUE(write_file_atomic(dir / kLastCheckboxExtStateFile, "{\"빈칸추론_Hard\": true, \"옛키\": true}"));
  model.open(sheets);
  EXPECT_EQ(model.rows(), (Names{"빈칸추론", "주제", "실전모의고사 1회", "기출문제세트1"}));
  // Read back through a second ExportStateFiles, so the rows come from the disk and not from the
  // model's memory.
  EXPECT_EQ(ExportStateFiles(dir.path()).load_last_rows_order(), model.rows());
  ASSERT_EQ(model.lines().size(), 4u);
  const auto& first = model.lines()[0];
  ASSERT_EQ(first.boxes.size(), 2u);
  EXPECT_EQ(first.boxes[1].key, "빈칸추론_Hard");
  EXPECT_EQ(first.boxes[1].column, 1);
  // A mock test has no levels: it gets a single box whose key is the row name itself, with no
  // level added.
  EXPECT_EQ(model.lines()[2].boxes[0].label, "선택");
  EXPECT_EQ(model.lines()[2].boxes[0].key, "실전모의고사 1회");
  EXPECT_TRUE(model.tick("빈칸추론_Hard"));
  EXPECT_FALSE(model.tick("빈칸추론_Normal"));
  EXPECT_FALSE(model.ticks().contains("옛키")) << "only drawn keys enter the tick map";
}

// Rows 0 and 3 are the ends, so moving them outwards changes nothing. Only the last move, row 1
// up, swaps 주제 with 빈칸추론.
TEST_F(ModelFixture, MovesKeepTicksAndStopAtTheEnds) {
  model.open(sheets);
  model.set_tick("주제_Normal", true);
  model.move_row(0, -1);  // nothing moves, but the ticks are written
  EXPECT_EQ(model.rows()[0], "빈칸추론");
  // Neither opening nor set_tick writes this file, so the text can come only from the move.
  EXPECT_NE(file(kLastCheckboxExtStateFile).find("true"), std::string::npos);
  model.move_row(3, +1);
  model.move_row(1, -1);
  EXPECT_EQ(model.rows(), (Names{"주제", "빈칸추론", "실전모의고사 1회", "기출문제세트1"}));
  EXPECT_TRUE(model.tick("주제_Normal")) << "the redraw keeps the tick";
  EXPECT_EQ(ExportStateFiles(dir.path()).load_last_rows_order(), model.rows());
}

TEST_F(ModelFixture, ResetSortsNumberedSheetsByNumberWithTheBareNameLast) {
  sheets = {"대기열", "주제_Normal", "실전모의고사", "실전모의고사 10회", "실전모의고사 2회"};
  model.open(sheets);
  EXPECT_EQ(model.rows(), (Names{"주제", "실전모의고사", "실전모의고사 10회", "실전모의고사 2회"}));
  model.reset_order();
  EXPECT_EQ(model.rows(), (Names{"주제", "실전모의고사 2회", "실전모의고사 10회", "실전모의고사"}));
}

TEST_F(ModelFixture, TickButtonsActOnTheWholeTickMap) {
  model.open(sheets);
  model.toggle_all();
  EXPECT_TRUE(std::all_of(model.ticks().begin(), model.ticks().end(), [](auto& t) { return t.second; }));
  model.toggle_all();
  EXPECT_TRUE(std::none_of(model.ticks().begin(), model.ticks().end(), [](auto& t) { return t.second; }));
  model.set_tick("빈칸추론_Hard", true);
  model.toggle_level("Hard");  // all Hard ticked: they all go off
  EXPECT_FALSE(model.tick("빈칸추론_Hard"));
  model.set_tick("빈칸추론_Normal", true);
  // 빈칸추론_Normal is on and 주제_Normal is off, so the level is not fully ticked and the press turns
  // both on. The mock test's key carries no level and stays off.
  model.toggle_level("Normal");  // one Normal unticked: all Normal on
  EXPECT_TRUE(model.tick("빈칸추론_Normal"));
  EXPECT_TRUE(model.tick("주제_Normal"));
  EXPECT_FALSE(model.tick("실전모의고사 1회"));
  EXPECT_EQ(file(kLastCheckboxExtStateFile), "<missing>") << "the buttons write no file";
}

TEST_F(ModelFixture, CheckboxPresetsAreSharedAndApplyOnlyKnownKeys) {
  presets.map.set("출제창", CheckboxPreset{{"문제_빈칸추론_Normal", true}});
  model.open(sheets);
  model.load_preset("출제창");
  EXPECT_FALSE(model.tick("빈칸추론_Normal")) << "the make-questions window's keys carry a prefix";
  EXPECT_NE(file(kLastCheckboxExtStateFile), "<missing>") << "the tick file is written anyway";
  model.set_tick("주제_Normal", true);
  EXPECT_FALSE(model.save_preset(""));
  ASSERT_TRUE(model.save_preset("내 추출"));
  EXPECT_EQ(model.preset_names(), (Names{"출제창", "내 추출"}));
  EXPECT_EQ(load_presets_from_file_추출창(presets.file), presets.map) << "the whole shared map is written";
  model.set_tick("주제_Normal", false);
  model.load_preset("내 추출");
  EXPECT_TRUE(model.tick("주제_Normal"));
  EXPECT_FALSE(model.delete_preset("없음"));
  EXPECT_TRUE(model.delete_preset("출제창"));
  EXPECT_EQ(load_presets_from_file_추출창(presets.file).keys(), (Names{"내 추출"}));
}

TEST_F(ModelFixture, RowOrderPresetsReplaceTheRowsButKeepTheirTicks) {
  model.open(sheets);
  model.set_tick("빈칸추론_Normal", true);
  ASSERT_TRUE(model.save_row_order_preset("짧은"));
  // The file is replaced by hand after the save. Getting these three rows back instead of the four
  // saved ones shows that loading reads the file again.
  ASSERT_TRUE(
      write_file_atomic(dir / kRowOrderPresetsFile, "{\"짧은\": [\"주제\", \"실전모의고사 9회\", \"없는유형\"]}"));
  ASSERT_TRUE(model.load_row_order_preset("짧은"));
  EXPECT_EQ(model.rows(), (Names{"주제", "실전모의고사 9회", "없는유형"})) << "exactly the preset's rows";
  ASSERT_EQ(model.lines().size(), 3u);
  EXPECT_EQ(model.lines()[1].boxes.size(), 1u) << "a missing mock test still shows its box";
  EXPECT_TRUE(model.lines()[2].boxes.empty()) << "a missing type shows no box";
  EXPECT_TRUE(model.tick("빈칸추론_Normal")) << "hidden rows keep their ticks";
  EXPECT_FALSE(model.load_row_order_preset("없음"));
  EXPECT_TRUE(model.delete_row_order_preset("짧은"));
  EXPECT_FALSE(model.delete_row_order_preset("짧은"));
}

// The steps have a fixed order: blank text is refused before anything is written, then the text
// file is written, then the ticks are checked. A refusal for missing ticks therefore leaves the
// new text on disk, while a refusal for blank text writes nothing.
TEST_F(ModelFixture, SubmitChecksInOrderAndWritesTheTextFirst) {
  model.open(sheets);
  using C = ExportWindowModel::SubmitCheck;
  EXPECT_EQ(model.submit("   ", false), C::NoPassageIds);
  EXPECT_EQ(file(kTextInputDataFile), "<missing>") << "nothing written";
  EXPECT_EQ(model.submit("A1\nA2", false), C::NothingTicked);
  EXPECT_EQ(file(kTextInputDataFile), "A1\nA2") << "written before the tick check";
  // Only a mock test ticked: the placeholder passes, and the text file is written empty.
  model.set_tick("실전모의고사 1회", true);
  EXPECT_EQ(model.submit(kPassageIdPlaceholder, true), C::Ok);
  EXPECT_EQ(file(kTextInputDataFile), "");
  EXPECT_NE(file(kLastCheckboxExtStateFile).find("true"), std::string::npos);
  model.close(kPassageIdPlaceholder);
  EXPECT_EQ(file(kTextInputDataFile), kPassageIdPlaceholder) << "closing keeps the box's whole text";
}

}  // namespace
}  // namespace kestrin::word_export
