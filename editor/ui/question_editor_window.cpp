#include "editor/ui/question_editor_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "editor/cell_limit.hpp"
#include "editor/mock_key.hpp"
#include "editor/sheet_rules.hpp"
#include "editor/view_settings.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/document_files.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/whole_rows.hpp"
#include "shell/core/workbook_document.hpp"
#include "shell/ui/first_save.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::editor {
namespace {

const char* kBusyInfo = "출제 중입니다. 잠시만 기다려주세요.";
const char* kSaveFirst = "현재 파일을 먼저 저장해야 합니다.";
const char* kNotSaved = "파일이 저장되지 않았습니다. 현재 파일을 먼저 저장해야 합니다.";
const char* kActionFace = "#D6EAF8";
const char* kActionHover = "#AED6F1";
const char* kLastClickProperty = "kestrin_editor_last_click_ms";
constexpr qint64 kDoubleClickGuardMs = 300;

// The clock of the double-click guard, in milliseconds: the machine's steady clock (a wall-clock
// step back would hold the guard shut until the clock caught up), or the one a test set.
std::function<qint64()>& click_clock() {
  static std::function<qint64()> clock;
  return clock;
}
qint64 click_clock_now() {
  if (click_clock()) return click_clock()();
  QElapsedTimer steady;
  steady.start();
  return steady.msecsSinceReference();
}
// The face of the circled numbers (Debian's fonts-noto-cjk): it holds all forty, ① to ㊵, where
// the UI face stops at ㉚ and would leave the last ten to a fallback of another weight.
const char* kCircledNumberFace = "Noto Sans CJK KR";

// Draws every circled number of a box from the one face that has them all, so ① and ㊵ look alike.
// Only the drawing changes: the text, its undo history and the cursor stay as they are.
class CircledNumberFace : public QSyntaxHighlighter {
 public:
  explicit CircledNumberFace(QTextDocument* document) : QSyntaxHighlighter(document) {
    format_.setFontFamilies({QString::fromLatin1(kCircledNumberFace)});
  }

 protected:
  void highlightBlock(const QString& text) override {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
      if (circled_value(text.at(i)) == 0) continue;
      qsizetype end = i + 1;
      while (end < n && circled_value(text.at(end)) != 0) ++end;
      setFormat(static_cast<int>(i), static_cast<int>(end - i), format_);
      i = end;
    }
  }

 private:
  QTextCharFormat format_;
};

#ifdef __APPLE__
constexpr int kBarFont = 13, kNavWidth = 40, kActionFont = 12, kActionWidth = 90, kSaveFont = 14, kSaveWidth = 110;
constexpr int kHelpFont = 13;
#else
// The action buttons are 85 wide in the designed face; the UI font runs wider, hence 92.
constexpr int kBarFont = 11, kNavWidth = 35, kActionFont = 11, kActionWidth = 92, kSaveFont = 12, kSaveWidth = 100;
constexpr int kHelpFont = 10;
#endif

QString action_style() {
  return QStringLiteral(
             "QPushButton { color: black; background: %1; border: none; border-radius: 6px; }"
             " QPushButton:hover { background: %2; }"
             " QPushButton:disabled { color: %3; background: %4; }")
      .arg(QLatin1String(kActionFace), QLatin1String(kActionHover), QLatin1String(palette::kDisabledText),
           QLatin1String(palette::kDisabledFace));
}

QPushButton* bar_button(const QString& text, QWidget* parent, int width, int point_size, bool action = false) {
  QPushButton* b = make_button(text, parent, width, 25, point_size, palette::kCream, true);
  if (action) b->setStyleSheet(action_style());
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

QPlainTextEdit* text_box(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setFrameShape(QFrame::Box);
  box->setLineWidth(1);
  set_box_colours(box, normal_box_colours());
  new CircledNumberFace(box->document());
  return box;
}

// Narrow padding and a narrow arrow area, so that "Normal" and the arrow fit the 80-wide level
// menu of a row load.
QString editor_menu_style() {
  return kestrin::menu_style(
             {palette::kCream, palette::kAccent, palette::kCream, 14, QStringLiteral("padding: 1px 2px;")}) +
         QStringLiteral(" QComboBox:hover { border-color: %1; }").arg(QLatin1String(palette::kAccent));
}

std::string box_text(const QPlainTextEdit* box) { return box->toPlainText().toStdString(); }

bool modifier_only(int k) {
  return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr;
}

bool ctrl_shift(Qt::KeyboardModifiers m) {
  return (m & Qt::ControlModifier) && (m & Qt::ShiftModifier) && !(m & Qt::MetaModifier);
}

}  // namespace

// ---- opening --------------------------------------------------------------------------------

QuestionEditorWindow* QuestionEditorWindow::current(const MainFrame& frame) {
  for (auto* w : frame.findChildren<QuestionEditorWindow*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->closing_) return w;
  return nullptr;
}

void QuestionEditorWindow::reset_click_guard(MainFrame& frame) { frame.setProperty(kLastClickProperty, QVariant()); }

void QuestionEditorWindow::set_click_clock(std::function<qint64()> clock) { click_clock() = std::move(clock); }

QuestionEditorWindow* QuestionEditorWindow::edit_cell_main(MainFrame& frame) {
  if (!app_state().excel_file()) {
    if (!first_save_with_sequence(frame, QString::fromUtf8(kSaveFirst))) {
      show_info(&frame, QStringLiteral("오류"), QString::fromUtf8(kNotSaved));
      return nullptr;
    }
  }
  app_state().unsaved_changes_edit = false;
  if (app_state().processing_flag) {
    show_error(&frame, QStringLiteral("Error"), QStringLiteral("출제중엔 내용을 수정할 수 없습니다."));
    return nullptr;
  }
  // Hide the table's cell tooltip (it hides whenever tooltips are switched, so switch in place).
  const bool tips = frame.tooltip_enabled();
  frame.set_tooltip_enabled(false);
  frame.set_tooltip_enabled(tips);
  const qint64 now = click_clock_now();
  const QVariant last = frame.property(kLastClickProperty);
  if (last.isValid() && now - last.toLongLong() < kDoubleClickGuardMs) return nullptr;
  frame.setProperty(kLastClickProperty, now);
  if (auto* open = current(frame)) {  // the window is modal; a second one never opens
    open->raise();
    open->activateWindow();
    return open;
  }
  const QString sheet = frame.get_sheetname();
  const std::vector<int> selected = frame.selected_rows();
  if (selected.empty()) return nullptr;
  const int row = selected.front();
  const QuestionRows rows = frame.table_rows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
  RowTexts values;
  for (size_t c = 0; c < 5; ++c) values[c] = rows[static_cast<size_t>(row)][c];
  auto* window = new QuestionEditorWindow(frame, sheet, row, values);
  window->show();
  window->raise();
  window->activateWindow();
  window->question_->setFocus();
  return window;
}

QuestionEditorWindow::QuestionEditorWindow(MainFrame& frame, const QString& sheet, int row, const RowTexts& values)
    : QDialog(&frame, Qt::Window), frame_(frame), row_(row) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Edit Cell"));
  setWindowModality(Qt::ApplicationModal);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  const WindowSize stored = load_window_size(app_env().app_data_dir);
  const QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, kMinimumWidth, kMinimumHeight);
  const WindowSize size = opening_window_size(stored, {area.width(), area.height()});
  resize(size.width, size.height);
  font_size_ = load_font_size(app_env().app_data_dir);
  table_stamp_ = file_stamp();  // the main frame keeps its table and the workbook in step
  build_layout();
  show_sheet_name(sheet);
  update_text_edits(values, /*at_opening=*/true);
  출제창안내문(sheet);
  옵션버튼활성화여부();
}

QuestionEditorWindow::~QuestionEditorWindow() = default;

void QuestionEditorWindow::build_layout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // 1. Top bar: 유형, 지문번호 and, on a mock-test row, the two menus.
  auto* top = new QWidget(this);
  top_bar_ = new QHBoxLayout(top);
  top_bar_->setContentsMargins(8, 6, 8, 6);
  top_bar_->addWidget(make_label(QStringLiteral("유형: "), top, 13, true));
  type_entry_ = make_entry(top, 13, 150);
  type_entry_->setReadOnly(true);
  type_entry_->setStyleSheet(
      QStringLiteral("QLineEdit { background: #d7d7d7; color: black; border: 1px solid #9E9E9E;"
                     " padding: 2px 4px; }"));
  top_bar_->addWidget(type_entry_);
  top_bar_->addWidget(make_label(QStringLiteral("지문번호:"), top, 13, true));
  id_entry_ = make_entry(top, 13);
  top_bar_->addWidget(id_entry_, 1);
  root->addWidget(top);

  // 2. Fields: 지문 : 문제 : 정답 : 해설 share the width 10 : 10 : 1 : 10.
  auto* fields = new QWidget(this);
  auto* grid = new QGridLayout(fields);
  grid->setContentsMargins(8, 0, 8, 6);
  const char* heads[] = {"지문", "문제", "정답", "해설"};
  for (int c = 0; c < 4; ++c) grid->addWidget(make_label(QString::fromUtf8(heads[c]), fields, 13, true), 0, c);
  passage_ = text_box(fields);
  question_ = text_box(fields);
  answer_ = text_box(fields);
  grid->addWidget(passage_, 1, 0);
  grid->addWidget(question_, 1, 1);
  grid->addWidget(answer_, 1, 2);
  auto* fourth = new QWidget(fields);
  auto* fourth_layout = new QVBoxLayout(fourth);
  fourth_layout->setContentsMargins(0, 0, 0, 0);
  explanation_ = text_box(fourth);
  fourth_layout->addWidget(explanation_, 1);
  auto* memo_line = new QHBoxLayout;
  memo_line->addWidget(make_label(QStringLiteral("제작된 추가선지"), fourth, 13, true));
  more_choices_button2_ = bar_button(QStringLiteral("AI 추가선지 제작"), fourth, 0, 12, true);
  more_choices_button2_->setFixedHeight(25);
  more_choices_button2_->setMinimumWidth(110);
  memo_line->addWidget(more_choices_button2_);
  memo_line->addStretch(1);
  fourth_layout->addLayout(memo_line);
  memo_ = text_box(fourth);
  fourth_layout->addWidget(memo_, 1);
  grid->addWidget(fourth, 1, 3);
  const int stretch[] = {10, 10, 1, 10};
  for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, stretch[c]);
  grid->setRowStretch(1, 1);
  root->addWidget(fields, 1);
  apply_box_font();

  // 3. The help line.
  // 40 high at least, and as high as its text: the longest help texts wrap to three lines or more.
  help_label_ = new QLabel(this);
  help_label_->setMinimumHeight(40);
  help_label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  help_label_->setWordWrap(true);
  help_label_->setFont(ui_font(kHelpFont));
  help_label_->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; padding: 0px 8px; }"));
  root->addWidget(help_label_);

  // 4. The button bar.
  auto* bar = new QWidget(this);
  bar->setAutoFillBackground(true);
  bar->setStyleSheet(QStringLiteral("QWidget#editorBar { background: %1; }").arg(QLatin1String(palette::kForest)));
  bar->setObjectName(QStringLiteral("editorBar"));
  build_button_bar(bar);
  root->addWidget(bar);

  for (QWidget* w : findChildren<QWidget*>()) install_key_filter(w);
  install_key_filter(this);
  limit_to_cell(id_entry_, "지문번호");
  limit_to_cell(passage_, "지문");
  limit_to_cell(question_, "문제");
  limit_to_cell(answer_, "정답");
  limit_to_cell(explanation_, "해설");
}

// ---- what one cell may hold -------------------------------------------------------------------

// Typing, pasting, the markup tools, a row load and an action's result all go through the
// document: once the change is done, what passes the limit is taken out again, as an undo step of
// its own. An undo that brings such a part back goes one step further (to before the input), so
// the undo history keeps working at the limit; a redo of the input is cut again.
void QuestionEditorWindow::limit_to_cell(QPlainTextEdit* box, const char* field) {
  struct Watch {
    int undo_steps = 0;  // at the last check
    int position = 0, added = 0;  // the last change
    bool command_added = false;   // new input since the last check (an undo adds none)
    bool scheduled = false;
  };
  QTextDocument* doc = box->document();
  auto watch = std::make_shared<Watch>();
  watch->undo_steps = doc->availableUndoSteps();
  auto check = [this, doc, box, field, watch] {
    watch->scheduled = false;
    const int before = std::exchange(watch->undo_steps, doc->availableUndoSteps());
    const bool input = std::exchange(watch->command_added, false);
    const QString text = box->toPlainText();
    if (!excess_of_edit(text, 0, static_cast<int>(text.size()))) return;
    if (!input && doc->isUndoAvailable() && doc->availableUndoSteps() < before) {
      // An undo brought back what a cut took out.
      doc->undo();
      return;
    }
    auto excess = excess_of_edit(text, watch->position, watch->added);
    if (!excess) excess = excess_of_edit(text, 0, static_cast<int>(text.size()));
    QTextCursor cursor(doc);
    cursor.setPosition(excess->from);
    cursor.setPosition(excess->to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    watch->undo_steps = doc->availableUndoSteps();  // the cut is no input of the user's
    watch->command_added = false;
    show_cell_limit_note(field);
  };
  connect(doc, &QTextDocument::undoCommandAdded, this, [watch] { watch->command_added = true; });
  connect(doc, &QTextDocument::contentsChange, this, [doc, watch, check](int position, int, int added) {
    watch->position = position;
    watch->added = added;
    if (std::exchange(watch->scheduled, true)) return;
    QTimer::singleShot(0, doc, check);
  });
}

void QuestionEditorWindow::limit_to_cell(QLineEdit* entry, const char* field) {
  entry->setMaxLength(static_cast<int>(xlsx::kMaxCellTextUnits) + 1);
  connect(entry, &QLineEdit::textChanged, this, [this, entry, field](const QString& text) {
    const auto excess = excess_of_edit(text, 0, static_cast<int>(text.size()));
    if (!excess) return;
    entry->setText(text.left(excess->from));
    show_cell_limit_note(field);
  });
}

void QuestionEditorWindow::show_cell_limit_note(const char* field) {
  help_label_->setText(QString::fromStdString(cell_limit_note(field)));
  limit_note_shown_ = true;
}

void QuestionEditorWindow::build_button_bar(QWidget* bar) {
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* block = new QVBoxLayout;
  block->setSpacing(4);
  auto* upper = new QHBoxLayout;
  auto* lower = new QHBoxLayout;
  upper->setSpacing(4);
  lower->setSpacing(4);
  auto bar_label = [&](const QString& text) {
    QLabel* l = make_label(text, bar, kBarFont, true);
    l->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(QLatin1String(palette::kCream)));
    return l;
  };
  auto connect_to = [this](QPushButton* b, void (QuestionEditorWindow::*fn)()) {
    connect(b, &QPushButton::clicked, this, [this, fn] { (this->*fn)(); });
  };

  QPushButton* bigger = bar_button(QStringLiteral("Aa+"), bar, kNavWidth + 10, 16);
  connect_to(bigger, &QuestionEditorWindow::increase_font_size);
  upper->addWidget(bigger);
  upper->addWidget(bar_label(QStringLiteral("유형이동: ")));
  const std::pair<const char*, void (QuestionEditorWindow::*)()> type_moves[] = {
      {"|◀", &QuestionEditorWindow::처음유형},
      {"◀", &QuestionEditorWindow::previous_유형},
      {"▶", &QuestionEditorWindow::next_유형},
      {"▶|", &QuestionEditorWindow::끝유형}};
  for (const auto& [text, fn] : type_moves) {
    QPushButton* b = bar_button(QString::fromUtf8(text), bar, kNavWidth, kBarFont);
    connect_to(b, fn);
    upper->addWidget(b);
  }
  regenerate_button_ = bar_button(QStringLiteral("문제 재출제"), bar, kActionWidth, kActionFont, true);
  more_choices_button_ = bar_button(QStringLiteral("추가선지 제작"), bar, kActionWidth, kActionFont, true);
  connect_to(regenerate_button_, &QuestionEditorWindow::reprocess);
  connect_to(more_choices_button_, &QuestionEditorWindow::provide_additional_options);
  connect_to(more_choices_button2_, &QuestionEditorWindow::provide_additional_options);
  upper->addWidget(regenerate_button_);
  upper->addWidget(more_choices_button_);
  upper->addStretch(1);

  QPushButton* smaller = bar_button(QStringLiteral("Aa-"), bar, kNavWidth + 10, 12);
  connect_to(smaller, &QuestionEditorWindow::decrease_font_size);
  lower->addWidget(smaller);
  lower->addWidget(bar_label(QStringLiteral("지문이동: ")));
  const QString images = QString::fromStdString(app_env().images_dir().string());
  first_row_button_ = bar_button(QString(), bar, kNavWidth, kBarFont);
  first_row_button_->setIcon(QIcon(images + QStringLiteral("/up_end.ico")));
  first_row_button_->setIconSize(QSize(15, 15));
  QPushButton* up = bar_button(QStringLiteral("▲"), bar, kNavWidth, kBarFont);
  QPushButton* down = bar_button(QStringLiteral("▼"), bar, kNavWidth, kBarFont);
  last_row_button_ = bar_button(QString(), bar, kNavWidth, kBarFont);
  last_row_button_->setIcon(QIcon(images + QStringLiteral("/down_end.ico")));
  last_row_button_->setIconSize(QSize(15, 15));
  const std::pair<QPushButton*, RowMove> row_moves[] = {{first_row_button_, RowMove::First},
                                                        {up, RowMove::Previous},
                                                        {down, RowMove::Next},
                                                        {last_row_button_, RowMove::Last}};
  for (const auto& [b, move] : row_moves) {
    connect(b, &QPushButton::clicked, this, [this, move = move] { queue_row_move(move); });
    row_move_buttons_.push_back(b);
  }
  for (QPushButton* b : {first_row_button_, up, down, last_row_button_}) lower->addWidget(b);
  reexplain_button_ = bar_button(QStringLiteral("해설 재시도"), bar, kActionWidth, kActionFont, true);
  option_button_ = bar_button(QStringLiteral("옵션"), bar, kActionWidth, kActionFont, true);
  connect_to(reexplain_button_, &QuestionEditorWindow::reprocess_explanation);
  connect_to(option_button_, &QuestionEditorWindow::open_option_window);
  lower->addWidget(reexplain_button_);
  lower->addWidget(option_button_);
  lower->addStretch(1);

  block->addLayout(upper);
  block->addLayout(lower);
  layout->addLayout(block, 1);
  QPushButton* save = bar_button(QStringLiteral("저장 후 닫기"), bar, kSaveWidth, kSaveFont);
  save->setFixedHeight(30);
  connect_to(save, &QuestionEditorWindow::save_edit);
  layout->addWidget(save, 0, Qt::AlignRight | Qt::AlignVCenter);
}

QPushButton* QuestionEditorWindow::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// ---- keys -----------------------------------------------------------------------------------

void QuestionEditorWindow::install_key_filter(QWidget* w) { w->installEventFilter(this); }

bool QuestionEditorWindow::applies_queued_moves(QObject* watched, QEvent* event) const {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (modifier_only(key->key())) return false;  // Control and Shift held again for the next press
      return !(ctrl_shift(key->modifiers()) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down));
    }
    case QEvent::InputMethod:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return std::find(row_move_buttons_.begin(), row_move_buttons_.end(), watched) == row_move_buttons_.end();
    default:
      return false;
  }
}

bool QuestionEditorWindow::eventFilter(QObject* watched, QEvent* event) {
  // Typing, a click or any other key acts on the row the waiting row moves lead to.
  if (!queued_moves_.empty() && applies_queued_moves(watched, event)) apply_queued_row_moves();
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool override_only = type == QEvent::ShortcutOverride;
  // The 문제 box routes its own keys first (F1 to F5, and Left/Right right after a macro).
  if (watched == question_ && handle_question_key(key, override_only)) {
    if (override_only) event->accept();
    return !override_only;
  }
  const bool is_field = watched == id_entry_ || watched == passage_ || watched == question_ || watched == answer_ ||
                        watched == explanation_ || watched == memo_;
  const bool return_key = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (is_field && return_key && (key->modifiers() & Qt::ControlModifier)) {
    if (override_only) {
      event->accept();
      return false;
    }
    // Failures inside these two only reach the console, as the keys must never leave a half state.
    try {
      if (key->modifiers() & Qt::ShiftModifier)
        on_ctrl_shift_return();
      else
        save_edit();
    } catch (const std::exception& e) {
      qWarning("Return key: %s", e.what());
    }
    return true;
  }
  QPlainTextEdit* cycle[] = {passage_, question_, answer_, explanation_};
  auto in_cycle = std::find(std::begin(cycle), std::end(cycle), watched);
  if (in_cycle != std::end(cycle) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
      !(key->modifiers() & Qt::ControlModifier)) {
    if (override_only) {
      event->accept();
      return false;
    }
    const int at = static_cast<int>(in_cycle - std::begin(cycle));
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    cycle[(at + (back ? 3 : 1)) % 4]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
  }
  if (handle_window_key(key, override_only)) {
    if (override_only) event->accept();
    return !override_only;
  }
  return QDialog::eventFilter(watched, event);
}

bool QuestionEditorWindow::handle_window_key(QKeyEvent* key, bool override_only) {
  const Qt::KeyboardModifiers m = key->modifiers();
  const int k = key->key();
  std::function<void()> action;
  if (ctrl_shift(m) && (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right)) {
    const bool alt = m & Qt::AltModifier;
    if (k == Qt::Key_Up) action = [this, alt] { queue_row_move(alt ? RowMove::First : RowMove::Previous); };
    if (k == Qt::Key_Down) action = [this, alt] { queue_row_move(alt ? RowMove::Last : RowMove::Next); };
    if (k == Qt::Key_Left) action = [this, alt] { alt ? 처음유형() : previous_유형(); };
    if (k == Qt::Key_Right) action = [this, alt] { alt ? 끝유형() : next_유형(); };
  } else if (ctrl_shift(m) && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
    action = [this] { on_ctrl_shift_return(); };
  } else if ((m & Qt::ControlModifier) && (k == Qt::Key_Plus || k == Qt::Key_Equal)) {
    action = [this] { increase_font_size(); };
  } else if ((m & Qt::ControlModifier) && k == Qt::Key_Minus) {
    action = [this] { decrease_font_size(); };
  }
  if (!action) return false;
  if (!override_only) action();
  return true;
}

// ---- row load and the per-sheet states --------------------------------------------------------

void QuestionEditorWindow::show_sheet_name(const QString& sheet) {
  type_entry_->setText(sheet);
  type_entry_->setCursorPosition(0);  // a name longer than the entry shows its start
}

QString QuestionEditorWindow::shown_sheet() const { return frame_.get_sheetname(); }

bool QuestionEditorWindow::is_mock_row() const { return is_mock_test_sheet(type_entry_->text().toStdString()); }

void QuestionEditorWindow::update_text_edits(const RowTexts& values, bool at_opening) {
  if (limit_note_shown_) {  // the note spoke of the row before
    limit_note_shown_ = false;
    출제창안내문(shown_sheet());
  }
  loaded_ = values;
  ++action_row_token_;
  markup_.forget_row();
  실모유형변경flag_ = false;
  menus_picked_since_load_ = false;
  id_entry_->setEnabled(true);
  set_entry_colours(id_entry_, normal_box_colours());
  id_entry_->setText(QString::fromStdString(values[0]));
  QPlainTextEdit* boxes[] = {passage_, question_, answer_, explanation_};
  for (int i = 0; i < 4; ++i) {
    QPlainTextEdit* box = boxes[i];
    box->setEnabled(true);
    set_box_colours(box, normal_box_colours());
    box->setPlainText(QString::fromStdString(values[static_cast<size_t>(i + 1)]));
  }
  memo_->setEnabled(true);
  재해설버튼_refresh();
  setup_silm_option_menus(at_opening);
  take_baseline();
}

void QuestionEditorWindow::재해설버튼_refresh() {
  const std::string sheet = shown_sheet().toStdString();
  const SheetStates st = sheet_states(sheet, is_mock_row(), question_->toPlainText().toStdString());
  set_locked_look(question_, st.question_locked);
  set_locked_look(answer_, st.answer_locked);
  set_locked_look(explanation_, st.explanation_locked);
  set_locked_look(memo_, st.memo_locked);
  regenerate_button_->setEnabled(st.regenerate);
  reexplain_button_->setEnabled(st.reexplain);
  more_choices_button_->setEnabled(st.more_choices);
  more_choices_button2_->setEnabled(st.more_choices);
}

void QuestionEditorWindow::setup_silm_option_menus(bool at_opening) {
  // The old menus may be the very widgets whose key press led here: they go once it is handled.
  for (QComboBox* old : {mock_type_menu_, mock_level_menu_}) {
    if (!old) continue;
    old->hide();
    top_bar_->removeWidget(old);
    old->removeEventFilter(this);
    old->deleteLater();
  }
  mock_type_menu_ = mock_level_menu_ = nullptr;
  if (!is_mock_row()) return;
  const MockKey key = parse_mock_key(loaded_[0]);
  id_entry_->setText(QString::fromStdString(key.passage_id));
  QWidget* top = type_entry_->parentWidget();
  mock_type_menu_ = new QComboBox(top);
  mock_level_menu_ = new QComboBox(top);
  for (QComboBox* menu : {mock_type_menu_, mock_level_menu_}) {
    menu->setFont(ui_font(11));
    menu->setFixedHeight(30);
    menu->setStyleSheet(editor_menu_style());
    install_key_filter(menu);
  }
  mock_type_menu_->setFixedWidth(at_opening ? 150 : 127);
  mock_level_menu_->setFixedWidth(at_opening ? 110 : 80);
  {
    const QSignalBlocker block_type(mock_type_menu_);
    const QSignalBlocker block_level(mock_level_menu_);
    for (const auto& t : 실모rows()) mock_type_menu_->addItem(QString::fromStdString(t));
    const QString type = QString::fromStdString(key.type);
    if (mock_type_menu_->findText(type) < 0) mock_type_menu_->addItem(type);
    mock_type_menu_->setCurrentText(type);
    mock_level_menu_->addItems({QStringLiteral("Normal"), QStringLiteral("Hard")});
    mock_level_menu_->setCurrentText(QString::fromStdString(key.level));
  }
  update_난이도_options();
  connect(mock_type_menu_, &QComboBox::currentTextChanged, this, [this] { update_난이도_options(); });
  // Only a pick by the user counts as a change; values the editor sets do not.
  connect(mock_type_menu_, &QComboBox::activated, this, [this] { menu_picked(); });
  connect(mock_level_menu_, &QComboBox::activated, this, [this] { menu_picked(); });
  top_bar_->addWidget(mock_type_menu_);
  top_bar_->addWidget(mock_level_menu_);
}

void QuestionEditorWindow::menu_picked() {
  실모유형변경flag_ = true;
  menus_picked_since_load_ = true;
}

void QuestionEditorWindow::update_난이도_options() {
  if (!mock_type_menu_ || !mock_level_menu_) return;
  const std::string type = mock_type_menu_->currentText().toStdString();
  const QSignalBlocker block(mock_level_menu_);
  const QString level = mock_level_menu_->currentText();
  mock_level_menu_->clear();
  if (type_has_hard_level(type)) {
    mock_level_menu_->addItems({QStringLiteral("Normal"), QStringLiteral("Hard")});
    mock_level_menu_->setCurrentText(level == QLatin1String("Hard") ? level : QStringLiteral("Normal"));
    mock_level_menu_->setEnabled(true);
  } else {
    mock_level_menu_->addItem(QStringLiteral("Normal"));
    mock_level_menu_->setCurrentIndex(0);
    mock_level_menu_->setEnabled(false);
  }
}

QString QuestionEditorWindow::option_type() const {
  if (is_mock_row() && mock_type_menu_ && mock_level_menu_)
    return mock_type_menu_->currentText() + QLatin1Char('_') + mock_level_menu_->currentText();
  return type_entry_->text();
}

void QuestionEditorWindow::옵션버튼활성화여부() {
  option_button_->setEnabled(option_button_enabled(option_type().toStdString()));
}

void QuestionEditorWindow::출제창안내문(const QString& sheet) {
  help_label_->setText(QString::fromStdString(help_line(sheet.toStdString())));
}

void QuestionEditorWindow::open_option_window() {
  OpenerArgs args;
  args.insert(QStringLiteral("sheet_name"), shown_sheet());
  args.insert(QStringLiteral("passage_id"), id_entry_->text());
  args.insert(QStringLiteral("type"), option_type());
  args.insert(QStringLiteral("passage"), passage_->toPlainText());
  frame_.openers.open(opener::kEditorOptions, args);
}

void QuestionEditorWindow::apply_box_font() {
  // The circled numbers have their own face (CircledNumberFace), which takes this size too.
  const QFont f = ui_font(font_size_);
  for (QPlainTextEdit* box : {passage_, question_, answer_, explanation_, memo_})
    if (box) box->setFont(f);
}

std::string QuestionEditorWindow::current_content() const {
  return content_snapshot({id_entry_->text().toStdString(), box_text(passage_), box_text(question_), box_text(answer_),
                           box_text(explanation_), box_text(memo_)});
}

void QuestionEditorWindow::take_baseline() { baseline_ = current_content(); }

std::optional<RowTexts> QuestionEditorWindow::editor_values() const {
  RowTexts v;
  v[0] = stripped(id_entry_->text().toStdString());
  v[1] = stripped(box_text(passage_));
  v[2] = stripped(box_text(question_));
  v[3] = stripped(box_text(answer_));
  v[4] = stripped(box_text(explanation_));
  if (is_mock_row() && mock_type_menu_ && mock_level_menu_) {
    const auto key = rebuild_mock_key(loaded_[0], v[0], mock_type_menu_->currentText().toStdString(),
                                      mock_level_menu_->currentText().toStdString(), menus_picked_since_load_);
    if (!key) return std::nullopt;
    v[0] = *key;
  }
  return v;
}

std::optional<CellChanges> QuestionEditorWindow::changes_to_save() {
  const std::optional<RowTexts> values = editor_values();
  if (values) return changed_cells(loaded_, *values);
  frame_.undo_manager().drop_last_state();
  show_error(this, QStringLiteral("Error"), QString::fromStdString(mock_key_refusal()));
  take_focus_back();
  return std::nullopt;
}

// ---- saves ----------------------------------------------------------------------------------

bool QuestionEditorWindow::refuse_busy() {
  const bool run = frame_.run_service() && frame_.run_service()->running();
  if (!app_state().processing_flag && !action_running_ && !run) return false;
  show_info(this, QStringLiteral("Info"), QString::fromUtf8(kBusyInfo));
  take_focus_back();
  return true;
}

void QuestionEditorWindow::take_focus_back() {
  raise();
  activateWindow();
}

void QuestionEditorWindow::store_window_size() {
  // Every move stores the size; the file is written again only when the size changed since.
  const WindowSize now{width(), height()};
  if (stored_size_ == now) return;
  if (save_window_size(app_env().app_data_dir, now)) stored_size_ = now;
}

void QuestionEditorWindow::select_table_row(int row) {
  frame_.select_rows({row}, row);
  frame_.treeview()->setFocus();
}

bool QuestionEditorWindow::write_changes(const CellChanges& changes) {
  if (!changes.any()) return true;
  const auto open = app_state().excel_file();
  if (!open) {
    show_error(this, QStringLiteral("Error"), QString::fromUtf8(kNotSaved));
    return false;
  }
  const QString sheet = shown_sheet();
  // The window writes only into the sheet its row was read from (the table may have moved to
  // another one since, as after a sheet renamed elsewhere).
  if (row_ < 0 || row_ >= table_row_count() || !frame_.table_loaded() || frame_.loaded_sheet() != sheet ||
      type_entry_->text() != sheet) {
    frame_.undo_manager().drop_last_state();
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("저장할 행이 표에 없습니다. 표를 다시 불러온 뒤 시도하세요."));
    take_focus_back();
    return false;
  }
  // Only the cells the teacher changed are written, only over what this window read, and only into
  // the row that holds the passage this window read: a cell another program changed since is never
  // written over, and rows another program deleted or inserted never send the cells to another
  // passage's row.
  QuestionRow read;
  for (size_t c = 0; c < 5; ++c) read[c] = loaded_[c];
  RowCellsWrite written;
  const DocResult r =
      write_row_cells(*open, sheet.toStdString(), row_ + 1, read, changes.cells, written, &frame_.whole_rows());
  if (!r || written.conflict) {
    frame_.undo_manager().drop_last_state();
    if (!r) {
      app_logger().error("저장하지 못했습니다: " + r.error);
      // A sheet another program renamed or removed: the table shows the sheets the file holds.
      if (r.error == missing_sheet_text(sheet.toStdString())) frame_.reload_shown_sheet();
      show_error(this, QStringLiteral("Error"), QStringLiteral("저장하지 못했습니다: ") + QString::fromStdString(r.error));
    } else {
      // The table shows the sheet as the file holds it now, so the next edit starts from there.
      frame_.load_excel_into_treeview(QString::fromStdString(*open), sheet);
      table_stamp_ = file_stamp();
      if (row_ < table_row_count()) select_table_row(row_);
      const CellConflict& c = *written.conflict;
      const std::string text =
          c.why == CellConflict::Why::CellChanged
              ? changed_elsewhere_message(sheet.toStdString(), c.row, c.column)
              : moved_elsewhere_message(sheet.toStdString(), read[0], c.row, c.why == CellConflict::Why::RowTwice);
      show_warning(this, QStringLiteral("경고"), QString::fromStdString(text));
    }
    take_focus_back();
    return false;
  }
  // The table shows the file as it is now, from the rows the write read and wrote (the file is not
  // read again). The undo state is the sheet as the file held it just before, so an undo puts back
  // what was there, another program's cells included: the table's snapshot where the file held
  // the table's rows, else the rows the write found.
  const QString path = QString::fromStdString(*open);
  if (written.known_held) {
    if (!frame_.show_stored_row(path, sheet, written.row - 1, std::move(written.written)))
      frame_.load_excel_into_treeview(path, sheet);
  } else {
    frame_.undo_manager().drop_last_state();
    if (sheet == QString::fromUtf8(kQueueSheetName)) pad_queue_rows(written.before);
    frame_.undo_manager().save_state(written.before);
    frame_.show_stored_rows(path, sheet, std::move(written.after));
  }
  frame_.undo_manager().change_written(*open, sheet.toStdString(), frame_.whole_rows());
  save_last_saved_file(app_env().app_data_dir / "last_saved_file.json", *open);
  make_backup(*open, app_env().backup_data_dir);
  // Where the passage stands now: the next row move starts from there.
  row_ = written.row - 1;
  select_table_row(row_);
  loaded_ = table_row_texts(row_);
  table_stamp_ = file_stamp();
  return true;
}

bool QuestionEditorWindow::save_edit_without_destroying() {
  frame_.undo_manager().save_state();
  const std::optional<CellChanges> changes = changes_to_save();
  if (!changes || !write_changes(*changes)) return false;
  store_window_size();
  return true;
}

void QuestionEditorWindow::save_edit() {
  apply_queued_row_moves();
  if (refuse_busy()) return;
  if (!app_state().excel_file()) {
    if (!first_save_with_sequence(frame_, QString::fromUtf8(kSaveFirst))) {
      // A cancelled first save is a failed save: nothing is written and the window stays.
      show_error(this, QStringLiteral("Error"), QString::fromUtf8(kNotSaved));
      take_focus_back();
      return;
    }
  }
  frame_.undo_manager().save_state();
  const std::optional<CellChanges> changes = changes_to_save();
  if (!changes) return;
  if (실모유형변경flag_) {
    const Choice answer = ask_yes_no_cancel(
        this, QStringLiteral("주의"),
        QStringLiteral("문제유형이나 난이도를 변경한 후에는 문제를 다시 출제해야합니다. 재출제를 하시겠습니까?"),
        Choice::Cancel);
    if (answer == Choice::Yes) {
      실모유형변경flag_ = false;
      reprocess();
      return;
    }
    if (answer == Choice::Cancel) {
      take_focus_back();
      return;
    }
  }
  if (!write_changes(*changes)) return;
  store_window_size();
  finish();
}

void QuestionEditorWindow::cancel_edit() {
  apply_queued_row_moves();
  if (current_content() != baseline_ || app_state().unsaved_changes_edit) {
    const Choice answer =
        ask_yes_no_cancel(this, QStringLiteral("Save Changes"),
                          QStringLiteral("변경된 내용이 있습니다. 저장하시겠습니까?"), Choice::Cancel);
    if (answer == Choice::Yes) {
      store_window_size();
      save_edit();
    } else if (answer == Choice::No) {
      store_window_size();
      finish();
    }
    return;
  }
  store_window_size();
  finish();
}

void QuestionEditorWindow::reject() { cancel_edit(); }

void QuestionEditorWindow::closeEvent(QCloseEvent* event) {
  // The close box goes Escape's way: a changed content asks first, and the window stays unless
  // that path closes it (finish() marks it closing, its own close() then waits for this one).
  if (!closing_) cancel_edit();
  if (!closing_) {
    event->ignore();
    return;
  }
  event->accept();
  QWidget::closeEvent(event);
}

void QuestionEditorWindow::finish() {
  closing_ = true;
  close();
}

// ---- moves ----------------------------------------------------------------------------------

std::optional<QuestionEditorWindow::FileStamp> QuestionEditorWindow::file_stamp() {
  const auto open = app_state().excel_file();
  if (!open) return std::nullopt;
  std::error_code ec;
  FileStamp stamp;
  stamp.path = *open;
  stamp.time = std::filesystem::last_write_time(*open, ec);
  if (ec) return std::nullopt;
  stamp.size = std::filesystem::file_size(*open, ec);
  if (ec) return std::nullopt;
  return stamp;
}

void QuestionEditorWindow::refresh_treeview() {
  const auto open = app_state().excel_file();
  if (!open) return;
  const int position = row_;
  // While the workbook is as it was when the table was last read from it or written into it,
  // the table already holds what a reload would give: it is not rebuilt.
  const std::optional<FileStamp> now = file_stamp();
  const bool in_step = now && now == table_stamp_ && frame_.table_loaded() && frame_.loaded_sheet() == shown_sheet();
  if (!in_step) {
    frame_.load_excel_into_treeview(QString::fromStdString(*open), shown_sheet());
    table_stamp_ = now;
  }
  if (position >= 0 && position < table_row_count()) select_table_row(position);
}

int QuestionEditorWindow::table_row_count() const { return static_cast<int>(frame_.whole_rows().size()); }

RowTexts QuestionEditorWindow::table_row_texts(int row) const {
  const QuestionRow texts = question_texts(frame_.whole_rows()[static_cast<size_t>(row)]);
  RowTexts values;
  for (size_t c = 0; c < 5; ++c) values[c] = texts[c];
  return values;
}

void QuestionEditorWindow::queue_row_move(RowMove move) {
  queued_moves_.add(move);
  if (row_move_scheduled_) return;
  row_move_scheduled_ = true;
  // Applied once the presses already waiting have been read, so that they add up to one move.
  QTimer::singleShot(0, this, [this] {
    row_move_scheduled_ = false;
    apply_queued_row_moves();
  });
}

void QuestionEditorWindow::apply_queued_row_moves() {
  if (queued_moves_.empty()) return;
  const QueuedRowMove move = queued_moves_;
  queued_moves_ = {};
  row_move(move);
}

void QuestionEditorWindow::row_move(const QueuedRowMove& move) {
  if (refuse_busy()) return;
  if (!save_edit_without_destroying()) return;
  refresh_treeview();
  const RowTarget target = row_target(move, row_, table_row_count());
  if (!target.error.empty()) {
    show_error(this, QStringLiteral("Error"), QString::fromStdString(target.error));
    take_focus_back();
  } else {
    if (target.row >= 0) {
      row_ = target.row;
      select_table_row(row_);
      update_text_edits(table_row_texts(row_));
    }
    if (!target.info.empty()) {
      show_info(this, QStringLiteral("Info"), QString::fromStdString(target.info));
      take_focus_back();
      question_->setFocus();
    }
  }
  app_state().set_sheet_name(shown_sheet().toStdString());
}

void QuestionEditorWindow::first_row() {
  queued_moves_.add(RowMove::First);
  apply_queued_row_moves();
}
void QuestionEditorWindow::previous_row() {
  queued_moves_.add(RowMove::Previous);
  apply_queued_row_moves();
}
void QuestionEditorWindow::next_row() {
  queued_moves_.add(RowMove::Next);
  apply_queued_row_moves();
}
void QuestionEditorWindow::last_row() {
  queued_moves_.add(RowMove::Last);
  apply_queued_row_moves();
}

void QuestionEditorWindow::choose_sheet(const QString& sheet) {
  QComboBox* selector = frame_.sheet_selector();
  {
    const QSignalBlocker block(selector);
    const int index = selector->findText(sheet);
    selector->setCurrentIndex(index);
    // A sheet gone from the workbook is still named by the drop-down (as the main frame names
    // it), so the labels keep naming the sheet of the row the editor holds.
    if (index < 0) selector->setPlaceholderText(sheet);
  }
  show_sheet_name(sheet);
  if (auto open = app_state().excel_file()) {
    table_stamp_ = file_stamp();
    frame_.load_excel_into_treeview(QString::fromStdString(*open), sheet);
  }
}

bool QuestionEditorWindow::restore_selection(const std::string& passage_id) {
  if (passage_id.empty()) return false;
  const QuestionRows rows = frame_.table_rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][0] != passage_id) continue;
    row_ = static_cast<int>(i);
    select_table_row(row_);
    RowTexts values;
    for (size_t c = 0; c < 5; ++c) values[c] = rows[i][c];
    update_text_edits(values);
    return true;
  }
  return false;
}

void QuestionEditorWindow::type_move(TypeMove move) {
  apply_queued_row_moves();
  app_state().unsaved_changes_edit = false;
  const QString start = shown_sheet();
  if (refuse_busy()) return;
  if (!save_edit_without_destroying()) return;
  const auto open = app_state().excel_file();
  const int start_row = row_;
  const QuestionRows before_walk = frame_.table_rows();
  const std::string passage_id = start_row >= 0 && start_row < static_cast<int>(before_walk.size())
                                     ? before_walk[static_cast<size_t>(start_row)][0]
                                     : loaded_[0];
  const QString entry_text = id_entry_->text();
  std::vector<std::string> sheets;
  if (open) {
    if (DocResult r = read_sheet_names(*open, sheets); !r) qWarning("type move: %s", r.error.c_str());
    frame_.update_sheet_selector_realtime(QString::fromStdString(*open), start);
  }
  TypeWalk walk;
  try {
    walk = walk_types(sheets, start.toStdString(), move, [&](const std::string& sheet) {
      choose_sheet(QString::fromStdString(sheet));
      return restore_selection(passage_id);
    });
  } catch (const std::exception& e) {
    qWarning("type move: %s", e.what());
  }
  if (walk.missing_start) show_error(this, QStringLiteral("Error"), QStringLiteral("선택된 유형이 없습니다."));
  if (walk.end_message)
    show_error(this, QStringLiteral("Error"), QString::fromStdString(type_end_message(move, entry_text.toStdString())));
  if (!walk.found) {
    // The drop-down lists the workbook's sheets as they are: a start sheet gone from the file
    // cannot be shown again, so the move ends on the first sheet, table and drop-down together.
    QString back = start;
    if (!sheets.empty() && std::find(sheets.begin(), sheets.end(), start.toStdString()) == sheets.end())
      back = QString::fromStdString(sheets.front());
    choose_sheet(back);
    if (!restore_selection(passage_id)) {
      // No row holds the id (an empty id): the starting row again, by its position.
      const QuestionRows rows = frame_.table_rows();
      if (start_row >= 0 && start_row < static_cast<int>(rows.size())) {
        row_ = start_row;
        select_table_row(row_);
        RowTexts values;
        for (size_t c = 0; c < 5; ++c) values[c] = rows[static_cast<size_t>(row_)][c];
        update_text_edits(values);
      }
    }
    take_focus_back();
  }
  const QString final_sheet = shown_sheet();
  show_sheet_name(final_sheet);
  출제창안내문(final_sheet);
  옵션버튼활성화여부();
  app_state().set_sheet_name(final_sheet.toStdString());
}

void QuestionEditorWindow::처음유형() { type_move(TypeMove::First); }
void QuestionEditorWindow::previous_유형() { type_move(TypeMove::Previous); }
void QuestionEditorWindow::next_유형() { type_move(TypeMove::Next); }
void QuestionEditorWindow::끝유형() { type_move(TypeMove::Last); }

// ---- view -----------------------------------------------------------------------------------

void QuestionEditorWindow::increase_font_size() {
  if (font_size_ >= kMaximumFontSize) return;
  ++font_size_;
  apply_box_font();
  save_font_size(app_env().app_data_dir, font_size_);
}

void QuestionEditorWindow::decrease_font_size() {
  if (font_size_ <= 1) return;
  --font_size_;
  apply_box_font();
  save_font_size(app_env().app_data_dir, font_size_);
}

}  // namespace kestrin::editor
