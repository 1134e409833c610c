/*
 * Turns a finished submission into the two forms a run uses: one ordered tick walk over the
 * enabled groups, and a RunSelection filled field by field.
 */
#include "generation/selection/collected_data.hpp"

namespace kestrin {

TickMap SubmittedSelection::combined_state() const {
  TickMap out;
  if (groups.문제)
    for (const auto& [key, ticked] : 문제checkbox_vars) out.set(key, ticked);
  if (groups.자료)
    for (const auto& [key, ticked] : 자료checkbox_vars) out.set(key, ticked);
  return out;
}

RunSelection to_run_selection(const SubmittedSelection& s) {
  RunSelection r;
  // Both tick lists are passed on whole, even for a group that is switched off; the group flags
  // below tell the two cases apart.
  r.question_keys = s.문제checkbox_vars.items();
  r.material_keys = s.자료checkbox_vars.items();
  r.question_group = s.groups.문제;
  r.material_group = s.groups.자료;
  r.mocktest_group = s.groups.실모;
  r.question_ids = s.collected_data.지문번호모음_문제출제;
  r.material_ids = s.collected_data.지문번호모음_자료제작;
  r.mocktest.total_text = s.collected_data.총문항수;
  r.mocktest.entered_titles = s.collected_data.entered_titles;
  for (const auto& [type, count] : s.collected_data.실모entry_vars.items()) r.mocktest.counts[type] = count;
  for (const auto& [key, ticked] : s.collected_data.실모checkbox_vars.items()) r.mocktest.hard_ticks[key] = ticked;
  r.tts_folder = s.tts_file_path;
  return r;
}

}  // namespace kestrin
