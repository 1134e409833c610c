#pragma once
// The parallel-question sample editor "동형문제 복사기": four boxes (지문, 문제, 정답, 해설), the
// current sample in last_copy_question.txt and named samples in copyquestion_presets.json.
#include <memory>

#include "options/option_files.hpp"
#include "options/ui/popup.hpp"
#include "options/ui/preset_list.hpp"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kestrin {

class CopyQuestionPopup : public OptionPopup {
 public:
  explicit CopyQuestionPopup(QWidget* parent, const QString& default_font = QStringLiteral("Arial"));

  void on_popup_close() { finish(); }
  static int load_font_size() { return 12; }
  void load_presets();
  void load_last_copy_question();
  void save_preset();
  void delete_preset();
  void on_preset_selected(const QString& name);
  void save_and_close();

  QPlainTextEdit* box(int index) const { return boxes_[index]; }  // 지문, 문제, 정답, 해설
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* name_field() const { return name_field_; }

 private:
  options::CopySample boxes_text() const;
  void fill(const ojson& record);

  QPlainTextEdit* boxes_[4] = {};
  QComboBox* preset_list_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  std::unique_ptr<PresetList> presets_;
};

}  // namespace kestrin
