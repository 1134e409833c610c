// The spelling module: hunspell's dictionaries.
#include <hunspell.hxx>

#include <memory>

#include "platform/modules/spelling_module.hpp"

namespace kestrin::modules {
namespace {

void* open(const char* aff, const char* dic, std::string* error) {
  auto dictionary = std::make_unique<Hunspell>(aff, dic);
  // A dictionary that could not be read knows no word, not even the commonest one.
  if (!dictionary->spell(std::string("the")) && !dictionary->spell(std::string("a"))) {
    if (error) *error = std::string("hunspell could not read ") + dic;
    return nullptr;
  }
  return dictionary.release();
}

std::string encoding(void* dictionary) { return static_cast<Hunspell*>(dictionary)->get_dict_encoding(); }

bool spell(void* dictionary, const std::string& word) { return static_cast<Hunspell*>(dictionary)->spell(word); }

void close(void* dictionary) { delete static_cast<Hunspell*>(dictionary); }

const SpellingModule kTable{&open, &encoding, &spell, &close};

}  // namespace
}  // namespace kestrin::modules

extern "C" __attribute__((visibility("default"))) const void* kestrin_spelling_module() {
  return &kestrin::modules::kTable;
}
