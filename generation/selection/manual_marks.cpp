/*
 * Keeps hand-marked passages in a map guarded by one mutex and stamps each stored copy from a
 * rising counter, so the end of a run can tell copies it may have used from those made later.
 * begin_run reads the counter, and end_run takes that value back and drops what is not newer.
 */
#include "generation/selection/manual_marks.hpp"

namespace kestrin {

void ManualMarks::store(const std::string& key, std::string text) {
  std::lock_guard lock(mutex_);
  Entry& e = entries_[key];
  e.text = std::move(text);
  // With the counter at 5 when a run begins, a copy stored during it gets 6, so end_run(5) keeps
  // it even if it replaced an older text.
  e.revision = ++revision_;
}

bool ManualMarks::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  ++revision_;
  return entries_.erase(key) > 0;
}

std::optional<std::string> ManualMarks::find(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.text;
}

bool ManualMarks::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.count(key) > 0;
}

std::map<std::string, std::string> ManualMarks::snapshot() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> out;
  for (const auto& [k, e] : entries_) out.emplace(k, e.text);
  return out;
}

size_t ManualMarks::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ManualMarks::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  ++revision_;
}

ManualMarks::RunStamp ManualMarks::begin_run() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

void ManualMarks::end_run(RunStamp stamp) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    // erase returns the next iterator; incrementing the erased one would be invalid.
    if (it->second.revision <= stamp)
      it = entries_.erase(it);
    else
      ++it;
  }
}

std::string normal_mark_key(std::string_view passage_id, std::string_view type) {
  std::string k(passage_id);
  k += " // ";
  k += type;
  return k;
}

std::string mocktest_mark_key(std::string_view passage_id, std::string_view type, std::string_view level) {
  std::string k = normal_mark_key(passage_id, type);
  k += "_";
  k += level;
  return k;
}

ManualMarks& manual_edited_texts() {
  static ManualMarks marks;
  return marks;
}

}  // namespace kestrin
