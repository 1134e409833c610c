#pragma once
// The custom prompt and the AI model:
//  - CustomOptionWindow "커스텀 프롬프트 편집" (800x380): the prompt with presets and the model
//    choice; its 확인 writes last_ai and custom_prompt.txt and only then offers `selected_ai`;
//  - PromptEditor, the plain editor of update_prompt (600x400): the prompt shown as stored, with
//    presets and "선택"; no Escape binding.
// Both share customprompt_presets.json (compact, escaped, in insertion order), saved and deleted
// without a question.
#include <functional>
#include <optional>
#include <string>

#include "platform/json_state.hpp"
#include "options/ui/popup.hpp"
#include "options/ui/preset_list.hpp"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kestrin {

class CustomOptionWindow : public OptionPopup {
 public:
  // `set_checkbox_func`: ticks 커스텀_Normal (from the 커스텀 "옵션" button); none from the menu.
  CustomOptionWindow(QWidget* master, std::function<void(bool)> set_checkbox_func = {});

  std::string load_custom_prompt() const;
  std::string load_last_ai() const;  // the display name to select
  bool save_last_ai(const std::string& model_id);
  // 확인: false (window open, nothing set or ticked) when a write failed.
  bool on_confirm();
  void on_closing() { finish(); }

  // Set by a successful 확인: the chosen model id.
  const std::optional<std::string>& selected_ai() const { return selected_ai_; }
  QPlainTextEdit* prompt_box() const { return prompt_box_; }
  QRadioButton* model_button(const std::string& display_name) const;
  std::string chosen_display_name() const;
  // The presets: 저장 and 삭제 without a question; choosing a name fills the prompt box.
  void save_preset();
  void delete_preset();
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* name_field() const { return name_field_; }

 private:
  std::function<void(bool)> set_checkbox_func_;
  QPlainTextEdit* prompt_box_ = nullptr;
  QButtonGroup* models_ = nullptr;
  QComboBox* preset_list_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  std::unique_ptr<PresetList> presets_;
  std::optional<std::string> selected_ai_;
};

class PromptEditor : public OptionPopup {
 public:
  explicit PromptEditor(QWidget* master);
  // 선택: writes the box, trimmed, and closes; false when the write failed (the window stays).
  bool on_select();
  QPlainTextEdit* prompt_box() const { return prompt_box_; }
  void save_preset();
  void delete_preset() { presets_->remove(); }
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* name_field() const { return name_field_; }

 private:
  QPlainTextEdit* prompt_box_ = nullptr;
  QComboBox* preset_list_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  std::unique_ptr<PresetList> presets_;
};

}  // namespace kestrin
