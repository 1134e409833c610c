/*
 * Checks the document file helpers against real files in temporary folders: numbered backups of a
 * workbook, the recent files list, and the small records for the last saved file, the tooltip
 * setting and the export folder. Tests prepare a folder with `put`, which also sets a file's age,
 * call the helper, then compare what is on disk through `slurp`. Several checks compare exact file
 * bytes, so a change of JSON spacing or escaping fails them even if loading still works. Each test
 * has its own folder, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/atomic_file.hpp"
#include "shell/core/document_files.hpp"
#include "test_support.hpp"

using namespace kestrin;
namespace fs = std::filesystem;
using kestrin::test::TempDir;

namespace {
// The temporary stream is closed at the end of its statement, before the time is set; a later
// flush could move the modification time back to now.
void put(const fs::path& p, const std::string& text, int age_days = 0) {
  std::ofstream(p, std::ios::binary) << text;
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * age_days));
}
// An unreadable file yields a marker text, so a comparison fails with a readable message instead
// of the test stopping.
std::string slurp(const fs::path& p) { return read_whole_file(p).value_or("<missing>"); }
}  // namespace

// Rotation and clean-up, one row per starting state of the 15 slots.
TEST(Backups, RotationAndCleanupTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> present;  // slot, age in days
    std::map<int, std::string> expect;         // slot -> content ("new" is the workbook)
    std::set<int> gone;
  };
  std::vector<std::pair<int, int>> all15;
  for (int k = 1; k <= 15; ++k) all15.push_back({k, 0});
  // In the last row slot 1 is 8 days old and is deleted, yet the new backup goes to slot 3: the
  // free slot is not the one the clean-up empties. With all 15 taken, old1 is dropped and old2 to
  // old15 each move down one.
  const Case cases[] = {
      {"no slots: slot 1", {}, {{1, "new"}}, {2}},
      {"slot 1 taken: slot 2", {{1, 0}}, {{1, "old1"}, {2, "new"}}, {3}},
      {"gap is filled first", {{1, 0}, {2, 0}, {5, 0}}, {{3, "new"}, {5, "old5"}}, {4}},
      {"all 15: shift down, write 15", all15, {{1, "old2"}, {14, "old15"}, {15, "new"}}, {}},
      {"older than 7 days are deleted", {{1, 8}, {2, 3}}, {{2, "old2"}, {3, "new"}}, {1}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path workbook = dir / "passages.xlsx";
    const fs::path backups = dir / "backups";
    fs::create_directory(backups);
    put(workbook, "new");
    // The content names the slot a file started in, so "old2" found in slot 1 proves a shift.
    for (auto [slot, age] : c.present) put(backup_slot(backups, workbook, slot), "old" + std::to_string(slot), age);
    ASSERT_TRUE(make_backup(workbook, backups)) << c.what;
    for (const auto& [slot, content] : c.expect)
      EXPECT_EQ(slurp(backup_slot(backups, workbook, slot)), content) << c.what << " slot " << slot;
    for (int slot : c.gone)
      EXPECT_FALSE(fs::exists(backup_slot(backups, workbook, slot))) << c.what << " slot " << slot;
  }
}

TEST(Backups, NamesTimesAndSharedSlots) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "backups");
  EXPECT_EQ(backup_slot(dir / "backups", "/x/passages.xlsx", 1).filename(), "passages_backup.xlsx");
  EXPECT_EQ(backup_slot(dir / "backups", "/x/passages.xlsx", 15).filename(), "passages_backup15.xlsx");
  // Two days old, so a copy stamped with the present time would be noticed, while still too young
  // for the 7-day clean-up.
  put(dir / "a" / "passages.xlsx", "A", 2);
  put(dir / "b" / "passages.xlsx", "B");
  ASSERT_TRUE(make_backup(dir / "a" / "passages.xlsx", dir / "backups"));
  ASSERT_TRUE(make_backup(dir / "b" / "passages.xlsx", dir / "backups"));
  // Same stem and suffix in two folders share one set of slots.
  EXPECT_EQ(slurp(dir / "backups" / "passages_backup.xlsx"), "A");
  EXPECT_EQ(slurp(dir / "backups" / "passages_backup2.xlsx"), "B");
  // The copy keeps the workbook's modification time.
  EXPECT_EQ(fs::last_write_time(dir / "backups" / "passages_backup.xlsx"),
            fs::last_write_time(dir / "a" / "passages.xlsx"));
  EXPECT_FALSE(make_backup(dir / "gone.xlsx", dir / "backups"));
}

// The backup here is brand new and still deleted: this clean-up goes by name, not by age as
// `make_backup` does.
TEST(Backups, CleanupOfTheAppDataFolderTakesOnlyBackupWorkbooks) {
  TempDir dir;
  put(dir / "old_backup3.xlsx", "x");
  put(dir / "notes.xlsx", "keep");
  put(dir / "key.key", "keep");
  cleanup_all_old_backups(dir.path());
  EXPECT_FALSE(fs::exists(dir / "old_backup3.xlsx"));
  EXPECT_TRUE(fs::exists(dir / "notes.xlsx"));
  EXPECT_TRUE(fs::exists(dir / "key.key"));
}

TEST(RecentFiles, NewestFirstAtMostTenNoDuplicates) {
  std::vector<std::string> list;
  // Eleven additions to a list of ten push out the first, so 11 is at the front and 2 at the back.
  for (int i = 1; i <= 11; ++i) list = with_recent_file(list, "/w/" + std::to_string(i) + ".xlsx");
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/w/11.xlsx");
  EXPECT_EQ(list.back(), "/w/2.xlsx");
  list = with_recent_file(list, "/w/5.xlsx");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/w/5.xlsx");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/w/5.xlsx"), 1);

  TempDir dir;
  ASSERT_TRUE(save_recent_files(dir / "recent_files.json", {"/홈/문제.xlsx", "/a.xlsx"}));
  EXPECT_EQ(slurp(dir / "recent_files.json"), "[\"/\\ud648/\\ubb38\\uc81c.xlsx\", \"/a.xlsx\"]");
  EXPECT_EQ(load_recent_files(dir / "recent_files.json"), (std::vector<std::string>{"/홈/문제.xlsx", "/a.xlsx"}));
  // Broken JSON reads as an empty list.
  put(dir / "bad.json", "{oops");
  EXPECT_TRUE(load_recent_files(dir / "bad.json").empty());
}

TEST(DocumentFiles, LastSavedFileSettingsAndExportFolder) {
  TempDir dir;
  const auto last = dir / "last_saved_file.json";
  ASSERT_TRUE(save_last_saved_file(last, "/홈/a.xlsx"));
  EXPECT_EQ(slurp(last), "{\"last_saved_file\": \"/\\ud648/a.xlsx\"}");
  EXPECT_EQ(load_recent_file_info(last), "/홈/a.xlsx");
  put(last, "{\"other\": 1}");
  EXPECT_FALSE(load_recent_file_info(last));
  EXPECT_FALSE(fs::exists(last)) << "an unusable record is deleted";

  const auto key = *Fernet::from_key(Fernet::generate_key());
  const auto settings = dir / "settings.enc";
  EXPECT_TRUE(load_tooltip_setting(settings, key)) << "missing means true";
  // False is the value to save, since a failed load gives true and would look like success.
  ASSERT_TRUE(save_tooltip_setting(settings, key, false));
  EXPECT_FALSE(load_tooltip_setting(settings, key));
  EXPECT_TRUE(load_tooltip_setting(settings, *Fernet::from_key(Fernet::generate_key()))) << "another key reads true";

  const auto folder_file = dir / "recent_folder.txt";
  EXPECT_EQ(get_most_recent_folder_and_file(folder_file, "/home/t"),
            (std::pair<std::string, std::string>{"/home/t", "output.docx"}));
  ASSERT_TRUE(set_most_recent_folder_and_file(folder_file, dir.path().string(), "3주차.docx"));
  EXPECT_EQ(slurp(folder_file), dir.path().string() + "\n3주차.docx");
  EXPECT_EQ(get_most_recent_folder_and_file(folder_file, "/home/t").second, "3주차.docx");
  // Saving a folder that does not exist succeeds; reading it back gives the fallback folder
  // instead.
  ASSERT_TRUE(set_most_recent_folder_and_file(folder_file, (dir / "gone").string(), "x.docx"));
  EXPECT_EQ(get_most_recent_folder_and_file(folder_file, "/home/t").first, "/home/t");
}
