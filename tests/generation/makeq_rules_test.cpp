// The make-questions window's rules without widgets: its key maps, the select-all buttons, the
// groups, the mock-test counts with their key check, cap, sum and random fill.
#include <gtest/gtest.h>

#include <random>

#include "generation/selection/selection_model.hpp"
#include "generation/selection/selection_text.hpp"
#include "test_support.hpp"

using namespace kestrin;
using kestrin::test::TempDir;

namespace {

// Gives each test a fresh model that has already been opened on three stubbed queue ids. As dir
// comes first, it outlives the stores and the model when the members are destroyed in reverse
// order.
struct RulesRig {
  TempDir dir;
  CheckboxPresetStore presets{dir / "checkbox_presets.json", {}};
  MocktestPresetStore mock_presets{dir / "presets_mocktest.json", {}};
  MakeQuestionsModel model{dir.path(), presets, mock_presets};
  RulesRig() {
    // Has to be in place before open, so that a queue read during opening gets these ids.
    model.read_queue_ids = [](const std::filesystem::path&) {
      return QueueIdsRead{QueueIdsRead::Status::Ok, "1\n2\n3\n", {}};
    };
    model.open(std::string("/books/unit.xlsx"));
  }
  // Replaces the mock-test box with n non-blank lines, m1 to mn, marked as real text and not
  // placeholder. passage_count then gives n, which is the limit set_total caps against.
  void set_mock_passages(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "m" + std::to_string(i) + "\n";
    model.box(SelectionTab::MockTest) = PassageBox{text, false};
  }
};

// Keeps the map's own order, so the tests can compare the result with a plain list and check order
// along with content.
std::vector<std::string> ticked(const TickMap& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m)
    if (v) out.push_back(k);
  return out;
}

}  // namespace

// Fixes the size and order of the key lists that the tick and count maps are built on. Of the 39
// question keys 14 are Hard, which leaves the 25 Normal ones that the select-all test counts.
TEST(MakeqKeys, TheFourMapsHoldTheirKeysInRunOrder) {
  const auto q = question_tick_keys();
  ASSERT_EQ(q.size(), 39u);
  EXPECT_EQ(std::vector<std::string>(q.begin(), q.begin() + 4),
            (std::vector<std::string>{"어휘1단계_Normal", "어휘1단계_Hard", "어휘2단계_Normal", "어휘2단계_Hard"}));
  // Not every type has both levels: 밑줄의미 exists as Normal only.
  EXPECT_NE(std::find(q.begin(), q.end(), "밑줄의미_Normal"), q.end());
  EXPECT_EQ(std::find(q.begin(), q.end(), "밑줄의미_Hard"), q.end());
  EXPECT_EQ(q.back(), "동형문제_Normal");
  int hard = 0;
  for (const auto& k : q) hard += key_level(k) == "Hard";
  EXPECT_EQ(hard, 14);

  const auto m = material_tick_keys();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[6], "커스텀_Normal");
  EXPECT_EQ(m[7], "음성파일_Normal");

  EXPECT_EQ(mocktest_hard_keys(), (std::vector<std::string>{"내용일치(한)_Hard", "내용일치_Hard", "빈칸추론_Hard",
                                                            "추론_Hard", "추론불가_Hard", "영작1_Hard", "영작2_Hard"}));
  const auto counts = mocktest_count_types();
  ASSERT_EQ(counts.size(), 18u);
  // An underscore separates type from level in the tick keys, so a count type must not contain
  // one.
  for (const auto& t : counts) EXPECT_EQ(t.find('_'), std::string::npos) << t;
}

// Opener names drop the parentheses, so 내용일치(한) gives 내용일치한_option. A type without options gives
// an empty string, and 동형문제 shows the stock hover text.
TEST(MakeqKeys, OpenersAndHoverTexts) {
  EXPECT_EQ(option_opener_name("내용일치(한)"), "내용일치한_option");
  EXPECT_EQ(option_opener_name("동형문제"), "동형문제_option");
  EXPECT_EQ(option_opener_name("주제"), "");
  EXPECT_EQ(tooltip_descriptions().size(), 32u);
  EXPECT_EQ(tooltip_description("동형문제"), "No description available.");
  EXPECT_EQ(
      tooltip_description("영작1"),
      "[Normal] 본문의 중요한 짧은 어구에 대한 단어 배열식 영작입니다. (어형변화, 단어추가 불가) \n[Hard] 'Normal'과 동일한 "
      "유형이나 더 긴 어구 혹은 문장으로 출제합니다.");
}

// toggle_all looks only at the keys of one level on one tab. If at least one of them is unticked
// it ticks them all; only when all are ticked does it untick them.
TEST(MakeqRules, SelectAllTicksTheLevelThenUnticksItAndLeavesTheRestAlone) {
  RulesRig r;
  auto& q = r.model.문제checkbox_vars;
  q.assign("어휘1단계_Normal", true);
  q.assign("순서_Hard", true);
  r.model.자료checkbox_vars.assign("요약문_Normal", true);

  // One of the 25 Normal keys is ticked already, so this call fills in the rest. With 순서_Hard that
  // makes 26 ticks.
  r.model.toggle_all(SelectionTab::Questions, "Normal");
  int normal = 0;
  for (const auto& [k, v] : q)
    if (key_level(k) == "Normal") {
      EXPECT_TRUE(v) << k;
      ++normal;
    }
  EXPECT_EQ(normal, 25);
  EXPECT_EQ(ticked(q).size(), 26u);  // the one Hard tick stayed

  // All Normal keys are ticked now, so the same call clears them and leaves 순서_Hard.
  r.model.toggle_all(SelectionTab::Questions, "Normal");
  EXPECT_EQ(ticked(q), std::vector<std::string>{"순서_Hard"});
  EXPECT_EQ(ticked(r.model.자료checkbox_vars), std::vector<std::string>{"요약문_Normal"});

  r.model.toggle_all(SelectionTab::MockTest, "Hard");
  EXPECT_EQ(ticked(r.model.실모checkbox_vars).size(), 7u);
  r.model.toggle_all(SelectionTab::Materials, "Normal");
  EXPECT_EQ(ticked(r.model.자료checkbox_vars).size(), 8u);  // not all were ticked: all get ticked

  q.assign("어휘1단계_Normal", true);
  // Clears the question tab only; the 8 material ticks remain.
  r.model.untoggle_all();
  EXPECT_TRUE(ticked(q).empty());
  EXPECT_EQ(ticked(r.model.자료checkbox_vars).size(), 8u);
}

// Groups can be combined by hand, but a click on a tab resets the choice to that tab's group
// alone.
TEST(MakeqRules, ChoosingATabLeavesOnlyItsGroupOn) {
  RulesRig r;
  EXPECT_EQ(r.model.groups, (SelectionGroups{true, false, false}));
  r.model.groups.자료 = true;  // ticked on the question tab
  // Going to another tab and back must not bring the extra 자료 group back.
  r.model.on_tab_clicked(SelectionTab::Materials);
  r.model.on_tab_clicked(SelectionTab::Questions);
  EXPECT_EQ(r.model.groups, (SelectionGroups{true, false, false}));
  r.model.on_tab_clicked(SelectionTab::MockTest);
  EXPECT_EQ(r.model.groups, (SelectionGroups{false, false, true}));
}

// The combined map contains only the groups that are on. Keys of a group that is off are absent,
// not false, so the size runs from 39 to 47 (39 + 8) and then to 8.
TEST(MakeqRules, CombinedStateRunsQuestionKeysThenMaterialKeysOfTheGroupsOn) {
  RulesRig r;
  r.model.문제checkbox_vars.assign("빈칸추론_Hard", true);
  r.model.자료checkbox_vars.assign("커스텀_Normal", true);
  // 커스텀_Normal is ticked, yet it stays out while its group is off.
  TickMap only_questions = r.model.combined_state();
  EXPECT_EQ(only_questions.size(), 39u);
  r.model.groups.자료 = true;
  TickMap both = r.model.combined_state();
  ASSERT_EQ(both.size(), 47u);
  EXPECT_EQ(both.items()[0].first, "어휘1단계_Normal");
  // Index 39 is the first key after the 39 question keys, so the material keys follow as one
  // block.
  EXPECT_EQ(both.items()[39].first, "동반의어_Normal");
  EXPECT_EQ(ticked(both), (std::vector<std::string>{"빈칸추론_Hard", "커스텀_Normal"}));
  r.model.groups.문제 = false;
  EXPECT_EQ(r.model.combined_state().size(), 8u);
}

// The check accepts ASCII digits and the empty string, which lets a field be cleared. Signs,
// spaces, decimal points and full-width digits are refused.
TEST(MakeqRules, KeyCheckTakesDigitsOnly) {
  struct Case {
    const char* text;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{"", true},
                                         {"007", true},
                                         {"12", true},
                                         {"a", false},
                                         {"-1", false},
                                         {"1 ", false},
                                         {"１", false},
                                         {"1.5", false}}) {
    EXPECT_EQ(MakeQuestionsModel::validate_numeric_input(c.text), c.taken) << c.text;
  }
  RulesRig r;
  EXPECT_TRUE(r.model.set_count("순서", "007"));
  EXPECT_FALSE(r.model.set_count("순서", "-"));
  // The refused "-" left the earlier text alone, and that text is kept as typed, with its leading
  // zeros. The sum reads it as 7.
  EXPECT_EQ(r.model.실모entry_vars.get("순서"), "007");
  EXPECT_FALSE(r.model.set_count("순서_Hard", "1"));  // counts carry no level
  EXPECT_EQ(r.model.calculate_total_entries(), 7);
}

// The cap applies when a total is entered: 16 with 10 passages becomes 10 and gives a warning. A
// total equal to the passage count passes.
TEST(MakeqRules, TotalAboveThePassageCountIsCappedWithTheWarning) {
  RulesRig r;
  r.set_mock_passages(10);
  EXPECT_EQ(r.model.passage_count(), 10);
  std::optional<Notice> warning;
  ASSERT_TRUE(r.model.set_total("16", &warning));
  ASSERT_TRUE(warning);
  EXPECT_EQ(*warning,
            (Notice{NoticeKind::Warning, "경고", "'출제할 총 문제 수'는 '입력된 총 지문 수'를 초과할 수 없습니다."}));
  EXPECT_EQ(r.model.총문항수_var, "10");

  ASSERT_TRUE(r.model.set_total("10", &warning));
  // The notice from the capped call was still in warning, so this shows that an accepted total
  // resets it.
  EXPECT_FALSE(warning);
  ASSERT_TRUE(r.model.set_total("", &warning));
  EXPECT_FALSE(warning);
  EXPECT_FALSE(r.model.set_total("1x", &warning));
  // The refused "1x" changed nothing; the field is still empty from the call before.
  EXPECT_EQ(r.model.총문항수_var, "");

  // Fewer passages afterwards do not cap a total already entered.
  ASSERT_TRUE(r.model.set_total("9", &warning));
  r.set_mock_passages(3);
  EXPECT_EQ(r.model.총문항수_var, "9");
}

// Only "a" and " b" count. A line made of ordinary spaces or of the ideographic space U+3000 is
// blank, and placeholder text counts as no passages at all.
TEST(MakeqRules, PassageCountSkipsBlankLinesAndThePlaceholder) {
  RulesRig r;
  r.model.box(SelectionTab::MockTest) = PassageBox{"a\n\n  \n b\n\u3000\n", false};
  EXPECT_EQ(r.model.passage_count(), 2);
  r.model.clear_box(SelectionTab::MockTest);
  EXPECT_TRUE(r.model.box(SelectionTab::MockTest).placeholder);
  EXPECT_EQ(r.model.passage_count(), 0);
}

// The mark needs a sum strictly above the total: with a total of 5, 3 + 3 is marked while 3 + 2
// and 3 alone are not.
TEST(MakeqRules, SumIsMarkedOnlyWhenItExceedsTheTotal) {
  RulesRig r;
  r.set_mock_passages(10);
  r.model.set_total("5");
  r.model.set_count("순서", "3");
  r.model.set_count("삽입", "3");
  EXPECT_EQ(r.model.calculate_total_entries(), 6);
  EXPECT_TRUE(r.model.sum_exceeds_total());
  r.model.set_count("삽입", "2");
  EXPECT_EQ(r.model.calculate_total_entries(), 5);
  EXPECT_FALSE(r.model.sum_exceeds_total());
  r.model.set_count("삽입", "");
  EXPECT_FALSE(r.model.sum_exceeds_total());  // a sum below the total is not marked
  r.model.set_total("");
  // The remaining count of 3 is compared with 0, so clearing the total turns the mark on.
  EXPECT_TRUE(r.model.sum_exceeds_total());  // an empty total counts as 0
}

// A fill replaces the old counts with a draw whose sum equals the total. The checks hold for
// whichever types are drawn, so they do not depend on the seed.
TEST(MakeqRules, RandomFillDrawsTheTotalAndLeavesTheHardTicks) {
  RulesRig r;
  std::mt19937 rng(7);
  // The total is assigned to the field directly throughout, which bypasses the cap in set_total,
  // so no passages need to be entered.
  r.model.총문항수_var = "";
  auto err = r.model.random_select_function(rng);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, (Notice{NoticeKind::Error, "오류", "좌측 상단의 '총 문제 수'를 입력하세요."}));

  r.model.set_count("순서", "4");
  r.model.실모checkbox_vars.assign("추론_Hard", true);
  r.model.총문항수_var = "0";
  // Zero is a valid total, unlike an empty one: no error comes back, and the earlier 4 for 순서 is
  // wiped.
  EXPECT_FALSE(r.model.random_select_function(rng));
  for (const auto& [t, v] : r.model.실모entry_vars) EXPECT_EQ(v, "") << t;

  r.model.총문항수_var = "18";
  EXPECT_FALSE(r.model.random_select_function(rng));
  EXPECT_EQ(r.model.calculate_total_entries(), 18);
  for (const auto& [t, v] : r.model.실모entry_vars) EXPECT_NE(v, "0") << t;  // never drawn stays empty
  EXPECT_TRUE(r.model.실모checkbox_vars.get("추론_Hard"));

  r.model.random_select_clear();
  EXPECT_EQ(r.model.calculate_total_entries(), 0);
}

// White space is stripped from the ends of the whole text, not from each line, so the blank line
// and the space before b survive. Text of spaces only still gives one empty entry, not an empty
// list.
TEST(MakeqText, PassageListsKeepInnerBlankLines) {
  EXPECT_EQ(passage_id_list("a\n\n b\n"), (std::vector<std::string>{"a", "", " b"}));
  EXPECT_EQ(passage_id_list("  "), std::vector<std::string>{""});
  EXPECT_EQ(strip_text("\u3000 x y\u00a0\n"), "x y");
  // Counts characters, not bytes: in UTF-8 these two syllables take six bytes, and a cut at two
  // bytes would break the first one.
  EXPECT_EQ(first_chars("가나다라", 2), "가나");
  EXPECT_EQ(split_words(" one\ttwo\n\nthree "), (std::vector<std::string>{"one", "two", "three"}));
}

// White space is judged by code point, so the multi-byte spaces U+3000, U+00A0 and U+2009 are
// blank.
TEST(MakeqText, BlankMeansNothingButWhiteSpaceOfAnyScript) {
  for (const char* blank : {"", " \t\n", "\u3000\u00a0\u2009"}) EXPECT_TRUE(is_blank(blank)) << blank;
  // The byte 0xff can never occur in valid UTF-8, yet it counts as content, so damaged text is not
  // mistaken for an empty box.
  for (const char* text : {"x", "\u3000가", " \xff ", "\u00a0."}) EXPECT_FALSE(is_blank(text)) << text;
}
