// The voice previews with a fake player and a fake downloader: what plays, what each button shows,
// one download per voice, and the sample folder gone at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "options/voice_preview.hpp"

namespace kestrin::options {
namespace {

namespace fs = std::filesystem;

struct PlayerLog {
  std::vector<std::string> calls;
  bool playing = false;
};

class FakePlayer : public VoicePlayer {
 public:
  explicit FakePlayer(PlayerLog& log) : log_(log) {}
  bool play(const fs::path& file) override {
    log_.calls.push_back("play " + file.filename().string());
    log_.playing = fs::exists(file);
    return log_.playing;
  }
  void pause() override {
    log_.calls.push_back("pause");
    log_.playing = false;
  }
  void stop() override {
    log_.calls.push_back("stop");
    log_.playing = false;
  }
  bool playing() const override { return log_.playing; }

 private:
  PlayerLog& log_;
};

struct Pending {
  std::string url;
  std::function<void(SampleDownload)> done;
};

class FakeDownloader : public SampleDownloader {
 public:
  explicit FakeDownloader(std::vector<Pending>& pending) : pending_(pending) {}
  void fetch(const std::string& url, std::function<void(SampleDownload)> done) override {
    pending_.push_back({url, std::move(done)});
  }
  void cancel_all() override { pending_.clear(); }

 private:
  std::vector<Pending>& pending_;
};

class VoicePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = make_unique_temp_folder("kestrin-voice-test");
    ASSERT_TRUE(fs::is_directory(folder));
    preview = std::make_unique<VoicePreview>("https://samples.example/", std::make_unique<FakePlayer>(log),
                                             std::make_unique<FakeDownloader>(pending), folder);
    preview->on_failure = [this](const std::string& m) { failures.push_back(m); };
  }
  void TearDown() override {
    preview.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Ends the oldest pending download.
  void finish_download(bool ok = true) {
    ASSERT_FALSE(pending.empty());
    Pending p = pending.front();
    pending.erase(pending.begin());
    SampleDownload d;
    d.ok = ok;
    d.bytes = ok ? "RIFF....WAVE" : "";
    d.error = ok ? "" : "timed out";
    p.done(d);
  }

  PlayerLog log;
  std::vector<Pending> pending;
  std::vector<std::string> failures;
  fs::path folder;
  std::unique_ptr<VoicePreview> preview;
};

TEST_F(VoicePreviewTest, PlayPauseSwitchAndReplayFromTheBeginning) {
  preview->toggle("alloy");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].url, "https://samples.example/API/docs/audio/alloy.wav");
  EXPECT_EQ(preview->label("alloy"), kBusyLabel);  // nothing plays before the download ended
  EXPECT_TRUE(log.calls.empty());
  finish_download();
  EXPECT_EQ(preview->label("alloy"), kPauseLabel);
  EXPECT_EQ(log.calls.back(), "play alloy.wav");

  // Echo while Alloy plays: Alloy stops and shows ▶; Echo plays once downloaded.
  preview->toggle("echo");
  EXPECT_EQ(preview->label("alloy"), kPlayLabel);
  EXPECT_EQ(log.calls.back(), "stop");
  finish_download();
  EXPECT_EQ(preview->label("echo"), kPauseLabel);

  // ⏸ pauses; the next ▶ plays from the beginning (play again, no resume) without a download.
  preview->toggle("echo");
  EXPECT_EQ(log.calls.back(), "pause");
  EXPECT_EQ(preview->label("echo"), kPlayLabel);
  preview->toggle("echo");
  EXPECT_EQ(log.calls.back(), "play echo.wav");
  EXPECT_TRUE(pending.empty());

  // A sample that ended by itself still shows ⏸; pressing it plays it again.
  log.playing = false;
  EXPECT_EQ(preview->label("echo"), kPauseLabel);
  preview->toggle("echo");
  EXPECT_EQ(log.calls.back(), "play echo.wav");
  EXPECT_EQ(preview->label("echo"), kPauseLabel);
}

TEST_F(VoicePreviewTest, TwoPressesGiveOneDownloadAndOnlyTheLastPressedPlays) {
  preview->toggle("nova");
  preview->toggle("nova");  // the second press cancels the wait, not the one download
  EXPECT_EQ(pending.size(), 1u);
  preview->toggle("onyx");  // pressed while nova's sample is on its way
  ASSERT_EQ(pending.size(), 2u);
  finish_download();  // nova arrives: kept, not played
  EXPECT_TRUE(log.calls.empty() || log.calls.back() != "play nova.wav");
  EXPECT_EQ(preview->label("nova"), kPlayLabel);
  EXPECT_TRUE(fs::exists(folder / "nova.wav"));
  finish_download();  // onyx arrives and plays
  EXPECT_EQ(log.calls.back(), "play onyx.wav");
  preview->toggle("nova");  // already downloaded: plays at once
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(log.calls.back(), "play nova.wav");
}

TEST_F(VoicePreviewTest, AFailedDownloadSaysSoAndTheWindowStaysUsable) {
  preview->toggle("fable");
  finish_download(false);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("timed out"), std::string::npos);
  EXPECT_EQ(preview->label("fable"), kPlayLabel);
  preview->toggle("fable");  // tries again
  EXPECT_EQ(pending.size(), 1u);
  finish_download();
  EXPECT_EQ(preview->label("fable"), kPauseLabel);
}

// A download that no button waits for any more, cancelled by a second press or left behind by a
// press on another voice, ends without a word, whether it fails or arrives.
TEST_F(VoicePreviewTest, ACancelledDownloadEndsSilentlyWhateverItsAnswer) {
  struct Case {
    const char* name;
    bool other_voice;  // cancelled by pressing another voice instead of the same one again
    bool ok;
  } cases[] = {
      {"second press, failed", false, false},
      {"second press, arrived", false, true},
      {"other voice, failed", true, false},
  };
  for (const auto& c : cases) {
    SetUp();  // a fresh preview (the one it replaces stops its player on the way out)
    log = {};
    pending.clear();
    failures.clear();
    preview->toggle("alloy");
    ASSERT_EQ(preview->label("alloy"), kBusyLabel) << c.name;
    preview->toggle(c.other_voice ? "echo" : "alloy");
    EXPECT_EQ(preview->label("alloy"), kPlayLabel) << c.name;
    finish_download(c.ok);  // alloy's answer
    EXPECT_TRUE(failures.empty()) << c.name << ": " << (failures.empty() ? "" : failures[0]);
    EXPECT_EQ(preview->label("alloy"), kPlayLabel) << c.name;
    EXPECT_TRUE(log.calls.empty()) << c.name;
    TearDown();
  }
}

TEST_F(VoicePreviewTest, ClosingMidDownloadCancelsItAndRemovesTheFolder) {
  preview->toggle("alloy");
  finish_download();
  preview->toggle("shimmer");
  ASSERT_EQ(pending.size(), 1u);
  Pending late = pending.front();
  preview->close();
  EXPECT_TRUE(pending.empty());  // cancelled
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(log.calls.back(), "stop");
  // Even a download that answers after the close is dropped and writes nothing.
  SampleDownload d;
  d.ok = true;
  d.bytes = "RIFF";
  late.done(d);
  EXPECT_FALSE(fs::exists(folder));
  preview->toggle("alloy");
  EXPECT_TRUE(pending.empty());
}

TEST(VoicePreviewSdl, TheRealPlayerPlaysAWavWithTheDummyDriver) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto player = make_sdl_voice_player();
  ASSERT_NE(player, nullptr);
  const fs::path folder = make_unique_temp_folder("kestrin-sdl-test");
  // 0.2 s of silence, 8 kHz mono 16-bit.
  std::string wav = "RIFF";
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(36 + 3200, 4);
  wav += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
  wav += "data";
  put(3200, 4);
  wav += std::string(3200, '\0');
  { std::ofstream(folder / "s.wav", std::ios::binary) << wav; }
  EXPECT_TRUE(player->play(folder / "s.wav"));
  EXPECT_TRUE(player->playing());
  player->pause();
  EXPECT_FALSE(player->playing());
  player->stop();
  EXPECT_FALSE(player->play(folder / "missing.wav"));
  player.reset();
  fs::remove_all(folder);
}

TEST_F(VoicePreviewTest, TheButtonShowsBusyWhileItsSampleDownloadsAndASecondPressCancels) {
  std::vector<std::string> shown;
  preview->on_labels_changed = [&] {
    shown.push_back(preview->label("alloy") + preview->label("echo") + preview->label("nova"));
  };
  preview->toggle("alloy");
  EXPECT_EQ(preview->label("alloy"), kBusyLabel);
  preview->toggle("alloy");  // cancelled: back to ▶, and nothing plays when the sample arrives
  EXPECT_EQ(preview->label("alloy"), kPlayLabel);
  finish_download();
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(preview->label("alloy"), kPlayLabel);
  preview->toggle("alloy");  // the sample that arrived plays at once, with no second download
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(log.calls.back(), "play alloy.wav");
  EXPECT_EQ(preview->label("alloy"), kPauseLabel);

  // A failed download puts ▶ back; pressing another voice while one waits moves the "…".
  preview->toggle("echo");
  EXPECT_EQ(preview->label("alloy"), kPlayLabel);
  EXPECT_EQ(preview->label("echo"), kBusyLabel);
  finish_download(false);
  EXPECT_EQ(preview->label("echo"), kPlayLabel);
  EXPECT_EQ(failures, (std::vector<std::string>{"음성 샘플을 내려받지 못했습니다: timed out"}));
  preview->toggle("echo");
  preview->toggle("nova");
  EXPECT_EQ(preview->label("echo"), kPlayLabel);
  EXPECT_EQ(preview->label("nova"), kBusyLabel);
  // Every change reached the window (alloy, echo, nova in that order).
  EXPECT_EQ(shown.front(), std::string(kBusyLabel) + kPlayLabel + kPlayLabel);
  EXPECT_EQ(shown.back(), std::string(kPlayLabel) + kPlayLabel + kBusyLabel);
}

}  // namespace
}  // namespace kestrin::options
