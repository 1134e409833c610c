/*
 * Reads the deployment settings from a JSON object into a struct, driven by a table of keys and
 * target fields. The steps run in order: read, parse, copy the strings, fill in the lexicon
 * folder, trim trailing slashes, check for https. The first failure ends the load with a message
 * naming the file, and `settings` stays empty; it is set only after every check has passed.
 */
#include "platform/settings.hpp"

#include "platform/json_state.hpp"

namespace kestrin {

SettingsLoad load_deployment_settings(const std::filesystem::path& file) {
  SettingsLoad out;
  auto text = read_whole_file(file);
  if (!text) {
    out.error = "설정 파일을 읽을 수 없습니다: " + file.string();
    return out;
  }
  auto j = parse_json(*text);
  if (!j || !j->is_object()) {
    out.error = "설정 파일의 형식이 올바르지 않습니다: " + file.string();
    return out;
  }
  DeploymentSettings s;
  struct Field {
    const char* key;
    std::string* target;
    bool required;
  };
  // The targets point into the local `s`, so it must not be moved before the loop below is done. A
  // new setting needs a row here; keys without a row are ignored.
  const Field fields[] = {
      {"base_url", &s.base_url, true},
      {"shop_base_url", &s.shop_base_url, true},
      {"speech_base_url", &s.speech_base_url, false},
      {"voice_sample_base_url", &s.voice_sample_base_url, false},
      {"download_page_url", &s.download_page_url, false},
      {"manual_page_url", &s.manual_page_url, false},
      {"help_page_url", &s.help_page_url, false},
      {"contact_email", &s.contact_email, false},
      {"extra_ca_file", &s.extra_ca_file, false},
      {"speech_signing_key", &s.speech_signing_key, false},
      {"tagger_lexicon_dir", &s.tagger_lexicon_dir, false},
  };
  for (const auto& f : fields) {
    auto it = j->find(f.key);
    // An explicit null counts as absent: an error for a required key, the struct's own default for
    // the others.
    if (it == j->end() || it->is_null()) {
      if (f.required) {
        out.error = std::string("설정 파일에 '") + f.key + "' 값이 없습니다: " + file.string();
        return out;
      }
      continue;
    }
    // A wrong type fails the load for optional keys too: a number as "contact_email" is refused,
    // not skipped.
    if (!it->is_string()) {
      out.error = std::string("설정 파일의 '") + f.key + "' 값이 문자열이 아닙니다: " + file.string();
      return out;
    }
    *f.target = it->get<std::string>();
  }
  if (s.tagger_lexicon_dir.empty()) s.tagger_lexicon_dir = kDefaultTaggerLexiconDir;
  // Routes are appended to the base addresses.
  for (std::string* url : {&s.base_url, &s.shop_base_url, &s.speech_base_url, &s.voice_sample_base_url})
    while (!url->empty() && url->back() == '/') url->pop_back();
  // Passwords and tokens go to these addresses: https only.
  const std::pair<const char*, const std::string*> addresses[] = {
      {"base_url", &s.base_url}, {"shop_base_url", &s.shop_base_url}, {"speech_base_url", &s.speech_base_url}};
  for (const auto& [key, url] : addresses) {
    if (url->empty() || url->rfind("https://", 0) == 0) continue;
    out.error = std::string("설정 파일의 '") + key + "' 주소는 https:// 로 시작해야 합니다: " + file.string();
    return out;
  }
  out.settings = std::move(s);
  return out;
}

}  // namespace kestrin
