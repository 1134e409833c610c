#pragma once
// Playing one audio file at a time (WAV, MP3, ...) on the default audio device. The player runs in
// the module kestrin_player (SDL2_mixer), loaded when the first player is opened.
#include <filesystem>
#include <memory>
#include <string>

namespace kestrin::audio {

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Loads the file and plays it from its beginning; false when it cannot be played.
  virtual bool play(const std::filesystem::path& file) = 0;
  virtual void pause() = 0;
  // Stops and releases the loaded file.
  virtual void stop() = 0;
  virtual bool playing() const = 0;
};

// A player on the opened audio device; nullptr, with the reason in `error`, when the device cannot
// be opened or the player module cannot be loaded.
std::unique_ptr<AudioPlayer> open_audio_player(std::string* error = nullptr);

}  // namespace kestrin::audio
