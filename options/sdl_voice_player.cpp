// The voice previews' player: the program's audio player (platform/audio/player.hpp).
#include "options/voice_preview.hpp"
#include "platform/audio/player.hpp"

namespace kestrin::options {

namespace {

class DeviceVoicePlayer : public VoicePlayer {
 public:
  explicit DeviceVoicePlayer(std::unique_ptr<audio::AudioPlayer> player) : player_(std::move(player)) {}
  bool play(const std::filesystem::path& file) override { return player_->play(file); }
  void pause() override { player_->pause(); }
  void stop() override { player_->stop(); }
  bool playing() const override { return player_->playing(); }

 private:
  std::unique_ptr<audio::AudioPlayer> player_;
};

}  // namespace

std::unique_ptr<VoicePlayer> make_sdl_voice_player() {
  auto player = audio::open_audio_player();
  if (!player) return nullptr;
  return std::make_unique<DeviceVoicePlayer>(std::move(player));
}

}  // namespace kestrin::options
