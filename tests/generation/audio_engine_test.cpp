#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "generation/audio/passage_audio.hpp"
#include "generation/audio/speech_text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/audio/mp3.hpp"
#include "platform/jwt.hpp"
#include "platform/logger.hpp"
#include "log_capture.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;
using kestrin::test::TempDir;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSigningKey = "audio-engine-signing-key";
constexpr const char* kUserToken = "standin.login-token-of-user";
constexpr const char* kSpeechPath = "/speech/v1/audio/speech";

// Frames the stand-in answers for one batch: 20 ms per character, 0.2 s to 30 s, 24 kHz.
std::int64_t standin_frames(const std::string& batch) {
  // A batch of 28 characters gives 560 ms, and at 24 frames per ms 13440 frames. Ten characters or
  // fewer give 4800 frames, 1500 or more stay at 720000.
  const std::int64_t ms = std::clamp<std::int64_t>(static_cast<std::int64_t>(code_point_count(batch)) * 20, 200, 30000);
  return ms * 24;
}

// The split comes from passage_batches and not from a copy of its rules, so a matching total shows
// that no batch was lost or cut short, but says nothing of where the cuts fall.
std::int64_t expected_frames(const std::string& passage) {
  std::int64_t sum = 0;
  for (const auto& b : passage_batches(passage)) sum += standin_frames(b);
  return sum;
}

using kestrin::test::LogCapture;

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The sentence pair has 55 code points, so 91 rounds reach 5005 and the closing paragraph brings
// the text to 5033. That is above the 4096 a single request may carry, which forces a second
// batch.
std::string long_passage() {
  std::string p;
  while (code_point_count(p) < 5000) p += "시험 문장입니다. The quick brown fox jumps over the lazy dog. ";
  return p + "\n\nA short closing paragraph.";
}

// gtest builds a new fixture for each test, so request counts, recorded waits and folders start
// empty every time.
class AudioEngine : public ::testing::Test {
 protected:
  AudioEngine() : standin_(options()) {}

  static StandInProcess::Options options() {
    StandInProcess::Options o;
    o.config = {{"speech_signing_key", kSigningKey}};
    return o;
  }

  // The lambdas hold this fixture, so all configs made in a test share its counters and its stop
  // flag, and a maker must not outlive the fixture.
  SpeechServiceConfig config() {
    SpeechServiceConfig c;
    c.base_url = standin_.base_url();
    c.speech_base_url = standin_.base_url() + "/speech";
    c.signing_key = kSigningKey;
    c.temp_root = temp_root_.path();
    c.retry_delay = std::chrono::milliseconds(1500);
    // Records the wait instead of sleeping, so the 1.5 s retry delay costs no time and can be
    // checked.
    c.sleeper = [this](std::chrono::milliseconds d) { sleeps_.push_back(d); };
    c.aborted = [this] { return stop_.load(); };
    // Real HTTPS to the stand-in; a test may queue a scripted answer right before a given
    // speech request (the n-th, from 1).
    c.send = [this](const HttpRequest& r) {
      // Retries are counted like first attempts, since each one passes here. The count is a plain
      // int, so two makers must not send speech requests at the same moment.
      if (r.url.find(kSpeechPath) != std::string::npos) {
        ++speech_calls_;
        auto it = script_before_.find(speech_calls_);
        if (it != script_before_.end()) standin_.script(kSpeechPath, it->second);
      }
      return http_send(r);
    };
    return c;
  }

  AudioStep step(const std::map<std::string, std::string>& passages) {
    AudioStep s;
    s.folder = out_.path();
    s.speech = {kUserToken, "nova"};
    // The map is captured by value because callers pass temporaries, which are gone before the
    // step runs. An id not in the map gives nullopt, which ends as a Missing report.
    s.find_passage = [passages](const std::string& id) -> std::optional<std::string> {
      auto it = passages.find(id);
      if (it == passages.end()) return std::nullopt;
      return it->second;
    };
    return s;
  }

  // Declared first, so it starts before the other members are built and stops after they are
  // destroyed.
  StandInProcess standin_;
  TempDir out_, temp_root_;
  // Lives outside the makers: a key fetched through one call stays here for later passages until a
  // refusal or clear() drops it.
  SpeechKeyStore keys_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::atomic<bool> stop_{false};
  int speech_calls_ = 0;
  // Keyed by the number of the speech request before which the answers are queued. An array of two
  // also covers the request after it.
  std::map<int, ojson> script_before_;
};

const ojson kFail500 = {{"status", 500}, {"json", {{"error", {{"message", "server overloaded"}}}}}};

}  // namespace

TEST_F(AudioEngine, ThreePassagesGiveThreeMp3FilesThatDecodeToTheEnd) {
  LogCapture log;
  const std::map<std::string, std::string> passages = {
      {"24-03-고2 18번", long_passage()},
      {"P2", "Second passage. It is short."},
      {"P3", "  셋째 지문입니다.\n\nWith two paragraphs.  "},
  };
  PassageAudioMaker maker(config(), keys_);
  // On a worker thread, as a run calls it.
  std::vector<PassageAudioReport> reports;
  // The reports are written on the worker and read only after join, so they need no lock.
  std::thread worker([&] { reports = process_tts_sheet(maker, step(passages), {"24-03-고2 18번", "P2", "P3"}); });
  worker.join();
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& r : reports) {
    ASSERT_EQ(r.status, PassageAudioStatus::Made) << r.passage_id << ": " << r.error;
    std::string err;
    auto info = audio::probe_mp3_file(r.file, &err);
    ASSERT_TRUE(info) << err;
    EXPECT_EQ(info->frames, expected_frames(passages.at(r.passage_id))) << r.passage_id << ": every batch, whole";
  }
  // The hyphens of the id become underscores in the file name, while the space and the Korean
  // letter stay.
  EXPECT_EQ(reports[0].file, out_ / "24_03_고2 18번.mp3");
  EXPECT_EQ(passage_batches(passages.at("24-03-고2 18번")).size(), 2u);
  EXPECT_EQ(entries(out_.path()), 3u) << "nothing but the three files in the user's folder";
  EXPECT_EQ(entries(temp_root_.path()), 0u) << "no part file or part folder left";

  // One key request for the whole step, signed as the backend expects.
  auto key_requests = standin_.requests("/get_openai_key");
  // Three passages with four batches between them share this one request, because the key is kept
  // after the first fetch.
  ASSERT_EQ(key_requests.size(), 1u);
  const std::string auth = key_requests[0]["headers"]["Authorization"];
  // rfind with position 0 tests for a prefix; the 7 below is the length of "Bearer " with its
  // space.
  ASSERT_EQ(auth.rfind("Bearer ", 0), 0u);
  const std::string token = auth.substr(7);
  auto v = jwt::verify_hs256(token, kSigningKey);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.claims["sub"], kUserToken);
  // The claims count in seconds, so the token is good for one hour.
  EXPECT_EQ(v.claims["exp"].get<std::int64_t>() - v.claims["iat"].get<std::int64_t>(), 3600);

  // Speech requests: the public API's form, one per batch, with the handed-out key.
  auto speech = standin_.requests(kSpeechPath);
  // Two batches for the long passage and one for each of the others.
  ASSERT_EQ(speech.size(), 4u);
  std::string api_key;
  for (const auto& r : speech) {
    const ojson body = ojson::parse(r["body"].get<std::string>());
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body["model"], "tts-1-hd");
    EXPECT_EQ(body["voice"], "nova");
    // The limit counts code points, not bytes; a Korean syllable is one code point but three bytes
    // in UTF-8.
    EXPECT_LE(code_point_count(body["input"].get<std::string>()), 4096u);
    EXPECT_EQ(r["method"], "POST");
    api_key = r["headers"]["Authorization"].get<std::string>().substr(7);
  }
  // Requests 0 and 1 belong to the long passage and 2 to P2, so 3 is P3. Its outer spaces are
  // gone, but the blank line inside is kept.
  EXPECT_EQ(ojson::parse(speech[3]["body"].get<std::string>())["input"], "셋째 지문입니다.\n\nWith two paragraphs.");

  // The log says what was made and never carries a secret.
  EXPECT_TRUE(log.has(LogLevel::Info, "●음성파일_Normal - P2 제작완료.\n-선택한 음성: nova \n-경로: ")) << log.all();
  const std::string all = log.all();
  for (const std::string& secret : {token, api_key, std::string(kSigningKey)})
    EXPECT_EQ(all.find(secret), std::string::npos);
}

TEST_F(AudioEngine, ABatchFailingTwiceGivesNoFileAndTheNextPassageIsStillMade) {
  LogCapture log;
  // A has two batches: the first works, the second fails on both attempts.
  script_before_[2] = ojson::array({kFail500, kFail500});
  const std::map<std::string, std::string> passages = {{"A", long_passage()}, {"B", "Passage B."}};
  PassageAudioMaker maker(config(), keys_);
  auto reports = process_tts_sheet(maker, step(passages), {"A", "B"});
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].status, PassageAudioStatus::Failed);
  EXPECT_FALSE(fs::exists(out_ / "A.mp3"));
  EXPECT_EQ(reports[1].status, PassageAudioStatus::Made) << reports[1].error;
  EXPECT_TRUE(audio::probe_mp3_file(out_ / "B.mp3"));
  EXPECT_EQ(entries(out_.path()), 1u);
  EXPECT_EQ(entries(temp_root_.path()), 0u) << "the part of A's first batch is gone too";
  EXPECT_EQ(standin_.requests(kSpeechPath).size(), 4u) << "A: 1 + 2 attempts, B: 1";
  // One wait between the two attempts and none after the last, since nothing is tried again.
  ASSERT_EQ(sleeps_.size(), 1u);
  EXPECT_EQ(sleeps_[0], std::chrono::milliseconds(1500));
  EXPECT_TRUE(log.has(LogLevel::Error, "●음성파일_Normal - A 음성파일 제작 실패")) << log.all();
  EXPECT_TRUE(log.has(LogLevel::Error, "Response status: 500")) << log.all();
  EXPECT_FALSE(log.has(LogLevel::Info, "A 제작완료"));
}

// Request 1 fails with 500 and request 2 repeats it for the first file. Request 3 is refused with
// 401 and request 4 goes out with a new key for the second file. That makes four speech requests,
// two waits and two key requests.
TEST_F(AudioEngine, OneFailureIsRetriedAndARefusedKeyIsFetchedAgain) {
  script_before_[1] = ojson::array({kFail500});
  script_before_[3] = ojson::array({{{"status", 401}, {"json", {{"error", {{"message", "Incorrect API key"}}}}}}});
  PassageAudioMaker maker(config(), keys_);
  auto first = maker.make_file("One batch.", out_ / "one.mp3", {kUserToken, "alloy"});
  EXPECT_TRUE(first.made()) << first.error;
  auto second = maker.make_file("Another batch.", out_ / "two.mp3", {kUserToken, "alloy"});
  EXPECT_TRUE(second.made()) << second.error;
  EXPECT_EQ(standin_.requests("/get_openai_key").size(), 2u) << "the 401 dropped the key";
  EXPECT_EQ(standin_.requests(kSpeechPath).size(), 4u);
  EXPECT_EQ(sleeps_.size(), 2u);
}

TEST_F(AudioEngine, WithoutAKeyNothingIsMadeAndNoSpeechRequestIsSent) {
  LogCapture log;
  // With true as the last argument the one scripted refusal goes on answering, here for all four
  // key requests.
  standin_.script("/get_openai_key", ojson::array({{{"status", 403}, {"json", {{"error", "no"}}}}}), true);
  PassageAudioMaker maker(config(), keys_);
  auto reports = process_tts_sheet(maker, step({{"A", "Text A."}, {"B", "Text B."}}), {"A", "B"});
  for (const auto& r : reports) EXPECT_EQ(r.status, PassageAudioStatus::Failed);
  EXPECT_EQ(entries(out_.path()), 0u);
  EXPECT_TRUE(standin_.requests(kSpeechPath).empty());
  // Two passages with two attempts each; a failed fetch stores nothing, so the next attempt has to
  // ask anew.
  EXPECT_EQ(standin_.requests("/get_openai_key").size(), 4u) << "each attempt asks again";
  EXPECT_TRUE(log.has(LogLevel::Error, "Failed to initialize OpenAI client. 관리자에게 문의하세요"));
  EXPECT_FALSE(keys_.has());
}

TEST_F(AudioEngine, UnknownVoiceOrEmptyPassageSendsNothing) {
  PassageAudioMaker maker(config(), keys_);
  // The voice must be the service's own name, such as alloy. A display label is refused, and the
  // error repeats it.
  auto voice = maker.make_file("Text.", out_ / "v.mp3", {kUserToken, "Alloy (여성)"});
  EXPECT_EQ(voice.outcome, AudioFileOutcome::Failed);
  EXPECT_NE(voice.error.find("Alloy (여성)"), std::string::npos);
  auto empty = maker.make_file(" \n\n ", out_ / "e.mp3", {kUserToken, "alloy"});
  EXPECT_EQ(empty.outcome, AudioFileOutcome::Failed);
  // Not even a key was asked for: voice and text are checked before the first request.
  EXPECT_TRUE(standin_.requests().empty());
  EXPECT_EQ(entries(out_.path()), 0u);
}

TEST_F(AudioEngine, WrongSigningKeyIsRefusedByTheBackend) {
  auto c = config();
  c.signing_key = "not-the-shared-key";
  PassageAudioMaker maker(c, keys_);
  EXPECT_FALSE(maker.fetch_key({kUserToken, "alloy"}));
  EXPECT_FALSE(keys_.has());
  // fetch_key asks once and leaves retries to its callers.
  ASSERT_EQ(standin_.requests("/get_openai_key").size(), 1u);
}

TEST_F(AudioEngine, ClearedKeyIsFetchedAgain) {
  PassageAudioMaker maker(config(), keys_);
  ASSERT_TRUE(maker.fetch_key({kUserToken, "alloy"}));
  EXPECT_TRUE(keys_.has());
  keys_.clear();
  EXPECT_FALSE(keys_.get());
  EXPECT_TRUE(maker.make_file("Text.", out_ / "x.mp3", {kUserToken, "alloy"}).made());
  // One request by fetch_key, one by make_file after the clear.
  EXPECT_EQ(standin_.requests("/get_openai_key").size(), 2u);
}

// The old file is replaced only once the whole new audio is there, so a failure on the way leaves
// it as it was.
TEST_F(AudioEngine, AFailedOverwriteKeepsTheOldFile) {
  const fs::path target = out_ / "A.mp3";
  ASSERT_TRUE(write_file_atomic(target, "old audio"));
  // Both failures are used up by the two attempts of the first run, so the second run gets normal
  // answers.
  script_before_[1] = ojson::array({kFail500, kFail500});
  AudioStep s = step({{"A", "Text A."}});
  // Without an asker an existing file is skipped, and the test would never reach the overwrite.
  s.ask_existing = [](const std::string&) { return ExistingFileAnswer{ExistingFileChoice::Overwrite, false}; };
  PassageAudioMaker maker(config(), keys_);
  auto reports = process_tts_sheet(maker, s, {"A"});
  EXPECT_EQ(reports[0].status, PassageAudioStatus::Failed);
  EXPECT_EQ(read_whole_file(target), "old audio");
  // Overwritten when it works.
  reports = process_tts_sheet(maker, s, {"A"});
  EXPECT_EQ(reports[0].status, PassageAudioStatus::Made);
  EXPECT_TRUE(audio::probe_mp3_file(target));
}

TEST_F(AudioEngine, StopAndSecondPassSendNothing) {
  LogCapture log;
  PassageAudioMaker maker(config(), keys_);
  // The flag is up before the step begins, so even the first passage is reported as not run.
  stop_ = true;
  auto stopped = process_tts_sheet(maker, step({{"A", "Text."}}), {"A"});
  EXPECT_EQ(stopped[0].status, PassageAudioStatus::NotRun);
  stop_ = false;
  AudioStep second = step({{"A", "Text."}});
  // A later pass makes no audio but still looks every id up, so a missing passage is reported and
  // logged.
  second.first_pass = false;
  auto r = process_tts_sheet(maker, second, {"A", "missing"});
  EXPECT_EQ(r[0].status, PassageAudioStatus::NotRun);
  EXPECT_EQ(r[1].status, PassageAudioStatus::Missing);
  EXPECT_TRUE(log.has(LogLevel::Error, "●지문번호 'missing'가 '대기열'에 없습니다."));
  EXPECT_TRUE(standin_.requests(kSpeechPath).empty());
  EXPECT_TRUE(standin_.requests("/get_openai_key").empty());
  EXPECT_EQ(entries(out_.path()), 0u);
}

TEST(AudioExistingFile, ChoicesAndApplyToAll) {
  TempDir dir;
  const fs::path target = dir / "a.mp3";
  ASSERT_TRUE(write_file_atomic(target, "x"));
  int asked = 0;
  // Builds a callback that counts its calls and gives a fixed answer. The answer is captured by
  // value because the parameter ends with this call; the counter by reference so that all askers
  // add to it.
  auto asker = [&asked](ExistingFileAnswer a) {
    return [&asked, a](const std::string& name) {
      EXPECT_EQ(name, "a.mp3");
      ++asked;
      return a;
    };
  };
  struct Case {
    const char* what;
    ExistingFileAnswer answer;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"overwrite", {ExistingFileChoice::Overwrite, false}, target},
      {"new name", {ExistingFileChoice::NewName, false}, dir / "a_1.mp3"},
      {"skip", {ExistingFileChoice::Skip, false}, std::nullopt},
      {"closed", {ExistingFileChoice::None, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    ApplyToAllState state;
    EXPECT_EQ(handle_existing_tts_file(target, state, asker(c.answer)), c.expected) << c.what;
    // The answer is kept only when its second field asks for it, so a later file would be asked
    // about again.
    EXPECT_FALSE(state.held) << c.what;
  }
  EXPECT_EQ(asked, 4);
  // A missing target is written without asking.
  ApplyToAllState state;
  // The asker is there only to show that it is not called; a call would raise the count and fail
  // its name check.
  EXPECT_EQ(handle_existing_tts_file(dir / "b.mp3", state, asker({})), dir / "b.mp3");
  EXPECT_EQ(asked, 4);
  // "전체 적용" with a new name: the next existing file takes the first free number unasked.
  ASSERT_TRUE(write_file_atomic(dir / "a_1.mp3", "x"));
  // a.mp3 and a_1.mp3 both exist, so the first free number is 2. This call still asks, which
  // brings the count to 5.
  EXPECT_EQ(handle_existing_tts_file(target, state, asker({ExistingFileChoice::NewName, true})), dir / "a_2.mp3");
  EXPECT_TRUE(state.held);
  // The held answer wins over the Skip offered here. The name is a_2.mp3 again because choosing a
  // name does not create the file.
  EXPECT_EQ(handle_existing_tts_file(target, state, asker({ExistingFileChoice::Skip, false})), dir / "a_2.mp3");
  EXPECT_EQ(asked, 5);
  // No dialog at all: skip.
  ApplyToAllState fresh;
  EXPECT_EQ(handle_existing_tts_file(target, fresh, nullptr), std::nullopt);
}

// Both sides are trimmed before they are compared, so " 7 " matches "7" and its row wins over the
// later exact one. Without a column the text comes from index 1; the last argument picks another,
// as 2 gives "C" for row 10.
TEST(AudioQueueLookup, FirstRowWhoseTrimmedIdMatches) {
  const std::vector<std::vector<std::string>> rows = {{"", "no id"}, {" 7 ", "seven"}, {"7", "second seven"},
                                                      {"8"},         {"9", ""},        {"10", "ten", "C"}};
  EXPECT_EQ(find_passage_in_rows(rows, "7"), "seven");
  EXPECT_EQ(find_passage_in_rows(rows, " 7"), "seven");
  EXPECT_EQ(find_passage_in_rows(rows, "8"), std::nullopt) << "row too short";
  EXPECT_EQ(find_passage_in_rows(rows, "9"), std::nullopt) << "empty cell";
  EXPECT_EQ(find_passage_in_rows(rows, "10", 2), "C");
  // The first row has an empty id and a text, so without this rule an empty lookup would return
  // "no id".
  EXPECT_EQ(find_passage_in_rows(rows, ""), std::nullopt) << "empty ids never match";
  EXPECT_EQ(find_passage_in_rows(rows, "11"), std::nullopt);
}

TEST_F(AudioEngine, AKeyHoldingALineBreakNeverReachesTheSpeechServiceAsAHeader) {
  LogCapture log;
  standin_.script("/get_openai_key", ojson::array({{{"status", 200}, {"json", {{"api_key", "sk-x\r\nX-Injected: yes"}}}}}),
                  true);
  PassageAudioMaker maker(config(), keys_);
  auto reports = process_tts_sheet(maker, step({{"A", "Text A."}}), {"A"});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, PassageAudioStatus::Failed);
  EXPECT_EQ(entries(out_.path()), 0u);
  for (const auto& r : standin_.requests()) {
    // The JSON lookup is case sensitive, so both spellings are checked.
    EXPECT_FALSE(r["headers"].contains("X-Injected")) << r.dump();
    EXPECT_FALSE(r["headers"].contains("x-injected")) << r.dump();
  }
  EXPECT_TRUE(standin_.requests(kSpeechPath).empty());
  bool refused = false;
  for (const std::string& m : log.messages()) refused = refused || m.find("line break or NUL") != std::string::npos;
  EXPECT_TRUE(refused);
}

TEST_F(AudioEngine, AnEndlessSpeechAnswerEndsAtTheAudioLimitAndTheLogSaysSo) {
  LogCapture log;
  SpeechServiceConfig c = config();
  // The new base replaces the /speech prefix, so these requests do not match kSpeechPath and the
  // sender neither counts nor scripts them.
  c.speech_base_url = standin_.base_url() + "/limits/endless";
  PassageAudioMaker maker(c, keys_);
  auto reports = process_tts_sheet(maker, step({{"A", "Text A."}}), {"A"});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, PassageAudioStatus::Failed);
  bool said = false;
  for (const std::string& m : log.messages())
    said = said || m.find("larger than " + std::to_string(kHttpAudioLimit) + " bytes") != std::string::npos;
  EXPECT_TRUE(said) << testing::PrintToString(log.messages());
  EXPECT_EQ(entries(temp_root_.path()), 0u);
}

// A maker killed (SIGKILL) while it made a passage's audio leaves its part folder behind, holding
// the part of its first batch; the next audio file made removes it, and leaves nothing itself.
TEST_F(AudioEngine, APartFolderAKilledMakerLeftGoesWithTheNextAudioFile) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SpeechServiceConfig c = config();
    // Kept as a copy, because c.send is replaced below and the wrapper would otherwise call
    // itself.
    const HttpSender send = c.send;
    int speech = 0;
    c.send = [&](const HttpRequest& r) {
      // Raised before the second request is sent, when the first batch is already answered and its
      // part written. This needs a passage of at least two batches.
      if (r.url.find(kSpeechPath) != std::string::npos && ++speech == 2) ::raise(SIGKILL);  // mid-passage
      return send(r);
    };
    PassageAudioMaker maker(c, keys_);
    (void)maker.make_file(long_passage(), out_ / "killed.mp3", {kUserToken, "nova"});
    _exit(0);  // the kill should have come first
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A normal exit would mean the second request never came, and the checks below would prove
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the maker was not killed mid-passage";
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(temp_root_.path())) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].filename().string().rfind("kestrin-audio-", 0), 0u) << left[0];
  EXPECT_TRUE(fs::exists(left[0] / "speech_part_0.mp3")) << "the first batch's part was written";

  PassageAudioMaker maker(config(), keys_);
  const auto next = maker.make_file("The next passage.", out_ / "next.mp3", {kUserToken, "nova"});
  EXPECT_TRUE(next.made()) << next.error;
  EXPECT_EQ(entries(temp_root_.path()), 0u) << "the killed maker's folder is gone, and the new one";
  EXPECT_FALSE(fs::exists(out_ / "killed.mp3"));
}

// The sweep never takes the folder of a maker that still runs: while one waits for its first
// batch's answer, another makes a whole file beside it, and the first still ends with its file.
TEST_F(AudioEngine, TheFolderOfAMakerStillRunningStays) {
  // sent tells the test that the worker has reached its request; release lets the worker go on.
  std::promise<void> sent, release;
  std::shared_future<void> released = release.get_future().share();
  SpeechServiceConfig slow = config();
  const HttpSender send = slow.send;
  std::atomic<bool> first{true};
  slow.send = [&, released](const HttpRequest& r) {
    // exchange lets just one request in. A promise can be set only once, so a second set_value
    // would throw.
    if (r.url.find(kSpeechPath) != std::string::npos && first.exchange(false)) {
      sent.set_value();
      released.wait();
    }
    return send(r);
  };
  PassageAudioMaker waiting(slow, keys_);
  AudioFileResult held;
  std::thread worker([&] { held = waiting.make_file("A waiting passage.", out_ / "waiting.mp3", {kUserToken, "nova"}); });
  sent.get_future().wait();  // its part folder exists and its request is out
  ASSERT_EQ(entries(temp_root_.path()), 1u);

  PassageAudioMaker other(config(), keys_);
  const auto made = other.make_file("Another passage.", out_ / "other.mp3", {kUserToken, "nova"});
  EXPECT_TRUE(made.made()) << made.error;
  EXPECT_EQ(entries(temp_root_.path()), 1u) << "the running maker's folder stays";
  // Has to come before join, as the worker waits for it and would never end.
  release.set_value();
  worker.join();
  EXPECT_TRUE(held.made()) << held.error;
  EXPECT_TRUE(audio::probe_mp3_file(out_ / "waiting.mp3"));
  EXPECT_EQ(entries(temp_root_.path()), 0u);
}

// Each way of breaking a header is tried alone: CR LF, LF, CR and NUL in the value, and CR LF in
// the name. The refusal comes back as an error text in the response and the request never leaves.
TEST(HttpHeaders, AValueOrNameHoldingCrLfOrNulIsRefusedBeforeAnythingIsSent) {
  StandInProcess standin;
  const std::string url = standin.base_url() + "/check_version";
  // The NUL value is given with its length, 16: eleven characters, the NUL and "tail". As a plain
  // literal it would end at the NUL and look like a good value.
  const std::pair<std::string, std::string> headers[] = {
      {"Authorization", "Bearer sk-x\r\nX-Injected: yes"},
      {"Authorization", "Bearer sk-x\nX-Injected: yes"},
      {"Authorization", "Bearer sk-x\rX-Injected: yes"},
      {"Authorization", std::string("Bearer sk-x\0tail", 16)},
      {"X-Name\r\nX-Injected", "yes"},
  };
  for (const auto& [name, value] : headers) {
    SCOPED_TRACE(testing::PrintToString(name + ": " + value));
    HttpRequest r = HttpRequest::get(url);
    r.headers.emplace_back(name, value);
    const HttpResponse answer = http_send(r);
    EXPECT_FALSE(answer.answered());
    EXPECT_NE(answer.error.find("line break or NUL"), std::string::npos) << answer.error;
    EXPECT_EQ(answer.error.find("sk-x"), std::string::npos) << "the value is not repeated";
  }
  EXPECT_TRUE(standin.requests().empty());
  // A clean value goes as it is.
  EXPECT_TRUE(http_send(HttpRequest::get(url).bearer("sk-x")).answered());
  // Exactly one: the request just sent, with none of the five refused ones before it.
  ASSERT_EQ(standin.requests().size(), 1u);
  EXPECT_EQ(standin.requests()[0]["headers"]["Authorization"], "Bearer sk-x");
}
