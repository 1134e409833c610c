#pragma once
// The entry table of the audio player module (libkestrin_player_module.so, over SDL2_mixer).
#include <string>

#include "platform/audio/player.hpp"

namespace kestrin::modules {

struct PlayerModule {
  // A new player on the opened audio device (the caller owns it); nullptr with the reason in
  // `error` when the device cannot be opened.
  audio::AudioPlayer* (*open)(std::string* error);
};

}  // namespace kestrin::modules

extern "C" const void* kestrin_player_module();
