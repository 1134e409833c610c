/*
 * Plays one voice sample at a time and keeps the downloaded ones, as a small state machine driven
 * by button presses. waiting_ names the voice to play once its download ends and started_ the
 * voice handed to the player; samples_ and in_flight_, both keyed by URL, prevent a second fetch
 * of a sample that is stored or on its way. toggle() moves between these states and downloaded()
 * finishes the slow path. close() is final: later presses and answers do nothing.
 */
#include "options/voice_preview.hpp"

#include <QDir>
#include <QTemporaryDir>

#include "platform/atomic_file.hpp"

namespace kestrin::options {

namespace fs = std::filesystem;

std::string voice_sample_url(std::string_view base_url, std::string_view voice_id) {
  // Trailing slashes are dropped first: base "x//" and id "a" give "x/API/docs/audio/a.wav".
  std::string base(base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/API/docs/audio/" + std::string(voice_id) + ".wav";
}

fs::path make_unique_temp_folder(const std::string& prefix) {
  QTemporaryDir dir(QDir::tempPath() + "/" + QString::fromStdString(prefix) + "-XXXXXX");
  if (!dir.isValid()) return {};
  // Without this the folder would vanish when `dir` goes out of scope; close() removes it instead.
  dir.setAutoRemove(false);
  return fs::path(dir.path().toStdString());
}

VoicePreview::VoicePreview(std::string base_url, std::unique_ptr<VoicePlayer> player,
                           std::unique_ptr<SampleDownloader> downloader, fs::path folder)
    : base_url_(std::move(base_url)),
      player_(std::move(player)),
      downloader_(std::move(downloader)),
      folder_(std::move(folder)) {}

VoicePreview::~VoicePreview() { close(); }

std::string VoicePreview::label(const std::string& voice_id) const {
  auto it = labels_.find(voice_id);
  return it == labels_.end() ? kPlayLabel : it->second;
}

void VoicePreview::set_label(const std::string& voice_id, const char* text) {
  labels_[voice_id] = text;
  if (on_labels_changed) on_labels_changed();
}

void VoicePreview::toggle(const std::string& voice_id) {
  if (closed_) return;
  const std::string url = voice_sample_url(base_url_, voice_id);
  // A second press while this voice's sample is still coming cancels the wait: it will not play.
  // The transfer itself ends in the background and its sample is kept, so a voice still downloads
  // once.
  if (waiting_ == voice_id && in_flight_[url]) {
    stop_waiting();
    return;
  }
  if (started_ && *started_ == voice_id && player_ && player_->playing()) {
    player_->pause();
    set_label(voice_id, kPlayLabel);
    started_.reset();
    return;
  }
  // Also reached when the sample ran to its end: playing() is false then, so a press on the same
  // voice plays it again.
  if (started_) {
    if (player_) player_->stop();
    set_label(*started_, kPlayLabel);
    started_.reset();
  }
  if (auto it = samples_.find(url); it != samples_.end()) {
    stop_waiting();
    start(voice_id, it->second);
    return;
  }
  // Only the voice pressed last plays when its download ends; the one before goes on downloading.
  stop_waiting();
  waiting_ = voice_id;
  set_label(voice_id, kBusyLabel);
  if (in_flight_[url] || !downloader_) return;
  // Set before fetch(), so that a downloader that answers at once finds the flag to clear; set
  // after, it would stay true and block later downloads.
  in_flight_[url] = true;
  downloader_->fetch(url,
                     [this, voice_id, url](SampleDownload result) { downloaded(voice_id, url, std::move(result)); });
}

void VoicePreview::stop_waiting() {
  if (!waiting_) return;
  // Copied, since reset() ends the value before set_label() needs it.
  const std::string voice = *waiting_;
  waiting_.reset();
  set_label(voice, kPlayLabel);
}

void VoicePreview::downloaded(const std::string& voice_id, const std::string& url, SampleDownload result) {
  // Cleared on failure too, so the next press tries again.
  in_flight_[url] = false;
  if (closed_) return;
  // A download nobody waits for any more (its button pressed again, or another voice pressed
  // since) was cancelled: it ends silently, whatever its answer.
  const bool awaited = waiting_ == voice_id;
  if (!result.ok) {
    if (!awaited) return;
    stop_waiting();
    if (on_failure) on_failure("음성 샘플을 내려받지 못했습니다: " + result.error);
    return;
  }
  const fs::path file = folder_ / (voice_id + ".wav");
  if (auto st = write_file_atomic(file, result.bytes); !st) {
    if (!awaited) return;
    stop_waiting();
    if (on_failure) on_failure("음성 샘플을 저장하지 못했습니다: " + st.error);
    return;
  }
  samples_[url] = file;
  if (waiting_ == voice_id) {
    // No label is set here: start() replaces the busy label with pause, or with play on failure.
    waiting_.reset();
    start(voice_id, file);
  }
}

void VoicePreview::start(const std::string& voice_id, const fs::path& file) {
  if (!player_ || !player_->play(file)) {
    if (label(voice_id) != kPlayLabel) set_label(voice_id, kPlayLabel);
    if (on_failure) on_failure("음성 샘플을 재생할 수 없습니다.");
    return;
  }
  set_label(voice_id, kPauseLabel);
  started_ = voice_id;
}

void VoicePreview::stop_playback() {
  if (player_) player_->stop();
  if (started_) set_label(*started_, kPlayLabel);
  started_.reset();
  stop_waiting();
}

void VoicePreview::close() {
  if (closed_) return;
  closed_ = true;
  // The player stops before the folder goes, since Windows can refuse to delete a file that is
  // still open.
  if (player_) player_->stop();
  if (downloader_) downloader_->cancel_all();
  waiting_.reset();
  started_.reset();
  samples_.clear();
  if (!folder_.empty()) {
    std::error_code ec;
    // The error code keeps a failed removal from throwing, which in the destructor would end the
    // program.
    fs::remove_all(folder_, ec);
  }
}

}  // namespace kestrin::options
