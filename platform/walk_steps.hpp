#pragma once
// How much walking the file layers did: the elements, attributes, relationships and parts they
// looked at while parsing a part's XML, listing paragraphs or parts, indexing styles, choosing a
// free id or looking up a child or an attribute. One relaxed add per walk, on every thread.
//
// Tests read the difference around an operation against the size of what it works on: an
// operation that walks once per item shows as a count growing with the square of the items,
// whatever the machine's speed or load.
#include <atomic>
#include <cstdint>

namespace kestrin {

inline std::atomic<std::uint64_t>& walk_step_counter() {
  static std::atomic<std::uint64_t> steps{0};
  return steps;
}
inline void count_walk_steps(std::uint64_t n) { walk_step_counter().fetch_add(n, std::memory_order_relaxed); }
// The steps counted so far in this process.
inline std::uint64_t walk_steps() { return walk_step_counter().load(std::memory_order_relaxed); }

}  // namespace kestrin
