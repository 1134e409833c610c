// The MP3 module: decoding, checking and encoding MP3 data with libsndfile.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/modules/mp3_module.hpp"

namespace kestrin::modules {
namespace fs = std::filesystem;
using audio::Mp3Info;
namespace {

constexpr int kMp3Format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
constexpr sf_count_t kChunkFrames = 8192;

// libsndfile's virtual I/O over a string held in memory (reads, and writes with seeks back, which
// the MP3 encoder makes to fill in its header at close).
struct MemoryFile {
  std::string data;
  sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); }

sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : static_cast<sf_count_t>(m->data.size());
  const sf_count_t p = base + offset;
  if (p < 0) return -1;
  m->pos = p;
  return p;
}

sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(m->data.size());
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->pos));
  if (n > 0) std::memcpy(ptr, m->data.data() + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}

sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  if (static_cast<size_t>(m->pos + count) > m->data.size()) m->data.resize(static_cast<size_t>(m->pos + count));
  std::memcpy(m->data.data() + m->pos, ptr, static_cast<size_t>(count));
  m->pos += count;
  return count;
}

sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

SF_VIRTUAL_IO& memory_io() {
  static SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  return io;
}

struct SndCloser {
  void operator()(SNDFILE* f) const {
    if (f) sf_close(f);
  }
};
using SndHandle = std::unique_ptr<SNDFILE, SndCloser>;

void set_error(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// libsndfile keeps the error of a failed open in one slot for the whole process, so an open and
// the reading of its error go together under this lock; the reason is then the one of this data.
std::mutex g_open_mutex;

// Why an open failed, from the code that open left. Codes past libsndfile's public ones carry texts
// about files on disk ("File does not exist or is not a regular file"), which mislead for data
// probed in memory; they are told as damaged data.
std::string describe_open_failure(int code, const std::string& library_text) {
  switch (code) {
    case SF_ERR_SYSTEM:
      return library_text;
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_MALFORMED_FILE:
    case SF_ERR_UNSUPPORTED_ENCODING:
      return sf_error_number(code);
    default:
      return "damaged or unreadable audio data (sound library error " + std::to_string(code) + ")";
  }
}

// Opens through `open` (a call of sf_open or sf_open_virtual); on failure `why` holds the reason.
template <typename Open>
SndHandle open_sound(Open&& open, std::string& why) {
  std::lock_guard lock(g_open_mutex);
  SndHandle f(open());
  if (!f) why = describe_open_failure(sf_error(nullptr), sf_strerror(nullptr));
  return f;
}

// Reads a whole open file to the end; calls sink(chunk, frames) per chunk. Returns frames read.
template <typename Sink>
std::int64_t drain(SNDFILE* f, int channels, Sink&& sink) {
  std::vector<float> buf(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));
  std::int64_t total = 0;
  for (;;) {
    const sf_count_t n = sf_readf_float(f, buf.data(), kChunkFrames);
    if (n <= 0) break;
    total += n;
    if (!sink(buf.data(), n)) return -1;
  }
  return total;
}

std::optional<Mp3Info> probe_open(SNDFILE* f, const SF_INFO& info, std::string* error) {
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) {
    set_error(error, "not MP3 audio");
    return std::nullopt;
  }
  Mp3Info out{info.samplerate, info.channels, 0};
  out.frames = drain(f, info.channels, [](const float*, sf_count_t) { return true; });
  if (sf_error(f) != SF_ERR_NO_ERROR) {
    set_error(error, std::string("damaged MP3 audio: ") + sf_strerror(f));
    return std::nullopt;
  }
  if (out.frames <= 0) {
    set_error(error, "MP3 audio without samples");
    return std::nullopt;
  }
  return out;
}

std::optional<Mp3Info> probe_mp3(std::string_view bytes, std::string* error) {
  MemoryFile m{std::string(bytes), 0};
  SF_INFO info{};
  std::string why;
  SndHandle f = open_sound([&] { return sf_open_virtual(&memory_io(), SFM_READ, &info, &m); }, why);
  if (!f) {
    set_error(error, "not readable as audio: " + why);
    return std::nullopt;
  }
  return probe_open(f.get(), info, error);
}

std::optional<Mp3Info> probe_mp3_file(const fs::path& path, std::string* error) {
  SF_INFO info{};
  std::string why;
  SndHandle f = open_sound([&] { return sf_open(path.c_str(), SFM_READ, &info); }, why);
  if (!f) {
    set_error(error, "cannot read " + path.string() + ": " + why);
    return std::nullopt;
  }
  auto r = probe_open(f.get(), info, error);
  if (!r && error) *error = path.filename().string() + ": " + *error;
  return r;
}

std::optional<std::string> join_mp3(const std::vector<fs::path>& parts, std::string* error) {
  auto failure = [error](std::string message) -> std::optional<std::string> {
    set_error(error, std::move(message));
    return std::nullopt;
  };
  if (parts.empty()) return failure("no audio parts to join");
  // The output's format follows the first part; the others must match it.
  SF_INFO first{};
  {
    std::string why;
    SndHandle f = open_sound([&] { return sf_open(parts.front().c_str(), SFM_READ, &first); }, why);
    if (!f) return failure("cannot read " + parts.front().filename().string() + ": " + why);
  }
  MemoryFile out;
  SF_INFO out_info{};
  out_info.samplerate = first.samplerate;
  out_info.channels = first.channels;
  out_info.format = kMp3Format;
  std::string why;
  SndHandle writer = open_sound([&] { return sf_open_virtual(&memory_io(), SFM_WRITE, &out_info, &out); }, why);
  if (!writer) return failure("cannot start the MP3 encoder: " + why);

  for (const fs::path& part : parts) {
    SF_INFO info{};
    SndHandle reader = open_sound([&] { return sf_open(part.c_str(), SFM_READ, &info); }, why);
    const std::string name = part.filename().string();
    if (!reader) return failure("cannot read " + name + ": " + why);
    if (info.samplerate != first.samplerate || info.channels != first.channels)
      return failure(name + " has " + std::to_string(info.samplerate) + " Hz, " + std::to_string(info.channels) +
                     " channel(s); the first part has " + std::to_string(first.samplerate) + " Hz, " +
                     std::to_string(first.channels));
    bool write_failed = false;
    const std::int64_t n = drain(reader.get(), info.channels, [&](const float* data, sf_count_t frames) {
      if (sf_writef_float(writer.get(), data, frames) != frames) {
        write_failed = true;
        return false;
      }
      return true;
    });
    if (write_failed) return failure(std::string("MP3 encoding failed: ") + sf_strerror(writer.get()));
    if (sf_error(reader.get()) != SF_ERR_NO_ERROR)
      return failure("damaged audio in " + name + ": " + sf_strerror(reader.get()));
    if (n <= 0) return failure(name + " holds no audio");
  }
  if (sf_close(writer.release()) != 0) return failure("MP3 encoding failed at the end");
  if (out.data.empty()) return failure("the MP3 encoder gave no data");
  return std::move(out.data);
}

std::optional<std::string> encode_mp3(const std::vector<float>& samples, int sample_rate, int channels,
                                      std::string* error) {
  if (channels <= 0 || sample_rate <= 0 || samples.size() % static_cast<size_t>(channels) != 0) {
    set_error(error, "bad sample layout");
    return std::nullopt;
  }
  MemoryFile out;
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = kMp3Format;
  std::string why;
  SndHandle w = open_sound([&] { return sf_open_virtual(&memory_io(), SFM_WRITE, &info, &out); }, why);
  if (!w) {
    set_error(error, "cannot start the MP3 encoder: " + why);
    return std::nullopt;
  }
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  if (sf_writef_float(w.get(), samples.data(), frames) != frames) {
    set_error(error, std::string("MP3 encoding failed: ") + sf_strerror(w.get()));
    return std::nullopt;
  }
  if (sf_close(w.release()) != 0) {
    set_error(error, "MP3 encoding failed at the end");
    return std::nullopt;
  }
  return std::move(out.data);
}

const Mp3Module kTable{&probe_mp3, &probe_mp3_file, &join_mp3, &encode_mp3};

}  // namespace
}  // namespace kestrin::modules

extern "C" __attribute__((visibility("default"))) const void* kestrin_mp3_module() { return &kestrin::modules::kTable; }
