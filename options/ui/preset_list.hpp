#pragma once
// The preset stores of the option windows: a list of names, a name field, "저장" and "삭제", over
// one JSON object file (name -> record). Two manners:
//  - Asking (the sample editor, the mock-test composer): warns about an empty name or no chosen
//    preset, asks before overwriting and deleting, and confirms with an info box;
//  - Quiet (the two prompt editors): an empty name or no chosen preset does nothing, and nothing
//    is asked or confirmed.
// A file that is not a JSON object shows "프리셋 파일을 불러오는 중 오류가 발생했습니다." and gives
// no presets; a failed write shows why, and the presets stay as they were.
#include <QString>
#include <filesystem>
#include <functional>

#include "platform/json_state.hpp"

class QComboBox;
class QLineEdit;
class QWidget;

namespace kestrin {

class PresetList {
 public:
  enum class Manner { Asking, Quiet };
  // `prompt`: what the list shows while no name is chosen ("" for nothing); `prompt_when_empty`:
  // whether it shows that prompt also with no presets.
  PresetList(QWidget* owner, QComboBox* list, QLineEdit* name_field, std::filesystem::path file, JsonForm form,
             Manner manner, QString prompt, bool prompt_when_empty = false);

  void load();
  // 저장: stores `record()` under the trimmed name of the field. False when nothing was stored.
  bool save(const std::function<ojson()>& record);
  // 삭제: the preset the list shows. False when nothing was deleted.
  bool remove();
  const ojson& presets() const { return presets_; }
  // Choosing a name in the list calls this with its record.
  std::function<void(const ojson& record)> on_selected;

 private:
  bool write();
  void show(const QString& shown);

  QWidget* owner_;
  QComboBox* list_;
  QLineEdit* name_;
  std::filesystem::path file_;
  JsonForm form_;
  Manner manner_;
  QString prompt_;
  bool prompt_when_empty_;
  ojson presets_ = ojson::object();
};

}  // namespace kestrin
