/*
 * Makes one MP3 file per passage through a speech service. process_tts_sheet takes the ids in
 * order, looks up each text, settles what happens to an existing file and calls make_file. That
 * splits the text into batches, has request_speech fetch the audio of each, with retries, into a
 * private part folder, and joins the parts into the target once all are there. The service key is
 * fetched when the key store is empty, kept there for later requests and dropped when the service
 * refuses it. A stop request is noticed between passages and after a retry wait.
 */
#include "generation/audio/passage_audio.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QString>
#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "generation/audio/speech_text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/audio/mp3.hpp"
#include "platform/jwt.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"

namespace kestrin {
namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// Counted in bytes, not characters; redact cuts longer text here.
constexpr std::size_t kLoggedBodyLimit = 500;

// None needs a text too, because log_http_failure also reports requests that were answered with a
// refused status.
const char* failure_kind(HttpFailure f) {
  switch (f) {
    case HttpFailure::None:
      return "HTTP error";
    case HttpFailure::Connect:
      return "connection failed";
    case HttpFailure::Timeout:
      return "time limit passed";
    case HttpFailure::Tls:
      return "TLS failure";
    case HttpFailure::Other:
      return "transfer failed";
  }
  return "transfer failed";
}

// Sleeps in naps of at most 100 ms so that a stop request ends the wait early: 250 ms becomes naps
// of about 100, 100 and 50. The steady clock keeps changes of the system time from stretching the
// wait.
void default_sleep(std::chrono::milliseconds total) {
  const auto end = std::chrono::steady_clock::now() + total;
  while (std::chrono::steady_clock::now() < end) {
    if (app_state().abort_flag.load()) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100),
                                                                              end - std::chrono::steady_clock::now()));
  }
}

// Strips all slashes from the end of the base and adds none, so the route has to bring its own
// leading slash.
std::string join_url(const std::string& base, const char* route) {
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + route;
}

// Joins decomposed Hangul, as some file systems return it, into whole syllables so that the logged
// path reads normally.
std::string nfc(const std::string& text) {
  return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

std::string trim_copy(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Making and clearing part folders share this prefix. If it changes, folders left behind under the
// old one are no longer recognised.
constexpr const char* kPartFolderPrefix = "kestrin-audio-";
// Inside each part folder: a file its maker holds locked (flock) as long as the folder lives. A
// maker killed meanwhile releases the lock with its death, so an unlocked mark is a folder no
// running maker owns.
constexpr const char* kOwnerMark = ".owner";

// Removes the part folders under `base` that a killed maker left behind: only folders of ours
// whose owner mark can be locked, never a folder without the mark or one whose maker still runs.
void remove_abandoned_part_folders(const fs::path& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPartFolderPrefix, 0) != 0) continue;
    std::error_code kind_ec;
    // is_directory follows links, so a link to a folder has to be ruled out separately; otherwise
    // the mark would be looked for in the folder it points to.
    if (!it->is_directory(kind_ec) || it->is_symlink(kind_ec)) continue;
    // O_NOFOLLOW refuses a mark that is a link, and O_NONBLOCK keeps the open from hanging if the
    // name belongs to a pipe.
    const int fd = ::open((it->path() / kOwnerMark).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    // LOCK_NB makes the call fail at once when a running maker holds the lock, so its folder is
    // left alone. The lock taken here is held until the removal is done.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code rm_ec;
      fs::remove_all(it->path(), rm_ec);
      if (rm_ec) app_logger().error("Error cleaning up file " + it->path().string() + ": " + rm_ec.message());
    }
    ::close(fd);
  }
}

// A private folder for the part files of one audio file; removed with everything in it. Making
// one first removes the folders killed makers left (remove_abandoned_part_folders).
class PartFolder {
 public:
  // Reports failure through ok() and error() instead of throwing. path_ is set last, after the
  // folder exists and its mark is locked, so ok() is true only for a folder that is ready for
  // parts.
  explicit PartFolder(const fs::path& root) {
    std::error_code ec;
    const fs::path base = root.empty() ? fs::temp_directory_path(ec) : root;
    if (ec) {
      error_ = "no temporary folder: " + ec.message();
      return;
    }
    remove_abandoned_part_folders(base);
    std::string pattern = (base / (std::string(kPartFolderPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards. The
    // folder is open to its owner only.
    if (!mkdtemp(pattern.data())) {
      error_ = "cannot make a temporary folder in " + base.string() + ": " + std::strerror(errno);
      return;
    }
    // O_CLOEXEC matters for the lock: a program started meanwhile would otherwise inherit the
    // descriptor and keep the folder looking owned after this maker has ended.
    owner_ = ::open((fs::path(pattern) / kOwnerMark).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (owner_ < 0 || ::flock(owner_, LOCK_EX) != 0) {
      error_ = "cannot mark the temporary folder " + pattern + ": " + std::strerror(errno);
      fs::remove_all(pattern, ec);
      return;
    }
    path_ = pattern;
  }
  // Removes the known parts one at a time, so that a failure is logged with its file name, then
  // the folder with whatever is left, the mark included. If the constructor failed, path_ is empty
  // and at most the descriptor is closed.
  ~PartFolder() {
    if (!path_.empty()) {
      for (const fs::path& p : parts_) {
        std::error_code ec;
        if (fs::exists(p, ec) && !fs::remove(p, ec))
          app_logger().error("Error cleaning up file " + p.string() + ": " + ec.message());
      }
      std::error_code ec;
      fs::remove_all(path_, ec);
      if (ec) app_logger().error("Error cleaning up file " + path_.string() + ": " + ec.message());
    }
    if (owner_ >= 0) ::close(owner_);  // only once the folder is gone
  }
  PartFolder(const PartFolder&) = delete;
  PartFolder& operator=(const PartFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  // Only names the file and notes it for the destructor; the caller writes it. A part that was
  // never written is passed over at cleanup. Call it only when ok() is true, since the path is
  // built from path_.
  fs::path part(std::size_t index) {
    parts_.push_back(path_ / ("speech_part_" + std::to_string(index) + ".mp3"));
    return parts_.back();
  }

 private:
  fs::path path_;
  int owner_ = -1;
  std::string error_;
  std::vector<fs::path> parts_;
};

}  // namespace

const std::vector<std::string>& speech_voices() {
  static const std::vector<std::string> v = {"alloy", "echo", "fable", "onyx", "nova", "shimmer"};
  return v;
}

// Exact, case-sensitive match: "nova" passes, "Nova" does not.
bool is_speech_voice(std::string_view voice) {
  const auto& v = speech_voices();
  return std::find(v.begin(), v.end(), voice) != v.end();
}

// ---- SpeechKeyStore ----

std::optional<std::string> SpeechKeyStore::get() const {
  // Returns a copy, so the lock is not held during a request. The copy is the caller's to wipe, as
  // request_speech does.
  std::lock_guard lock(mutex_);
  if (key_.empty()) return std::nullopt;
  return key_;
}

// The answer can be out of date as soon as the lock is released, so request_speech still checks
// what get() returns.
bool SpeechKeyStore::has() const {
  std::lock_guard lock(mutex_);
  return !key_.empty();
}

void SpeechKeyStore::set(std::string key) {
  std::lock_guard lock(mutex_);
  // Wipes the old key before the assignment lets go of its memory. OPENSSL_cleanse is used because
  // a plain memset on memory about to be dropped may be optimised away.
  if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
  key_ = std::move(key);
}

void SpeechKeyStore::clear() {
  std::lock_guard lock(mutex_);
  // Has to run before key_.clear(), which sets the size to 0 and would leave nothing to wipe.
  if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
  key_.clear();
  key_.shrink_to_fit();
}

SpeechKeyStore::~SpeechKeyStore() { clear(); }

// One store for the whole process, made at the first call, so a key fetched for one file serves
// the next ones too.
SpeechKeyStore& speech_key_store() {
  static SpeechKeyStore store;
  return store;
}

// Copies the two base addresses and the signing key from the deployment settings; the other fields
// keep their defaults. app_env() has to hold the settings by then.
SpeechServiceConfig SpeechServiceConfig::from_settings() {
  SpeechServiceConfig c;
  const DeploymentSettings& s = app_env().settings;
  c.base_url = s.base_url;
  c.speech_base_url = s.speech_base_url;
  c.signing_key = s.speech_signing_key;
  return c;
}

// ---- PassageAudioMaker ----

PassageAudioMaker::PassageAudioMaker(SpeechServiceConfig config, SpeechKeyStore& keys)
    : config_(std::move(config)), keys_(keys) {
  // At least one attempt, or make_file would give up on every batch without sending a request. A
  // batch limit of 0 means the default limit.
  if (config_.batch_attempts < 1) config_.batch_attempts = 1;
  if (config_.batch_limit == 0) config_.batch_limit = kSpeechBatchLimit;
}

// A function set in the config replaces the real transfer; aborted(), the clock and the sleeper
// follow the same pattern.
HttpResponse PassageAudioMaker::send(const HttpRequest& request) const {
  return config_.send ? config_.send(request) : http_send(request);
}

bool PassageAudioMaker::aborted() const { return config_.aborted ? config_.aborted() : app_state().abort_flag.load(); }

std::string PassageAudioMaker::redact(std::string text) const {
  auto hide = [&](const std::string& secret) {
    // Skips secrets too short to search for. An empty one would match at every position and the
    // loop would not get through the text.
    if (secret.size() < 4) return;
    // The search goes on after the three stars just written, so the replacement is not scanned
    // again.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  };
  if (auto key = keys_.get()) hide(*key);
  hide(config_.signing_key);
  // The cut comes after the hiding. Done first, it could split a secret and leave its front part
  // in the log, where the search no longer finds it.
  if (text.size() > kLoggedBodyLimit) {
    // Steps back while the first dropped byte is a UTF-8 continuation byte. With a three-byte
    // syllable at bytes 499 to 501, n goes from 500 to 499 and the whole syllable is dropped.
    size_t n = kLoggedBodyLimit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text = text.substr(0, n) + "…";
  }
  return text;
}

// Separates an answer with an unwanted status, logged with status and body, from a transfer that
// failed, which has only its error text. Text that came from outside goes through redact.
void PassageAudioMaker::log_http_failure(const HttpResponse& r) const {
  std::string m = std::string("Error type: ") + failure_kind(r.failure);
  if (r.answered()) {
    m += "\nError message: ";
    m += r.body_too_large ? redact(r.error) + " (status " + std::to_string(r.status) + ")"
                          : "the service answered with status " + std::to_string(r.status);
    m += "\nResponse status: " + std::to_string(r.status);
    m += "\nResponse text: " + (r.body.empty() ? std::string("N/A") : redact(r.body));
  } else {
    m += "\nError message: " + redact(r.error);
  }
  app_logger().error(m);
}

// Signs a short request with the user's token, asks the service for the speech key and puts it
// into the key store. Returns false and leaves the store as it was if the transfer fails, the
// status is not 200, or the answer is not a JSON object with a non-empty "api_key" string.
bool PassageAudioMaker::fetch_key(const SpeechContext& context) const {
  const std::int64_t now = config_.unix_now ? config_.unix_now() : jwt::unix_now();
  std::string token = jwt::make_speech_key_token(context.user_token, config_.signing_key, now);
  HttpRequest req = HttpRequest::get(join_url(config_.base_url, kRouteSpeechKey));
  req.bearer(token).timeouts(config_.connect_timeout, config_.key_timeout);
  OPENSSL_cleanse(token.data(), token.size());
  HttpResponse r = send(req);
  // The headers carry the bearer token, so their values are wiped once the request has been sent.
  for (auto& [name, value] : req.headers) OPENSSL_cleanse(value.data(), value.size());
  if (!r.answered()) {
    log_http_failure(r);
    return false;
  }
  // Any status but 200 hands out nothing; the next batch asks again.
  if (r.status != 200) return false;
  // With exceptions switched off, malformed JSON gives a discarded value, which the next line
  // turns into an ordinary failure.
  ojson j = ojson::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto it = j.find("api_key");
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return false;
  keys_.set(it->get<std::string>());
  OPENSSL_cleanse(r.body.data(), r.body.size());
  return true;
}

// Makes one attempt at one batch and returns the MP3 bytes, or nullopt after logging why. It does
// not retry; make_file does that by calling it again.
std::optional<std::string> PassageAudioMaker::request_speech(std::string_view batch, std::size_t index,
                                                             const SpeechContext& context) const {
  // The result of fetch_key is not needed, as the get() below shows whether there is a key by now.
  if (!keys_.has()) fetch_key(context);
  std::optional<std::string> key = keys_.get();
  if (!key) {
    app_logger().error("Failed to initialize OpenAI client. 관리자에게 문의하세요");
    return std::nullopt;
  }
  // The replace handler in the dump below turns invalid UTF-8 in the passage into replacement
  // characters; the default handler would throw.
  const ojson body = {{"model", kSpeechModel}, {"input", std::string(batch)}, {"voice", context.voice}};
  HttpRequest req = HttpRequest::post_json(join_url(config_.speech_base_url, kRouteSpeech),
                                           body.dump(-1, ' ', false, ojson::error_handler_t::replace));
  req.bearer(*key).timeouts(config_.connect_timeout, config_.speech_timeout).body_limit(kHttpAudioLimit);
  OPENSSL_cleanse(key->data(), key->size());
  HttpResponse r = send(req);
  for (auto& [name, value] : req.headers) OPENSSL_cleanse(value.data(), value.size());
  if (!r.ok_2xx()) {
    log_http_failure(r);
    // A key the service no longer takes is dropped, so the next attempt fetches a fresh one.
    if (r.answered() && r.status == 401) keys_.clear();
    return std::nullopt;
  }
  std::string why;
  // A 2xx answer may still hold something other than MP3 data. Checking here makes that a failed
  // attempt that can be retried, instead of an error when the parts are joined.
  if (!audio::probe_mp3(r.body, &why)) {
    app_logger().error("Error type: bad audio\nError message: batch " + std::to_string(index) + ": " + why);
    return std::nullopt;
  }
  return std::move(r.body);
}

// Each early return hands back a result with its error text, and the part folder is removed on the
// way out whatever the outcome. The target is not touched until every batch has its audio.
AudioFileResult PassageAudioMaker::make_file(std::string_view passage, const fs::path& target,
                                             const SpeechContext& context, std::string_view label) const {
  AudioFileResult result;
  const std::vector<std::string> batches = passage_batches(passage, config_.batch_limit);
  result.batches = batches.size();
  const std::string who = label.empty() ? target.filename().string() : std::string(label);
  // An empty passage and an unknown voice are turned away before a folder is made or a request
  // sent.
  if (batches.empty()) {
    result.error = "No audio files were created: the passage holds no text";
    return result;
  }
  if (!is_speech_voice(context.voice)) {
    // The service knows six voices; anything else would be refused batch by batch.
    result.error = "unknown voice '" + context.voice + "' (alloy, echo, fable, onyx, nova, shimmer)";
    return result;
  }
  PartFolder folder(config_.temp_root);
  if (!folder.ok()) {
    result.error = "File operation error: " + folder.error();
    app_logger().error(result.error);
    return result;
  }
  std::vector<fs::path> parts;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    std::optional<std::string> audio;
    // The first attempt goes out at once, each later one after the retry delay. With 3 batches and
    // 3 attempts, at most 9 speech requests are sent, and the first batch to use up its attempts
    // ends the file.
    for (int attempt = 1; attempt <= config_.batch_attempts && !audio; ++attempt) {
      if (attempt > 1) {
        app_logger().warning("음성 변환 재시도: " + who + " (batch " + std::to_string(i) + ")");
        if (config_.sleeper)
          config_.sleeper(config_.retry_delay);
        else
          default_sleep(config_.retry_delay);
        // Read after the wait, so a stop during the pause ends the file before another request
        // goes out.
        if (aborted()) {
          result.outcome = AudioFileOutcome::Stopped;
          result.error = "stopped";
          return result;
        }
      }
      audio = request_speech(batches[i], i, context);
    }
    if (!audio) {
      // This message counts batches from 1 while the log lines count from 0, so "batch 2 of 3"
      // here is batch 1 in the log.
      result.error = "batch " + std::to_string(i + 1) + " of " + std::to_string(batches.size()) + " failed after " +
                     std::to_string(config_.batch_attempts) + " attempts";
      return result;
    }
    const fs::path part = folder.part(i);
    WriteResult w = write_file_atomic(part, *audio, {0600});
    if (!w) {
      result.error = "File operation error: " + w.error;
      app_logger().error(result.error);
      return result;
    }
    // Parts are added in batch order, which is the order in which they are joined and heard.
    parts.push_back(part);
  }
  // The folder object has to live until this call is done, because its destructor deletes the
  // parts being read.
  audio::AudioStatus joined = audio::join_mp3_files(parts, target);
  if (!joined) {
    result.error = "Audio combination error: " + joined.error;
    app_logger().error(result.error);
    return result;
  }
  result.outcome = AudioFileOutcome::Made;
  return result;
}

// ---- The audio step ----

std::optional<fs::path> handle_existing_tts_file(const fs::path& target, ApplyToAllState& state,
                                                 const ExistingFileAsker& ask) {
  std::error_code ec;
  // A free name is used as it is, without asking.
  if (!fs::exists(target, ec)) return target;
  ExistingFileChoice choice = state.choice;
  if (!state.held) {
    ExistingFileAnswer answer = ask ? ask(target.filename().string()) : ExistingFileAnswer{};
    choice = answer.choice;
    // The answer is kept in the caller's state, so later files in the same run follow it without a
    // question.
    if (answer.apply_to_all) state = {answer.choice, true};
  }
  switch (choice) {
    case ExistingFileChoice::Overwrite:
      return target;
    case ExistingFileChoice::NewName: {
      const std::string stem = target.stem().string();
      // Tries numbers until one is free: with "p12.mp3" and "p12_1.mp3" present, the result is
      // "p12_2.mp3".
      for (int i = 1;; ++i) {
        fs::path candidate = target.parent_path() / (stem + "_" + std::to_string(i) + ".mp3");
        if (!fs::exists(candidate, ec)) return candidate;
      }
    }
    // Any other choice leaves the existing file alone; the caller reports the passage as skipped.
    default:
      return std::nullopt;
  }
}

// Returns one report per id, in the order given. A failed passage does not end the run. After a
// stop the remaining ids still get a report, with the status a new report starts with.
std::vector<PassageAudioReport> process_tts_sheet(const PassageAudioMaker& maker, const AudioStep& step,
                                                  const std::vector<std::string>& passage_ids) {
  std::vector<PassageAudioReport> reports;
  // Lives for this call only, so an "apply to all" answer does not carry over to the next run.
  ApplyToAllState apply_to_all;
  const auto stopped = [&] {
    return maker.config().aborted ? maker.config().aborted() : app_state().abort_flag.load();
  };
  for (const std::string& id : passage_ids) {
    PassageAudioReport report;
    report.passage_id = id;
    if (stopped()) {
      reports.push_back(report);
      continue;
    }
    // Without a lookup function every id counts as missing, just like one whose passage is empty.
    std::optional<std::string> passage = step.find_passage ? step.find_passage(id) : std::nullopt;
    if (!passage || passage->empty()) {
      report.status = PassageAudioStatus::Missing;
      // Missing ids are logged only outside the first pass, though the report says Missing in
      // both.
      if (!step.first_pass) app_logger().error("●지문번호 '" + id + "'가 '대기열'에 없습니다.");
      reports.push_back(report);
      continue;
    }
    if (!step.first_pass) {
      // Audio belongs to the first pass; a second one only reports missing ids.
      report.status = PassageAudioStatus::NotRun;
      reports.push_back(report);
      continue;
    }
    const fs::path wanted = step.folder / audio_file_name(id);
    // An id listed twice finds the file made for its first occurrence here and goes through the
    // same choice.
    std::optional<fs::path> target = handle_existing_tts_file(wanted, apply_to_all, step.ask_existing);
    if (!target) {
      report.status = PassageAudioStatus::Skipped;
      app_logger().info("Skipped creating speech file for " + id);
      reports.push_back(report);
      continue;
    }
    AudioFileResult made = maker.make_file(*passage, *target, step.speech, id);
    if (made.made()) {
      report.status = PassageAudioStatus::Made;
      // Records the path really written, which may be the numbered name and not the wanted one.
      report.file = *target;
      app_logger().info("●" + step.sheet_type + " - " + id + " 제작완료.\n-선택한 음성: " + step.speech.voice +
                        " \n-경로: " + nfc(target->string()));
    } else if (made.outcome == AudioFileOutcome::Stopped) {
      // A file given up because of a stop is not a failure, so it counts as not run and no error
      // is logged.
      report.status = PassageAudioStatus::NotRun;
      report.error = made.error;
    } else {
      report.status = PassageAudioStatus::Failed;
      report.error = made.error;
      app_logger().error("●" + step.sheet_type + " - " + id + " 음성파일 제작 실패: " + made.error);
    }
    reports.push_back(report);
  }
  return reports;
}

std::optional<std::string> find_passage_in_rows(const std::vector<std::vector<std::string>>& rows,
                                                std::string_view passage_id, std::size_t column) {
  // Both sides are trimmed, so " 12 " finds "12". A blank id finds nothing, because rows with a
  // blank first cell are passed over.
  const std::string wanted = trim_copy(passage_id);
  for (const auto& row : rows) {
    if (row.empty()) continue;
    const std::string a = trim_copy(row[0]);
    if (a.empty() || a != wanted) continue;
    // The first row with the id decides. If its cell is absent or empty the search ends there,
    // even when a later row repeats the id with text. The column counts from 0.
    if (column >= row.size() || row[column].empty()) return std::nullopt;
    return row[column];
  }
  return std::nullopt;
}

}  // namespace kestrin
