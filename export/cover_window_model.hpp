#pragma once
// The cover window's rules, without widgets: the font list, the form's values and the record map
// that "선택" hands on, the stored state shown at opening, and the style presets of
// edit_presets.json with their messages. The window (export/ui/cover_window.*) shows a
// CoverForm and reports what these functions return.
//
// Values keep the form they were stored in: a size stored as 12.0 shows as "12.0" and goes back
// out as 12.0, a whole 12 as "12". Sizes are rounded to half-points; a size or line-spacing field
// that holds no number refuses "선택" and "저장" with an error box.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrin::word_export {

using ojson = nlohmann::ordered_json;

// The installed families as the font choosers offer them: no names beginning with "@"; kept are
// names beginning with an ASCII letter or white space and names holding a Hangul syllable
// (U+AC00-U+D7AF); no duplicates; Hangul names first, each group sorted by name.
std::vector<std::string> list_system_fonts(const std::vector<std::string>& families);

struct CoverForm {
  std::string font_title, font_num, font_text, font_exp;
  std::string size_heading = "12", size_num = "10", size_text = "8", size_exp = "7";
  std::string color_heading = "#335581", color_num = "#4B76B0", color_text = "#000000", color_exp = "#000000";
  std::string line_text = "1.2", line_exp = "1.1";
  bool tagremoval = false;
  std::string last_clicked_button;  // the chosen template's path, "" when none is known
  std::string school_grade = "2024 한국학교 1학년 1학기";
  std::string exam_type = "중간고사 내신대비";
  std::string week = "1주차 숙제";

  // The start values with every font at the interface font.
  static CoverForm start(const std::string& interface_font);
};

// Shows a stored state (presets_last_state.json or a preset) over the form: an empty map changes
// nothing but the cover (`first_template`); otherwise every field takes its key's value or its
// start value (fonts: "나눔고딕"), the tag box only changes for 1/0/true/false, and the cover takes
// the stored value ("" when absent).
void apply_state_to_form(CoverForm& form, const ojson& state, const std::string& first_template);

struct UiMessage {
  std::string title;  // "Error" or "Success"
  std::string text;
};

// The record map of "선택" and "저장": the 19 keys plus "book_cover_path". Sizes and spacings as
// numbers (half-point rounding for sizes), the flag 1/0, "last_clicked_button" the path or
// "No button clicked", "book_cover_path" the path or "". An error message when a field holds no
// number.
struct SelectionsResult {
  ojson selections;
  std::optional<UiMessage> error;
};
SelectionsResult form_selections(const CoverForm& form);

// ---- style presets (edit_presets.json: name -> record, indent 4, non-ASCII kept) -------------

class EditPresets {
 public:
  explicit EditPresets(std::filesystem::path file) : file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

  struct Loaded {
    ojson presets = ojson::object();
    std::optional<UiMessage> error;  // invalid JSON
  };
  // Read afresh by every operation. Missing: no presets; invalid: the decode message.
  Loaded load() const;
  std::vector<std::string> names() const;
  // "불러올 설정 선택" when there are names, "저장된 서식 없음" when none.
  static std::string list_text(bool has_names);

  // "저장": the trimmed name gets `values`; the messages of the window.
  UiMessage save(const std::string& name, const ojson& values) const;
  // "삭제" of the list's text.
  UiMessage remove(const std::string& shown) const;
  // A preset by name, or nullopt (empty name, no such preset, unreadable file).
  std::optional<ojson> find(const std::string& name) const;

 private:
  std::optional<UiMessage> write(const ojson& presets) const;
  std::filesystem::path file_;
};

// presets_last_state.json for the cover window: missing -> {}, invalid -> {} and the message.
EditPresets::Loaded load_preset_last_state_from_file(const std::filesystem::path& file);
// Writes the map (indent 4, non-ASCII kept); the failure message when it cannot.
std::optional<UiMessage> save_preset_last_state_to_file(const std::filesystem::path& file, const ojson& values);

}  // namespace kestrin::word_export
