#pragma once
// English part-of-speech tagging: a bigram tagger (Viterbi over tag transitions) over a lexicon of
// word/tag counts, tag-to-tag transition probabilities and unknown-word classes, read at run time
// from the installed lexicon folder. Tags are the lexicon's lower-case Penn-style names ("nnp",
// "det", "vbz", ...); "nnp" and "nnps" are proper nouns.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

using TaggedToken = std::pair<std::string, std::string>;  // (token, tag)

class PosTagger {
 public:
  virtual ~PosTagger() = default;
  // Tokens of one sentence with their tags, in order. Must be safe to call from several threads.
  virtual std::vector<TaggedToken> tag(std::string_view sentence) const = 0;
};

// "nnp" and "nnps" (proper nouns, singular and plural).
bool is_proper_noun_tag(std::string_view tag);

// Whether the first word of the sentence is a proper noun. Leading punctuation (quotes, brackets,
// dashes) is passed over: the first token holding a letter or digit decides.
bool starts_with_proper_noun(const PosTagger& tagger, std::string_view sentence);

class TaggerLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tagger over the lexicon files words.yml, tags.yml and unknown.yml. Immutable once loaded,
// so concurrent tag() calls need no lock.
class LexiconTagger final : public PosTagger {
 public:
  // Where the lexicon is installed on Debian (package liblingua-en-tagger-perl); the deployment
  // setting "tagger_lexicon_dir" names the folder actually used.
  static std::filesystem::path default_data_dir();

  // Reads the three files. Throws TaggerLoadError naming the file and the problem when a file is
  // missing, unreadable or not in the expected form.
  static std::unique_ptr<LexiconTagger> load(const std::filesystem::path& data_dir = default_data_dir());

  ~LexiconTagger() override;
  std::vector<TaggedToken> tag(std::string_view sentence) const override;

  // Splits a sentence into the tokens tag() tags: words, contractions ("n't", "'s"), numbers and
  // punctuation, with double quotes written as `` and '' the way the lexicon spells them.
  static std::vector<std::string> tokenize(std::string_view sentence);

  std::size_t lexicon_size() const;

  struct Data;

 private:
  explicit LexiconTagger(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

// The tagger of the program's start, from the folder the setting "tagger_lexicon_dir" names
// (empty: default_data_dir()). On failure `tagger` is null and `error` is the start error the
// user sees: it names the setting and the folder, so the installation can be put right.
struct TaggerStart {
  std::unique_ptr<LexiconTagger> tagger;
  std::string error;
};
TaggerStart load_tagger_for_setting(const std::string& lexicon_dir);

}  // namespace kestrin
