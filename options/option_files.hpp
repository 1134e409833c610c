#pragma once
// The state files of the option windows, all in the app-data folder, and their rules:
//  - make_questions_options.json: per-type answer-choice lengths and modes (indent 4, UTF-8 kept);
//  - app_options.json: last_ai and last_voice (compact, non-ASCII escaped, merged key by key);
//  - custom_prompt.txt: the custom prompt (UTF-8, trimmed);
//  - last_copy_question.txt: the parallel-question sample in its sample form;
//  - preset stores: customprompt_presets.json (compact, escaped), copyquestion_presets.json and
//    manual_mocktest_presets.json (indent 4, UTF-8 kept).
// Every write is atomic (temp file + rename) and creates the app-data folder when it is missing.
// No reader throws: a missing, unreadable or garbled file gives defaults, as each function says.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_state.hpp"

namespace kestrin::options {

namespace fs = std::filesystem;

// ---- per-type options ---------------------------------------------------------------------------

// One window of the options file: its key prefix and defaults. mode_label empty: no mode row.
struct RangeWindowSpec {
  const char* type;        // the window's type ("내용일치(한)")
  const char* key_prefix;  // the file's key prefix ("내용일치")
  const char* title;       // "내용일치(한) 옵션"
  const char* normal_min;  // defaults as texts; nullptr for the mode-only window
  const char* normal_max;
  const char* hard_min;
  const char* hard_max;
  const char* mode_label;  // "정답 갯수:"; "" for none
  const char* mode1;       // the radio texts of mode 1 and 2
  const char* mode2;
  bool has_range() const { return normal_min != nullptr; }
};
// 내용일치, 내용일치(한), 추론, 추론불가, 빈칸추론, 요지.
const std::vector<RangeWindowSpec>& range_window_specs();
const RangeWindowSpec* find_range_window_spec(std::string_view type);

struct RangeValues {
  std::string normal_min, normal_max, hard_min, hard_max;  // texts, as stored
  int mode = 1;
};
// load_values_from_json: the window's held values (defaults for a missing file or key; all
// defaults and mode 1 when the file cannot be read or is no JSON object).
RangeValues load_range_values(const fs::path& app_data_dir, const RangeWindowSpec& spec);
// save_values_to_json: merges the window's keys (five, or "요지mode" alone) into the file. A file
// that is there but cannot be read as an object is first kept aside as "<name>.corrupt" (or
// ".corrupt-N"), with a warning line in the "app" log, and the new file holds this window's keys.
WriteResult save_range_values(const fs::path& app_data_dir, const RangeWindowSpec& spec, const RangeValues& values);

// The row check of a minimum and a maximum box (check_and_fix_range).
struct RangeCheck {
  enum class Result { Pass, NotNumber, MaxBelowMin };
  Result result = Result::Pass;
  std::string corrected_max;    // MaxBelowMin: the minimum's normalised digits ({left_num})
  std::string message() const;  // the warning text ("" for Pass)
};
// Whole numbers in decimal digits with an optional sign, of any length; texts trimmed first.
RangeCheck check_range(std::string_view min_text, std::string_view max_text);
// "-007" -> "-7", "+12" -> "12", "000" -> "0"; nullopt when not a whole number.
std::optional<std::string> normalised_integer(std::string_view text);

// ---- app_options.json ---------------------------------------------------------------------------

// Sets one key, keeping every other one; compact, non-ASCII escaped. An unreadable file is kept
// aside first, as save_range_values does.
WriteResult save_app_option(const fs::path& app_data_dir, const std::string& key, const std::string& value);
// The value stored under `key`, as stored; nullopt when the file or the key is missing or the file
// cannot be read.
std::optional<ojson> load_app_option(const fs::path& app_data_dir, const std::string& key);
// Puts a value read by load_app_option back: sets `key` to it, or removes `key` for nullopt.
WriteResult restore_app_option(const fs::path& app_data_dir, const std::string& key,
                               const std::optional<ojson>& value);
// The display name the AI choice opens with: the stored id or display name of the mapping, else
// "OPENAI GPT-4o".
std::string load_last_ai_display_name(const fs::path& app_data_dir);
// The display name the voice choice opens with: the voice of `last_voice` ("alloy" when the key
// is missing, but the file is there); "Alloy (여성)" in every other case.
std::string load_last_voice_display_name(const fs::path& app_data_dir);
std::string ai_display_to_id(std::string_view display_name);
std::string voice_display_to_id(std::string_view display_name);

// ---- custom prompt ------------------------------------------------------------------------------

std::string load_custom_prompt_trimmed(const fs::path& app_data_dir);
// Writes the text trimmed, UTF-8.
WriteResult save_custom_prompt(const fs::path& app_data_dir, std::string_view text);

// ---- the parallel-question sample --------------------------------------------------------------

struct CopySample {
  std::string passage, question, answer, explanation;
};
inline constexpr const char* kSaveExplanationDefault = "(Write your own explanation for the answer(s))";
inline constexpr const char* kLoadExplanationDefault = "(Write your own explanation on the answer(s))";
// The sample form of the four fields, each trimmed; an empty explanation gets the save default.
std::string sample_form(const CopySample& sample);
// Reads a sample form back (sections by their markers; lines before the first marker dropped; an
// empty explanation gets the load default).
CopySample parse_sample_form(std::string_view text);
WriteResult save_last_copy_question(const fs::path& app_data_dir, const CopySample& sample);

// ---- named presets ------------------------------------------------------------------------------

// A preset file holding one JSON object, in file order. A missing file: no presets, no error. A
// file that cannot be read, is not JSON or holds no object: no presets and `failed`.
struct PresetFile {
  ojson presets = ojson::object();
  bool failed = false;
};
PresetFile load_preset_file(const fs::path& path);
WriteResult save_preset_file(const fs::path& path, const ojson& presets, const JsonForm& form);
// The names of a preset object, in order.
std::vector<std::string> preset_names(const ojson& presets);
// A field of a record as text: "" when the record or field is missing or holds no text.
std::string preset_text(const ojson& record, const char* field);

inline constexpr const char* kCustomPromptPresetsFileName = "customprompt_presets.json";
inline constexpr const char* kCopyQuestionPresetsFileName = "copyquestion_presets.json";
inline constexpr const char* kManualMocktestPresetsFileName = "manual_mocktest_presets.json";
// The two forms of preset files.
JsonForm escaped_compact_form();  // the prompt presets
JsonForm kept_indented_form();    // the sample and mock-test presets (indent 4)

// The text with leading and trailing white space removed (Unicode white space included).
std::string trim(std::string_view text);

}  // namespace kestrin::options
