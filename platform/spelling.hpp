#pragma once
// A spelling dictionary (hunspell's, through the spelling module): whether a word is a word of the
// language, its inflections, capitalised forms and hyphenated compounds included ("experiments",
// "Suddenly", "Harrison", "blue-green"). Opened once and shared; safe from any thread.
#include <QString>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/status.hpp"

namespace kestrin {

class SpellingDictionary {
 public:
  // The installed dictionary of `language` ("en_US": the package hunspell-en-us; "en_GB":
  // hunspell-en-gb), from /usr/share/hunspell, opened on first use and shared by every caller of
  // the process; the same failure each time when it is missing ("the spelling dictionary … is
  // missing").
  static Result<std::shared_ptr<const SpellingDictionary>> installed(const std::string& language);
  static Result<std::shared_ptr<const SpellingDictionary>> english() { return installed("en_US"); }
  static Result<std::shared_ptr<const SpellingDictionary>> british() { return installed("en_GB"); }

  // The dictionary of the affix file `aff` and the word list `dic`: NotFound when either file is
  // missing, Invalid when hunspell reads no words from them (or they are in
  // another encoding than UTF-8 or ISO8859-1), Internal without the module.
  static Result<std::shared_ptr<const SpellingDictionary>> open(const std::filesystem::path& aff,
                                                                 const std::filesystem::path& dic);

  ~SpellingDictionary();
  SpellingDictionary(const SpellingDictionary&) = delete;
  SpellingDictionary& operator=(const SpellingDictionary&) = delete;

  // Whether `word` is spelled right: a word of the list, or one the affix rules make of one (a
  // plural, a tense, a possessive), in its own case or capitalised ("Suddenly", "SUDDENLY"; a
  // name only as a name: "Harrison", not "harrison"); a hyphenated word when each of its parts
  // is a word. An empty word, or one the dictionary's encoding cannot hold, is not.
  bool knows(const QString& word) const;

 private:
  SpellingDictionary(const void* module, void* handle, std::string encoding);
  const void* module_;
  void* handle_;
  std::string encoding_;
  mutable std::mutex mutex_;  // hunspell takes one call at a time
};

}  // namespace kestrin
