// The state files of the option windows: what each writes, in which form, and what readers make of
// missing or garbled files.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "generation/core/generation_options.hpp"
#include "options/option_files.hpp"
#include "platform/atomic_file.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"

namespace kestrin::options {
namespace {

using test::TempDir;

// A file that isn't there reads as "<missing>", so a comparison with "" proves that an empty file
// exists.
std::string read(const fs::path& p) { return read_whole_file(p).value_or("<missing>"); }
// Binary mode keeps line ends as given, which the byte comparisons rely on. The temporary stream
// closes at the end of the statement, so the text is on disk before the next read.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Boxes are compared as whole numbers after trimming, with signs and leading zeros allowed. The
// 30-digit rows go beyond 64 bits, so the comparison can't go through a built-in integer type.
TEST(RangeCheck, TableOfBoxTexts) {
  struct Case {
    const char* min;
    const char* max;
    RangeCheck::Result result;
    const char* corrected;
  };
  const Case cases[] = {
      {" 12 ", " 12 ", RangeCheck::Result::Pass, ""},
      {"007", "9", RangeCheck::Result::Pass, ""},
      {"5", "5", RangeCheck::Result::Pass, ""},
      {"8", "3", RangeCheck::Result::MaxBelowMin, "8"},
      {"x", "4", RangeCheck::Result::NotNumber, ""},
      {"4", "", RangeCheck::Result::NotNumber, ""},
      {"-3", "0", RangeCheck::Result::Pass, ""},
      {"0", "-3", RangeCheck::Result::MaxBelowMin, "0"},
      {"-3", "-5", RangeCheck::Result::MaxBelowMin, "-3"},
      {"+7", "007", RangeCheck::Result::Pass, ""},
      {"010", "9", RangeCheck::Result::MaxBelowMin, "10"},
      {"1.5", "2", RangeCheck::Result::NotNumber, ""},
      {"123456789012345678901234567890", "123456789012345678901234567891", RangeCheck::Result::Pass, ""},
      {"123456789012345678901234567891", "123456789012345678901234567890", RangeCheck::Result::MaxBelowMin,
       "123456789012345678901234567891"},
      {"99999999999999999999999999999", "123456789012345678901234567890", RangeCheck::Result::Pass, ""},
  };
  for (const Case& c : cases) {
    const RangeCheck r = check_range(c.min, c.max);
    EXPECT_EQ(r.result, c.result) << c.min << " ~ " << c.max;
    // The corrected maximum is filled only when the maximum is below the minimum, and it is the
    // minimum in plain form: "010" against "9" gives "10".
    EXPECT_EQ(r.corrected_max, c.corrected) << c.min << " ~ " << c.max;
  }
  EXPECT_EQ(check_range("x", "4").message(), "숫자를 입력해주세요.");
  // The message repeats the corrected maximum, here the 8 taken from the left box.
  EXPECT_EQ(check_range("8", "3").message(), "우측 값이 좌측 값보다 작습니다. 우측 값을 8으로 설정합니다.");
}

TEST(RangeValues, EachWindowWritesExactlyItsKeysAndKeepsForeignOnes) {
  TempDir dir;
  const fs::path data = dir / "app-data";  // not there yet: the save makes it
  write_file_atomic(dir / "x", "");
  const RangeWindowSpec& 추론 = *find_range_window_spec("추론");
  // Trimming is the only change made to the box texts: " 12 " is stored as "12", but "007" keeps
  // its zeros. The bounds are stored as JSON strings and the mode as a number.
  ASSERT_TRUE(save_range_values(data, 추론, {" 12 ", "007", "17", "22", 2}));
  EXPECT_EQ(read(data / kMakeQuestionsOptionsFileName),
            "{\n    \"추론normal_min_val\": \"12\",\n    \"추론normal_max_val\": \"007\",\n"
            "    \"추론hard_min_val\": \"17\",\n    \"추론hard_max_val\": \"22\",\n    \"추론mode\": 2\n}");

  // Foreign keys, even of no window, survive; 빈칸추론 adds its five.
  ojson stored = *read_json_file(data / kMakeQuestionsOptionsFileName);
  stored["someone_else"] = "kept";
  write_json_file(data / kMakeQuestionsOptionsFileName, stored, JsonForm::indented(4));
  ASSERT_TRUE(save_range_values(data, *find_range_window_spec("빈칸추론"), {"2", "6", "5", "10", 1}));
  // 요지 is saved with four empty bounds, and only its mode reaches the file. Empty bound keys are
  // not written for it.
  ASSERT_TRUE(save_range_values(data, *find_range_window_spec("요지"), {"", "", "", "", 2}));
  stored = *read_json_file(data / kMakeQuestionsOptionsFileName);
  // Twelve keys are five of 추론, one foreign key, five of 빈칸추론 and the single mode of 요지.
  EXPECT_EQ(stored.size(), 12u);
  EXPECT_EQ(stored["추론normal_max_val"], "007");
  EXPECT_EQ(stored["someone_else"], "kept");
  EXPECT_EQ(stored["빈칸추론normal_min_val"], "2");
  EXPECT_EQ(stored["요지mode"], 2);
  EXPECT_FALSE(stored.contains("요지normal_min_val"));

  // What a generation request then sends for those keys.
  const ojson option = option_object_for(data, "빈칸추론_Hard");
  // The request object drops the type name from its keys and carries the normal bounds even for
  // the Hard sheet type.
  EXPECT_EQ(option["normal_min_val"], "2");
  EXPECT_EQ(option["normal_max_val"], "6");
  EXPECT_EQ(option["mode"], 1);
}

TEST(RangeValues, BothContentMatchWindowsShareKeysButNotDefaults) {
  TempDir dir;
  const RangeWindowSpec& plain = *find_range_window_spec("내용일치");
  const RangeWindowSpec& korean = *find_range_window_spec("내용일치(한)");
  // With no file yet, both loads return their own spec's defaults, which is the only place where
  // the two windows differ.
  RangeValues a = load_range_values(dir.path(), plain), b = load_range_values(dir.path(), korean);
  EXPECT_EQ(a.normal_max + "/" + a.hard_max, "15/20");
  EXPECT_EQ(b.normal_max + "/" + b.hard_max, "20/25");
  // A stored mode goes back unchanged through a window without a mode row.
  write(dir / kMakeQuestionsOptionsFileName, R"({"내용일치mode": 2})");
  b = load_range_values(dir.path(), korean);
  EXPECT_EQ(b.mode, 2);
  b.normal_min = "11";
  ASSERT_TRUE(save_range_values(dir.path(), korean, b));
  // The plain window now reads 20 as its normal maximum instead of its default 15, because the
  // other window saved all its values under the shared keys.
  a = load_range_values(dir.path(), plain);
  EXPECT_EQ(a.normal_min, "11");
  EXPECT_EQ(a.normal_max, "20");  // what the (한) window saved
  EXPECT_EQ(a.mode, 2);
}

TEST(RangeValues, GarbledFilesGiveDefaultsAndSavingStartsAfresh) {
  TempDir dir;
  const RangeWindowSpec& spec = *find_range_window_spec("추론불가");
  // The last two texts are valid JSON but not objects, and they must be treated like the
  // unreadable one.
  for (const char* garbled : {"not json", "[1, 2]", "\"text\""}) {
    write(dir / kMakeQuestionsOptionsFileName, garbled);
    const RangeValues v = load_range_values(dir.path(), spec);
    // The four defaults 10, 15, 17 and 22 are joined into one text so that one comparison covers
    // them all.
    EXPECT_EQ(v.normal_min + v.normal_max + v.hard_min + v.hard_max, "10151722") << garbled;
    EXPECT_EQ(v.mode, 1);
    ASSERT_TRUE(save_range_values(dir.path(), spec, v));
    // Five keys, the window's own four bounds and mode, show that nothing of the garbled content
    // was carried over.
    EXPECT_EQ(read_json_file(dir / kMakeQuestionsOptionsFileName)->size(), 5u);
  }
}

// Runs the same steps for the two files that are merged into on saving, since each has a save
// function of its own but both must set a damaged file aside.
TEST(RangeValues, ADamagedFileIsKeptAsideWithALogLineBeforeTheNewOneIsWritten) {
  struct Case {
    const char* file;
    std::function<WriteResult(const fs::path&)> save;
    const char* written;  // the new file
  };
  const RangeWindowSpec& blank = *find_range_window_spec("빈칸추론");
  const Case cases[] = {
      {kMakeQuestionsOptionsFileName,
       [&](const fs::path& d) { return save_range_values(d, blank, {"1", "4", "5", "10", 2}); },
       "{\n    \"빈칸추론normal_min_val\": \"1\",\n    \"빈칸추론normal_max_val\": \"4\",\n"
       "    \"빈칸추론hard_min_val\": \"5\",\n    \"빈칸추론hard_max_val\": \"10\",\n    \"빈칸추론mode\": 2\n}"},
      {kAppOptionsFileName, [](const fs::path& d) { return save_app_option(d, "last_voice", "nova"); },
       R"({"last_voice": "nova"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    // Another window's values, cut short by a crash: unreadable, but worth keeping.
    const std::string first = "{\n    \"추론normal_min_val\": \"12\",\n    \"추론mode\": 2,\n    \"요지m";
    // This one parses, but it isn't an object and can't be merged into, so it counts as damaged
    // too.
    const std::string second = "[\"not an object\"]";
    write(dir / c.file, first);
    test::LogCapture log;
    ASSERT_TRUE(c.save(dir.path()));
    EXPECT_EQ(read(dir / c.file), c.written);
    // The suffix goes after the whole file name, extension included.
    const fs::path aside = dir / (std::string(c.file) + ".corrupt");
    EXPECT_EQ(read(aside), first) << "the damaged file is kept byte for byte";
    // Exactly one line is expected, so a save that sets a file aside may log nothing else.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].second.find(aside.filename().string()), std::string::npos) << log.lines()[0].second;

    // A readable file is merged into, and set aside nothing; a second damaged one takes the next name.
    ASSERT_TRUE(c.save(dir.path()));
    // The count is still one: the second save found a readable file and had nothing to report.
    EXPECT_EQ(log.lines().size(), 1u);
    write(dir / c.file, second);
    ASSERT_TRUE(c.save(dir.path()));
    // The first copy must survive the second damage, which is why the next name gets a number
    // instead of replacing it.
    EXPECT_EQ(read(aside), first);
    EXPECT_EQ(read(dir / (std::string(c.file) + ".corrupt-1")), second);
    EXPECT_EQ(read(dir / c.file), c.written);
  }
}

TEST(RangeValues, AStoredModeOutsideTheIntRangeReadsAsOneAndAnyOtherIsSavedBackUnchanged) {
  struct Case {
    const char* stored;
    int saved_back;
  };
  // The rows include both ends of the 32-bit int range and the values one step beyond them.
  // Numeric text such as "2" is read as a number, and 7 and -5 show that the mode is not limited
  // to the values a window offers.
  const Case cases[] = {
      {"2", 2},       {"7", 7},          {"-5", -5},           {"\"2\"", 2},
      {"1e300", 1},   {"-1e300", 1},     {"2147483648", 1},    {"-2147483649", 1},
      {"2147483647", 2147483647},        {"18446744073709551615", 1}, {"\"99999999999\"", 1}, {"null", 1},
  };
  const RangeWindowSpec& spec = *find_range_window_spec("내용일치");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    // The stored value is pasted in as raw JSON, so the quotes inside a row decide whether the
    // file holds a string or a number.
    write(dir / kMakeQuestionsOptionsFileName, std::string("{\"내용일치mode\": ") + c.stored + "}");
    // The 내용일치 window has no mode row: it writes back what it loaded.
    ASSERT_TRUE(save_range_values(dir.path(), spec, load_range_values(dir.path(), spec)));
    const auto back = read_json_file(dir / kMakeQuestionsOptionsFileName);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)["내용일치mode"], c.saved_back);
  }
}

TEST(RangeValues, AnUnwritableFileIsReportedAndWhatIsThereStays) {
  TempDir dir;
  // A folder where the file should be: the rename over it fails, even for root.
  fs::create_directories(dir / kMakeQuestionsOptionsFileName);
  // A file inside makes the folder non-empty, and it also shows afterwards that the failed save
  // removed nothing.
  write(dir / kMakeQuestionsOptionsFileName / "inside", "kept");
  const WriteResult r = save_range_values(dir.path(), *find_range_window_spec("추론"), {"1", "2", "3", "4", 1});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(read(dir / kMakeQuestionsOptionsFileName / "inside"), "kept");
  // A file where the app-data folder should be.
  write(dir / "not-a-folder", "x");
  // The app-data path is itself a file here, so the folder can't be created and both saves must
  // report failure instead of throwing.
  EXPECT_FALSE(save_app_option(dir / "not-a-folder", "last_ai", "gpt-4o").ok);
  EXPECT_FALSE(save_custom_prompt(dir / "not-a-folder", "p").ok);
}

TEST(AppOptions, LastAiTableAndMergeKeepingOtherKeys) {
  struct Case {
    const char* file;
    const char* shown;
  };
  // The stored value may be a model id or a display name. An unknown value, a missing key, an
  // unreadable file and no file all fall back to the same name.
  const Case cases[] = {
      {R"({"last_ai": "claude-3-5-sonnet-latest"})", "CLAUDE 3.5 Sonnet"},
      {R"({"last_ai": "CLAUDE 3.5 Sonnet"})", "CLAUDE 3.5 Sonnet"},
      {R"({"last_ai": "gpt-4-turbo"})", "OPENAI GPT-4-Turbo"},
      {R"({"last_ai": "gpt-5"})", "OPENAI GPT-4o"},
      {R"({"last_voice": "nova"})", "OPENAI GPT-4o"},
      {"garbled", "OPENAI GPT-4o"},
      {nullptr, "OPENAI GPT-4o"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.file) write(dir / kAppOptionsFileName, c.file);
    EXPECT_EQ(load_last_ai_display_name(dir.path()), c.shown) << (c.file ? c.file : "no file");
  }
  TempDir dir;
  write(dir / kAppOptionsFileName, R"({"last_synonym_option": "동의어", "last_voice": "echo"})");
  ASSERT_TRUE(save_app_option(dir.path(), "last_ai", "claude-3-5-sonnet-latest"));
  // The new key goes at the end and the others keep their order. This file is written on one line
  // with Korean text escaped, unlike the range values file, which is indented and keeps Korean as
  // it is.
  EXPECT_EQ(
      read(dir / kAppOptionsFileName),
      R"({"last_synonym_option": "\ub3d9\uc758\uc5b4", "last_voice": "echo", "last_ai": "claude-3-5-sonnet-latest"})");
  // Start options take the stored id itself, not the display name that the window shows.
  EXPECT_EQ(load_start_options(dir.path()).selected_ai, "claude-3-5-sonnet-latest");
}

TEST(AppOptions, LastVoiceOpensWithTheStoredVoiceOrAlloy) {
  struct Case {
    const char* file;
    const char* shown;
  };
  // The fallback covers an unknown voice, a file without the key, JSON that isn't an object, and
  // no file.
  const Case cases[] = {
      {R"({"last_voice": "nova"})", "Nova (여성2)"},
      {R"({"last_voice": "robot"})", "Alloy (여성)"},
      {R"({"last_ai": "gpt-4o"})", "Alloy (여성)"},
      {"[]", "Alloy (여성)"},
      {nullptr, "Alloy (여성)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.file) write(dir / kAppOptionsFileName, c.file);
    EXPECT_EQ(load_last_voice_display_name(dir.path()), c.shown);
  }
}

TEST(CustomPrompt, StoredTrimmedUtf8WithInnerLinesKept) {
  TempDir dir;
  // Only the outer whitespace goes. The blank line between the two text lines is part of the
  // prompt and must stay.
  ASSERT_TRUE(save_custom_prompt(dir.path(), "\n\n  첫 줄\n\n둘째 줄  \n\n"));
  EXPECT_EQ(read(dir / kCustomPromptFileName), "첫 줄\n\n둘째 줄");
  ASSERT_TRUE(save_custom_prompt(dir.path(), "   "));
  // A blank prompt leaves an empty file behind, not a missing one, as read would otherwise return
  // "<missing>".
  EXPECT_EQ(read(dir / kCustomPromptFileName), "");
}

TEST(SampleForm, ExactBytesAndReadingBack) {
  TempDir dir;
  // Each section is trimmed on its own, and the blank explanation is replaced by the default text
  // when saving.
  ASSERT_TRUE(save_last_copy_question(dir.path(), {"  line one\nline two ", " Q? ", "\t③ ", "  "}));
  const std::string bytes = read(dir / kLastCopyQuestionFileName);
  EXPECT_EQ(bytes,
            "[Passage]\nline one\nline two\n[Question]\nQ?\n[Answer]\n③\n[Explanation]\n"
            "(Write your own explanation for the answer(s))");
  // The save default comes back as it was written; an empty section reads as the "on" form.
  CopySample back = parse_sample_form(bytes);
  EXPECT_EQ(back.passage, "line one\nline two");
  EXPECT_EQ(back.answer, "③");
  EXPECT_EQ(back.explanation, kSaveExplanationDefault);
  // Text before the first marker is dropped, sections may come in any order, and text on the
  // marker's own line belongs to its section.
  back = parse_sample_form("intro dropped\n[Passage] P\n[Answer]ans\n[Question]\nq\n[Explanation]\n\n");
  EXPECT_EQ(back.passage, "P");
  EXPECT_EQ(back.question, "q");
  EXPECT_EQ(back.answer, "ans");
  // Loading has a default of its own for an empty explanation, so the two constants can't be
  // swapped.
  EXPECT_EQ(back.explanation, kLoadExplanationDefault);
  // A passage line starting with a marker starts that section.
  back = parse_sample_form("[Passage]\nfirst\n[Answer] looks like a marker\n[Question]\nq\n");
  EXPECT_EQ(back.passage, "first");
  // The marker is recognised even inside what was meant as passage text, so such a line moves to
  // the answer and the passage ends at "first".
  EXPECT_EQ(back.answer, "looks like a marker");
}

TEST(Presets, FormsAndGarbledFiles) {
  TempDir dir;
  ojson presets = ojson::object();
  presets["둘"] = "두 번째";
  presets["a"] = "first";
  ASSERT_TRUE(save_preset_file(dir / "p.json", presets, escaped_compact_form()));
  // Presets keep the order in which they were added, which preset_names then returns: "둘" stays
  // ahead of "a".
  EXPECT_EQ(read(dir / "p.json"), R"({"\ub458": "\ub450 \ubc88\uc9f8", "a": "first"})");
  PresetFile back = load_preset_file(dir / "p.json");
  EXPECT_FALSE(back.failed);
  EXPECT_EQ(preset_names(back.presets), (std::vector<std::string>{"둘", "a"}));
  ASSERT_TRUE(save_preset_file(dir / "q.json", ojson{{"이름", {{"지문", "p"}}}}, kept_indented_form()));
  // The second form writes Korean as it is and indents by four spaces at each level.
  EXPECT_EQ(read(dir / "q.json"), "{\n    \"이름\": {\n        \"지문\": \"p\"\n    }\n}");

  // A missing file is an ordinary empty start, while a file that exists but doesn't hold an object
  // sets the failed flag. Both give no presets, so only the flag tells them apart.
  EXPECT_FALSE(load_preset_file(dir / "missing.json").failed);
  for (const char* garbled : {"{oops", "[\"a\"]", "3"}) {
    write(dir / "g.json", garbled);
    back = load_preset_file(dir / "g.json");
    EXPECT_TRUE(back.failed) << garbled;
    EXPECT_TRUE(back.presets.empty());
  }
  // A record missing a field reads it as empty text.
  EXPECT_EQ(preset_text(ojson{{"지문", "p"}}, "해설"), "");
  // A field of the wrong type reads as empty text too: the number 3 is not turned into "3". The
  // same goes for a record that isn't an object.
  EXPECT_EQ(preset_text(ojson{{"해설", 3}}, "해설"), "");
  EXPECT_EQ(preset_text(ojson("x"), "해설"), "");
}

}  // namespace
}  // namespace kestrin::options
