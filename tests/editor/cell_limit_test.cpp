// Where an edit past what one cell holds is cut: at the limit, but only between whole characters
// as the reader sees them (a limit of 10 units here).
#include <gtest/gtest.h>

#include "editor/cell_limit.hpp"

using namespace kestrin::editor;

namespace {

TEST(CellLimitCut, AnInsertPastTheLimitIsCutBetweenWholeCharacters) {
  const struct {
    const char* what;
    const char16_t* before;  // the field before the edit
    const char16_t* added;   // inserted at its end
    std::optional<TextRange> want;
  } cases[] = {
      {"fits", u"abcdefgh", u"한글", std::nullopt},
      {"plain letters", u"abcdefghij", u"XYZ", TextRange{10, 13}},
      {"a surrogate pair goes whole", u"abcdefghi", u"\U0001F600", TextRange{9, 11}},
      // 한 typed as the jamo ᄒ ᅡ ᆫ: cutting after ᄒ ᅡ would leave 하.
      {"a jamo syllable goes whole", u"abcdefgh", u"\u1112\u1161\u11AB", TextRange{8, 11}},
      {"the syllable that fits stays", u"abcdef", u"\u1112\u1161\u11AB\u1100\u1173\u11AF", TextRange{9, 12}},
      {"a letter keeps its accent", u"abcdefghi", u"e\u0301", TextRange{9, 11}},
  };
  for (const auto& c : cases) {
    const QString before = QString::fromUtf16(c.before);
    const QString text = before + QString::fromUtf16(c.added);
    const auto got = excess_of_edit(text, static_cast<int>(before.size()),
                                    static_cast<int>(text.size() - before.size()), 10);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got && c.want) {
      EXPECT_EQ(got->from, c.want->from) << c.what;
      EXPECT_EQ(got->to, c.want->to) << c.what;
    }
  }
}

}  // namespace
