/*
 * Checks how dotted version texts are parsed, compared and printed, and which texts are refused.
 */
#include <gtest/gtest.h>

#include "platform/version.hpp"

using kestrin::Version;

TEST(Version, ComparesDottedNumbersNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Parts compare as numbers, so 2.10 is above 2.9, and missing parts count as zero.
  const Case cases[] = {
      {"2.0", "2.0.0", 0}, {"2.10", "2.9", 1}, {"1.9", "2.0", -1}, {"2", "2.0", 0}, {"2.0.1", "2.0", 1},
  };
  for (const auto& c : cases) {
    auto a = Version::parse(c.a), b = Version::parse(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare(*a, *b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(Version, RejectsWhatIsNotADottedNumber) {
  for (const char* bad : {"", "v2.0", "2..0", "2.0-beta", "abc", ".", "2.", "-1"})
    EXPECT_FALSE(Version::parse(bad)) << bad;
  // Printing drops trailing zeros but keeps at least two parts.
  EXPECT_EQ(Version::parse("2.0.0")->to_string(), "2.0");
  EXPECT_EQ(Version::parse("2")->to_string(), "2.0");
}
