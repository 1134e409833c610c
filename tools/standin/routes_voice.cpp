// The speech service's public voice samples: GET /API/docs/audio/{voice}.wav answers a short WAV
// tone (0.3 s, 16-bit mono, 22.05 kHz) for each of the six voices, a tone of its own per voice;
// any other name is 404.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "standin.hpp"

namespace standin {
namespace {

constexpr int kRate = 22050;
constexpr int kFrames = kRate * 3 / 10;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string tone_wav(double frequency) {
  std::string wav = "RIFF";
  const std::uint32_t data_bytes = kFrames * 2;
  put32(wav, 36 + data_bytes);
  wav += "WAVEfmt ";
  put32(wav, 16);
  put16(wav, 1);  // PCM
  put16(wav, 1);  // mono
  put32(wav, kRate);
  put32(wav, kRate * 2);
  put16(wav, 2);
  put16(wav, 16);
  wav += "data";
  put32(wav, data_bytes);
  for (int i = 0; i < kFrames; ++i) {
    const double v = 0.3 * std::sin(2.0 * M_PI * frequency * i / kRate);
    put16(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
  }
  return wav;
}

void register_voice(httplib::Server& server, StandIn& s) {
  server.Get(R"(/API/docs/audio/([A-Za-z0-9_-]+)\.wav)",
             scripted(s, [](const httplib::Request& req, httplib::Response& res) {
               static const std::array<const char*, 6> voices = {"alloy", "echo", "fable", "onyx", "nova", "shimmer"};
               const std::string voice = req.matches[1];
               for (size_t i = 0; i < voices.size(); ++i) {
                 if (voice == voices[i]) {
                   res.status = 200;
                   res.set_content(tone_wav(330.0 + 55.0 * static_cast<double>(i)), "audio/wav");
                   return;
                 }
               }
               res.status = 404;
               res.set_content("not found", "text/plain");
             }));
}

const bool registered_voice = add_route_group("voice", &register_voice);

}  // namespace
}  // namespace standin
