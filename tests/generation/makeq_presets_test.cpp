// Presets of the make-questions window: the exact bytes of both preset files, round trips, the
// shared check-box map with the export window's presets, and failed writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "generation/selection/selection_model.hpp"
#include "platform/atomic_file.hpp"
#include "platform/logger.hpp"
#include "test_support.hpp"

using namespace kestrin;
using kestrin::test::TempDir;
namespace fs = std::filesystem;

namespace {

using kestrin::test::read_or_missing;

// Each test works on its own temporary directory. The stores start with empty maps, and the tests
// read saves made through model back from presets.map and mock_presets.map. Member order matters:
// dir must exist before the store paths are built from it, and both stores before model takes
// them.
struct Rig {
  TempDir dir;
  CheckboxPresetStore presets{dir / "checkbox_presets.json", {}};
  MocktestPresetStore mock_presets{dir / "presets_mocktest.json", {}};
  MakeQuestionsModel model{dir.path(), presets, mock_presets};
  Rig() {
    // Set before open, so a queue read during opening gets these two ids and needs no real
    // workbook at the made-up path.
    model.read_queue_ids = [](const fs::path&) { return QueueIdsRead{QueueIdsRead::Status::Ok, "1\n2\n", {}}; };
    model.open(std::string("/books/unit.xlsx"));
  }
};

}  // namespace

TEST(MakeqPresets, MockTestFileBytesAndRoundTrip) {
  TempDir dir;
  MocktestPresetMap map;
  // Covers a true and a false tick as well as a filled and an empty count, since all four must
  // survive the round trip. An empty count is written as "" and is not dropped.
  map.set("중간 1", MocktestPreset{TickMap{{"추론_Hard", true}, {"영작1_Hard", false}},
                                   CountMap{{"순서", "3"}, {"삽입", ""}}, "3"});
  map.set("B😀", MocktestPreset{});
  ASSERT_TRUE(save_실모presets_to_file(dir / "presets_mocktest.json", map));
  EXPECT_EQ(
      read_or_missing(dir / "presets_mocktest.json"),
      "{\"\\uc911\\uac04 1\": {\"checkbox_vars\": {\"\\ucd94\\ub860_Hard\": true, \"\\uc601\\uc7911_Hard\": false}, "
      "\"entry_vars\": {\"\\uc21c\\uc11c\": \"3\", \"\\uc0bd\\uc785\": \"\"}, \"\\ucd1d\\ubb38\\ud56d\\uc218\": \"3\"}, "
      "\"B\\ud83d\\ude00\": {\"checkbox_vars\": {}, \"entry_vars\": {}, \"\\ucd1d\\ubb38\\ud56d\\uc218\": \"\"}}");
  // Compares against the map that was saved, so a loss in either writing or reading shows up.
  EXPECT_EQ(load_실모presets_from_file(dir / "presets_mocktest.json"), map);
  EXPECT_TRUE(load_실모presets_from_file(dir / "missing.json").empty());
  // Valid JSON of the wrong shape: an array at the top level must load as an empty map, just as a
  // missing file does.
  ASSERT_TRUE(write_file_atomic(dir / "bad.json", "[\"not an object\"]"));
  EXPECT_TRUE(load_실모presets_from_file(dir / "bad.json").empty());
}

// One file carries two key styles: keys starting with 문제_ or 자료_, and the export window's bare
// keys. Both must be written and read back unchanged.
TEST(MakeqPresets, CheckboxFileBytesAndRoundTrip) {
  TempDir dir;
  CheckboxPresetMap map;
  map.set("내 조합", CheckboxPreset{{"문제_빈칸추론_Hard", true}, {"자료_커스텀_Normal", false}});
  map.set("export", CheckboxPreset{{"빈칸추론_Hard", true}, {"실전모의고사 1회", false}});
  ASSERT_TRUE(save_presets_to_file_추출창(dir / "checkbox_presets.json", map));
  EXPECT_EQ(
      read_or_missing(dir / "checkbox_presets.json"),
      "{\"\\ub0b4 \\uc870\\ud569\": {\"\\ubb38\\uc81c_\\ube48\\uce78\\ucd94\\ub860_Hard\": true, "
      "\"\\uc790\\ub8cc_\\ucee4\\uc2a4\\ud140_Normal\": false}, \"export\": {\"\\ube48\\uce78\\ucd94\\ub860_Hard\": true, "
      "\"\\uc2e4\\uc804\\ubaa8\\uc758\\uace0\\uc0ac 1\\ud68c\": false}}");
  EXPECT_EQ(load_presets_from_file_추출창(dir / "checkbox_presets.json"), map);
  // An indented, unescaped file (another writer's form) reads the same.
  ASSERT_TRUE(write_file_atomic(dir / "other.json",
                                "{\n  \"내 조합\": {\"문제_빈칸추론_Hard\": true,\n \"자료_커스텀_Normal\": false},"
                                "\n  \"export\": {\"빈칸추론_Hard\": true, \"실전모의고사 1회\": false}\n}\n"));
  EXPECT_EQ(load_presets_from_file_추출창(dir / "other.json"), map);
}

// Saving puts both tick maps into one preset, with 문제_ or 자료_ in front of each key. Loading uses
// that prefix to send each tick back to its own map.
TEST(MakeqPresets, SavedPresetHoldsBothTabsAndComesBackFromEitherList) {
  Rig r;
  r.model.문제checkbox_vars.assign("빈칸추론_Hard", true);
  r.model.자료checkbox_vars.assign("요약문_Normal", true);
  ASSERT_TRUE(r.model.save_preset("unit 1"));
  EXPECT_EQ(r.model.preset_shown, "unit 1");
  const CheckboxPreset& p = *r.presets.map.find("unit 1");
  // 39 question keys plus 8 material keys. Unticked keys are stored too, so index 38 is the last
  // question key and index 39 the first material key.
  ASSERT_EQ(p.size(), 47u);
  EXPECT_EQ(p.items()[0].first, "문제_어휘1단계_Normal");
  EXPECT_EQ(p.items()[38].first, "문제_동형문제_Normal");
  EXPECT_EQ(p.items()[39].first, "자료_동반의어_Normal");
  EXPECT_TRUE(p.get("문제_빈칸추론_Hard"));
  EXPECT_EQ(load_presets_from_file_추출창(r.dir / "checkbox_presets.json"), r.presets.map);

  r.model.untoggle_all();
  // untoggle_all clears the question ticks only, so the material tick has to be taken off by hand.
  r.model.자료checkbox_vars.assign("요약문_Normal", false);
  // This tick is false in the preset. It proves that loading also writes the false values and does
  // not merely add ticks.
  r.model.자료checkbox_vars.assign("커스텀_Normal", true);
  // Cleared so that the later check can pass only if load_preset sets the name itself.
  r.model.preset_shown.clear();
  ASSERT_TRUE(r.model.load_preset("unit 1"));
  EXPECT_TRUE(r.model.문제checkbox_vars.get("빈칸추론_Hard"));
  EXPECT_TRUE(r.model.자료checkbox_vars.get("요약문_Normal"));
  EXPECT_FALSE(r.model.자료checkbox_vars.get("커스텀_Normal"));
  EXPECT_EQ(r.model.preset_shown, "unit 1");
  EXPECT_FALSE(r.model.load_preset("nope"));
}

// Bare keys have no 문제_ or 자료_ prefix, so none of them reaches a tick map. Even 동형문제_Normal, which
// is a real key of this window, is passed over. The load still returns true because the preset
// exists.
TEST(MakeqPresets, ExportWindowPresetIsListedButAppliesNothing) {
  Rig r;
  r.presets.map.set("for export",
                    CheckboxPreset{{"빈칸추론_Hard", true}, {"실전모의고사 1회", true}, {"동형문제_Normal", true}});
  // A tick set beforehand, so that a load which reset the maps would be noticed as well as one
  // which added ticks.
  r.model.문제checkbox_vars.assign("순서_Normal", true);
  const TickMap before_q = r.model.문제checkbox_vars, before_m = r.model.자료checkbox_vars;
  EXPECT_EQ(r.model.preset_names(), std::vector<std::string>{"for export"});
  EXPECT_TRUE(r.model.load_preset("for export"));
  EXPECT_EQ(r.model.문제checkbox_vars, before_q);
  EXPECT_EQ(r.model.자료checkbox_vars, before_m);
  EXPECT_FALSE(fs::exists(r.dir / "checkbox_presets.json"));  // loading writes nothing
}

// Follows the list order through overwrites and deletions. Saving under an existing name changes
// the content but not the position, so "first" stays ahead of "mine" after both are saved again.
TEST(MakeqPresets, SaveTwiceKeepsThePlaceDeleteRules) {
  Rig r;
  // Goes straight into the map, so it reaches the disk only when a later save writes the map out.
  r.presets.map.set("first", CheckboxPreset{{"x", true}});
  ASSERT_TRUE(r.model.save_preset("mine"));
  r.model.문제checkbox_vars.assign("삽입_Normal", true);
  ASSERT_TRUE(r.model.save_preset("first"));  // replaces the export window's preset in place
  // Saved again after 삽입_Normal was ticked, so the stored preset must now hold the new tick.
  ASSERT_TRUE(r.model.save_preset("mine"));
  EXPECT_EQ(r.model.preset_names(), (std::vector<std::string>{"first", "mine"}));
  EXPECT_TRUE(r.presets.map.find("mine")->get("문제_삽입_Normal"));
  ASSERT_TRUE(r.model.save_preset("   "));  // a name of blanks is a name
  EXPECT_FALSE(r.model.save_preset(""));

  r.model.preset_shown.clear();
  // An empty preset_shown means nothing is chosen, so the delete is refused and the three names
  // stay.
  EXPECT_FALSE(r.model.delete_preset(r.model.preset_shown));  // the list shows its placeholder
  EXPECT_EQ(r.model.preset_names().size(), 3u);

  ASSERT_TRUE(r.model.save_preset("temp"));
  // Works because save_preset left "temp" in preset_shown. A successful delete then empties that
  // field.
  ASSERT_TRUE(r.model.delete_preset(r.model.preset_shown));  // deletes what was just saved
  EXPECT_EQ(r.model.preset_names(), (std::vector<std::string>{"first", "mine", "   "}));
  EXPECT_EQ(r.model.preset_shown, "");
  for (const auto& name : r.model.preset_names()) ASSERT_TRUE(r.model.delete_preset(name));
  // Deleting the last preset leaves a file holding an empty object; the file itself is not
  // removed.
  EXPECT_EQ(read_or_missing(r.dir / "checkbox_presets.json"), "{}");
}

// A mock-test preset stores 7 Hard ticks, 18 counts and the total. Loading puts the total through
// the same checks as typing, so it depends on the passages entered at that moment.
TEST(MakeqPresets, MockTestPresetSaveLoadAndCap) {
  Rig r;
  // Fifteen passages, so that set_total("15") below is accepted without being capped.
  r.model.box(SelectionTab::MockTest) = PassageBox{"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n", false};
  r.model.실모checkbox_vars.assign("빈칸추론_Hard", true);
  r.model.set_count("순서", "10");
  r.model.set_count("요지", "5");
  r.model.set_total("15");
  ASSERT_TRUE(r.model.save_preset실모("중간고사"));
  EXPECT_EQ(r.model.실모preset_shown, "중간고사");
  const MocktestPreset& saved = *r.mock_presets.map.find("중간고사");
  EXPECT_EQ(saved.checkbox_vars.size(), 7u);
  EXPECT_EQ(saved.entry_vars.size(), 18u);
  EXPECT_EQ(saved.총문항수, "15");
  EXPECT_EQ(load_실모presets_from_file(r.dir / "presets_mocktest.json"), r.mock_presets.map);

  // Loaded while only 10 passages are entered: the total is typed in and capped.
  r.model.box(SelectionTab::MockTest) = PassageBox{"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", false};
  r.model.실모checkbox_vars.assign("빈칸추론_Hard", false);
  // Empties the counts, so the 10 found for 순서 later must have come from the preset.
  r.model.random_select_clear();
  std::optional<Notice> warning;
  ASSERT_TRUE(r.model.load_preset실모("중간고사", &warning));
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->title, "경고");
  // The saved 15 is above the 10 passages now entered, so it becomes 10. The count loaded for 순서
  // is not lowered.
  EXPECT_EQ(r.model.총문항수_var, "10");
  EXPECT_TRUE(r.model.실모checkbox_vars.get("빈칸추론_Hard"));
  EXPECT_EQ(r.model.실모entry_vars.get("순서"), "10");

  // Members the window does not have are skipped; what the preset does not name stays.
  r.mock_presets.map.set(
      "old", MocktestPreset{TickMap{{"retired_Hard", true}}, CountMap{{"retired", "4"}, {"삽입", "2"}}, "x"});
  // warning still holds the notice from the previous load. The next check therefore also proves
  // that a load without a cap resets it.
  ASSERT_TRUE(r.model.load_preset실모("old", &warning));
  EXPECT_FALSE(warning);
  // The total does not keep its earlier 10 either: a rejected value leaves the field empty.
  EXPECT_EQ(r.model.총문항수_var, "");  // "x" fails the key check of the typed total
  EXPECT_EQ(r.model.실모entry_vars.get("삽입"), "2");
  EXPECT_EQ(r.model.실모entry_vars.get("순서"), "10");
  EXPECT_FALSE(r.model.실모entry_vars.contains("retired"));

  // Removed from the map alone. The delete that follows writes the whole map, so the file ends up
  // without either preset.
  r.mock_presets.map.erase("old");
  ASSERT_TRUE(r.model.delete_preset실모("중간고사"));
  EXPECT_EQ(read_or_missing(r.dir / "presets_mocktest.json"), "{}");
  EXPECT_FALSE(r.model.delete_preset실모(""));
}

// With saving made impossible, each of the four changes must return false, leave the map as it was
// and log one error.
TEST(MakeqPresets, AFailedWriteTakesTheChangeBackAndLogsIt) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "file", "x"));
  // "file" is a regular file, so no path below it can be created and each write fails.
  CheckboxPresetStore presets{dir / "file" / "checkbox_presets.json", {}};
  MocktestPresetStore mock{dir / "file" / "presets_mocktest.json", {}};
  // Put into the maps directly, because a save through the model could not succeed here.
  presets.map.set("kept", CheckboxPreset{{"a", true}});
  mock.map.set("kept", MocktestPreset{});
  MakeQuestionsModel model(dir / "file", presets, mock);
  std::vector<std::string> errors;
  const int sink = app_logger().add_sink([&](LogLevel level, const std::string& m) {
    // Lower levels are ignored, so the count of four below covers errors only.
    if (level >= LogLevel::Error) errors.push_back(m);
  });
  EXPECT_FALSE(model.save_preset("new"));
  EXPECT_FALSE(model.delete_preset("kept"));
  EXPECT_FALSE(model.save_preset실모("new"));
  EXPECT_FALSE(model.delete_preset실모("kept"));
  // The sink refers to the local errors vector, so it must be gone before the test ends.
  app_logger().remove_sink(sink);
  // One comparison covers both directions: "new" was taken out again and "kept" was put back.
  EXPECT_EQ(presets.map.keys(), std::vector<std::string>{"kept"});
  EXPECT_EQ(mock.map.keys(), std::vector<std::string>{"kept"});
  EXPECT_EQ(model.preset_shown, "");
  EXPECT_EQ(model.실모preset_shown, "");
  // Must stop the test on a mismatch, since the lines below index into errors. The calls ran in
  // order, so entries 0 and 1 concern the check-box file, 2 and 3 the mock-test file.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find("checkbox_presets.json"), std::string::npos);
  EXPECT_NE(errors[2].find("presets_mocktest.json"), std::string::npos);
}
