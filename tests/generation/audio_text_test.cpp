#include <gtest/gtest.h>

#include "generation/audio/speech_text.hpp"

using namespace kestrin;

namespace {
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}
}  // namespace

TEST(AudioText, CountsCodePointsNotBytesOrUtf16Units) {
  EXPECT_EQ(code_point_count(""), 0u);
  EXPECT_EQ(code_point_count("abc"), 3u);
  EXPECT_EQ(code_point_count("고2 18번"), 6u);  // 3-byte Hangul
  EXPECT_EQ(code_point_count("😀x"), 2u);        // 4 bytes, two UTF-16 units, one code point
  EXPECT_EQ(code_point_count("é"), 1u);
}

TEST(AudioText, FileNameKeepsLettersDigitsHangulAndWhiteSpaceOnly) {
  struct Case {
    const char* id;
    const char* name;
  };
  const Case cases[] = {
      {"24-03-고2 18번", "24_03_고2 18번.mp3"},
      {"a/b:c", "a_b_c.mp3"},
      {"..", "__.mp3"},
      {"지문.1", "지문_1.mp3"},
      {"ㄱㄴ", "__.mp3"},  // Hangul jamo are no syllables
      {"漢字", "__.mp3"},
      {"é😀", "__.mp3"},  // one "_" per character, not per byte
      {"tab\there", "tab\there.mp3"},
      {"no\u00A0break", "no\u00A0break.mp3"},  // white space by Unicode
      {"A*?\"<>|\\Z", "A_______Z.mp3"},
      {"가힣", "가힣.mp3"},
      {"\xff", "_.mp3"},  // a stray byte
  };
  for (const auto& c : cases) EXPECT_EQ(audio_file_name(c.id), c.name) << c.id;
}

TEST(AudioText, ParagraphsAreCutAtDoubleLineBreaks) {
  EXPECT_EQ(split_paragraphs("  one\n\ntwo\n\n\nthree  \n"), (std::vector<std::string>{"one", "two", "\nthree"}));
  EXPECT_TRUE(split_paragraphs(" \n\n ").empty());
}

TEST(AudioText, ParagraphsAreJoinedWhileTheyFit) {
  const std::string p = repeat("a", 1500);
  auto batches = create_batches({p, p, p});
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0], p + "\n\n" + p);
  EXPECT_EQ(code_point_count(batches[0]), 3002u);
  EXPECT_EQ(batches[1], p);
  // Exactly at the limit with the joint: still one batch.
  auto exact = create_batches({repeat("b", 2047), repeat("c", 2047)});
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(code_point_count(exact[0]), 4096u);
  EXPECT_EQ(create_batches({repeat("b", 2047), repeat("c", 2048)}).size(), 2u);
}

TEST(AudioText, LongParagraphWithoutSentenceEndsIsCutAtTheLastBlank) {
  // 10,000 characters of "word " without any sentence end.
  std::string p = repeat("abcd ", 2000);
  p.pop_back();
  auto batches = create_batches({p});
  ASSERT_EQ(batches.size(), 3u);
  size_t total = 0;
  for (const auto& b : batches) {
    EXPECT_LE(code_point_count(b), 4096u);
    EXPECT_NE(b.front(), ' ');
    EXPECT_NE(b.back(), ' ') << "the blank at the cut is dropped";
    total += b.size() + 1;
  }
  EXPECT_EQ(total - 1, p.size()) << "nothing but the cut blanks is lost";
  EXPECT_EQ(batches[0].size(), 4094u) << "the last blank within 4096 characters";
}

TEST(AudioText, LongKoreanAndEnglishTextIsCutAtSentenceEndsWithinTheCodePointLimit) {
  // 3 bytes per Hangul syllable: a byte count would cut far too early, a UTF-16 count equals the
  // code point count here, so the emoji (two UTF-16 units) tells the two apart.
  const std::string sentence_ko = "이 문장은 한국어로 쓴 시험용 문장입니다. ";  // 25 code points
  const std::string sentence_en = "This sentence is written in English! ";      // 37 code points
  const std::string sentence_quote = "He said \"stop.\" Then he left 😀😀😀😀. ";   // 36 code points
  std::string p;
  while (code_point_count(p) < 13000) p += sentence_ko + sentence_en + sentence_quote;
  p.pop_back();
  std::string second = "짧은 둘째 문단.";
  auto batches = create_batches({p, second});
  ASSERT_GE(batches.size(), 4u);
  std::string rebuilt;
  for (size_t i = 0; i < batches.size(); ++i) {
    const auto& b = batches[i];
    EXPECT_LE(code_point_count(b), 4096u) << i;
    // A full piece ends after the last sentence end that fits: the next sentence (at most 37
    // code points) would not have.
    if (i + 2 < batches.size()) {
      EXPECT_GT(code_point_count(b), 4096u - 37u) << i;
      // Every full piece ends at a sentence end (with its blank).
      const std::string tail = b.substr(b.size() - 2);
      EXPECT_TRUE(tail == ". " || tail == "! " || tail == "\" ") << i << ": ..." << b.substr(b.size() - 12);
    }
    rebuilt += b;
  }
  // The rest of the long paragraph and the short one share the last batch.
  const std::string joint = "\n\n" + second;
  ASSERT_GT(rebuilt.size(), joint.size());
  EXPECT_TRUE(rebuilt.substr(rebuilt.size() - joint.size()) == joint);
  rebuilt.resize(rebuilt.size() - joint.size());
  EXPECT_TRUE(rebuilt == p) << "pieces put back together give the paragraph";
}

TEST(AudioText, CutsWithoutBlanksFallBackToTheLimit) {
  const std::string p = repeat("가", 9000);
  auto batches = create_batches({p});
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(code_point_count(batches[0]), 4096u);
  EXPECT_EQ(code_point_count(batches[1]), 4096u);
  EXPECT_EQ(code_point_count(batches[2]), 808u);
  EXPECT_EQ(batches[0] + batches[1] + batches[2], p) << "no character cut in half";
}

TEST(AudioText, PassageBatchesOfShortTextIsOneBatch) {
  EXPECT_EQ(passage_batches("  Hello there.\n\nSecond.  "), (std::vector<std::string>{"Hello there.\n\nSecond."}));
  EXPECT_TRUE(passage_batches(" \n ").empty());
}
