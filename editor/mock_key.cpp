/*
 * Takes the key of a mock-test row apart and puts it together again: passage id, separator, type
 * and level. parse_mock_key reads a stored key leniently and fills in defaults, while entry_key
 * reads a typed one strictly and marks it valid only for a listed type and a level that type has.
 * rebuild_mock_key uses both to form the key to save, and mock_request_name derives a request's
 * title and sheet type.
 */
#include "editor/mock_key.hpp"

#include "editor/row_edit.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::editor {
bool type_has_hard_level(std::string_view type) { return list_contains(실모rows_with_hard_level(), type); }

std::string level_for_type(std::string_view type, std::string_view level) {
  if (type_has_hard_level(type) && (level == "Normal" || level == "Hard")) return std::string(level);
  return "Normal";
}

MockKey parse_mock_key(std::string_view column_a) {
  MockKey key;
  const std::string text = stripped(column_a);
  const size_t sep = text.find(kKeySeparator);
  if (sep == std::string::npos) {
    key.passage_id = text;
    key.type = 실모rows().front();
    key.level = "Normal";
    return key;
  }
  key.has_separator = true;
  key.passage_id = text.substr(0, sep);
  key.right = text.substr(sep + std::string_view(kKeySeparator).size());
  const size_t us = key.right.find('_');
  std::string level = "Normal";
  if (us == std::string::npos) {
    key.type = key.right;
  } else {
    key.type = key.right.substr(0, us);
    level = key.right.substr(us + 1);
  }
  key.level = level_for_type(key.type, level);
  // False when joining type and level would not give back the right side: a missing level, or one
  // such as "Easy" that level_for_type turned into Normal.
  key.round_trips = us != std::string::npos && key.level == level;
  return key;
}

// nullopt means no marker, so the entry is a plain id; a key with valid unset means a marker with
// something wrong around it. The spaces around "//" are optional.
std::optional<EntryKey> entry_key(std::string_view entry) {
  const std::string text = stripped(entry);
  const size_t marker = text.find("//");
  if (marker == std::string::npos) return std::nullopt;
  EntryKey key;
  key.passage_id = stripped(text.substr(0, marker));
  key.type_level = stripped(text.substr(marker + 2));
  const size_t us = key.type_level.rfind('_');
  if (key.passage_id.empty() || us == std::string::npos) return key;
  const std::string type = key.type_level.substr(0, us);
  const std::string level = key.type_level.substr(us + 1);
  key.valid = list_contains(실모rows(), type) && (level == "Normal" || (level == "Hard" && type_has_hard_level(type)));
  return key;
}

std::optional<std::string> rebuild_mock_key(std::string_view original, std::string_view entry, std::string_view type,
                                            std::string_view level, bool menu_changed) {
  const std::string id = stripped(entry);
  // The help line of mock-test sheets has the teacher write the type after " // " in the entry:
  // an entry that holds the marker is the whole key, and the menus follow it at the next load.
  if (const auto typed = entry_key(id)) {
    if (!typed->valid) return std::nullopt;
    return typed->passage_id + kKeySeparator + typed->type_level;
  }
  if (menu_changed) return id + kKeySeparator + type_level_key(type, level);
  const MockKey was = parse_mock_key(original);
  if (!was.has_separator) return id;
  // The old right side goes back unparsed, so a change of the id alone keeps even a level that
  // parsing would have replaced.
  return id + kKeySeparator + was.right;
}

std::string mock_key_refusal() {
  return "'지문번호'에 ' // '를 쓸 때는 그 앞에 지문번호를, 뒷부분에 실전모의고사에서 지원하는 유형을 \"_Normal\" 혹은 "
         "\"_Hard\" 태그까지 정확히 적어야 합니다. (예: 1-05 // 빈칸추론_Normal)\n저장하지 않았습니다.";
}

MockRequestName mock_request_name(std::string_view entry, std::string_view type, std::string_view level) {
  if (const auto typed = entry_key(entry); typed && typed->valid) return {typed->type_level, typed->passage_id};
  const std::string joined = std::string(entry) + kKeySeparator + type_level_key(type, level);
  // Cuts at the first separator: if the entry already holds one, the type comes from the entry and
  // the menus' part is dropped.
  const size_t first = joined.find(kKeySeparator);
  MockRequestName name;
  name.title = joined.substr(0, first);
  std::string rest = joined.substr(first + std::string_view(kKeySeparator).size());
  name.sheet_type = rest.substr(0, rest.find(kKeySeparator));
  return name;
}

}  // namespace kestrin::editor
