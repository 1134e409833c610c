#pragma once
// What a generation request takes from the option files of the app-data folder:
//  - app_options.json: the AI model and the voice chosen last (start values of selected_ai and
//    selected_voice);
//  - make_questions_options.json: the per-type answer-choice bounds and modes, sent as `option`;
//  - custom_prompt.txt: the custom prompt sent with every request;
//  - last_copy_question.txt: the parallel-question sample put before the passage.
// Everything here only reads. A file that is missing, unreadable or garbled means defaults; no
// reader throws.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_state.hpp"

namespace kestrin {

inline constexpr const char* kAppOptionsFileName = "app_options.json";
inline constexpr const char* kMakeQuestionsOptionsFileName = "make_questions_options.json";
inline constexpr const char* kCustomPromptFileName = "custom_prompt.txt";
inline constexpr const char* kLastCopyQuestionFileName = "last_copy_question.txt";

inline constexpr const char* kDefaultAiModel = "gpt-4o";
inline constexpr const char* kDefaultVoice = "alloy";
// Put between the parallel-question sample and the passage.
inline constexpr const char* kYourPassageSeparator = "\n\n#Your Passage\n";

// ---- AI model and voice -------------------------------------------------------------------------

struct AiModelName {
  const char* display_name;  // as the custom prompt window's radio buttons show it
  const char* model_id;      // as the backend takes it in `ai`
};
// "OPENAI GPT-4o" gpt-4o, "OPENAI GPT-4-Turbo" gpt-4-turbo, "CLAUDE 3.5 Sonnet" claude-3-5-sonnet-latest.
const std::vector<AiModelName>& ai_mapping();

// A display name of the mapping gives its model id; any other text is a model id and stays as it
// is (a model the window does not list yet, e.g. "claude-3-opus-20240229"); "" gives "gpt-4o".
std::string ai_model_id(std::string_view name_or_id);

struct VoiceName {
  const char* display_name;  // "Alloy (여성)"
  const char* voice_id;      // "alloy"
};
const std::vector<VoiceName>& voice_mapping();
bool is_voice_id(std::string_view id);

// The text stored under `option_key` in app_options.json, or `default_value` when the file is
// missing or garbled, or the key is absent or holds no text.
std::string load_last_option(const std::filesystem::path& app_data_dir, std::string_view option_key,
                             std::string_view default_value);

struct StartOptions {
  std::string selected_ai = kDefaultAiModel;   // a model id
  std::string selected_voice = kDefaultVoice;  // one of the six voice ids
};
// The main frame's start values: `last_ai` mapped to its model id (unknown names: "gpt-4o"), and
// `last_voice` when it is one of the six voice ids (else "alloy").
StartOptions load_start_options(const std::filesystem::path& app_data_dir);

// ---- Per-type options (`option` of a generation request) ---------------------------------------

struct OptionGroup {
  const char* name;  // key prefix in make_questions_options.json, e.g. "빈칸추론"
  const char* normal_min;
  const char* normal_max;
  const char* hard_min;
  const char* hard_max;
};
// The five groups in the order their substring test runs: 내용일치, 빈칸추론, 추론불가, 추론, 요지.
const std::vector<OptionGroup>& option_groups();
// The group of a type-level key: the first group whose name the key contains ("내용일치(한)_Normal"
// is 내용일치, "빈칸추론_Hard" is 빈칸추론, never 추론). nullptr outside the five.
const OptionGroup* option_group_for(std::string_view sheet_type);
const OptionGroup* find_option_group(std::string_view group_name);

// The group's object {normal_min_val, normal_max_val, hard_min_val, hard_max_val, mode}, from the
// file's keys "<group>normal_min_val" ... "<group>mode". An absent key (or one holding neither text
// nor number) gives the default; `mode` defaults to the text "1". Read afresh on every call.
ojson load_values_from_json(const std::filesystem::path& app_data_dir, const OptionGroup& group);

// The `option` of one request, built for this key alone: its group's object, or an empty array for
// a key outside the five groups.
ojson option_object_for(const std::filesystem::path& app_data_dir, std::string_view sheet_type);

// ---- Custom prompt -----------------------------------------------------------------------------

// The whole text of custom_prompt.txt as stored (not trimmed), "" when there is none.
std::string load_custom_prompt(const std::filesystem::path& app_data_dir);

// ---- Parallel-question sample ------------------------------------------------------------------

struct CopyQuestionLoad {
  enum class Status { Loaded, Missing, Failed };
  Status status = Status::Missing;
  std::string text;   // the sample form, when Loaded
  std::string error;  // why reading failed, when Failed

  // What the user is told when nothing was loaded: title and text of the box.
  // Missing: "Info" / "동형문제 샘플이 제작되지 않았습니다. ..."; Failed: "Error" /
  // "Failed to load last copy question content: {e}"; Loaded: empty.
  std::string message_title() const;
  std::string message_text() const;
};

// Reads last_copy_question.txt whole (UTF-8).
CopyQuestionLoad read_last_copy_question(const std::filesystem::path& app_data_dir);

// The sample as last read since the program started (로딩된동형문제샘플). A failed or missing read
// keeps the previous sample. Safe to use from several threads.
class CopyQuestionSample {
 public:
  // Reads the file again; on success the new text replaces the held sample.
  CopyQuestionLoad load_last_copy_question(const std::filesystem::path& app_data_dir);
  // The held sample; nullopt when none was ever read.
  std::optional<std::string> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> sample_;
};

// sample + "\n\n#Your Passage\n" + passage.
std::string passage_with_sample(std::string_view sample, std::string_view passage);

}  // namespace kestrin
