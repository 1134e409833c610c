// Mock-test passage keys: what the entry and menus show, and what a save writes back.
#include <gtest/gtest.h>

#include "editor/mock_key.hpp"

using namespace kestrin::editor;

namespace {

TEST(MockKey, ParsesIdTypeAndLevel) {
  struct Case {
    const char* a;
    const char* id;
    const char* type;
    const char* level;
    bool round_trips;
  } cases[] = {
      {"3-12 // 빈칸추론_Hard", "3-12", "빈칸추론", "Hard", true},
      {"  3-12 // 주제_Normal  ", "3-12", "주제", "Normal", true},
      {"3-12", "3-12", "어휘3단계", "Normal", false},                   // no " // "
      {"", "", "어휘3단계", "Normal", false},                           // a blank row
      {"3-12 // 주제", "3-12", "주제", "Normal", false},                // no "_"
      {"3-12 // 주제_Hard", "3-12", "주제", "Normal", false},           // Hard on a type without Hard
      {"3-12 // 없는유형_Normal", "3-12", "없는유형", "Normal", true},  // outside the list: shown as is
      {"a // b // 빈칸추론_Hard", "a", "b // 빈칸추론", "Normal", false},
  };
  for (const auto& c : cases) {
    const MockKey k = parse_mock_key(c.a);
    EXPECT_EQ(k.passage_id, c.id) << c.a;
    EXPECT_EQ(k.type, c.type) << c.a;
    EXPECT_EQ(k.level, c.level) << c.a;
    EXPECT_EQ(k.round_trips, c.round_trips) << c.a;
  }
}

TEST(MockKey, RebuildsOnlyWhatTheTeacherChanged) {
  struct Case {
    const char* original;
    const char* entry;
    const char* type;
    const char* level;
    bool menu_changed;
    const char* want;
  } cases[] = {
      // Untouched: the same key, byte for byte.
      {"3-12 // 빈칸추론_Hard", "3-12", "빈칸추론", "Hard", false, "3-12 // 빈칸추론_Hard"},
      // An id edit keeps " // " and the original right part.
      {"3-12 // 빈칸추론_Hard", "3-13", "빈칸추론", "Hard", false, "3-13 // 빈칸추론_Hard"},
      // A menu pick rebuilds type and level.
      {"3-12 // 빈칸추론_Hard", "3-12", "주제", "Normal", true, "3-12 // 주제_Normal"},
      // Keys the menus cannot show stay exactly as they are.
      {"3-12 // 주제_Hard", "3-12", "주제", "Normal", false, "3-12 // 주제_Hard"},
      {"3-12 // 주제", "3-12", "주제", "Normal", false, "3-12 // 주제"},
      {"3-12", "3-12", "어휘3단계", "Normal", false, "3-12"},
      // A blank row on a mock-test sheet stays blank.
      {"", "", "어휘3단계", "Normal", false, ""},
      // ...unless the teacher picks a type for it.
      {"3-12", "3-12", "어휘3단계", "Normal", true, "3-12 // 어휘3단계_Normal"},
      // The help line's way: the type written after " // " in the entry. The entry is the whole
      // key, menu pick or not, and the key never holds two separators.
      {"1-04 // 빈칸추론_Normal", "1-04 // 주제_Normal", "빈칸추론", "Normal", false, "1-04 // 주제_Normal"},
      {"1-04 // 빈칸추론_Normal", " 1-04 // 주제_Normal ", "빈칸추론", "Hard", true, "1-04 // 주제_Normal"},
      {"1-04", "1-04 // 추론_Hard", "어휘3단계", "Normal", false, "1-04 // 추론_Hard"},
      // The marker without its blanks is the marker too; the key is written with them.
      {"1-06 // 빈칸추론_Normal", "1-06 //주제_Normal", "빈칸추론", "Normal", false, "1-06 // 주제_Normal"},
      {"1-06", "1-06//빈칸추론_Hard", "어휘3단계", "Normal", true, "1-06 // 빈칸추론_Hard"},
      // A marker without one of the row's types after it (nothing, a second marker, an unknown
      // type, a level the type lacks) or without an id before it: the save writes nothing.
      {"1-05 // 빈칸추론_Normal", "1-05 // ", "빈칸추론", "Normal", false, nullptr},
      {"1-05 // 빈칸추론_Normal", "1-05 //", "빈칸추론", "Normal", true, nullptr},
      {"1-05 // 빈칸추론_Normal", "1-05 // // 빈칸추론_Normal", "빈칸추론", "Normal", false, nullptr},
      {"1-05 // 빈칸추론_Normal", "1-05 // 없는유형_Normal", "빈칸추론", "Normal", false, nullptr},
      {"1-05 // 빈칸추론_Normal", "1-05 // 주제_Hard", "빈칸추론", "Normal", false, nullptr},
      {"1-05 // 빈칸추론_Normal", "1-05 // 주제", "빈칸추론", "Normal", false, nullptr},
      {"1-05 // 빈칸추론_Normal", "// 주제_Normal", "빈칸추론", "Normal", false, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> want = c.want ? std::optional<std::string>(c.want) : std::nullopt;
    EXPECT_EQ(rebuild_mock_key(c.original, c.entry, c.type, c.level, c.menu_changed), want) << c.entry;
  }
}

TEST(MockKey, LevelRuleFollowsTheType) {
  EXPECT_TRUE(type_has_hard_level("빈칸추론"));
  EXPECT_FALSE(type_has_hard_level("주제"));
  EXPECT_EQ(level_for_type("빈칸추론", "Hard"), "Hard");
  EXPECT_EQ(level_for_type("주제", "Hard"), "Normal");
  EXPECT_EQ(level_for_type("빈칸추론", "Easy"), "Normal");
}

TEST(MockKey, RequestNameTakesTheMenusAndTheBareId) {
  auto n = mock_request_name("3-12", "빈칸추론", "Hard");
  EXPECT_EQ(n.title, "3-12");
  EXPECT_EQ(n.sheet_type, "빈칸추론_Hard");
  n = mock_request_name("3-12 // 주제_Normal", "빈칸추론", "Hard");
  EXPECT_EQ(n.title, "3-12");
  EXPECT_EQ(n.sheet_type, "주제_Normal");
  n = mock_request_name("3-12 //주제_Normal", "빈칸추론", "Hard");
  EXPECT_EQ(n.title, "3-12");
  EXPECT_EQ(n.sheet_type, "주제_Normal");
}

}  // namespace
