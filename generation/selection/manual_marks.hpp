#pragma once
// manual_edited_texts: passages marked by hand for hand-placed items, kept in memory only.
//
// Keys (manual_text_key):
//  - normal run: passage id, " // ", question type ("7 // 빈칸추론"); one copy serves both levels;
//  - mock test:  passage id, " // ", type-level key ("7 // 빈칸추론_Hard"), the row's mock-test key.
// The marking windows store and delete copies on the UI thread while a run's worker looks them up,
// so every single access takes the store's lock, and no access spans two steps.
//
// A run reads the copies live, per item, and at its end removes only the copies that did not
// change since it started (begin_run / end_run): a mark made during a run survives it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class ManualMarks {
 public:
  // Adds or replaces the copy under `key`.
  void store(const std::string& key, std::string text);
  // Deletes the copy under `key`; false when there was none.
  bool erase(const std::string& key);
  std::optional<std::string> find(const std::string& key) const;
  bool contains(const std::string& key) const;
  std::map<std::string, std::string> snapshot() const;
  size_t size() const;
  void clear();

  // A mark of the store's state when a run starts.
  using RunStamp = std::uint64_t;
  RunStamp begin_run() const;
  // Removes every copy stored at or before `stamp`; copies stored or replaced later stay.
  void end_run(RunStamp stamp);

 private:
  struct Entry {
    std::string text;
    std::uint64_t revision = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t revision_ = 0;
};

// The key forms. `type_level_key` is type, "_", level.
std::string normal_mark_key(std::string_view passage_id, std::string_view type);
std::string mocktest_mark_key(std::string_view passage_id, std::string_view type, std::string_view level);

// The process's one store (the main frame's manual_edited_texts).
ManualMarks& manual_edited_texts();

}  // namespace kestrin
