#pragma once
// Deployment settings, read at start from kestrin-settings.json in the program folder. The
// build writes that file from its cache variables; nothing here has a built-in value.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

inline constexpr const char* kDefaultTaggerLexiconDir = "/usr/share/perl5/Lingua/EN/Tagger";

struct DeploymentSettings {
  std::string base_url;               // generation backend
  std::string shop_base_url;          // web shop home page; token route and pages lie under it
  std::string speech_base_url;        // speech service
  std::string voice_sample_base_url;  // public voice samples: {base}/API/docs/audio/{voice}.wav
  std::string download_page_url;
  std::string manual_page_url;
  std::string help_page_url;
  std::string contact_email;
  std::string extra_ca_file;       // optional extra trusted CA (PEM)
  std::string speech_signing_key;  // secret: never logged or shown
  // Folder of the part-of-speech tagger's lexicon (words.yml, tags.yml, unknown.yml); empty in
  // the file means the Debian package's folder.
  std::string tagger_lexicon_dir = kDefaultTaggerLexiconDir;
};

struct SettingsLoad {
  std::optional<DeploymentSettings> settings;
  std::string error;  // why the file could not be used
};

inline constexpr const char* kSettingsFileName = "kestrin-settings.json";

SettingsLoad load_deployment_settings(const std::filesystem::path& file);

}  // namespace kestrin
