#pragma once
// State files of the app-data folder: small JSON documents read whole and written whole.
// Two written forms exist and every reader accepts both:
//  - indented, non-ASCII kept (e.g. notice_data.json, indent 2);
//  - compact, non-ASCII escaped as \uXXXX, with ", " and ": " between items (e.g. app_options.json).
// A file that is missing, unreadable, not valid JSON or nested deeper than a few hundred levels
// reads as "missing".
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.hpp"

namespace kestrin {

using ojson = nlohmann::ordered_json;

struct JsonForm {
  int indent = -1;           // < 0: one line
  bool ensure_ascii = true;  // escape every non-ASCII character as \uXXXX (UTF-16 pairs)
  std::string item_separator = ", ";
  std::string key_separator = ": ";

  // Compact, escaped, with spaces after ',' and ':' (the common default form).
  static JsonForm compact_escaped() { return {}; }
  // Compact, escaped, no spaces at all.
  static JsonForm tight_escaped() { return {-1, true, ",", ":"}; }
  // Indented with non-ASCII kept.
  static JsonForm indented(int n) { return {n, false, ",", ": "}; }
};

// Serialises in the given form. Keys keep their insertion order. A byte of a string that starts no
// well-formed UTF-8 sequence is written as U+FFFD, and the bytes after it are kept.
std::string dump_json(const ojson& value, const JsonForm& form);

// Parses text; nullopt when it is not JSON or nests arrays and objects past a few hundred levels.
std::optional<ojson> parse_json(std::string_view text);

// Reads a whole JSON file; nullopt when missing, unreadable or not JSON.
std::optional<ojson> read_json_file(const std::filesystem::path& path);
// Reads a file that must hold a JSON object; anything else reads as an empty object.
ojson read_json_object_or_empty(const std::filesystem::path& path);

WriteResult write_json_file(const std::filesystem::path& path, const ojson& value, const JsonForm& form,
                            const AtomicWriteOptions& options = {});

// ---- read-modify-write ---------------------------------------------------------------------------
// Every state file that is read, changed and written back (merged key by key, or a preset map
// loaded, changed and saved whole) keeps one rule: a file that is there but cannot be read as what
// it should hold (cut short by a crash, garbled, or another kind of value) is first moved aside
// to "<name>.corrupt" (or "<name>.corrupt-N" when that is taken) with a warning line on the "app"
// log naming both files, so the entries it may still hold survive for the user; the new file then
// holds only what this write brings.

// What a state file holds at its top.
enum class JsonTop { Object, Array };
// Turns a file's bytes into the text a reader parses (e.g. a fallback for an older 8-bit file);
// nullptr takes the bytes as they are.
using StateTextDecoder = std::string (*)(std::string_view bytes);

// The rule itself: when `file` is a regular file that does not parse (after `decode`) to the
// given kind, renames it aside, logs the warning and gives the new path. nullopt when nothing was
// moved: no file, a readable one, something other than a regular file in its place (left alone),
// or a rename the system refused.
std::optional<std::filesystem::path> set_aside_unreadable_json(const std::filesystem::path& file,
                                                               JsonTop top = JsonTop::Object,
                                                               StateTextDecoder decode = nullptr);
// What a read-modify-write starts from: the file's object; {} when the file is missing or holds no
// readable object, which is then set aside first (above).
ojson read_json_object_for_update(const std::filesystem::path& file, StateTextDecoder decode = nullptr);

// Read-modify-write: the file's object (read_json_object_for_update) gets every member of
// `updates` set, other members survive, and the whole object is written back.
WriteResult merge_json_file(const std::filesystem::path& path, const ojson& updates, const JsonForm& form);

}  // namespace kestrin
