/*
 * Loads and saves the option windows' state in the app data folder: number ranges, last-used
 * choices, the custom prompt, the copy sample and presets. Loading falls back to defaults when a
 * file or value is absent or of the wrong kind. The range and app option savers create the folder,
 * reread the file, change their own keys and write the whole object back, so the keys of other
 * windows survive. The prompt, sample and preset savers replace their file entirely. Ranges are
 * handled as digit strings, which lets numbers of any length be checked without overflow.
 */
#include "options/option_files.hpp"

#include <climits>
#include <cmath>
#include <cstdint>

#include "generation/core/generation_options.hpp"
#include "generation/selection/selection_text.hpp"
#include "platform/logger.hpp"

namespace kestrin::options {

// The marking and composer rules trim through this as well, so a change in what it strips also
// changes which ids, marks and passages count as blank.
std::string trim(std::string_view text) { return strip_text(text); }

namespace {

// A folder that already exists is no error. The savers call this first and return its result
// unchanged when it fails.
WriteResult ensure_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {false, "cannot create '" + dir.string() + "': " + ec.message()};
  return {};
}

// The object to merge a window's keys into; a damaged file is first set aside (json_state.hpp).
ojson read_object_for_merge(const fs::path& path) { return read_json_object_for_update(path); }

// Range bounds may be stored as text or as numbers; both come back as text for the edit boxes. A
// bool, null, array or object gives the fallback.
std::string value_text(const ojson& v, const std::string& fallback) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return v.dump();
  return fallback;
}

// A stored mode as the window holds it: any whole number in int range stays as stored (it is saved
// back unchanged); a number past that range or not finite, and anything else, gives 1.
int mode_value(const ojson& v) {
  // Unsigned has to be tested first: is_number_integer is true for unsigned values too, and one
  // above the signed range would not survive the read as int64.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(n) : 1;
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : 1;
  }
  if (v.is_number()) {
    const double d = v.get<double>();
    // The range is tested before the cast, since casting a double that does not fit an int is
    // undefined. The cast drops the fraction, so 2.7 gives 2.
    return std::isfinite(d) && d >= INT_MIN && d <= INT_MAX ? static_cast<int>(d) : 1;
  }
  if (v.is_string()) {
    // At most eight characters, sign included, so stoi cannot overflow. "002" gives 2; " 2" gives
    // 1, because blanks are not trimmed here.
    if (auto n = normalised_integer(v.get<std::string>()); n && n->size() < 9) return std::stoi(*n);
  }
  return 1;
}

// -1, 0, 1 for two normalised integers of any length.
int compare_integers(const std::string& a, const std::string& b) {
  // Relies on normalised_integer never giving "-0"; otherwise zero could compare as less than
  // itself.
  const bool na = !a.empty() && a[0] == '-', nb = !b.empty() && b[0] == '-';
  if (na != nb) return na ? -1 : 1;
  const std::string da = na ? a.substr(1) : a, db = nb ? b.substr(1) : b;
  int c = 0;
  // Without leading zeros the longer number is the larger, and at equal length text order is
  // number order. "9" against "10" gives -1 by length; for "-9" against "-10" the sign turns that
  // into 1.
  if (da.size() != db.size())
    c = da.size() < db.size() ? -1 : 1;
  else
    c = da < db ? -1 : (da > db ? 1 : 0);
  return na ? -c : c;
}

}  // namespace

const std::vector<RangeWindowSpec>& range_window_specs() {
  // The null bounds mark a window without number ranges (요지), which stores its mode only.
  static const std::vector<RangeWindowSpec> specs{
      {"내용일치", "내용일치", "내용일치 옵션", "10", "15", "15", "20", "", "", ""},
      {"내용일치(한)", "내용일치", "내용일치(한) 옵션", "10", "20", "15", "25", "", "", ""},
      {"추론", "추론", "추론 옵션", "10", "15", "17", "22", "정답 갯수:", "정답 1개", "정답 2개"},
      {"추론불가", "추론불가", "추론불가 옵션", "10", "15", "17", "22", "정답 갯수:", "정답 1개", "정답 2개"},
      {"빈칸추론", "빈칸추론", "빈칸추론 옵션", "1", "4", "5", "10", "정답 재진술:", "원문을 재진술하여 선지 제작",
       "원문을 그대로 선지 제작"},
      {"요지", "요지", "요지 옵션", nullptr, nullptr, nullptr, nullptr, "선지 언어:", "한글 선지", "영어 선지"},
  };
  return specs;
}

// The pointer leads into the static list and stays valid; null means the type has no such window.
const RangeWindowSpec* find_range_window_spec(std::string_view type) {
  for (const auto& s : range_window_specs())
    if (type == s.type) return &s;
  return nullptr;
}

RangeValues load_range_values(const fs::path& app_data_dir, const RangeWindowSpec& spec) {
  RangeValues v;
  // The bounds of 요지 are null, and a std::string cannot be built from null, so they are copied
  // only behind has_range().
  if (spec.has_range()) v = {spec.normal_min, spec.normal_max, spec.hard_min, spec.hard_max, 1};
  const auto stored = read_json_file(app_data_dir / kMakeQuestionsOptionsFileName);
  if (!stored || !stored->is_object()) return v;
  const std::string p = spec.key_prefix;
  auto field = [&](const char* name, std::string& target) {
    auto it = stored->find(p + name);
    // The target still holds its default at this point and serves as the fallback, so one missing
    // or unusable key does not disturb the other three.
    if (it != stored->end()) target = value_text(*it, target);
  };
  if (spec.has_range()) {
    field("normal_min_val", v.normal_min);
    field("normal_max_val", v.normal_max);
    field("hard_min_val", v.hard_min);
    field("hard_max_val", v.hard_max);
  }
  if (auto it = stored->find(p + "mode"); it != stored->end()) v.mode = mode_value(*it);
  return v;
}

// Stores what it is given: check_range is not called here, so a caller that wants a valid range
// must check before saving.
WriteResult save_range_values(const fs::path& app_data_dir, const RangeWindowSpec& spec, const RangeValues& values) {
  if (auto st = ensure_folder(app_data_dir); !st) return st;
  const fs::path file = app_data_dir / kMakeQuestionsOptionsFileName;
  // Read again at each save rather than kept in memory, so that keys another window has written
  // since the load are not lost.
  ojson object = read_object_for_merge(file);
  const std::string p = spec.key_prefix;
  if (spec.has_range()) {
    object[p + "normal_min_val"] = trim(values.normal_min);
    object[p + "normal_max_val"] = trim(values.normal_max);
    object[p + "hard_min_val"] = trim(values.hard_min);
    object[p + "hard_max_val"] = trim(values.hard_max);
  }
  object[p + "mode"] = values.mode;
  return write_json_file(file, object, JsonForm::indented(4));
}

// Gives one spelling per number: "+007" becomes "7" and "-000" becomes "0". Only ASCII digits
// after one optional sign are accepted, and blanks are refused, so callers trim first where blanks
// are allowed.
std::optional<std::string> normalised_integer(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Covers both the empty text and a sign on its own.
  if (i == text.size()) return std::nullopt;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  while (i + 1 < text.size() && text[i] == '0') ++i;
  std::string digits(text.substr(i));
  if (digits == "0") negative = false;
  return negative ? "-" + digits : digits;
}

// Equal bounds pass. "15" and "10" give MaxBelowMin with corrected_max "15"; the caller has to put
// that value into the box, as nothing is changed here.
RangeCheck check_range(std::string_view min_text, std::string_view max_text) {
  RangeCheck r;
  const auto lo = normalised_integer(trim(min_text));
  const auto hi = normalised_integer(trim(max_text));
  if (!lo || !hi) {
    r.result = RangeCheck::Result::NotNumber;
    return r;
  }
  if (compare_integers(*hi, *lo) < 0) {
    r.result = RangeCheck::Result::MaxBelowMin;
    // Takes the normalised text, so a minimum typed as "015" is offered as "15".
    r.corrected_max = *lo;
  }
  return r;
}

std::string RangeCheck::message() const {
  switch (result) {
    case Result::NotNumber:
      return "숫자를 입력해주세요.";
    case Result::MaxBelowMin:
      return "우측 값이 좌측 값보다 작습니다. 우측 값을 " + corrected_max + "으로 설정합니다.";
    case Result::Pass:
      break;
  }
  return {};
}

// ---- app_options.json -------------------------------------------------------------------------

WriteResult save_app_option(const fs::path& app_data_dir, const std::string& key, const std::string& value) {
  // Wrapped as a JSON string, so a value such as "3" is stored as text and not as a number.
  return restore_app_option(app_data_dir, key, ojson(value));
}

// nullopt means there is no such key, while a stored JSON null comes back as a value. Handing the
// result to restore_app_option later puts the key back as it was, or removes it if it was absent.
std::optional<ojson> load_app_option(const fs::path& app_data_dir, const std::string& key) {
  const auto stored = read_json_file(app_data_dir / kAppOptionsFileName);
  if (!stored || !stored->is_object()) return std::nullopt;
  auto it = stored->find(key);
  if (it == stored->end()) return std::nullopt;
  return *it;
}

WriteResult restore_app_option(const fs::path& app_data_dir, const std::string& key,
                               const std::optional<ojson>& value) {
  if (auto st = ensure_folder(app_data_dir); !st) return st;
  const fs::path file = app_data_dir / kAppOptionsFileName;
  ojson object = read_object_for_merge(file);
  if (value)
    object[key] = *value;
  else
    object.erase(key);
  // The file is written even when the erased key was not there.
  return write_json_file(file, object, JsonForm::compact_escaped());
}

std::string load_last_ai_display_name(const fs::path& app_data_dir) {
  const std::string stored = load_last_option(app_data_dir, "last_ai", "");
  // Both the model id and the display name are accepted as the stored form; anything else gives
  // the first model.
  for (const auto& m : ai_mapping())
    if (stored == m.model_id || stored == m.display_name) return m.display_name;
  return ai_mapping().front().display_name;
}

// Two different fallbacks: a readable file without a "last_voice" text looks up kDefaultVoice,
// while an unreadable file or an unknown id gives the first entry. The stored value is matched by
// id alone, not by display name.
std::string load_last_voice_display_name(const fs::path& app_data_dir) {
  const auto stored = read_json_file(app_data_dir / kAppOptionsFileName);
  if (stored && stored->is_object()) {
    std::string id = kDefaultVoice;
    if (auto it = stored->find("last_voice"); it != stored->end() && it->is_string()) id = it->get<std::string>();
    for (const auto& v : voice_mapping())
      if (id == v.voice_id) return v.display_name;
  }
  return voice_mapping().front().display_name;
}

std::string ai_display_to_id(std::string_view display_name) { return ai_model_id(display_name); }

// An unknown name gives the default voice's id, so the result can be used without a test.
std::string voice_display_to_id(std::string_view display_name) {
  for (const auto& v : voice_mapping())
    if (display_name == v.display_name) return v.voice_id;
  return kDefaultVoice;
}

// ---- custom prompt ----------------------------------------------------------------------------

std::string load_custom_prompt_trimmed(const fs::path& app_data_dir) { return trim(load_custom_prompt(app_data_dir)); }

WriteResult save_custom_prompt(const fs::path& app_data_dir, std::string_view text) {
  // A blank prompt is still written, as an empty file, and so replaces the earlier one.
  if (auto st = ensure_folder(app_data_dir); !st) return st;
  return write_file_atomic(app_data_dir / kCustomPromptFileName, trim(text));
}

// ---- sample -----------------------------------------------------------------------------------

std::string sample_form(const CopySample& sample) {
  // Each marker stands on a line of its own, which is where parse_sample_form looks for it. Saving
  // and loading fill an empty explanation from two separate constants.
  std::string explanation = trim(sample.explanation);
  if (explanation.empty()) explanation = kSaveExplanationDefault;
  return "[Passage]\n" + trim(sample.passage) + "\n[Question]\n" + trim(sample.question) + "\n[Answer]\n" +
         trim(sample.answer) + "\n[Explanation]\n" + explanation;
}

CopySample parse_sample_form(std::string_view text) {
  // A marker's position here is also its index in `sections`, and the fields of the result are
  // filled in the same order.
  static const char* const kMarkers[] = {"[Passage]", "[Question]", "[Answer]", "[Explanation]"};
  std::string sections[4];
  int current = -1;
  for (const std::string& line : split_at_newlines(text)) {
    int marker = -1;
    for (int m = 0; m < 4; ++m)
      if (line.rfind(kMarkers[m], 0) == 0) {
        marker = m;
        break;
      }
    if (marker >= 0) {
      current = marker;
      std::string rest = line;
      const std::string mk = kMarkers[marker];
      // Takes each copy of the marker out of its line and keeps the rest, so "[Answer] 3" starts
      // the answer with "3".
      for (size_t at; (at = rest.find(mk)) != std::string::npos;) rest.erase(at, mk.size());
      // Appends, so a marker that appears twice adds to its section instead of replacing it.
      sections[current] += trim(rest) + "\n";
    } else if (current >= 0) {
      sections[current] += line + "\n";
    }
  }
  CopySample s{trim(sections[0]), trim(sections[1]), trim(sections[2]), trim(sections[3])};
  if (s.explanation.empty()) s.explanation = kLoadExplanationDefault;
  return s;
}

WriteResult save_last_copy_question(const fs::path& app_data_dir, const CopySample& sample) {
  if (auto st = ensure_folder(app_data_dir); !st) return st;
  return write_file_atomic(app_data_dir / kLastCopyQuestionFileName, sample_form(sample));
}

// ---- presets ----------------------------------------------------------------------------------

PresetFile load_preset_file(const fs::path& path) {
  PresetFile f;
  std::error_code ec;
  // A file that does not exist is a normal first start: no presets and no failure. When existence
  // itself cannot be determined, the read below decides.
  if (!fs::exists(path, ec) && !ec) return f;
  auto text = read_whole_file(path);
  std::optional<ojson> parsed = text ? parse_json(decode_state_text(*text)) : std::nullopt;
  if (!parsed || !parsed->is_object()) {
    // Set for a file that cannot be read or parsed and also for valid JSON that is not an object,
    // so the caller can tell this from having no presets.
    f.failed = true;
    return f;
  }
  f.presets = std::move(*parsed);
  return f;
}

WriteResult save_preset_file(const fs::path& path, const ojson& presets, const JsonForm& form) {
  // The folder comes from the file's own path, as preset files are not tied to the app data folder
  // here.
  if (auto st = ensure_folder(path.parent_path()); !st) return st;
  // The map in memory holds no presets of a file that could not be read: that file is kept aside.
  set_aside_unreadable_json(path, JsonTop::Object, &decode_state_text);
  // No merge here: `presets` must be the complete map, since a preset missing from it is gone from
  // the file.
  return write_json_file(path, presets, form);
}

std::vector<std::string> preset_names(const ojson& presets) {
  std::vector<std::string> names;
  if (presets.is_object())
    for (auto it = presets.begin(); it != presets.end(); ++it) names.push_back(it.key());
  return names;
}

// A missing field, a field that is no string and an empty text all give "".
std::string preset_text(const ojson& record, const char* field) {
  if (!record.is_object()) return {};
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Layouts to pass to save_preset_file: the compact one is how the app options are written, the
// indented one how the range options are.
JsonForm escaped_compact_form() { return JsonForm::compact_escaped(); }
JsonForm kept_indented_form() { return JsonForm::indented(4); }

}  // namespace kestrin::options
