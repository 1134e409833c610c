/*
 * Forwards MP3 probing, joining and encoding to the function table of the module kestrin_mp3,
 * which every call asks coder for first. Without the table a call returns its failure and the
 * loader's reason. Only the join touches the target file, through write_file_atomic.
 */
#include "platform/audio/mp3.hpp"

#include <cmath>

#include "platform/atomic_file.hpp"
#include "platform/module_loader.hpp"
#include "platform/modules/mp3_module.hpp"

namespace kestrin::audio {
namespace fs = std::filesystem;
namespace {

void set_error(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// The coding module; nullptr, with the reason in `error`, when it cannot be loaded.
const modules::Mp3Module* coder(std::string* error) { return module_table<modules::Mp3Module>("kestrin_mp3", error); }

}  // namespace

std::optional<Mp3Info> probe_mp3(std::string_view bytes, std::string* error) {
  const auto* m = coder(error);
  return m ? m->probe(bytes, error) : std::nullopt;
}

std::optional<Mp3Info> probe_mp3_file(const fs::path& path, std::string* error) {
  const auto* m = coder(error);
  return m ? m->probe_file(path, error) : std::nullopt;
}

AudioStatus join_mp3_files(const std::vector<fs::path>& parts, const fs::path& target) {
  if (parts.empty()) return AudioStatus::failure("no audio parts to join");
  std::string error;
  const auto* m = coder(&error);
  if (!m) return AudioStatus::failure(error);
  std::optional<std::string> joined = m->join(parts, &error);
  if (!joined) return AudioStatus::failure(error);
  // Reached only with the whole joined file encoded in memory, so an earlier failure leaves the
  // target untouched.
  WriteResult w = write_file_atomic(target, *joined);
  if (!w) return AudioStatus::failure(w.error);
  return AudioStatus::success();
}

std::optional<std::string> encode_mp3(const std::vector<float>& samples, int sample_rate, int channels,
                                      std::string* error) {
  const auto* m = coder(error);
  return m ? m->encode(samples, sample_rate, channels, error) : std::nullopt;
}

std::optional<std::string> make_tone_mp3(std::int64_t frames, int sample_rate, double frequency, std::string* error) {
  // Checked before the cast to size_t below, which would turn -1 into a huge length.
  if (frames <= 0) {
    set_error(error, "a tone needs at least one frame");
    return std::nullopt;
  }
  std::vector<float> s(static_cast<size_t>(frames));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / sample_rate));
  // With one channel each sample is one frame, so s holds exactly `frames` of them. At 440 Hz and
  // a rate of 24000, one wave spans about 54.5 samples.
  return encode_mp3(s, sample_rate, 1, error);
}

}  // namespace kestrin::audio
