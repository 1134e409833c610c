// The voice previews' player: the program's audio player (platform/audio/player.hpp).
#include "options/voice_preview.hpp"

namespace kestrin::options {

std::unique_ptr<VoicePlayer> make_sdl_voice_player() { return audio::open_audio_player(); }

}  // namespace kestrin::options
