// The SDL2_mixer side of the voice previews: one music stream at a time.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "options/voice_preview.hpp"

namespace kestrin::options {

namespace {

class SdlVoicePlayer : public VoicePlayer {
 public:
  SdlVoicePlayer() = default;
  ~SdlVoicePlayer() override {
    if (!opened_) return;
    stop();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    opened_ = true;
    return true;
  }
  bool play(const std::filesystem::path& file) override {
    stop();
    music_ = Mix_LoadMUS(file.string().c_str());
    if (!music_) return false;
    return Mix_PlayMusic(music_, 0) == 0;
  }
  void pause() override { Mix_PauseMusic(); }
  void stop() override {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
  }
  bool playing() const override { return music_ && Mix_PlayingMusic() && !Mix_PausedMusic(); }

 private:
  Mix_Music* music_ = nullptr;
  bool opened_ = false;
};

}  // namespace

std::unique_ptr<VoicePlayer> make_sdl_voice_player() {
  auto p = std::make_unique<SdlVoicePlayer>();
  if (!p->open()) return nullptr;
  return p;
}

}  // namespace kestrin::options
