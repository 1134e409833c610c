#pragma once
// The entry table of the MP3 module (libkestrin_mp3_module.so, over libsndfile). The functions
// are those of platform/audio/mp3.hpp; the join hands back the joined MP3 data and leaves the
// writing of the file to its caller.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/mp3.hpp"

namespace kestrin::modules {

struct Mp3Module {
  std::optional<audio::Mp3Info> (*probe)(std::string_view bytes, std::string* error);
  std::optional<audio::Mp3Info> (*probe_file)(const std::filesystem::path& path, std::string* error);
  // The parts' samples, one after the other, as MP3 data; nullopt with the reason in `error`.
  std::optional<std::string> (*join)(const std::vector<std::filesystem::path>& parts, std::string* error);
  std::optional<std::string> (*encode)(const std::vector<float>& samples, int sample_rate, int channels,
                                       std::string* error);
};

}  // namespace kestrin::modules

extern "C" const void* kestrin_mp3_module();
