/*
 * Builds the option windows of the question types and the step from them into manual marking. A
 * window reads its stored values when it is constructed, keeps the user's edits in its widgets,
 * and writes them back only on a confirm that passes its checks; a failed write is reported and
 * leaves the window open. Launcher windows store nothing here: they pick the marking window from
 * the context, close themselves and hand it the input grab. The range window can do both, through
 * a launcher object it owns. Mock-test mode needs check_mock_context() to pass before
 * open_marking() is called.
 */
#include "options/ui/option_windows.hpp"

#include <QButtonGroup>
#include <algorithm>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "generation/selection/manual_marks.hpp"
#include "generation/core/generation_options.hpp"
#include "options/ui/marking_windows.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

using namespace options;

namespace {

constexpr const char* kWhite = "#FFFFFF";

// The style selector names the window by its object name, so the background does not spread to
// child widgets. The object name must therefore be set before this call.
QVBoxLayout* framed_layout(QWidget* window) {
  window->setStyleSheet(
      QStringLiteral("QWidget#%1 { background: %2; }").arg(window->objectName(), QLatin1String(palette::kTable)));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(20, 10, 20, 10);
  return layout;
}

// Returns null when the spec has an empty mode label, which marks a type without modes; callers
// keep that null and test for it. The button ids are the mode numbers themselves, 1 and 2, so
// checkedId() can be saved as the mode without conversion.
QButtonGroup* mode_row(QWidget* window, QVBoxLayout* layout, const RangeWindowSpec& spec) {
  if (!*spec.mode_label) return nullptr;
  layout->addWidget(make_label(QString::fromUtf8(spec.mode_label), window, 13, true));
  auto* row = new QHBoxLayout;
  auto* group = new QButtonGroup(window);
  const char* texts[] = {spec.mode1, spec.mode2};
  for (int m = 1; m <= 2; ++m) {
    auto* r = make_radio(QString::fromUtf8(texts[m - 1]), window, 13);
    group->addButton(r, m);
    row->addWidget(r);
  }
  row->addStretch(1);
  layout->addLayout(row);
  return group;
}

QString intro_text(const RangeWindowSpec& spec) {
  return QString::fromUtf8(spec.type) + QStringLiteral(" 세부 옵션을 설정합니다. (모든 문항에 적용됩니다)");
}

void report_write_failure(QWidget* parent, const WriteResult& st) {
  show_error(parent, QStringLiteral("오류"),
             QStringLiteral("옵션 파일을 저장하지 못했습니다: %1\n%2")
                 .arg(QString::fromUtf8(kMakeQuestionsOptionsFileName), q(st.error)));
}

}  // namespace

// ---- launcher -----------------------------------------------------------------------------------

bool MarkingLauncher::check_mock_context(QWidget* box_parent) const {
  // The row number is tested here because open_marking() dereferences it unchecked in mock-test
  // mode. The frame is held by a QPointer, so it also reads as null once the frame has been
  // destroyed.
  if (!context_.main_frame || !context_.실모flag || !context_.row_idx || context_.수동출제할지문번호.empty()) {
    show_error(box_parent, QStringLiteral("오류"), QStringLiteral("필요한 정보가 부족합니다."));
    return false;
  }
  return true;
}

QString MarkingLauncher::button_label(const char* label) const {
  QString text = QString::fromUtf8(label);
  if (context_.실모flag) text += QStringLiteral("\n(현재 문항)");
  return text;
}

QWidget* MarkingLauncher::open_marking() const {
  if (!context_.실모flag) {
    return new ManualQuestionPopup문제선택(parent_, context_.main_frame.data(), context_.excel_file, font_,
                                           context_.passage_ids, context_.유형, context_.난이도);
  }
  // The composer may be closed while the marking window is still open. The QPointer captured by
  // the callbacks then turns null, the cast yields null, and the refresh does nothing. The cast
  // has to be dynamic because it goes sideways, from QObject to an interface that the composer
  // inherits separately.
  QPointer<QObject> composer = context_.manual_mocktest_popup;
  auto refresh = [composer] {
    if (auto* c = dynamic_cast<MockTestStatusRefresh*>(composer.data())) c->refresh_all_status_labels();
  };
  auto save = [refresh](int row, const std::string& id, const std::string& type, const std::string& level,
                        const std::string& marked) {
    // Saving comes before the refresh, so that the composer's labels are worked out with the new
    // marking already stored.
    save_manual_placement_text실모(row, id, type, level, marked);
    refresh();
  };
  return new ManualPlacementPopup(parent_, font_, context_.excel_file, *context_.row_idx, context_.수동출제할지문번호,
                                  context_.유형, context_.난이도, save, manual_edited_texts(),
                                  ManualPlacementPopup::Mode::실모, refresh);
}

LauncherOptionsWindow::LauncherOptionsWindow(QWidget* parent, const QString& default_font, MarkingContext context,
                                             const QString& title, const char* label)
    : OptionPopup(parent, title, QSize(450, 100)), MarkingLauncher(parent, default_font, std::move(context)) {
  // The constructor's context parameter has already been moved into the base and also hides the
  // accessor of the same name, hence this->context() throughout this body.
  setObjectName(QStringLiteral("QuestionOptions") + q(this->context().유형));
  if (!default_font.isEmpty()) setFont(QFont(default_font));
  auto* layout = framed_layout(this);
  layout->addStretch(1);
  button_ = make_button(button_label(label), this, 160, this->context().실모flag ? 48 : 40, 13);
  layout->addWidget(button_, 0, Qt::AlignHCenter | Qt::AlignBottom);
  layout->addSpacing(20);
  connect(button_, &QPushButton::clicked, this, [this] {
    if (this->context().실모flag)
      on_manual_placement실모();
    else
      on_manual_placement();
  });
}

void LauncherOptionsWindow::on_manual_placement() {
  // The marking window is created with the launcher's parent, not with this window, so it outlives
  // the deletion that finish() sets off. The grab is given last, once this window has closed.
  QWidget* next = open_marking();
  finish();
  open_with_grab(next);
}

void LauncherOptionsWindow::on_manual_placement실모() {
  if (!check_mock_context(this)) return;
  QWidget* next = open_marking();
  finish();
  open_with_grab(next);
}

// ---- range window -------------------------------------------------------------------------------

RangeOptionsWindow::RangeOptionsWindow(QWidget* parent, const QString& default_font, const RangeWindowSpec& spec,
                                       std::optional<MarkingContext> launcher, const char* launcher_label)
    : OptionPopup(parent, QString::fromUtf8(spec.title), QSize(450, 350)), spec_(spec) {
  // Parentheses are dropped because the name goes into a style sheet selector, where they would
  // not parse: 내용일치(한) gives QuestionOptions내용일치한.
  setObjectName(QStringLiteral("QuestionOptions") + QString::fromUtf8(spec.type).remove('(').remove(')'));
  if (!default_font.isEmpty()) setFont(QFont(default_font));
  if (launcher) launcher_ = std::make_unique<MarkingLauncher>(parent, default_font, std::move(*launcher));
  held_ = load_range_values(app_env().app_data_dir, spec_);

  auto* layout = framed_layout(this);
  auto* intro = make_label(intro_text(spec_), this, 12);
  intro->setAlignment(Qt::AlignCenter);
  layout->addWidget(intro);
  mode_group_ = mode_row(this, layout, spec_);

  layout->addWidget(make_label(QStringLiteral("선지 길이:"), this, 13, true));
  auto* grid = new QGridLayout;
  const char* row_labels[] = {"Normal 선지 길이:", "Hard 선지 길이:"};
  for (int r = 0; r < 2; ++r) {
    auto* label = make_label(QString::fromUtf8(row_labels[r]), this, 13);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, r, 0);
    for (int c = 0; c < 2; ++c) {
      auto* box = make_entry(this, 13, 0);
      box->setMinimumWidth(30);
      box->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
      // Boxes are stored row by row, so r = 1, c = 0 is index 2, the Hard minimum. In the grid
      // they take columns 1 and 3, leaving 2 for the tilde and 4 for the unit.
      boxes_[r * 2 + c] = box;
      grid->addWidget(box, r, 1 + c * 2);
    }
    grid->addWidget(make_label(QStringLiteral(" ~ "), this, 13), r, 2);
    grid->addWidget(make_label(QStringLiteral("단어"), this, 13), r, 4);
    auto* defaults = make_button(QStringLiteral("기본값"), this, 52, 25, 12, kWhite);
    defaults->setObjectName(r == 0 ? QStringLiteral("normal_defaults") : QStringLiteral("hard_defaults"));
    grid->addWidget(defaults, r, 5);
    connect(defaults, &QPushButton::clicked, this, [this, r] { r == 0 ? set_normal_defaults() : set_hard_defaults(); });
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  layout->addLayout(grid);
  layout->addStretch(1);
  // Only the two maximum boxes are watched. Changing 5 ~ 10 to 12 ~ 15 passes through 12 ~ 10, and
  // a check on leaving the minimum would complain before the user reaches the second box.
  boxes_[1]->installEventFilter(this);
  boxes_[3]->installEventFilter(this);

  auto* actions = new QHBoxLayout;
  if (launcher_) {
    launcher_button_ =
        make_button(launcher_->button_label(launcher_label), this, 160, launcher_->context().실모flag ? 48 : 40, 13);
    launcher_button_->setObjectName(QStringLiteral("launcher"));
    actions->addWidget(launcher_button_);
    connect(launcher_button_, &QPushButton::clicked, this, [this] { on_manual_placement(); });
  }
  actions->addStretch(1);
  confirm_ = make_button(QStringLiteral("확인"), this, 160, 40, 13);
  confirm_->setObjectName(QStringLiteral("confirm"));
  actions->addWidget(confirm_);
  layout->addLayout(actions);
  connect(confirm_, &QPushButton::clicked, this, [this] { on_confirm(); });

  // Runs after the radios and boxes exist, since both calls write the loaded values into them.
  set_mode(held_.mode);
  restore_current_values_to_entries();
  // Long mode labels (빈칸추론) widen the window rather than being cut.
  resize(std::max(450, sizeHint().width()), 350);
  // Buttons take no focus, so pressing one does not first check the box being left.
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) b->setFocusPolicy(Qt::NoFocus);
}

// The boxes are child widgets, deleted by the QWidget base after this class's part is gone.
// Removing the filter first keeps their last events away from a half-destroyed window. For the
// minimum boxes, which have no filter, the call does nothing.
RangeOptionsWindow::~RangeOptionsWindow() {
  for (QLineEdit* b : boxes_)
    if (b) b->removeEventFilter(this);
}

// Without radios the loaded mode is returned, so confirming writes it back unchanged. With radios
// but none checked, checkedId() is -1 and mode 1 is used.
int RangeOptionsWindow::mode() const {
  if (!mode_group_) return held_.mode;
  return mode_group_->checkedId() > 0 ? mode_group_->checkedId() : 1;
}

// A mode with no matching radio falls back to the first: a stored 3 checks button 1, and mode()
// then answers 1.
void RangeOptionsWindow::set_mode(int mode) {
  held_.mode = mode;
  if (!mode_group_) return;
  if (QAbstractButton* b = mode_group_->button(mode))
    b->setChecked(true);
  else if (QAbstractButton* first = mode_group_->button(1))
    first->setChecked(true);
}

void RangeOptionsWindow::restore_current_values_to_entries() {
  boxes_[0]->setText(q(held_.normal_min));
  boxes_[1]->setText(q(held_.normal_max));
  boxes_[2]->setText(q(held_.hard_min));
  boxes_[3]->setText(q(held_.hard_max));
}

// Goes through held_ because the boxes are filled from there. Nothing reaches the options file
// until on_confirm().
void RangeOptionsWindow::set_normal_defaults() {
  held_.normal_min = spec_.normal_min;
  held_.normal_max = spec_.normal_max;
  restore_current_values_to_entries();
}

void RangeOptionsWindow::set_hard_defaults() {
  held_.hard_min = spec_.hard_min;
  held_.hard_max = spec_.hard_max;
  restore_current_values_to_entries();
}

bool RangeOptionsWindow::validate_entries(QLineEdit* min_box, QLineEdit* max_box) {
  const RangeCheck check = check_range(s(min_box->text()), s(max_box->text()));
  if (check.result == RangeCheck::Result::Pass) return true;
  checking_ = true;  // the warning box takes the focus; no second check from that
  // The corrected maximum is put in the box, but the check still returns false, so the user sees
  // the new value and has to confirm again.
  if (check.result == RangeCheck::Result::MaxBelowMin) max_box->setText(q(check.corrected_max));
  show_warning(this, QStringLiteral("경고"), q(check.message()));
  checking_ = false;
  return false;
}

bool RangeOptionsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !checking_) {
    // Only a focus move inside the window checks (not the window losing activation).
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      if (watched == boxes_[1])
        validate_entries(boxes_[0], boxes_[1]);
      else if (watched == boxes_[3])
        validate_entries(boxes_[2], boxes_[3]);
    }
  }
  // The event is passed on whatever the check said, so the box still completes its own focus
  // handling.
  return OptionPopup::eventFilter(watched, event);
}

bool RangeOptionsWindow::on_confirm() {
  // Both rows are checked before either result is tested; joining the calls with && would skip the
  // Hard row whenever the Normal row fails.
  const bool normal_ok = validate_entries(boxes_[0], boxes_[1]);
  const bool hard_ok = validate_entries(boxes_[2], boxes_[3]);
  if (!normal_ok || !hard_ok) return false;
  RangeValues v{s(boxes_[0]->text()), s(boxes_[1]->text()), s(boxes_[2]->text()), s(boxes_[3]->text()), mode()};
  if (auto st = save_range_values(app_env().app_data_dir, spec_, v); !st) {
    report_write_failure(this, st);
    return false;
  }
  finish();
  return true;
}

void RangeOptionsWindow::on_manual_placement() {
  if (!launcher_) return;
  if (launcher_->context().실모flag && !launcher_->check_mock_context(this)) return;
  // The marking window opens even if the confirm below is refused. A QPointer holds it because a
  // warning box can run an event loop in which the user closes it.
  QPointer<QWidget> marking = launcher_->open_marking();
  marking->show();
  on_confirm();
  // The window is already on screen without modality, so open_with_grab() hides it and shows it
  // again as modal. Only the local pointer is used here, as on_confirm() may have closed this
  // window.
  if (marking) open_with_grab(marking);
}

// ---- mode-only window ---------------------------------------------------------------------------

ModeOnlyOptionsWindow::ModeOnlyOptionsWindow(QWidget* parent, const QString& default_font, const RangeWindowSpec& spec)
    : OptionPopup(parent, QString::fromUtf8(spec.title), QSize(450, 350)), spec_(spec) {
  setObjectName(QStringLiteral("QuestionOptions") + QString::fromUtf8(spec.type));
  if (!default_font.isEmpty()) setFont(QFont(default_font));
  auto* layout = framed_layout(this);
  auto* intro = make_label(intro_text(spec_), this, 12);
  intro->setAlignment(Qt::AlignCenter);
  layout->addWidget(intro);
  // The spec must have a mode label: mode() and set_mode() use the group without a null test.
  mode_group_ = mode_row(this, layout, spec_);
  layout->addStretch(1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* confirm = make_button(QStringLiteral("확인"), this, 160, 40, 13);
  confirm->setObjectName(QStringLiteral("confirm"));
  actions->addWidget(confirm);
  layout->addLayout(actions);
  connect(confirm, &QPushButton::clicked, this, [this] { on_confirm(); });
  set_mode(load_range_values(app_env().app_data_dir, spec_).mode);
}

int ModeOnlyOptionsWindow::mode() const { return mode_group_->checkedId() > 0 ? mode_group_->checkedId() : 1; }

void ModeOnlyOptionsWindow::set_mode(int mode) {
  if (QAbstractButton* b = mode_group_->button(mode))
    b->setChecked(true);
  else
    mode_group_->button(1)->setChecked(true);
}

bool ModeOnlyOptionsWindow::on_confirm() {
  // Only the mode is filled in; the length fields keep their default values, as this window has no
  // boxes for them.
  RangeValues v;
  v.mode = mode();
  if (auto st = save_range_values(app_env().app_data_dir, spec_, v); !st) {
    report_write_failure(this, st);
    return false;
  }
  finish();
  return true;
}

}  // namespace kestrin
