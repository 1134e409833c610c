#pragma once
// The four state files with which the make-questions window remembers a selection between
// openings, in the app-data folder:
//  - passagenum.json: the three remember flags and the remembered passage-id box texts
//    (indented by 4, non-ASCII kept; merged key by key);
//  - last_checkbox_state.json: the ticks of the question and material tabs and last_tts_folder
//    (compact, non-ASCII escaped; merged key by key, so keys of types no longer offered survive);
//  - last_state_mocktest.json: the mock-test tab (same form; written whole);
//  - checked_var_states.json: the three '함께 출제' groups (same form; written whole; not read back).
// Every file is written atomically as UTF-8. Reading takes UTF-8, and falls back to the system's
// 8-bit encoding for a file an older build wrote in it. A missing, unreadable or garbled file
// reads as missing (defaults); a merge into a garbled file first sets it aside
// (set_aside_unreadable_json, platform/json_state.hpp). A failed write is logged as an error on
// the "app" logger and reported as false.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/ordered_map.hpp"
#include "generation/selection/selection_keys.hpp"
#include "platform/json_state.hpp"

namespace kestrin {

inline constexpr const char* kPassageNumFileName = "passagenum.json";
inline constexpr const char* kLastCheckboxStateFileName = "last_checkbox_state.json";
inline constexpr const char* kLastStateMocktestFileName = "last_state_mocktest.json";
inline constexpr const char* kCheckedVarStatesFileName = "checked_var_states.json";
inline constexpr const char* kDefaultMocktestTotal = "15";

// The mock-test tab as last_state_mocktest.json holds it.
struct MocktestState {
  TickMap checkbox_vars;  // "<type>_Hard" -> 고난도 tick
  CountMap entry_vars;    // type -> count text
  std::string 총문항수 = kDefaultMocktestTotal;
  std::string 지문번호입력창;  // the mock-test passage-id box, stripped

  bool operator==(const MocktestState&) const = default;
};

// The '함께 출제' groups.
struct SelectionGroups {
  bool 문제 = true;
  bool 자료 = false;
  bool 실모 = false;
  bool operator==(const SelectionGroups&) const = default;
};

// Reads a state file as JSON (UTF-8, else the system's 8-bit encoding); nullopt when missing,
// unreadable or not JSON.
std::optional<ojson> read_state_json(const std::filesystem::path& path);
// Writes atomically; a failure is logged on "app" and gives false.
bool write_state_json(const std::filesystem::path& path, const ojson& value, const JsonForm& form);

class SelectionStateFiles {
 public:
  explicit SelectionStateFiles(std::filesystem::path app_data_dir);

  std::filesystem::path passagenum_file() const { return dir_ / kPassageNumFileName; }
  std::filesystem::path last_state_file() const { return dir_ / kLastCheckboxStateFileName; }
  std::filesystem::path mocktest_state_file() const { return dir_ / kLastStateMocktestFileName; }
  std::filesystem::path checked_var_states_file() const { return dir_ / kCheckedVarStatesFileName; }

  // passagenum.json keys of a tab: "create_questions" / "create_data" / "create_mocktest" and
  // "입력된지문번호_문제제작" / "입력된지문번호_자료제작" / "입력된지문번호_실모".
  static const char* remember_key(SelectionTab tab);
  static const char* box_text_key(SelectionTab tab);

  // The remember flag of a tab (false when missing).
  bool load_remember_flag(SelectionTab tab) const;
  bool save_remember_flag(SelectionTab tab, bool value) const;
  // The remembered box text of a tab ("" when missing).
  std::string load_box_text(SelectionTab tab) const;
  // Stores the box text stripped at both ends.
  bool save_box_text(SelectionTab tab, std::string_view text) const;

  // last_checkbox_state.json as an object ({} when missing).
  ojson load_last_state() const;
  // Merges the ticks into the file.
  bool save_last_state(const TickMap& ticks) const;
  std::optional<std::string> get_last_tts_folder() const;
  bool set_last_tts_folder(const std::string& folder) const;

  // last_state_mocktest.json; a missing file or key gives the default of that key.
  MocktestState load_last_state실모() const;
  bool save_last_state실모(const MocktestState& state) const;

  bool save_checkbox_states(const SelectionGroups& groups) const;

  // The written forms.
  static JsonForm passagenum_form() { return JsonForm::indented(4); }
  static JsonForm compact_form() { return JsonForm::compact_escaped(); }

 private:
  ojson passagenum_object() const;
  std::filesystem::path dir_;
};

}  // namespace kestrin
