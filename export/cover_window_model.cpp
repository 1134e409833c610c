/*
 * Holds the data side of the cover window: it filters the font list, moves values between the
 * form's text fields and JSON, and keeps named presets in one JSON file. Saved state flows into a
 * form through apply_state_to_form, which falls back to defaults for values of the wrong type, and
 * out again through form_selections, which checks the numbers first. The preset methods keep
 * nothing in memory: each reads the file again, and a change writes the whole set back. Problems
 * come back as messages to show.
 */
#include "export/cover_window_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "export/state_files.hpp"
#include "platform/ascii.hpp"
#include "platform/json_state.hpp"
#include "shell/core/checkbox_presets.hpp"

namespace kestrin::word_export {
namespace {

constexpr const char* kDecodeError = "Failed to decode presets file. Please check the file format.";

// Code points of UTF-8 text (invalid bytes are skipped).
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one. Such a byte,
    // or a sequence cut off by the end of the text, is passed over one byte at a time until the
    // next lead byte.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits, and each further byte adds six. For "가" (EA B0
    // 80): 0xEA & 0x0F = 0xA, then 0x2B0, then 0xAC00.
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Single jamo such as "ㅇ" (U+3147) lie outside the range and do not count.
bool has_hangul_syllable(const std::string& s) {
  for (char32_t cp : code_points(s))
    if (cp >= 0xAC00 && cp <= 0xD7AF) return true;
  return false;
}

std::string number_text(const ojson& v) { return v.dump(); }

// A field's number: whole texts stay whole, others are JSON floats (so "12.0" stays 12.0).
std::optional<ojson> parse_number(const std::string& text, bool half_points) {
  const std::string t = ascii_trim(text);
  if (t.empty()) return std::nullopt;
  // Decided from the characters, not the value: "12" becomes the integer 12, while "12.0" and
  // "1e3" become floats.
  const bool whole = t.find_first_not_of("+-0123456789") == std::string::npos;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole text must be consumed, so "12pt" fails, as does a lone "+"; "inf" and "nan" parse
  // but are not finite.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  if (whole) {
    // Keeps the cast to long long within its range.
    if (std::fabs(v) > 1e15) return std::nullopt;
    return ojson(static_cast<long long>(v));
  }
  // Half points round to the nearest 0.5: 12.3 gives round(24.6) / 2 = 12.5. A small entry such as
  // 0.2 becomes 0, which form_selections then rejects.
  return ojson(half_points ? std::round(v * 2) / 2 : v);
}

// A missing key and a value of another type both give the fallback, so a damaged state never
// throws here.
std::string text_of(const ojson& state, const char* key, const std::string& fallback) {
  auto it = state.find(key);
  return it != state.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string number_of(const ojson& state, const char* key, const std::string& fallback) {
  auto it = state.find(key);
  return it != state.end() && it->is_number() ? number_text(*it) : fallback;
}

}  // namespace

// Names with a Hangul syllable come first, then those starting with an ASCII letter or blank;
// other names are dropped. The Hangul test goes first, so "HY견고딕" lands in the Korean group. Both
// groups sort by bytes, which puts "Z" before "a".
std::vector<std::string> list_system_fonts(const std::vector<std::string>& families) {
  std::vector<std::string> hangul, other;
  std::set<std::string> seen;
  for (const auto& name : families) {
    if (name.empty() || name[0] == '@' || !seen.insert(name).second) continue;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    const bool ascii_start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '\t';
    const bool korean = has_hangul_syllable(name);
    if (korean)
      hangul.push_back(name);
    else if (ascii_start)
      other.push_back(name);
  }
  std::sort(hangul.begin(), hangul.end());
  std::sort(other.begin(), other.end());
  hangul.insert(hangul.end(), other.begin(), other.end());
  return hangul;
}

CoverForm CoverForm::start(const std::string& interface_font) {
  CoverForm f;
  f.font_title = f.font_num = f.font_text = f.font_exp = interface_font;
  return f;
}

void apply_state_to_form(CoverForm& form, const ojson& state, const std::string& first_template) {
  // Without a saved state only the template choice is set; the fonts and other fields keep what
  // the form already holds.
  if (!state.is_object() || state.empty()) {
    form.last_clicked_button = first_template;
    return;
  }
  const CoverForm start;
  const std::string font = "나눔고딕";
  form.font_title = text_of(state, "selected_font_for_title", font);
  form.font_num = text_of(state, "selected_font_for_num", font);
  form.font_text = text_of(state, "selected_font_for_text", font);
  form.font_exp = text_of(state, "selected_font_for_exp", font);
  form.color_heading = text_of(state, "color_heading", start.color_heading);
  form.color_num = text_of(state, "color_num", start.color_num);
  form.color_text = text_of(state, "color_text", start.color_text);
  form.color_exp = text_of(state, "color_exp", start.color_exp);
  form.size_heading = number_of(state, "size_heading", start.size_heading);
  form.size_num = number_of(state, "size_num", start.size_num);
  form.size_text = number_of(state, "size_text", start.size_text);
  form.size_exp = number_of(state, "size_exp", start.size_exp);
  form.line_text = number_of(state, "line_text", start.line_text);
  form.line_exp = number_of(state, "line_exp", start.line_exp);
  // Unlike the other fields, this one keeps the form's current value when the key is missing or
  // holds anything but a boolean, 0 or 1. Numbers are accepted because form_selections writes the
  // flag as 1 or 0.
  if (auto it = state.find("tagremoval_flag"); it != state.end()) {
    if (it->is_boolean())
      form.tagremoval = it->get<bool>();
    else if (it->is_number() && (it->get<double>() == 0 || it->get<double>() == 1))
      form.tagremoval = it->get<double>() == 1;
  }
  form.school_grade = text_of(state, "school_grade", start.school_grade);
  form.exam_type = text_of(state, "exam_type", start.exam_type);
  form.week = text_of(state, "week", start.week);
  form.last_clicked_button = text_of(state, "last_clicked_button", "");
}

SelectionsResult form_selections(const CoverForm& f) {
  SelectionsResult r;
  struct Field {
    const char* key;
    const std::string* text;
    bool half_points;
    const char* label;
  };
  const Field numbers[] = {
      {"size_heading", &f.size_heading, true, "유형 제목 폰트 크기"},
      {"size_num", &f.size_num, true, "지문 번호 폰트 크기"},
      {"size_text", &f.size_text, true, "지문 폰트 크기"},
      {"size_exp", &f.size_exp, true, "해설지 폰트 크기"},
      {"line_text", &f.line_text, false, "지문 줄간격"},
      {"line_exp", &f.line_exp, false, "해설지 줄간격"},
  };
  ojson parsed = ojson::object();
  for (const auto& n : numbers) {
    auto v = parse_number(*n.text, n.half_points);
    // The first bad field ends the check, so the message names one field and selections is not
    // filled. Callers must look at error before using it.
    if (!v || v->get<double>() <= 0) {
      r.error = UiMessage{"Error", std::string(n.label) + "에는 0보다 큰 숫자를 입력하세요: " + *n.text};
      return r;
    }
    parsed[n.key] = *v;
  }
  ojson& s = r.selections = ojson::object();
  s["selected_font_for_title"] = f.font_title;
  s["selected_font_for_num"] = f.font_num;
  s["selected_font_for_text"] = f.font_text;
  s["selected_font_for_exp"] = f.font_exp;
  s["size_heading"] = parsed["size_heading"];
  s["size_num"] = parsed["size_num"];
  s["size_text"] = parsed["size_text"];
  s["size_exp"] = parsed["size_exp"];
  s["color_heading"] = f.color_heading;
  s["color_num"] = f.color_num;
  s["color_text"] = f.color_text;
  s["color_exp"] = f.color_exp;
  s["line_text"] = parsed["line_text"];
  s["line_exp"] = parsed["line_exp"];
  s["tagremoval_flag"] = f.tagremoval ? 1 : 0;
  s["last_clicked_button"] = f.last_clicked_button.empty() ? std::string(kNoButtonClicked) : f.last_clicked_button;
  // Keeps the raw choice: with no template clicked this is empty, while last_clicked_button above
  // holds kNoButtonClicked.
  s["book_cover_path"] = f.last_clicked_button;
  s["school_grade"] = f.school_grade;
  s["exam_type"] = f.exam_type;
  s["week"] = f.week;
  return r;
}

// ---- presets ------------------------------------------------------------------------------------

EditPresets::Loaded EditPresets::load() const { return load_preset_last_state_from_file(file_); }

std::vector<std::string> EditPresets::names() const {
  std::vector<std::string> out;
  const Loaded l = load();
  for (auto it = l.presets.begin(); it != l.presets.end(); ++it) out.push_back(it.key());
  return out;
}

std::string EditPresets::list_text(bool has_names) { return has_names ? "불러올 설정 선택" : "저장된 서식 없음"; }

std::optional<UiMessage> EditPresets::write(const ojson& presets) const {
  // Must come before the save: load() returns no presets for a file that does not parse, so the
  // set written next lacks whatever that file held.
  set_aside_unreadable_json(file_);
  return save_preset_last_state_to_file(file_, presets);
}

UiMessage EditPresets::save(const std::string& name, const ojson& values) const {
  const std::string n = ascii_trim(name);
  if (n.empty()) return {"Error", "Please enter a name for the preset."};
  ojson presets = load().presets;
  // An existing preset of the same trimmed name is replaced without asking; " A " and "A" are one
  // entry.
  presets[n] = values;
  if (auto error = write(presets)) return *error;
  return {"Success", "Preset '" + n + "' has been saved."};
}

UiMessage EditPresets::remove(const std::string& shown) const {
  // The text shown for an empty list counts as no selection.
  if (shown.empty() || shown == list_text(false)) return {"Error", "No preset selected to delete."};
  ojson presets = load().presets;
  if (!presets.contains(shown)) return {"Error", "Preset not found."};
  presets.erase(shown);
  if (auto error = write(presets)) return *error;
  return {"Success", "Preset '" + shown + "' has been deleted."};
}

std::optional<ojson> EditPresets::find(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  const ojson presets = load().presets;
  auto it = presets.find(name);
  // An entry that is not an object is treated as not found, so callers can read the result as a
  // form state.
  if (it == presets.end() || !it->is_object()) return std::nullopt;
  return *it;
}

EditPresets::Loaded load_preset_last_state_from_file(const std::filesystem::path& file) {
  EditPresets::Loaded out;
  auto bytes = read_whole_file(file);
  // A file that cannot be read, such as before the first save, means no presets and is not
  // reported as an error.
  if (!bytes) return out;
  auto j = parse_json(*bytes);
  // Valid JSON whose top level is not an object, such as a list, gets the same decode message.
  if (!j || !j->is_object()) {
    out.error = UiMessage{"Error", kDecodeError};
    return out;
  }
  out.presets = std::move(*j);
  return out;
}

std::optional<UiMessage> save_preset_last_state_to_file(const std::filesystem::path& file, const ojson& values) {
  WriteResult r = write_json_file(file, values, JsonForm::indented(4));
  if (!r) return UiMessage{"Error", "Failed to save presets: " + r.error};
  return std::nullopt;
}

}  // namespace kestrin::word_export
