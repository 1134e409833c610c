#pragma once
// Mock-test passage keys in column A: the passage id, " // " and a type-level key
// ("3-12 // 빈칸추론_Hard"). The editor shows the id alone in its entry and the type and level in
// two menus, and joins them back at a save.
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::editor {

inline constexpr const char* kKeySeparator = " // ";

struct MockKey {
  std::string passage_id;  // the part before the first " // " (the whole stripped text without one)
  std::string right;       // the part after it, exactly ("" without a separator)
  std::string type;        // the menu's type ("어휘3단계" without a separator)
  std::string level;       // "Normal" or "Hard" as the level menu shows it
  bool has_separator = false;
  // The key reads back the same when joined again from id, type and level: a separator, a "_",
  // a level of "Normal" or "Hard", and Hard only on a type that has a Hard level.
  bool round_trips = false;
};

MockKey parse_mock_key(std::string_view column_a);

// Whether the level menu offers "Hard" for this type (the type is in 실모rows_with_hard_level).
bool type_has_hard_level(std::string_view type);
// The level the menu shows for a type: the given level when the type offers it, else "Normal".
std::string level_for_type(std::string_view type, std::string_view level);

// An entry that holds the key's marker "//", with or without the blanks around it, as the help
// line of mock-test sheets has the teacher type it: the id before the marker and the type-level
// key after it, both stripped. `valid` when the id is not empty and the key is one of the type
// menu's types with a level it offers ("주제_Normal", "빈칸추론_Hard"); nullopt without a marker.
struct EntryKey {
  std::string passage_id;
  std::string type_level;
  bool valid = false;
};
std::optional<EntryKey> entry_key(std::string_view entry);

// Column A as a save writes it, or nullopt when the entry holds the marker without a valid key
// after it (the save then writes nothing and says what the help line asks for,
// mock_key_refusal()). `original` is the column A the row load put in the entry; `entry` the
// entry's text now. An entry holding a valid key is the whole key, written "id // type_level", so
// column A never holds two markers. Otherwise a menu change rebuilds the key from the menus;
// without one the original right part is kept exactly, so a key the menus cannot show (no "_", a
// Hard on a type without Hard) is never rewritten behind the teacher's back.
std::optional<std::string> rebuild_mock_key(std::string_view original, std::string_view entry, std::string_view type,
                                            std::string_view level, bool menu_changed);
// The "Error" box of a save refused for its entry (see rebuild_mock_key).
std::string mock_key_refusal();

// The sheet_type and title of a single-item request from a mock-test row: an entry holding a valid
// key (entry_key) decides both; else the menus decide the type-level key, the entry the bare id
// (its part before any " // ").
struct MockRequestName {
  std::string sheet_type;
  std::string title;
};
MockRequestName mock_request_name(std::string_view entry, std::string_view type, std::string_view level);

}  // namespace kestrin::editor
