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

// Read-modify-write: the file's object (or {} when missing/garbled) gets every member of
// `updates` set, other members survive, and the whole object is written back.
WriteResult merge_json_file(const std::filesystem::path& path, const ojson& updates, const JsonForm& form);

}  // namespace kestrin
