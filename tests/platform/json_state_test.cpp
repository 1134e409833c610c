/*
 * Checks how JSON state is written, read back and merged on disk, and how whole files are
 * replaced. dump_json turns a value into text in a chosen form; merge_json_file lays the given
 * keys over the object already in the file and writes the result, and a file that is missing or
 * does not read as an object counts as empty. The atomic write tests look at what is left in the
 * folder: content, mode and temp files. Tests that touch files work in a temporary folder of their
 * own.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/json_state.hpp"
#include "test_support.hpp"

using namespace kestrin;

// ojson keeps keys in insertion order, so the expected texts list them as assigned here, not
// sorted.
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
  // U+1F600 lies above U+FFFF, so its escape is a surrogate pair: 0x1F600 - 0x10000 = 0xF600,
  // whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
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

  // The leading bytes are a UTF-8 byte order mark. Reading has to skip it, or the file would count
  // as garbled and the merge would lose "foreign".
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
  // The mask drops the file type bits that stat keeps in the same field.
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

TEST(JsonState, IllFormedUtf8BecomesReplacementCharactersAndKeepsTheBytesAfterIt) {
  struct Case {
    const char* bytes;
    const char* escaped;  // the string as the escaping form writes it
    const char* kept;     // and as the form that keeps non-ASCII characters writes it
  };
  // Each byte that belongs to no well-formed sequence gives one U+FFFD of its own: E2 82 41 gives
  // two, and the A survives. Some literals are split before "A" because a hex escape would take it
  // as another digit.
  const Case cases[] = {
      {"\xC3\x41", "\\ufffdA", "\xEF\xBF\xBD" "A"},                           // lead byte, then no continuation
      {"\xC3\xA9", "\\u00e9", "\xC3\xA9"},                                     // well-formed
      {"\x80" "A", "\\ufffdA", "\xEF\xBF\xBD" "A"},                           // stray continuation byte
      {"\xF8\x88\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd",        // F8-FF start nothing
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xFF" "x", "\\ufffdx", "\xEF\xBF\xBD" "x"},
      {"\xE2\x82" "A", "\\ufffd\\ufffdA", "\xEF\xBF\xBD\xEF\xBF\xBD" "A"},  // cut short before "A"
      {"a\xE2\x82", "a\\ufffd\\ufffd", "a\xEF\xBF\xBD\xEF\xBF\xBD"},        // cut short by the end
      {"\xC0\xAF", "\\ufffd\\ufffd", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong "/"
      {"\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd",                   // past U+10FFFF
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},            // four bytes, a pair
      {"\xED\x95\x9C\xEA", "\\ud55c\\ufffd", "\xED\x95\x9C\xEF\xBF\xBD"},    // "한" and a cut lead byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const ojson value = ojson::array({std::string(c.bytes)});
    const std::string escaped = dump_json(value, JsonForm::compact_escaped());
    const std::string kept = dump_json(value, JsonForm::indented(4));
    EXPECT_EQ(escaped, std::string("[\"") + c.escaped + "\"]");
    EXPECT_EQ(kept, std::string("[\n    \"") + c.kept + "\"\n]");
    // Both forms read back, to the same text.
    auto from_escaped = parse_json(escaped);
    auto from_kept = parse_json(kept);
    ASSERT_TRUE(from_escaped.has_value());
    ASSERT_TRUE(from_kept.has_value());
    // The two forms differ in spelling and layout, not in value. The bad bytes are already gone
    // after the dump, so what reads back is the replaced text, not c.bytes.
    EXPECT_EQ(*from_escaped, *from_kept);
    EXPECT_EQ((*from_kept)[0].get<std::string>(), c.kept);
  }
  // Keys are written by the same rules.
  EXPECT_EQ(dump_json(ojson{{"\xC3\x41", 1}}, JsonForm::tight_escaped()), "{\"\\ufffdA\":1}");
}

TEST(JsonState, AFileNestedTooDeepReadsAsMissingAndIsReplacedByTheNextMerge) {
  test::TempDir dir;
  const auto file = dir / "app_options.json";
  // depth counts the arrays, and the object around them adds one more level: nested(2) is {"a":
  // [[]]}.
  const auto nested = [](int depth) {
    return "{\"a\": " + std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']') +
           "}";
  };
  // The limit lies between the 300 arrays that still read below and the 1000 refused here.
  for (int depth : {100000, 5000, 1000}) {
    SCOPED_TRACE(depth);
    std::ofstream(file, std::ios::trunc) << nested(depth);
    EXPECT_FALSE(read_json_file(file).has_value());
    EXPECT_TRUE(read_json_object_or_empty(file).empty());
    // Unreadable content counts as an empty object, so the merge succeeds and the new key is all
    // that the file holds.
    ASSERT_TRUE(merge_json_file(file, ojson{{"last_voice", "nova"}}, JsonForm::compact_escaped()));
    EXPECT_EQ(read_whole_file(file), "{\"last_voice\": \"nova\"}");
  }
  // A few hundred levels still read, and brackets inside strings count for nothing.
  std::ofstream(file, std::ios::trunc) << nested(300);
  EXPECT_EQ(read_json_object_or_empty(file).size(), 1u);
  // 5000 is past a refused depth, so this reads only if brackets in strings are not counted. The
  // backslash and quote form an escaped quote: the string goes on, and the brace after it is text
  // too.
  const std::string brackets = std::string(5000, '[') + "\\\"{";
  std::ofstream(file, std::ios::trunc) << "{\"text\": \"" << brackets << "\"}";
  EXPECT_EQ(read_json_object_or_empty(file)["text"], std::string(5000, '[') + "\"{");
}

TEST(AtomicFile, AWriteSweepsTheTempFilesOfKilledWritesAndLeavesLockedOnes) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  // The name ties a temp file to its target: a dot, the target's file name, ".tmp-" and a suffix.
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
