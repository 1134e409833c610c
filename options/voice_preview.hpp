#pragma once
// The voice window's previews, without widgets: which voice plays, what each play button shows,
// and the sample downloads (at most one per voice and window, never blocking the window).
//
// The player and the downloader are interfaces: the window gives the program's audio player and an
// HTTPS downloader that runs off the UI thread; tests give fakes. Everything here runs on the UI
// thread; a downloader reports back on it.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/player.hpp"

namespace kestrin::options {

// The program's audio player (platform/audio/player.hpp): play, pause, stop, playing.
using VoicePlayer = audio::AudioPlayer;

// The player on the audio device; nullptr when the device cannot be opened.
std::unique_ptr<VoicePlayer> make_sdl_voice_player();

struct SampleDownload {
  bool ok = false;
  std::string bytes;  // the WAV file
  std::string error;  // why not, for the message
};

class SampleDownloader {
 public:
  virtual ~SampleDownloader() = default;
  // Starts fetching `url`; `done` is called once, on the UI thread, unless cancel_all came first.
  virtual void fetch(const std::string& url, std::function<void(SampleDownload)> done) = 0;
  // Drops every pending download: their callbacks never run.
  virtual void cancel_all() = 0;
};

inline constexpr const char* kPlayLabel = "▶";
inline constexpr const char* kPauseLabel = "⏸";
inline constexpr const char* kBusyLabel = "…";  // the voice's sample is downloading

// The sample address of a voice: base + "/API/docs/audio/" + id + ".wav".
std::string voice_sample_url(std::string_view base_url, std::string_view voice_id);

class VoicePreview {
 public:
  // `folder`: a unique temporary folder for the samples, made here and removed by close().
  VoicePreview(std::string base_url, std::unique_ptr<VoicePlayer> player, std::unique_ptr<SampleDownloader> downloader,
               std::filesystem::path folder);
  ~VoicePreview();

  // toggle_audio of a voice id. Pressing the voice that plays pauses it; any other press stops
  // what plays and plays this voice from its beginning, once its sample is there. While its sample
  // downloads the button shows "…"; pressing it again then cancels it ("▶" again: the sample will
  // not play when it arrives, but is kept, so the voice is still downloaded once).
  void toggle(const std::string& voice_id);
  // What the voice's play button shows.
  std::string label(const std::string& voice_id) const;
  // Stops the player and shows "▶" on the voice that played; downloads go on.
  void stop_playback();
  // Stops the player, cancels pending downloads and removes the sample folder (확인, Escape, close).
  void close();

  // The voice that was started last and not paused or stopped since.
  const std::optional<std::string>& started() const { return started_; }
  // The voice waiting for its download to play.
  const std::optional<std::string>& waiting() const { return waiting_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Called with a message when a download that a button still waits for failed, or a sample could
  // not be played. A cancelled download ends silently.
  std::function<void(const std::string&)> on_failure;
  // Called whenever a label changed.
  std::function<void()> on_labels_changed;

 private:
  void downloaded(const std::string& voice_id, const std::string& url, SampleDownload result);
  void start(const std::string& voice_id, const std::filesystem::path& file);
  void set_label(const std::string& voice_id, const char* text);
  // The waiting voice, if any, waits no more and shows "▶".
  void stop_waiting();

  std::string base_url_;
  std::unique_ptr<VoicePlayer> player_;
  std::unique_ptr<SampleDownloader> downloader_;
  std::filesystem::path folder_;
  std::map<std::string, std::filesystem::path> samples_;  // sample address -> file
  std::map<std::string, bool> in_flight_;                 // sample address -> downloading
  std::map<std::string, std::string> labels_;
  std::optional<std::string> started_;
  std::optional<std::string> waiting_;
  bool closed_ = false;
};

// A new unique folder under the system's temporary folder; empty on failure.
std::filesystem::path make_unique_temp_folder(const std::string& prefix);

}  // namespace kestrin::options
