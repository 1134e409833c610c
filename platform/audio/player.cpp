/*
 * Loads the module kestrin_player and hands the player its open function returns to a unique_ptr,
 * which owns it.
 */
#include "platform/audio/player.hpp"

#include "platform/module_loader.hpp"
#include "platform/modules/player_module.hpp"

namespace kestrin::audio {

std::unique_ptr<AudioPlayer> open_audio_player(std::string* error) {
  const auto* module = module_table<modules::PlayerModule>("kestrin_player", error);
  if (!module) return nullptr;
  return std::unique_ptr<AudioPlayer>(module->open(error));
}

}  // namespace kestrin::audio
