#pragma once
// Process-wide state shared by the UI thread and the worker threads. Flags are atomics; the
// strings are handed out as copies under a mutex, so a worker never reads a half-written value.
#include <atomic>
#include <memory>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/fernet.hpp"
#include "platform/settings.hpp"
#include "platform/tagger/pos_tagger.hpp"

namespace kestrin {

inline constexpr const char* currentappver = "v2.0";
inline constexpr int MAX_BACKUPS = 15;
inline constexpr int BACKUP_RETENTION_DAYS = 7;
#ifdef __APPLE__
inline constexpr int monitoring_window_height = 200;
#else
inline constexpr int monitoring_window_height = 120;
#endif

class ProcessState {
 public:
  std::atomic<bool> is_logged_in{false};
  std::atomic<bool> processing_flag{false};
  std::atomic<bool> abort_flag{false};
  std::atomic<bool> 작업중단flag{false};
  std::atomic<bool> unsaved_changes_edit{false};
  std::atomic<bool> file_saved{true};

  std::optional<std::string> excel_file() const { return get(excel_file_); }
  void set_excel_file(std::optional<std::string> v) { set(excel_file_, std::move(v)); }
  std::optional<std::string> sheet_name() const { return get(sheet_name_); }
  void set_sheet_name(std::optional<std::string> v) { set(sheet_name_, std::move(v)); }
  std::optional<std::string> user_token() const { return get(user_token_); }
  void set_user_token(std::optional<std::string> v) { set(user_token_, std::move(v)); }
  // The AI model and the voice chosen last (the main frame's selected_ai and selected_voice).
  // The model window may change them while a run reads them, so both go through the lock.
  std::string selected_ai() const { return get(selected_ai_).value_or("gpt-4o"); }
  void set_selected_ai(std::string v) { set(selected_ai_, std::move(v)); }
  std::string selected_voice() const { return get(selected_voice_).value_or("alloy"); }
  void set_selected_voice(std::string v) { set(selected_voice_, std::move(v)); }

  // Back to the start values (tests).
  void reset();

 private:
  std::optional<std::string> get(const std::optional<std::string>& v) const {
    std::lock_guard lock(mutex_);
    return v;
  }
  void set(std::optional<std::string>& slot, std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    slot = std::move(v);
  }
  mutable std::mutex mutex_;
  std::optional<std::string> excel_file_, sheet_name_, user_token_, selected_ai_, selected_voice_;
};

ProcessState& app_state();

// Where things live and what the deployment is, fixed at start.
struct AppEnvironment {
  DeploymentSettings settings;
  std::filesystem::path app_data_dir;     // ~/.my_application_data
  std::filesystem::path backup_data_dir;  // its backups/
  std::filesystem::path base_path;        // program folder (assets/ lies here)
  std::optional<Fernet> cipher_suite;     // from key.key
  std::shared_ptr<const PosTagger> nlp;   // loaded once at start, read-only afterwards

  std::filesystem::path key_file() const { return app_data_dir / "key.key"; }
  std::filesystem::path credentials_file() const { return app_data_dir / "credentials.enc"; }
  std::filesystem::path notice_data_file() const { return app_data_dir / "notice_data.json"; }
  std::filesystem::path newfile_notice_data_file() const { return app_data_dir / "newfile_notice_data.json"; }
  std::filesystem::path options_file() const { return app_data_dir / "app_options.json"; }
  std::filesystem::path images_dir() const { return base_path / "assets" / "images"; }
  std::filesystem::path bookcovers_dir() const { return base_path / "assets" / "bookcovers"; }
};

AppEnvironment& app_env();

}  // namespace kestrin
