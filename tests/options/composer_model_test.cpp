// The composer's rules without its window: rows, difficulty menus, bulk changes, presets and the
// checks of 출제시작.
#include <gtest/gtest.h>

#include "options/mocktest_composer.hpp"
#include "test_support.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::options {
namespace {

// These tests drive ComposerModel without a window. with_rows builds a model over a list of queue
// ids and adds rows one at a time; a test then changes rows by index and reads back rows(),
// start_warning() or the selected lists. Indexes count from 0, while the warnings number rows from
// 1. Each test builds its own models, so the tests share no rows.
ComposerModel with_rows(std::vector<std::string> ids, int count) {
  ComposerModel m(std::move(ids));
  for (int i = 0; i < count; ++i) m.add_row();
  return m;
}

TEST(ComposerQueue, IdsOfColumnAInSheetOrder) {
  test::TempDir dir;
  const auto book = dir / "b.xlsx";
  // The id alone decides whether a sheet row counts: " 1 " is trimmed, the number 7 becomes text,
  // the blank id and the placeholder are dropped, and x stays although its passage is empty.
  test::make_workbook(book, nlohmann::ordered_json{
                                {"대기열", {{" 1 ", "a"}, {"", ""}, {7, "b"}, {"지문을 선택하세요", "c"}, {"x", ""}}}});
  EXPECT_EQ(load_waiting_list_items(book), (std::vector<std::string>{"1", "7", "x"}));
  EXPECT_TRUE(load_waiting_list_items({}).empty());
  EXPECT_TRUE(load_waiting_list_items(dir / "missing.xlsx").empty());
}

TEST(ComposerRows, NewRowsTakeQueueIdsAndCopyTheRowAbove) {
  ComposerModel m = with_rows({"1", "2", "3", "4", "5"}, 7);
  EXPECT_EQ(m.rows()[0].passage, "1");
  EXPECT_EQ(m.rows()[4].passage, "5");
  // Five ids serve indexes 0 to 4, so the sixth row finds none left and holds the placeholder,
  // which start_warning() then reports as rows 6 and 7.
  EXPECT_EQ(m.rows()[5].passage, kChoosePassage);
  EXPECT_EQ(m.rows()[0].type, "어휘3단계");
  EXPECT_EQ(m.start_warning().value_or(""), "6, 7번 문제의 지문이 선택되지 않았습니다.");
  m.set_type(6, "빈칸추론");
  m.set_level(6, "Hard");
  m.add_row();
  // Index 5 still has the default type, so these values can only come from index 6, the row
  // directly above.
  EXPECT_EQ(m.rows()[7].type, "빈칸추론");
  EXPECT_EQ(m.rows()[7].level, "Hard");
}

TEST(ComposerRows, TypeChangesDropHardWhereTheTypeHasNone) {
  ComposerModel m = with_rows({"1"}, 1);
  m.set_type(0, "추론불가");
  m.set_level(0, "Hard");
  EXPECT_EQ(m.rows()[0].level, "Hard");
  m.set_type(0, "삽입");
  EXPECT_EQ(m.rows()[0].level, "Normal");
  EXPECT_FALSE(m.rows()[0].hard_offered());
  // A level the type does not offer is ignored, and returning to a type with Hard does not bring
  // the earlier Hard back.
  m.set_level(0, "Hard");
  EXPECT_EQ(m.rows()[0].level, "Normal");
  m.set_type(0, "추론불가");
  EXPECT_EQ(m.rows()[0].level, "Normal");
  EXPECT_TRUE(m.rows()[0].hard_offered());
}

TEST(ComposerStart, ChecksInOrderAndTheHandOver) {
  EXPECT_EQ(with_rows({}, 0).start_warning().value_or(""),
            "지문이 없습니다. '+' 버튼을 클릭하여 지문을 1개 이상 추가하세요");
  ComposerModel m = with_rows({"1", "2", "3", "4", "5"}, 5);
  for (int i = 0; i < 5; ++i) m.set_type(i, "빈칸추론");
  // Index 4 now equals index 1 in passage, type and level, hence "2번과 5번". Changing the level
  // alone is enough to lift the warning, so one passage may be used twice.
  m.set_passage(4, "2");
  EXPECT_EQ(m.start_warning().value_or(""),
            "2번과 5번의 지문, 유형, 난이도가 동일합니다. 같은 지문에 같은 유형과 난이도로 중복 출제할 수 없습니다.");
  m.set_level(4, "Hard");
  EXPECT_FALSE(m.start_warning());
  EXPECT_EQ(m.selected_waiting(), (std::vector<std::string>{"1", "2", "3", "4", "2"}));
  EXPECT_EQ(m.selected_types()[4], "빈칸추론_Hard");
  EXPECT_EQ(m.rows()[4].key(), "2 // 빈칸추론_Hard");
}

TEST(ComposerBulk, AllHardAndDeletion) {
  ComposerModel m = with_rows({"1", "2", "3", "4"}, 4);
  m.set_type(0, "빈칸추론");
  m.set_type(1, "순서");
  m.set_type(2, "영작1");
  m.set_all_hard();
  EXPECT_EQ(m.rows()[0].level, "Hard");
  // 순서 offers no Hard, so the bulk change leaves this row at Normal.
  EXPECT_EQ(m.rows()[1].level, "Normal");
  EXPECT_EQ(m.rows()[2].level, "Hard");
  m.delete_row(1);
  ASSERT_EQ(m.row_count(), 3);
  EXPECT_EQ(m.rows()[1].passage, "3");
  std::mt19937 rng(4);
  ASSERT_TRUE(m.randomize_types(rng));
  // These checks hold for whichever types are drawn, so they do not depend on the sequence the
  // seed gives.
  for (const auto& r : m.rows()) {
    EXPECT_TRUE(list_contains(실모rows(), r.type));
    if (!r.hard_offered()) {
      EXPECT_EQ(r.level, "Normal");
    }
  }
  ComposerModel empty({"1"}, {}, {});
  empty.add_row();
  EXPECT_FALSE(empty.randomize_types(rng));
}

TEST(ComposerPresets, AppliedToMoreAndFewerRowsAndUnknownTypes) {
  ComposerModel three = with_rows({"1", "2", "3"}, 3);
  three.set_type(0, "빈칸추론");
  three.set_level(0, "Hard");
  three.set_type(1, "순서");
  three.set_type(2, "요약");
  const ojson record = three.preset_record();
  // The text comparison also fixes the key order. The two lists run parallel by row, and passages
  // are not stored.
  EXPECT_EQ(record.dump(), R"({"types":["빈칸추론","순서","요약"],"hardness":["Hard","Normal","Normal"]})");

  ComposerModel five = with_rows({"a", "b", "c", "d", "e"}, 5);
  // Set beforehand to show that rows past the preset's three entries are reset to the default
  // type, not left as they were.
  five.set_type(3, "추론");
  five.apply_preset(record);
  EXPECT_EQ(five.rows()[0].type + five.rows()[0].level, "빈칸추론Hard");
  EXPECT_EQ(five.rows()[2].type, "요약");
  EXPECT_EQ(five.rows()[3].type + five.rows()[3].level, "어휘3단계Normal");
  EXPECT_EQ(five.rows()[4].type, "어휘3단계");
  EXPECT_EQ(five.rows()[0].passage, "a");  // passages stay

  ComposerModel two = with_rows({"a", "b"}, 2);
  // The third entry has no row to go to and is dropped; applying a preset never adds rows here.
  two.apply_preset(record);
  EXPECT_EQ(two.row_count(), 2);
  EXPECT_EQ(two.rows()[1].type, "순서");

  ComposerModel odd = with_rows({"a", "b"}, 2);
  odd.apply_preset(ojson{{"types", {"없는유형", "순서"}}, {"hardness", {"Hard", "Hard"}}});
  EXPECT_EQ(odd.rows()[0].type + odd.rows()[0].level, "어휘3단계Normal");
  EXPECT_EQ(odd.rows()[1].level, "Normal");          // 순서 offers no Hard
  odd.apply_preset(ojson{{"types", {"빈칸추론"}}});  // no hardness list
  EXPECT_EQ(odd.rows()[0].type + odd.rows()[0].level, "빈칸추론Normal");
  // A value that is not an object does not throw; it resets the row, which held 빈칸추론 just before,
  // to the default.
  odd.apply_preset(ojson("not a record"));
  EXPECT_EQ(odd.rows()[0].type, "어휘3단계");
}

TEST(ComposerOptions, EnableTable) {
  struct Case {
    const char* type;
    RowOption option;
  };
  const Case cases[] = {
      {"함축의미", RowOption::Marking}, {"빈칸추론", RowOption::Marking},  {"순서", RowOption::Marking},
      {"삽입", RowOption::Marking},     {"요약", RowOption::Marking},      {"영작1", RowOption::Marking},
      {"영작2", RowOption::Marking},    {"내용일치", RowOption::Plain},    {"추론", RowOption::Plain},
      {"추론불가", RowOption::Plain},   {"요지", RowOption::Plain},        {"동형문제", RowOption::Sample},
      {"어휘3단계", RowOption::None},   {"내용일치(한)", RowOption::None}, {"밑줄의미", RowOption::None},
      {"주제", RowOption::None},        {"제목", RowOption::None},         {"어법2단계", RowOption::None},
  };
  for (const Case& c : cases) EXPECT_EQ(row_option_for(c.type), c.option) << c.type;
  // The result is discarded: this only shows that the lookup returns for each listed type,
  // including those absent from the table above.
  for (const auto& t : 실모rows()) (void)row_option_for(t);
  // The parentheses are left out of the opener's name, while a type without them only gains the
  // suffix.
  EXPECT_EQ(option_opener_for("내용일치(한)"), "내용일치한_option");
  EXPECT_EQ(option_opener_for("순서"), "순서_option");
}

}  // namespace
}  // namespace kestrin::options
