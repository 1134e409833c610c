/*
 * Keeps a JSON object of named records in memory in step with a combo box and a file. load() fills
 * the object and the list; save() and remove() change the object first, write the whole of it, and
 * rebuild the list only when the write succeeded, else they put back a copy taken before the
 * change. Picking a name runs the other way and hands its record to on_selected.
 */
#include "options/ui/preset_list.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "options/option_files.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

PresetList::PresetList(QWidget* owner, QComboBox* list, QLineEdit* name_field, std::filesystem::path file,
                       JsonForm form, Manner manner, QString prompt, bool prompt_when_empty)
    : owner_(owner),
      list_(list),
      name_(name_field),
      file_(std::move(file)),
      form_(std::move(form)),
      manner_(manner),
      prompt_(std::move(prompt)),
      prompt_when_empty_(prompt_when_empty) {
  // textActivated comes from a user's choice and not from setCurrentIndex(), so rebuilding the
  // list does not overwrite an editor. on_selected is read at that moment and may be assigned
  // after construction.
  QObject::connect(list_, &QComboBox::textActivated, owner_, [this](const QString& name) {
    auto it = presets_.find(s(name));
    if (it != presets_.end() && on_selected) on_selected(*it);
  });
}

void PresetList::show(const QString& shown) {
  const QSignalBlocker block(list_);
  list_->clear();
  for (const std::string& n : options::preset_names(presets_)) list_->addItem(q(n));
  list_->setPlaceholderText(presets_.empty() && !prompt_when_empty_ ? QString() : prompt_);
  // findText() gives -1 for a name that is not in the list, which, like an empty `shown`, leaves
  // no name chosen and the placeholder in view.
  list_->setCurrentIndex(shown.isEmpty() ? -1 : list_->findText(shown));
}

void PresetList::load() {
  options::PresetFile file = options::load_preset_file(file_);
  if (file.failed)
    show_error(owner_, QStringLiteral("Error"), QStringLiteral("프리셋 파일을 불러오는 중 오류가 발생했습니다."));
  presets_ = std::move(file.presets);
  show({});
}

bool PresetList::write() {
  if (auto st = options::save_preset_file(file_, presets_, form_); !st) {
    show_error(owner_, QStringLiteral("Error"),
               QStringLiteral("프리셋을 저장하는 중 오류가 발생했습니다: ") + q(st.error));
    return false;
  }
  return true;
}

bool PresetList::save(const std::function<ojson()>& record) {
  const bool asking = manner_ == Manner::Asking;
  const std::string name = options::trim(s(name_->text()));
  if (name.empty()) {
    if (asking) show_warning(owner_, QStringLiteral("Warning"), QStringLiteral("프리셋 이름을 입력해주세요."));
    return false;
  }
  if (asking && presets_.contains(name) &&
      !ask_yes_no(owner_, QStringLiteral("Overwrite"),
                  QStringLiteral("프리셋 '%1'을(를) 덮어쓰시겠습니까?").arg(q(name))))
    return false;
  // A whole copy undoes both cases at once: a new name disappears again, and an overwritten one
  // gets its old record back.
  const ojson before = presets_;
  presets_[name] = record();
  if (!write()) {
    presets_ = before;
    return false;
  }
  show(q(name));
  name_->clear();
  if (asking)
    show_info(owner_, QStringLiteral("Success"), QStringLiteral("프리셋 '%1'이(가) 저장되었습니다.").arg(q(name)));
  return true;
}

bool PresetList::remove() {
  const bool asking = manner_ == Manner::Asking;
  const std::string name = s(list_->currentText());
  if (list_->currentIndex() < 0 || !presets_.contains(name)) {
    if (asking) show_warning(owner_, QStringLiteral("Warning"), QStringLiteral("삭제할 프리셋을 선택해주세요."));
    return false;
  }
  if (asking && !ask_yes_no(owner_, QStringLiteral("Confirm Delete"),
                            QStringLiteral("프리셋 '%1'을(를) 삭제하시겠습니까?").arg(q(name))))
    return false;
  const ojson before = presets_;
  presets_.erase(name);
  if (!write()) {
    presets_ = before;
    return false;
  }
  const auto names = options::preset_names(presets_);
  // The first remaining name is shown but on_selected does not run, so an editor keeps its text; a
  // second remove() would delete this name.
  show(names.empty() ? QString() : q(names.front()));
  if (asking)
    show_info(owner_, QStringLiteral("Deleted"), QStringLiteral("프리셋 '%1'이(가) 삭제되었습니다.").arg(q(name)));
  return true;
}

}  // namespace kestrin
