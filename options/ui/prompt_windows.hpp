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

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kestrin {

// The prompt presets of both editors and the list that shows them.
class PromptPresets {
 public:
  PromptPresets(QWidget* owner, QComboBox* list, QPlainTextEdit* prompt_box, QLineEdit* name_field,
                const QString& prompt_text);
  void load();
  void on_preset_selected(const QString& name);
  // 저장: nothing for an empty name (the hint is never a name); false when the file failed.
  bool save_preset();
  // 삭제: nothing when the list shows no preset; false when the file failed.
  bool delete_preset();
  const ojson& presets() const { return presets_; }

 private:
  bool save_presets_to_file();
  void show(const QString& shown);
  QWidget* owner_;
  QComboBox* list_;
  QPlainTextEdit* box_;
  QLineEdit* name_;
  QString prompt_text_;  // what the list shows while no name is chosen
  ojson presets_ = ojson::object();
};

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
  PromptPresets& presets() { return *presets_; }
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* name_field() const { return name_field_; }

 private:
  std::function<void(bool)> set_checkbox_func_;
  QPlainTextEdit* prompt_box_ = nullptr;
  QButtonGroup* models_ = nullptr;
  QComboBox* preset_list_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  std::unique_ptr<PromptPresets> presets_;
  std::optional<std::string> selected_ai_;
};

class PromptEditor : public OptionPopup {
 public:
  explicit PromptEditor(QWidget* master);
  // 선택: writes the box, trimmed, and closes; false when the write failed (the window stays).
  bool on_select();
  QPlainTextEdit* prompt_box() const { return prompt_box_; }
  PromptPresets& presets() { return *presets_; }
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* name_field() const { return name_field_; }

 private:
  QPlainTextEdit* prompt_box_ = nullptr;
  QComboBox* preset_list_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  std::unique_ptr<PromptPresets> presets_;
};

}  // namespace kestrin
