/*
 * Reads the small files of the app-data folder and turns them into the values that a generation
 * request is filled with. The tables of models, voices and option groups are built once and handed
 * out by reference, while the loaders open their file again at each call, so a change on disk
 * counts from the next call on. For the per-type options a sheet key is first matched to a group,
 * and the group's name then serves as the prefix of the keys looked up in the file. The one value
 * held between calls is the sample in CopyQuestionSample, guarded by its mutex.
 */
#include "generation/core/generation_options.hpp"

#include "platform/atomic_file.hpp"

namespace kestrin {
namespace fs = std::filesystem;

const std::vector<AiModelName>& ai_mapping() {
  static const std::vector<AiModelName> m{
      {"OPENAI GPT-4o", "gpt-4o"},
      {"OPENAI GPT-4-Turbo", "gpt-4-turbo"},
      {"CLAUDE 3.5 Sonnet", "claude-3-5-sonnet-latest"},
  };
  return m;
}

// The comparison is exact: "CLAUDE 3.5 Sonnet" becomes "claude-3-5-sonnet-latest", while the same
// name in other letter case passes through unchanged.
std::string ai_model_id(std::string_view name_or_id) {
  for (const auto& m : ai_mapping())
    if (name_or_id == m.display_name) return m.model_id;
  // A model id, whether listed or not, is sent as it is; only nothing at all takes the default.
  if (name_or_id.empty()) return kDefaultAiModel;
  return std::string(name_or_id);
}

const std::vector<VoiceName>& voice_mapping() {
  static const std::vector<VoiceName> m{
      {"Alloy (여성)", "alloy"},    {"Echo (남성)", "echo"},  {"Fable (영국식)", "fable"},
      {"Onyx (남성 저음)", "onyx"}, {"Nova (여성2)", "nova"}, {"Shimmer (여성3)", "shimmer"},
  };
  return m;
}

bool is_voice_id(std::string_view id) {
  for (const auto& v : voice_mapping())
    if (id == v.voice_id) return true;
  return false;
}

std::string load_last_option(const fs::path& app_data_dir, std::string_view option_key,
                             std::string_view default_value) {
  const ojson options = read_json_object_or_empty(app_data_dir / kAppOptionsFileName);
  auto it = options.find(std::string(option_key));
  // The type is tested before get, which would throw on a number or null; such a value counts as
  // absent.
  if (it == options.end() || !it->is_string()) return std::string(default_value);
  return it->get<std::string>();
}

StartOptions load_start_options(const fs::path& app_data_dir) {
  StartOptions s;
  s.selected_ai = ai_model_id(load_last_option(app_data_dir, "last_ai", kDefaultAiModel));
  const std::string voice = load_last_option(app_data_dir, "last_voice", kDefaultVoice);
  // The voice must be in the table, unlike the model above, whose unlisted text goes on as it is.
  s.selected_voice = is_voice_id(voice) ? voice : kDefaultVoice;
  return s;
}

const std::vector<OptionGroup>& option_groups() {
  // Order matters: "빈칸추론" before "추론", "추론불가" before "추론".
  static const std::vector<OptionGroup> g{
      {"내용일치", "10", "15", "15", "20"}, {"빈칸추론", "1", "4", "5", "10"}, {"추론불가", "10", "15", "17", "22"},
      {"추론", "10", "15", "17", "22"},     {"요지", "10", "15", "17", "22"},
  };
  return g;
}

// The pointer leads into the static table, so it stays valid for the whole run and the caller does
// not own it.
const OptionGroup* option_group_for(std::string_view sheet_type) {
  for (const auto& g : option_groups())
    if (sheet_type.find(g.name) != std::string_view::npos) return &g;
  return nullptr;
}

const OptionGroup* find_option_group(std::string_view group_name) {
  for (const auto& g : option_groups())
    if (group_name == g.name) return &g;
  return nullptr;
}

ojson load_values_from_json(const fs::path& app_data_dir, const OptionGroup& group) {
  const ojson stored = read_json_object_or_empty(app_data_dir / kMakeQuestionsOptionsFileName);
  // Joins prefix and field without a separator: for 빈칸추론 the key is "빈칸추론hard_max_val", with "10"
  // as fallback. A stored number stays a number and a stored text stays a text; no range or
  // min/max order is checked here.
  auto value = [&](const char* field, const ojson& fallback) -> ojson {
    auto it = stored.find(std::string(group.name) + field);
    if (it == stored.end() || !(it->is_string() || it->is_number())) return fallback;
    return *it;
  };
  ojson o = ojson::object();
  o["normal_min_val"] = value("normal_min_val", group.normal_min);
  o["normal_max_val"] = value("normal_max_val", group.normal_max);
  o["hard_min_val"] = value("hard_min_val", group.hard_min);
  o["hard_max_val"] = value("hard_max_val", group.hard_max);
  o["mode"] = value("mode", "1");
  return o;
}

ojson option_object_for(const fs::path& app_data_dir, std::string_view sheet_type) {
  if (const OptionGroup* g = option_group_for(sheet_type)) return load_values_from_json(app_data_dir, *g);
  return ojson::array();
}

std::string load_custom_prompt(const fs::path& app_data_dir) {
  return read_whole_file(app_data_dir / kCustomPromptFileName).value_or(std::string());
}

std::string CopyQuestionLoad::message_title() const {
  switch (status) {
    case Status::Missing:
      return "Info";
    case Status::Failed:
      return "Error";
    case Status::Loaded:
      break;
  }
  return {};
}

std::string CopyQuestionLoad::message_text() const {
  switch (status) {
    case Status::Missing:
      return "동형문제 샘플이 제작되지 않았습니다. 'Make Questions' 버튼을 누른 뒤 '동형문제'의 '옵션'버튼을 클릭하여 "
             "샘플을 만들어 주세요.";
    case Status::Failed:
      return "Failed to load last copy question content: " + error;
    case Status::Loaded:
      break;
  }
  return {};
}

CopyQuestionLoad read_last_copy_question(const fs::path& app_data_dir) {
  CopyQuestionLoad r;
  const fs::path file = app_data_dir / kLastCopyQuestionFileName;
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  // exists gives false without an error code when the file is simply not there. With an error code
  // set, the file may exist, so the code goes on and tries to read it.
  if (!exists && !ec) {
    r.status = CopyQuestionLoad::Status::Missing;
    return r;
  }
  if (!ec && fs::is_directory(file, ec)) {
    r.status = CopyQuestionLoad::Status::Failed;
    r.error = "'" + file.string() + "' is a folder";
    return r;
  }
  // ec still holds an error from exists at this point, because is_directory is skipped in that
  // case; it then supplies the reason below.
  auto text = read_whole_file(file);
  if (!text) {
    r.status = CopyQuestionLoad::Status::Failed;
    r.error = ec ? ec.message() : "cannot read '" + file.string() + "'";
    return r;
  }
  r.status = CopyQuestionLoad::Status::Loaded;
  r.text = std::move(*text);
  return r;
}

CopyQuestionLoad CopyQuestionSample::load_last_copy_question(const fs::path& app_data_dir) {
  // The file is read before the lock is taken, so threads calling current() do not wait for the
  // disk. When two loads overlap, the one that stores last wins.
  CopyQuestionLoad r = read_last_copy_question(app_data_dir);
  if (r.status == CopyQuestionLoad::Status::Loaded) {
    std::lock_guard lock(mutex_);
    sample_ = r.text;
  }
  return r;
}

// Returns a copy made under the lock; a later load cannot change the text a caller already holds.
std::optional<std::string> CopyQuestionSample::current() const {
  std::lock_guard lock(mutex_);
  return sample_;
}

// Nothing is trimmed, and an empty sample still puts the separator before the passage.
std::string passage_with_sample(std::string_view sample, std::string_view passage) {
  std::string out(sample);
  out += kYourPassageSeparator;
  out += passage;
  return out;
}

}  // namespace kestrin
