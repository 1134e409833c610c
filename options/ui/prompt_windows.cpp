/*
 * Builds two windows that edit one stored custom prompt, the first with a choice of AI model
 * beside it. Each constructor lays out the widgets, makes the PresetList over them, and then fills
 * them from the stored state. Presets only move text between the box and the preset file; the
 * prompt itself is written when the confirming button is pressed. A failed write there shows an
 * error and leaves the window open, while success ends in finish().
 */
#include "options/ui/prompt_windows.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "generation/core/generation_options.hpp"
#include "options/option_files.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

using namespace options;

namespace {

std::filesystem::path prompt_presets_path() { return app_env().app_data_dir / kCustomPromptPresetsFileName; }

QPlainTextEdit* make_prompt_box(QWidget* parent) {
  auto* b = new QPlainTextEdit(parent);
  b->setFont(ui_font(13));
  b->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  b->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: #FFFFF8; color: black; border: 1px solid gray;"
                     " border-radius: 10px; }"));
  return b;
}

QComboBox* preset_combo(QWidget* parent, int width) {
  auto* c = new QComboBox(parent);
  c->setFixedWidth(width);
  c->setFont(ui_font(12));
  c->setStyleSheet(menu_style({palette::kCream, palette::kAccent, palette::kCream}));
  return c;
}

// The prompt presets of both editors: quiet, compact and escaped; a name fills the prompt box.
std::unique_ptr<PresetList> prompt_presets(QWidget* owner, QComboBox* list, QLineEdit* name, QPlainTextEdit* box,
                                           const QString& prompt) {
  // The prompt may be empty, as CustomOptionWindow passes it: then the list shows nothing while no
  // name is chosen, although prompt_when_empty is true.
  auto presets = std::make_unique<PresetList>(owner, list, name, prompt_presets_path(), escaped_compact_form(),
                                              PresetList::Manner::Quiet, prompt, /*prompt_when_empty=*/true);
  // A record that is not a string, for example a number put in the file by hand, empties the box,
  // since get<std::string>() would throw on it.
  presets->on_selected = [box](const ojson& record) {
    box->setPlainText(record.is_string() ? q(record.get<std::string>()) : QString());
  };
  return presets;
}

// Joins the failed action and the reason in one message: "A" with the error "disk full" reads "A:
// disk full".
void report_failure(QWidget* parent, const QString& what, const WriteResult& st) {
  show_error(parent, QStringLiteral("Error"), what + QStringLiteral(": ") + q(st.error));
}

}  // namespace

// ---- the prompt and model window ---------------------------------------------------------------

CustomOptionWindow::CustomOptionWindow(QWidget* master, std::function<void(bool)> set_checkbox_func)
    : OptionPopup(master, QStringLiteral("커스텀 프롬프트 편집"), QSize(800, 380), false),
      set_checkbox_func_(std::move(set_checkbox_func)) {
  setObjectName(QStringLiteral("CustomOptionWindow"));
  setMinimumSize(0, 0);
  setStyleSheet(QStringLiteral("QWidget#CustomOptionWindow { background: #eff3f0; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QHBoxLayout;
  content->setContentsMargins(20, 20, 20, 20);

  auto* left = new QVBoxLayout;
  left->addWidget(make_label(QStringLiteral("커스텀 프롬프트 입력:"), this, 14));
  prompt_box_ = make_prompt_box(this);
  left->addWidget(prompt_box_, 1);
  auto* preset_line = new QHBoxLayout;
  preset_line->addWidget(make_label(QStringLiteral("불러오기:"), this, 12));
  preset_list_ = preset_combo(this, 150);
  preset_line->addWidget(preset_list_);
  preset_line->addStretch(1);
  name_field_ = make_entry(this, 12, 150);
  name_field_->setPlaceholderText(QStringLiteral("저장할 이름 입력"));
  preset_line->addWidget(name_field_);
  auto* save = make_button(QStringLiteral("저장"), this, 60, 25, 12, "#FFFFFF");
  auto* remove = make_button(QStringLiteral("삭제"), this, 60, 25, 12, "#FFFFFF");
  preset_line->addWidget(save);
  preset_line->addWidget(remove);
  left->addLayout(preset_line);
  content->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  right->addWidget(make_label(QStringLiteral("사용할 AI 모델 선택:"), this, 14));
  // The group makes the radio buttons exclusive across the whole list. The label text doubles as
  // the key: model_button() compares it and chosen_display_name() returns it, so it must stay
  // equal to the display name in ai_mapping().
  models_ = new QButtonGroup(this);
  int id = 0;
  for (const auto& m : ai_mapping()) {
    auto* r = make_radio(QString::fromUtf8(m.display_name), this, 12);
    QFont f = r->font();
    f.setBold(true);
    r->setFont(f);
    models_->addButton(r, id++);
    right->addWidget(r);
  }
  right->addStretch(1);
  content->addLayout(right, 1);
  outer->addLayout(content, 1);

  auto* bar = new QWidget(this);
  bar->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(palette::kForest)));
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setContentsMargins(0, 10, 0, 10);
  auto* confirm = make_button(QStringLiteral("확인"), bar, 100, 30, 13);
  confirm->setObjectName(QStringLiteral("confirm"));
  bar_layout->addWidget(confirm, 0, Qt::AlignCenter);
  outer->addWidget(bar);

  // The PresetList keeps bare pointers to these widgets, so they are made first; the slots below
  // reach it through presets_.
  presets_ = prompt_presets(this, preset_list_, name_field_, prompt_box_, QString());
  connect(save, &QPushButton::clicked, this, [this] { save_preset(); });
  connect(remove, &QPushButton::clicked, this, [this] { delete_preset(); });
  connect(confirm, &QPushButton::clicked, this, [this] { on_confirm(); });

  // A stored name that matches no button gives null, and the window then opens with no model
  // checked.
  if (QRadioButton* r = model_button(load_last_ai())) r->setChecked(true);
  prompt_box_->setPlainText(q(load_custom_prompt()));
  presets_->load();
}

void CustomOptionWindow::save_preset() {
  // The lambda runs only once the name has passed the checks in save(), so the box is read at the
  // moment of storing. The record is a plain JSON string, the form that on_selected expects back.
  presets_->save([this] { return ojson(trim(s(prompt_box_->toPlainText()))); });
}

void CustomOptionWindow::delete_preset() { presets_->remove(); }

// Unlike PromptEditor, which shows the stored text as it is, this window starts from the trimmed
// text.
std::string CustomOptionWindow::load_custom_prompt() const {
  return load_custom_prompt_trimmed(app_env().app_data_dir);
}

std::string CustomOptionWindow::load_last_ai() const { return load_last_ai_display_name(app_env().app_data_dir); }

bool CustomOptionWindow::save_last_ai(const std::string& model_id) {
  if (auto st = save_app_option(app_env().app_data_dir, "last_ai", model_id); !st) {
    report_failure(this, QStringLiteral("AI 모델 선택을 저장하지 못했습니다 (app_options.json)"), st);
    return false;
  }
  return true;
}

// Compares the button texts exactly, so case and spaces count. The cast relies on the constructor
// adding only radio buttons to the group.
QRadioButton* CustomOptionWindow::model_button(const std::string& display_name) const {
  for (QAbstractButton* b : models_->buttons())
    if (s(b->text()) == display_name) return static_cast<QRadioButton*>(b);
  return nullptr;
}

std::string CustomOptionWindow::chosen_display_name() const {
  QAbstractButton* b = models_->checkedButton();
  // With no checked button the first model stands in, so on_confirm() has a name to turn into an
  // id; this needs ai_mapping() to hold at least one entry.
  return b ? s(b->text()) : std::string(ai_mapping().front().display_name);
}

bool CustomOptionWindow::on_confirm() {
  const std::string model_id = ai_display_to_id(chosen_display_name());
  // The model is stored first and the prompt second; a prompt that cannot be written puts the
  // previous model back, so the next start does not pair the new model with the old prompt.
  const std::optional<ojson> previous_ai = load_app_option(app_env().app_data_dir, "last_ai");
  // The old value has to be read before this call overwrites it. A failure here returns before the
  // prompt is touched, so nothing needs undoing.
  if (!save_last_ai(model_id)) return false;
  if (auto st = save_custom_prompt(app_env().app_data_dir, s(prompt_box_->toPlainText())); !st) {
    restore_app_option(app_env().app_data_dir, "last_ai", previous_ai);
    report_failure(this, QStringLiteral("프롬프트를 저장하지 못했습니다 (custom_prompt.txt)"), st);
    return false;
  }
  // Set only after both writes, and before the callback and finish(), so whoever reacts to either
  // already finds the chosen id in selected_ai().
  selected_ai_ = model_id;
  if (set_checkbox_func_) set_checkbox_func_(true);
  finish();
  return true;
}

// ---- the plain prompt editor -------------------------------------------------------------------

PromptEditor::PromptEditor(QWidget* master)
    : OptionPopup(master, QStringLiteral("커스텀 프롬프트 편집"), QSize(600, 400)) {
  setObjectName(QStringLiteral("PromptEditor"));
  escape_closes = false;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box_area = new QVBoxLayout;
  box_area->setContentsMargins(20, 20, 20, 20);
  prompt_box_ = make_prompt_box(this);
  box_area->addWidget(prompt_box_);
  outer->addLayout(box_area, 1);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(70);
  bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(QLatin1String(palette::kForest)));
  auto* bar_layout = new QHBoxLayout(bar);
  auto* lines = new QVBoxLayout;
  auto cream_label = [bar](const QString& t) {
    auto* l = make_label(t, bar, 12);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(palette::kCream)));
    return l;
  };
  auto* line1 = new QHBoxLayout;
  line1->addWidget(cream_label(QStringLiteral("현재 프롬프트 저장:")));
  name_field_ = make_entry(bar, 12, 150);
  name_field_->setPlaceholderText(QStringLiteral("저장할 이름 입력"));
  name_field_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid %1;"
                                            " border-radius: 5px; }")
                                 .arg(QLatin1String(palette::kForest)));
  line1->addWidget(name_field_);
  auto* save = make_button(QStringLiteral("저장"), bar, 40, 22, 12, "#FFFFFF", false);
  line1->addWidget(save);
  auto* line2 = new QHBoxLayout;
  line2->addWidget(cream_label(QStringLiteral("프롬프트 불러오기:")));
  preset_list_ = preset_combo(bar, 150);
  line2->addWidget(preset_list_);
  auto* remove = make_button(QStringLiteral("삭제"), bar, 40, 22, 12, "#FFFFFF", false);
  line2->addWidget(remove);
  lines->addLayout(line1);
  lines->addLayout(line2);
  bar_layout->addLayout(lines, 1);
  auto* select = make_button(QStringLiteral("선택"), bar, 100, 50, 15);
  select->setObjectName(QStringLiteral("select"));
  bar_layout->addWidget(select);
  outer->addWidget(bar);

  presets_ = prompt_presets(this, preset_list_, name_field_, prompt_box_, QStringLiteral("불러올 이름 선택"));
  // The focus and the scroll to the end follow whether or not a preset was stored, so the box is
  // ready for typing again even after an empty name.
  connect(save, &QPushButton::clicked, this, [this] {
    save_preset();
    prompt_box_->setFocus();
    prompt_box_->verticalScrollBar()->setValue(prompt_box_->verticalScrollBar()->maximum());
  });
  connect(remove, &QPushButton::clicked, this, [this] { delete_preset(); });
  connect(select, &QPushButton::clicked, this, [this] { on_select(); });

  // load() leaves no name chosen and does not call on_selected, so the text put in the box next is
  // the stored prompt and not a preset.
  presets_->load();
  // The prompt as stored, untrimmed, with its end in view.
  prompt_box_->setPlainText(q(kestrin::load_custom_prompt(app_env().app_data_dir)));
  prompt_box_->moveCursor(QTextCursor::End);
  prompt_box_->setFocus();
}

// The result of save() can be dropped: in the quiet manner an empty name returns false without a
// message, and a failed write has already shown its error.
void PromptEditor::save_preset() {
  presets_->save([this] { return ojson(trim(s(prompt_box_->toPlainText()))); });
}

// There is no model to keep in step here, so a failed write needs no rollback: the box keeps its
// text and the user can press the button again.
bool PromptEditor::on_select() {
  if (auto st = save_custom_prompt(app_env().app_data_dir, s(prompt_box_->toPlainText())); !st) {
    report_failure(this, QStringLiteral("프롬프트를 저장하지 못했습니다 (custom_prompt.txt)"), st);
    return false;
  }
  finish();
  return true;
}

}  // namespace kestrin
