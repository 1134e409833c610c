#pragma once
// What the export remembers between openings of its window, in the app-data folder. Each file is
// read whole and written whole (atomically); a missing file means the default named here.
//
//  file                          content                                form                default
//  last_checkbox_ext_state.json  tick key -> true/false                 one line, escaped   no ticks
//  rows_order.json               row names in the window's order         one line, escaped   []
//  row_order_presets.json        preset name -> row names                one line, escaped   {}
//  extract_window_remember.json  {"extract_remember": bool, others kept} indent 4, UTF-8     false
//  applyoption_state.json        {"applyoption": "0" | "1"}              one line            "0"
//  text_input_data.txt           the passage-id box's text               UTF-8 text          ""
//  presets_last_state.json       one style record (19 keys)              indent 4, UTF-8     (see below)
//  edit_presets.json             preset name -> style record             indent 4, UTF-8     {}
// "One line, escaped" is JSON on one line with ", " and ": " between items and every non-ASCII
// character as a \u escape (pure ASCII files). A file that exists but is not JSON of the right
// shape reads as the default. A damaged row_order_presets.json or edit_presets.json is moved aside
// before the next write (see set_aside_unreadable_json), never silently replaced by one preset.
// Entries of row_order_presets.json that are no list of row names are not offered as presets and
// stay in the file as they were through every save.
//
// Writers give false and log an error line on "app" when the file could not be written; nothing
// else changes (the caller decides whether to go on).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/style_options.hpp"
#include "platform/logger.hpp"
#include "shell/core/ordered_map.hpp"

namespace kestrin::word_export {

using RowList = std::vector<std::string>;
using RowOrderPresets = OrderedMap<RowList>;

inline constexpr const char* kLastCheckboxExtStateFile = "last_checkbox_ext_state.json";
inline constexpr const char* kRowsOrderFile = "rows_order.json";
inline constexpr const char* kRowOrderPresetsFile = "row_order_presets.json";
inline constexpr const char* kExtractWindowRememberFile = "extract_window_remember.json";
inline constexpr const char* kApplyOptionStateFile = "applyoption_state.json";
inline constexpr const char* kTextInputDataFile = "text_input_data.txt";
inline constexpr const char* kPresetsLastStateFile = "presets_last_state.json";
inline constexpr const char* kEditPresetsFile = "edit_presets.json";
inline constexpr const char* kNoButtonClicked = "No button clicked";

class ExportStateFiles {
 public:
  explicit ExportStateFiles(std::filesystem::path app_data_dir) : dir_(std::move(app_data_dir)) {}
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path file(const char* name) const { return dir_ / name; }

  TickMap load_last_state_추출용() const;
  bool save_last_checkbox_state_추출용(const TickMap& ticks) const;

  RowList load_last_rows_order() const;
  bool save_last_rows_order(const RowList& rows) const;

  RowOrderPresets load_row_order_presets_from_file() const;
  bool save_row_order_presets_to_file(const RowOrderPresets& presets) const;

  // The remember flag: false when the file is missing, garbled or lacks the member.
  bool load_extract_window_remember_state() const;
  // Merges {"extract_remember": flag} into the file's object (other members stay).
  bool save_extract_window_remember_state(bool remember) const;

  // "0" or "1"; "0" when missing or garbled.
  std::string load_applyoption_state() const;
  bool save_applyoption_state(const std::string& flag) const;

  // The box text; nullopt when the file is missing.
  std::optional<std::string> load_text_input_data() const;
  bool save_text_input_data(const std::string& text) const;

 private:
  std::filesystem::path dir_;
};

// ---- the style record as JSON --------------------------------------------------------------

// The record as its files hold it: the 19 keys, sizes written as whole numbers when they are whole,
// the tag-removal flag as 0/1, the cover path as text ("No button clicked" when empty).
nlohmann::ordered_json style_record_json(const ExportStyleOptions& record);

// Copies the keys present in `selections` (the cover window's map, or a stored record) into the
// record. Numbers must be JSON numbers, the flag 0/1/true/false; values of other forms are skipped.
// The cover path is taken from `cover_key` ("last_clicked_button" for files, "book_cover_path" for
// the cover window's hook, where an empty value keeps the record's cover).
void apply_style_json(ExportStyleOptions& record, const nlohmann::ordered_json& selections, const char* cover_key);

// Writes the record map to presets_last_state.json (indent 4, non-ASCII kept). A failure logs
// "Could not save to file: {e}" and gives false.
bool save_preset_last_state_for_save_document_as(const std::filesystem::path& file,
                                                 const nlohmann::ordered_json& record, Logger& log);
// Reads presets_last_state.json into the record for an export:
//  - missing: warning "Preset last state file {path} does not exist.", record unchanged;
//  - invalid JSON: error "Error decoding JSON from {path}: {e}", record unchanged;
//  - otherwise the 15 style fields take the file's values (absent keys keep theirs), the cover path
//    takes "last_clicked_button" (default cover when absent), the cover texts take the file's
//    values (their defaults when absent).
void load_preset_last_state_for_save_document_as(const std::filesystem::path& file, ExportStyleOptions& record,
                                                 const std::filesystem::path& program_dir, Logger& log);

// The template an export's cover comes from: the record's path, or the default template when the
// path is empty or "No button clicked", or (with a warning line) when the file no longer exists.
std::filesystem::path resolve_cover_template(const std::string& book_cover_path,
                                             const std::filesystem::path& program_dir, Logger& log);

}  // namespace kestrin::word_export
