#pragma once
// A small map that keeps its keys in insertion order, as the tick maps, the count maps and the
// preset maps of the make-questions and export windows need: keys are run, saved and listed in
// that order.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

template <typename V>
class OrderedMap {
 public:
  using Item = std::pair<std::string, V>;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Item> items) {
    for (const auto& it : items) set(it.first, it.second);
  }

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const V* find(std::string_view key) const {
    for (const auto& it : items_)
      if (it.first == key) return &it.second;
    return nullptr;
  }
  V* find(std::string_view key) {
    for (auto& it : items_)
      if (it.first == key) return &it.second;
    return nullptr;
  }
  // The value, or `fallback` when the key is absent.
  V get(std::string_view key, V fallback = V{}) const {
    const V* v = find(key);
    return v ? *v : fallback;
  }
  // Replaces the value in place, or appends the key at the end.
  void set(std::string_view key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
      return;
    }
    items_.emplace_back(std::string(key), std::move(value));
  }
  // Sets the value only when the key exists; false otherwise.
  bool assign(std::string_view key, V value) {
    V* v = find(key);
    if (!v) return false;
    *v = std::move(value);
    return true;
  }
  bool erase(std::string_view key) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == key) {
        items_.erase(it);
        return true;
      }
    return false;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(items_.size());
    for (const auto& it : items_) out.push_back(it.first);
    return out;
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  const std::vector<Item>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

 private:
  std::vector<Item> items_;
};

using TickMap = OrderedMap<bool>;          // key -> ticked
using CountMap = OrderedMap<std::string>;  // type -> count text (empty or digits)

}  // namespace kestrin
