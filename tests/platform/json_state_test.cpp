#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/json_state.hpp"
#include "test_support.hpp"

using namespace kestrin;

TEST(JsonState, WritesBothFormsByteForByte) {
  ojson j = ojson::object();
  j["last_notice_shown"] = "점검 안내 https://x.example/a";
  j["dont_show_again"] = true;
  j["list"] = ojson::array({1, "é"});
  j["empty"] = ojson::object();
  EXPECT_EQ(dump_json(j, JsonForm::indented(2)),
            "{\n  \"last_notice_shown\": \"점검 안내 https://x.example/a\",\n  \"dont_show_again\": true,\n"
            "  \"list\": [\n    1,\n    \"é\"\n  ],\n  \"empty\": {}\n}");
  EXPECT_EQ(dump_json(j, JsonForm::compact_escaped()),
            "{\"last_notice_shown\": \"\\uc810\\uac80 \\uc548\\ub0b4 https://x.example/a\", \"dont_show_again\": true, "
            "\"list\": [1, \"\\u00e9\"], \"empty\": {}}");
  EXPECT_EQ(dump_json(ojson{{"a", "\xF0\x9F\x98\x80\n\"\\"}}, JsonForm::tight_escaped()),
            "{\"a\":\"\\ud83d\\ude00\\n\\\"\\\\\"}");
}

TEST(JsonState, MissingOrGarbledFilesReadAsEmptyAndMergeKeepsForeignKeys) {
  test::TempDir dir;
  const auto file = dir / "notice_data.json";
  EXPECT_TRUE(read_json_object_or_empty(file).empty());
  std::ofstream(file) << "{not json";
  EXPECT_TRUE(read_json_object_or_empty(file).empty());
  std::ofstream(file, std::ios::trunc) << "[1, 2]";
  EXPECT_TRUE(read_json_object_or_empty(file).empty()) << "an array is not a state object";

  std::ofstream(file, std::ios::trunc) << "\xEF\xBB\xBF{\"foreign\": \"kept\", \"dont_show_again\": false}";
  ASSERT_TRUE(merge_json_file(file, ojson{{"dont_show_again", true}}, JsonForm::indented(2)));
  auto back = read_json_object_or_empty(file);
  EXPECT_EQ(back["foreign"], "kept");
  EXPECT_EQ(back["dont_show_again"], true);
}

TEST(AtomicFile, ReplacesWholeAndHonoursMode) {
  test::TempDir dir;
  const auto file = dir / "credentials.enc";
  ASSERT_TRUE(write_file_atomic(file, "first", {0600}));
  ASSERT_TRUE(write_file_atomic(file, "second", {0600}));
  EXPECT_EQ(read_whole_file(file), "second");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temp files left behind.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
  // A folder that is gone is a reported failure, not a silent success.
  auto w = write_file_atomic(dir / "missing" / "x.json", "{}");
  EXPECT_FALSE(w);
  EXPECT_FALSE(w.error.empty());
}

TEST(AtomicFile, AWriteSweepsTheTempFilesOfKilledWritesAndLeavesLockedOnes) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  const auto dead = dir / ".settings.json.tmp-dead";
  const auto live = dir / ".settings.json.tmp-live";
  const auto other = dir / ".other.json.tmp-dead";
  for (const auto& p : {dead, live, other}) std::ofstream(p) << "partial";
  // A write still running holds its temp file locked.
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(write_file_atomic(file, "{}"));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other)) << "another file's temp is not ours to remove";
  ::close(held);
}
