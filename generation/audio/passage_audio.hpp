#pragma once
// Passage audio: one MP3 file per passage, spoken by the speech service with the chosen voice.
//
// The speech service's key comes from the generation backend (GET {base_url}/get_openai_key,
// authorised by an HS256 token the client signs with the deployment's signing key). The key is
// kept in memory only (SpeechKeyStore), never logged or written anywhere, and dropped at logout.
// The signing key and the signed token are never logged either.
//
// A passage is cut into batches (speech_text.hpp); each batch is one POST
// {speech_base_url}/v1/audio/speech {"model":"tts-1-hd","input":batch,"voice":voice}. A batch that
// fails is tried once more; when it fails again the passage gets no file at all. The parts go to
// a fresh private folder under the system's temporary folder, are joined into one MP3 written
// atomically into the user's folder, and are removed in every case.
//
// Everything here runs on a worker thread and never touches a window: the existing-file question
// goes through a callback the caller supplies (a UI posts its dialog and waits).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.hpp"

namespace kestrin {

inline constexpr const char* kRouteSpeechKey = "/get_openai_key";
inline constexpr const char* kRouteSpeech = "/v1/audio/speech";
inline constexpr const char* kSpeechModel = "tts-1-hd";
inline constexpr const char* kAudioSheetType = "음성파일_Normal";

// The six voices of the speech service.
const std::vector<std::string>& speech_voices();
bool is_speech_voice(std::string_view voice);

// The speech service's key, held in memory for the process. Thread-safe.
class SpeechKeyStore {
 public:
  std::optional<std::string> get() const;
  bool has() const;
  void set(std::string key);
  // Wipes and drops the key (logout; a key the service refused).
  void clear();
  ~SpeechKeyStore();

 private:
  mutable std::mutex mutex_;
  std::string key_;
};
// The process-wide store; logout calls speech_key_store().clear().
SpeechKeyStore& speech_key_store();

using HttpSender = std::function<HttpResponse(const HttpRequest&)>;
using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct SpeechServiceConfig {
  std::string base_url;         // generation backend (the key route lies under it)
  std::string speech_base_url;  // speech service (kRouteSpeech lies under it)
  std::string signing_key;      // HS256 key of the speech-key token; a secret
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds key_timeout{30000};
  std::chrono::milliseconds speech_timeout{180000};  // one batch of up to 4096 characters
  std::chrono::milliseconds retry_delay{2000};       // before the second attempt of a batch
  int batch_attempts = 2;
  std::size_t batch_limit = 4096;
  // Where the private part folders ("kestrin-audio-XXXXXX") are made; empty: the system's
  // temporary folder. Each new one first removes those a killed maker left there (never one a
  // running maker holds).
  std::filesystem::path temp_root;
  // Defaults: http_send; a sleep in short slices that ends early on STOP; STOP is abort_flag;
  // the clock is the system's.
  HttpSender send;
  Sleeper sleeper;
  std::function<bool()> aborted;
  std::function<std::int64_t()> unix_now;

  // From app_env().settings: base_url, speech_base_url, speech_signing_key.
  static SpeechServiceConfig from_settings();
};

// Who asks for the audio, and with which voice.
struct SpeechContext {
  std::string user_token;       // the login's bearer token: the token's `sub`
  std::string voice = "alloy";  // selected_voice
};

enum class AudioFileOutcome {
  Made,
  Failed,   // nothing written; `error` says why
  Stopped,  // STOP during a wait between attempts; nothing written
};

struct AudioFileResult {
  AudioFileOutcome outcome = AudioFileOutcome::Failed;
  std::string error;
  std::size_t batches = 0;  // batches the passage was cut into
  bool made() const { return outcome == AudioFileOutcome::Made; }
};

class PassageAudioMaker {
 public:
  explicit PassageAudioMaker(SpeechServiceConfig config, SpeechKeyStore& keys = speech_key_store());

  // Makes `target` from the passage text. On any failure the target is left as it was (absent,
  // or the old file when overwriting) and no part file remains. `label` names the passage in
  // log lines.
  AudioFileResult make_file(std::string_view passage, const std::filesystem::path& target, const SpeechContext& context,
                            std::string_view label = {}) const;

  // Asks the backend for the speech key and stores it; false when none was handed out.
  bool fetch_key(const SpeechContext& context) const;

  // One speech request (with the key fetched first when none is held). The MP3 bytes, checked
  // to decode; nullopt after a logged failure.
  std::optional<std::string> request_speech(std::string_view batch, std::size_t index,
                                            const SpeechContext& context) const;

  const SpeechServiceConfig& config() const { return config_; }

 private:
  HttpResponse send(const HttpRequest& request) const;
  bool aborted() const;
  std::string redact(std::string text) const;
  void log_http_failure(const HttpResponse& r) const;

  SpeechServiceConfig config_;
  SpeechKeyStore& keys_;
};

// The existing-file question and its "전체 적용" state for one audio step.
enum class ExistingFileChoice { None, Overwrite, NewName, Skip };
struct ExistingFileAnswer {
  ExistingFileChoice choice = ExistingFileChoice::None;  // None: the dialog was closed otherwise
  bool apply_to_all = false;
};
struct ApplyToAllState {
  ExistingFileChoice choice = ExistingFileChoice::None;
  bool held = false;
};
// Asked with the file name (e.g. "24_03_고2 18번.mp3"); a UI shows "파일 이름 중복".
using ExistingFileAsker = std::function<ExistingFileAnswer(const std::string& file_name)>;

// The path to write, or nullopt to skip this passage. An existing target is asked about unless
// a held choice applies; "new_name" picks "{stem}_{i}.mp3" with the smallest free i from 1.
std::optional<std::filesystem::path> handle_existing_tts_file(const std::filesystem::path& target,
                                                              ApplyToAllState& state, const ExistingFileAsker& ask);

enum class PassageAudioStatus {
  Made,
  Failed,   // logged; the step went on with the next passage
  Skipped,  // existing file kept
  Missing,  // no passage text in the queue sheet
  NotRun,   // STOP before this passage; not tried
};

struct PassageAudioReport {
  std::string passage_id;
  PassageAudioStatus status = PassageAudioStatus::NotRun;
  std::filesystem::path file;  // the file written (Made)
  std::string error;           // Failed: why
};

struct AudioStep {
  std::string sheet_type = kAudioSheetType;
  std::filesystem::path folder;  // tts_file_path, chosen at submission
  SpeechContext speech;
  bool first_pass = true;  // completion_count == 0; a second pass only reports missing ids
  // find_passage_in_waiting_sheet: column B of the queue row for the id, or nullopt.
  std::function<std::optional<std::string>(const std::string& passage_id)> find_passage;
  ExistingFileAsker ask_existing;  // empty: an existing file is skipped
};

// The audio step of a run, for the passage ids of the material tab in order. STOP (the maker's
// abort check) ends the step before the next passage. A passage whose audio fails is logged and
// the step goes on.
std::vector<PassageAudioReport> process_tts_sheet(const PassageAudioMaker& maker, const AudioStep& step,
                                                  const std::vector<std::string>& passage_ids);

// The first row of `rows` whose column A, trimmed, equals the id: its cell in `column` (0-based;
// 1 is B). nullopt when no row matches, the row is too short, or the cell is empty. Rows with an
// empty column A are passed over.
std::optional<std::string> find_passage_in_rows(const std::vector<std::vector<std::string>>& rows,
                                                std::string_view passage_id, std::size_t column = 1);

}  // namespace kestrin
