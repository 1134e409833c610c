/*
 * Keeps the files that surround a workbook: numbered backups, the recent-files list, the last
 * saved workbook, the tooltip setting and the latest output folder and name. Reads that fail end
 * in a default value, while the saving functions return false. For a backup, make_backup picks a
 * slot, copies the workbook there and then lets cleanup_old_backups remove aged copies. Both
 * cleanup functions choose files by name alone, so is_backup_name and the names built by
 * backup_slot must stay in step.
 */
#include "shell/core/document_files.hpp"

#include <QString>

#include <cstdio>

#include "platform/atomic_file.hpp"
#include "platform/json_state.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"

namespace kestrin {
namespace fs = std::filesystem;

namespace {
Logger& console() { return Logger::get("kestrin"); }

// The ending is compared case-sensitively, but "_backup" may stand anywhere: "report_backup2.xlsx"
// matches, and so does "my_backup_plan.xlsx".
bool is_backup_name(const std::string& name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".xlsx") == 0 &&
         name.find("_backup") != std::string::npos;
}

bool copy_keeping_time(const fs::path& from, const fs::path& to, std::string* error) {
  auto data = read_whole_file(from);
  if (!data) {
    if (error) *error = "cannot read " + from.string();
    return false;
  }
  auto w = write_file_atomic(to, *data);
  if (!w) {
    if (error) *error = w.error;
    return false;
  }
  std::error_code ec;
  // The copy takes over the workbook's modification time, so cleanup_old_backups measures age from
  // the last change to the workbook, not from the copying. A failure here is ignored, as the data
  // is already written.
  fs::last_write_time(to, fs::last_write_time(from, ec), ec);
  return true;
}
}  // namespace

// Composes split characters, so that the three jamo ᄒ, ᅡ and ᆫ become the single syllable 한 and
// both spellings compare equal.
std::string nfc(const std::string& text) {
  return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

// For report.xlsx, slot 1 is report_backup.xlsx without a number and slot 2 is
// report_backup2.xlsx.
fs::path backup_slot(const fs::path& backup_dir, const fs::path& workbook, int k) {
  const std::string stem = workbook.stem().string(), ext = workbook.extension().string();
  return backup_dir / (stem + "_backup" + (k == 1 ? std::string() : std::to_string(k)) + ext);
}

bool make_backup(const fs::path& workbook, const fs::path& backup_dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(workbook, ec)) {
    console().error("Original Excel file does not exist at " + workbook.string() + ". Cannot create backup.");
    if (error) *error = "workbook missing";
    return false;
  }
  std::string why;
  int free_slot = 0;
  // Takes the lowest free number, so a gap left by a deleted backup is filled before anything is
  // shifted.
  for (int k = 1; k <= MAX_BACKUPS && !free_slot; ++k)
    if (!fs::exists(backup_slot(backup_dir, workbook, k), ec)) free_slot = k;
  bool ok = true;
  if (free_slot) {
    ok = copy_keeping_time(workbook, backup_slot(backup_dir, workbook, free_slot), &why);
  } else {
    fs::remove(backup_slot(backup_dir, workbook, 1), ec);
    // Ascending order matters: each rename moves into the slot just vacated, 2 to 1, then 3 to 2,
    // until the last slot is free for the new copy. If moving 5 to 4 fails, slot 4 stays empty and
    // the next call fills it.
    for (int k = 2; k <= MAX_BACKUPS && ok; ++k) {
      fs::rename(backup_slot(backup_dir, workbook, k), backup_slot(backup_dir, workbook, k - 1), ec);
      if (ec) {
        ok = false;
        why = ec.message();
      }
    }
    if (ok) ok = copy_keeping_time(workbook, backup_slot(backup_dir, workbook, MAX_BACKUPS), &why);
  }
  if (!ok) {
    console().error("Error during backup process: " + why);
    if (error) *error = why;
    return false;
  }
  // Runs only after a successful copy, so a failed backup does not cost older ones through ageing.
  cleanup_old_backups(backup_dir);
  return true;
}

void cleanup_old_backups(const fs::path& dir, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  // With 7 days the limit lies 168 hours before `now`; a file exactly that old is kept.
  const auto limit = now - std::chrono::hours(24 * BACKUP_RETENTION_DAYS);
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec) || !is_backup_name(entry.path().filename().string())) continue;
    auto mtime = std::chrono::file_clock::to_sys(entry.last_write_time(ec));
    if (ec || mtime >= limit) continue;
    // remove() also returns false without an error when the file is already gone, and that case is
    // not logged.
    if (!fs::remove(entry.path(), ec) && ec)
      console().error("Failed to delete " + entry.path().string() + ": " + ec.message());
  }
}

// Deletes by name whatever the age. The iterator does not descend, so files in subfolders such as
// backups/ are left alone.
void cleanup_all_old_backups(const fs::path& app_data_dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(app_data_dir, ec)) {
    if (!entry.is_regular_file(ec) || !is_backup_name(entry.path().filename().string())) continue;
    if (!fs::remove(entry.path(), ec) && ec)
      console().error("Failed to delete " + entry.path().string() + ": " + ec.message());
  }
}

std::vector<std::string> load_recent_files(const fs::path& file) {
  std::vector<std::string> out;
  auto j = read_json_file(file);
  if (!j || !j->is_array()) return out;
  // Entries that are not strings are skipped without using up room under the limit.
  for (const auto& v : *j)
    if (v.is_string() && out.size() < kMaxRecentFiles) out.push_back(v.get<std::string>());
  return out;
}

bool save_recent_files(const fs::path& file, const std::vector<std::string>& list) {
  ojson j = ojson::array();
  for (const auto& p : list) j.push_back(p);
  // The list in memory is empty when the file could not be read at start: that file is kept aside.
  set_aside_unreadable_json(file, JsonTop::Array);
  auto w = write_json_file(file, j, JsonForm::compact_escaped());
  if (!w) app_logger().error("최근 파일 목록을 저장할 수 없습니다: " + w.error);
  return w.ok;
}

// Erasing first moves a known path to the front instead of listing it twice: adding b to a, b, c
// gives b, a, c. Past the limit, the entries at the end drop out.
std::vector<std::string> with_recent_file(std::vector<std::string> list, const std::string& path) {
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);
  return list;
}

// Reading has a side effect: when there is no usable entry, the file itself is deleted. Whether
// the named workbook still exists is not checked here.
std::optional<std::string> load_recent_file_info(const fs::path& file) {
  auto j = read_json_file(file);
  if (j && j->is_object()) {
    auto it = j->find("last_saved_file");
    if (it != j->end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  delete_last_saved_file_info(file);
  return std::nullopt;
}

bool save_last_saved_file(const fs::path& file, const std::string& workbook) {
  auto w = write_json_file(file, ojson{{"last_saved_file", workbook}}, JsonForm::compact_escaped());
  if (!w) console().error("cannot write " + file.string() + ": " + w.error);
  return w.ok;
}

void delete_last_saved_file_info(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

bool load_tooltip_setting(const fs::path& file, const Fernet& cipher) {
  auto text = read_encrypted_file(file, cipher);
  // Tooltips default to on when the file is missing or cannot be deciphered; once it is readable,
  // any text other than exactly "True" turns them off.
  return !text || *text == "True";
}

bool save_tooltip_setting(const fs::path& file, const Fernet& cipher, bool enabled) {
  return write_encrypted_file(file, cipher, enabled ? "True" : "False");
}

// Expects the folder on the first line and the file name on the second, ignoring later lines. The
// pair stands or falls together: if the folder no longer exists, the stored name is dropped too
// and `home` with "output.docx" is returned.
std::pair<std::string, std::string> get_most_recent_folder_and_file(const fs::path& file, const std::string& home) {
  auto text = read_whole_file(file);
  if (text) {
    auto nl = text->find('\n');
    if (nl != std::string::npos) {
      std::string folder = text->substr(0, nl), name = text->substr(nl + 1);
      if (!folder.empty() && folder.back() == '\r') folder.pop_back();
      if (auto nl2 = name.find('\n'); nl2 != std::string::npos) name.resize(nl2);
      std::error_code ec;
      if (fs::is_directory(folder, ec)) return {folder, name};
    }
  }
  return {home, "output.docx"};
}

bool set_most_recent_folder_and_file(const fs::path& file, const std::string& folder, const std::string& file_name) {
  auto w = write_file_atomic(file, folder + "\n" + file_name);
  if (!w) console().error("cannot write " + file.string() + ": " + w.error);
  return w.ok;
}

}  // namespace kestrin
