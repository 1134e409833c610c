/*
 * Builds the make-questions dialog and keeps its widgets in step with the selection model, which
 * belongs to the host and outlives the dialog. User edits go from a widget's signal into the
 * model; the refresh functions carry the model back to the widgets, with refreshing_ set where a
 * changed widget would otherwise write back. Widgets are kept in arrays indexed by tab, so the
 * order of the tabs, of SelectionTab and of these arrays must agree. While a queue read is on its
 * way refresh_waiting() disables what depends on it. Submitting and cancelling both end in
 * finish(), which detaches the window from the host and schedules its deletion.
 */
#include "generation/ui/makeq/make_questions_window.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "generation/selection/selection_text.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/main_frame.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "shell/ui/message_boxes.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/tooltips.hpp"

namespace kestrin {
namespace {

constexpr const char* kAccent = "#CA7900";
constexpr const char* kHover = "#DDA15C";
constexpr const char* kTypeLabelQuestions = "#B6C2B7";
constexpr const char* kTypeLabelMaterials = "#CBCBCB";

// Column widths shared by the heading rows and the rows of the type lists.
constexpr int kTypeColumn = 118;
constexpr int kTickColumn = 84;
constexpr int kCountColumn = 52;
constexpr int kOptionColumn = 48;

// The #page and #bottomBar rules match by object name, so the names set in new_tab_page() and
// build_bottom_bar() must stay the same as here.
const char* kStyle =
    "QDialog { background: #eff3f0; }"
    "QWidget#page { background: #eff3f0; }"
    "QScrollArea, QScrollArea > QWidget > QWidget { background: #eff3f0; border: none; }"
    "QTabWidget::pane { border: none; background: #eff3f0; }"
    "QTabBar::tab { background: #D9DED9; color: #2B3D2D; padding: 6px 22px; margin-right: 2px;"
    "  border-top-left-radius: 6px; border-top-right-radius: 6px; }"
    "QTabBar::tab:selected { background: #CA7900; color: white; }"
    "QTabBar::tab:hover:!selected { background: #DDA15C; }"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #7A7A7A; background: white; border-radius: 3px; }"
    "QCheckBox::indicator:checked { background: #CA7900; border-color: #CA7900; }"
    "QCheckBox::indicator:disabled { background: #C8C8C8; border-color: #A0A0A0; }"
    "QCheckBox::indicator:checked:disabled { background: #B08A55; }"
    "QPlainTextEdit, QLineEdit { background: white; color: black; border: 1px solid #B5B5B5; }"
    "QFrame#bottomBar { background: #2B3D2D; }"
    "QFrame#bottomBar QLabel, QFrame#bottomBar QCheckBox { color: #FEF9E0; }";

// Fills the face and text colours into %1 and %2; the hover colour in %3 is shared by all buttons
// styled here.
QString button_style(const char* face, const char* text_colour) {
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: 5px; padding: 3px 8px; }"
             " QPushButton:hover { background: %3; }"
             " QPushButton:disabled { background: #C9C3A8; color: #8A8A8A; }")
      .arg(QLatin1String(face), QLatin1String(text_colour), QLatin1String(kHover));
}

// Talks to the user for the selection model.
class WindowUi : public SelectionUi {
 public:
  // Holds plain references, so an instance must not outlive the window; the methods here make one
  // on the stack for a single call.
  WindowUi(MakeQuestionsWindow& window, MakeQuestions& host) : window_(window), host_(host) {}
  void show(const Notice& n) override {
    switch (n.kind) {
      case NoticeKind::Info:
        show_info(&window_, q(n.title), q(n.text));
        break;
      case NoticeKind::Warning:
        show_warning(&window_, q(n.title), q(n.text));
        break;
      case NoticeKind::Error:
        show_error(&window_, q(n.title), q(n.text));
        break;
    }
  }
  Answer ask(const std::string& title, const std::string& text) override {
    switch (ask_yes_no_cancel(&window_, q(title), q(text))) {
      case Choice::Yes:
        return Answer::Yes;
      case Choice::No:
        return Answer::No;
      case Choice::Cancel:
        // Cancel leaves the switch and shares the return below, so whatever is not a clear yes or
        // no counts as Cancel.
        break;
    }
    return Answer::Cancel;
  }
  void open_sample_editor() override { host_.call_opener("동형문제_option"); }
  void open_prompt_editor() override { host_.call_opener("update_prompt"); }
  std::optional<std::string> choose_folder(const std::optional<std::string>& start) override {
    const QString from = start ? q(*start) : QString();
    const QString chosen = FileDialog::get_existing_directory(&window_, QString(), from);
    // The dialog gives an empty string when the user backs out; the model sees that as no folder.
    if (chosen.isEmpty()) return std::nullopt;
    return s(chosen);
  }

 private:
  MakeQuestionsWindow& window_;
  MakeQuestions& host_;
};

}  // namespace

// The host's model must be opened before this runs, because the constructor draws from it at the
// end. Widgets are built first, signals of the tab bar connected next, and refresh() comes last,
// as it touches the widgets of all three tabs.
MakeQuestionsWindow::MakeQuestionsWindow(MakeQuestions& host, QWidget* parent)
    : QDialog(parent),
      host_(host),
      model_(host.model()),
      family_(host.frame().default_font),
      rng_(std::random_device{}()) {
  setWindowTitle(QStringLiteral("문제 유형 선택"));
  // Closing must not delete the window by itself: finish() does that with deleteLater().
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowModality(Qt::ApplicationModal);
#ifdef __APPLE__
  const int width = 560;
#else
  const int width = 600;
#endif
  setFixedWidth(width);
  setMinimumHeight(600);
  resize(width, 600);
  setStyleSheet(QString::fromLatin1(kStyle) + QLatin1Char(' ') +
                menu_style({palette::kCream, palette::kAccent, "#B5B5B5", 0, QStringLiteral("padding: 1px 4px;")}));
  setFont(QFont(family_, 12));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->tabBar()->setFont(QFont(family_, 11, QFont::Bold));
  tabs_->setDocumentMode(true);
  layout->addWidget(tabs_);
  // The tabs are added in the order of SelectionTab, since the handler below casts the tab's index
  // straight to that type.
  tabs_->addTab(build_question_tab(), QStringLiteral("문제출제"));
  tabs_->addTab(build_material_tab(), QStringLiteral("자료제작"));
  tabs_->addTab(build_mock_tab(), QStringLiteral("실전모의"));
  tabs_->setCurrentIndex(0);
  // Connected after the tabs are in place, so adding them and choosing the first one does not
  // reach the model as a click.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    model_.on_tab_clicked(static_cast<SelectionTab>(i));
    // The click can change which groups are made together, so the group ticks are redrawn from the
    // model.
    refresh_groups();
    if (i >= 0 && i < kSelectionTabCount && !box_filled_[i]) fill_box(i);
  });

  // Qt tells the main Return key from the keypad's Enter, so both get a shortcut.
  for (auto seq : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(seq, this);
    connect(shortcut, &QShortcut::activated, this, [this] { submit_selections(); });
  }
  refresh();
  // The shown tab's box fills once the window is up (the window shows first, then the ids).
  QTimer::singleShot(0, this, [this] {
    // The flag is tested again because the box may have been filled before the timer fired, for
    // instance by a tab change or passage_box().
    if (const int t = tabs_->currentIndex(); t >= 0 && t < kSelectionTabCount && !box_filled_[t]) fill_box(t);
  });
}

MakeQuestionsWindow::~MakeQuestionsWindow() = default;

// ---- building ---------------------------------------------------------------------------------

QPushButton* MakeQuestionsWindow::make_button(const QString& text, int point_size, bool bold, const char* face,
                                              const char* text_colour) {
  auto* b = new QPushButton(text);
  b->setFont(QFont(family_, point_size, bold ? QFont::Bold : QFont::Normal));
  // A push button in a QDialog is an auto-default button unless told otherwise, and Enter in a
  // line edit would then click one of them.
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(button_style(face, text_colour));
  return b;
}

QCheckBox* MakeQuestionsWindow::make_tick(const QString& text, int point_size, bool bold) {
  auto* c = new QCheckBox(text);
  c->setFont(QFont(family_, point_size, bold ? QFont::Bold : QFont::Normal));
  c->setCursor(Qt::PointingHandCursor);
  return c;
}

QLabel* MakeQuestionsWindow::type_label(const std::string& type, const char* background) {
  auto* label = new QLabel(q(type));
  label->setFont(QFont(family_, 10, QFont::Bold));
  label->setAlignment(Qt::AlignCenter);
  // The label is 118 - 6 = 112 wide; with the 6 of spacing between columns, the next column starts
  // at 118. The heading rows use the same sum, which keeps headings above their columns.
  label->setFixedSize(kTypeColumn - 6, 24);
  label->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: black; border-radius: 4px; }").arg(QLatin1String(background)));
  // The tooltip is not handed to Qt's parent ownership here: tooltips_ owns it and keeps it for as
  // long as the window needs it.
  tooltips_.push_back(std::make_unique<ToolTip유형설명>(label, q(tooltip_description(type)), family_, 500));
  return label;
}

// Registers the box under its model key and ties it to the model. refresh_ticks() and tick_box()
// find boxes through this registry, so a tick made without this call would neither be redrawn nor
// stored.
void MakeQuestionsWindow::add_tick(SelectionTab tab, const std::string& key, QCheckBox* box) {
  ticks_[index(tab)][key] = box;
  connect(box, &QCheckBox::toggled, this, [this, tab, key](bool on) {
    // setChecked() from a refresh fires toggled too; without this test the refresh would write its
    // own values back into the model.
    if (refreshing_) return;
    TickMap& map = tab == SelectionTab::Questions   ? model_.문제checkbox_vars
                   : tab == SelectionTab::Materials ? model_.자료checkbox_vars
                                                    : model_.실모checkbox_vars;
    map.assign(key, on);
  });
}

// Builds the left column of a tab: id box, remember tick and the two queue buttons. The box starts
// without text or placeholder; refresh_boxes() and fill_box() set both from the model later, which
// is why the placeholder text is stored here.
QWidget* MakeQuestionsWindow::build_box_column(SelectionTab tab, int box_width, int box_height,
                                               const QString& placeholder, const QString& remember_text) {
  auto* column = new QWidget;
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto* box = new QPlainTextEdit;
  box->setFont(QFont(family_, 12));
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setUndoRedoEnabled(true);
  box->setFixedSize(box_width, box_height);
  // The filter sees the focus changes and the Ctrl+Enter of the box; the handling is in
  // eventFilter().
  box->installEventFilter(this);
  boxes_[index(tab)] = box;
  placeholders_[index(tab)] = placeholder;
  connect(box, &QPlainTextEdit::textChanged, this, [this, tab] { on_box_edited(tab); });
  if (tab != SelectionTab::MockTest) {
    auto* label = new QLabel(QStringLiteral("출제할 지문번호:"));
    label->setFont(QFont(family_, 12));
    v->addWidget(label);
  }
  v->addWidget(box);

  // The remember box: the tick with its text beside it, wrapped to the column's width.
  auto* remember_row = new QWidget;
  auto* rh = new QHBoxLayout(remember_row);
  rh->setContentsMargins(0, 0, 0, 0);
  rh->setSpacing(4);
  auto* remember = make_tick(QString(), 11, true);
  // The tick has no text of its own, so screen readers get the label's text as its name.
  remember->setAccessibleName(remember_text);
  remember->setToolTip(QString());
  auto* remember_label = new QLabel(remember_text);
  remember_label->setFont(QFont(family_, 11, QFont::Bold));
  remember_label->setWordWrap(true);
  // Leaves 22 pixels for the tick and the gap: a column of 150 gives a label of at most 128.
  remember_label->setMaximumWidth(box_width - 22);
  remember_label->installEventFilter(this);
  // A QLabel has no clicked signal. eventFilter() recognises the label by this property and reads
  // from it which tab's tick to toggle.
  remember_label->setProperty("remember_tab", index(tab));
  rh->addWidget(remember, 0, Qt::AlignTop);
  rh->addWidget(remember_label, 1);
  remember_[index(tab)] = remember;
  connect(remember, &QCheckBox::toggled, this, [this, tab](bool on) {
    // Stored as soon as the user toggles it, but not when refresh() sets the tick from the model.
    if (!refreshing_) model_.set_remember(tab, on);
  });
  v->addWidget(remember_row);

  auto* fetch = make_button(QStringLiteral("대기열 가져오기"), 12, true, kAccent, "white");
  auto* clear = make_button(QStringLiteral("지우기"), 12, true, kAccent, "white");
  v->addWidget(fetch);
  v->addWidget(clear);
  fetch_[index(tab)] = fetch;
  clear_[index(tab)] = clear;
  connect(fetch, &QPushButton::clicked, this, [this, tab] { fetch_queue_ids(tab); });
  connect(clear, &QPushButton::clicked, this, [this, tab] {
    // The box is emptied through the model and then redrawn; the passage count follows because it
    // depends on the mock-test box.
    model_.clear_box(tab);
    refresh_boxes();
    refresh_passage_count();
  });
  v->addStretch(1);
  column->setFixedWidth(box_width);
  return column;
}

// The grid of type rows inside a tab's scrolling list.
QGridLayout* MakeQuestionsWindow::type_grid(QWidget* list) {
  auto* grid = new QGridLayout(list);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  return grid;
}

// A tab's page with its outer layout and the row that holds the id box and the type list.
QWidget* MakeQuestionsWindow::new_tab_page(int index, QVBoxLayout*& v, QHBoxLayout*& top) {
  // Hands back the page together with its two layouts. The row in top has no parent yet: the
  // caller must add it to v once it is filled, as finish_list_tab() does.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("page"));
  tab_pages_[index] = page;
  v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  top = new QHBoxLayout;
  top->setContentsMargins(12, 12, 12, 8);
  top->setSpacing(12);
  return page;
}

// The type list in its scroll area beside the id box, and the tab's bottom bar.
QWidget* MakeQuestionsWindow::finish_list_tab(QWidget* page, QVBoxLayout* v, QHBoxLayout* top, QVBoxLayout* right,
                                              QWidget* list, SelectionTab tab) {
  auto* scroll = new QScrollArea;
  scroll->setWidget(list);
  // The list follows the width of the scroll area. That matters because the horizontal bar is
  // switched off, and a wider list could not be scrolled into view.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(350);
  right->addWidget(scroll);
  right->addStretch(1);
  top->addLayout(right, 1);
  // The upper row takes the spare height, so the bar added after it stays at the bottom edge.
  v->addLayout(top, 1);
  v->addWidget(build_bottom_bar(tab));
  return page;
}

// Each type gets one grid row: label, Normal, then Hard and the option button where the type has
// them. A missing cell is left empty, and the column keeps its minimum width so the rest stays
// aligned.
QWidget* MakeQuestionsWindow::build_question_tab() {
  QVBoxLayout* v = nullptr;
  QHBoxLayout* top = nullptr;
  QWidget* page = new_tab_page(0, v, top);
  top->addWidget(
      build_box_column(SelectionTab::Questions, 150, 150, QStringLiteral("문제를 출제할 지문번호를 입력하세요."),
                       QStringLiteral("출제할 지문번호 기억 (문제출제)")),
      0, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(0);
  auto* none = make_button(QStringLiteral("전체해제"), 11, false, "#FEF9E0", "black");
  auto* all_normal = make_button(QStringLiteral("전체선택"), 11, false, "#FEF9E0", "black");
  auto* all_hard = make_button(QStringLiteral("전체선택"), 11, false, "#FEF9E0", "black");
  none->setFixedWidth(kTypeColumn - 6);
  all_normal->setFixedWidth(kTickColumn - 6);
  all_hard->setFixedWidth(kTickColumn - 6);
  head->addWidget(none);
  head->addSpacing(6);
  head->addWidget(all_normal);
  head->addSpacing(6);
  head->addWidget(all_hard);
  head->addStretch(1);
  right->addLayout(head);
  connect(none, &QPushButton::clicked, this, [this] {
    // The call names no tab, so the redraw afterwards goes over the ticks of all tabs.
    model_.untoggle_all();
    refresh_ticks();
  });
  connect(all_normal, &QPushButton::clicked, this, [this] {
    model_.toggle_all(SelectionTab::Questions, kNormal);
    refresh_ticks();
  });
  connect(all_hard, &QPushButton::clicked, this, [this] {
    model_.toggle_all(SelectionTab::Questions, kHard);
    refresh_ticks();
  });

  auto* list = new QWidget;
  QGridLayout* grid = type_grid(list);
  int row = 0;
  for (const auto& type : 문제rows()) {
    grid->addWidget(type_label(type, kTypeLabelQuestions), row, 0);
    auto* normal = make_tick(QStringLiteral("Normal"), 10, false);
    // type_level_key() gives the key under which the model and the presets know the tick, in the
    // form "커스텀_Normal".
    add_tick(SelectionTab::Questions, type_level_key(type, kNormal), normal);
    grid->addWidget(normal, row, 1);
    if (list_contains(문제rows_with_hard_level(), type)) {
      auto* hard = make_tick(QStringLiteral("Hard"), 10, false);
      add_tick(SelectionTab::Questions, type_level_key(type, kHard), hard);
      grid->addWidget(hard, row, 2);
    }
    if (list_contains(문제rows_with_options(), type)) {
      auto* option = make_button(QStringLiteral("옵션"), 11, false, "#FEF9E0", "black");
      option->setFixedWidth(kOptionColumn);
      // Looked up once while building; the lambda keeps its own copy of the name.
      const std::string opener = option_opener_name(type);
      connect(option, &QPushButton::clicked, this, [this, opener] { host_.call_opener(opener); });
      // Listed so that refresh_waiting() can disable it while the ids of the question box are
      // still being read.
      marking_options_.push_back(option);
      grid->addWidget(option, row, 3);
    }
    ++row;
  }
  grid->setColumnMinimumWidth(0, kTypeColumn - 6);
  grid->setColumnMinimumWidth(1, kTickColumn - 6);
  grid->setColumnMinimumWidth(2, kTickColumn - 6);
  grid->setColumnMinimumWidth(3, kOptionColumn);
  // Column 4 holds nothing and takes the spare width, so the rows stay packed to the left.
  grid->setColumnStretch(4, 1);
  return finish_list_tab(page, v, top, right, list, SelectionTab::Questions);
}

QWidget* MakeQuestionsWindow::build_material_tab() {
  QVBoxLayout* v = nullptr;
  QHBoxLayout* top = nullptr;
  QWidget* page = new_tab_page(1, v, top);
  top->addWidget(
      build_box_column(SelectionTab::Materials, 150, 250, QStringLiteral("자료를 제작할 지문번호를 입력하세요."),
                       QStringLiteral("출제할 지문번호 기억 (자료제작)")),
      0, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(0);
  auto* all_normal = make_button(QStringLiteral("전체선택"), 11, false, "#FEF9E0", "black");
  all_normal->setFixedWidth(kTickColumn - 6);
  // There is no button above the type labels here, so a gap of 118, the 112 of a label plus 6 of
  // spacing, puts the button over the tick column.
  head->addSpacing(kTypeColumn);
  head->addWidget(all_normal);
  head->addStretch(1);
  right->addLayout(head);
  connect(all_normal, &QPushButton::clicked, this, [this] {
    model_.toggle_all(SelectionTab::Materials, kNormal);
    refresh_ticks();
  });

  auto* list = new QWidget;
  QGridLayout* grid = type_grid(list);
  int row = 0;
  for (const auto& type : 자료rows()) {
    grid->addWidget(type_label(type, kTypeLabelMaterials), row, 0);
    auto* normal = make_tick(QStringLiteral("Normal"), 10, false);
    add_tick(SelectionTab::Materials, type_level_key(type, kNormal), normal);
    grid->addWidget(normal, row, 1);
    // Two types have options, each with a window of its own; the others get no button. These
    // buttons are not put into marking_options_, so they stay usable while the queue is read.
    const char* opener = type == "커스텀" ? "open_custom_options" : type == "음성파일" ? "open_voice_options" : nullptr;
    if (opener) {
      auto* option = make_button(QStringLiteral("옵션"), 11, false, "#FEF9E0", "black");
      option->setFixedWidth(kOptionColumn);
      connect(option, &QPushButton::clicked, this, [this, opener] { host_.call_opener(opener); });
      grid->addWidget(option, row, 2);
    }
    ++row;
  }
  grid->setColumnMinimumWidth(0, kTypeColumn - 6);
  grid->setColumnMinimumWidth(1, kTickColumn - 6);
  grid->setColumnMinimumWidth(2, kOptionColumn);
  grid->setColumnStretch(3, 1);
  // The row after the last type takes the spare height, which keeps a short list at the top.
  grid->setRowStretch(row, 1);
  return finish_list_tab(page, v, top, right, list, SelectionTab::Materials);
}

// Differs from the other two tabs in its rows, which hold a count instead of a Normal tick, and in
// the sum and the buttons under the list. It therefore places its scroll area and bottom bar
// itself instead of calling finish_list_tab().
QWidget* MakeQuestionsWindow::build_mock_tab() {
  QVBoxLayout* v = nullptr;
  QHBoxLayout* top = nullptr;
  QWidget* page = new_tab_page(2, v, top);

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto small_field = [this](bool read_only) {
    auto* e = new QLineEdit;
    e->setFont(QFont(family_, 12));
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(38);
    e->setReadOnly(read_only);
    return e;
  };
  auto label = [this](const QString& text, int size = 12) {
    auto* l = new QLabel(text);
    l->setFont(QFont(family_, size));
    return l;
  };
  auto* count_row = new QHBoxLayout;
  count_row->setSpacing(4);
  passage_count_ = small_field(true);
  passage_count_->setStyleSheet(QStringLiteral("QLineEdit { background: #E3E3E3; color: #333333; }"));
  count_row->addWidget(label(QStringLiteral("입력된 총 지문 수:")));
  count_row->addWidget(passage_count_);
  count_row->addWidget(label(QStringLiteral("지문")));
  count_row->addStretch(1);
  left->addLayout(count_row);
  auto* total_row = new QHBoxLayout;
  total_row->setSpacing(4);
  total_ = small_field(false);
  // Lets digits through and nothing else. The pattern also matches an empty field, so the user can
  // clear it before typing a new number.
  total_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), total_));
  // textEdited fires for the user's typing but not for setText(), so refresh_counts() can write
  // the field without coming back here.
  connect(total_, &QLineEdit::textEdited, this, [this](const QString& t) { on_total_edited(t); });
  total_row->addWidget(label(QStringLiteral("출제할 총 문제 수:")));
  total_row->addWidget(total_);
  total_row->addWidget(label(QStringLiteral("문제")));
  total_row->addStretch(1);
  left->addLayout(total_row);
  left->addWidget(
      build_box_column(SelectionTab::MockTest, 200, 250,
                       QStringLiteral("실전모의고사를 제작할 지문번호를 이곳에 입력하세요 (여러 항목은 엔터로 구분)."),
                       QStringLiteral("출제할 지문번호 기억 (실전모의)")));
  auto* left_widget = new QWidget;
  left_widget->setLayout(left);
  left_widget->setFixedWidth(216);
  top->addWidget(left_widget, 0, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  // The widths repeat those of the grid columns below, 112, 52 and 52, with the same spacing of 6.
  for (auto [text, width] :
       {std::pair{"문제유형", kTypeColumn - 6}, std::pair{"문제수", kCountColumn}, std::pair{"고난도", kCountColumn}}) {
    auto* h = label(QString::fromUtf8(text));
    h->setFont(QFont(family_, 12, QFont::Bold));
    h->setAlignment(Qt::AlignCenter);
    h->setFixedWidth(width);
    head->addWidget(h);
  }
  head->addStretch(1);
  right->addLayout(head);

  auto* list = new QWidget;
  QGridLayout* grid = type_grid(list);
  int row = 0;
  for (const auto& type : 실모rows()) {
    grid->addWidget(type_label(type, kTypeLabelQuestions), row, 0);
    auto* count = small_field(false);
    count->setFixedWidth(kCountColumn);
    count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), count));
    counts_[type] = count;
    // The field already shows what was typed, so only the sum is redrawn. The type is copied into
    // the lambda because the loop variable is gone by the time it runs.
    connect(count, &QLineEdit::textEdited, this, [this, type](const QString& t) {
      model_.set_count(type, s(t));
      refresh_sum();
    });
    grid->addWidget(count, row, 1);
    if (list_contains(실모rows_with_hard_level(), type)) {
      auto* hard = make_tick(QString(), 10, false);
      add_tick(SelectionTab::MockTest, type_level_key(type, kHard), hard);
      grid->addWidget(hard, row, 2, Qt::AlignCenter);
    }
    if (list_contains(문제rows_with_options(), type)) {
      auto* option = make_button(QStringLiteral("옵션"), 11, false, "#FEF9E0", "black");
      option->setFixedWidth(kOptionColumn);
      const std::string opener = option_opener_name(type);
      connect(option, &QPushButton::clicked, this, [this, opener] { host_.call_opener(opener); });
      // Kept in the same list as the buttons of the question tab, so these too wait for the
      // question box, not for the mock-test box.
      marking_options_.push_back(option);
      grid->addWidget(option, row, 3);
    }
    ++row;
  }
  grid->setColumnMinimumWidth(0, kTypeColumn - 6);
  grid->setColumnMinimumWidth(1, kCountColumn);
  grid->setColumnMinimumWidth(2, kCountColumn);
  grid->setColumnMinimumWidth(3, kOptionColumn);
  grid->setColumnStretch(4, 1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lower than the 350 of the other tabs, as the sum row and a row of buttons follow underneath.
  scroll->setFixedHeight(300);
  right->addWidget(scroll);

  auto* sum_row = new QHBoxLayout;
  sum_ = small_field(true);
  sum_row->addWidget(label(QStringLiteral("선택한 문제 수 합계:")));
  sum_row->addWidget(sum_);
  sum_row->addStretch(1);
  right->addLayout(sum_row);
  auto* buttons = new QHBoxLayout;
  auto* random = make_button(QStringLiteral("유형 랜덤선택"), 12, true, kAccent, "white");
  auto* clear = make_button(QStringLiteral("지우기"), 12, true, kAccent, "white");
  auto* all_hard = make_button(QStringLiteral("전체선택"), 12, true, kAccent, "white");
  buttons->addWidget(random);
  buttons->addWidget(clear);
  buttons->addWidget(all_hard);
  buttons->addStretch(1);
  right->addLayout(buttons);
  right->addStretch(1);
  connect(random, &QPushButton::clicked, this, [this] {
    // The model may answer with a notice; the counts are redrawn either way, since the call works
    // on the model and not on the fields. The generator is the window's own, seeded once in the
    // constructor.
    if (auto n = model_.random_select_function(rng_)) show_notice(*n);
    refresh_counts();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    model_.random_select_clear();
    refresh_counts();
  });
  connect(all_hard, &QPushButton::clicked, this, [this] {
    model_.toggle_all(SelectionTab::MockTest, kHard);
    refresh_ticks();
  });
  top->addLayout(right, 1);
  v->addLayout(top, 1);
  v->addWidget(build_bottom_bar(SelectionTab::MockTest));
  return page;
}

// Builds one bar per tab: saving and choosing presets, the groups to make together, and the
// buttons that end the window. The question and material bars work on the same presets, and the
// mock-test bar on its own, which is what the mock flag selects in the handlers.
QWidget* MakeQuestionsWindow::build_bottom_bar(SelectionTab tab) {
  const bool mock = tab == SelectionTab::MockTest;
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("bottomBar"));
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(12, 8, 12, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  auto label = [this](const QString& text) {
    auto* l = new QLabel(text);
    l->setFont(QFont(family_, 12));
    return l;
  };

  auto* name = new QLineEdit;
  name->setFont(QFont(family_, 12));
  name->setPlaceholderText(QString::fromUtf8(kPresetNamePlaceholder));
  auto* save = make_button(QStringLiteral("저장"), 12, true, "#FEF9E0", "black");
  grid->addWidget(label(mock ? QStringLiteral("실모 선택조합 저장:") : QStringLiteral("문제+자료 선택조합 저장:")), 0,
                  0);
  grid->addWidget(name, 0, 1);
  grid->addWidget(save, 0, 2);
  auto* list = new QComboBox;
  list->setFont(QFont(family_, 12));
  list->setEditable(false);
  list->setPlaceholderText(QString::fromUtf8(kPresetListPlaceholder));
  auto* remove = make_button(QStringLiteral("삭제"), 12, true, "#FEF9E0", "black");
  grid->addWidget(label(mock ? QStringLiteral("실모 조합 불러오기:") : QStringLiteral("문제+자료 조합 불러오기:")), 1,
                  0);
  grid->addWidget(list, 1, 1);
  grid->addWidget(remove, 1, 2);
  preset_names_[index(tab)] = name;
  preset_lists_[index(tab)] = list;

  connect(save, &QPushButton::clicked, this, [this, tab, name, mock] {
    if (mock)
      model_.save_preset실모(s(name->text()));
    else
      model_.save_preset(s(name->text()));
    // Redraws the lists of all tabs, so a preset saved in the question tab appears in the material
    // tab as well.
    refresh_presets();
  });
  // activated comes from a choice by the user, also when the same entry is picked again, which
  // loads that preset once more. Setting the index in code does not fire it.
  connect(list, &QComboBox::activated, this, [this, list, mock](int i) {
    const std::string chosen = s(list->itemText(i));
    if (mock) {
      std::optional<Notice> warning;
      model_.load_preset실모(chosen, &warning);
      refresh_ticks();
      refresh_counts();
      // Shown after the redraw, so the user reads the warning with the loaded values already in
      // the fields.
      if (warning) show_notice(*warning);
    } else {
      model_.load_preset(chosen);
      refresh_ticks();
    }
    refresh_presets();
  });
  connect(remove, &QPushButton::clicked, this, [this, list, mock] {
    // Index -1 means the list shows its placeholder, so no name is chosen and the model gets an
    // empty one.
    const std::string shown = list->currentIndex() >= 0 ? s(list->currentText()) : std::string();
    if (mock)
      model_.delete_preset실모(shown);
    else
      model_.delete_preset(shown);
    refresh_presets();
  });

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* together = new QLabel(QStringLiteral("함께 출제:"));
  together->setFont(QFont(family_, 12, QFont::Bold));
  row->addWidget(together);
  const char* names[] = {"문제", "자료", "실모"};
  for (int g = 0; g < kSelectionTabCount; ++g) {
    auto* box = make_tick(QString::fromUtf8(names[g]), 12, false);
    // A tab's own group cannot be changed from its own bar: in the material tab the second tick is
    // disabled, while the first and third can be used.
    box->setEnabled(g != index(tab));
    groups_[index(tab)][g] = box;
    row->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, g](bool on) {
      if (refreshing_) return;
      (g == 0 ? model_.groups.문제 : g == 1 ? model_.groups.자료 : model_.groups.실모) = on;
      // The same three groups appear in each tab's bar, so a change here has to reach the other
      // bars.
      refresh_groups();
    });
  }
  row->addStretch(1);
  if (mock) {
    auto* manual = make_button(QStringLiteral("수동출제"), 13, true, "#FEF9E0", "black");
    // Set for the mock-test tab alone, hence the null test in refresh_waiting().
    manual_ = manual;
    connect(manual, &QPushButton::clicked, this, [this] { host_.call_opener("open_question_count_popup"); });
    row->addWidget(manual);
  }
  auto* cancel = make_button(QStringLiteral("취소"), 13, true, "#FEF9E0", "black");
  auto* submit = make_button(QStringLiteral("출제 시작"), 13, true, kAccent, "white");
  connect(cancel, &QPushButton::clicked, this, [this] { cancel_select(); });
  connect(submit, &QPushButton::clicked, this, [this] { submit_selections(); });
  row->addWidget(cancel);
  row->addWidget(submit);
  cancel_[index(tab)] = cancel;
  submit_[index(tab)] = submit;
  grid->addLayout(row, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  return bar;
}

// ---- showing the model ---------------------------------------------------------------------------

void MakeQuestionsWindow::refresh() {
  refresh_ticks();
  refresh_boxes();
  refresh_waiting();
  refresh_groups();
  refresh_counts();
  refresh_presets();
  refresh_passage_count();
  // The old value is kept and put back instead of clearing the flag. A refresh that runs inside
  // another, as fill_box() does when an outer one calls it, then leaves the outer one protected.
  const bool was = refreshing_;
  refreshing_ = true;
  for (int t = 0; t < kSelectionTabCount; ++t) remember_[t]->setChecked(model_.remember[t]);
  refreshing_ = was;
}

void MakeQuestionsWindow::refresh_ticks() {
  const bool was = refreshing_;
  refreshing_ = true;
  // In the order of the tab indexes, to match ticks_.
  const TickMap* maps[] = {&model_.문제checkbox_vars, &model_.자료checkbox_vars, &model_.실모checkbox_vars};
  for (int t = 0; t < kSelectionTabCount; ++t)
    for (auto& [key, box] : ticks_[t]) box->setChecked(maps[t]->get(key));
  refreshing_ = was;
}

void MakeQuestionsWindow::refresh_boxes() {
  for (int t = 0; t < kSelectionTabCount; ++t) {
    // The model decides whether the hint shows; an empty string removes it while the box has the
    // focus.
    boxes_[t]->setPlaceholderText(model_.boxes[t].placeholder ? placeholders_[t] : QString());
    // A tab not shown yet fills its box when it shows: 100,000 ids take a third of a second a box.
    if (box_filled_[t]) fill_box(t);
  }
}

void MakeQuestionsWindow::fill_box(int t) {
  const bool was = refreshing_;
  refreshing_ = true;
  const QString text = q(model_.boxes[t].text);
  // Written only when the text differs: setPlainText() resets the cursor and drops the undo
  // history, which would disturb a user who is typing.
  if (boxes_[t]->toPlainText() != text) boxes_[t]->setPlainText(text);
  // From here on refresh_boxes() keeps this box up to date.
  box_filled_[t] = true;
  refreshing_ = was;
}

QPlainTextEdit* MakeQuestionsWindow::passage_box(SelectionTab tab) {
  // Fills a box whose tab was not shown yet, so that the caller gets one that holds the model's
  // text.
  if (!box_filled_[index(tab)]) fill_box(index(tab));
  return boxes_[index(tab)];
}

// Called when ids have come in and when an opening ends. The texts and the count are set before
// the controls are enabled.
void MakeQuestionsWindow::show_queue_ids() {
  refresh_boxes();
  refresh_passage_count();
  refresh_waiting();
}

// Both tests are needed. opening() holds while the rows are still being checked, even when no box
// waits for ids; waits_for_queue() covers a fetch that the user started later.
bool MakeQuestionsWindow::ready() const { return !host_.opening() && !model_.waits_for_queue(); }

void MakeQuestionsWindow::refresh_waiting() {
  for (int t = 0; t < kSelectionTabCount; ++t) {
    // For a box waiting on the opening, running() is false and the box stays enabled while its two
    // buttons are off. After a press of the fetch button running() is true, and the box is
    // disabled as well.
    const bool waits = model_.boxes[t].waiting;
    // While the opening reads the queue the box takes what the teacher types or pastes (the
    // queue's ids then fill it no more); "대기열 가져오기" was asked to fill it, so that read holds it.
    boxes_[t]->setEnabled(!waits || !fetches_[t].running());
    fetch_[t]->setEnabled(!waits);
    clear_[t]->setEnabled(!waits);
  }
  // The total's cap (typed or from a preset) counts the mock-test box's ids.
  const bool mock_waits = model_.box(SelectionTab::MockTest).waiting;
  // A cap worked out while the ids are missing would go by the wrong number of passages.
  total_->setEnabled(!mock_waits);
  preset_lists_[index(SelectionTab::MockTest)]->setEnabled(!mock_waits);
  // The per-type option windows mark the passages of the question tab's box.
  for (QPushButton* b : marking_options_) b->setEnabled(!model_.box(SelectionTab::Questions).waiting);
  const bool takes = ready();
  for (QPushButton* b : submit_) b->setEnabled(takes);
  // The manual button has a second condition, which set_manual_waiting() controls from outside;
  // both must allow it.
  if (manual_) manual_->setEnabled(takes && !manual_waits_);
}

void MakeQuestionsWindow::set_manual_waiting(bool on) {
  // Stored and not applied directly, so a later refresh_waiting() for another reason does not
  // enable the button too early.
  manual_waits_ = on;
  refresh_waiting();
}

void MakeQuestionsWindow::fetch_queue_ids(SelectionTab tab) {
  const std::optional<std::string> path = app_state().excel_file();
  if (!path || path->empty()) {  // nothing to read: the model says so
    if (auto n = model_.fetch_from_waiting_sheet(tab, path)) show_notice(*n);
    return;
  }
  // The reader and the path are copied into the task; the result is stored for the file that was
  // current at the press, even if another one is open by then.
  const bool started = fetches_[index(tab)].start(
      this, [read = model_.read_queue_ids, file = *path] { return read(file); },
      [this, tab, file = *path](QueueIdsRead queue) {
        // The window may have been closed during the read; it then leaves the model and the closed
        // widgets alone.
        if (finished_) return;
        if (auto n = model_.fetch_from_waiting_sheet(tab, file, &queue)) show_notice(*n);
        // The window is redrawn before the signal goes out, so listeners find the boxes already
        // updated.
        show_queue_ids();
        emit host_.boxes_filled();
      });
  if (!started) return;
  // Marked after start() accepted the read, so a refused start leaves the box usable. The redraw
  // then disables the box and its buttons.
  model_.box(tab).waiting = true;
  refresh_waiting();
}

void MakeQuestionsWindow::refresh_groups() {
  const bool was = refreshing_;
  refreshing_ = true;
  const bool on[] = {model_.groups.문제, model_.groups.자료, model_.groups.실모};
  for (int t = 0; t < kSelectionTabCount; ++t)
    for (int g = 0; g < kSelectionTabCount; ++g) groups_[t][g]->setChecked(on[g]);
  refreshing_ = was;
}

void MakeQuestionsWindow::refresh_counts() {
  const bool was = refreshing_;
  refreshing_ = true;
  for (auto& [type, entry] : counts_) {
    // Compared first, since setText() moves the cursor to the end and would do so under the user's
    // typing.
    const QString text = q(model_.실모entry_vars.get(type));
    if (entry->text() != text) entry->setText(text);
  }
  if (total_->text() != q(model_.총문항수_var)) total_->setText(q(model_.총문항수_var));
  refreshing_ = was;
  // The sum depends on both the counts and the total, so it comes after them.
  refresh_sum();
}

void MakeQuestionsWindow::refresh_presets() {
  auto fill = [](QComboBox* list, const std::vector<std::string>& names, const std::string& shown) {
    // Clearing and refilling a list changes its index several times; the blocker keeps those
    // changes from any slot.
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& n : names) list->addItem(q(n));
    // Index -1 brings back the placeholder. It results when no preset is shown and also when the
    // name is no longer in the list.
    list->setCurrentIndex(shown.empty() ? -1 : list->findText(q(shown), Qt::MatchExactly));
  };
  fill(preset_lists_[0], model_.preset_names(), model_.preset_shown);
  fill(preset_lists_[1], model_.preset_names(), model_.preset_shown);
  fill(preset_lists_[2], model_.실모preset_names(), model_.실모preset_shown);
}

void MakeQuestionsWindow::refresh_passage_count() { passage_count_->setText(QString::number(model_.passage_count())); }

void MakeQuestionsWindow::refresh_sum() {
  sum_->setText(QString::number(model_.calculate_total_entries()));
  // A sum above the total is marked in red on yellow but not prevented here; the next refresh
  // within the total puts the grey style back.
  if (model_.sum_exceeds_total()) {
    sum_->setStyleSheet(QStringLiteral("QLineEdit { color: red; background: yellow; font-weight: bold; }"));
  } else {
    sum_->setStyleSheet(QStringLiteral("QLineEdit { color: #555555; background: #E3E3E3; font-weight: normal; }"));
  }
}

void MakeQuestionsWindow::show_notice(const Notice& notice) {
  WindowUi ui(*this, host_);
  ui.show(notice);
}

// ---- user actions -------------------------------------------------------------------------------

void MakeQuestionsWindow::on_box_edited(SelectionTab tab) {
  // fill_box() also changes the text; without this test its text would go back into the model as
  // if the user had typed it.
  if (refreshing_) return;
  const bool waited = model_.edit_box(tab, s(boxes_[index(tab)]->toPlainText()));
  if (tab == SelectionTab::MockTest) refresh_passage_count();
  // Typing can end a box's wait for the queue, and the buttons that were held for it are then set
  // again.
  if (waited) refresh_waiting();
}

void MakeQuestionsWindow::on_total_edited(const QString& text) {
  if (refreshing_) return;
  std::optional<Notice> warning;
  // The model may correct the number or raise a warning. refresh_counts() then writes the model's
  // total over the typed one where they differ, so the field shows what will be used.
  model_.set_total(s(text), &warning);
  if (warning) show_notice(*warning);
  refresh_counts();
}

// Handles the events of the remember labels and the id boxes. Returning true stops an event here;
// what is not handled goes on to the widget through the base class.
bool MakeQuestionsWindow::eventFilter(QObject* watched, QEvent* event) {
  // The remember boxes' texts toggle their ticks.
  if (event->type() == QEvent::MouseButtonRelease && watched->property("remember_tab").isValid()) {
    // toggle() fires the tick's toggled signal, so the flag is stored just as if the tick itself
    // had been clicked.
    remember_[watched->property("remember_tab").toInt()]->toggle();
    return true;
  }
  for (int t = 0; t < kSelectionTabCount; ++t) {
    if (watched != boxes_[t]) continue;
    const auto tab = static_cast<SelectionTab>(t);
    switch (event->type()) {
      case QEvent::FocusIn:
        if (model_.boxes[t].placeholder) {
          // Cleared in the model as well as on the widget, or the next refresh_boxes() would bring
          // the hint back while the user is in the box.
          model_.boxes[t].placeholder = false;
          boxes_[t]->setPlaceholderText(QString());
        }
        break;
      case QEvent::FocusOut:
        // A box with nothing but spaces is reset when it loses the focus. A waiting box is left
        // alone although it is empty, because its ids are still to come, and so is a window that
        // is closing.
        if (is_blank(model_.boxes[t].text) && !finished_ && !model_.boxes[t].waiting) {
          model_.clear_box(tab);
          refresh_boxes();
          refresh_passage_count();
        }
        break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifier is tested with & and not ==, since the keypad's Enter carries a keypad flag
        // besides Ctrl.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
          submit_selections();
          // Swallowed here, so the editor does not also act on the key.
          return true;
        }
#ifdef __APPLE__
        if (host_.frame().copy_manager().handle_keypress(watched, key)) return true;
#endif
        break;
      }
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MakeQuestionsWindow::submit_selections() {
  // Stops a second submission while the window is on its way out, and a submission before the
  // queue's ids and the row check are in. The shortcuts need this test, as they do not go through
  // the disabled buttons.
  if (finished_ || !ready()) return;
  WindowUi ui(*this, host_);
  std::optional<SubmittedSelection> selection = model_.submit_selections(ui);
  // No selection means that the model did not accept the submission; the window stays open with
  // the input as it is.
  if (!selection) return;
  if (host_.start_run)
    host_.start_run(*selection);
  else
    app_logger().info("이 기능은 다음 버전에서 제공됩니다. (run_processing_threaded)");
  // Closed after the hook has returned, and without cancel_select(), as this selection was
  // submitted.
  finish();
}

void MakeQuestionsWindow::cancel_select() {
  if (finished_) return;
  // The model hears of a cancel, which is the difference from MakeQuestions::close_window(), where
  // finish() runs alone.
  model_.cancel_select();
  finish();
}

// QDialog calls this for Esc and for the title bar's close button, so both behave like the cancel
// button.
void MakeQuestionsWindow::reject() { cancel_select(); }

void MakeQuestionsWindow::finish() {
  if (finished_) return;
  // Set before anything else, because closing moves the focus and can bring events back into this
  // object; the handlers that test the flag then stand still.
  finished_ = true;
  // Cleared now and not left to the QPointer, which turns null only on deletion. Until then
  // may_open_window() would raise this closed window instead of allowing a new one. The comparison
  // protects a newer window's pointer.
  if (host_.popup_ == this) host_.popup_ = nullptr;
  // Calls done() directly: going through reject() would lead back to cancel_select().
  QDialog::done(QDialog::Rejected);
  // Deferred to the event loop, since this often runs inside a signal of one of the window's own
  // buttons.
  deleteLater();
}

QPushButton* MakeQuestionsWindow::button(SelectionTab tab, const QString& text, int nth) const {
  for (QPushButton* b : tab_pages_[index(tab)]->findChildren<QPushButton*>())
    if (b->text() == text && nth-- == 0) return b;
  return nullptr;
}

QCheckBox* MakeQuestionsWindow::tick_box(SelectionTab tab, const std::string& key) const {
  auto it = ticks_[index(tab)].find(key);
  // A key without a box gives nullptr, as for the Hard level of a type that does not have one.
  return it == ticks_[index(tab)].end() ? nullptr : it->second;
}

QLineEdit* MakeQuestionsWindow::count_entry(const std::string& type) const {
  auto it = counts_.find(type);
  // Types outside the mock-test list have no field and give nullptr.
  return it == counts_.end() ? nullptr : it->second;
}

}  // namespace kestrin
