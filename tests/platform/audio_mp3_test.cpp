/*
 * Checks that MP3 files are joined and probed exactly, and that bad input is refused with a
 * fitting reason. The audio is made on the spot by the tone encoder, so the expected number of
 * frames is known to the sample. The join tests write parts into a temporary folder, join them and
 * look at the target and at what else is left there. The probe tests pass bytes in memory, apart
 * from one missing file that is opened on purpose first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/atomic_file.hpp"
#include "platform/audio/mp3.hpp"
#include "test_support.hpp"

using namespace kestrin;
namespace fs = std::filesystem;

namespace {
// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The length is in
// samples, so 12000 frames at the default rate last half a second.
fs::path write_tone(const test::TempDir& dir, const std::string& name, std::int64_t frames, int rate = 24000) {
  auto mp3 = audio::make_tone_mp3(frames, rate);
  EXPECT_TRUE(mp3);
  const fs::path p = dir / name;
  EXPECT_TRUE(write_file_atomic(p, *mp3));
  return p;
}
}  // namespace

TEST(AudioMp3, JoinedFileDecodesToTheSumOfItsParts) {
  test::TempDir dir;
  // None of these is a multiple of 576, the samples in one MP3 frame at 24000 Hz, so padding left
  // in by the encoder or decoder would change the sum.
  const std::vector<std::int64_t> lengths = {12000, 24001, 700, 48000};
  std::vector<fs::path> parts;
  std::int64_t sum = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    parts.push_back(write_tone(dir, "part" + std::to_string(i) + ".mp3", lengths[i]));
    auto info = audio::probe_mp3_file(parts.back());
    ASSERT_TRUE(info);
    // Adds up the probed lengths, not the requested ones; the check after the loop then ties the
    // two together at 84701.
    sum += info->frames;
  }
  EXPECT_EQ(sum, 12000 + 24001 + 700 + 48000) << "the encoder and decoder keep exact lengths";
  const fs::path target = dir / "joined.mp3";
  auto st = audio::join_mp3_files(parts, target);
  ASSERT_TRUE(st) << st.error;
  std::string err;
  auto joined = audio::probe_mp3_file(target, &err);
  ASSERT_TRUE(joined) << err;
  EXPECT_EQ(joined->frames, sum);
  EXPECT_EQ(joined->sample_rate, 24000);
  EXPECT_EQ(joined->channels, 1);
  // Nothing but the target in the folder: the temp file of the atomic write is gone.
  size_t files = 0;
  // rfind with position 0 tests for a prefix, so each name that does not begin with "part" adds 1.
  // Only joined.mp3 should.
  for (auto& e : fs::directory_iterator(dir.path())) files += e.path().filename().string().rfind("part", 0) != 0;
  EXPECT_EQ(files, 1u);
}

TEST(AudioMp3, AFailedJoinLeavesTheTargetAsItWas) {
  test::TempDir dir;
  const fs::path good = write_tone(dir, "good.mp3", 5000);
  const fs::path other_rate = write_tone(dir, "other.mp3", 5000, 44100);
  const fs::path junk = dir / "junk.mp3";
  ASSERT_TRUE(write_file_atomic(junk, "<html>not audio</html>"));
  const fs::path target = dir / "target.mp3";
  ASSERT_TRUE(write_file_atomic(target, "old contents"));
  struct Case {
    const char* what;
    std::vector<fs::path> parts;
  };
  // In the last three cases a good part comes first, so the join has to fail even after an
  // acceptable start.
  const Case cases[] = {
      {"no parts", {}},
      {"a part that is no audio", {good, junk}},
      {"a missing part", {good, dir / "absent.mp3"}},
      {"parts of different sample rates", {good, other_rate}},
  };
  for (const auto& c : cases) {
    auto st = audio::join_mp3_files(c.parts, target);
    EXPECT_FALSE(st) << c.what;
    EXPECT_FALSE(st.error.empty()) << c.what;
    EXPECT_EQ(read_whole_file(target), "old contents") << c.what;
  }
  // The part is fine here, but the target's folder does not exist, and the join must not succeed.
  EXPECT_FALSE(audio::join_mp3_files({good}, dir / "no-such-folder" / "x.mp3"));
}

TEST(AudioMp3, ProbeRefusesWhatIsNoMp3) {
  std::string err;
  EXPECT_FALSE(audio::probe_mp3("", &err));
  EXPECT_FALSE(audio::probe_mp3("{\"error\":\"x\"}", &err));
  EXPECT_FALSE(err.empty());
  auto tone = audio::make_tone_mp3(2400);
  ASSERT_TRUE(tone);
  auto info = audio::probe_mp3(*tone);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames, 2400);
}

TEST(AudioMp3, AFailedProbeTellsTheReasonOfTheDataItWasGiven) {
  std::string err;
  // A failed open of a file that is not there leaves the sound library's last error behind.
  EXPECT_FALSE(audio::probe_mp3_file("/nonexistent/kestrin/part.mp3", &err));
  // Confirms that the open failed for the expected reason, so the cases below run right after such
  // an error.
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string frame_header_then_zeros(20000, '\0');
  frame_header_then_zeros.replace(0, 4, "\xFF\xFB\x90\x64");
  std::string id3_then_zeros(4000, '\0');
  // The length of 10 is needed because the literal contains zero bytes; without it the string
  // would end after "ID3" and the version byte.
  id3_then_zeros.replace(0, 10, std::string("ID3\x04\x00\x00\x00\x00\x00\x0a", 10));
  const Case cases[] = {
      {"an MP3 frame header followed by zeros", frame_header_then_zeros, "damaged or unreadable audio data"},
      {"an ID3 tag followed by zeros", id3_then_zeros, "Format not recognised"},
      {"a JSON error", "{\"error\": \"quota\"}", "Format not recognised"},
  };
  for (const Case& c : cases) {
    // Without this, a reason left from the case before could satisfy the check.
    err.clear();
    EXPECT_FALSE(audio::probe_mp3(c.bytes, &err)) << c.what;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    // These bytes come from memory, so a message about a missing file could only be left over from
    // the earlier open.
    EXPECT_EQ(err.find("File does not exist"), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find("No such file"), std::string::npos) << c.what << ": " << err;
  }
}
