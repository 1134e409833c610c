/*
 * Loads and saves the selection's ticks, counts, flags and box texts as JSON objects. Loads pass
 * through read_state_json() and, but for that function itself, object_or_empty(), so the lookups
 * that follow work on an object whatever the file held. Saves come in two kinds: the merging ones
 * start from object_for_update() and change their own keys, while the mock-test and group saves
 * build a new object and replace the file's content. Both kinds end in write_state_json(), whose
 * bool goes back to the caller. SelectionStateFiles keeps nothing but the folder, so a load reads
 * the disk afresh.
 */
#include "generation/selection/state_files.hpp"

#include "generation/selection/selection_text.hpp"
#include "platform/logger.hpp"

namespace kestrin {
namespace {

// A file holding [1, 2] or 5 is valid JSON but has no keys; it gives {} like a missing file, and
// find() then simply ends at end().
ojson object_or_empty(const std::optional<ojson>& j) {
  if (!j || !j->is_object()) return ojson::object();
  return *j;
}

// The object a merge of one or more keys starts from; a damaged file is set aside first.
ojson object_for_update(const std::filesystem::path& path) {
  return read_json_object_for_update(path, &decode_state_text);
}

// A stored flag: JSON true/false, or a number (0 is false).
bool as_flag(const ojson& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  // Text counts as unticked, so a stored "true" in quotes reads as false, as do null, arrays and
  // objects.
  return false;
}

}  // namespace

std::optional<ojson> read_state_json(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::nullopt;
  return parse_json(decode_state_text(*bytes));
}

bool write_state_json(const std::filesystem::path& path, const ojson& value, const JsonForm& form) {
  WriteResult r = write_json_file(path, value, form);
  if (!r) {
    // The log line carries the file's name without its folder, then the reason the write gave.
    app_logger().error("설정 파일을 저장하지 못했습니다: " + path.filename().string() + " (" + r.error + ")");
    return false;
  }
  return true;
}

SelectionStateFiles::SelectionStateFiles(std::filesystem::path app_data_dir) : dir_(std::move(app_data_dir)) {}

const char* SelectionStateFiles::remember_key(SelectionTab tab) {
  switch (tab) {
    case SelectionTab::Questions:
      return "create_questions";
    case SelectionTab::Materials:
      return "create_data";
    case SelectionTab::MockTest:
      return "create_mocktest";
  }
  return "";
}

const char* SelectionStateFiles::box_text_key(SelectionTab tab) {
  switch (tab) {
    case SelectionTab::Questions:
      return "입력된지문번호_문제제작";
    case SelectionTab::Materials:
      return "입력된지문번호_자료제작";
    case SelectionTab::MockTest:
      return "입력된지문번호_실모";
  }
  return "";
}

ojson SelectionStateFiles::passagenum_object() const { return object_or_empty(read_state_json(passagenum_file())); }

bool SelectionStateFiles::load_remember_flag(SelectionTab tab) const {
  const ojson data = passagenum_object();
  auto it = data.find(remember_key(tab));
  return it != data.end() && as_flag(*it);
}

// The three tabs share one file, so the save starts from what is on disk: storing the flag of
// Materials changes "create_data" and leaves the other flags and the box texts as they were.
bool SelectionStateFiles::save_remember_flag(SelectionTab tab, bool value) const {
  ojson data = object_for_update(passagenum_file());
  data[remember_key(tab)] = value;
  return write_state_json(passagenum_file(), data, passagenum_form());
}

std::string SelectionStateFiles::load_box_text(SelectionTab tab) const {
  const ojson data = passagenum_object();
  auto it = data.find(box_text_key(tab));
  if (it == data.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool SelectionStateFiles::save_box_text(SelectionTab tab, std::string_view text) const {
  ojson data = object_for_update(passagenum_file());
  data[box_text_key(tab)] = strip_text(text);
  return write_state_json(passagenum_file(), data, passagenum_form());
}

ojson SelectionStateFiles::load_last_state() const { return object_or_empty(read_state_json(last_state_file())); }

bool SelectionStateFiles::save_last_state(const TickMap& ticks) const {
  ojson data = object_for_update(last_state_file());
  // A key absent from ticks keeps its stored value, so unticking needs an entry with false. The
  // merge also spares last_tts_folder, which lives in the same file.
  for (const auto& [key, ticked] : ticks) data[key] = ticked;
  return write_state_json(last_state_file(), data, compact_form());
}

std::optional<std::string> SelectionStateFiles::get_last_tts_folder() const {
  const ojson data = load_last_state();
  auto it = data.find("last_tts_folder");
  // An empty stored folder counts as none chosen.
  if (it == data.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

bool SelectionStateFiles::set_last_tts_folder(const std::string& folder) const {
  ojson data = object_for_update(last_state_file());
  data["last_tts_folder"] = folder;
  return write_state_json(last_state_file(), data, compact_form());
}

MocktestState SelectionStateFiles::load_last_state실모() const {
  MocktestState state;
  const ojson data = object_or_empty(read_state_json(mocktest_state_file()));
  // Each part is taken only when its type fits; otherwise the member keeps the default from
  // MocktestState, such as "15" for 총문항수. Within entry_vars a count stored as the number 3 instead
  // of "3" is skipped, and the other counts still load.
  if (auto it = data.find("checkbox_vars"); it != data.end() && it->is_object())
    for (auto m = it->begin(); m != it->end(); ++m) state.checkbox_vars.set(m.key(), as_flag(m.value()));
  if (auto it = data.find("entry_vars"); it != data.end() && it->is_object())
    for (auto m = it->begin(); m != it->end(); ++m)
      if (m.value().is_string()) state.entry_vars.set(m.key(), m.value().get<std::string>());
  if (auto it = data.find("총문항수"); it != data.end() && it->is_string()) state.총문항수 = it->get<std::string>();
  if (auto it = data.find("지문번호입력창"); it != data.end() && it->is_string())
    state.지문번호입력창 = it->get<std::string>();
  return state;
}

bool SelectionStateFiles::save_last_state실모(const MocktestState& state) const {
  // Starts empty and does not merge: a type that is no longer in the state disappears from the
  // file.
  ojson data = ojson::object();
  ojson boxes = ojson::object();
  for (const auto& [key, ticked] : state.checkbox_vars) boxes[key] = ticked;
  ojson entries = ojson::object();
  for (const auto& [type, text] : state.entry_vars) entries[type] = text;
  data["checkbox_vars"] = boxes;
  data["entry_vars"] = entries;
  data["총문항수"] = state.총문항수;
  data["지문번호입력창"] = state.지문번호입력창;
  return write_state_json(mocktest_state_file(), data, compact_form());
}

bool SelectionStateFiles::save_checkbox_states(const SelectionGroups& groups) const {
  ojson data = ojson::object();
  data["문제"] = groups.문제;
  data["자료"] = groups.자료;
  data["실모"] = groups.실모;
  return write_state_json(checked_var_states_file(), data, compact_form());
}

}  // namespace kestrin
