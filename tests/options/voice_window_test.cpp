// The voice window with a fake player and a fake downloader, and once with the real downloader
// against the stand-in's samples.
#include <QRadioButton>
#include <cstdlib>
#include <fstream>

#include "generation/core/generation_options.hpp"
#include "options/ui/voice_window.hpp"
#include "options_fixture.hpp"
#include "platform/atomic_file.hpp"
#include "platform/http_client.hpp"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using options::SampleDownload;

// What the fakes record. It belongs to the fixture and the fakes hold references to it, so a test
// can still read it after the window and its player are gone.
struct Log {
  std::vector<std::string> calls;
  bool playing = false;
  int downloads = 0;
  // Callbacks of downloads not yet answered, oldest first.
  std::vector<std::function<void(SampleDownload)>> pending;
};

// Notes play and stop in the log. A pause changes only the playing flag, so the last entry in
// calls is a play or a stop.
class FakePlayer : public options::VoicePlayer {
 public:
  explicit FakePlayer(Log& log) : log_(log) {}
  bool play(const fs::path& f) override {
    log_.calls.push_back("play " + f.filename().string());
    // Reports success without looking at the file, so any bytes will do as a sample.
    return log_.playing = true;
  }
  void pause() override { log_.playing = false; }
  void stop() override {
    log_.calls.push_back("stop");
    log_.playing = false;
  }
  bool playing() const override { return log_.playing; }
  Log& log_;
};

// Keeps each callback instead of answering it, which leaves the moment of the answer to the test.
// The address is ignored here.
class FakeDownloader : public options::SampleDownloader {
 public:
  explicit FakeDownloader(Log& log) : log_(log) {}
  void fetch(const std::string&, std::function<void(SampleDownload)> done) override {
    ++log_.downloads;
    log_.pending.push_back(std::move(done));
  }
  // Dropping the callbacks is what lets a test see a cancelled download: pending is empty
  // afterwards.
  void cancel_all() override { log_.pending.clear(); }
  Log& log_;
};

// Opens the voice window with both fakes and plays the part of the network through
// answer_download.
class VoiceWindow : public test::OptionsFixture {
 protected:
  VoiceOptionsWindow* open_fake() {
    // The first callback stands in for the opener's tick and writes "tick 1" for true, so a test
    // sees both whether it ran and with what value.
    auto* w = new VoiceOptionsWindow(
        root.get(), [this](bool on) { ticks.push_back("tick " + std::to_string(on)); },
        std::make_unique<FakePlayer>(log), std::make_unique<FakeDownloader>(log));
    open_with_grab(w);
    return w;
  }
  // Answers the oldest download with success. The callback is taken out of the list before it
  // runs, so a fetch or a cancel that it sets off finds the list in order.
  void answer_download() {
    ASSERT_FALSE(log.pending.empty());
    auto done = log.pending.front();
    log.pending.erase(log.pending.begin());
    SampleDownload d;
    d.ok = true;
    d.bytes = "RIFF";
    done(d);
  }
  Log log;
};

TEST_F(VoiceWindow, ConfirmStoresTheVoiceTicksAndRemovesTheSamples) {
  fs::create_directories(app_env().app_data_dir);
  // The stored voice is not one the window offers, so the check below shows that it falls back to
  // Alloy. The other key is there to be preserved.
  std::ofstream(app_env().app_data_dir / kAppOptionsFileName) << R"({"last_ai": "gpt-4o", "last_voice": "robot"})";
  auto* w = open_fake();
  EXPECT_TRUE(w->voice_button("Alloy (여성)")->isChecked());
  w->toggle_audio("Echo (남성)");
  answer_download();
  EXPECT_EQ(w->play_button("Echo (남성)")->text(), "⏸");
  // Copied now, because the window is gone by the time the folder is checked again.
  const fs::path folder = w->preview().folder();
  EXPECT_TRUE(fs::exists(folder / "echo.wav"));
  // Nova is chosen while Echo is the one playing, so the stored voice must come from the radio
  // button and not from the preview.
  w->voice_button("Nova (여성2)")->setChecked(true);
  EXPECT_TRUE(w->on_confirm());
  QCoreApplication::processEvents();
  EXPECT_EQ(log.calls.back(), "stop");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ticks, (std::vector<std::string>{"tick 1"}));
  // The exact text is compared: only the voice changes from robot to nova, while last_ai, the
  // order of the keys and the spacing stay.
  EXPECT_EQ(read_whole_file(app_env().app_data_dir / kAppOptionsFileName).value_or(""),
            R"({"last_ai": "gpt-4o", "last_voice": "nova"})");
}

TEST_F(VoiceWindow, EscapeAndTheCloseBoxStopPlaybackAndLeaveNoFolder) {
  // Round 0 leaves by Escape, round 1 by the close box; both must clean up alike.
  for (int way = 0; way < 2; ++way) {
    auto* w = open_fake();
    w->toggle_audio("Onyx (남성 저음)");
    answer_download();
    w->toggle_audio("Fable (영국식)");  // download pending when the window goes
    const fs::path folder = w->preview().folder();
    ASSERT_TRUE(fs::exists(folder));
    if (way == 0)
      QTest::keyClick(w, Qt::Key_Escape);
    else
      w->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(folder)) << way;
    EXPECT_TRUE(log.pending.empty()) << "the pending download was cancelled";
    EXPECT_FALSE(log.playing);
    EXPECT_EQ(find_window<VoiceOptionsWindow>(), nullptr);
  }
  // Neither way out counts as a confirmation: no tick came, and the options file, which this test
  // never created, is still absent.
  EXPECT_TRUE(ticks.empty());
  EXPECT_FALSE(fs::exists(app_env().app_data_dir / kAppOptionsFileName));
}

// Takes the whole route from the opener to the confirm button with the real player and downloader.
// The dummy audio driver lets SDL play without a sound device.
TEST_F(VoiceWindow, TheOpenerCopiesTheChosenVoiceAndTheRealDownloaderFetchesOnce) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  app_env().settings.voice_sample_base_url = standin->base_url();
  // Starts from another voice than the one confirmed, so the nova read at the end can only come
  // from the window.
  app_state().set_selected_voice("alloy");
  ASSERT_TRUE(frame->openers.open(opener::kVoiceOptions));
  auto* w = find_window<VoiceOptionsWindow>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(250, 320));
  w->toggle_audio("Nova (여성2)");
  EXPECT_EQ(w->play_button("Nova (여성2)")->text(), "…") << "busy while the sample downloads";
  w->toggle_audio("Nova (여성2)");  // a second press while it downloads cancels
  EXPECT_EQ(w->play_button("Nova (여성2)")->text(), "▶");
  w->toggle_audio("Nova (여성2)");  // a third waits for the same download: one download
  ASSERT_TRUE(wait_until([&] { return w->play_button("Nova (여성2)")->text() == "⏸"; }));
  // Three presses led to a single request, because a press during the download changes only
  // whether the button waits for it.
  EXPECT_EQ(standin->requests("/API/docs/audio/nova.wav").size(), 1u);
  w->toggle_audio("Shimmer (여성3)");
  ASSERT_TRUE(wait_until([&] { return w->play_button("Shimmer (여성3)")->text() == "⏸"; }));
  EXPECT_EQ(w->play_button("Nova (여성2)")->text(), "▶");
  w->voice_button("Nova (여성2)")->setChecked(true);
  click(w, "confirm");
  EXPECT_EQ(app_state().selected_voice(), "nova");
  // This tick comes from the opener, not from open_fake, hence its different form.
  EXPECT_EQ(ticks, (std::vector<std::string>{"음성파일_Normal=1"}));
}

TEST_F(VoiceWindow, SamplesAreShortWavsAndAnswersPastTheSizeLimitFail) {
  HttpRequest request = HttpRequest::get(standin->base_url() + "/API/docs/audio/echo.wav");
  HttpResponse r = http_send(request);
  ASSERT_TRUE(r.ok_2xx()) << r.error;
  // A WAV file starts with "RIFF", then four bytes of length, then "WAVE" at offset 8.
  EXPECT_EQ(r.body.substr(0, 4), "RIFF");
  EXPECT_EQ(r.body.substr(8, 4), "WAVE");
  EXPECT_LT(r.body.size(), 64u * 1024);
  // The same request again, now with a limit below the size of the sample. The answer must then
  // count as failed, with the limit named in the error.
  request.max_body_bytes = 1000;
  r = http_send(request);
  EXPECT_TRUE(r.body_too_large);
  EXPECT_FALSE(r.ok_2xx());
  EXPECT_NE(r.error.find("larger than 1000 bytes"), std::string::npos) << r.error;
  EXPECT_EQ(http_send(HttpRequest::get(standin->base_url() + "/API/docs/audio/robot.wav")).status, 404);
}

TEST_F(VoiceWindow, AFailedDownloadSaysSoAndTheWindowStaysUsable) {
  app_env().settings.voice_sample_base_url = standin->base_url() + "/missing";
  // No downloader is passed, so the window uses its real one; only the player is a fake.
  auto* w = new VoiceOptionsWindow(root.get(), {}, std::make_unique<FakePlayer>(log));
  open_with_grab(w);
  w->toggle_audio("Alloy (여성)");
  ASSERT_TRUE(wait_until([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes[0].title, "오류");
  EXPECT_TRUE(boxes[0].text.contains("404"));
  EXPECT_EQ(w->play_button("Alloy (여성)")->text(), "▶");
  // Has to come before close(), since shutting the preview down may add a stop to the log.
  EXPECT_TRUE(log.calls.empty()) << "the player never starts without a sample";
  w->close();
}

// ▶ then ▶ again while the sample downloads: whatever the answer (a 404, an empty body), the
// cancelled download ends without a message, and a later press downloads and plays the sample.
TEST_F(VoiceWindow, ACancelledSampleDownloadShowsNothingWhateverItsAnswer) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  app_env().settings.voice_sample_base_url = standin->base_url();
  const std::string route = "/API/docs/audio/alloy.wav";
  // The delay of 150 ms keeps the download under way while the two presses are made, so the second
  // one really cancels a wait.
  const nlohmann::ordered_json answers[] = {
      {{"status", 404}, {"body", "not found"}, {"content_type", "text/plain"}, {"delay_ms", 150}},
      {{"status", 200}, {"body", ""}, {"content_type", "audio/wav"}, {"delay_ms", 150}},
  };
  for (const auto& answer : answers) {
    // Resets the recorded requests, so that the count of 1 below holds in each round.
    standin->clear();
    standin->script(route, nlohmann::ordered_json::array({answer}));
    boxes.clear();
    auto* w = new VoiceOptionsWindow(root.get(), {}, std::make_unique<FakePlayer>(log));
    open_with_grab(w);
    w->toggle_audio("Alloy (여성)");
    EXPECT_EQ(w->play_button("Alloy (여성)")->text(), "…");
    w->toggle_audio("Alloy (여성)");
    EXPECT_EQ(w->play_button("Alloy (여성)")->text(), "▶");
    // The cancelled press does not withdraw the request. Waiting for it here makes sure that the
    // scripted answer goes to this download and not to the later press.
    ASSERT_TRUE(wait_until([&] { return standin->requests(route).size() == 1; }));
    // Here the wait is meant to run out: 900 ms is well past the 150 ms delay, so a message would
    // have shown by then. boxes[0] is read only if the check fails, and then there is a box.
    EXPECT_FALSE(wait_until([&] { return !boxes.empty(); }, 900)) << boxes[0].text.toStdString();
    EXPECT_EQ(w->play_button("Alloy (여성)")->text(), "▶");
    w->toggle_audio("Alloy (여성)");  // the stand-in's own sample this time
    EXPECT_TRUE(wait_until([&] { return w->play_button("Alloy (여성)")->text() == "⏸"; })) << answer.dump();
    EXPECT_TRUE(boxes.empty());
    w->close();
    // Lets the closed window finish its events before the next round opens another.
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace kestrin
