/*
 * Checks the path from a folder of lexicon files to tagged words: loading, splitting a sentence
 * into tokens, tagging them, and deciding whether the sentence starts with a proper noun. Tests of
 * ordinary tagging share one tagger loaded from the default folder, so that lexicon must be
 * present where they run. Tests of loading write small lexicons of tags.yml, words.yml and
 * unknown.yml into a temporary folder, where each fault can be set up alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/settings.hpp"
#include "platform/tagger/pos_tagger.hpp"
#include "test_support.hpp"

namespace kestrin {
namespace {

// The first call loads the tagger and later calls return the same one. Initialising a local static
// is thread-safe, and a load that throws leaves it unset, so the next caller would try again.
const LexiconTagger& shared_tagger() {
  static const std::unique_ptr<LexiconTagger> tagger = [] {
    const auto start = std::chrono::steady_clock::now();
    auto t = LexiconTagger::load();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Loading is the start-up's slowest step: bench/tagger_bench.cpp holds its cost against reading
    // the same files, in one run; here it is only shown.
    std::fprintf(stderr, "tagger loaded in %lld ms (%zu words)\n", static_cast<long long>(ms), t->lexicon_size());
    return t;
  }();
  return *tagger;
}

struct StartCase {
  const char* sentence;
  bool proper_noun;
};

TEST(Tagger, TellsSentencesThatStartWithAProperNoun) {
  // A capital at the start proves nothing by itself: "Technology" and "Scientists" must come out
  // false, and so must texts with no word at all, "" and "...".
  const StartCase cases[] = {
      {"Seoul is the capital of Korea.", true},
      {"John said that he would come.", true},
      {"Mary and Tom went home early.", true},
      {"NASA launched a new rocket last year.", true},
      {"Minsu visited the museum with his friends.", true},  // not in the lexicon, capitalised
      {"\"John is here,\" she said.", true},                 // the quote is passed over
      {"Korea's economy grew fast.", true},
      {"The city is very large.", false},
      {"However, the results were different.", false},
      {"I think that the plan will work.", false},
      {"\"The end is near,\" he said.", false},
      {"1990 was a good year for the company.", false},
      {"Well-known artists gathered in the hall.", false},
      {"Don't worry about the test.", false},
      {"Scientists found a new species.", false},
      {"Technology changes our lives.", false},
      {"Many people agree with the idea.", false},
      {"It is important to sleep well.", false},
      {"", false},
      {"...", false},
  };
  const auto& tagger = shared_tagger();
  for (const auto& c : cases) {
    // Gathered only for the failure message, to show which tag led to a wrong answer.
    std::string tags;
    for (const auto& [tok, tag] : tagger.tag(c.sentence)) tags += tok + "/" + tag + " ";
    EXPECT_EQ(starts_with_proper_noun(tagger, c.sentence), c.proper_noun) << c.sentence << "\n  " << tags;
  }
}

TEST(Tagger, TagsOrdinaryWords) {
  const auto tagged = shared_tagger().tag("The students read 3 books.");
  // The full stop is a token of its own, so five words give six tokens. The size is asserted first
  // because the lines below index up to 5.
  ASSERT_EQ(tagged.size(), 6u);
  EXPECT_EQ(tagged[0], (TaggedToken{"The", "det"}));
  EXPECT_EQ(tagged[1], (TaggedToken{"students", "nns"}));
  EXPECT_EQ(tagged[3], (TaggedToken{"3", "cd"}));
  EXPECT_EQ(tagged[5], (TaggedToken{".", "pp"}));
}

TEST(Tagger, Tokenizes) {
  using V = std::vector<std::string>;
  // The split falls before the "n", giving "Do" and "n't", not at the apostrophe.
  EXPECT_EQ(LexiconTagger::tokenize("Don't stop."), (V{"Do", "n't", "stop", "."}));
  // The same straight quote becomes two different tokens, depending on whether it opens or closes
  // the quotation.
  EXPECT_EQ(LexiconTagger::tokenize("\"Yes,\" he said"), (V{"``", "Yes", ",", "''", "he", "said"}));
  EXPECT_EQ(LexiconTagger::tokenize("the U.S. (today)"), (V{"the", "U.S.", "*LRB*", "today", "*RRB*"}));
  // The escaped bytes are the curly apostrophe in UTF-8, which comes out as a plain one. A plural
  // possessive leaves the apostrophe as a token alone.
  EXPECT_EQ(LexiconTagger::tokenize("it\xE2\x80\x99s the students' work"),
            (V{"it", "'s", "the", "students", "'", "work"}));
  EXPECT_EQ(LexiconTagger::tokenize("  "), V{});
}

TEST(Tagger, TaggingFromSeveralThreadsGivesTheSameResult) {
  const auto& tagger = shared_tagger();
  const std::string sentence = "Seoul is a city where many people live and work every day.";
  // Worked out before any thread starts, so the 800 results from the threads are held against an
  // undisturbed one.
  const auto expected = tagger.tag(sentence);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (tagger.tag(sentence) != expected) ++mismatches;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(Tagger, LoadFailuresNameTheFile) {
  test::TempDir dir;
  try {
    // All three files are absent here; the error must name tags.yml.
    LexiconTagger::load(dir.path());
    // FAIL returns from the test without throwing, so the catch below cannot take it for a load
    // error.
    FAIL() << "loading an empty folder must fail";
  } catch (const TaggerLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("tags.yml"), std::string::npos) << e.what();
  }

  std::ofstream(dir / "tags.yml") << "--- #YAML:1.0\npp: { det: 0.5, nn: 0.5 }\n";
  std::ofstream(dir / "words.yml") << "--- #YAML:1.0\nthe: { det: 10 }\nbroken line here\n";
  std::ofstream(dir / "unknown.yml") << "--- #YAML:1.0\n\"-unknown-\": { nn: 1 }\n";
  try {
    LexiconTagger::load(dir.path());
    FAIL() << "a malformed lexicon must fail";
  } catch (const TaggerLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("words.yml, line 3"), std::string::npos) << e.what();
  }

  // Opening the stream again empties the old file, so words.yml is now sound and the missing
  // "-cap-" entry is the only fault left.
  std::ofstream(dir / "words.yml") << "--- #YAML:1.0\nthe: { det: 10 }\n";
  try {
    LexiconTagger::load(dir.path());
    FAIL() << "unknown.yml without the capitalised-word class must fail";
  } catch (const TaggerLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("-cap-"), std::string::npos) << e.what();
  }
}

// The lexicon folder is the deployment setting "tagger_lexicon_dir": empty means the Debian
// folder, and a folder without a lexicon is a start error that names the setting and the folder.
TEST(Tagger, StartLoadFollowsTheSetting) {
  const TaggerStart fallback = load_tagger_for_setting("");
  ASSERT_TRUE(fallback.tagger) << fallback.error;
  EXPECT_TRUE(load_tagger_for_setting(LexiconTagger::default_data_dir().string()).tagger);

  test::TempDir dir;
  const TaggerStart missing = load_tagger_for_setting((dir / "nowhere").string());
  EXPECT_FALSE(missing.tagger);
  EXPECT_NE(missing.error.find("tagger_lexicon_dir"), std::string::npos) << missing.error;
  EXPECT_NE(missing.error.find((dir / "nowhere").string()), std::string::npos) << missing.error;

  // A key that is absent and a key that is empty both give the default folder; a path that is set
  // comes through unchanged.
  const std::pair<const char*, std::string> files[] = {
      {R"({"base_url": "https://b", "shop_base_url": "https://s"})", kDefaultTaggerLexiconDir},
      {R"({"base_url": "https://b", "shop_base_url": "https://s", "tagger_lexicon_dir": ""})",
       kDefaultTaggerLexiconDir},
      {R"({"base_url": "https://b", "shop_base_url": "https://s", "tagger_lexicon_dir": "/opt/lex"})", "/opt/lex"},
  };
  for (const auto& [text, want] : files) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the settings are loaded from it.
    std::ofstream(dir / "settings.json") << text;
    const SettingsLoad loaded = load_deployment_settings(dir / "settings.json");
    ASSERT_TRUE(loaded.settings) << loaded.error;
    EXPECT_EQ(loaded.settings->tagger_lexicon_dir, want) << text;
  }
}

// The lexicon's forms, each of which once read differently: Windows line ends, a last line without
// one, quoted keys, a key holding a colon, a word listed twice (its later line holds) and a tag
// that only words.yml names.
TEST(Tagger, ReadsEveryFormOfTheLexiconFiles) {
  test::TempDir dir;
  // Names only the tags pp, det and nn; "vb" appears first in words.yml, which must be enough for
  // the tagger to use it.
  std::ofstream(dir / "tags.yml") << "--- #YAML:1.0\npp: { det: 0.6, nn: 0.4 }\ndet: { nn: 0.9, pp: 0.1 }\n"
                                     "nn: { pp: 0.9, nn: 0.1 }\n";
  std::ofstream(dir / "words.yml") << "--- #YAML:1.0\r\nthe: { det: 10 }\r\ncat: { det: 5 }\r\n"
                                      "\".\": { pp: 3 }\r\n# a comment\r\n\r\nre:think: { vb: 2 }\r\n"
                                      "cat: { nn: 7, det: 1 }";
  std::ofstream(dir / "unknown.yml") << "--- #YAML:1.0\n\"-unknown-\": { nn: 1 }\n\"-cap-\": { nnp: 1 }\n"
                                        "\"-sym-\": { sym: 1 }\n";
  const auto tagger = LexiconTagger::load(dir.path());
  // Five entry lines but four words, since "cat" is listed twice and counts once.
  EXPECT_EQ(tagger->lexicon_size(), 4u);
  using T = std::vector<TaggedToken>;
  // Had the first "cat" line held, its only tag would be det; nn comes from the later line.
  EXPECT_EQ(tagger->tag("the cat."), (T{{"the", "det"}, {"cat", "nn"}, {".", "pp"}}));
  EXPECT_EQ(tagger->tag("re:think"), (T{{"re:think", "vb"}}));
  // "The" takes det from the lower-case entry, not nnp from "-cap-", and keeps its own spelling.
  // "dog" is not listed and gets nn from "-unknown-".
  EXPECT_EQ(tagger->tag("The dog"), (T{{"The", "det"}, {"dog", "nn"}}));
}

}  // namespace
}  // namespace kestrin
