/*
 * Builds the main window's working area, a button panel beside a table of question rows, and keeps
 * that table tied to one sheet of one workbook. A read goes through begin_table_load, which
 * withdraws the old sheet's claim on the table, and ends by filling source_ with the path, sheet
 * and rows as stored. A save compares the table with that record, refuses rows that belong to
 * another sheet, and hands the writer a digest so that a sheet changed meanwhile is not
 * overwritten. Row edits leave notes (moves, features to put back) that the next save consumes.
 * The table_loads_ counter lets a slow background read notice that a newer load has replaced it.
 * Runs report through signals, which lead to rereads of the shown sheet and to dropped undo
 * states.
 */
#include "shell/ui/main_frame.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QShortcut>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/core/document_files.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/shared_rows.hpp"
#include "shell/core/tools/sheet_order.hpp"
#include "shell/ui/font_handler.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
namespace fs = std::filesystem;

namespace {

// Shown in the path strip while no document is open. It is complete as it stands, whereas
// kFileText ends in a label to which set_path_line appends the path.
const char* kNoFileText =
    "위에서 빈 행을 더블클릭하여 지문을 입력할 수 있으며, 이미 내용이 있는 경우 더블클릭하여 편집할 수 있습니다.\n현재 파일 "
    "경로: 없음";
const char* kFileText =
    "위에서 특정 행을 더블클릭하여 지문을 입력하거나 내용을 편집할 수 있습니다. 아래 엑셀 파일을 직접 열어보면 오류가 "
    "발생할 수 있습니다.\n현재 파일 경로 (클릭 시 이동): ";

// Composes decomposed Hangul for display. File names can arrive with a syllable split into its
// letters: U+1112 U+1161 U+11AB becomes the single U+D55C. Only the text shown is changed; the
// path used to open the file stays as given.
QString nfc_q(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// The system's file manager on the folder: "explorer" on Windows, "open" on macOS, "xdg-open" elsewhere.
void open_folder_in_file_manager(const QString& folder) {
#if defined(_WIN32)
  const QString program = QStringLiteral("explorer");
#elif defined(__APPLE__)
  const QString program = QStringLiteral("open");
#else
  const QString program = QStringLiteral("xdg-open");
#endif
  // The folder goes as its own argument, not through a shell, so spaces in it need no quoting. The
  // detached process is not waited for and may outlive this program.
  QProcess::startDetached(program, {folder});
}

// A panel button of the fixed size that the sheet selector and STOP share in width. The face
// colour fills %1 in the style sheet, while hover and disabled colours are the same for each
// button made here. The parent widget owns the result.
QPushButton* panel_button(QWidget* parent, const QString& text, const QString& face, const QString& family) {
  auto* b = new QPushButton(text, parent);
  b->setFixedSize(127, 25);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(QFont(family, 11, QFont::Bold));  // 13 pt of the designed face; Nanum runs wider
  b->setStyleSheet(QStringLiteral("QPushButton { color: black; background: %1; border: none; border-radius: 6px; }"
                                  " QPushButton:hover { background: #DDA15C; }"
                                  " QPushButton:disabled { color: #8A8A8A; background: #C9C3A8; }")
                       .arg(face));
  return b;
}

QWidget* panel_line(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedSize(135, 2);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(palette::kCream));
  return line;
}
}  // namespace

// The order of the steps matters. The recent list is loaded before the elements are built, because
// building them reopens the last document and adds it to that list. The table must exist before
// the tooltip that is attached to it, and the application-wide filter goes in last, when the
// widgets it compares against are there.
MainFrame::MainFrame(MainApp* root) : QWidget(root), root_(root) {
  setFocusPolicy(Qt::StrongFocus);
  font_handler().set_default_font();
  default_font = font_handler().default_font;
#if defined(_WIN32)
  os_name = QStringLiteral("Windows");
#elif defined(__APPLE__)
  os_name = QStringLiteral("MacOS");
#else
  os_name = QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux") : QSysInfo::kernelType();
#endif
  // Read first: load_recent_file, called from add_basic_elements, saves the list again with the
  // reopened file in it, and an unread list would be written back with that one entry alone.
  recent_files_ = load_recent_files(data_file("recent_files.json"));
  checkbox_presets_ = {data_file(kCheckboxPresetsFileName),
                       load_presets_from_file_추출창(data_file(kCheckboxPresetsFileName))};
  add_basic_elements();
  build_menu_bar();
  setup_key_bindings();
  // Until this line tooltip_ is null although the table has already been filled, which is why
  // show_rows and parts of eventFilter test it before use.
  tooltip_ = std::make_unique<ToolTip>(treeview_);
  // An unset directory is skipped here and on the next line, so neither cleanup is started on an
  // empty path.
  if (!app_env().backup_data_dir.empty()) cleanup_old_backups(app_env().backup_data_dir);
  if (!app_env().app_data_dir.empty()) cleanup_all_old_backups(app_env().app_data_dir);
  qApp->installEventFilter(this);  // hides the table tip when the pointer moves onto other widgets
}

// The filter comes off before the members are destroyed, so no application event reaches
// eventFilter while tooltip_ and the other members are going away.
MainFrame::~MainFrame() { qApp->removeEventFilter(this); }

fs::path MainFrame::data_file(const char* name) const { return app_env().app_data_dir / name; }

// Builds the left panel, then the table and path strip, and finally brings back the last document.
// The sheet selector has to exist before the rows are loaded, since get_sheetname reads from it,
// and the log box has to be connected before load_recent_file, whose outcome is reported only in
// the log.
void MainFrame::add_basic_elements() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Left panel.
  left_frame_ = new QWidget(this);
  left_frame_->setFixedWidth(200);
  left_frame_->setAutoFillBackground(true);
  left_frame_->setStyleSheet(QStringLiteral("background: %1;").arg(palette::kForest));
  auto* panel = new QVBoxLayout(left_frame_);
  panel->setContentsMargins(0, 16, 0, 6);
  panel->setSpacing(8);
  const QString cream = QString::fromLatin1(palette::kCream), peach = QString::fromLatin1(palette::kPeach);
  newfile_button_ = panel_button(left_frame_, QStringLiteral("New File"), cream, default_font);
  open_button_ = panel_button(left_frame_, QStringLiteral("Open File"), cream, default_font);
  load_button_ = panel_button(left_frame_, QStringLiteral("Load from"), cream, default_font);
  load_button_->setIcon(QIcon(q((app_env().images_dir() / "orvellelogo.png").string())));
  load_button_->setIconSize(QSize(20, 20));
  load_button_->setLayoutDirection(Qt::RightToLeft);  // logo to the right of the text
  editor_button_ = panel_button(left_frame_, QStringLiteral("Editor"), cream, default_font);
  출제유형_button_ = panel_button(left_frame_, QStringLiteral("Make Questions"), peach, default_font);
  추출유형_button_ = panel_button(left_frame_, QStringLiteral("Export Questions"), peach, default_font);
  connect(newfile_button_, &QPushButton::clicked, this, &MainFrame::newfile_clicked);
  connect(open_button_, &QPushButton::clicked, this, [this] { load_file(); });
  connect(load_button_, &QPushButton::clicked, this, &MainFrame::load_questions);
  connect(editor_button_, &QPushButton::clicked, this, &MainFrame::button_1_clicked);
  connect(출제유형_button_, &QPushButton::clicked, this, [this] { run_opener(opener::kMakeQuestions); });
  connect(추출유형_button_, &QPushButton::clicked, this, &MainFrame::open_extract_checkbox);
  const std::pair<QPushButton*, const char*> tips[] = {
      {newfile_button_, "아무것도 들어 있지 않은 빈 파일을 새로 생성합니다."},
      {open_button_, "Kestrin으로 제작한 기존의 엑셀(.xslx)파일을 불러옵니다."},
      {load_button_, "역대 수능/평가원/모의고사의 지문, 기출문제 원본, 변형문제를 불러옵니다."},
      {editor_button_,
       "많은 지문을 한 번에 편집하고 입력할 수 있는 초강력 편집기입니다.\n자세한 사용법은 상단 메뉴에서 "
       "'도움말' → '전체 매뉴얼'을 클릭하세요."},
      {출제유형_button_, "'대기열'에 있는 지문으로 AI 변형문제를 제작합니다."},
      {추출유형_button_, "제작된 문제들을 MS word 문서(.docx)로 추출합니다."},
  };
  for (auto* b : {newfile_button_, open_button_, load_button_, editor_button_})
    panel->addWidget(b, 0, Qt::AlignHCenter);
  panel->addWidget(panel_line(left_frame_), 0, Qt::AlignHCenter);
  panel->addWidget(출제유형_button_, 0, Qt::AlignHCenter);
  panel->addWidget(추출유형_button_, 0, Qt::AlignHCenter);
  panel->addWidget(panel_line(left_frame_), 0, Qt::AlignHCenter);
  for (const auto& [button, text] : tips)
    panel_tooltips_.push_back(new ToolTip유형설명(button, QString::fromUtf8(text), default_font, 1000));

  sheet_selector_ = new QComboBox(left_frame_);
  sheet_selector_->setFixedSize(127, 30);
  sheet_selector_->setFont(QFont(default_font, 11));
  sheet_selector_->setEditable(false);
  sheet_selector_->setPlaceholderText(QString::fromUtf8(kQueueSheetName));
  sheet_selector_->setStyleSheet(menu_style({palette::kCream, palette::kAccent, palette::kCream, 20,
                                             QStringLiteral("border-radius: 4px; padding-left: 6px;")}));
  // The activated signal comes from a choice made by the user, not from setCurrentIndex. Code that
  // changes the index itself, such as move_in_sheet_selector, therefore has to load the sheet on
  // its own.
  connect(sheet_selector_, &QComboBox::activated, this,
          [this](int index) { on_sheet_select(sheet_selector_->itemText(index)); });
  panel->addWidget(sheet_selector_, 0, Qt::AlignHCenter);
  panel_tooltips_.push_back(new ToolTip유형설명(
      sheet_selector_, QStringLiteral("원하는 유형을 선택하면 해당 유형으로 제작된 문제를 볼 수 있습니다."),
      default_font, 1000));

  copy_manager_ = std::make_unique<CopyManager>(*this);

  monitoring_window_ = new QPlainTextEdit(left_frame_);
  monitoring_window_->setReadOnly(true);
  monitoring_window_->setFixedWidth(153);
  monitoring_window_->setMinimumHeight(monitoring_window_height);
  monitoring_window_->setFont(QFont(default_font, 11));
  monitoring_window_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: white; color: black; border: none; }"));
  monitoring_window_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  panel->addWidget(monitoring_window_, 1, Qt::AlignHCenter);

  progressbar_ = new QProgressBar(left_frame_);
  progressbar_->setFixedSize(153, 4);
  progressbar_->setTextVisible(false);
  progressbar_->setRange(0, 100);
  progressbar_->setValue(0);
  progressbar_->setStyleSheet(
      QStringLiteral("QProgressBar { background: #E8E8E8; border: none; }"
                     " QProgressBar::chunk { background: #BF7503; }"));
  panel->addWidget(progressbar_, 0, Qt::AlignHCenter);

  abort_button_ = new QPushButton(QStringLiteral("STOP"), left_frame_);
  abort_button_->setFixedSize(127, 25);
  abort_button_->setFont(QFont(default_font, 13, QFont::Bold));
  abort_button_->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: #8B3A3A; border: none; border-radius: 6px; }"
      " QPushButton:hover { background: #A25050; } QPushButton:disabled { color: #D8B8B8; background: #6E4545; }"));
  // Looks at run_service_ when clicked, so the button serves whichever service set_run_service
  // installed last and does nothing while there is none.
  connect(abort_button_, &QPushButton::clicked, this, [this] {
    if (run_service_) run_service_->abort_processing();
  });
  panel->addWidget(abort_button_, 0, Qt::AlignHCenter);
  panel_tooltips_.push_back(
      new ToolTip유형설명(abort_button_, QStringLiteral("문제 출제를 중지합니다."), default_font, 1000));

  auto* logout = new QPushButton(QStringLiteral("logout"), left_frame_);
  logout->setFlat(true);
  logout->setCursor(Qt::PointingHandCursor);
  logout->setFixedSize(50, 15);
  logout->setFont(QFont(default_font, 12));
  logout->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
  connect(logout, &QPushButton::clicked, this, &MainFrame::perform_logout);
  panel->addWidget(logout, 0, Qt::AlignRight);
  // The panel is watched so that the pointer entering it takes down the table's tip; see the Enter
  // case of eventFilter.
  left_frame_->installEventFilter(this);
  outer->addWidget(left_frame_);

  // Right side: the table over the path strip.
  auto* right = new QWidget(this);
  right->setStyleSheet(QStringLiteral("background: white;"));
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(0);
  treeview_ = new MultiDragDropTreeview(right);
  row_model_ = new QuestionRowModel(this);
  treeview_->setModel(row_model_);
  treeview_->header()->setStretchLastSection(true);
  treeview_->header()->setSectionResizeMode(QHeaderView::Interactive);
  treeview_->header()->setSectionsClickable(true);
  treeview_->header()->setFont(QFont(default_font, 12, QFont::Bold));
  treeview_->header()->setStyleSheet(QStringLiteral(
      "QHeaderView::section { background: white; color: black; border: 2px solid #FF0000; padding: 2px; }"));
  {
    // Each column at least as wide as its heading in the header's font, border and padding (the
    // narrow ones would cut "지문번호"); the last column stretches.
    const int widths[] = {50, 200, 200, 50, 100};
    // The larger of the two widths wins. With a listed width of 50 and a heading that needs 68,
    // the column gets 68; a heading that needs 60 in a 200 column leaves it at 200.
    for (int c = 0; c < 5; ++c)
      treeview_->setColumnWidth(c, std::max(widths[c], treeview_->header()->sectionSizeHint(c)));
  }
  treeview_->setFont(QFont(default_font, 13));
  treeview_->setFrameShape(QFrame::NoFrame);
  treeview_->setTextElideMode(Qt::ElideRight);
  treeview_->setWordWrap(false);
  // Without mouse tracking, move events would arrive only while a button is held, and the row tips
  // could not follow a hovering pointer.
  treeview_->setMouseTracking(true);
  treeview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  treeview_->setStyleSheet(
      QStringLiteral("QTreeView { background: #EFF3F0; color: black; } QTreeView::item { height: 24px; }"
                     " QTreeView::item:selected { background: #CFE3D3; color: black; }"));
  treeview_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(treeview_->header(), &QHeaderView::sectionClicked, this, [this](int column) { on_header_click(column); });
  // Pointer events go to the viewport and key events to the view itself, so both need the filter.
  treeview_->viewport()->installEventFilter(this);
  treeview_->installEventFilter(this);
  right_layout->addWidget(treeview_, 1);

  context_menu_ = new QMenu(this);
  // The row menu in display order. An entry with a null action stands for a separator, and its
  // empty label is not used.
  const std::pair<const char*, void (MainFrame::*)()> row_actions[] = {
      {"위로 이동", &MainFrame::move_row_up},
      {"아래로 이동", &MainFrame::move_row_down},
      {"", nullptr},
      {"행 삽입 (위)", &MainFrame::insert_row_above},
      {"행 삽입 (아래)", &MainFrame::insert_row_below},
      {"행 삭제", &MainFrame::delete_row},
      {"", nullptr},
      {"행 복사하기", &MainFrame::copy_row},
      {"행 잘라내기", &MainFrame::cut_row},
      {"행 붙여넣기", &MainFrame::paste_row},
      {"", nullptr},
      {"오름차순 정렬", &MainFrame::sort_ascend},
      {"내림차순 정렬", &MainFrame::sort_descend},
  };
  for (const auto& [label, action] : row_actions) {
    if (!action)
      context_menu_->addSeparator();
    else
      context_menu_->addAction(QString::fromUtf8(label), this, action);
  }
  empty_area_menu_ = new QMenu(this);
  empty_area_menu_->addAction(QStringLiteral("행 추가"), this, &MainFrame::add_new_row);
  connect(treeview_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex at = treeview_->indexAt(pos);
    if (at.isValid()) {
      // A right click inside the selection keeps it, so the menu acts on all the selected rows. A
      // click on a row outside it selects that row alone first: with rows 2 to 4 selected, a click
      // on row 7 leaves only row 7.
      const std::vector<int> sel = selected_rows();
      if (std::find(sel.begin(), sel.end(), at.row()) == sel.end()) select_rows({at.row()}, at.row());
    }
    (at.isValid() ? context_menu_ : empty_area_menu_)->popup(treeview_->viewport()->mapToGlobal(pos));
  });
  connect(treeview_, &QTreeView::doubleClicked, this, [this] {
    // The refusal comes before the editor opens, because a run in progress also writes to the
    // workbook.
    if (refuse_while_processing(QStringLiteral("출제중엔 내용을 수정할 수 없습니다."))) return;
    run_opener("edit_cell_main");
  });
  // A drag starts after a 200 ms hold; its snapshot is the table before the press.
  connect(treeview_, &MultiDragDropTreeview::drag_started, this, [this] {
    drag_before_ = whole_rows();
    row_model_->set_sheet(get_sheetname().toStdString());
  });
  // The view has already reordered the model when this arrives. While a run works, the snapshot
  // taken at the start of the drag is put back. Otherwise the snapshot becomes the undo state, the
  // model's moves are noted for the save, and the change is committed with the snapshot as its
  // earlier state. The moves have to be noted before the commit, since a save takes them from the
  // pending list.
  connect(treeview_, &MultiDragDropTreeview::rows_reordered, this, [this] {
    if (refuse_edit_while_processing()) {
      show_rows(drag_before_);
      return;
    }
    undo_manager_.save_state(drag_before_);
    note_row_changes(row_model_->moves());
    on_treeview_change();
    commit_table_change(drag_before_);
  });

  insert_blank_rows(kQueueMinimumRows);
  ++table_loads_;
  // The empty path marks scratch rows of a document that has no file yet. Such rows may be saved
  // into any existing file, but only into its queue sheet.
  source_ = {"", kQueueSheetName, true, whole_rows()};

  auto* strip = new QWidget(right);
  strip->setFixedHeight(40);
  strip->setStyleSheet(QStringLiteral("background: %1;").arg(palette::kCream));
  auto* strip_layout = new QHBoxLayout(strip);
  strip_layout->setContentsMargins(8, 0, 8, 0);
  filepath_label_ = new QLabel(strip);
  filepath_label_->setFont(QFont(default_font, 12));
  filepath_label_->setStyleSheet(QStringLiteral("color: black;"));
  filepath_label_->setCursor(Qt::PointingHandCursor);
  filepath_label_->installEventFilter(this);
  strip_layout->addWidget(filepath_label_, 1);
  right_layout->addWidget(strip);
  outer->addWidget(right, 1);

  // Every "app" line reaches the log box from here on.
  text_handler_ = std::make_unique<TextHandler>(monitoring_window_, app_logger());

  // The setting is stored encrypted. Without a cipher suite it is not read, and the flag keeps its
  // initial value.
  if (app_env().cipher_suite)
    tooltip_enabled_var_ = load_tooltip_setting(data_file("settings.enc"), *app_env().cipher_suite);

  load_recent_file();
  // load_recent_file does not touch the path strip, so the line is set here for both outcomes,
  // with a document reopened or without one.
  set_path_line(app_state().excel_file() ? std::optional<QString>(q(*app_state().excel_file())) : std::nullopt);
}

void MainFrame::build_menu_bar() {
  QMenuBar* bar = root_->menuBar();
  bar->setFont(QFont(default_font, 11));
  // Passing this as the context object ties the action's connection to the frame's lifetime, not
  // only to that of the menu bar, which belongs to root_.
  auto add = [this](QMenu* menu, const char* label, std::function<void()> action) {
    menu->addAction(QString::fromUtf8(label), this, std::move(action));
  };
  QMenu* file = bar->addMenu(QStringLiteral("파일"));
  add(file, "새 열기", [this] { newfile_clicked(); });
  add(file, "파일 열기", [this] { load_file(); });
  recent_files_menu_ = file->addMenu(QStringLiteral("최근 파일"));
  file->addSeparator();
  add(file, "엑셀파일 합치기", [this] { run_opener("merge_excel_files"); });
  file->addSeparator();
  add(file, "로그아웃", [this] { perform_logout(); });

  QMenu* edit = bar->addMenu(QStringLiteral("편집"));
  add(edit, "실행 취소", [this] { undo_manager_.undo(); });
  add(edit, "재실행", [this] { undo_manager_.redo(); });
  edit->addSeparator();
  add(edit, "찾아 바꾸기", [this] { run_opener("find_replace"); });
  add(edit, "지문번호 일괄수정 툴", [this] { run_opener("passage_id_tool"); });
  edit->addSeparator();
  add(edit, "현재 유형(시트) 삭제 툴", [this] { run_opener("delete_sheet_tool"); });
  add(edit, "새로운 시트 생성 툴", [this] { run_opener("create_sheet_tool"); });
  add(edit, "시트 이름 변경 툴", [this] { run_opener("rename_sheet_tool"); });
  edit->addSeparator();
  add(edit, "특정 지문 전체 삭제 툴", [this] { run_opener("delete_passage_tool"); });

  QMenu* sort = bar->addMenu(QStringLiteral("정렬"));
  add(sort, "지문번호 정렬 툴", [this] { run_opener("row_sort_tool"); });
  add(sort, "유형순서 정렬 툴", [this] { run_opener("sheet_sort_tool"); });

  QMenu* prompt = bar->addMenu(QStringLiteral("커스텀 프롬프트"));
  add(prompt, "커스텀 프롬프트 편집", [this] { run_opener("open_custom_options_from_menu"); });

  QMenu* help = bar->addMenu(QStringLiteral("도움말"));
  add(help, "공지사항 보기", [this] { open_notice_window(); });
  add(help, "기본 사용법 보기", [this] { root_->manual_window(root_->안내메시지); });
  add(help, "Kestrin 전체 매뉴얼", [this] { help_menu_window(); });
  help->addSeparator();
  add(help, "백업 파일 찾기", [this] { open_backupfile_folder(); });
  // The recent list may already have changed while the last document was reopened, but there was
  // no submenu then and the update returned early. This call fills it for the first time.
  update_recent_files_menu();
}

// Shortcuts belong to root_ and apply to its whole window, so they work wherever the focus is
// inside it. Navigation keys are put together from pieces: outside macOS, Ctrl+Shift+Up steps to
// the previous sheet and Ctrl+Shift+Alt+Up jumps to the first.
void MainFrame::setup_key_bindings() {
#ifdef __APPLE__
  const QString nav = QStringLiteral("Meta+Shift+"), second = QStringLiteral("Alt+");
#else
  const QString nav = QStringLiteral("Ctrl+Shift+"), second = QStringLiteral("Alt+");
#endif
  auto bind = [this](const QString& keys, std::function<void()> action) {
    auto* sc = new QShortcut(QKeySequence(keys), root_);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, std::move(action));
  };
  bind(QStringLiteral("Ctrl+Z"), [this] { undo_manager_.undo(); });
  bind(QStringLiteral("Ctrl+Shift+Z"), [this] { undo_manager_.redo(); });
#ifdef __APPLE__
  // Control itself on macOS (Qt calls it Meta; its Ctrl is Command).
  bind(QStringLiteral("Meta+Shift+Del"), [this] { run_opener("delete_sheet_tool"); });
#else
  bind(QStringLiteral("Ctrl+Shift+Del"), [this] { run_opener("delete_sheet_tool"); });
#endif
  for (const char* key : {"Up", "Left"}) {
    bind(nav + key, [this] { select_previous_item_in_sheet_selector(); });
    bind(nav + second + key, [this] { select_first_item_in_sheet_selector(); });
  }
  for (const char* key : {"Down", "Right"}) {
    bind(nav + key, [this] { select_next_item_in_sheet_selector(); });
    bind(nav + second + key, [this] { select_last_item_in_sheet_selector(); });
  }
}

// Other windows are reached by name through openers, so the frame needs no knowledge of their
// classes. The names passed here must match those under which the windows are registered.
void MainFrame::run_opener(const char* name) { openers.open(name); }

// Accepts null to detach. The old service's connections to this frame are cut first, otherwise a
// replaced service could still move the progress bar or cause reloads.
void MainFrame::set_run_service(RunService* service) {
  if (run_service_) disconnect(run_service_, nullptr, this, nullptr);
  run_service_ = service;
  if (!service) return;
  connect(service, &RunService::busyChanged, this, [this](bool busy) {
    if (busy) {
      // A range of 0 to 0 puts a QProgressBar into its indeterminate mode. The else branch has to
      // restore 0 to 100 as well as the value to end it.
      progressbar_->setRange(0, 0);  // busy sign
    } else {
      progressbar_->setRange(0, 100);
      progressbar_->setValue(0);
    }
  });
  connect(service, &RunService::stopAvailableChanged, this, [this](bool on) { abort_button_->setEnabled(on); });
  connect(service, &RunService::runFinished, this, [this](bool) { update_run_button_state(); });
  connect(service, &RunService::sheetWritten, this, &MainFrame::run_wrote_sheet);
  connect(service, &RunService::changedElsewhere, this, [this](const QString& workbook) {
    // Only the workbook now open is reread; a report about another one has nothing on screen to
    // refresh.
    if (app_state().excel_file() == s(workbook)) reload_shown_sheet();
  });
  connect(service, &RunService::workbookRescued, this, [this](const QString& workbook, const QString& rescued) {
    if (app_state().excel_file() != s(workbook)) return;  // another file was opened meanwhile
    app_logger().info("'" + nfc(s(workbook)) + "' 파일이 없어져, 출제한 문항을 저장한 새 파일 '" + nfc(s(rescued)) +
                      "'을(를) 엽니다.");
    open_with_fallback(rescued, false);
  });
}

// --- login -------------------------------------------------------------------------------

void MainFrame::set_username(const QString& username) { username_ = username; }

// GCC 12 with the sanitizers inlines the move of the empty token and then warns that the string
// it never reads may be uninitialized; the token is empty, nothing is read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void MainFrame::perform_logout() {
  app_state().set_user_token(std::nullopt);
  for (const auto& hook : logout_hooks)
    if (hook) hook();
  app_state().is_logged_in = false;
  update_run_button_state();
  root_->show_frame(MainApp::Frame::Login);
}
#pragma GCC diagnostic pop

// Called for shutdown: the run is stopped before the settings are written. The ten seconds are the
// limit handed to the service for finishing its current item.
void MainFrame::on_program_exit() {
  // A run in progress stops after its item; its save is atomic, so waiting is bounded.
  if (run_service_) run_service_->shutdown(std::chrono::seconds(10));
  if (app_env().cipher_suite)
    save_tooltip_setting(data_file("settings.enc"), *app_env().cipher_suite, tooltip_enabled_var_);
}

// Switching tips off also removes one already on screen. Later pointer moves check the flag in
// on_treeview_motion.
void MainFrame::set_tooltip_enabled(bool enabled) {
  tooltip_enabled_var_ = enabled;
  if (!enabled) tooltip_->hide_tip();
}

// --- table -------------------------------------------------------------------------------

void MainFrame::insert_blank_rows(int count) {
  WholeRows rows = whole_rows();
  rows.resize(rows.size() + static_cast<size_t>(std::max(count, 0)));
  show_rows(std::move(rows));
}

// The stripes come from the model by position; what is left is the scrollbar, always shown.
void MainFrame::on_treeview_change() { treeview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); }

QuestionRows MainFrame::table_rows() const { return question_texts(whole_rows()); }

// Callers pass question texts only. They are merged into the rows already shown, so whatever else
// a whole row carries is not lost by replacing the table with bare texts.
void MainFrame::set_table_rows(const QuestionRows& rows) {
  show_rows(merge_question_texts(whole_rows(), rows, get_sheetname().toStdString()));
}

void MainFrame::set_whole_rows(WholeRows rows) { show_rows(std::move(rows)); }

// Adds to the notes instead of replacing them, because several row operations may come before one
// save. Their order is kept, and the next save takes them all; loading a sheet discards them.
void MainFrame::note_row_changes(const std::vector<xlsx::RowChange>& changes) {
  pending_row_changes_.insert(pending_row_changes_.end(), changes.begin(), changes.end());
}

// Replaces any earlier note, unlike note_row_changes. The next save passes it to the writer and
// clears it.
void MainFrame::note_row_put_back(xlsx::RowFeatures features) { pending_put_back_ = std::move(features); }

// The one way in for a full set of rows. It returns the rows that were shown, so that a caller can
// free a large table elsewhere. It does not touch source_: on its own, new content here counts as
// an edit that a later save will write.
WholeRows MainFrame::show_rows(WholeRows rows) {
  if (tooltip_) tooltip_->hide_tip();  // a tip must not outlive the rows it spoke of
  WholeRows before = row_model_->swap_rows(std::move(rows));
  on_treeview_change();
  return before;
}

// --- the document ------------------------------------------------------------------------

void MainFrame::set_path_line(const std::optional<QString>& path) {
  filepath_label_->setText(path ? QString::fromUtf8(kFileText) + nfc_q(*path) : QString::fromUtf8(kNoFileText));
}

// Rebuilds the drop-down without loading anything into the table. The blocker keeps the clearing
// and refilling from being announced as index changes halfway through.
void MainFrame::set_sheet_list(const std::vector<std::string>& names, const QString& shown) {
  QSignalBlocker block(sheet_selector_);
  sheet_selector_->clear();
  for (const auto& n : names) sheet_selector_->addItem(q(n));
  const int index = sheet_selector_->findText(shown);
  sheet_selector_->setCurrentIndex(index);
  // A sheet not in the list, as in a new document with no file, is kept as placeholder text.
  // get_sheetname reads it from there, so the shown name survives an empty list.
  if (index < 0) sheet_selector_->setPlaceholderText(shown);
}

QString MainFrame::get_sheetname() const {
  return sheet_selector_->currentIndex() >= 0 ? sheet_selector_->currentText() : sheet_selector_->placeholderText();
}

// Reads on the calling thread, so the table is filled or the error logged by the time this
// returns. load_sheet_in_background is the counterpart for reads that should not hold up the
// window.
void MainFrame::load_excel_into_treeview(const QString& excel_file, const QString& sheet_name) {
  if (!begin_table_load(excel_file, sheet_name, /*keep_rows=*/false)) return;
  WholeRows rows;
  DocResult r = read_whole_rows(s(excel_file), s(sheet_name), rows);
  show_read_sheet(s(excel_file), s(sheet_name), r, std::move(rows));
}

// Common start of both kinds of load. It drops the notes meant for the previous rows, so a later
// save cannot apply them to another sheet. It returns false, with the rows and source_ untouched,
// when the file or sheet name is empty.
bool MainFrame::begin_table_load(const QString& excel_file, const QString& sheet_name, bool keep_rows) {
  // Counted even when the load is then refused for an empty name. Any background read still under
  // way sees a different number when it finishes and throws its rows away.
  ++table_loads_;
  previous_sheet_selection_ = sheet_name;
  if (excel_file.isEmpty() || sheet_name.isEmpty()) {
    app_logger().error("excel_file이 없습니다.");
    return false;
  }
  // Until the rows are in, the table holds nothing a save may write back.
  source_.valid = false;
  pending_row_changes_.clear();
  pending_put_back_ = {};
  pending_restore_ = false;
  if (!keep_rows) show_rows({});
  return true;
}

// Common end of a load. On failure source_ stays invalid from begin_table_load, so a save is
// refused until some load succeeds, whatever the table shows.
void MainFrame::show_read_sheet(const std::string& excel_file, const std::string& sheet_name, const DocResult& r,
                                WholeRows rows) {
  if (!r) {
    if (r.error == missing_sheet_text(sheet_name))
      app_logger().error(r.error);
    else
      app_logger().error("표에 시트를 불러오지 못했습니다: " + r.error);
    return;
  }
  // Padded before the rows are both shown and recorded. If only the table got the blank rows, it
  // would differ from the stored copy and an untouched queue sheet would look edited.
  if (sheet_name == kQueueSheetName) pad_queue_rows(rows);
  show_rows(rows);
  source_ = {excel_file, sheet_name, true, std::move(rows)};
}

namespace {
// Rows the table gives up, freed on a thread of their own: 100,000 rows take a few hundred ms to
// free, which the window's thread does not wait for.
void free_rows_elsewhere(WholeRows rows, std::optional<WholeRows> stored = std::nullopt) {
  // The rows are moved into the lambda, which is mutable so that it can release them itself. The
  // thread touches nothing of the frame, so being detached does no harm if the window closes
  // first.
  std::thread([rows = std::move(rows), stored = std::move(stored)]() mutable {
    WholeRows().swap(rows);
    stored.reset();
  }).detach();
}
}  // namespace

// Reads on a worker and reports to then, which may be empty, exactly how it ended: Shown, Failed
// or Overtaken. With an empty file or sheet name the callback runs at once, before this returns,
// so callers must have their own state ready beforehand.
void MainFrame::load_sheet_in_background(const QString& excel_file, const QString& sheet_name,
                                         std::function<void(BackgroundLoad)> then) {
  // A reload of the sheet shown keeps its rows in sight meanwhile; another sheet's rows go at once.
  const bool same_sheet = source_.path == s(excel_file) && source_.sheet == s(sheet_name);
  if (!begin_table_load(excel_file, sheet_name, /*keep_rows=*/true)) {
    if (then) then(BackgroundLoad::Failed);
    return;
  }
  if (!same_sheet) free_rows_elsewhere(show_rows({}));
  // The number of this load. If another sheet is picked during the read, table_loads_ goes from,
  // say, 7 to 8, the comparison in the callback fails, and these rows are dropped.
  const std::uint64_t load = table_loads_;
  const std::string file = s(excel_file), sheet = s(sheet_name);
  // Goes up once for each worker started and comes down at the top of the callback, ahead of the
  // early returns, so the count is right for each outcome.
  ++loads_in_background_;
  // The rows and the copy that the table keeps as stored are both made on the worker.
  struct Read {
    DocResult result;
    WholeRows rows, stored;
  };
  run_then_callback(
      this,
      [file, sheet] {
        Read read;
        read.result = read_whole_rows(file, sheet, read.rows);
        if (read.result && sheet == kQueueSheetName) pad_queue_rows(read.rows);
        if (read.result) read.stored = read.rows;
        return read;
      },
      [this, file, sheet, load, then = std::move(then)](Read read) {
        --loads_in_background_;
        // A load since (another sheet picked, another file opened) showed its own rows.
        if (load != table_loads_) {
          free_rows_elsewhere(std::move(read.rows), std::move(read.stored));
          if (then) then(BackgroundLoad::Overtaken);
          return;
        }
        if (!read.result) {
          // The rows of a reload stay in sight after a failed read, but source_ remains invalid,
          // so they cannot be saved back.
          show_read_sheet(file, sheet, read.result, {});
          if (then) then(BackgroundLoad::Failed);
          return;
        }
        // The old rows and the old stored copy are both taken out before source_ is assigned.
        // Overwriting source_ first would free the old copy here, on the window's thread.
        WholeRows shown_before = show_rows(std::move(read.rows));
        std::optional<WholeRows> stored_before = std::move(source_.stored);
        source_ = {file, sheet, true, std::move(read.stored)};
        free_rows_elsewhere(std::move(shown_before), std::move(stored_before));
        if (then) then(BackgroundLoad::Shown);
      });
}

// Shows rows the caller already has, without reading the file, and records them as what the sheet
// holds. They must match the file: a save treats them as unchanged and uses their digest to detect
// changes by others.
void MainFrame::show_stored_rows(const QString& excel_file, const QString& sheet_name, WholeRows rows) {
  previous_sheet_selection_ = sheet_name;
  pending_row_changes_.clear();
  pending_put_back_ = {};
  pending_restore_ = false;
  if (sheet_name == QString::fromUtf8(kQueueSheetName)) pad_queue_rows(rows);
  show_rows(rows);
  source_ = {s(excel_file), s(sheet_name), true, std::move(rows)};
}

// Updates one row, counted from 0, that has been stored in the file already. Both the table and
// the stored copy take it, so it does not count as an edit. It returns false and changes nothing
// if the table shows another sheet or lacks that row.
bool MainFrame::show_stored_row(const QString& excel_file, const QString& sheet_name, int row, WholeRow stored) {
  if (!source_.valid || source_.path != s(excel_file) || source_.sheet != s(sheet_name) || row < 0 ||
      row >= static_cast<int>(whole_rows().size()))
    return false;
  if (source_.stored) {
    // The stored copy can be shorter than the table. For row 12 and a copy of 10 rows it grows to
    // 13, with blank rows at 10 and 11.
    if (source_.stored->size() <= static_cast<size_t>(row)) source_.stored->resize(static_cast<size_t>(row) + 1);
    (*source_.stored)[static_cast<size_t>(row)] = stored;
  }
  row_model_->set_row(row, std::move(stored));
  return true;
}

// As show_stored_row, but for cells anywhere in the sheet. It also clears the pending notes, since
// the cells given are already in the file. False means that the table does not show this sheet,
// and nothing has been changed.
bool MainFrame::show_stored_cells(const QString& excel_file, const QString& sheet_name,
                                  std::vector<xlsx::CellWrite> cells) {
  if (!source_.valid || source_.path != s(excel_file) || source_.sheet != s(sheet_name)) return false;
  previous_sheet_selection_ = sheet_name;
  pending_row_changes_.clear();
  pending_put_back_ = {};
  pending_restore_ = false;
  if (tooltip_) tooltip_->hide_tip();
  // The rows as last read or written are a copy of the table's as a rule: both take the cells,
  // and neither is copied whole. Rows that differ from the table's are replaced by them.
  const bool stored_alike = source_.stored && identical_rows(*source_.stored, whole_rows());
  if (stored_alike) set_cells(*source_.stored, cells);
  row_model_->set_cells(std::move(cells));
  if (!stored_alike) source_.stored = whole_rows();
  on_treeview_change();
  return true;
}

// Writes the table into the sheet it came from and returns whether the file now holds it; true
// also covers the case where there was nothing to write. Failures are logged in any case, and
// quiet only suppresses the message box. If the sheet was changed by someone else, nothing is
// written and the table is reloaded.
bool MainFrame::save_treeview_to_excel(const QString& excel_file, const QString& sheet_name, bool quiet) {
  // The notes are taken and cleared before any check can return. A refused save therefore uses
  // them up as well, and they cannot be applied by a later save to rows they do not describe. The
  // clear after the move is needed because a moved-from vector has no specified content.
  const std::vector<xlsx::RowChange> row_changes = std::move(pending_row_changes_);
  pending_row_changes_.clear();
  const xlsx::RowFeatures put_back = std::move(pending_put_back_);
  pending_put_back_ = {};
  const bool restoring = pending_restore_;
  pending_restore_ = false;
  // Both results describe this save alone. They are reset here so that a caller does not read the
  // outcome of an earlier one after a refusal or a save that wrote nothing.
  last_row_step_ = {};
  last_save_changed_elsewhere_ = false;
  if (excel_file.isEmpty() || sheet_name.isEmpty()) return false;
  auto fail = [&](const std::string& why) {
    app_logger().error("저장하지 못했습니다: " + why);
    if (!quiet) show_error(this, QStringLiteral("Error"), QStringLiteral("저장하지 못했습니다: ") + q(why));
    return false;
  };
  std::error_code ec;
  if (!fs::exists(s(excel_file), ec)) return fail("파일이 존재하지 않습니다: " + s(excel_file));
  // Only rows that came from this very sheet (or a new document's scratch rows) go back into it.
  if (!source_.valid) return fail("표에 불러온 시트가 없습니다. 시트를 다시 선택하세요.");
  // An empty source path is let through for new documents, but the sheet name has to match even
  // then.
  if (source_.sheet != s(sheet_name) || (!source_.path.empty() && source_.path != s(excel_file)))
    return fail("표의 내용은 '" + source_.sheet + "' 시트의 것입니다. '" + s(sheet_name) +
                "' 시트에 저장하지 않았습니다.");
  // A table that equals what its sheet held writes nothing: leaving a sheet keeps the file as it is.
  const bool same_file = source_.path == s(excel_file);
  // Equal rows alone are not enough to skip the write. Moving one blank row past another leaves
  // the contents the same, yet the noted move still has to reach the file, and so does a pending
  // restore.
  if (!same_file || !source_.stored || !row_changes.empty() || restoring || !same_rows(*source_.stored, whole_rows())) {
    WholeRows saved;
    xlsx::RowFeatures taken;
    // What the sheet must still hold for the write to go ahead: the rows last read from it or
    // written into it; a new document's rows go into the empty sheet of the file just made for them.
    std::optional<std::uint64_t> held;
    // After the check above, a differing path can only be the empty one of a new document, so the
    // sheet is expected to hold no rows.
    if (!same_file)
      held = sheet_digest({});
    else if (source_.stored)
      held = sheet_digest(*source_.stored);
    // The writer gets the expected digest, the noted row changes and the features to put back, or
    // null if there are none. The stored rows are passed only when they came from this same file.
    // It returns the rows as saved and what it took out of the workbook.
    DocResult r = write_whole_rows(s(excel_file), s(sheet_name), whole_rows(), held, nullptr, row_changes,
                                   nullptr, &saved, &taken, put_back.empty() ? nullptr : &put_back, restoring,
                                   same_file && source_.stored ? &*source_.stored : nullptr);
    // Tested before the general failure, because this refusal also reloads the table and has its
    // own message.
    if (!r && r.changed_elsewhere) {
      refuse_for_change_elsewhere(r.error, quiet);
      return false;
    }
    if (!r) return fail(r.error);
    // Undo of these changes puts back what they rewrote elsewhere too (other sheets' formulas,
    // defined names, the print area, charts), kept in `taken`: every state stays.
    last_row_step_ = {row_changes, std::move(taken)};
    // The rows as the file now stores them, so the next write of a row that this save moved
    // puts back its cells from where they now stand.
    if (!saved.empty()) {
      // with the blank rows the table shows below the sheet's last one
      for (size_t i = saved.size(); i < whole_rows().size(); ++i) saved.push_back(whole_rows()[i]);
      row_model_->adopt_stored(std::move(saved));
    }
    // Once a new document has been saved, its rows belong to this file. The next save then takes
    // the same-file path and can be skipped when nothing has changed.
    source_.path = s(excel_file);
    source_.stored = whole_rows();
  }
  // Reached also when the table equalled its sheet, so the file is still remembered for the next
  // start and handed to the backup.
  save_last_saved_file(data_file("last_saved_file.json"), s(excel_file));
  make_backup(s(excel_file), app_env().backup_data_dir);
  return true;
}

// The digest a save would expect to find in this sheet, for code that writes to the file by
// another route. It is empty when the table does not show the sheet or there is no stored copy to
// compute it from.
std::optional<std::uint64_t> MainFrame::table_held(const std::string& excel_file, const std::string& sheet) const {
  if (!source_.valid || !source_.stored || source_.path != excel_file || source_.sheet != sheet) return std::nullopt;
  return sheet_digest(*source_.stored);
}

void MainFrame::refuse_for_change_elsewhere(const std::string& why, bool quiet) {
  last_save_changed_elsewhere_ = true;
  // Taken before the reload, which may switch the selector to another sheet; the message depends
  // on the difference.
  const std::string was = s(get_sheetname());
  reload_shown_sheet();  // first, so the box stands over the table as the file holds it
  const std::string now = s(get_sheetname());
  // The box names the sheet the table shows now: when the sheet edited is gone (renamed or
  // deleted by another program), the table shows another, and the same edit again would change it.
  const std::string text =
      now == was ? why + "\n그 내용을 덮어쓰지 않도록 아무것도 저장하지 않았고, 표에 '" + now +
                       "' 시트의 지금 내용을 다시 불러왔습니다. 다시 시도하세요."
                 : why + "\n그 내용을 덮어쓰지 않도록 아무것도 저장하지 않았습니다. '" + was +
                       "' 시트가 파일에 없어, 표에는 이제 '" + now +
                       "' 시트를 보여 줍니다. 편집할 시트를 시트 선택에서 고른 뒤 편집하세요.";
  app_logger().warning(text);
  if (!quiet) show_warning(this, QStringLiteral("경고"), q(text));
}

// Rereads the sheet list and then the shown sheet, dropping what the table held. If that sheet is
// gone, the first one takes its place. If the names cannot be read, the table and list stay as
// they are.
void MainFrame::reload_shown_sheet() {
  const auto open = app_state().excel_file();
  if (!open) return;
  std::vector<std::string> names;
  if (DocResult r = read_sheet_names(*open, names); !r) {
    app_logger().error("표에 시트를 불러오지 못했습니다: " + r.error);
    return;
  }
  QString shown = get_sheetname();
  if (!names.empty() && std::find(names.begin(), names.end(), s(shown)) == names.end()) shown = q(names.front());
  set_sheet_list(names, shown);
  load_excel_into_treeview(q(*open), shown);
}

// Making and exporting questions need both an open file and a login. STOP needs a running service
// and no abort under way, so it goes grey once a stop has been requested. Call this after changing
// any of these states, as the buttons do not follow them by themselves.
void MainFrame::update_run_button_state() {
  const bool enable = app_state().excel_file().has_value() && app_state().is_logged_in;
  출제유형_button_->setEnabled(enable);
  추출유형_button_->setEnabled(enable);
  abort_button_->setEnabled(run_service_ && run_service_->running() && !app_state().abort_flag);
}

void MainFrame::add_to_recent_files(const QString& file_path) {
  recent_files_ = with_recent_file(recent_files_, s(file_path));
  save_recent_files(data_file("recent_files.json"), recent_files_);
  update_recent_files_menu();
}

void MainFrame::update_recent_files_menu() {
  // Null while the constructor reopens the last document, since the menu bar is built after that.
  if (!recent_files_menu_) return;
  recent_files_menu_->clear();
  for (const auto& path : recent_files_) {
    const QString full = q(path);
    // The entry shows the bare file name, so the full path is captured with it. Two files of the
    // same name in different folders still open correctly.
    recent_files_menu_->addAction(q(fs::path(path).filename().string()), this, [this, full] { load_file(full); });
  }
  if (!recent_files_.empty()) {
    recent_files_menu_->addSeparator();
    recent_files_menu_->addAction(QStringLiteral("최근 파일 목록 삭제"), this, &MainFrame::clear_recent_files);
  }
}

void MainFrame::clear_recent_files() {
  recent_files_.clear();
  save_recent_files(data_file("recent_files.json"), recent_files_);
  update_recent_files_menu();
  show_info(this, QStringLiteral("알림"), QStringLiteral("최근 파일 목록이 삭제되었습니다."));
}

QString MainFrame::busy_message() {
  return QStringLiteral("출제중엔 파일을 수정할 수 없습니다. 'STOP' 버튼을 눌러 작업을 중단한 뒤 다시 시도하세요.");
}

// Returns true when the caller must stop, after the box has been shown. Without a run it returns
// false and shows nothing.
bool MainFrame::refuse_while_processing(const QString& message) {
  if (!app_state().processing_flag) return false;
  show_error(this, QStringLiteral("Error"), message);
  return true;
}

void MainFrame::newfile_clicked() {
  if (refuse_while_processing(QStringLiteral("출제중엔 새 파일을 만들 수 없습니다."))) return;
  if (auto open = app_state().excel_file())
    app_logger().info("[알림] 기존 파일을 저장하고 새로 시작합니다. (기존 파일 경로: " + nfc(*open) +
                      ")\n\n빈 행을 더블클릭하여 '지문번호'와 '지문'을 입력하세요. 혹은 'Editor'를 사용해 여러 지문을 "
                      "간편하게 입력할 수도 있습니다.\n(사용법은 상단 메뉴의 '도움말' 참고)");
  app_state().set_excel_file(std::nullopt);
  forget_undo_states("새 파일을 시작해 실행 취소 기록을 비웠습니다.");
  set_path_line(std::nullopt);
  if (!root_->basic_usage_dismissed()) root_->manual_window(root_->안내메시지);
  show_rows(WholeRows(static_cast<size_t>(kQueueMinimumRows)));
  // Makes a background load still under way outdated. Otherwise it would finish later and put its
  // sheet over the new document.
  ++table_loads_;
  source_ = {"", kQueueSheetName, true, whole_rows()};
  select_rows({0}, 0);
  treeview_->setFocus();
  // The list is empty because there is no workbook yet; the queue sheet's name becomes the
  // placeholder and get_sheetname returns it.
  set_sheet_list({}, QString::fromUtf8(kQueueSheetName));
  previous_sheet_selection_ = QString::fromUtf8(kQueueSheetName);
  app_state().set_sheet_name(kQueueSheetName);
}

// Makes sure there is a file to work in, asking for one if needed. The answer is left in
// app_state().file_saved: true when a file is already open or has just been created, false when
// the dialog is cancelled or the file cannot be made.
void MainFrame::new_새파일저장묻기() {
  if (app_state().excel_file()) {
    app_state().file_saved = true;
    return;
  }
  const QString path = FileDialog::get_save_file_name(this, QString(), QString(),
                                                      QStringLiteral("Excel files (*.xlsx);;All files (*.*)"));
  if (path.isEmpty()) {
    app_logger().info("저장이 취소되었습니다.\n");
    app_state().file_saved = false;
    return;
  }
  QString chosen = path;
  // Only a name without a suffix gets one: "unit3" becomes "unit3.xlsx", while "unit3.xlsx" stays
  // as it is.
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".xlsx");
  DocResult made = create_queue_workbook(s(chosen));
  if (!made) {
    app_logger().error("새 파일을 만들지 못했습니다: " + made.error);
    show_error(this, QStringLiteral("Error"), QStringLiteral("새 파일을 만들지 못했습니다: ") + q(made.error));
    app_state().file_saved = false;
    return;
  }
  app_state().file_saved = true;
  app_state().set_excel_file(s(chosen));
  app_state().set_sheet_name(kQueueSheetName);
  // The table still has the empty source path here, so this takes the new-document route of the
  // save and expects the queue sheet just created to be empty.
  save_treeview_to_excel(chosen, QString::fromUtf8(kQueueSheetName));
  update_sheet_selector(chosen);
}

// Refreshes the list from the event loop, after the current handler has returned, and selects the
// first sheet. The callback runs only if the names could be read. File name and callback are
// captured by value because the caller's own are gone by then.
void MainFrame::update_sheet_selector(const QString& excel_file, std::function<void()> callback) {
  if (excel_file.isEmpty()) return;
  QTimer::singleShot(0, this, [this, excel_file, callback] {
    std::vector<std::string> names;
    DocResult r = read_sheet_names(s(excel_file), names);
    if (!r) {
      show_error(this, QStringLiteral("Error"),
                 QStringLiteral("시트 선택기 업데이트 중 오류가 발생했습니다: ") + q(r.error));
      return;
    }
    set_sheet_list(names, names.empty() ? QString() : q(names.front()));
    if (callback) callback();
  });
}

// Refreshes the list at once and keeps sheet_name selected if it still exists; otherwise the first
// sheet is chosen. Only the selector changes, so a caller whose sheet has vanished must load the
// table itself.
void MainFrame::update_sheet_selector_realtime(const QString& excel_file, const QString& sheet_name) {
  if (excel_file.isEmpty()) return;
  std::vector<std::string> names;
  DocResult r = read_sheet_names(s(excel_file), names);
  if (!r) {
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("시트 선택기 업데이트 중 오류가 발생했습니다: ") + q(r.error));
    return;
  }
  const bool has = std::find(names.begin(), names.end(), s(sheet_name)) != names.end();
  set_sheet_list(names, has ? sheet_name : (names.empty() ? QString() : q(names.front())));
}

std::pair<QString, QString> MainFrame::get_most_recent_folder_and_file() const {
  // The qualified name is needed because the member function of the same name hides the free one;
  // without it the call would not find the version that takes these arguments.
  auto [folder, file] = kestrin::get_most_recent_folder_and_file(data_file("recent_folder.txt"), s(QDir::homePath()));
  return {q(folder), q(file)};
}

void MainFrame::set_most_recent_folder_and_file(const QString& folder_path, const QString& file_name) {
  kestrin::set_most_recent_folder_and_file(data_file("recent_folder.txt"), s(folder_path), s(file_name));
}

// Saves the open document's sheet before asking for another file. An empty path means that the
// user chooses one in the dialog, and cancelling leaves the present document open.
void MainFrame::load_file(const QString& file_path) {
  if (refuse_while_processing(QStringLiteral("출제중엔 다른 파일을 열 수 없습니다."))) return;
  if (auto open = app_state().excel_file()) save_treeview_to_excel(q(*open), get_sheetname());
  QString path = file_path;
  if (path.isEmpty()) {
    path = FileDialog::get_open_file_name(this, QString(), QString(),
                                          QStringLiteral("Excel files (*.xlsx);;All files (*.*)"));
    if (path.isEmpty()) return;
  }
  if (!QFileInfo::exists(path)) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("The file does not exist: ") + path);
    app_logger().error("파일이 존재하지 않습니다: " + s(path));
    return;
  }
  open_with_fallback(path, false);
}

void MainFrame::load_file_from_server(const QString& file_path) {
  if (refuse_while_processing(QStringLiteral("출제중엔 다른 파일을 열 수 없습니다."))) return;
  open_with_fallback(file_path, true);
}

// Opens a workbook as the document. Everything that can fail is done before the frame changes, so
// a failed open leaves the previous path, sheet list, shown sheet and table as they were.
void MainFrame::open_with_fallback(const QString& file_path, bool from_server) {
  const std::string path = s(file_path);
  std::vector<std::string> names;
  WholeRows rows;
  // A fresh result counts as success, so the open is skipped only when the existence check has
  // replaced it with a failure. load_file makes that check itself, with its own message, and
  // passes false.
  DocResult r;
  std::error_code ec;
  if (from_server && !fs::exists(path, ec)) r = DocResult::fail("파일이 존재하지 않습니다: " + path);
  if (r) r = open_as_document(path, names, rows);
  if (!r) {
    // Every refusal ends with the file it is about: the teacher may have picked it from a list of
    // recent files, or the server may have handed it over.
    const QString which = QStringLiteral("\n(파일: ") + QFileInfo(file_path).fileName() + QStringLiteral(")");
    if (r.not_a_workbook) {
      // What is wrong with the file follows, in the teacher's words.
      show_error(this, QStringLiteral("Error"),
                 QStringLiteral("The selected file is not a valid Excel file or is corrupted.") +
                     (r.error.empty() ? QString() : QStringLiteral("\n") + q(r.error)) + which);
      app_logger().error("파일을 불러오는데 실패했습니다.");
    } else if (r.refused) {
      show_error(this, QStringLiteral("Error"), q(r.error) + which);
      app_logger().error("파일을 불러오는데 실패했습니다: " + r.error);
    } else if (r.too_large) {
      show_error(this, QStringLiteral("Error"), q(too_large_text(r.error)) + which);
      app_logger().error("파일을 불러오는데 실패했습니다: " + r.error);
    } else {
      show_error(this, QStringLiteral("Unexpected Error"),
                 QStringLiteral("An unexpected error occurred: ") + q(r.error) + which);
      app_logger().error("파일을 불러오는데 실패했습니다: " + r.error);
    }
    return;
  }
  // Whatever the path, the stacks go: the same file may hold what another program wrote since.
  forget_undo_states(app_state().excel_file() == path
                         ? "파일을 불러와 실행 취소 기록을 비웠습니다 (그 사이 다른 프로그램이 파일을 바꿨을 수 있습니다)."
                         : "다른 파일을 불러와 실행 취소 기록을 비웠습니다.");
  app_state().set_excel_file(path);
  set_sheet_list(names, QString::fromUtf8(kQueueSheetName));
  pad_queue_rows(rows);
  // A copy goes to the table and the original becomes the stored record on the line after next,
  // both already padded, so the document starts out as unedited.
  show_rows(rows);
  ++table_loads_;
  source_ = {path, kQueueSheetName, true, std::move(rows)};
  previous_sheet_selection_ = QString::fromUtf8(kQueueSheetName);
  update_run_button_state();
  app_logger().info("파일을 불러왔습니다.\n(파일 경로: " + nfc(path));
  set_path_line(file_path);
  save_last_saved_file(data_file("last_saved_file.json"), path);
  add_to_recent_files(file_path);
  warn_if_unsaveable(r, path);
}

// For files that open but cannot be saved back as they are. The file is already shown at this
// point; the warning does not close it.
void MainFrame::warn_if_unsaveable(const DocResult& opened, const std::string& path) {
  if (opened.save_warning.empty()) return;
  const std::string text = unsaveable_text(opened.save_warning);
  app_logger().error(text + "\n(파일 경로: " + path + ")");
  show_warning(this, QStringLiteral("경고"), q(text));
}

// The reason is logged only if there was something to forget, so opening a file with an empty undo
// history adds no line to the log.
void MainFrame::forget_undo_states(const char* why) {
  if (undo_manager_.empty()) return;
  undo_manager_.clear();
  app_logger().info(why);
}

// For writes made by other tools. Undo states of that sheet describe rows that are no longer in
// the file, so they are dropped; the states of other sheets stay.
void MainFrame::sheet_written_externally(const QString& excel_file, const QString& sheet) {
  undo_manager_.drop_sheet(s(excel_file), s(sheet));
}

// For writes made by a run, which are marked as such when the undo states are dropped. The table
// is reread only if it shows the very sheet that was written.
void MainFrame::run_wrote_sheet(const QString& excel_file, const QString& sheet) {
  undo_manager_.drop_sheet(s(excel_file), s(sheet), UndoManager::kRunWriter);
  if (app_state().excel_file() == s(excel_file) && get_sheetname() == sheet) reread_written_sheet();
}

// Merges a burst of writes into few reads. While one read is under way, further requests only set
// a flag: three items saved during a read cause one more read afterwards, not three.
void MainFrame::reread_written_sheet() {
  if (reload_pending_) {
    reload_again_ = true;
    return;
  }
  const auto open = app_state().excel_file();
  if (!open) return;
  // Set before the call, because a load refused for an empty name calls back at once and clears
  // it.
  reload_pending_ = true;
  load_sheet_in_background(q(*open), get_sheetname(), [this](BackgroundLoad how) {
    reload_pending_ = false;
    // Items saved while it read: once more (a load that overtook it read after them).
    if (std::exchange(reload_again_, false) && how != BackgroundLoad::Overtaken) reread_written_sheet();
  });
}

// For tools that rewrite the whole workbook. Undo states of its sheets are dropped except for
// those named in untouched.
void MainFrame::workbook_written_externally(const QString& excel_file, const QStringList& untouched) {
  std::vector<std::string> kept;
  for (const QString& name : untouched) kept.push_back(s(name));
  undo_manager_.drop_workbook(s(excel_file), kept);
}

// Reopens the last document while the window is being built, so problems go to the log and no
// message box is shown. A file that no longer exists is passed over silently. One that cannot be
// opened is also forgotten, so the next start does not try it again.
void MainFrame::load_recent_file() {
  auto last = load_recent_file_info(data_file("last_saved_file.json"));
  if (!last) return;
  std::error_code ec;
  if (!fs::exists(*last, ec)) return;
  std::vector<std::string> names;
  WholeRows rows;
  DocResult r = open_as_document(*last, names, rows);
  if (!r && (r.too_large || r.refused)) {
    delete_last_saved_file_info(data_file("last_saved_file.json"));
    app_logger().error("최근에 사용한 엑셀 파일(" + *last + ")을 불러오지 못했습니다. " +
                       (r.refused ? r.error : too_large_text(r.error)));
    return;
  }
  if (!r) {
    delete_last_saved_file_info(data_file("last_saved_file.json"));
    app_logger().error(
        "최근에 사용한 엑셀 파일(" + *last +
        ")이 손상되어 불러오지 못했습니다.\n엑셀 프로그램으로 해당 파일을 연 뒤에 '다른 이름으로 저장'한 후 그 "
        "파일을 Kestrin에서 다시 불러오기 해보세요.");
    return;
  }
  app_logger().info("최근에 사용한 파일을 불러왔습니다.\n(파일경로: " + *last + ")\n");
  set_sheet_list(names, QString::fromUtf8(kQueueSheetName));
  app_state().set_sheet_name(kQueueSheetName);
  pad_queue_rows(rows);
  show_rows(rows);
  ++table_loads_;
  source_ = {*last, kQueueSheetName, true, std::move(rows)};
  previous_sheet_selection_ = QString::fromUtf8(kQueueSheetName);
  abort_button_->setEnabled(false);
  출제유형_button_->setEnabled(true);
  추출유형_button_->setEnabled(true);
  app_state().set_excel_file(*last);
  add_to_recent_files(q(*last));
  if (!r.save_warning.empty()) app_logger().error(unsaveable_text(r.save_warning) + "\n(파일 경로: " + *last + ")");
}

void MainFrame::load_questions() { run_opener("load_questions"); }

void MainFrame::open_extract_checkbox() {
  const auto open = app_state().excel_file();
  if (!open) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("파일이 없습니다."));
    return;
  }
  // The purge rewrites the workbook: a run owns it while it works, so the purge (and its save) is
  // skipped then and the window opens over the workbook as it is.
  if (!app_state().processing_flag) {
    const QString shown = get_sheetname();
    std::vector<std::string> removed;
    xlsx::Workbook wb;
    xlsx::Status st = wb.open(*open);
    // Each step runs only if the one before succeeded, and the workbook is saved only if a sheet
    // was actually removed. With no empty sheets the file is not rewritten.
    if (st) st = remove_empty_sheets(wb, removed);
    if (st && !removed.empty()) st = wb.save();
    if (!st) {
      show_error(this, QStringLiteral("Error"), QStringLiteral("빈 시트 삭제 중 오류가 발생했습니다: ") + q(st.error));
      return;
    }
    for (const auto& name : removed) sheet_written_externally(q(*open), q(name));
    update_sheet_selector_realtime(q(*open), shown);
    if (std::find(removed.begin(), removed.end(), s(shown)) != removed.end()) {
      // The shown sheet is gone: table and drop-down move to the first sheet together.
      load_excel_into_treeview(q(*open), get_sheetname());
    }
  }
  // The window checks the queue sheet and the login itself.
  run_opener(opener::kExport);
}

// Rereads the queue sheet from the file before the editor opens, so the table under it shows the
// queue whichever sheet was shown before.
void MainFrame::button_1_clicked() {
  if (refuse_while_processing(
          QStringLiteral("진행중인 작업이 있습니다. 문제를 출제하려면 'STOP' 버튼을 눌러 기존 작업을 중단하세요.")))
    return;
  if (auto open = app_state().excel_file()) {
    update_sheet_selector(q(*open));
    load_excel_into_treeview(q(*open), QString::fromUtf8(kQueueSheetName));
  }
  run_opener("passage_editor");
}

void MainFrame::on_sheet_select(const QString& selected_value) {
  // Choosing the sheet already shown does not reload it, so edits in the table are not replaced by
  // the file's rows.
  if (selected_value != previous_sheet_selection_) {
    if (auto open = app_state().excel_file()) load_excel_into_treeview(q(*open), selected_value);
  }
  previous_sheet_selection_ = selected_value;
}

// A step of -1 or 1 moves to a neighbour and wraps around; -2 and 2 mean first and last. Adding n
// keeps the remainder from going negative: with 5 sheets, going back from 0 gives (0 - 1 + 5) % 5
// = 4, and going on from 4 gives (4 + 1 + 5) % 5 = 0. With nothing selected, a step goes to the
// first sheet.
void MainFrame::move_in_sheet_selector(int how) {
  const int n = sheet_selector_->count();
  if (n == 0) return;
  int index = sheet_selector_->currentIndex();
  if (how == -2)
    index = 0;
  else if (how == 2)
    index = n - 1;
  else if (index < 0)
    index = 0;
  else
    index = (index + how + n) % n;
  sheet_selector_->setCurrentIndex(index);
  // Loaded here because setCurrentIndex does not emit activated. The load also updates
  // previous_sheet_selection_, so choosing the same sheet by mouse afterwards is seen as no
  // change.
  if (auto open = app_state().excel_file()) load_excel_into_treeview(q(*open), sheet_selector_->itemText(index));
}

void MainFrame::select_previous_item_in_sheet_selector() { move_in_sheet_selector(-1); }
void MainFrame::select_next_item_in_sheet_selector() { move_in_sheet_selector(1); }
void MainFrame::select_first_item_in_sheet_selector() { move_in_sheet_selector(-2); }
void MainFrame::select_last_item_in_sheet_selector() { move_in_sheet_selector(2); }

void MainFrame::open_backupfile_folder() { open_folder_in_file_manager(q(app_env().backup_data_dir.string())); }

void MainFrame::open_notice_window() { root_->notice_window(root_->notice_message, false); }

void MainFrame::help_menu_window() { open_help_webpage(); }

void MainFrame::open_folder(const QString& excel_file) {
  if (excel_file.isEmpty()) return;
  const QString folder = QFileInfo(excel_file).absolutePath();
  // The folder may have been removed or its drive detached since the file was opened; then nothing
  // is started.
  if (!QFileInfo(folder).isDir()) return;
  open_folder_in_file_manager(QDir::toNativeSeparators(folder));
}

// --- pointer and keys --------------------------------------------------------------------

void MainFrame::on_treeview_motion(const QPoint& pos) {
  tooltip_->hide_tip();
  if (!tooltip_enabled_var_) return;
  const QModelIndex at = treeview_->indexAt(pos);
  if (!at.isValid()) return;
  const QString text = at.data(Qt::UserRole).toString();
  const QPoint global = treeview_->viewport()->mapToGlobal(pos);
  tooltip_->show_tip(text, global.x(), global.y());
}

// Sees each event of the application before its receiver does, so the cases compare watched first
// and leave other objects alone. Returning true swallows an event; the rest go on to the base
// class.
bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      if (watched == treeview_->viewport()) {
        on_treeview_motion(static_cast<QMouseEvent*>(event)->position().toPoint());
      } else if (tooltip_ && watched->isWidgetType() && watched != treeview_ && tooltip_->tip_window()) {
        tooltip_->hide_tip();
      }
      break;
    case QEvent::Leave:
      if (watched == treeview_->viewport() && tooltip_) tooltip_->hide_tip();
      break;
    case QEvent::Enter:
      if (watched == left_frame_ && tooltip_) tooltip_->hide_tip();
      break;
    case QEvent::MouseButtonPress:
      if (watched == filepath_label_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto open = app_state().excel_file()) open_folder(q(*open));
        // A left press on the path line is consumed even when no file is open, in which case
        // nothing else happens.
        return true;
      }
      break;
    case QEvent::Show:
      // A popup (the sheet drop-down's list, a row menu) hides the table tip.
      if (tooltip_ && watched->isWidgetType() && static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
        tooltip_->hide_tip();
      break;
    case QEvent::KeyPress:
      if (watched == treeview_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The copy manager gets the first look at each key pressed in the table; only keys it
        // declines reach the tests below. Handled keys return true, so the tree view does not
        // apply its own meaning to them as well.
        if (copy_manager_ && copy_manager_->handle_keypress(treeview_, key)) return true;
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
          on_backspace_key();
          return true;
        }
        // The modifiers must be Shift alone. Combinations with further keys held, such as the
        // sheet navigation shortcuts, do not extend the selection.
        if (key->modifiers() == Qt::ShiftModifier && key->key() == Qt::Key_Up) {
          shift_select_up();
          return true;
        }
        if (key->modifiers() == Qt::ShiftModifier && key->key() == Qt::Key_Down) {
          shift_select_down();
          return true;
        }
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrin
