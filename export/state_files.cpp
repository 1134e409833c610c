/*
 * Loads and saves the export window's small state files and turns the style record into JSON and
 * back. Loads are lenient: a missing file or a value of the wrong shape gives an empty list, a
 * default or a skipped entry, while saves report failure as false after logging it. The style
 * functions work on a record the caller holds: style_record_json writes its fields under fixed
 * keys, and apply_style_json lays stored values over it, with fraction_form carrying the written
 * form of each number from load to save. resolve_cover_template then turns the stored cover path
 * into a file to use.
 */
#include "export/state_files.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/json_state.hpp"
#include "shell/core/checkbox_presets.hpp"

namespace kestrin::word_export {
namespace {

// Logs the failure here, so callers only pass the bool on.
bool write_logged(const std::filesystem::path& path, const std::string& data) {
  WriteResult r = write_file_atomic(path, data);
  if (!r) app_logger().error("설정 파일을 저장하지 못했습니다: " + path.filename().string() + " (" + r.error + ")");
  return static_cast<bool>(r);
}

bool write_compact(const std::filesystem::path& path, const ojson& value) {
  return write_logged(path, dump_json(value, JsonForm::compact_escaped()));
}

// Drops elements that are not strings and keeps the order of the rest: ["a", 3, "b"] gives a, b.
RowList string_list(const ojson& v) {
  RowList out;
  if (!v.is_array()) return out;
  for (const auto& item : v)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// A row-order preset as the window holds it: an array of row names.
bool is_row_list(const ojson& v) {
  // An empty array passes too, because all_of is true on an empty range, so a preset without rows
  // still counts as a preset.
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const ojson& item) { return item.is_string(); });
}

// Whole values lose their fraction: 12.0 becomes 12, while 10.5 stays a double. The 1e15 bound
// keeps the cast within long long and in the range where a double holds whole numbers exactly.
ojson number_json(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<long long>(v);
  return v;
}

std::optional<double> as_number(const ojson& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Takes true/false, 0/1 and 0.0/1.0. Anything else, such as 2 or the string "1", gives nullopt, so
// the caller decides what stands in for it.
std::optional<bool> as_flag(const ojson& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer() || v.is_number_unsigned()) {
    const auto n = v.get<long long>();
    if (n == 0 || n == 1) return n == 1;
  }
  if (v.is_number_float()) {
    const double n = v.get<double>();
    if (n == 0.0 || n == 1.0) return n == 1.0;
  }
  return std::nullopt;
}

}  // namespace

// Only real booleans are taken here; a stored 1 is skipped, unlike in the loads that go through
// as_flag.
TickMap ExportStateFiles::load_last_state_추출용() const {
  TickMap out;
  auto j = read_json_file(file(kLastCheckboxExtStateFile));
  if (!j || !j->is_object()) return out;
  for (auto it = j->begin(); it != j->end(); ++it)
    if (it.value().is_boolean()) out.set(it.key(), it.value().get<bool>());
  return out;
}

bool ExportStateFiles::save_last_checkbox_state_추출용(const TickMap& ticks) const {
  ojson o = ojson::object();
  for (const auto& [k, v] : ticks) o[k] = v;
  return write_compact(file(kLastCheckboxExtStateFile), o);
}

// A missing file and one that holds no array both come back as an empty list.
RowList ExportStateFiles::load_last_rows_order() const {
  auto j = read_json_file(file(kRowsOrderFile));
  return j ? string_list(*j) : RowList{};
}

bool ExportStateFiles::save_last_rows_order(const RowList& rows) const {
  return write_compact(file(kRowsOrderFile), ojson(rows));
}

RowOrderPresets ExportStateFiles::load_row_order_presets_from_file() const {
  RowOrderPresets out;
  auto j = read_json_file(file(kRowOrderPresetsFile));
  if (!j || !j->is_object()) return out;
  for (auto it = j->begin(); it != j->end(); ++it)
    if (is_row_list(it.value())) out.set(it.key(), string_list(it.value()));
  return out;
}

bool ExportStateFiles::save_row_order_presets_to_file(const RowOrderPresets& presets) const {
  const auto path = file(kRowOrderPresetsFile);
  // Has to run before the write at the end, which replaces whatever is at this path.
  set_aside_unreadable_json(path);
  // The presets go in the file's order, new ones after; entries of another shape, which the window
  // neither offers nor changes, stay in their places as they were.
  ojson o = ojson::object();
  // With a file of A (rows), B (5) and C (rows), and presets A and D, the result is A with its new
  // rows, B still 5, then D. C goes, because a row list no longer among the presets counts as
  // deleted. A preset that shares its name with an entry of another shape replaces it.
  if (auto was = read_json_file(path); was && was->is_object())
    for (auto it = was->begin(); it != was->end(); ++it) {
      if (const RowList* rows = presets.find(it.key()))
        o[it.key()] = *rows;
      else if (!is_row_list(it.value()))
        o[it.key()] = it.value();
    }
  for (const auto& [name, rows] : presets)
    if (!o.contains(name)) o[name] = rows;
  return write_compact(path, o);
}

bool ExportStateFiles::load_extract_window_remember_state() const {
  const ojson o = read_json_object_or_empty(file(kExtractWindowRememberFile));
  auto it = o.find("extract_remember");
  if (it == o.end()) return false;
  auto flag = as_flag(*it);
  return flag.value_or(false);
}

bool ExportStateFiles::save_extract_window_remember_state(bool remember) const {
  // Merges its one key into the file instead of rewriting it, and so does not pass through
  // write_logged and logs for itself.
  WriteResult r =
      merge_json_file(file(kExtractWindowRememberFile), ojson{{"extract_remember", remember}}, JsonForm::indented(4));
  if (!r)
    app_logger().error("설정 파일을 저장하지 못했습니다: " + std::string(kExtractWindowRememberFile) + " (" + r.error +
                       ")");
  return static_cast<bool>(r);
}

std::string ExportStateFiles::load_applyoption_state() const {
  const ojson o = read_json_object_or_empty(file(kApplyOptionStateFile));
  auto it = o.find("applyoption");
  if (it == o.end()) return "0";
  // The string form is checked separately because as_flag refuses strings; 1, 1.0 and true are
  // caught by the next test.
  if (it->is_string() && it->get<std::string>() == "1") return "1";
  if (auto flag = as_flag(*it); flag && *flag) return "1";
  return "0";
}

bool ExportStateFiles::save_applyoption_state(const std::string& flag) const {
  return write_compact(file(kApplyOptionStateFile), ojson{{"applyoption", flag == "1" ? "1" : "0"}});
}

std::optional<std::string> ExportStateFiles::load_text_input_data() const {
  return read_whole_file(file(kTextInputDataFile));
}

bool ExportStateFiles::save_text_input_data(const std::string& text) const {
  return write_logged(file(kTextInputDataFile), text);
}

// ---- the style record -------------------------------------------------------------------------

// A size or spacing in the form it came in: with a fraction when it came so, else whole when whole.
ojson style_number_json(const ExportStyleOptions& r, std::string_view key, double v) {
  // For a key in fraction_form 12.0 is written as 12.0, otherwise as 12.
  if (r.fraction_form.count(key) && std::isfinite(v)) return v;
  return number_json(v);
}

// The keys must match those apply_style_json reads. The cover goes under "last_clicked_button", so
// reading this record back needs that name as cover_key.
ojson style_record_json(const ExportStyleOptions& r) {
  ojson o = ojson::object();
  o["selected_font_for_title"] = r.selected_font_for_title;
  o["selected_font_for_num"] = r.selected_font_for_num;
  o["selected_font_for_text"] = r.selected_font_for_text;
  o["selected_font_for_exp"] = r.selected_font_for_exp;
  o["size_heading"] = style_number_json(r, "size_heading", r.size_heading);
  o["size_num"] = style_number_json(r, "size_num", r.size_num);
  o["size_text"] = style_number_json(r, "size_text", r.size_text);
  o["size_exp"] = style_number_json(r, "size_exp", r.size_exp);
  o["color_heading"] = r.color_heading;
  o["color_num"] = r.color_num;
  o["color_text"] = r.color_text;
  o["color_exp"] = r.color_exp;
  o["line_text"] = style_number_json(r, "line_text", r.line_text);
  o["line_exp"] = style_number_json(r, "line_exp", r.line_exp);
  o["tagremoval_flag"] = r.tagremoval_flag ? 1 : 0;
  // An empty path is stored as the kNoButtonClicked marker; resolve_cover_template treats both as
  // the default cover.
  o["last_clicked_button"] = r.book_cover_path.empty() ? std::string(kNoButtonClicked) : r.book_cover_path;
  o["school_grade"] = r.text_school_grade;
  o["exam_type"] = r.text_exam_type;
  o["week"] = r.text_week;
  return o;
}

// A key that is absent or holds the wrong type leaves its field as it was, so a partial record
// changes only what it names.
void apply_style_json(ExportStyleOptions& r, const ojson& j, const char* cover_key) {
  if (!j.is_object()) return;
  auto text = [&](const char* key, std::string& field) {
    if (auto it = j.find(key); it != j.end() && it->is_string()) field = it->get<std::string>();
  };
  auto number = [&](const char* key, double& field) {
    if (auto it = j.find(key); it != j.end())
      if (auto n = as_number(*it)) {
        field = *n;
        // Remembers the form of the number just read, so that style_number_json can write it back
        // alike; a whole number clears a mark left by an earlier load.
        if (it->is_number_float())
          r.fraction_form.insert(key);
        else
          r.fraction_form.erase(std::string(key));
      }
  };
  text("selected_font_for_title", r.selected_font_for_title);
  text("selected_font_for_num", r.selected_font_for_num);
  text("selected_font_for_text", r.selected_font_for_text);
  text("selected_font_for_exp", r.selected_font_for_exp);
  number("size_heading", r.size_heading);
  number("size_num", r.size_num);
  number("size_text", r.size_text);
  number("size_exp", r.size_exp);
  text("color_heading", r.color_heading);
  text("color_num", r.color_num);
  text("color_text", r.color_text);
  text("color_exp", r.color_exp);
  number("line_text", r.line_text);
  number("line_exp", r.line_exp);
  if (auto it = j.find("tagremoval_flag"); it != j.end())
    if (auto f = as_flag(*it)) r.tagremoval_flag = *f;
  if (auto it = j.find(cover_key); it != j.end() && it->is_string()) {
    const std::string path = it->get<std::string>();
    // An empty path under "book_cover_path" keeps the current cover, while under another key it
    // clears it. The string_view makes this compare the text, not the pointers.
    if (!path.empty() || std::string_view(cover_key) != "book_cover_path") r.book_cover_path = path;
  }
  text("school_grade", r.text_school_grade);
  text("exam_type", r.text_exam_type);
  text("week", r.text_week);
}

bool save_preset_last_state_for_save_document_as(const std::filesystem::path& file, const ojson& record, Logger& log) {
  WriteResult r = write_json_file(file, record, JsonForm::indented(4));
  if (!r) log.error("Could not save to file: " + r.error);
  return static_cast<bool>(r);
}

// The record is touched only once the file has parsed as an object; each earlier return leaves it
// unchanged.
void load_preset_last_state_for_save_document_as(const std::filesystem::path& file, ExportStyleOptions& record,
                                                 const std::filesystem::path& program_dir, Logger& log) {
  auto bytes = read_whole_file(file);
  if (!bytes) {
    log.warning("Preset last state file " + file.string() + " does not exist.");
    return;
  }
  ojson j;
  try {
    j = ojson::parse(*bytes);
  } catch (const std::exception& e) {
    log.error("Error decoding JSON from " + file.string() + ": " + e.what());
    return;
  }
  if (!j.is_object()) {
    log.error("Unexpected error loading preset last state: not a JSON object");
    return;
  }
  ExportStyleOptions defaults = ExportStyleOptions::defaults(program_dir);
  // These four fields go back to defaults before the file is applied, so a key it lacks does not
  // keep the previous value. Fonts, sizes, colours, spacing and the tag flag do keep theirs.
  record.book_cover_path = defaults.book_cover_path;
  record.text_school_grade = defaults.text_school_grade;
  record.text_exam_type = defaults.text_exam_type;
  record.text_week = defaults.text_week;
  apply_style_json(record, j, "last_clicked_button");
}

std::filesystem::path resolve_cover_template(const std::string& book_cover_path,
                                             const std::filesystem::path& program_dir, Logger& log) {
  const std::filesystem::path fallback = default_cover_path(program_dir);
  if (book_cover_path.empty() || book_cover_path == kNoButtonClicked) return fallback;
  std::error_code ec;
  const std::filesystem::path path(book_cover_path);
  // With the error_code overload a failed lookup does not throw; it counts as not a file and leads
  // to the fallback.
  if (std::filesystem::is_regular_file(path, ec)) return path;
  log.warning("표지 파일을 찾을 수 없어 기본 표지를 사용합니다: " + book_cover_path);
  return fallback;
}

}  // namespace kestrin::word_export
