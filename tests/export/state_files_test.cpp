// The export's state files: their exact bytes, their defaults, damaged files, and the style
// record's JSON forms.
#include <gtest/gtest.h>

#include "export/state_files.hpp"
#include "log_capture.hpp"
#include "platform/atomic_file.hpp"
#include "shell/core/checkbox_presets.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;

using kestrin::test::read_or_missing;

TEST(StateFiles, WrittenFormsAreExact) {
  TempDir dir;
  ExportStateFiles files(dir.path());
  ASSERT_TRUE(files.save_last_checkbox_state_추출용(TickMap{{"빈칸추론_Normal", true}, {"실전모의고사 1회", false}}));
  ASSERT_TRUE(files.save_last_rows_order({"빈칸추론", "기출문제세트1"}));
  ASSERT_TRUE(files.save_row_order_presets_to_file(RowOrderPresets{{"내 순서", {"주제", "어법"}}}));
  ASSERT_TRUE(files.save_applyoption_state("1"));
  ASSERT_TRUE(files.save_text_input_data("A1\n지문 2\n"));
  struct Case {
    const char* file;
    const char* bytes;
  } cases[] = {
      {kLastCheckboxExtStateFile,
       "{\"\\ube48\\uce78\\ucd94\\ub860_Normal\": true, \"\\uc2e4\\uc804\\ubaa8\\uc758\\uace0\\uc0ac 1\\ud68c\": false}"},
      {kRowsOrderFile, "[\"\\ube48\\uce78\\ucd94\\ub860\", \"\\uae30\\ucd9c\\ubb38\\uc81c\\uc138\\ud2b81\"]"},
      {kRowOrderPresetsFile, "{\"\\ub0b4 \\uc21c\\uc11c\": [\"\\uc8fc\\uc81c\", \"\\uc5b4\\ubc95\"]}"},
      {kApplyOptionStateFile, "{\"applyoption\": \"1\"}"},
      {kTextInputDataFile, "A1\n지문 2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_or_missing(dir / c.file), c.bytes) << c.file;
  EXPECT_EQ(files.load_last_state_추출용(), (TickMap{{"빈칸추론_Normal", true}, {"실전모의고사 1회", false}}));
  EXPECT_EQ(files.load_last_rows_order(), (RowList{"빈칸추론", "기출문제세트1"}));
  EXPECT_EQ(files.load_applyoption_state(), "1");
  EXPECT_EQ(files.load_text_input_data(), "A1\n지문 2\n");
}

// A missing file reads as false. Saving rewrites one key of whatever object the file already
// holds, so keys this class does not know must survive.
TEST(StateFiles, RememberFlagMergesIntoItsFileIndentedFour) {
  TempDir dir;
  ExportStateFiles files(dir.path());
  EXPECT_FALSE(files.load_extract_window_remember_state());
  // The seed holds a foreign key first and the flag as false, so the check below shows three
  // things at once: the foreign key is kept, it stays in front, and the flag is overwritten in
  // place rather than added again.
  ASSERT_TRUE(write_file_atomic(dir / kExtractWindowRememberFile, "{\"다른\": \"값\", \"extract_remember\": false}"));
  ASSERT_TRUE(files.save_extract_window_remember_state(true));
  EXPECT_EQ(read_or_missing(dir / kExtractWindowRememberFile),
            "{\n    \"다른\": \"값\",\n    \"extract_remember\": true\n}");
  EXPECT_TRUE(files.load_extract_window_remember_state());
}

// Three rounds with one object: no files, files that are not JSON, and valid JSON of the wrong
// shape. None of them may throw or return half a value. The first two rounds give the same
// defaults.
TEST(StateFiles, MissingAndDamagedFilesReadAsDefaults) {
  TempDir dir;
  ExportStateFiles files(dir.path());
  EXPECT_TRUE(files.load_last_state_추출용().empty());
  EXPECT_TRUE(files.load_last_rows_order().empty());
  EXPECT_TRUE(files.load_row_order_presets_from_file().empty());
  EXPECT_EQ(files.load_applyoption_state(), "0");
  // An absent text file gives no value rather than an empty string, so callers must test the
  // optional first.
  EXPECT_FALSE(files.load_text_input_data().has_value());
  for (const char* f : {kLastCheckboxExtStateFile, kRowsOrderFile, kRowOrderPresetsFile, kExtractWindowRememberFile,
                        kApplyOptionStateFile})
    ASSERT_TRUE(write_file_atomic(dir / f, "{not json"));
  EXPECT_TRUE(files.load_last_state_추출용().empty());
  EXPECT_TRUE(files.load_last_rows_order().empty());
  EXPECT_TRUE(files.load_row_order_presets_from_file().empty());
  EXPECT_FALSE(files.load_extract_window_remember_state());
  EXPECT_EQ(files.load_applyoption_state(), "0");
  // Shapes of the wrong kind read as defaults too.
  ASSERT_TRUE(write_file_atomic(dir / kRowsOrderFile, "{\"a\": 1}"));
  // The value is checked as well as the shape: a string other than the expected ones falls back to
  // "0" and is not passed on.
  ASSERT_TRUE(write_file_atomic(dir / kApplyOptionStateFile, "{\"applyoption\": \"yes\"}"));
  EXPECT_TRUE(files.load_last_rows_order().empty());
  EXPECT_EQ(files.load_applyoption_state(), "0");
}

// An unparseable preset file is kept under its name plus ".corrupt" with its bytes unchanged, so a
// save cannot destroy presets that might still be recovered by hand. Both preset writers, the
// class and the free function for checkbox presets, follow this rule.
TEST(StateFiles, DamagedPresetFilesAreMovedAsideBeforeTheNextWrite) {
  TempDir dir;
  ExportStateFiles files(dir.path());
  ASSERT_TRUE(write_file_atomic(dir / kRowOrderPresetsFile, "{\"half\": [\"주제\""));
  ASSERT_TRUE(write_file_atomic(dir / kCheckboxPresetsFileName, "[1, 2"));
  ASSERT_TRUE(files.save_row_order_presets_to_file(RowOrderPresets{{"새", {"어법"}}}));
  ASSERT_TRUE(save_presets_to_file_추출창(dir / kCheckboxPresetsFileName, CheckboxPresetMap{{"p", {{"a", true}}}}));
  EXPECT_EQ(read_or_missing(dir / (std::string(kRowOrderPresetsFile) + ".corrupt")), "{\"half\": [\"주제\"");
  EXPECT_EQ(read_or_missing(dir / (std::string(kCheckboxPresetsFileName) + ".corrupt")), "[1, 2");
  // Nothing is salvaged from the damaged file: "half" is gone and the new file holds just the
  // preset saved.
  EXPECT_EQ(files.load_row_order_presets_from_file().keys(), (std::vector<std::string>{"새"}));
  // A healthy file is simply replaced; nothing more is set aside.
  ASSERT_TRUE(files.save_row_order_presets_to_file(RowOrderPresets{}));
  // The earlier ".corrupt" copy is still there, so a second one would need another name; this
  // checks the numbered one.
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kRowOrderPresetsFile) + ".corrupt-1")));
}

// Entries of the row-order preset file that are no list of row names are not offered, and every
// save (of a new preset, of a deletion) leaves them in their places as they were.
TEST(StateFiles, RowOrderEntriesOfAnotherShapeSurviveEverySave) {
  TempDir dir;
  ExportStateFiles files(dir.path());
  // One usable entry stands among four others: a number, a string, a list with a number in it and
  // an object. A single wrong element is enough to withhold a whole list, as "mixed" shows.
  ASSERT_TRUE(write_file_atomic(dir / kRowOrderPresetsFile,
                                R"({"bad": 5, "A": ["주제"], "str": "x", "mixed": ["주제", 3], "obj": {"k": [1]}})"));
  RowOrderPresets presets = files.load_row_order_presets_from_file();
  EXPECT_EQ(presets.keys(), (std::vector<std::string>{"A"}));
  presets.set("B", {"어법"});
  ASSERT_TRUE(files.save_row_order_presets_to_file(presets));
  // Parsing into ordered_json and dumping again drops spacing and escapes from the comparison but
  // keeps key order, so the position of each entry is still tested. The new "B" goes to the end,
  // after the entries that are not offered.
  EXPECT_EQ(nlohmann::ordered_json::parse(*read_whole_file(dir / kRowOrderPresetsFile)).dump(),
            R"({"bad":5,"A":["주제"],"str":"x","mixed":["주제",3],"obj":{"k":[1]},"B":["어법"]})");
  presets.erase("A");
  ASSERT_TRUE(files.save_row_order_presets_to_file(presets));
  EXPECT_EQ(nlohmann::ordered_json::parse(*read_whole_file(dir / kRowOrderPresetsFile)).dump(),
            R"({"bad":5,"str":"x","mixed":["주제",3],"obj":{"k":[1]},"B":["어법"]})");
  // The file parses, so odd entries do not count as damage and nothing is set aside.
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kRowOrderPresetsFile) + ".corrupt")));
}

TEST(StyleRecord, JsonFormsRoundTripAndAcceptBothFlagSpellings) {
  TempDir dir;
  ExportStyleOptions r = ExportStyleOptions::defaults(dir.path());
  r.size_text = 10.5;
  const auto j = style_record_json(r);
  // The count is pinned, so a field added to or removed from the record's JSON form must be
  // changed here too.
  EXPECT_EQ(j.size(), 19u);
  EXPECT_EQ(j["size_heading"].dump(), "12") << "whole sizes are written as whole numbers";
  EXPECT_EQ(j["size_text"].dump(), "10.5");
  EXPECT_EQ(j["line_text"].dump(), "1.2");
  EXPECT_EQ(j["tagremoval_flag"].dump(), "0");
  EXPECT_EQ(j["last_clicked_button"], default_cover_path(dir.path()).string());

  // The flag text is pasted unquoted into the JSON, so 1 and true are a number and a boolean,
  // while the fifth case is the string "1", which does not turn the flag on. Neither does 2.
  struct Case {
    const char* flag;
    bool expected;
  } flags[] = {{"1", true}, {"true", true}, {"0", false}, {"false", false}, {"\"1\"", false}, {"2", false}};
  for (const auto& c : flags) {
    ExportStyleOptions x;
    apply_style_json(x, nlohmann::ordered_json::parse(std::string("{\"tagremoval_flag\": ") + c.flag + "}"),
                     "last_clicked_button");
    EXPECT_EQ(x.tagremoval_flag, c.expected) << c.flag;
  }
  // The cover window's hook: an empty book_cover_path keeps the record's cover.
  ExportStyleOptions y;
  y.book_cover_path = "/covers/a.docx";
  // The last argument names the key the cover is read from. The unusable size stands before
  // size_exp on purpose: skipping it must not stop the keys after it.
  apply_style_json(y, {{"book_cover_path", ""}, {"size_num", "big"}, {"size_exp", 9}}, "book_cover_path");
  EXPECT_EQ(y.book_cover_path, "/covers/a.docx");
  EXPECT_EQ(y.size_num, 10) << "a size that is no number is skipped";
  EXPECT_EQ(y.size_exp, 9);
}

// A size written as 12.0 must come back as 12.0 and one written as 8 as 8, though both compare
// equal to whole numbers in the record. The form therefore has to travel with the value from load
// to save.
TEST(StyleRecord, NumbersKeepTheFormTheyCameInThroughTheFile) {
  TempDir dir;
  const auto file = dir / kPresetsLastStateFile;
  // As the cover window writes the typed fields.
  ASSERT_TRUE(write_file_atomic(
      file, "{\"size_heading\": 12.0, \"size_num\": 10.5, \"size_text\": 8, \"line_text\": 1.0, \"line_exp\": 2}"));
  ExportStyleOptions r;
  load_preset_last_state_for_save_document_as(file, r, dir.path(), app_logger());
  EXPECT_EQ(r.size_heading, 12);
  ASSERT_TRUE(save_preset_last_state_for_save_document_as(file, style_record_json(r), app_logger()));
  const auto back = nlohmann::ordered_json::parse(read_or_missing(file));
  EXPECT_EQ(back["size_heading"].dump(), "12.0");
  EXPECT_EQ(back["size_num"].dump(), "10.5");
  EXPECT_EQ(back["size_text"].dump(), "8");
  EXPECT_EQ(back["line_text"].dump(), "1.0");
  EXPECT_EQ(back["line_exp"].dump(), "2");
  EXPECT_EQ(back["size_exp"].dump(), "7") << "an untouched default stays whole";
  // A later whole number replaces the fraction form.
  apply_style_json(r, {{"size_heading", 14}}, "last_clicked_button");
  // The remembered form belongs to the last value applied: 12.0 followed by 14 gives "14", not
  // "14.0".
  EXPECT_EQ(style_record_json(r)["size_heading"].dump(), "14");
}

// One record goes through a missing, a partial and a truncated file in turn, so each step also
// shows what the load leaves of the values before it.
TEST(StyleRecord, LoadingForAnExportLogsAndFillsDefaults) {
  TempDir dir;
  test::LogCapture log;
  const auto file = dir / kPresetsLastStateFile;
  ExportStyleOptions r;
  // A value other than the default of 10, so that a load which reset the record would be noticed.
  r.size_num = 11;
  load_preset_last_state_for_save_document_as(file, r, dir.path(), app_logger());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "Preset last state file " + file.string() + " does not exist.");
  EXPECT_EQ(r.size_num, 11) << "unchanged";

  ASSERT_TRUE(write_file_atomic(file, "{\"size_num\": 14, \"week\": \"5주차\", \"tagremoval_flag\": true}"));
  load_preset_last_state_for_save_document_as(file, r, dir.path(), app_logger());
  EXPECT_EQ(r.size_num, 14);
  EXPECT_TRUE(r.tagremoval_flag);
  EXPECT_EQ(r.text_week, "5주차");
  EXPECT_EQ(r.text_school_grade, "2024 한국학교 1학년 1학기") << "absent cover texts take their defaults";
  EXPECT_EQ(r.book_cover_path, default_cover_path(dir.path()).string()) << "absent cover key: the default";

  ASSERT_TRUE(write_file_atomic(file, "{\"size_num\": "));
  load_preset_last_state_for_save_document_as(file, r, dir.path(), app_logger());
  EXPECT_EQ(log.lines().back().first, LogLevel::Error);
  // Only the start of the message is compared, since the parser's own text follows it.
  EXPECT_EQ(log.messages().back().rfind("Error decoding JSON from " + file.string() + ": ", 0), 0u);
  // The 14 comes from the previous load: a file that cannot be parsed leaves the size as it was.
  EXPECT_EQ(r.size_num, 14);

  ASSERT_TRUE(save_preset_last_state_for_save_document_as(file, style_record_json(r), app_logger()));
  // Unlike the checkbox and row-order files, this one is indented by four and writes Korean
  // unescaped.
  EXPECT_EQ(read_or_missing(file).rfind("{\n    \"selected_font_for_title\": \"나눔고딕\",\n", 0), 0u);
  // The folder "no" does not exist and is not created; the save reports this by returning false
  // and logging.
  EXPECT_FALSE(save_preset_last_state_for_save_document_as(dir / "no" / "x.json", style_record_json(r), app_logger()));
  EXPECT_EQ(log.messages().back().rfind("Could not save to file: ", 0), 0u);
}

}  // namespace
}  // namespace kestrin::word_export
