#pragma once
// The opener registry: how the shell reaches the windows of the other subsystems without knowing
// them. Each subsystem's install function (called from app/) puts its openers here under the
// names below; the main frame, and windows of one subsystem that open another's, call them by
// name. An opener that is not installed logs "이 기능은 다음 버전에서 제공됩니다." instead.
//
// Plain openers take no arguments. Launchers take optional arguments, passed as a map whose keys
// each opener documents where it is installed.
#include <QVariantMap>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace kestrin {

namespace opener {
// Shell (installed by the shell itself).
inline constexpr const char* kFindReplace = "find_replace";
inline constexpr const char* kPassageIdTool = "passage_id_tool";
inline constexpr const char* kDeleteSheetTool = "delete_sheet_tool";
inline constexpr const char* kCreateSheetTool = "create_sheet_tool";
inline constexpr const char* kRenameSheetTool = "rename_sheet_tool";
inline constexpr const char* kDeletePassageTool = "delete_passage_tool";
inline constexpr const char* kRowSortTool = "row_sort_tool";
inline constexpr const char* kSheetSortTool = "sheet_sort_tool";
inline constexpr const char* kMergeExcelFiles = "merge_excel_files";
// Question generation.
inline constexpr const char* kMakeQuestions = "pre_open_question_checkbox";
inline constexpr const char* kManualMockTest = "open_question_count_popup";
// Question editor: opens "Edit Cell" over the main table's selected row.
inline constexpr const char* kEditCell = "edit_cell_main";
// Word export.
inline constexpr const char* kExport = "open_extract_checkbox";
// Generation options.
inline constexpr const char* kEditorOptions = "출제창option_popup";
inline constexpr const char* kCustomOptions = "open_custom_options";
inline constexpr const char* kCustomOptionsFromMenu = "open_custom_options_from_menu";
inline constexpr const char* kUpdatePrompt = "update_prompt";
inline constexpr const char* kVoiceOptions = "open_voice_options";
inline constexpr const char* kManualMockTestComposer = "open_manual_mocktest";
// Passage intake.
inline constexpr const char* kPassageEditor = "passage_editor";
inline constexpr const char* kLoadQuestions = "load_questions";
// The per-type option openers are named "{type}_option" (see option_opener_name in generation).
}  // namespace opener

using OpenerArgs = QVariantMap;

// A plain opener (no arguments) or a launcher (optional arguments).
class Opener {
 public:
  Opener() = default;
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Opener>>>
  Opener(F f) {  // NOLINT: implicit, so `openers["x"] = [] { ... };` reads naturally
    if constexpr (std::is_invocable_v<F&, const OpenerArgs&>) {
      fn_ = std::move(f);
    } else {
      fn_ = [g = std::move(f)](const OpenerArgs&) mutable { g(); };
    }
  }
  void operator()(const OpenerArgs& args = {}) const {
    if (fn_) fn_(args);
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  std::function<void(const OpenerArgs&)> fn_;
};

class OpenerRegistry {
 public:
  Opener& operator[](const std::string& name) { return openers_[name]; }
  // Throws std::out_of_range for a missing name (tests).
  const Opener& at(const std::string& name) const { return openers_.at(name); }
  bool contains(const std::string& name) const {
    auto it = openers_.find(name);
    return it != openers_.end() && static_cast<bool>(it->second);
  }
  // Calls the opener; without one logs the "next version" line and returns false.
  bool open(const std::string& name, const OpenerArgs& args = {}) const;

 private:
  std::map<std::string, Opener> openers_;
};

}  // namespace kestrin
