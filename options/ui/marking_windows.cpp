/*
 * Lets the user mark passages by hand for a question type, with a list window that has one row per
 * passage and a marking window for a single passage. A row's button opens the marking window,
 * which starts from the stored copy if there is one and otherwise from the queue passage. On
 * confirmation the text goes through check_marks(), and the save callback puts the marked result
 * into the store. The list's 수동/자동 labels are worked out from that same store, so each change to
 * it has to be followed by a refresh.
 */
#include "options/ui/marking_windows.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "generation/selection/manual_marks.hpp"
#include "options/manual_marking.hpp"
#include "options/option_files.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

using namespace options;

// The row number and the level are ignored: the key is made of passage id and type alone, so a
// passage has one normal-mode mark per type whatever level is passed.
void save_manual_placement_text일반(int, const std::string& id, const std::string& type, const std::string&,
                                    const std::string& marked) {
  manual_edited_texts().store(normal_mark_key(id, type), marked);
}

// Here the level is part of the key, so the same passage and type can hold separate marks for
// different levels.
void save_manual_placement_text실모(int, const std::string& id, const std::string& type, const std::string& level,
                                    const std::string& marked) {
  manual_edited_texts().store(mocktest_mark_key(id, type, level), marked);
}

namespace {

QLineEdit* read_only_field(const QString& text, int width, QWidget* parent) {
  auto* f = new QLineEdit(text, parent);
  f->setReadOnly(true);
  f->setMinimumWidth(width);
  f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid gray; border-radius: 0px; background: #d7d7d7; }"));
  return f;
}

QPlainTextEdit* text_box(QWidget* parent, int point_size) {
  auto* b = new QPlainTextEdit(parent);
  b->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  b->setFont(ui_font(point_size));
  b->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
  return b;
}

void set_status_label(QLabel* label, bool manual) {
  label->setText(manual ? QStringLiteral("수동") : QStringLiteral("자동"));
  label->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2; }")
          .arg(QLatin1String(palette::kCream), manual ? QStringLiteral("red") : QStringLiteral("black")));
}

}  // namespace

// ---- marking window ---------------------------------------------------------------------------

ManualPlacementPopup::ManualPlacementPopup(QWidget* parent, const QString& default_font, std::string excel_file,
                                           int row_idx, std::string passage_id, std::string type, std::string level,
                                           MarkSaveCallback save_callback, ManualMarks& marks, Mode mode,
                                           std::function<void()> refresh_opener)
    : OptionPopup(parent, QStringLiteral("수동출제할 지문 수정"), QSize(650, 400)),
      excel_file_(std::move(excel_file)),
      passage_id_(std::move(passage_id)),
      type_(std::move(type)),
      level_(std::move(level)),
      row_idx_(row_idx),
      save_callback_(std::move(save_callback)),
      marks_(marks),
      mode_(mode),
      refresh_opener_(std::move(refresh_opener)),
      normal_key_(normal_mark_key(passage_id_, type_)),
      mock_key_(mocktest_mark_key(passage_id_, type_, level_)) {
  // normal_key_ and mock_key_ are built from the members, because the parameters have already been
  // moved from. Members are initialised in the order the class declares them, so passage_id_,
  // type_ and level_ must stay declared ahead of the two keys.
  setObjectName(QStringLiteral("ManualPlacementPopup"));
  if (!default_font.isEmpty()) setFont(QFont(default_font));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);

  auto* top = new QHBoxLayout;
  top->addWidget(make_label(QStringLiteral("번호:"), this, 12, true));
  auto* number = read_only_field(QString::number(row_idx_), 30, this);
  number->setMaximumWidth(40);
  top->addWidget(number);
  top->addWidget(make_label(QStringLiteral("지문번호:"), this, 12, true));
  top->addWidget(read_only_field(q(passage_id_), 220, this), 1);
  top->addWidget(make_label(QStringLiteral("유형:"), this, 12, true));
  top->addWidget(read_only_field(q(type_), 80, this));
  top->addWidget(make_label(QStringLiteral("난이도:"), this, 12, true));
  top->addWidget(read_only_field(q(level_), 60, this));
  layout->addLayout(top);

  passage_box_ = text_box(this, 14);
  passage_box_->setMinimumSize(550, 150);
  layout->addWidget(passage_box_, 1);
  bind_confirm_key(passage_box_, [this] { on_confirm(); });
  // Only 요약 has a second box. Its passage is read-only and the user writes in the summary box
  // instead. The other methods test summary_box_ for null rather than comparing the type again, so
  // it must stay null for other types.
  if (type_ == "요약") {
    passage_box_->setReadOnly(true);
    summary_box_ = text_box(this, 12);
    summary_box_->setMinimumSize(550, 50);
    summary_box_->setMaximumHeight(70);
    // Sends the box's focus events through eventFilter(), which takes the grey hint away and puts
    // it back.
    summary_box_->installEventFilter(this);
    layout->addWidget(summary_box_);
    bind_confirm_key(summary_box_, [this] { on_confirm(); });
  }
  auto* instruction = make_label(q(marking_instruction(type_)), this, 11);
  instruction->setWordWrap(true);
  layout->addWidget(instruction);

  auto* bottom = new QHBoxLayout;
  auto* restore = make_button(QStringLiteral("원래 지문 복원"), this, 0, 0, 13);
  restore->setObjectName(QStringLiteral("restore"));
  auto* close_button = make_button(QStringLiteral("닫기"), this, 70, 28, 13);
  close_button->setObjectName(QStringLiteral("close"));
  auto* confirm = make_button(QStringLiteral("확인"), this, 70, 28, 13);
  confirm->setObjectName(QStringLiteral("confirm"));
  bottom->addWidget(restore);
  bottom->addStretch(1);
  bottom->addWidget(close_button);
  bottom->addWidget(confirm);
  layout->addLayout(bottom);
  connect(restore, &QPushButton::clicked, this, [this] { on_restore_default(); });
  connect(close_button, &QPushButton::clicked, this, [this] { on_cancel(); });
  connect(confirm, &QPushButton::clicked, this, [this] { on_confirm(); });

  // This comes after the boxes are built because fill() writes straight into them. A stored copy
  // wins over the queue passage, so reopening a marked passage shows the earlier work.
  if (auto stored = marks_.find(key()))
    fill(*stored, true);
  else
    fill(load_queue_passage(excel_file_, passage_id_), false);
}

// stored_copy matters only when there is a summary box; for the other types the text goes into the
// passage box unchanged.
void ManualPlacementPopup::fill(const std::string& text, bool stored_copy) {
  if (!summary_box_) {
    passage_box_->setPlainText(q(text));
    return;
  }
  // A stored 요약 copy goes back into its two boxes; a queue passage is shown whole.
  SummarySplit split = stored_copy ? split_summary_text(text) : SummarySplit{text, {}};
  passage_box_->setPlainText(q(split.passage));
  if (split.summary.empty()) {
    show_summary_hint(true);
  } else {
    // The call also empties the box and sets the black text colour, so it has to come before the
    // summary is put in. The other way round, the summary would be wiped.
    show_summary_hint(false);
    summary_box_->setPlainText(q(split.summary));
  }
}

// summary_hint_ tells the hint from text that counts as the user's, and on_confirm() relies on it.
// Flag, text and colour are changed together here so that they cannot drift apart.
void ManualPlacementPopup::show_summary_hint(bool shown) {
  summary_hint_ = shown;
  summary_box_->setPlainText(shown ? QString::fromUtf8(kSummaryHint) : QString());
  summary_box_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: %1; }")
                                  .arg(shown ? QStringLiteral("grey") : QStringLiteral("black")));
}

// On focus-in the box is cleared only if the flag is set and the text still is the hint, so a real
// summary survives a click into the box. On focus-out a box left blank, or with white space only,
// gets the hint back. The event is then passed on to the base class, so the box still handles its
// own focus change.
bool ManualPlacementPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == summary_box_) {
    const QString text = summary_box_->toPlainText().trimmed();
    if (event->type() == QEvent::FocusIn && summary_hint_ && text == QString::fromUtf8(kSummaryHint).trimmed())
      show_summary_hint(false);
    else if (event->type() == QEvent::FocusOut && text.isEmpty())
      show_summary_hint(true);
  }
  return OptionPopup::eventFilter(watched, event);
}

// While the hint is showing, the summary stays "", so the hint text is never checked or stored as
// an answer. If the check fails, the window stays open with the text as typed.
void ManualPlacementPopup::on_confirm() {
  std::string summary;
  if (summary_box_ && !summary_hint_) summary = s(summary_box_->toPlainText());
  const MarkCheck check = check_marks(type_, s(passage_box_->toPlainText()), summary);
  if (!check.ok) {
    show_warning(this, QStringLiteral("경고"), q(check.warning));
    return;
  }
  // What is handed on is check.marked, the result of the check, not the raw box text. The test
  // matters because calling an empty std::function throws.
  if (save_callback_) save_callback_(row_idx_, passage_id_, type_, level_, check.marked);
  finish();
}

// This takes effect at once: the stored mark is erased without waiting for 확인, and closing the
// window afterwards does not bring it back. The opener is not told here; its label catches up when
// on_cancel() or on_close_box() runs the refresh, or when a new mark is saved.
void ManualPlacementPopup::on_restore_default() {
  passage_box_->setPlainText(q(load_queue_passage(excel_file_, passage_id_)));
  marks_.erase(key());
  if (summary_box_) show_summary_hint(true);
}

// Nothing is stored, but the refresh is still needed, since on_restore_default() may have erased
// the mark while the window was open.
void ManualPlacementPopup::on_cancel() {
  if (refresh_opener_) refresh_opener_();
  finish();
}

// Gives the opener the same refresh as on_cancel(), for the same reason, without calling finish()
// itself.
void ManualPlacementPopup::on_close_box() {
  if (refresh_opener_) refresh_opener_();
}

// ---- list window ------------------------------------------------------------------------------

ManualQuestionPopup문제선택::ManualQuestionPopup문제선택(QWidget* parent, MainFrame*, std::string excel_file,
                                                         const QString& default_font, const std::string& passage_ids,
                                                         std::string type, std::string level)
    : OptionPopup(parent, QStringLiteral("수동으로 출제할 문제 선택"), QSize(580, 400)),
      font_(default_font),
      excel_file_(std::move(excel_file)),
      type_(std::move(type)),
      level_(std::move(level)) {
  setObjectName(QStringLiteral("ManualQuestionPopup문제선택"));
  if (!default_font.isEmpty()) setFont(QFont(default_font));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  // The header is a grid of its own outside the scroll area, so it stays in place while the rows
  // scroll. Both grids take their minimum column widths from this array to keep the columns in
  // line.
  static const int kWidths[] = {40, 200, 80, 80, 100};
  auto* header = new QGridLayout;
  const char* const headers[] = {"번호", "지문번호", "문제유형", "출제방식", "수동출제 설정"};
  for (int c = 0; c < 5; ++c) {
    auto* h = make_label(QString::fromUtf8(headers[c]), this, 11);
    h->setAlignment(Qt::AlignCenter);
    h->setFixedHeight(18);
    header->addWidget(h, 0, c);
    header->setColumnMinimumWidth(c, kWidths[c]);
  }
  layout->addLayout(header);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* area = new QWidget(scroll);
  auto* grid = new QGridLayout(area);
  for (int c = 0; c < 5; ++c) grid->setColumnMinimumWidth(c, kWidths[c]);
  // The stretch on a far-off empty row takes up the spare height, so a short list stays at the top
  // instead of spreading out. Rows use the indices from 0, which keeps up to 1000 of them above
  // it.
  grid->setRowStretch(1000, 1);
  scroll->setWidget(area);
  layout->addWidget(scroll, 1);

  int number = 0;
  for (const std::string& id : list_window_ids(passage_ids)) add_row(++number, id, area);
  // add_row() creates the status labels empty; this pass gives them their first text. It changes
  // the labels but not the rows_ vector, so looping over rows_ meanwhile is fine.
  for (const Row& r : rows_) update_current_status_label(r.number, r.passage_id);

  auto* bar = new QWidget(this);
  bar->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(palette::kForest)));
  auto* bar_layout = new QHBoxLayout(bar);
  auto* restore = make_button(QStringLiteral("기본값 복원"), bar, 90, 25, 13);
  auto* confirm = make_button(QStringLiteral("확인"), bar, 70, 25, 13);
  confirm->setObjectName(QStringLiteral("confirm"));
  bar_layout->addWidget(restore);
  bar_layout->addStretch(1);
  bar_layout->addWidget(confirm);
  layout->addWidget(bar);
  connect(restore, &QPushButton::clicked, this, [this] { cancel(); });
  connect(confirm, &QPushButton::clicked, this, [this] { start(); });
}

// The cast is unchecked, so area must already have a QGridLayout, as the constructor sets up
// before adding rows.
void ManualQuestionPopup문제선택::add_row(int number, const std::string& passage_id, QWidget* area) {
  auto* grid = static_cast<QGridLayout*>(area->layout());
  auto* num = make_label(QString::number(number), area, 10, true);
  num->setAlignment(Qt::AlignCenter);
  num->setFixedHeight(19);
  num->setStyleSheet(QStringLiteral("QLabel { background: #B6C2B7; border-radius: 5px; }"));
  auto cream = [area](const QString& text, int width) {
    auto* l = make_label(text, area, 11);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(width);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; }").arg(QLatin1String(palette::kCream)));
    return l;
  };
  Row row{number, passage_id, cream(QString(), 80), nullptr};
  row.button = make_button(QStringLiteral("수동출제"), area, 80, 25, 11, "#FFFFFF", false);
  // Row numbers shown to the user start at 1 and grid rows at 0, so passage number 3 lands in grid
  // row 2.
  const int r = number - 1;
  grid->addWidget(num, r, 0);
  grid->addWidget(cream(q(passage_id), 190), r, 1);
  grid->addWidget(cream(q(type_), 80), r, 2);
  grid->addWidget(row.status, r, 3);
  grid->addWidget(row.button, r, 4);
  // The number and the id are captured by value. The id belongs to the constructor's loop and is
  // gone by the time of a click, and a pointer into rows_ could be invalidated as the vector
  // grows.
  connect(row.button, &QPushButton::clicked, this,
          [this, number, passage_id] { on_manual_button_click(number, passage_id); });
  rows_.push_back(row);
}

// The status is looked up in the store each time and not kept in the row, so it is right after a
// save as well as after a restore. A row number that is not in the list changes nothing.
void ManualQuestionPopup문제선택::update_current_status_label(int row, const std::string& passage_id) {
  for (Row& r : rows_)
    if (r.number == row) set_status_label(r.status, manual_edited_texts().contains(normal_mark_key(passage_id, type_)));
}

// The refresh goes to the marking window by itself and also as the last step of saving. QPointer
// turns null once the list window is destroyed, so a late call does nothing instead of touching a
// dead object.
void ManualQuestionPopup문제선택::on_manual_button_click(int row, const std::string& passage_id) {
  QPointer<ManualQuestionPopup문제선택> self(this);
  auto refresh = [self, row, passage_id] {
    if (self) self->update_current_status_label(row, passage_id);
  };
  auto save = [refresh](int r, const std::string& id, const std::string& type, const std::string& level,
                        const std::string& marked) {
    // The mark must be stored before the refresh, because the label is set by whether the store
    // holds the key.
    save_manual_placement_text일반(r, id, type, level, marked);
    refresh();
  };
  // The marking window gets the very store that the save callback writes to. The level is fixed to
  // "Normal" here and not taken from level_; the normal-mode key leaves it out anyway.
  auto* popup = new ManualPlacementPopup(this, font_, excel_file_, row, passage_id, type_, "Normal", save,
                                         manual_edited_texts(), ManualPlacementPopup::Mode::일반, refresh);
  open_with_grab(popup);
}

// An unknown row number gives an empty string, which differs from both status texts.
QString ManualQuestionPopup문제선택::status_text(int row) const {
  for (const Row& r : rows_)
    if (r.number == row) return r.status->text();
  return {};
}

// Gives nullptr for a row number not in the list, so callers have to check before using the
// button.
QPushButton* ManualQuestionPopup문제선택::row_button(int row) const {
  for (const Row& r : rows_)
    if (r.number == row) return r.button;
  return nullptr;
}

}  // namespace kestrin
