#pragma once
// The entry table of the spelling module (libkestrin_spelling_module.so, over hunspell).
#include <string>

namespace kestrin::modules {

struct SpellingModule {
  // Opens the dictionary of the affix file `aff` and the word list `dic` (both must exist); null
  // with the reason in `error` when it holds no words.
  void* (*open)(const char* aff, const char* dic, std::string* error);
  // The dictionary's encoding as its affix file names it ("UTF-8", "ISO8859-1", …).
  std::string (*encoding)(void* dictionary);
  // Whether `word`, in the dictionary's encoding, is spelled right. One call at a time per
  // dictionary.
  bool (*spell)(void* dictionary, const std::string& word);
  void (*close)(void* dictionary);
};

}  // namespace kestrin::modules

extern "C" const void* kestrin_spelling_module();
