#include "generation/selection/collected_data.hpp"

#include "generation/selection/selection_text.hpp"

namespace kestrin {

TickMap SubmittedSelection::combined_state() const {
  TickMap out;
  if (groups.문제)
    for (const auto& [key, ticked] : 문제checkbox_vars) out.set(key, ticked);
  if (groups.자료)
    for (const auto& [key, ticked] : 자료checkbox_vars) out.set(key, ticked);
  return out;
}

std::vector<std::string> get_passage_ids(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& id : list) {
    std::string t = strip_text(id);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace kestrin
