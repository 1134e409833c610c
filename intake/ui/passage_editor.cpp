/*
 * Runs the modal passage editor, where raw text is cleaned, split into numbered passages and added
 * to the work queue. Text moves from the edit box through split_passages into preview_, the model
 * behind the preview table, and on import from there into the queue sheet. The delete and edit
 * tools rewrite the edit box in place, while table edits change preview_ and then redraw the tree
 * from it. There are two separate undo histories: the edit box's own for text, and undo_manager_
 * for preview rows. Side-panel controls are read when an action runs, so what counts is their
 * state at that moment.
 */
#include "intake/ui/passage_editor.hpp"

#include <QApplication>
#include <functional>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "intake/answer_fill.hpp"
#include "intake/ui/hinted_text.hpp"
#include "intake/ui/least_size.hpp"
#include "intake/ui/option_popups.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/document_files.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/whole_rows.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::intake {

namespace {

#ifdef Q_OS_MACOS
// Used for menu text. The shortcuts need no such switch, as Qt already maps Qt::CTRL to Command on
// macOS.
const QString kModifierName = QStringLiteral("Cmd");
#else
const QString kModifierName = QStringLiteral("Ctrl");
#endif

const QString kPanel = QStringLiteral("#2B3D2D");

QLabel* section_heading(const QString& text, QWidget* parent) {
  auto* l = make_label(QStringLiteral("◼ ") + text, parent, 15, true);
  l->setStyleSheet(QStringLiteral("color: #FEF9E0; background: transparent;"));
  return l;
}

QPlainTextEdit* small_box(QWidget* parent, int width, int height) {
  auto* box = new QPlainTextEdit(parent);
  box->setFixedSize(width, height);
  // Black on white; a hint grey; a box that cannot be used grey, its text (hint included) black.
  box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; } "
                                    "QPlainTextEdit[%1=\"true\"] { color: %2; } "
                                    "QPlainTextEdit:disabled { background: gray; color: black; }")
                         .arg(QLatin1String(kShowingHint), QColor(Qt::gray).name()));
  // Tab leaves the box instead of typing a tab character, so the panel can be walked through by
  // keyboard.
  box->setTabChangesFocus(true);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return box;
}

QPushButton* option_button(QWidget* parent, const char* hover = palette::kHover) {
  auto* b = new QPushButton(QStringLiteral("옵션"), parent);
  b->setFixedSize(35, 20);
  b->setFont(ui_font(11));
  b->setStyleSheet(
      QStringLiteral("QPushButton { background: #EFF3F0; color: black; border: none; border-radius: 4px; } "
                     "QPushButton:hover { background: %1; }")
          .arg(QLatin1String(hover)));
  return b;
}

// The side panel's own rules: cream text and marks on the panel colour, grey when disabled.
QString side_style() {
  return QStringLiteral(
             "QRadioButton, QCheckBox { color: %1; background: transparent; } "
             "QRadioButton:disabled, QCheckBox:disabled { color: gray; } "
             "QRadioButton::indicator, QCheckBox::indicator { width: 20px; height: 20px; border: 2px solid %1; } "
             "QRadioButton::indicator { border-radius: 10px; } "
             "QRadioButton::indicator:checked, QCheckBox::indicator:checked { background: %2; } "
             "QRadioButton::indicator:hover, QCheckBox::indicator:hover { border-color: %3; } "
             "QRadioButton::indicator:disabled, QCheckBox::indicator:disabled { border-color: gray; } "
             "QRadioButton::indicator:checked:disabled, QCheckBox::indicator:checked:disabled { background: gray; } "
             "QLabel { color: %1; background: transparent; } "
             "QLineEdit { background: white; color: black; } QLineEdit:disabled { background: gray; }")
      .arg(QLatin1String(palette::kCream), QLatin1String(palette::kHover), QLatin1String(palette::kChosen));
}

// A check box or radio button of the side panel: the builder's font, and the panel's rules in
// place of the builder's own sheet, whose black text would outrank them on the dark panel and
// leave a disabled box looking usable.
template <class Control>
Control* on_panel(Control* control) {
  control->setStyleSheet(QString());
  return control;
}

QPushButton* action_button(const QString& text, QWidget* parent, int w, int h) {
  // Narrow buttons get smaller text: one 60 wide uses size 10, one 80 wide uses 12.
  auto* b = make_button(text, parent, w, h, w < 80 ? 10 : 12);
  b->setStyleSheet(
      QStringLiteral("QPushButton { background: #FEF9E0; color: black; border: none; border-radius: 6px; } "
                     "QPushButton:hover { background: #DDA15C; }"));
  return b;
}

// Modifier-Return in a text area runs `action` instead of inserting a line break.
class ModifierReturnFilter : public QObject {
 public:
  ModifierReturnFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Covers both Return and the keypad's Enter. ControlModifier stands for Command on macOS.
      if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
        // The action may close the window that owns the watched text box. Deletion on close is
        // deferred to the event loop, so this filter still exists when it returns.
        action_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// The undo manager is given on_treeview_change as its callback. The build order matters:
// build_layout() creates the layout that create_window_menu() attaches its bar to, and the opening
// state is recorded last, as the baseline for edited().
PassageEditor::PassageEditor(MainFrame& frame)
    : QDialog(frame.window()), frame_(frame), undo_manager_([this] { on_treeview_change(); }) {
  setWindowTitle(QStringLiteral("지문 편집기"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  resize(1100, 700);
  setMinimumSize(1100, 700);
  setSizeGripEnabled(true);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(QStringLiteral("QDialog { background: #FFFFFF; }"));
  build_layout();
  create_window_menu();
  setup_key_bindings();
  // The hint is held in the box as ordinary text, so it has to be counted as empty here and in
  // edited(); otherwise an untouched editor would seem to hold a passage.
  opening_text_ = edit_hint_->showing_hint() ? QString() : edit_box_->toPlainText();
  opening_rows_ = preview_.rows();
}

// Compares with the opening state instead of tracking changes, so text typed and then deleted
// again does not count as an edit.
bool PassageEditor::edited() const {
  const QString text = edit_hint_->showing_hint() ? QString() : edit_box_->toPlainText();
  return text != opening_text_ || preview_.rows() != opening_rows_;
}

// Escape and the window's close button both arrive here, as does close() after an import. In that
// last case imported_ is already set, and the question about losing edits is skipped.
void PassageEditor::reject() {
  if (!imported_ && edited() &&
      !ask_yes_no(this, QStringLiteral("지문 편집기"), QStringLiteral("편집한 내용이 사라집니다. 창을 닫을까요?"),
                  QStringLiteral("닫기"), QStringLiteral("취소")))
    return;
  QDialog::reject();
}

void PassageEditor::build_layout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(4, 4, 4, 4);
  outer->addLayout(grid, 1);

  auto* text_title = make_label(QStringLiteral("편집창"), this, 12, true);
  text_title->setFixedHeight(30);
  text_title->setAlignment(Qt::AlignCenter);
  edit_box_ = new QPlainTextEdit(this);
  edit_box_->setObjectName(QStringLiteral("edit_box"));
  edit_box_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FEF9E0; border-radius: 0; }"));
  edit_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit_box_->setMinimumWidth(620);
  edit_hint_ = new HintedText(edit_box_, kEditBoxHint, 25, 12);
  edit_box_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->addWidget(text_title, 0, 0);
  grid->addWidget(edit_box_, 1, 0);

  auto* preview_title = make_label(QStringLiteral("대기열 미리보기"), this, 12, true);
  preview_title->setFixedHeight(30);
  preview_title->setAlignment(Qt::AlignCenter);
  tree_view_ = new QTreeWidget(this);
  tree_view_->setObjectName(QStringLiteral("tree_view"));
  tree_view_->setColumnCount(2);
  tree_view_->setHeaderLabels({QStringLiteral("지문번호"), QStringLiteral("지문")});
  tree_view_->setRootIsDecorated(false);
  tree_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_view_->setColumnWidth(0, 105);
  tree_view_->setColumnWidth(1, 105);
  tree_view_->setFixedWidth(212);
  tree_view_->setStyleSheet(
      QStringLiteral("QTreeWidget { border: 1px solid black; background: white; color: black; }"));
  // Without tracking, move events arrive just while a mouse button is held, and the cell tooltip
  // would not follow the pointer.
  tree_view_->setMouseTracking(true);
  // The viewport receives the mouse events of an item view, so the filter goes there and not on
  // the tree itself.
  tree_view_->viewport()->installEventFilter(this);
  tree_view_tooltip_ = std::make_unique<ToolTip>(tree_view_);
  // The signal delivers an item, while edit_cell() works with row numbers; top-level index and
  // preview row are the same because show_rows() adds one item per row in order.
  connect(tree_view_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int column) { edit_cell(tree_view_->indexOfTopLevelItem(item), column); });
  grid->addWidget(preview_title, 0, 1);
  grid->addWidget(tree_view_, 1, 1);

  tabs_ = new QTabWidget(this);
  tabs_->setFixedWidth(230);  // widened at the first show where the panel's texts need more
  tabs_->setStyleSheet(QStringLiteral(
      "QTabWidget::pane { background: #2B3D2D; border: none; border-radius: 10px; } "
      "QTabBar { background: #FEF9E0; } "
      "QTabBar::tab { background: #B4B4B4; color: white; font-weight: bold; padding: 6px 8px; } "
      "QTabBar::tab:hover { background: #E3E3E3; } "
      "QTabBar::tab:selected { background: #CA7900; } QTabBar::tab:selected:hover { background: #DDA15C; }"));
  tabs_->addTab(build_split_tab(), QStringLiteral("출제용 편집기"));
  tabs_->addTab(build_tools_tab(), QStringLiteral("고급 편집기"));
  grid->addWidget(tabs_, 0, 2, 2, 1);
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(1, 1);

  context_menu_ = new QMenu(this);
  // The row actions work on the selected rows, not on the row under the pointer.
  context_menu_->addAction(QStringLiteral("행 삽입(위)"), this, &PassageEditor::insert_row_above);
  context_menu_->addAction(QStringLiteral("행 삽입(아래)"), this, &PassageEditor::insert_row_below);
  context_menu_->addAction(QStringLiteral("행 삭제"), this, &PassageEditor::delete_row);
  context_menu_->addSeparator();
  context_menu_->addAction(QStringLiteral("실행취소"), this, &PassageEditor::undo_preview);
  context_menu_->addAction(QStringLiteral("재실행"), this, &PassageEditor::redo_preview);

  context_menu2_ = new QMenu(this);
  context_menu2_->addAction(QStringLiteral("복사"), this, &PassageEditor::copy_text);
  context_menu2_->addAction(QStringLiteral("붙여넣기"), this, &PassageEditor::paste_text);
  context_menu2_->addAction(QStringLiteral("잘라내기"), this, &PassageEditor::cut_text);
  context_menu2_->addSeparator();
  // Undo and redo in this menu go to the edit box's own history; the entries of the same name in
  // the row menu act on the preview.
  context_menu2_->addAction(QStringLiteral("실행취소"), edit_box_, &QPlainTextEdit::undo);
  context_menu2_->addAction(QStringLiteral("재실행"), edit_box_, &QPlainTextEdit::redo);
  connect(edit_box_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { context_menu2_->popup(edit_box_->mapToGlobal(pos)); });
}

QWidget* PassageEditor::build_split_tab() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("split_tab"));
  page->setStyleSheet(side_style() + QStringLiteral(" #split_tab { background: #2B3D2D; }"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(4);
  auto* buttons = new QHBoxLayout;
  auto* split_button = action_button(QStringLiteral("분류 실행"), page, 80, 30);
  auto* save_button = action_button(QStringLiteral("저장"), page, 80, 30);
  split_button->setObjectName(QStringLiteral("split_button"));
  save_button->setObjectName(QStringLiteral("save_button"));
  connect(split_button, &QPushButton::clicked, this, &PassageEditor::process_and_update_tree_view);
  connect(save_button, &QPushButton::clicked, this, &PassageEditor::append_content_to_main_treeview);
  buttons->addWidget(split_button);
  buttons->addWidget(save_button);
  col->addLayout(buttons);

  col->addWidget(section_heading(QStringLiteral("지문 분류 방식"), page));
  // The explicit groups are needed because these radios and the two number-rule radios share a
  // parent. Left to Qt's automatic exclusion, all five would switch each other off.
  auto* split_group = new QButtonGroup(page);
  const QStringList split_labels{QStringLiteral("지문 통째로 사용하기"), QStringLiteral("단락 별로 나누기"),
                                 QStringLiteral("기준 대로 나누기")};
  for (int i = 0; i < 3; ++i) {
    split_radios_[i] = on_panel(make_radio(split_labels[i], page));
    split_group->addButton(split_radios_[i], i + 1);
    col->addWidget(split_radios_[i]);
  }
  split_radios_[0]->setChecked(true);
  auto* group_row = new QHBoxLayout;
  group_row->addWidget(make_label(QStringLiteral("( 1 단락"), page, 12, true));
  // The entry's text is handed on as typed in split_settings(); nothing is checked or converted
  // here.
  분류3_entry_ = new QLineEdit(QStringLiteral("150"), page);
  분류3_entry_->setFixedSize(40, 18);
  group_row->addWidget(분류3_entry_);
  group_row->addWidget(make_label(QStringLiteral("단어 이하로 )"), page, 12));
  group_row->addStretch(1);
  col->addLayout(group_row);

  col->addWidget(section_heading(QStringLiteral("지문 번호 인식 규칙"), page));
  auto* rule_group = new QButtonGroup(page);
  auto* rule_row = new QHBoxLayout;
  rule_radios_[0] = on_panel(make_radio(QStringLiteral("자동 인식"), page));
  rule_radios_[1] = on_panel(make_radio(QStringLiteral("수동 인식"), page));
  rule_group->addButton(rule_radios_[0], 1);
  rule_group->addButton(rule_radios_[1], 2);
  rule_radios_[0]->setChecked(true);
  rule_row->addWidget(rule_radios_[0]);
  rule_row->addWidget(rule_radios_[1]);
  col->addLayout(rule_row);
  auto* rule_cols = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* limit_row = new QHBoxLayout;
  지문번호규칙_entry_ = new QLineEdit(QStringLiteral("10"), page);
  지문번호규칙_entry_->setFixedSize(30, 18);
  limit_row->addWidget(지문번호규칙_entry_);
  limit_row->addWidget(make_label(QStringLiteral("단어 미만임"), page, 11));
  limit_row->addStretch(1);
  left->addLayout(limit_row);
  const QStringList endings{QStringLiteral(".로 끝나지 않음"), QStringLiteral("!로 끝나지 않음"),
                            QStringLiteral("?로 끝나지 않음")};
  for (int i = 0; i < 3; ++i) {
    ending_boxes_[i] = on_panel(make_check(endings[i], page, 11));
    ending_boxes_[i]->setChecked(true);
    left->addWidget(ending_boxes_[i]);
  }
  rule_cols->addLayout(left);
  const QString manual_hint = QStringLiteral("대소문자 구분, 여러개 입력시 엔터로 구분");
  지문번호수동지정_entry_ = small_box(page, 65, 100);
  new HintedText(지문번호수동지정_entry_, manual_hint, 11, 11);
  // Wide enough that its hint wraps between words, and tall enough to show all of its lines.
  const QFont hint_font = 지문번호수동지정_entry_->font();
  // Width is settled before height, since the width decides into how many lines the hint wraps. 65
  // and 100 are the values passed as the starting size.
  지문번호수동지정_entry_->setFixedWidth(width_for_words(지문번호수동지정_entry_, manual_hint, hint_font, 65));
  지문번호수동지정_entry_->setFixedHeight(height_for_text(지문번호수동지정_entry_, manual_hint, hint_font, 100));
  rule_cols->addWidget(지문번호수동지정_entry_);
  col->addLayout(rule_cols);
  // idClicked reports the user's clicks but not setChecked(), so the state for the preselected
  // radio is applied by the direct call that follows.
  connect(rule_group, &QButtonGroup::idClicked, this, [this](int) { apply_rule_radio(); });
  apply_rule_radio();

  col->addWidget(section_heading(QStringLiteral("한글 삭제 옵션"), page));
  한글삭제checkbox_ = on_panel(make_check(QStringLiteral("한글 삭제"), page));
  col->addWidget(한글삭제checkbox_);
  col->addWidget(make_label(QStringLiteral("다음 문자로 시작하면 삭제 예외"), page, 12));
  삭제예외_entry_ = small_box(page, 145, 50);
  new HintedText(삭제예외_entry_, QStringLiteral("여러개 입력시 엔터로 구분"), 11, 11);
  col->addWidget(삭제예외_entry_);

  col->addWidget(section_heading(QStringLiteral("추가 삭제 옵션"), page));
  col->addWidget(make_label(QStringLiteral("다음 문자로 시작하면 삭제"), page, 12));
  추가삭제옵션_entry_ = small_box(page, 145, 50);
  col->addWidget(추가삭제옵션_entry_);
  col->addStretch(1);
  return page;
}

QWidget* PassageEditor::build_tools_tab() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tools_tab"));
  page->setStyleSheet(side_style() + QStringLiteral(" #tools_tab { background: #2B3D2D; }"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(3);
  auto* delete_head = new QHBoxLayout;
  delete_head->addWidget(section_heading(QStringLiteral("삭제기"), page));
  auto* delete_button = action_button(QStringLiteral("삭제 실행"), page, 60, 25);
  delete_button->setObjectName(QStringLiteral("delete_button"));
  connect(delete_button, &QPushButton::clicked, this, &PassageEditor::pre_execute_delete);
  delete_head->addWidget(delete_button);
  col->addLayout(delete_head);

  // The position in this list is the rule's identity: read_delete_boxes() and open_rule_popup()
  // use the same indexes 0 to 8. Moving a label means changing both of them.
  const QStringList rule_labels{
      QStringLiteral("공백 2칸"),    QStringLiteral("빈 줄(enter)"),       QStringLiteral("단락 앞/뒤 공백"),
      QStringLiteral("한글 문장"),   QStringLiteral("영어 문장"),          QStringLiteral("숫자/문자"),
      QStringLiteral("특정 문자열"), QStringLiteral("단어 n개 이상/이하"), QStringLiteral("수능 독해 발문")};
  for (int i = 0; i < 9; ++i) {
    auto* row = new QHBoxLayout;
    rule_boxes_[i] = on_panel(make_check(rule_labels[i], page, 12));
    row->addWidget(rule_boxes_[i]);
    row->addStretch(1);
    // The first three rules have nothing to configure. From index 3 on each row gets an options
    // button, and its object name counts from 1, so index 3 becomes rule_option_4.
    if (i >= 3) {
      auto* opt = option_button(page, i == 7 ? palette::kChosen : palette::kHover);
      opt->setObjectName(QStringLiteral("rule_option_%1").arg(i + 1));
      connect(opt, &QPushButton::clicked, this, [this, i] { open_rule_popup(i); });
      row->addWidget(opt);
    }
    col->addLayout(row);
    // The text box for the specific strings belongs directly under its rule, index 6. The event
    // filter installed on it ticks that rule as soon as something is typed.
    if (i == 6) {
      check06_textbox_ = small_box(page, 145, 40);
      new HintedText(check06_textbox_, QStringLiteral("여러 항목은 엔터로 구분"), 11, 11);
      check06_textbox_->installEventFilter(this);
      col->addWidget(check06_textbox_);
    }
  }
  auto* exception_row = new QHBoxLayout;
  exception_row->addWidget(make_label(QStringLiteral("삭제\n 예외:"), page, 12));
  delete_exception_textbox_ = small_box(page, 130, 40);
  new HintedText(delete_exception_textbox_, QStringLiteral("이 문자로 시작시 삭제 예외\n(여러 항목은 엔터로 구분)"), 11,
                 11);
  exception_row->addWidget(delete_exception_textbox_);
  col->addLayout(exception_row);

  auto* edit_head = new QHBoxLayout;
  edit_head->addWidget(section_heading(QStringLiteral("편집기"), page));
  auto* edit_button = action_button(QStringLiteral("편집 실행"), page, 60, 25);
  edit_button->setObjectName(QStringLiteral("edit_button"));
  connect(edit_button, &QPushButton::clicked, this, &PassageEditor::pre_execute_edit);
  edit_head->addWidget(edit_button);
  col->addLayout(edit_head);
  edit_group_ = new QButtonGroup(page);
  struct ModeRow {
    int value;
    const char* label;
  };
  // The numbers are EditMode values and serve as button ids and as indexes into edit_radios_. The
  // order of the list is just the order on screen, which is why 4 can come last.
  const ModeRow modes[] = {{1, "문장 쪼개기"}, {2, "문장 합치기"},  {3, "정답 채우기"}, {5, "스크램블"},
                           {6, "한영교차"},    {7, "단어 뜻 분리"}, {4, "찾아 바꾸기"}};
  for (const auto& m : modes) {
    auto* row = new QHBoxLayout;
    auto* radio = on_panel(make_radio(QString::fromUtf8(m.label), page));
    edit_radios_[m.value] = radio;
    edit_group_->addButton(radio, m.value);
    row->addWidget(radio);
    row->addStretch(1);
    if (m.value == 2 || m.value == 3) {
      auto* opt = option_button(page);
      opt->setObjectName(QStringLiteral("mode_option_%1").arg(m.value));
      connect(opt, &QPushButton::clicked, this,
              m.value == 2 ? &PassageEditor::open_join_popup : &PassageEditor::open_answer_fill_popup);
      row->addWidget(opt);
    }
    col->addLayout(row);
  }
  // Choosing this mode prepares the text at once, before the edit button is pressed. clicked is
  // used so that set_edit_mode(), which calls setChecked(), does not set off the rewrite.
  connect(edit_radios_[6], &QRadioButton::clicked, this, [this] {
    replace_text_undoable(edit_box_, prepare_bilingual(edit_box_->toPlainText()));
    edit_hint_->set_text_look();
  });
  auto* find_row = new QHBoxLayout;
  find_textbox_ = small_box(page, 60, 40);
  replace_textbox_ = small_box(page, 60, 40);
  // Tab in the find box is handled by eventFilter(), which moves to the replace box and selects
  // find-and-replace.
  find_textbox_->setTabChangesFocus(false);
  find_textbox_->setFont(QFont(QApplication::font().family(), 10));
  replace_textbox_->setFont(QFont(QApplication::font().family(), 10));
  find_textbox_->installEventFilter(this);
  find_row->addWidget(find_textbox_);
  find_row->addWidget(make_label(QStringLiteral("→"), page, 15, true));
  find_row->addWidget(replace_textbox_);
  find_row->addStretch(1);
  col->addLayout(find_row);
  col->addStretch(1);
  return page;
}

// Enables the controls of the chosen number rule and disables those of the other. Disabled boxes
// keep their contents, so switching back restores the earlier setup.
void PassageEditor::apply_rule_radio() {
  const bool automatic = rule_radios_[0]->isChecked();
  for (auto* box : ending_boxes_) box->setEnabled(automatic);
  지문번호규칙_entry_->setEnabled(automatic);
  지문번호수동지정_entry_->setEnabled(!automatic);
}

void PassageEditor::create_window_menu() {
  auto* bar = new QMenuBar(this);
  QMenu* edit = bar->addMenu(QStringLiteral("편집"));
  // The key names are part of the caption alone. Giving these actions real shortcuts as well would
  // make the keys ambiguous with the QShortcut objects of setup_key_bindings(), and Qt would then
  // trigger neither.
  edit->addAction(QStringLiteral("실행취소(%1+z)").arg(kModifierName), this, &PassageEditor::undo_preview);
  edit->addAction(QStringLiteral("재실행(%1+Shift+z)").arg(kModifierName), this, &PassageEditor::redo_preview);
  layout()->setMenuBar(bar);
}

void PassageEditor::setup_key_bindings() {
  // Window-wide keys. A text box with the focus takes modifier-z for its own undo first (Qt gives
  // text widgets the standard undo keys through ShortcutOverride).
  auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
  connect(undo, &QShortcut::activated, this, &PassageEditor::undo_preview);
  auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
  connect(redo, &QShortcut::activated, this, &PassageEditor::redo_preview);
  // Main Return and keypad Enter are different keys to Qt, so the import gets one shortcut for
  // each.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* import = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    connect(import, &QShortcut::activated, this, &PassageEditor::append_content_to_main_treeview);
  }
}

void PassageEditor::showEvent(QShowEvent* event) {
  // Measured at show time, when the hint can take the final fonts and styles into account: a hint
  // of 260 widens the panel to 260, one of 180 leaves it at 230. This comes before fit_window() so
  // that the window is fitted to the final width.
  tabs_->setFixedWidth(qMax(230, tabs_->minimumSizeHint().width()));
  fit_window(this, QSize(1100, 700));
  QDialog::showEvent(event);
  // The window, not the edit box, holds the focus at first, so the box shows its hint.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

// Serves the preview's viewport, the find box and the box of specific strings. Returning true
// swallows an event; the remaining paths fall through to the base class, so the widgets still
// handle them.
bool PassageEditor::eventFilter(QObject* watched, QEvent* event) {
  // This part only shows or hides the tooltip. It does not consume the event, so presses go on to
  // the checks below and to the tree.
  if (watched == tree_view_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseMove:
        on_treeview_motion(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        tree_view_tooltip_->hide_tip();
        break;
      default:
        break;
    }
  }
  // Takes right and middle presses away from the tree, which would otherwise select the row under
  // the pointer. They are swallowed over empty space too, where no menu opens.
  if (watched == tree_view_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton || me->button() == Qt::MiddleButton) {
      // The row menu, over a row only; the selection stays as it is.
      if (tree_view_->itemAt(me->position().toPoint())) context_menu_->popup(me->globalPosition().toPoint());
      return true;
    }
  }
  // Swallowing the key press keeps a tab character out of the search text.
  if (watched == find_textbox_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    replace_textbox_->setFocus(Qt::TabFocusReason);
    set_edit_mode(EditMode::FindReplace);
    return true;
  }
  // Reacts to the release because by then the box already contains the typed character. Any
  // visible text selects find-and-replace; emptying the box clears the mode, but only if it was
  // find-and-replace, so another mode the user picked stays selected.
  if (watched == find_textbox_ && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab) {
    if (!find_textbox_->toPlainText().trimmed().isEmpty())
      set_edit_mode(EditMode::FindReplace);
    else if (edit_mode() == EditMode::FindReplace)
      set_edit_mode(EditMode::None);
  }
  // The rule's box follows the text on key release: ticked while there is something other than
  // white space, unticked once that is gone.
  if (watched == check06_textbox_ && event->type() == QEvent::KeyRelease)
    rule_boxes_[6]->setChecked(!check06_textbox_->toPlainText().trimmed().isEmpty());
  return QDialog::eventFilter(watched, event);
}

// --- split and import ---------------------------------------------------------------------

SplitSettings PassageEditor::split_settings() const {
  // Gathers the panel's state into plain values, with number entries and lists still as raw text.
  // Interpreting them is left to split_passages().
  SplitSettings s;
  // Radio positions 0 to 2 correspond to SplitMode values 1 to 3.
  for (int i = 0; i < 3; ++i)
    if (split_radios_[i]->isChecked()) s.mode = static_cast<SplitMode>(i + 1);
  s.words_per_group = 분류3_entry_->text();
  s.rule = rule_radios_[1]->isChecked() ? NumberRule::Manual : NumberRule::Automatic;
  s.word_limit = 지문번호규칙_entry_->text();
  s.not_period = ending_boxes_[0]->isChecked();
  s.not_exclamation = ending_boxes_[1]->isChecked();
  s.not_question = ending_boxes_[2]->isChecked();
  s.manual_prefixes = 지문번호수동지정_entry_->toPlainText();
  s.drop_hangul = 한글삭제checkbox_->isChecked();
  s.hangul_exceptions = 삭제예외_entry_->toPlainText();
  s.extra_unwanted = 추가삭제옵션_entry_->toPlainText();
  return s;
}

// A successful split replaces the whole preview, including rows edited by hand. On an error the
// message is shown and the preview stays as it was.
void PassageEditor::process_and_update_tree_view() {
  const SplitResult result = split_passages(edit_box_->toPlainText(), split_settings());
  if (result.error != SplitError::None) {
    show_info(this, QStringLiteral("포맷 오류"), split_error_text(result.error));
    return;
  }
  preview_.replace_rows(result.rows);
  show_rows();
}

// Imports the preview into the queue sheet and closes the editor. Everything that can refuse comes
// first: an empty preview, processing under way, or no saved file. After that the queue is loaded,
// blank rows are removed, the passages are appended and the sheet is saved. Until the save has
// succeeded the editor keeps its rows, so a failed import can be repeated.
void PassageEditor::append_content_to_main_treeview() {
  if (preview_.size() == 0) {
    show_info(this, QStringLiteral("Information"), QStringLiteral("'대기열 미리보기'가 비어 있습니다."));
    return;
  }
  if (frame_.refuse_while_processing(MainFrame::busy_message())) return;
  // The outcome of this question is not returned; it is read from the application state on the
  // following lines.
  frame_.new_새파일저장묻기();
  const auto path = app_state().excel_file();
  // A cancelled or failed first save keeps the window and its rows.
  if (!app_state().file_saved || !path) return;
  const QString file = q(*path);
  const QString queue = QString::fromUtf8(kQueueSheetName);
  frame_.update_sheet_selector(file);
  app_state().set_sheet_name(kQueueSheetName);
  // Loads the queue first so that the passages are appended to its rows and not to those of
  // another sheet that was showing.
  frame_.load_excel_into_treeview(file, queue);
  // The blank rows go as a spreadsheet program deletes rows: the formulas of the rows that move up
  // keep reading the cells they read.
  WholeRows rows = frame_.whole_rows();
  // Records which rows the clean-up removes, so that the frame can be told through
  // note_row_changes().
  std::vector<xlsx::RowChange> changes;
  remove_blank_table_rows(rows, kQueueSheetName, &changes);
  // Ids and passages are trimmed on their way into the table; the preview itself is left
  // unchanged. Since blank rows are already gone, the first passage follows directly after the
  // last filled row.
  for (const PreviewRow& p : preview_.rows()) rows.push_back(text_row({s(p.id.trimmed()), s(p.passage.trimmed())}));
  frame_.set_whole_rows(std::move(rows));
  frame_.note_row_changes(changes);
  if (!frame_.save_treeview_to_excel(file, queue, /*quiet=*/true)) {
    show_error(
        this, QStringLiteral("Error"),
        QStringLiteral(
            "대기열에 지문을 저장하지 못했습니다. 파일이 다른 프로그램에서 열려 있거나 읽기 전용인지 확인하세요.\n"
            "(파일 경로: %1)")
            .arg(q(nfc(*path))));
    // The table goes back to what the file holds, so no later save writes half an import.
    frame_.load_excel_into_treeview(file, queue);
    return;
  }
  frame_.sheet_written_externally(file, queue);  // no undo writes the queue back over the import
  frame_.update_run_button_state();
  app_logger().info("★[알림] 저장 성공\n(파일 경로: " + nfc(*path) +
                    ")\n삭제/덮어쓰기 주의!\n★Make Questions를 클릭하여 출제를 시작하세요.\n");
  frame_.filepath_label()->setText(QStringLiteral("현재 파일 경로: ") + q(nfc(*path)));
  frame_.add_to_recent_files(file);
  // Must be set before close(), because reject() reads it to decide whether to warn about unsaved
  // edits.
  imported_ = true;
  close();
}

// --- tools ----------------------------------------------------------------------------------

void PassageEditor::read_delete_boxes() {
  // Copies the nine rule boxes and the two text boxes. The finer options, such as hangul_mode or
  // the stem lists, are not touched here because the option popups write them directly into the
  // same object.
  DeleteSettings& s = delete_settings_;
  s.double_space = rule_boxes_[0]->isChecked();
  s.blank_lines = rule_boxes_[1]->isChecked();
  s.trim = rule_boxes_[2]->isChecked();
  s.hangul = rule_boxes_[3]->isChecked();
  s.english = rule_boxes_[4]->isChecked();
  s.marks = rule_boxes_[5]->isChecked();
  s.specific = rule_boxes_[6]->isChecked();
  s.word_count = rule_boxes_[7]->isChecked();
  s.stems = rule_boxes_[8]->isChecked();
  s.specific_text = check06_textbox_->toPlainText();
  s.exception_text = delete_exception_textbox_->toPlainText();
}

// The boxes are read first, since any_rule() judges the settings and not the controls. A missing
// rule is reported before a missing text.
void PassageEditor::pre_execute_delete() {
  read_delete_boxes();
  if (!delete_settings_.any_rule()) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("삭제할 유형을 선택하세요."));
    return;
  }
  const QString text = edit_box_->toPlainText();
  // The hint sits in the box as real text, so it must be recognised here; otherwise the rules
  // would be run on it.
  if (text.trimmed().isEmpty() || text.trimmed() == kEditBoxHint) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("지문을 입력하세요"));
    return;
  }
  // Goes through the undoable replacement so that the user can take the deletion back with the
  // edit box's undo, which setPlainText() would wipe.
  replace_text_undoable(edit_box_, run_delete(text, delete_settings_));
  edit_hint_->set_text_look();
}

// checkedId() is -1 when no radio is chosen, which becomes EditMode::None.
EditMode PassageEditor::edit_mode() const {
  const int id = edit_group_->checkedId();
  return id > 0 ? static_cast<EditMode>(id) : EditMode::None;
}

void PassageEditor::set_edit_mode(EditMode mode) {
  if (mode == EditMode::None) {
    // An exclusive group refuses to uncheck its chosen radio, so exclusivity is lifted while all
    // are cleared and then restored. Slots without a radio are null and skipped.
    edit_group_->setExclusive(false);
    for (auto* r : edit_radios_)
      if (r) r->setChecked(false);
    edit_group_->setExclusive(true);
    return;
  }
  edit_radios_[static_cast<int>(mode)]->setChecked(true);
}

// Replace is the one outcome that changes the text; the message kinds and Unchanged leave the edit
// box as it is.
void PassageEditor::apply_edit_outcome(const EditOutcome& o) {
  switch (o.kind) {
    case EditOutcome::Kind::Replace:
      replace_text_undoable(edit_box_, o.text);
      edit_hint_->set_text_look();
      break;
    case EditOutcome::Kind::Error:
      show_error(this, o.title, o.message);
      break;
    case EditOutcome::Kind::Warning:
      show_warning(this, o.title, o.message);
      break;
    case EditOutcome::Kind::Info:
      show_info(this, o.title, o.message);
      break;
    case EditOutcome::Kind::Unchanged:
      break;
  }
}

void PassageEditor::pre_execute_edit() {
  // Needed although this is not a deletion: answer filling reuses the double-space, blank-line,
  // exception and stem settings of the delete tool, and they must reflect the current boxes.
  read_delete_boxes();
  EditSettings s;
  s.mode = edit_mode();
  s.title_triggers = 제목인식_;
  s.find_text = find_textbox_->toPlainText();
  s.replace_text = replace_textbox_->toPlainText();
  AnswerFillSettings fill;
  fill.double_space = delete_settings_.double_space;
  fill.blank_lines = delete_settings_.blank_lines;
  fill.exception_text = delete_settings_.exception_text;
  fill.unwanted_prefixes = delete_settings_.unwanted_prefixes;
  fill.unwanted_phrases = delete_settings_.unwanted_phrases;
  fill.title_triggers = 제목인식_;
  // Borrowed from the application environment, which keeps ownership. The pointer is null when no
  // tagger has been set there.
  const PosTagger* tagger = app_env().nlp.get();
  // The answer-filling step is passed in as a callback. It refers to the local fill by reference,
  // which holds because run_edit() returns its outcome before this method ends.
  apply_edit_outcome(run_edit(edit_box_->toPlainText(), s, tagger, rng_,
                              [&fill](const QString& text) { return fill_answers(text, fill); }));
}

// Maps a rule's row to its popup. Rows 3 to 8 correspond to entries 0 to 5, so row 7 gives
// kinds[4], the word count. Lower rows have no popup, and the range check keeps the lookup inside
// the table.
void PassageEditor::open_rule_popup(int rule_index) {
  static const DeleteRulePopup kinds[] = {DeleteRulePopup::Hangul,    DeleteRulePopup::English,
                                          DeleteRulePopup::Marks,     DeleteRulePopup::Specific,
                                          DeleteRulePopup::WordCount, DeleteRulePopup::Stems};
  if (rule_index < 3 || rule_index > 8) return;
  QCheckBox* box = rule_boxes_[rule_index];
  // The popup edits delete_settings_ in place; the callback ticks the rule's box, so confirming
  // options also switches the rule on.
  open_delete_rule_popup(this, kinds[rule_index - 3], delete_settings_, [box] { box->setChecked(true); });
}

void PassageEditor::open_join_popup() {
  // The same trigger text serves this popup and the answer-filling one, so a change made in either
  // shows up in both.
  open_title_popup(
      this, false, 제목인식_, [this](const QString& t) { 제목인식_ = t; },
      [this] { set_edit_mode(EditMode::JoinSentences); });
}

void PassageEditor::open_answer_fill_popup() {
  open_title_popup(
      this, true, 제목인식_, [this](const QString& t) { 제목인식_ = t; },
      [this] { set_edit_mode(EditMode::FillAnswers); });
}

// --- preview table ------------------------------------------------------------------------

void PassageEditor::show_rows() {
  // Rebuilds the tree from preview_, which drops the selection. Callers that need the selection
  // must read it beforehand and set it again afterwards.
  tree_view_->clear();
  for (const auto& item : preview_.items()) {
    auto* w = new QTreeWidgetItem(tree_view_);
    w->setData(0, Qt::UserRole, item.id);
    for (int c = 0; c < 2; ++c) {
      const QString& text = c == 0 ? item.row.id : item.row.passage;
      QString shown = text;
      // A cell shows line breaks as spaces, so "A" and "B" on two lines appear as "A B". The
      // unchanged text is kept under Qt::UserRole + 1, where the tooltip finds it.
      shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
      w->setText(c, shown);
      w->setData(c, Qt::UserRole + 1, text);
    }
  }
  // Called for the row colours. The counts agree by now, so it does not call back into this
  // method.
  on_treeview_change();
}

void PassageEditor::on_treeview_motion(const QPoint& pos) {
  QTreeWidgetItem* item = tree_view_->itemAt(pos);
  if (!item) {
    tree_view_tooltip_->hide_tip();
    return;
  }
  const int column = tree_view_->columnAt(pos.x());
  if (column < 0 || column > 1) return;
  // The old tip is taken down before a new one is shown, as the pointer may have moved to another
  // cell.
  tree_view_tooltip_->hide_tip();
  if (!tree_view_->visualItemRect(item).intersects(tree_view_->viewport()->rect())) return;
  const QPoint global = tree_view_->viewport()->mapToGlobal(pos);
  // Shows the stored full text, with its line breaks, not the flattened text of the cell.
  tree_view_tooltip_->show_tip(item->data(column, Qt::UserRole + 1).toString(), global.x(), global.y());
}

void PassageEditor::on_treeview_change() {
  // A differing row count means the model changed without a redraw. show_rows() rebuilds the tree
  // and calls this method again, now with equal counts, so the two do not loop.
  if (tree_view_->topLevelItemCount() != preview_.size()) {
    show_rows();
    return;
  }
  for (int i = 0; i < tree_view_->topLevelItemCount(); ++i) {
    const QColor c(i % 2 == 0 ? QStringLiteral("#F5F5F5") : QStringLiteral("#FAFAFA"));
    for (int col = 0; col < 2; ++col) tree_view_->topLevelItem(i)->setBackground(col, c);
  }
}

// Walks the rows from top to bottom, so the result is in ascending order whatever the order of
// selection.
std::vector<int> PassageEditor::selected_rows() const {
  std::vector<int> out;
  for (int i = 0; i < tree_view_->topLevelItemCount(); ++i)
    if (tree_view_->topLevelItem(i)->isSelected()) out.push_back(i);
  return out;
}

void PassageEditor::select_rows(const std::vector<int>& rows) {
  tree_view_->clearSelection();
  // A row number outside the table yields no item and is passed over.
  for (int r : rows)
    if (auto* item = tree_view_->topLevelItem(r)) item->setSelected(true);
}

// The state is saved before the change, so that undo returns to the rows as they were. The
// selection is read before show_rows() clears the tree, and the new row is then selected so that
// the next action applies to it.
void PassageEditor::insert_row_above() {
  undo_manager_.save_state(preview_);
  const int at = preview_.insert_above(selected_rows());
  show_rows();
  select_rows({at});
}

void PassageEditor::insert_row_below() {
  undo_manager_.save_state(preview_);
  const int at = preview_.insert_below(selected_rows());
  show_rows();
  select_rows({at});
}

// Follows the same order as the inserts: save the state, change the model, redraw. Nothing is
// selected afterwards.
void PassageEditor::delete_row() {
  undo_manager_.save_state(preview_);
  preview_.delete_rows(selected_rows());
  show_rows();
}

// Undo changes the model, not the tree, so a full redraw follows. The same applies to redo.
void PassageEditor::undo_preview() {
  undo_manager_.undo(preview_);
  show_rows();
}

void PassageEditor::redo_preview() {
  undo_manager_.redo(preview_);
  show_rows();
}

// Opens a modal editor for one cell. It does not wait for the result: the commit lambda writes the
// value back later, when the user saves.
void PassageEditor::edit_cell(int row, int column) {
  QElapsedTimer steady;
  steady.start();
  // Times come from a steady clock, so changes to the system time do not matter; click_clock_,
  // when set, takes its place.
  const qint64 now = click_clock_ ? click_clock_() : steady.msecsSinceReference();
  // Ignores a second double click within 300 ms, which would open two editors. After one at 1000,
  // a click at 1250 is dropped and one at 1300 counts. A dropped click does not restart the
  // interval.
  if (last_click_ms_ && now - *last_click_ms_ < 300) return;
  last_click_ms_ = now;
  if (selected_rows().empty() || row < 0 || row >= preview_.size() || column < 0 || column > 1) return;
  auto* popup = new QDialog(this);
  popup->setObjectName(QStringLiteral("edit_cell_popup"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setWindowTitle(QStringLiteral("Edit Cell"));
  popup->resize(600, 400);
  popup->setModal(true);
  auto* col = new QVBoxLayout(popup);
  col->setContentsMargins(10, 10, 10, 10);
  auto* text = new QPlainTextEdit(popup);
  text->setObjectName(QStringLiteral("cell_text"));
  text->setFont(ui_font(16));
  text->setPlainText(preview_.cell(row, column));
  col->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  auto* save = make_button(QStringLiteral("Save"), popup, 127, 30, 14);
  auto* cancel = make_button(QStringLiteral("Cancel"), popup, 127, 30, 14);
  save->setObjectName(QStringLiteral("cell_save"));
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addStretch(2);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  col->addSpacing(10);
  col->addLayout(buttons);
  // The row is remembered by its id, not its position, so the commit finds it even if rows have
  // moved. If it no longer exists, nothing is written.
  const int id = preview_.items()[row].id;
  auto commit = [this, popup, text, id, column] {
    QString value = text->toPlainText();
    // Removes a single trailing line break; text ending in two keeps one.
    if (value.endsWith(QLatin1Char('\n'))) value.chop(1);
    for (int r = 0; r < preview_.size(); ++r) {
      if (preview_.items()[r].id != id) continue;
      // An unchanged value adds no undo step. When it differs, the state is saved before
      // set_cell() overwrites the old text.
      if (preview_.cell(r, column) != value) {
        undo_manager_.save_state(preview_);
        preview_.set_cell(r, column, value);
        show_rows();
      }
    }
    // Closes the popup whether or not anything was written.
    popup->close();
  };
  connect(save, &QPushButton::clicked, popup, commit);
  connect(cancel, &QPushButton::clicked, popup, &QDialog::close);
  // The filter is a child of the text box and is deleted along with it. It gives modifier-Return
  // the same effect as the save button.
  text->installEventFilter(new ModifierReturnFilter(text, commit));
  popup->show();
  text->setFocus();
}

// --- text menu ------------------------------------------------------------------------------

void PassageEditor::copy_text() {
  // The clipboard is cleared first, so copying with nothing selected leaves it empty instead of
  // keeping older content.
  QApplication::clipboard()->clear();
  // Qt separates paragraphs in selectedText() with U+2029; other programs expect ordinary line
  // breaks.
  const QString selected = edit_box_->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
  if (!selected.isEmpty()) QApplication::clipboard()->setText(selected);
}

// Copies before removing, as the removal ends the selection. Removing through the cursor keeps the
// cut in the edit box's undo history.
void PassageEditor::cut_text() {
  copy_text();
  QTextCursor c = edit_box_->textCursor();
  if (c.hasSelection()) c.removeSelectedText();
}

void PassageEditor::paste_text() {
  // Moves the focus before inserting, since the hint belongs to a box without focus. This happens
  // even when the clipboard turns out to be empty.
  edit_box_->setFocus();
  QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  // Line and paragraph separators become plain line breaks and form feeds are dropped, so text
  // from word processors or PDF files splits into lines like typed text.
  text.replace(QChar(0x2028), QLatin1Char('\n')).replace(QChar(0x2029), QLatin1Char('\n'));
  text.remove(QChar(0x000C));
  QTextCursor c = edit_box_->textCursor();
  c.insertText(text);
  // insertText() replaces any selection but works on a copy of the cursor; setting it back places
  // the caret after the pasted text.
  edit_box_->setTextCursor(c);
}

}  // namespace kestrin::intake
