// The speech-key route of the backend and a stand-in of the speech service.
//
// GET /get_openai_key checks the client-signed HS256 token (signing key: config
// "speech_signing_key") and hands out the speech key (config "speech_api_key", else one drawn at
// start). POST /speech/v1/audio/speech checks model, voice, input length and the bearer key, and
// answers a short MP3 tone whose length follows the text: 20 ms per character, at least 0.2 s,
// at most 30 s, 24 kHz mono.
#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "platform/audio/mp3.hpp"
#include "platform/jwt.hpp"
#include "standin.hpp"

namespace standin {
namespace {

// Used both to work out the sample count and to encode the tone, so the duration stays right if
// the rate is changed.
constexpr int kSampleRate = 24000;
// Counted in code points, not bytes: 4096 Korean syllables take 12288 bytes in UTF-8 and still
// pass.
constexpr std::size_t kInputLimit = 4096;

// The service's error form.
void speech_error(httplib::Response& res, int status, const std::string& message, const char* type) {
  answer_json(res, status,
              json{{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", nullptr}}}});
}

// Turns 24 random bytes into 48 hex digits after the prefix, high half first, so the byte 0xAF
// becomes "af".
std::string drawn_key() {
  unsigned char raw[24];
  RAND_bytes(raw, sizeof raw);
  static const char hex[] = "0123456789abcdef";
  std::string key = "sk-standin-";
  for (unsigned char c : raw) {
    key += hex[c >> 4];
    key += hex[c & 15];
  }
  return key;
}

// The drawn key is a function-local static, so it is made once per process and the route that
// hands the key out agrees with the speech route that checks it. A configured value that isn't a
// string falls back to the drawn key. As config is read on each call, changing it makes a key
// handed out earlier stop working at once.
std::string handed_out_key(StandIn& s) {
  static const std::string drawn = drawn_key();
  json k = s.config_value("speech_api_key", drawn);
  return k.is_string() ? k.get<std::string>() : drawn;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "가" has three bytes, two of
// them continuations, and counts as one.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void register_speech(httplib::Server& server, StandIn& s) {
  server.Get("/get_openai_key", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
               const json key = s.config_value("speech_signing_key", "");
               const std::string signing_key = key.is_string() ? key.get<std::string>() : std::string();
               const std::string token = bearer_of(req);
               // A configured signing key that isn't a string ends up empty here and gives 500
               // before the token is looked at, so a setup mistake isn't reported as a bad token.
               if (signing_key.empty()) {
                 answer_json(res, 500, json{{"error", "speech signing key not configured"}});
                 return;
               }
               if (token.empty()) {
                 answer_json(res, 401, json{{"error", "Missing token"}});
                 return;
               }
               const kestrin::jwt::Verified v = kestrin::jwt::verify_hs256(token, signing_key);
               // Expiry is split off before the general check because it answers 403, while other
               // verification errors answer 401 with the error's name.
               if (v.error == kestrin::jwt::VerifyError::Expired) {
                 answer_json(res, 403, json{{"error", "Token expired"}});
                 return;
               }
               if (!v.ok()) {
                 answer_json(
                     res, 401,
                     json{{"error", std::string("Invalid token: ") + kestrin::jwt::verify_error_name(v.error)}});
                 return;
               }
               auto sub = v.claims.find("sub");
               auto exp = v.claims.find("exp");
               auto iat = v.claims.find("iat");
               // The subject must be a string and the token's lifetime may be at most an hour:
               // with iat 1000, exp 4600 passes and exp 4601 is refused.
               if (sub == v.claims.end() || !sub->is_string() || exp->get<long long>() - iat->get<long long>() > 3600) {
                 answer_json(res, 401, json{{"error", "Invalid token claims"}});
                 return;
               }
               answer_json(res, 200, json{{"api_key", handed_out_key(s)}});
             }));

  server.Post(
      "/speech/v1/audio/speech", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
        // The key is compared before the body is parsed, so a request with both a wrong key and a
        // broken body gets 401, not 400.
        if (bearer_of(req) != handed_out_key(s)) {
          speech_error(res, 401, "Incorrect API key provided.", "invalid_request_error");
          return;
        }
        json j = json::parse(req.body, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
          speech_error(res, 400, "We could not parse the JSON body of your request.", "invalid_request_error");
          return;
        }
        // A missing model defaults to a JSON null, which differs from the string, so missing,
        // mistyped and wrong models share this one answer.
        if (j.value("model", json()) != "tts-1-hd") {
          speech_error(res, 400, "model must be tts-1-hd", "invalid_request_error");
          return;
        }
        static const std::array<const char*, 6> voices = {"alloy", "echo", "fable", "onyx", "nova", "shimmer"};
        const json voice = j.value("voice", json());
        // is_string() must be tested first, because get<std::string>() throws on other types.
        if (!voice.is_string() || std::find(voices.begin(), voices.end(), voice.get<std::string>()) == voices.end()) {
          speech_error(res, 400, "voice is not one of the six voices", "invalid_request_error");
          return;
        }
        const json input = j.value("input", json());
        if (!input.is_string() || input.get<std::string>().empty()) {
          speech_error(res, 400, "input is missing", "invalid_request_error");
          return;
        }
        const std::size_t chars = code_points(input.get<std::string>());
        if (chars > kInputLimit) {
          speech_error(res, 400, "input is longer than 4096 characters", "invalid_request_error");
          return;
        }
        // 5 characters would give 100 ms and are raised to 200; 100 give 2000 ms; 4096 would give
        // 81920 ms and are cut to 30000.
        const std::int64_t ms = std::clamp<std::int64_t>(static_cast<std::int64_t>(chars) * 20, 200, 30000);
        std::string why;
        // The first argument is a length in samples: 2000 ms at 24000 Hz is 48000. The
        // multiplication comes before the division so that no fraction of a second is lost, and
        // the 64-bit type of ms leaves ample room for it.
        auto mp3 = kestrin::audio::make_tone_mp3(ms * kSampleRate / 1000, kSampleRate, 440.0, &why);
        if (!mp3) {
          speech_error(res, 500, "tone encoding failed: " + why, "server_error");
          return;
        }
        res.status = 200;
        res.set_content(*mp3, "audio/mpeg");
      }));
}

const bool registered_speech = add_route_group("speech", &register_speech);

}  // namespace
}  // namespace standin
