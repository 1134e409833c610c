#pragma once
// The document's small files: rotating backups, the recent-files list, the last workbook,
// the table-tooltip flag and the last export folder.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fernet.hpp"

namespace kestrin {

// --- Backups -------------------------------------------------------------------------------
// Slot 1 is S_backup.X, slot k (2..15) S_backupk.X, for a workbook with stem S and suffix X.
std::filesystem::path backup_slot(const std::filesystem::path& backup_dir, const std::filesystem::path& workbook,
                                  int k);
// Copies the workbook into the first free slot, or (all 15 taken) drops slot 1, moves each slot
// down one and writes slot 15. Copies keep the workbook's modification time. Then cleans up.
// Returns false (with a reason) when the backup stage failed; the save itself stands.
bool make_backup(const std::filesystem::path& workbook, const std::filesystem::path& backup_dir,
                 std::string* error = nullptr);
// Deletes "*_backup*.xlsx" files in `dir` older than the retention time.
void cleanup_old_backups(const std::filesystem::path& dir,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Deletes every "*_backup*.xlsx" directly in the app-data folder (where older versions kept them).
void cleanup_all_old_backups(const std::filesystem::path& app_data_dir);

// --- Recent files (recent_files.json: newest first, at most 10) -----------------------------
inline constexpr size_t kMaxRecentFiles = 10;
std::vector<std::string> load_recent_files(const std::filesystem::path& file);
// Writes the whole list; a file there that holds no readable list is set aside first
// (set_aside_unreadable_json).
bool save_recent_files(const std::filesystem::path& file, const std::vector<std::string>& list);
// Moves `path` to the front (an equal entry is removed first) and keeps the first 10.
std::vector<std::string> with_recent_file(std::vector<std::string> list, const std::string& path);

// --- last_saved_file.json -------------------------------------------------------------------
// The remembered path; a missing, unreadable or pathless file is deleted and gives nullopt.
std::optional<std::string> load_recent_file_info(const std::filesystem::path& file);
bool save_last_saved_file(const std::filesystem::path& file, const std::string& workbook);
void delete_last_saved_file_info(const std::filesystem::path& file);

// --- settings.enc (the table-tooltip flag) -------------------------------------------------
bool load_tooltip_setting(const std::filesystem::path& file, const Fernet& cipher);
bool save_tooltip_setting(const std::filesystem::path& file, const Fernet& cipher, bool enabled);

// --- recent_folder.txt (last Word export) ---------------------------------------------------
std::pair<std::string, std::string> get_most_recent_folder_and_file(const std::filesystem::path& file,
                                                                    const std::string& home);
bool set_most_recent_folder_and_file(const std::filesystem::path& file, const std::string& folder,
                                     const std::string& file_name);

// NFC form of a UTF-8 text (display and comparison; file I/O keeps the path as it is).
std::string nfc(const std::string& text);

}  // namespace kestrin
