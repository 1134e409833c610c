// Per-sheet states, the option button and the help line, as tables over sheet names.
#include <gtest/gtest.h>

#include "editor/sheet_rules.hpp"

using namespace kestrin::editor;

namespace {

// Checks the rules that turn a sheet's name into editor behaviour: locked fields, enabled buttons,
// the option button and the help text. The rules are called as plain functions on names, so the
// tests need no workbook. Each StateCase row pairs a name, a mock-test flag and a question text
// with the full set of states expected from sheet_states. The help line tests compare some texts
// in full and check the rest for their shape through help_line_names.
struct StateCase {
  const char* sheet;
  bool mock;
  const char* question;
  SheetStates want;  // locks q, a, e, memo; buttons regenerate, reexplain, more
};

// The arguments are all bool, so two swapped ones would still compile; keep the order of four
// locks, then three buttons.
SheetStates st(bool q, bool a, bool e, bool m, bool regen, bool reexp, bool more) {
  return {q, a, e, m, regen, reexp, more};
}

// The question text affects only reexplain: blank or "Error", with surrounding blanks ignored,
// turns it off where the type would have it on. 대기열 locks every field and disables every button
// whatever the question says.
TEST(SheetStates, FollowTheSheetNameAndTheQuestion) {
  const StateCase cases[] = {
      {"대기열", false, "", st(true, true, true, true, false, false, false)},
      {"대기열", false, "a question", st(true, true, true, true, false, false, false)},
      {"빈칸추론_Normal", false, "Q", st(false, false, false, false, true, true, true)},
      {"빈칸추론_Hard", false, " Error ", st(false, false, false, false, true, false, true)},
      {"빈칸추론_Hard", false, "  ", st(false, false, false, false, true, false, true)},
      {"추론불가_Normal", false, "Q", st(false, false, false, false, true, true, true)},
      {"내용일치(한)_Hard", false, "Q", st(false, false, false, false, true, true, true)},
      {"주제_Normal", false, "Q", st(false, false, false, false, true, true, true)},
      {"순서_Normal", false, "Q", st(false, false, false, false, true, false, false)},
      {"어휘1단계_Normal", false, "Q", st(false, true, true, true, true, false, false)},
      {"어휘2단계_Hard", false, "Q", st(false, true, true, true, true, false, false)},
      {"어법1단계_Normal", false, "Q", st(false, true, true, true, true, false, false)},
      {"어법2단계_Normal", false, "Q", st(false, false, false, false, true, false, false)},
      {"실전모의고사 1회", true, "Q", st(false, false, false, false, true, true, true)},
      {"실전모의고사 1회", true, "Error", st(false, false, false, false, true, false, true)},
      {"기출문제세트1", false, "Q", st(false, false, false, false, true, false, false)},
      {"내 시트", false, "Q", st(false, false, false, false, true, false, false)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sheet_states(c.sheet, c.mock, c.question), c.want) << c.sheet << " / " << c.question;
}

TEST(SheetStates, MockTestRowsAreTheSheetsNamedSo) {
  EXPECT_TRUE(is_mock_test_sheet("실전모의고사 3회"));
  EXPECT_FALSE(is_mock_test_sheet("기출문제세트2"));
  EXPECT_FALSE(is_mock_test_sheet("대기열"));
}

// This is independent of the "more" button above: 순서_Normal has an option window but no "more",
// and 주제_Normal has "more" but no option window.
TEST(OptionButton, IsOnForTypesWithAnOptionWindow) {
  const std::pair<const char*, bool> cases[] = {
      {"빈칸추론_Hard", true},  {"내용일치(한)_Hard", true}, {"동형문제_Normal", true}, {"대기열", false},
      {"기출문제세트1", false}, {"순서_Normal", true},       {"주제_Normal", false},    {"", false},
  };
  for (const auto& [type, on] : cases) EXPECT_EQ(option_button_enabled(type), on) << type;
}

TEST(HelpLine, IsKeyedByTheExactNameWithTheMockTestTextForMockSheets) {
  EXPECT_EQ(help_line("대기열"), "[주의사항] 반드시 \"지문번호\"와 \"지문\"이 입력되어 있어야 합니다.)");
  EXPECT_EQ(
      help_line("빈칸추론_Normal"),
      "[유형설명] 단어 1~4개 길이의 어구로 출제되는 빈칸추론 문제입니다.\n[수동 재출제 가능] 가장 왼쪽의 '지문' 창에서 "
      "원하는 부분을 [[    ]] 로 묶은 후 (대괄호 2개씩) \"문제 재출제\"를 클릭하면 해당 부분으로 문제를 재출제합니다.");
  EXPECT_EQ(
      help_line("어휘1단계_Normal"),
      "[유형설명] 본문과 동일한 단어를 정답, 반의어를 오답으로 출제합니다.\n[주의사항] '■'로 표시된 단어가 정답이며 "
      "정답은 반드시 왼쪽에 있어야 합니다. (추출본에서 좌/우 랜덤으로 섞입니다.)\n[어휘1단계 매크로 사용법] F1: 단어 "
      "1개로 괄호 만들기 / F2: 단어 2개로 괄호 만들기 / F3: 기존 괄호 없애기");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help_line("실전모의고사 2회").rfind("[수동 재출제 가능] '지문번호'에서 ' // '의 뒷부분", 0), 0u);
  EXPECT_EQ(help_line("실전모의고사 2회"), help_line("실전모의고사 12회"));
  // An unlisted name gives an empty text, not an error. 빈칸추론 is among them because the level is
  // part of the key.
  for (const char* empty : {"내용일치(한)_Normal", "동형문제_Normal", "커스텀_Normal", "기출문제세트1", "빈칸추론"})
    EXPECT_EQ(help_line(empty), "") << empty;
}

TEST(HelpLine, HasFortyThreeNamesEachWithASectionHead) {
  // The names come from the module itself, so adding a help text means raising the count here and
  // opening the text with a bracketed head.
  const auto names = help_line_names();
  EXPECT_EQ(names.size(), 43u);
  for (const auto& n : names) {
    const std::string text = help_line(n);
    EXPECT_EQ(text.rfind("[", 0), 0u) << n;
    EXPECT_NE(text.find("]"), std::string::npos) << n;
  }
  EXPECT_NE(help_line("어법2단계_Hard").find("[문제 수정 매크로]"), std::string::npos);
  EXPECT_EQ(help_line("어휘2단계_Normal").find("매크로"), std::string::npos);
}

}  // namespace
