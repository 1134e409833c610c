/*
 * Builds the sample editor and moves text between its four boxes, the last-sample file and the
 * preset list. The constructor creates the widgets, then the PresetList that works on two of them,
 * and finally loads the presets and the last sample. Text leaves the boxes through boxes_text(),
 * both for a named preset and for the last sample. It comes back through fill() for a preset and
 * through load_last_copy_question() for the file.
 */
#include "options/ui/copy_question_popup.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "generation/core/generation_options.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

using namespace options;

namespace {
constexpr const char* kChooseCopyPreset = "불러올 프리셋을 선택하세요";
std::filesystem::path copy_presets_path() { return app_env().app_data_dir / kCopyQuestionPresetsFileName; }
}  // namespace

CopyQuestionPopup::CopyQuestionPopup(QWidget* parent, const QString& default_font)
    : OptionPopup(parent, QStringLiteral("동형문제 복사기"), QSize(1250, 680)) {
  setObjectName(QStringLiteral("CopyQuestionPopup"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(3);
  const char* headers[] = {"지문", "문제", "정답", "해설"};
  // The factors add up to 31, so 정답 gets about 1/31 of the width to share and the other columns
  // 10/31 each, as far as minimum widths allow.
  const int stretch[] = {10, 10, 1, 10};
  for (int c = 0; c < 4; ++c) {
    auto* h = make_label(QString::fromUtf8(headers[c]), this, 13, true);
    h->setFixedHeight(20);
    grid->addWidget(h, 0, c);
    auto* b = new QPlainTextEdit(this);
    b->setFont(QFont(default_font.isEmpty() ? QStringLiteral("Arial") : default_font, load_font_size()));
    b->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    b->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid gray; %1 }").arg(box_colour_rules(normal_box_colours())));
    // The column number doubles as the index in boxes_. fill(), boxes_text() and
    // load_last_copy_question() use fixed indices, so a change in the header order must be made
    // there too.
    boxes_[c] = b;
    grid->addWidget(b, 1, c);
    grid->setColumnStretch(c, stretch[c]);
  }
  grid->setRowStretch(1, 1);
  layout->addLayout(grid, 1);
  auto* note = make_label(
      QStringLiteral(
          "이곳에 문제의 샘플을 입력해두면 이와 동일한 유형으로 문제를 제작합니다. '지문', '문제', '정답', '해설'을 각각 "
          "적어주세요. ('해설'은 비워두어도 됩니다)\n[주의사항] 지문에 밑줄이 필요한 경우 밑줄 대신 대괄호 [ ]를 사용하고 "
          "문제에서도 '밑줄' 대신 '괄호'란 말을 사용하세요."),
      this, 12);
  note->setMinimumHeight(40);
  note->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
  layout->addWidget(note);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(70);
  bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(QLatin1String(palette::kForest)));
  auto* bar_layout = new QHBoxLayout(bar);
  auto* load_label = make_label(QStringLiteral("불러오기:"), bar, 12);
  load_label->setStyleSheet(QStringLiteral("color: white;"));
  bar_layout->addWidget(load_label);
  preset_list_ = new QComboBox(bar);
  preset_list_->setFixedWidth(150);
  preset_list_->setStyleSheet(menu_style());
  bar_layout->addWidget(preset_list_);
  name_field_ = make_entry(bar, 12, 150);
  name_field_->setPlaceholderText(QStringLiteral("저장할 프리셋 이름"));
  name_field_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
  bar_layout->addWidget(name_field_);
  auto* save = make_button(QStringLiteral("저장"), bar, 60, 25, 12, "#FFFFFF");
  auto* remove = make_button(QStringLiteral("삭제"), bar, 60, 25, 12, "#FFFFFF");
  bar_layout->addWidget(save);
  bar_layout->addWidget(remove);
  bar_layout->addStretch(1);
  auto* save_close = make_button(QStringLiteral("저장 후 닫기"), bar, 110, 30, 12);
  save_close->setObjectName(QStringLiteral("save_and_close"));
  bar_layout->addWidget(save_close);
  layout->addWidget(bar);
  connect(save, &QPushButton::clicked, this, [this] { save_preset(); });
  connect(remove, &QPushButton::clicked, this, [this] { delete_preset(); });
  connect(save_close, &QPushButton::clicked, this, [this] { save_and_close(); });
  // PresetList is handed the combo box and the name field, so both must exist by now. The
  // load_presets() call below goes through presets_ and needs this object in turn.
  presets_ = std::make_unique<PresetList>(this, preset_list_, name_field_, copy_presets_path(), kept_indented_form(),
                                          PresetList::Manner::Asking, QString::fromUtf8(kChooseCopyPreset));
  presets_->on_selected = [this](const ojson& record) { fill(record); };

  // The last sample is loaded after the presets, so the boxes end up with the file's text, or
  // empty when there is no file, whatever the preset loading did to them.
  load_presets();
  load_last_copy_question();
}

void CopyQuestionPopup::load_presets() { presets_->load(); }

// A failed read shows its message and leaves the boxes as they are. A missing file is a normal
// start: the boxes are cleared and no message appears.
void CopyQuestionPopup::load_last_copy_question() {
  const CopyQuestionLoad load = read_last_copy_question(app_env().app_data_dir);
  if (load.status == CopyQuestionLoad::Status::Failed) {
    show_error(this, QStringLiteral("Error"), q(load.message_text()));
    return;
  }
  if (load.status == CopyQuestionLoad::Status::Missing) {
    for (auto* b : boxes_) b->clear();
    return;
  }
  const CopySample sample = parse_sample_form(load.text);
  boxes_[0]->setPlainText(q(sample.passage));
  boxes_[1]->setPlainText(q(sample.question));
  boxes_[2]->setPlainText(q(sample.answer));
  boxes_[3]->setPlainText(q(sample.explanation));
}

// Trimming here makes a box holding only white space count as empty in save_and_close(), and keeps
// stray blank lines out of presets and the last sample alike.
CopySample CopyQuestionPopup::boxes_text() const {
  return {trim(s(boxes_[0]->toPlainText())), trim(s(boxes_[1]->toPlainText())), trim(s(boxes_[2]->toPlainText())),
          trim(s(boxes_[3]->toPlainText()))};
}

// The boxes are read inside the function handed over, so only when PresetList::save() calls it.
// The four keys must stay the same as those fill() reads. Unlike save_and_close(), nothing here
// demands that 지문, 문제 and 정답 be filled.
void CopyQuestionPopup::save_preset() {
  presets_->save([this] {
    const CopySample sample = boxes_text();
    return ojson{
        {"지문", sample.passage}, {"문제", sample.question}, {"정답", sample.answer}, {"해설", sample.explanation}};
  });
}

void CopyQuestionPopup::delete_preset() { presets_->remove(); }

// A name that is not among the presets leaves the boxes untouched.
void CopyQuestionPopup::on_preset_selected(const QString& name) {
  auto it = presets_->presets().find(s(name));
  if (it != presets_->presets().end()) fill(*it);
}

// All four boxes are overwritten. A field the record lacks gives "" and so empties its box, which
// keeps text of the previous preset from mixing with the new one.
void CopyQuestionPopup::fill(const ojson& record) {
  boxes_[0]->setPlainText(q(preset_text(record, "지문")));
  boxes_[1]->setPlainText(q(preset_text(record, "문제")));
  boxes_[2]->setPlainText(q(preset_text(record, "정답")));
  boxes_[3]->setPlainText(q(preset_text(record, "해설")));
}

// The window closes only after a successful write; a refused or failed save keeps it open with the
// typed text intact. 해설 is the one field that may be empty. For example, a 정답 box holding two
// spaces is trimmed to "" and brings up the warning before the file is touched.
void CopyQuestionPopup::save_and_close() {
  const CopySample sample = boxes_text();
  if (sample.passage.empty() || sample.question.empty() || sample.answer.empty()) {
    show_warning(this, QStringLiteral("Warning"), QStringLiteral("'지문', '문제', '정답'란을 모두 채워주세요."));
    return;
  }
  if (auto st = save_last_copy_question(app_env().app_data_dir, sample); !st) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("Failed to save copy question content: ") + q(st.error));
    return;
  }
  finish();
}

}  // namespace kestrin
