/*
 * Opens hunspell dictionaries through the spelling module's function table and answers word
 * lookups on them. Opening checks the files, loads the module, gets a handle and accepts it only
 * in an encoding that lookups can convert to. The resulting object owns the handle and closes it
 * through the same table when its last shared owner lets go. Installed dictionaries are cached per
 * language for the life of the process.
 */
#include "platform/spelling.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/module_loader.hpp"
#include "platform/modules/spelling_module.hpp"

namespace kestrin {
namespace fs = std::filesystem;

namespace {

const modules::SpellingModule* table(std::string* error) {
  return module_table<modules::SpellingModule>("kestrin_spelling", error);
}

bool is_file(const fs::path& p) {
  // With `ec` a path that cannot be examined yields false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

Result<std::shared_ptr<const SpellingDictionary>> SpellingDictionary::installed(const std::string& language) {
  static std::mutex mutex;
  static std::map<std::string, Result<std::shared_ptr<const SpellingDictionary>>> opened;
  // Held while a dictionary opens as well, so two threads asking for one language cannot open it
  // twice; other languages wait meanwhile.
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = opened.find(language);
  if (it == opened.end()) {
    const fs::path folder = "/usr/share/hunspell";
    // Failures are stored like successes, so a dictionary installed later is not noticed until the
    // process restarts.
    it = opened.emplace(language, open(folder / (language + ".aff"), folder / (language + ".dic"))).first;
  }
  return it->second;
}

Result<std::shared_ptr<const SpellingDictionary>> SpellingDictionary::open(const fs::path& aff, const fs::path& dic) {
  for (const fs::path& p : {aff, dic})
    if (!is_file(p))
      return Result<std::shared_ptr<const SpellingDictionary>>::error(
          StatusCode::NotFound, "the spelling dictionary " + p.string() + " is missing");
  std::string error;
  const modules::SpellingModule* module = table(&error);
  if (!module) return Result<std::shared_ptr<const SpellingDictionary>>::error(StatusCode::Internal, error);
  void* handle = module->open(aff.c_str(), dic.c_str(), &error);
  if (!handle) return Result<std::shared_ptr<const SpellingDictionary>>::error(StatusCode::Invalid, error);
  std::string encoding = module->encoding(handle);
  if (encoding != "UTF-8" && encoding != "ISO8859-1") {
    // No SpellingDictionary owns the handle yet, so it must be closed by hand on this path.
    module->close(handle);
    return Result<std::shared_ptr<const SpellingDictionary>>::error(
        StatusCode::Invalid, "the spelling dictionary " + dic.string() + " is in " + encoding + ", not UTF-8 or ISO8859-1");
  }
  // The constructor is private, which rules out std::make_shared.
  return std::shared_ptr<const SpellingDictionary>(new SpellingDictionary(module, handle, std::move(encoding)));
}

SpellingDictionary::SpellingDictionary(const void* module, void* handle, std::string encoding)
    : module_(module), handle_(handle), encoding_(std::move(encoding)) {}

SpellingDictionary::~SpellingDictionary() { static_cast<const modules::SpellingModule*>(module_)->close(handle_); }

bool SpellingDictionary::knows(const QString& word) const {
  if (word.isEmpty()) return false;
  std::string bytes;
  if (encoding_ == "UTF-8") {
    bytes = word.toStdString();
  } else {
    // Latin-1 ends at U+00FF: "é" (U+00E9) passes, "ő" (U+0151) does not. Without this test
    // toLatin1 would substitute another character and a different word would be looked up.
    if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0xFF; })) return false;
    bytes = word.toLatin1().toStdString();
  }
  // Taken only after the conversion, which touches no shared state; the lock is per dictionary, so
  // different ones can be asked at once.
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<const modules::SpellingModule*>(module_)->spell(handle_, bytes);
}

}  // namespace kestrin
