#include "platform/json_state.hpp"

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/logger.hpp"
#include "platform/utf8.hpp"

namespace kestrin {
namespace {

// Arrays and objects nested deeper than this make a text unreadable: far beyond any state file
// Kestrin writes, and far below what would exhaust the stack.
constexpr int kMaxJsonDepth = 512;

void append_escaped_string(std::string& out, const std::string& s, bool ensure_ascii) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    auto hex4 = [&](unsigned v) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04x", v);
      out += buf;
    };
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      hex4(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // One UTF-8 sequence; bytes that start no well-formed sequence become U+FFFD one by one, and
    // the bytes after them are read afresh (never swallowed as continuation bytes).
    char32_t cp = 0;
    std::size_t len = decode_utf8(s, i, cp);
    const bool ill_formed = len == 0;
    if (ill_formed) {
      cp = 0xFFFD;
      len = 1;
    }
    if (!ensure_ascii) {
      if (ill_formed)
        append_utf8(out, cp);
      else
        out.append(s, i, len);
    } else if (cp >= 0x10000) {
      const unsigned v = static_cast<unsigned>(cp) - 0x10000;
      hex4(0xD800 + (v >> 10));
      hex4(0xDC00 + (v & 0x3FF));
    } else {
      hex4(static_cast<unsigned>(cp));
    }
    i += len;
  }
  out.push_back('"');
}

void dump_into(std::string& out, const ojson& v, const JsonForm& form, int depth) {
  auto newline = [&](int d) {
    if (form.indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(form.indent * d), ' ');
  };
  // Python's json module writes "," plus newline between indented items.
  const std::string item_sep = form.indent >= 0 ? std::string(",") : form.item_separator;
  switch (v.type()) {
    case ojson::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += item_sep;
        first = false;
        newline(depth + 1);
        append_escaped_string(out, it.key(), form.ensure_ascii);
        out += form.key_separator;
        dump_into(out, it.value(), form, depth + 1);
      }
      newline(depth);
      out.push_back('}');
      return;
    }
    case ojson::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += item_sep;
        first = false;
        newline(depth + 1);
        dump_into(out, e, form, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      return;
    }
    case ojson::value_t::string:
      append_escaped_string(out, v.get_ref<const std::string&>(), form.ensure_ascii);
      return;
    default:
      out += v.dump();
      return;
  }
}
// True when arrays and objects nest deeper than `limit` anywhere in the text. Brackets inside
// strings do not count; text that is no JSON at all is left to the parser to refuse.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string dump_json(const ojson& value, const JsonForm& form) {
  std::string out;
  dump_into(out, value, form, 0);
  return out;
}

std::optional<ojson> parse_json(std::string_view text) {
  // Tolerate a UTF-8 byte-order mark, as some editors write one.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Reading, copying, writing and freeing a value each recurse once a level: a file nested past
  // any depth Kestrin writes counts as unreadable instead of exhausting the stack.
  if (nests_deeper_than(text, kMaxJsonDepth)) return std::nullopt;
  ojson j = ojson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::optional<ojson> read_json_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text) return std::nullopt;
  return parse_json(*text);
}

ojson read_json_object_or_empty(const std::filesystem::path& path) {
  auto j = read_json_file(path);
  if (!j || !j->is_object()) return ojson::object();
  return std::move(*j);
}

WriteResult write_json_file(const std::filesystem::path& path, const ojson& value, const JsonForm& form,
                            const AtomicWriteOptions& options) {
  return write_file_atomic(path, dump_json(value, form), options);
}

namespace {

std::optional<ojson> read_decoded(const std::filesystem::path& file, StateTextDecoder decode) {
  auto bytes = read_whole_file(file);
  if (!bytes) return std::nullopt;
  return decode ? parse_json(decode(*bytes)) : parse_json(*bytes);
}

bool holds(const std::optional<ojson>& j, JsonTop top) {
  return j && (top == JsonTop::Object ? j->is_object() : j->is_array());
}

}  // namespace

std::optional<std::filesystem::path> set_aside_unreadable_json(const std::filesystem::path& file, JsonTop top,
                                                               StateTextDecoder decode) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  if (holds(read_decoded(file, decode), top)) return std::nullopt;
  std::filesystem::path aside = file;
  aside += ".corrupt";
  for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
    aside = file;
    aside += ".corrupt-" + std::to_string(n);
  }
  std::filesystem::rename(file, aside, ec);
  if (ec) return std::nullopt;
  app_logger().warning("'" + file.filename().string() + "' 파일을 읽을 수 없어 '" + aside.filename().string() +
                       "'(으)로 옮겨 두고 새 파일을 만듭니다.");
  return aside;
}

ojson read_json_object_for_update(const std::filesystem::path& file, StateTextDecoder decode) {
  if (auto stored = read_decoded(file, decode); holds(stored, JsonTop::Object)) return std::move(*stored);
  set_aside_unreadable_json(file, JsonTop::Object, decode);
  return ojson::object();
}

WriteResult merge_json_file(const std::filesystem::path& path, const ojson& updates, const JsonForm& form) {
  ojson current = read_json_object_for_update(path);
  for (auto it = updates.begin(); it != updates.end(); ++it) current[it.key()] = it.value();
  return write_json_file(path, current, form);
}

}  // namespace kestrin
