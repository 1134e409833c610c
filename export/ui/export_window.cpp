/*
 * Lets the teacher enter passage ids, tick question types, order the rows and start the Word
 * export. The model holds the ticks, the row order and the presets; the widgets are a view of it,
 * redrawn whole when the rows change and only re-ticked when the ticks change. Program changes to
 * boxes and lists mostly run with signals blocked, so that they are not taken for user input. Ids
 * come from typing, from the remembered text or from a queue read whose callback fills the box,
 * and submitting is refused until that read is done. Submitting checks the input through the
 * model, saves the style record and then hands over to the session, which closes this window after
 * a successful export.
 */
#include "export/ui/export_window.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "export/export_request.hpp"
#include "export/ui/cover_window.hpp"
#include "export/ui/export_session.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::word_export {
namespace {

constexpr const char* kBackground = "#EFF3F0";
constexpr const char* kBand = "#2B3D2D";
// Hints shown in the preset lists while no entry is selected; they are placeholder text and never
// items, so they cannot be chosen.
constexpr const char* kPresetListText = "조합 불러오기";
constexpr const char* kRowPresetListText = "순서 불러오기";

QString white_button_style() {
  return QStringLiteral(
             "QPushButton { background: white; color: black; border: 1px solid #C8C8C8; border-radius: 5px; }"
             "QPushButton:hover { background: %1; }"
             "QPushButton:disabled { color: %2; }")
      .arg(QLatin1String(palette::kHover), QLatin1String(palette::kDisabledText));
}

// A width or height of 0 leaves that dimension to the layout; the "지우기" button, for example,
// passes 0 and 25 and so stretches with its column at a fixed height.
QPushButton* white_button(const QString& text, QWidget* parent, int w, int h, int size) {
  auto* b = new QPushButton(text, parent);
  b->setFont(ui_font(size));
  b->setStyleSheet(white_button_style());
  if (w > 0) b->setFixedWidth(w);
  if (h > 0) b->setFixedHeight(h);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// A check box with `text_colour` text and a box of `box` pixels in `mark` when ticked; under the
// pointer its frame turns `hover`, and the box still shows its tick.
QString tick_style(const char* text_colour, int box, const char* frame = palette::kAccent,
                   const char* mark = palette::kAccent, const char* hover = palette::kHover) {
  return QStringLiteral("QCheckBox { color: %1; } ").arg(QLatin1String(text_colour)) +
         check_indicator_style(box, frame, mark, hover);
}

QComboBox* preset_combo(QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setEditable(false);
  c->setFixedSize(130, 28);
  c->setFont(ui_font(12));
  c->setStyleSheet(menu_style({palette::kCream, palette::kAccent, palette::kCream}));
  return c;
}

// Refills the list and shows `shown` as the selected entry if it exists, otherwise as the
// placeholder. With the names "A" and "B", showing "B" selects index 1, while a hint such as "조합
// 불러오기" gives -1 and appears as placeholder. The index is set even when it is -1, because adding
// the first item to an empty combo box selects it.
void show_in_combo(QComboBox* combo, const std::vector<std::string>& names, const QString& shown) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const auto& n : names) combo->addItem(q(n));
  const int at = combo->findText(shown);
  combo->setCurrentIndex(at);
  if (at < 0) combo->setPlaceholderText(shown);
}

// A function-local static, built on first use and shared by all export windows. It stays empty
// until set_queue_reader() fills it, and an empty one means read_queue_column.
ExportQuestionsWindow::QueueReader& queue_reader() {
  static ExportQuestionsWindow::QueueReader reader;
  return reader;
}

}  // namespace

// Takes effect at the next fetch, since the reader is copied when a fetch starts. The constructor
// may already fetch, so a replacement has to be set before the window is created. Passing an empty
// reader brings back the default.
void ExportQuestionsWindow::set_queue_reader(QueueReader reader) { queue_reader() = std::move(reader); }

ExportQuestionsWindow::ExportQuestionsWindow(ExportSession& session, const std::vector<std::string>& sheetnames,
                                             QWidget* parent)
    : QDialog(parent), session_(session), model_(session.state_files(), session.frame().checkbox_presets()) {
  setWindowTitle(QStringLiteral("추출 유형 선택"));
  setWindowModality(Qt::ApplicationModal);
#if defined(__APPLE__)
  resize(630, 680);
  setMinimumSize(630, 680);
#else
  resize(630, 600);
  setMinimumSize(630, 600);
#endif
  setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(QLatin1String(kBackground)));
  setFont(ui_font(11));

  // The model must be open before the widgets are built: build_band() fills the preset lists from
  // it, and the rows are drawn from its lines.
  model_.open(sheetnames);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(build_upper(), 1);
  v->addWidget(build_band());

  // The remembered box or the queue's ids.
  session_.extract_window_remember_var = model_.files().load_extract_window_remember_state();
  // The toggled handler is already connected, so ticking the box here runs it and stores the value
  // just loaded once more. The session's flag is set first and therefore does not change.
  remember_->setChecked(session_.extract_window_remember_var);
  // Starts from the hint in either case, so that a fetch finds shows_placeholder_ set and clears
  // the hint before it adds ids.
  set_placeholder(true);
  if (!session_.extract_window_remember_var) {
    fetch_and_write_data_from_excel();
  } else {
    // A missing entry reads as an empty string, which differs from the hint, so the box then opens
    // empty. If the hint itself was stored, the box is left showing it as a hint and not as typed
    // text.
    const std::string text = model_.files().load_text_input_data().value_or("");
    if (text != kPassageIdPlaceholder) {
      set_placeholder(false);
      box_->setPlainText(q(text));
    }
  }
  redraw_checkboxes();

  // The apply flag starts at "0" and takes the stored value.
  session_.applyoption_var = "0";
  session_.applyoption_var = model_.files().load_applyoption_state();
  show_apply_flag();

  // Return and the keypad's Enter are different keys in Qt, so each needs its own shortcut. The
  // passage box handles the same keys in eventFilter().
  for (auto seq : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(seq, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { submit(); });
  }
}

// Builds a grid of three rows and six columns: headings, buttons, then the content. Columns 0 and
// 1 belong to the passage ids, column 2 to the order of the rows and columns 3 to 5 to the type
// choice. The scroll area spans columns 2 to 5, because each drawn line holds both its order
// buttons and its tick boxes.
QWidget* ExportQuestionsWindow::build_upper() {
  auto* upper = new QWidget(this);
  auto* grid = new QGridLayout(upper);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(2, 100);
  for (int c = 3; c <= 5; ++c) grid->setColumnMinimumWidth(c, 80);
  // Row 2, with the id box and the lines, takes the extra height when the window grows; the two
  // rows above keep theirs.
  grid->setRowStretch(2, 1);

  auto heading = [&](const QString& text, int col, int span) {
    auto* l = make_label(text, upper, 11, true);
    l->setFixedHeight(25);
    grid->addWidget(l, 0, col, 1, span);
  };
  heading(QStringLiteral("추출할 지문번호 입력"), 0, 2);
  heading(QStringLiteral("유형 순서 변경"), 2, 1);
  heading(QStringLiteral("추출할 유형/난이도 선택"), 3, 3);

  auto* fetch = white_button(QStringLiteral("대기열 가져오기"), upper, 0, 25, 11);
  auto* clear = white_button(QStringLiteral("지우기"), upper, 0, 25, 11);
  auto* reset = white_button(QStringLiteral("순서 초기화"), upper, 85, 25, 11);
  // Kept as members so that show_fetching() can disable them during a queue read.
  fetch_button_ = fetch;
  clear_button_ = clear;
  connect(fetch, &QPushButton::clicked, this, [this] { fetch_and_write_data_from_excel(); });
  connect(clear, &QPushButton::clicked, this, [this] { delect_extract_window(); });
  connect(reset, &QPushButton::clicked, this, [this] { reset_order(); });
  grid->addWidget(fetch, 1, 0);
  grid->addWidget(clear, 1, 1);
  grid->addWidget(reset, 1, 2);
  auto* toggles = new QWidget(upper);
  auto* th = new QHBoxLayout(toggles);
  th->setContentsMargins(0, 0, 0, 0);
  struct Toggle {
    const char* text;
    const char* level;
  };
  for (const Toggle& t : {Toggle{"전체선택", nullptr}, Toggle{"N 전체", "Normal"}, Toggle{"H 전체", "Hard"}}) {
    auto* b = white_button(QString::fromUtf8(t.text), toggles, 70, 25, 11);
    // A null level becomes an empty string, which the handler reads as "toggle everything". The
    // string is captured by value because the handler outlives the loop.
    const std::string level = t.level ? t.level : "";
    connect(b, &QPushButton::clicked, this, [this, level] {
      if (level.empty())
        model_.toggle_all();
      else
        model_.toggle_level(level);
      refresh_ticks();
    });
    th->addWidget(b);
  }
  grid->addWidget(toggles, 1, 3, 1, 3);

  auto* left = new QWidget(upper);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(0, 0, 0, 0);
  box_ = new QPlainTextEdit(left);
  box_->setFont(ui_font(14));
  box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box_->setUndoRedoEnabled(true);
  box_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: #FFFFF8; border: 1px solid #C8C8C8; border-radius: 10px; }"));
  // Routes the box's key and focus events through eventFilter(), which handles submitting by
  // keyboard and the hint text.
  box_->installEventFilter(this);
  lv->addWidget(box_, 1);
  remember_ = make_check(QStringLiteral("추출할 지문번호 기억(추출용)"), left, 11);
  remember_->setFont(ui_font(11, true));
  // #CA7900 is the colour of its box; its text is black, which reads on the window's face.
  remember_->setStyleSheet(tick_style("black", 20));
  // Connected to toggled and not clicked, so setChecked() in the constructor also passes through
  // here.
  connect(remember_, &QCheckBox::toggled, this, [this](bool on) {
    session_.extract_window_remember_var = on;
    model_.files().save_extract_window_remember_state(on);
  });
  lv->addWidget(remember_);
  grid->addWidget(left, 2, 0, 1, 2);

  auto* scroll = new QScrollArea(upper);
  scroll->setWidgetResizable(true);
  // At least 300 wide and as wide as its lines, so no horizontal scroll bar is ever needed.
  scroll->setMinimumWidth(300);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_ = scroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                            .arg(QLatin1String(kBackground)));
  rows_frame_ = new QWidget(scroll);
  rows_grid_ = new QGridLayout(rows_frame_);
  rows_grid_->setContentsMargins(0, 0, 0, 0);
  rows_grid_->setHorizontalSpacing(6);
  rows_grid_->setVerticalSpacing(4);
  rows_grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The scroll area takes ownership of the frame. redraw_checkboxes() replaces only the contents
  // of its grid; the frame and the grid stay for the life of the window.
  scroll->setWidget(rows_frame_);
  grid->addWidget(scroll, 2, 2, 1, 4);
  return upper;
}

// Builds the dark lower part: two preset lines of the same shape, then the action buttons. The
// handlers of each preset line also pass on the other line's current text, because
// refresh_preset_lists() refills both lists together.
QWidget* ExportQuestionsWindow::build_band() {
  auto* band = new QFrame(this);
  band->setObjectName(QStringLiteral("band"));
  band->setStyleSheet(QStringLiteral("QFrame#band { background: %1; border-radius: 5px; }").arg(QLatin1String(kBand)));
  auto* v = new QVBoxLayout(band);
  v->setContentsMargins(10, 8, 10, 0);
  v->setSpacing(6);

  // Creates one preset line. The name field and the list are written to the members passed by
  // reference, while the two buttons are returned so that the caller can connect them to the right
  // model calls.
  auto preset_line = [&](const QString& label, QLineEdit*& name, QComboBox*& list) {
    auto* line = new QWidget(band);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = make_label(label, line, 12);
    l->setFixedWidth(112);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(palette::kCream)));
    name = new QLineEdit(line);
    name->setFixedSize(130, 28);
    name->setFont(ui_font(12));
    name->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid %1; }")
                            .arg(QLatin1String(palette::kCream)));
    auto* save = white_button(QStringLiteral("저장"), line, 40, 24, 12);
    list = preset_combo(line);
    auto* remove = white_button(QStringLiteral("삭제"), line, 40, 24, 12);
    h->addWidget(l);
    h->addWidget(name);
    h->addWidget(save);
    h->addWidget(list);
    h->addWidget(remove);
    h->addStretch(1);
    v->addWidget(line);
    return std::pair{save, remove};
  };
  auto [save, remove] = preset_line(QStringLiteral("선택 조합 저장:"), preset_name_, preset_list_);
  connect(save, &QPushButton::clicked, this, [this] {
    const QString name = preset_name_->text();
    // When the model refuses the name, both lists stay untouched. On success they are refilled and
    // the new name is shown as selected.
    if (!model_.save_preset(s(name))) return;
    refresh_preset_lists(name, row_preset_list_->currentText());
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (!model_.delete_preset(s(preset_list_->currentText()))) return;
    refresh_preset_lists(QString(), row_preset_list_->currentText());
  });
  // textActivated comes only from a choice by the user, so refilling or resetting the list does
  // not load a preset. A preset of this kind changes ticks and not rows, so updating the existing
  // boxes is enough.
  connect(preset_list_, &QComboBox::textActivated, this, [this](const QString& name) {
    model_.load_preset(s(name));
    refresh_ticks();
  });
  auto [row_save, row_remove] = preset_line(QStringLiteral("유형 순서 저장:"), row_preset_name_, row_preset_list_);
  connect(row_save, &QPushButton::clicked, this, [this] {
    const QString name = row_preset_name_->text();
    // The field is emptied whether or not saving works; the name was copied on the line before.
    row_preset_name_->clear();
    if (!model_.save_row_order_preset(s(name))) return;
    refresh_preset_lists(preset_list_->currentText(), name);
  });
  connect(row_remove, &QPushButton::clicked, this, [this] {
    if (!model_.delete_row_order_preset(s(row_preset_list_->currentText()))) return;
    refresh_preset_lists(preset_list_->currentText(), QString::fromUtf8(kRowPresetListText));
  });
  connect(row_preset_list_, &QComboBox::textActivated, this, [this](const QString& name) {
    // A new order changes which line stands where, so everything is redrawn; if loading fails, the
    // lines on screen still match the model.
    if (model_.load_row_order_preset(s(name))) redraw_checkboxes();
  });
  // Must come after both preset_line calls, which create the lists it fills.
  refresh_preset_lists(QString::fromUtf8(kPresetListText), QString::fromUtf8(kRowPresetListText));

  auto* actions = new QWidget(band);
  auto* h = new QHBoxLayout(actions);
  h->setContentsMargins(0, 4, 0, 0);
  auto* cancel = make_button(QStringLiteral("취소"), actions, 100, 30, 13);
  auto* options = make_button(QStringLiteral("편집 옵션"), actions, 100, 30, 13);
  apply_ = make_check(QStringLiteral("옵션 적용"), actions, 13);
  apply_->setFont(ui_font(13, true));
  apply_->setStyleSheet(tick_style(palette::kCream, 18, palette::kCream, palette::kHover, palette::kChosen));
  auto* submit_button = make_button(QStringLiteral("편집본 추출"), actions, 100, 30, 13);
  connect(cancel, &QPushButton::clicked, this, [this] { on_popup_close(); });
  connect(options, &QPushButton::clicked, this, [this] {
    // The cover window is handed the apply flag when it opens, so the box is brought back in line
    // with the session's value once that window finishes.
    if (auto* cover = session_.create_edit_popup(this))
      connect(cover, &QDialog::finished, this, [this] { show_apply_flag(); });
  });
  // clicked fires for the user's action and not for setChecked(), so show_apply_flag() cannot
  // cause the flag to be stored again.
  connect(apply_, &QCheckBox::clicked, this, [this](bool on) {
    session_.applyoption_var = on ? "1" : "0";
    model_.files().save_applyoption_state(session_.applyoption_var);
  });
  submit_button_ = submit_button;
  connect(submit_button, &QPushButton::clicked, this, [this] { submit(); });
  h->addWidget(cancel);
  h->addStretch(1);
  h->addWidget(options);
  h->addStretch(1);
  h->addWidget(apply_);
  h->addStretch(1);
  h->addWidget(submit_button);
  v->addWidget(actions);
  auto* strip = new QWidget(band);
  strip->setFixedHeight(5);
  v->addWidget(strip);
  return band;
}

// Each list shows the given text as its selected entry, or as a hint when no preset has that name.
void ExportQuestionsWindow::refresh_preset_lists(const QString& shown_preset, const QString& shown_row_preset) {
  show_in_combo(preset_list_, model_.preset_names(), shown_preset);
  show_in_combo(row_preset_list_, model_.row_order_preset_names(), shown_row_preset);
}

// Throws away the drawn lines and builds them again from the model. It has to run after each
// change in the order or number of lines, because the move buttons carry their line's index and
// boxes_ holds pointers to the current tick boxes.
void ExportQuestionsWindow::redraw_checkboxes() {
  // The caller owns what takeAt() returns, and deleting a layout item does not delete its widget,
  // so both are released here. The widgets go through deleteLater() because a redraw can be
  // started by the click of a move button inside one of these strips; deleting it at once would
  // destroy the sender during its own signal. They are hidden first, since they exist until the
  // event loop runs again.
  while (QLayoutItem* item = rows_grid_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Drops the pointers to the boxes just scheduled for deletion before refresh_ticks() or
  // tick_box() can reach them.
  boxes_.clear();
  drawn_.clear();
  const auto& lines = model_.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RowLine& line = lines[i];
    const int r = static_cast<int>(i) + 1;
    // The strip and its parts take at least their sizes and grow to show their texts.
    auto* strip = new QFrame(rows_frame_);
    strip->setObjectName(QStringLiteral("strip"));
    strip->setMinimumSize(230, 14);
    strip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    strip->setStyleSheet(QStringLiteral("QFrame#strip { background: %1; border-radius: 5px; }")
                             .arg(QLatin1String(row_colour(line.kind))));
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(2, 1, 2, 1);
    h->setSpacing(2);
    // -1 is the button that moves the line up and +1 the one that moves it down; the same number
    // goes to move_row().
    for (int dir : {-1, +1}) {
      auto* b = white_button(dir < 0 ? QStringLiteral("▲") : QStringLiteral("▼"), strip, 0, 0, 10);
      b->setFont(ui_font(10, true));
      b->setMinimumSize(5, 12);
      b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      b->setStyleSheet(white_button_style() + QStringLiteral("QPushButton { padding: 0px 2px; }"));
      b->setProperty("row_move", dir);
      // The captured index is right only until the next redraw. move_row() always redraws, so new
      // buttons get the new indexes.
      connect(b, &QPushButton::clicked, this, [this, i, dir] { move_row(i, dir); });
      h->addWidget(b);
    }
    auto* name = make_label(q(line.name), strip, 10, true);
    name->setMinimumSize(80, 13);
    name->setToolTip(q(line.name));
    h->addWidget(name, 1);
    rows_grid_->addWidget(strip, r, 0);
    strip->show();
    for (const BoxSpec& box : line.boxes) {
      auto* check = make_check(q(box.label), rows_frame_, 11);
      check->setFixedSize(75, 17);
      check->setStyleSheet(tick_style("black", 15));
      // Set before the handler is connected, so drawing a box does not write its tick back to the
      // model.
      check->setChecked(model_.tick(box.key));
      const std::string key = box.key;
      connect(check, &QCheckBox::toggled, this, [this, key](bool on) { model_.set_tick(key, on); });
      // Column 0 holds the strip, so the tick boxes are shifted by one: a box with column 0 goes
      // into grid column 1.
      rows_grid_->addWidget(check, r, 1 + box.column, Qt::AlignLeft);
      check->show();
      boxes_[box.key] = check;
    }
    drawn_.push_back(line.name);
  }
  if (scroll_) {
    // Room for the vertical scroll bar is always added, so that it does not cover the last boxes
    // when it appears. If the lines need 420 and the bar 14, the minimum becomes 434; lines
    // needing 250 give 264, and the floor of 300 applies.
    const int lines_width = rows_grid_->sizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width();
    scroll_->setMinimumWidth(std::max(300, lines_width));
  }
}

// Brings the boxes on screen in line with the model after a preset or a toggle button changed many
// ticks. Signals are blocked because each box would otherwise report its new state back through
// set_tick().
void ExportQuestionsWindow::refresh_ticks() {
  for (auto& [key, check] : boxes_) {
    const QSignalBlocker block(check);
    check->setChecked(model_.tick(key));
  }
}

void ExportQuestionsWindow::show_apply_flag() {
  const QSignalBlocker block(apply_);
  apply_->setChecked(session_.applyoption_var == "1");
}

// Null when no box with this key is drawn at the moment. The pointer is good only until the next
// redraw.
QCheckBox* ExportQuestionsWindow::tick_box(const std::string& key) const {
  auto it = boxes_.find(key);
  return it == boxes_.end() ? nullptr : it->second;
}

// Returns the first button found with exactly this text, or null. Texts that occur more than once,
// such as "저장" and "삭제" on the two preset lines, therefore reach just one of their buttons.
QPushButton* ExportQuestionsWindow::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

std::vector<std::string> ExportQuestionsWindow::drawn_rows() const { return drawn_; }

// ---- the passage-id box ------------------------------------------------------------------------

void ExportQuestionsWindow::set_placeholder(bool on) {
  // The hint is real text in the box, so this flag, and not the text, tells it apart from typed
  // ids. Switching it off changes only the flag and the colour; the callers remove or replace the
  // text themselves.
  shows_placeholder_ = on;
  QPalette p = box_->palette();
  p.setColor(QPalette::Text, on ? QColor(Qt::gray) : QColor(Qt::black));
  box_->setPalette(p);
  if (on) box_->setPlainText(QString::fromUtf8(kPassageIdPlaceholder));
}

std::string ExportQuestionsWindow::box_text() const { return s(box_->toPlainText()); }

// Sees the box's events before the box does. Only the submitting keys are swallowed; focus events
// go on to the base class after the hint has been handled, so the box still gets them.
bool ExportQuestionsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    if (event->type() == QEvent::KeyPress) {
      // The text box would take Control-Return as a line break: it submits, as everywhere else.
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
        submit();
        return true;
      }
    }
    // The hint leaves when the focus enters and comes back when the focus leaves a box that holds
    // nothing but white space. Typed text is not touched in either case.
    if (event->type() == QEvent::FocusIn && shows_placeholder_) {
      box_->clear();
      set_placeholder(false);
    } else if (event->type() == QEvent::FocusOut && box_->toPlainText().trimmed().isEmpty()) {
      set_placeholder(true);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Adds the ids from the workbook's queue to the text already in the box. The work gets copies of
// the path and of the reader, so it does not touch the window; the widgets are changed only in the
// result callback.
void ExportQuestionsWindow::fetch_and_write_data_from_excel() {
  const auto path = app_state().excel_file();
  if (!path) {
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("새 파일이 저장되지 않았거나 엑셀 파일이 로딩되지 않았습니다."));
    return;
  }
  const bool started = fetch_.start(
      this, [file = *path, read = queue_reader() ? queue_reader() : QueueReader(read_queue_column)] { return read(file); },
      [this](std::optional<std::vector<std::string>> ids) {
        show_fetching(false);
        // No result leaves the box as it was, and so does a window that is already closing.
        if (ids && !finishing_) {
          // The hint has to go first: box_text() below would return it, and it would be joined
          // with the ids.
          if (shows_placeholder_) {
            box_->clear();
            set_placeholder(false);
          }
          box_->setPlainText(q(append_queue_ids(box_text(), *ids)));
          box_->moveCursor(QTextCursor::End);
        }
        // Sent whether or not ids arrived, so a listener learns that the fetch is over and not
        // that the box has changed.
        emit queue_fetched();
      });
  // If no fetch was started, the controls stay as they are, since no new callback would come to
  // enable them again.
  if (started) show_fetching(true);
}

void ExportQuestionsWindow::show_fetching(bool on) {
  // Disables what could change or send the box's text while it is being filled. The keyboard
  // shortcuts do not go through the button, which is why submit() also tests fetching() itself.
  for (QWidget* w : {static_cast<QWidget*>(box_), static_cast<QWidget*>(fetch_button_),
                     static_cast<QWidget*>(clear_button_), static_cast<QWidget*>(submit_button_)})
    w->setEnabled(!on);
}

void ExportQuestionsWindow::delect_extract_window() {
  // Read before setFocus(), which moves the focus to the dialog and so would always make this
  // false.
  const bool had_focus = box_->hasFocus();
  set_placeholder(false);
  box_->clear();
  setFocus();
  // Leaving the box empty puts the hint back (the focus-out does it too, where there is one).
  if (had_focus) set_placeholder(true);
}

// ---- rows --------------------------------------------------------------------------------------

void ExportQuestionsWindow::reset_order() {
  model_.reset_order();
  redraw_checkboxes();
  // The order on screen no longer belongs to a chosen preset, so the selection is removed and the
  // hint shown, with signals blocked during the change.
  const QSignalBlocker block(row_preset_list_);
  row_preset_list_->setCurrentIndex(-1);
  row_preset_list_->setPlaceholderText(QString::fromUtf8(kRowPresetListText));
}

void ExportQuestionsWindow::move_row(std::size_t index, int direction) {
  model_.move_row(index, direction);
  redraw_checkboxes();
}

// ---- submit and close --------------------------------------------------------------------------

void ExportQuestionsWindow::submit() {
  if (fetching()) return;  // the box is not filled yet
  const std::string text = box_text();
  using C = ExportWindowModel::SubmitCheck;
  // The model gets the hint flag along with the text, so that it can tell the hint from real ids.
  // Either refusal shows its message and leaves the window open.
  switch (model_.submit(text, shows_placeholder_)) {
    case C::NoPassageIds:
      show_error(this, QStringLiteral("오류"),
                 QStringLiteral("왼쪽 창에 추출할 지문번호를 입력하세요. (여러 항목은 엔터로 구분)"));
      return;
    case C::NothingTicked:
      show_error(this, QStringLiteral("오류"), QStringLiteral("추출할 유형을 1개 이상 선택하세요."));
      return;
    case C::Ok:
      break;
  }
  // Must come before save_document_as(), which reloads the record from this same file when the
  // apply flag is "1".
  save_preset_last_state_for_save_document_as(model_.files().file(kPresetsLastStateFile),
                                              style_record_json(session_.style_record()), app_logger());
  ExportHandoff handoff{model_.ticks(), model_.rows(), shows_placeholder_ ? std::string() : text};
  // The result is not needed here: on success the session has already called finish() on this
  // window. That only schedules the deletion, so the object is still valid when the call returns.
  session_.save_document_as(this, handoff);
}

// The way out when the user leaves. The model is closed with the box's text, which is the hint
// itself while the hint shows; the constructor compares the remembered text with that same hint.
void ExportQuestionsWindow::on_popup_close() {
  model_.close(box_text());
  finish();
}

// Closes the window without model_.close(), which makes it the way out after a successful export.
// The flag lets it run once, and also stops a late fetch result from changing the box. The base
// reject() is called by name, because the override would lead back into on_popup_close().
void ExportQuestionsWindow::finish() {
  if (finishing_) return;
  finishing_ = true;
  QDialog::reject();
  deleteLater();
}

// Qt calls this for Escape and for the window's close button, so both take the same path as "취소".
// Once finish() has started, only the base class is called.
void ExportQuestionsWindow::reject() {
  if (finishing_) {
    QDialog::reject();
    return;
  }
  on_popup_close();
}

}  // namespace kestrin::word_export
