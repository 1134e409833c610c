// The audio player module: one music stream at a time through SDL2_mixer.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "platform/modules/player_module.hpp"

namespace kestrin::modules {
namespace {

class SdlPlayer : public audio::AudioPlayer {
 public:
  SdlPlayer() = default;
  ~SdlPlayer() override {
    // A failed open() has already shut down what it started, so there is nothing to undo here.
    if (!opened_) return;
    // The music is freed while the mixer is still open; the device and then the SDL subsystem
    // close after it, in reverse order of open().
    stop();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
      if (error) *error = Mix_GetError();
      // Balances the SDL_InitSubSystem above, since the destructor skips a player that never
      // opened.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    opened_ = true;
    return true;
  }
  bool play(const std::filesystem::path& file) override {
    // Frees the previous stream before its pointer is overwritten; if the new file fails to load,
    // nothing plays.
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
  // Mix_PlayingMusic stays nonzero while the music is paused, hence the separate test.
  bool playing() const override { return music_ && Mix_PlayingMusic() && !Mix_PausedMusic(); }

 private:
  Mix_Music* music_ = nullptr;
  bool opened_ = false;
};

audio::AudioPlayer* open_player(std::string* error) {
  auto p = std::make_unique<SdlPlayer>();
  if (!p->open(error)) return nullptr;
  return p.release();
}

const PlayerModule kTable{&open_player};

}  // namespace
}  // namespace kestrin::modules

extern "C" __attribute__((visibility("default"))) const void* kestrin_player_module() {
  return &kestrin::modules::kTable;
}
