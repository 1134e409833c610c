/*
 * Checks which words the English and British dictionaries know, how opening a dictionary fails,
 * and that eight threads can share one dictionary. Opening gives a result that holds either a
 * dictionary or a code with a message, so each test checks it before reaching through it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/spelling.hpp"
#include "tests/support/test_support.hpp"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {

TEST(SpellingDictionary, KnowsWordsTheirFormsAndCompoundsButNotFragments) {
  const auto english = SpellingDictionary::english();
  ASSERT_TRUE(english) << english.message();
  // Capitals matter for names only: "Harrison" is known and "harrison" is not, while "suddenly"
  // passes in three casings. A hyphen joins whole words, so "Sud-denly" fails because "denly" is
  // no word.
  const struct {
    const char* word;
    bool known;
  } cases[] = {
      {"suddenly", true},     {"Suddenly", true},    {"SUDDENLY", true},   {"experiments", true},
      {"community's", true},  {"predicted", true},   {"Harrison", true},   {"harrison", false},
      {"blue-green", true},   {"horse-race", true},  {"Sud-denly", false}, {"ex-periments", false},
      {"denly", false},       {"bluegreen", false},  {"", false},          {"Émilie", false},
      {"학교", false},
  };
  for (const auto& c : cases) EXPECT_EQ((*english)->knows(QString::fromUtf8(c.word)), c.known) << c.word;
  const auto british = SpellingDictionary::british();
  ASSERT_TRUE(british) << british.message();
  EXPECT_TRUE((*british)->knows(QStringLiteral("cancelled")));
  EXPECT_FALSE((*english)->knows(QStringLiteral("cancelled")));
}

TEST(SpellingDictionary, AMissingDictionaryIsRefusedByName) {
  test::TempDir dir;
  const fs::path aff = dir.path() / "xx.aff", dic = dir.path() / "xx.dic";
  // The .aff is written first, so the .dic is the only file missing and the one the message must
  // name.
  std::ofstream(aff) << "SET UTF-8\n";
  const auto opened = SpellingDictionary::open(aff, dic);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.code(), StatusCode::NotFound);
  EXPECT_NE(opened.message().find(dic.string()), std::string::npos) << opened.message();
  // A word list hunspell reads no word from is no dictionary either.
  std::ofstream(dic) << "garbage\n";
  // Same paths as before, but the .dic now exists, so the code changes from NotFound to Invalid.
  const auto empty = SpellingDictionary::open(aff, dic);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.code(), StatusCode::Invalid) << empty.message();
}

TEST(SpellingDictionary, ManyThreadsAskingTogetherGetTheSameAnswers) {
  const auto english = SpellingDictionary::english();
  ASSERT_TRUE(english) << english.message();
  const SpellingDictionary& d = **english;
  // Atomic because all eight threads may add to it; it is read after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i)
        if (!d.knows(QStringLiteral("communities")) || d.knows(QStringLiteral("munity"))) ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
