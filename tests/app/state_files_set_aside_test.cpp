// Every state file of the app-data folder that is read, changed and written back keeps one rule
// when it is found damaged: the damaged file is kept as "<name>.corrupt" byte for byte, a warning
// line in the log names it, and the new file holds only the entry the save brings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "export/cover_window_model.hpp"
#include "export/state_files.hpp"
#include "generation/core/generation_options.hpp"
#include "generation/selection/presets.hpp"
#include "generation/selection/state_files.hpp"
#include "options/option_files.hpp"
#include "log_capture.hpp"
#include "platform/json_state.hpp"
#include "shell/core/checkbox_presets.hpp"
#include "shell/core/document_files.hpp"
#include "shell/core/notices.hpp"
#include "test_support.hpp"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// One row of the table that drives the test below: the row's damaged text is seeded under its file
// name in an empty folder, its save runs there, and the copy set aside, the new file and the
// captured log are then compared. The same save runs three times in one folder, over damaged text,
// over its own output and over a second damaged text, so it has to work on any of these.
struct SetAsideCase {
  const char* file;
  const char* damaged;                         // two entries, cut short
  // Takes the folder, not the file, since some operations build the path themselves; true means
  // the save reports success.
  std::function<bool(const fs::path&)> save;  // one save through the program's own operation
  const char* written;                         // what the new file holds (as JSON)
};

// A missing file reads as "<missing>", so a comparison fails with a readable value instead of an
// access to an empty optional.
std::string set_aside_read(const fs::path& path) { return read_whole_file(path).value_or("<missing>"); }

TEST(StateFilesSetAside, EveryReadChangedWrittenFileKeepsADamagedCopyAndALogLine) {
  using options::kCopyQuestionPresetsFileName;
  using options::kCustomPromptPresetsFileName;
  using options::kManualMocktestPresetsFileName;
  // No damaged text parses as JSON. Where it holds p1 and p2 the save brings p3, so an entry
  // carried over from the damaged file would show up in the comparison with the written JSON.
  const SetAsideCase cases[] = {
      // Application shell.
      {"notice_data.json", "{\n  \"last_notice_shown\": \"공지\",\n  \"dont_show_again\": tr",
       [](const fs::path& d) {
         // The lambda returns true whatever this call does, so a failed save shows only when the
         // files are compared.
         save_notice_preferences(d / "notice_data.json", "새 공지", false);
         return true;
       },
       R"({"last_notice_shown": "새 공지", "dont_show_again": false})"},
      {"newfile_notice_data.json", "{\n  \"dont_show_again\": true,\n  \"x\": ",
       [](const fs::path& d) {
         save_notice_preferences_mainframe(d / "newfile_notice_data.json", true);
         return true;
       },
       R"({"dont_show_again": true})"},
      {"recent_files.json", R"(["/home/t/a.xlsx", "/home/t/b.xl)",
       [](const fs::path& d) {
         // The new path is added to an empty list, which is why the written list holds c.xlsx
         // alone.
         return save_recent_files(d / "recent_files.json", with_recent_file({}, "/home/t/c.xlsx"));
       },
       R"(["/home/t/c.xlsx"])"},
      {kCheckboxPresetsFileName, R"({"p1": {"문제_주제_Normal": true}, "p2": {"문제_제목_Normal": tr)",
       [](const fs::path& d) {
         return static_cast<bool>(
             save_presets_to_file_추출창(d / kCheckboxPresetsFileName, CheckboxPresetMap{{"p3", {{"어법", true}}}}));
       },
       R"({"p3": {"어법": true}})"},
      // Question generation.
      {kPassageNumFileName, "{\n    \"create_questions\": true,\n    \"입력된지문번호_문제제작\": \"1\\n2",
       [](const fs::path& d) { return SelectionStateFiles(d).save_remember_flag(SelectionTab::Materials, true); },
       R"({"create_data": true})"},
      {kLastCheckboxStateFileName, R"({"주제_Normal": true, "last_tts_folder": "/home/t/mp)",
       [](const fs::path& d) { return SelectionStateFiles(d).save_last_state(TickMap{{"제목_Normal", true}}); },
       R"({"제목_Normal": true})"},
      {kMocktestPresetsFileName, R"({"p1": {"총문항수": "15"}, "p2": {"총문항수": "2)",
       [](const fs::path& d) {
         // The two empty groups are still written, as empty objects beside the count "9".
         MocktestPresetMap presets;
         presets.set("p3", MocktestPreset{{}, {}, "9"});
         return static_cast<bool>(save_실모presets_to_file(d / kMocktestPresetsFileName, presets));
       },
       R"({"p3": {"checkbox_vars": {}, "entry_vars": {}, "총문항수": "9"}})"},
      // Word export.
      {word_export::kRowOrderPresetsFile, R"({"p1": ["주제"], "p2": ["제)",
       [](const fs::path& d) {
         return word_export::ExportStateFiles(d).save_row_order_presets_to_file(
             word_export::RowOrderPresets{{"p3", {"어법"}}});
       },
       R"({"p3": ["어법"]})"},
      {word_export::kEditPresetsFile, R"({"p1": {"size_text": 10}, "p2": {"size_text": 1)",
       [](const fs::path& d) {
         // This operation answers with a message to show, so success is read from its title.
         return word_export::EditPresets(d / word_export::kEditPresetsFile).save("p3", ojson{{"size_text", 12}}).title ==
                "Success";
       },
       R"({"p3": {"size_text": 12}})"},
      {word_export::kExtractWindowRememberFile, "{\n    \"extract_remember\": true,\n    \"x\": 1",
       [](const fs::path& d) { return word_export::ExportStateFiles(d).save_extract_window_remember_state(false); },
       R"({"extract_remember": false})"},
      // Generation options.
      {kMakeQuestionsOptionsFileName, "{\n    \"요지mode\": 2,\n    \"추론mode\": 2",
       [](const fs::path& d) {
         // The four empty members add no key to the file; only the final 1 is written, as
         // "요지mode". The lookup is dereferenced unchecked, so "요지" must stay a known window.
         return static_cast<bool>(
             options::save_range_values(d, *options::find_range_window_spec("요지"), options::RangeValues{{}, {}, {}, {}, 1}));
       },
       R"({"요지mode": 1})"},
      {kAppOptionsFileName, R"({"last_ai": "gpt-4o", "last_voice": "no)",
       [](const fs::path& d) { return static_cast<bool>(options::save_app_option(d, "last_voice", "echo")); },
       R"({"last_voice": "echo"})"},
      {kCustomPromptPresetsFileName, R"({"p1": "첫 프롬프트", "p2": "둘째 프롬)",
       [](const fs::path& d) {
         return static_cast<bool>(options::save_preset_file(d / kCustomPromptPresetsFileName, ojson{{"p3", "셋째"}},
                                                            options::escaped_compact_form()));
       },
       R"({"p3": "셋째"})"},
      {kCopyQuestionPresetsFileName, "{\n    \"p1\": {\"지문\": \"a\"},\n    \"p2\": {\"지문\": \"b\"",
       [](const fs::path& d) {
         return static_cast<bool>(options::save_preset_file(
             d / kCopyQuestionPresetsFileName, ojson{{"p3", {{"지문", "c"}}}}, options::kept_indented_form()));
       },
       R"({"p3": {"지문": "c"}})"},
      {kManualMocktestPresetsFileName,
       "{\n    \"p1\": {\"types\": [\"주제\"], \"hardness\": [\"Normal\"]},\n"
       "    \"p2\": {\"types\": [\"제목\"], \"hardness\": [\"Hard\"]}\n",
       [](const fs::path& d) {
         // In these nested braces a list of name and value pairs becomes an object, while a single
         // string in braces becomes an array of one, as the expected JSON shows.
         return static_cast<bool>(options::save_preset_file(
             d / kManualMocktestPresetsFileName, ojson{{"p3", {{"types", {"어법2단계"}}, {"hardness", {"Normal"}}}}},
             options::kept_indented_form()));
       },
       R"({"p3": {"types": ["어법2단계"], "hardness": ["Normal"]}})"},
  };
  for (const SetAsideCase& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh folder for each case leaves the plain ".corrupt" name free for the first copy.
    TempDir dir;
    const fs::path file = dir / c.file;
    ASSERT_TRUE(write_file_atomic(file, c.damaged));
    // Capturing starts after the damaged file is seeded, so the count below covers only what the
    // saves log.
    LogCapture log;
    ASSERT_TRUE(c.save(dir.path()));
    const fs::path aside = dir / (std::string(c.file) + ".corrupt");
    EXPECT_EQ(set_aside_read(aside), c.damaged) << "the damaged file is kept byte for byte";
    // Compared as parsed JSON, so the indentation and escaping each file uses do not matter; the
    // raw text is printed on a mismatch.
    EXPECT_EQ(read_json_file(file), parse_json(c.written)) << set_aside_read(file);
    // Stops the test here on any other count, because the next checks index the first line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].second.find(aside.filename().string()), std::string::npos) << log.lines()[0].second;

    // A readable file is simply written again: nothing more is set aside and nothing is logged.
    ASSERT_TRUE(c.save(dir.path()));
    // The capture still holds the first save's warning, so a count of one means the second save
    // added none.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(fs::exists(dir / (std::string(c.file) + ".corrupt-1")));
    // A second damaged file takes the next free name; the first copy stays.
    ASSERT_TRUE(write_file_atomic(file, "{"));
    // A lone "{" is unreadable too, and ".corrupt" is taken by now, so this copy goes to
    // ".corrupt-1".
    ASSERT_TRUE(c.save(dir.path()));
    EXPECT_EQ(set_aside_read(aside), c.damaged);
    EXPECT_EQ(set_aside_read(dir / (std::string(c.file) + ".corrupt-1")), "{");
  }
}

// Calls the set-aside step directly, without a save: a folder under the state file's name gives an
// empty result, keeps its name and leaves no log line.
TEST(StateFilesSetAside, AFolderInThePlaceOfAStateFileIsLeftAlone) {
  TempDir dir;
  fs::create_directories(dir / kAppOptionsFileName);
  LogCapture log;
  EXPECT_FALSE(set_aside_unreadable_json(dir / kAppOptionsFileName).has_value());
  EXPECT_TRUE(fs::is_directory(dir / kAppOptionsFileName));
  EXPECT_FALSE(fs::exists(dir / (std::string(kAppOptionsFileName) + ".corrupt")));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kestrin::test
