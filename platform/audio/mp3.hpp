#pragma once
// MP3 audio over libsndfile (in the module kestrin_mp3, loaded on the first call): decode and check
// MP3 data, join MP3 parts into one file, and make a short tone (the stand-in speech service and
// tests). Samples pass through as 32-bit floats. When the module cannot be loaded, every call
// fails with the reason.
// The joined file is encoded in memory and written atomically (temp file in the target's
// folder, then rename), so a failed join never leaves a half-written or truncated target.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::audio {

struct AudioStatus {
  bool ok = true;
  std::string error;  // readable reason when !ok
  explicit operator bool() const { return ok; }
  static AudioStatus success() { return {}; }
  static AudioStatus failure(std::string message) { return {false, std::move(message)}; }
};

struct Mp3Info {
  int sample_rate = 0;
  int channels = 0;
  std::int64_t frames = 0;  // counted by decoding to the end
};

// Decodes the whole of the data (or file) and counts its frames. nullopt, with the reason in
// `error`, when it is no MP3 audio or holds no sample at all.
std::optional<Mp3Info> probe_mp3(std::string_view bytes, std::string* error = nullptr);
std::optional<Mp3Info> probe_mp3_file(const std::filesystem::path& path, std::string* error = nullptr);

// Decodes every part in order and writes their samples, one after the other, as one MP3 file at
// `target` (replacing it atomically). All parts must share sample rate and channel count; a
// part that differs, cannot be read or decodes to nothing fails the join and leaves the target
// as it was.
AudioStatus join_mp3_files(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& target);

// Encodes interleaved float samples (-1..1) as MP3 data.
std::optional<std::string> encode_mp3(const std::vector<float>& samples, int sample_rate, int channels,
                                      std::string* error = nullptr);
// A mono sine tone of `frames` frames as MP3 data.
std::optional<std::string> make_tone_mp3(std::int64_t frames, int sample_rate = 24000, double frequency = 440.0,
                                         std::string* error = nullptr);

}  // namespace kestrin::audio
