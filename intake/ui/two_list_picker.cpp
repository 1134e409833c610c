/*
 * Provides the dialog that question loaders build on: a source column, a list of candidates and a
 * list of chosen rows, with hover texts and an import button. A subclass puts its own controls
 * into the layouts made here and supplies the handlers for fetching and importing. Rows live in
 * two PickerListModel tables and are copied from candidates to chosen, with the first column as
 * the key that keeps duplicates out. An event filter on both views drives the hover windows,
 * deletion by key and the resize signal. begin_busy and end_busy bracket a running action and
 * belong in pairs.
 */
#include "intake/ui/two_list_picker.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "intake/ui/least_size.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/document_files.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/flat_row_moves.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::intake {

// --- the list model ----------------------------------------------------------------------------------

PickerListModel::PickerListModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

// A valid parent means that a row is asked for its children. The table is flat, so the answer is
// 0; returning the row count there would make the tree view nest the list inside each row.
int PickerListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PickerListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// A row may hold fewer values than there are columns: with three columns and two values, column 2
// shows an empty text. Roles other than text and alignment get an empty QVariant, which leaves
// them to the view's defaults.
QVariant PickerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const QStringList& r = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) return index.column() < r.size() ? r[index.column()] : QString();
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].alignment);
  return {};
}

QVariant PickerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].heading;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[static_cast<size_t>(section)].alignment);
  return {};
}

Qt::ItemFlags PickerListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// move_flat_rows does the work; the two lambdas lend it this model's protected begin and end
// calls. destination_child follows Qt's rule and is the position counted before the rows are taken
// out, which is why move_items_down passes row + 2.
bool PickerListModel::moveRows(const QModelIndex& source_parent, int source_row, int count,
                               const QModelIndex& destination_parent, int destination_child) {
  return move_flat_rows(
      rows_, source_parent, source_row, count, destination_parent, destination_child,
      [this](int first, int last, int to) { return beginMoveRows({}, first, last, {}, to); },
      [this] { endMoveRows(); });
}

bool PickerListModel::removeRows(int row, int count, const QModelIndex& parent) {
  // A range reaching outside the table is refused with nothing changed. beginRemoveRows takes the
  // last row inclusive while erase stops before its end: row 2 with count 3 announces 2 to 4 and
  // erases up to, but not including, 5.
  if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
  beginRemoveRows({}, row, row + count - 1);
  rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
  endRemoveRows();
  return true;
}

QString PickerListModel::key(int r) const {
  const QStringList& values = row(r);
  return values.isEmpty() ? QString() : values.front();
}

QStringList PickerListModel::keys() const {
  QStringList out;
  for (int r = 0; r < rowCount(); ++r) out << key(r);
  return out;
}

// A row without values counts as having the empty key, the same rule as in key(). The search is
// linear, so copy_rows_into walks the chosen list once for each row it is given.
bool PickerListModel::contains_key(const QString& k) const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [&](const QStringList& r) { return (r.isEmpty() ? QString() : r.front()) == k; });
}

void PickerListModel::append_row(QStringList values) {
  const int n = rowCount();
  beginInsertRows({}, n, n);
  rows_.push_back(std::move(values));
  endInsertRows();
}

// A reset makes attached views drop their selection and persistent indexes, unlike stable_sort,
// which carries them over to the new positions.
void PickerListModel::set_rows(std::vector<QStringList> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Sorts row numbers first and the rows afterwards, so that it knows where each row went and can
// move selections and current rows along with their contents. Rows that compare equal keep their
// order.
void PickerListModel::stable_sort(const std::function<bool(const QStringList&, const QStringList&)>& less) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Taken after the signal, because a selection model may turn its selection into persistent
  // indexes in answer to it; a list taken earlier would miss those.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> order(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return less(rows_[static_cast<size_t>(a)], rows_[static_cast<size_t>(b)]); });
  std::vector<int> new_place(order.size());
  std::vector<QStringList> sorted;
  sorted.reserve(order.size());
  // order[i] is the old row that belongs at place i, and new_place is the inverse. Rows c, a, b
  // sort to a, b, c: order is 1, 2, 0 and new_place is 2, 0, 1, so an index on old row 0 ends on
  // row 2. The strings are moved out of rows_ only here, once the comparisons that read them are
  // finished.
  for (size_t i = 0; i < order.size(); ++i) {
    new_place[static_cast<size_t>(order[i])] = static_cast<int>(i);
    sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
  }
  rows_ = std::move(sorted);
  QModelIndexList after;
  for (const QModelIndex& i : before) after << index(new_place[static_cast<size_t>(i.row())], i.column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Appends at the end, in the order given, and checks against the list as it grows, so a key
// repeated within `rows` is caught too. With A already chosen, the rows A, B, B add one row and
// report A and B as duplicates.
CopyOutcome copy_rows_into(PickerListModel& chosen, const std::vector<QStringList>& rows) {
  CopyOutcome out;
  for (const QStringList& r : rows) {
    const QString key = r.isEmpty() ? QString() : r.front();
    if (chosen.contains_key(key)) {
      out.duplicates << key;
      continue;
    }
    chosen.append_row(r);
    ++out.added;
  }
  return out;
}

QString DuplicateWarning::text_for(const QStringList& keys) const {
  return prefix + keys.join(QStringLiteral(", ")) + suffix;
}

// --- hover windows -------------------------------------------------------------------------------------

namespace {
const int kWrapWidth = 650;  // the hover text's lines, in pixels
}  // namespace

// A point is one pixel at the 72 dpi Qt assumes on macOS but 96/72 of a pixel at 96 dpi, so 18
// there and 13 on Windows come out close together: 18 against about 17 pixels.
int ListHoverWindow::point_size() {
#if defined(__APPLE__)
  return 18;
#elif defined(_WIN32)
  return 13;
#else
  return 12;
#endif
}

void ListHoverWindow::show_at(const QString& text, int x, int y) {
  if (tip_window_ && tip_window_->text() == text) {  // the same row: the window follows the pointer
    tip_window_->move(x, y);
    return;
  }
  // A new text gets a new window, measured from scratch below.
  hide_tip();
  open_at(text, x, y, 1);
  if (!tip_window_) return;
  tip_window_->setFont(QFont(default_font_, point_size()));
  // As wide as the text's longest line, wrapped at 650 pixels (a word-wrapped label left to its
  // own size hint would wrap a short text at a fraction of that, a long one short of it).
  const QFontMetrics metrics(tip_window_->font());
  tip_window_->setIndent(0);  // the text 1 pixel inside the border, not half an "x" further
  tip_window_->setWordWrap(false);
  const int natural = tip_window_->sizeHint().width();
  tip_window_->setWordWrap(true);
  // chrome is what the label adds around its text, found by subtracting the bare text width from
  // the unwrapped size hint. With 4 pixels of it, a 300-pixel line has a natural width of 304 and
  // stays at 304; a 2000-pixel line that wraps to 640 gets 644 instead of 2004. The height is
  // asked for last, since it depends on the width and on word wrap being on.
  const int chrome = natural - metrics.boundingRect(QRect(), Qt::AlignLeft, text).width();
  const int wrapped =
      metrics.boundingRect(QRect(0, 0, kWrapWidth, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text).width();
  const int width = qMin(natural, wrapped + chrome);
  tip_window_->resize(width, tip_window_->heightForWidth(width));
}

QString ListHoverWindow::shown_text() const { return tip_window_ ? tip_window_->text() : QString(); }

// --- the window ----------------------------------------------------------------------------------------------

namespace {

// Sets `row` to the strip's layout for the caller to fill. The style rule names the object, so the
// dark background applies to the frame and is not inherited by the buttons placed in it.
QFrame* dark_strip(QWidget* parent, QHBoxLayout*& row) {
  auto* strip = new QFrame(parent);
  strip->setObjectName(QStringLiteral("pickerStrip"));
  strip->setStyleSheet(QStringLiteral("QFrame#pickerStrip { background: %1; }").arg(QLatin1String(palette::kForest)));
  row = new QHBoxLayout(strip);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(6);
  return strip;
}

QPushButton* strip_button(const QString& text, QWidget* parent) {
  auto* b = make_button(text, parent, 0, 0, 13);
  b->setMinimumHeight(30);
  return b;
}

// The model goes in first, because the header has no sections to resize without it. Mouse tracking
// lets moves arrive with no button held, which the hover texts depend on. Uniform row heights let
// the view measure one row for all, so rows must not differ in height.
void set_up_list(QTreeView* view, PickerListModel* model, const std::vector<int>& widths) {
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setMouseTracking(true);
  view->setFont(ui_font(12));
  for (size_t i = 0; i < widths.size(); ++i) view->header()->resizeSection(static_cast<int>(i), widths[i]);
}

}  // namespace

// The order of the three calls matters: the menu and the hover windows attach to views that
// build() creates, and the event filters go in last, when everything they use exists. A subclass's
// constructor runs after all of this and can rely on the layouts.
TwoListPicker::TwoListPicker(MainFrame& frame, PickerConfig config)
    : QDialog(frame.window()), frame_(frame), config_(std::move(config)) {
  setWindowTitle(config_.title);
  // The dialog deletes itself once closed, so it has to be created with new, and its pointer must
  // not be used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  resize(800, 600);
  setMinimumSize(800, 600);
  build();
  create_right_click_menu();
  enable_tooltips_for_trees();
}

TwoListPicker::~TwoListPicker() {
  // The lists outlive this part of the object while the dialog is torn down: no more filtering.
  candidate_view_->viewport()->removeEventFilter(this);
  chosen_view_->viewport()->removeEventFilter(this);
  candidate_view_->removeEventFilter(this);
  chosen_view_->removeEventFilter(this);
}

void TwoListPicker::build() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(10);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);

  const QString heads[3] = {QStringLiteral("1. 가져올 모의고사 선택"), QStringLiteral("2. 가져올 문제 선택"),
                            QStringLiteral("3. 선택된 문제")};
  for (int i = 0; i < 3; ++i) {
    headers_[i] = make_label(heads[i], this, 15, true);
    headers_[i]->setStyleSheet(QStringLiteral("color: black;"));
    headers_[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  // Goes to one of two places, by clear_all_in_header: beside the third heading, or between two
  // stretches above the chosen list. A loader that inserts controls around it there counts on the
  // order stretch, button, stretch.
  clear_all_button_ = make_button(QStringLiteral("전체삭제"), this, 60, 20, 10);
  grid->addWidget(headers_[0], 0, 0);
  grid->addWidget(headers_[1], 0, 1);
  auto* third = new QHBoxLayout;
  third->addWidget(headers_[2]);
  if (config_.clear_all_in_header) third->addWidget(clear_all_button_);
  third->addStretch(1);
  grid->addLayout(third, 0, 2);
  // The two list columns share the width equally, whatever their contents would like.
  auto column = [this](QBoxLayout* layout) {
    // setLayout moves the widgets, created with the dialog as parent, into this column. The
    // Ignored policy drops their size hint, so the equal stretch of grid columns 1 and 2 decides
    // the widths.
    auto* w = new QWidget(this);
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    w->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
  };

  // Source column: the loader's controls at the top, "불러오기" at the bottom.
  auto* source = new QWidget(this);
  source->setFixedSize(200, 550);  // grown at the first show where the loader's controls need it
  source_column_ = source;
  auto* source_col = new QVBoxLayout(source);
  source_col->setContentsMargins(0, 0, 0, 0);
  // An inner layout for the loader's controls. The stretch that follows keeps them at the top and
  // the fetch strip at the bottom, however many are added later.
  source_layout_ = new QVBoxLayout;
  source_col->addLayout(source_layout_);
  source_col->addStretch(1);
  QHBoxLayout* fetch_row = nullptr;
  source_col->addWidget(dark_strip(source, fetch_row));
  fetch_button_ = strip_button(QStringLiteral("불러오기"), source);
  fetch_row->addWidget(fetch_button_);
  grid->addWidget(source, 1, 0, Qt::AlignTop);

  // Candidate column.
  std::vector<PickerListModel::Column> columns = config_.columns;
  candidate_model_ = new PickerListModel(columns, this);
  chosen_model_ = new PickerListModel(columns, this);
  auto* middle = new QVBoxLayout;
  above_candidate_layout_ = new QHBoxLayout;
  middle->addLayout(above_candidate_layout_);
  candidate_view_ = new QTreeView(this);
  set_up_list(candidate_view_, candidate_model_, config_.candidate_widths);
  middle->addWidget(candidate_view_, 1);
  preview_check_ = make_check(QStringLiteral("지문 미리보기"), this, 12);
  preview_check_->setStyleSheet(
      QStringLiteral("QCheckBox { color: black; spacing: 6px; }"
                     " QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %1;"
                     " border-radius: 3px; background: white; }"
                     " QCheckBox::indicator:checked { background: %1; }"
                     " QCheckBox::indicator:hover { border-color: %2; }")
          .arg(QLatin1String(palette::kAccent), QLatin1String(palette::kHover)));
  // Checked before the toggled handler is connected below: the handler uses left_hover_ and
  // right_hover_, which do not exist until enable_tooltips_for_trees has run.
  preview_check_->setChecked(true);
  middle->addWidget(preview_check_);
  QHBoxLayout* add_row = nullptr;
  middle->addWidget(dark_strip(this, add_row));
  add_selected_button_ = strip_button(QStringLiteral("선택 항목 추가"), this);
  add_all_button_ = strip_button(QStringLiteral("전체 추가"), this);
  add_selected_button_->setMinimumWidth(90);
  add_all_button_->setMinimumWidth(90);
  add_row->addWidget(add_selected_button_, 1);
  add_row->addWidget(add_all_button_, 1);
  list_columns_[0] = column(middle);
  grid->addWidget(list_columns_[0], 1, 1);

  // Chosen column.
  auto* right = new QVBoxLayout;
  above_chosen_layout_ = new QHBoxLayout;
  if (!config_.clear_all_in_header) {
    above_chosen_layout_->addStretch(1);
    above_chosen_layout_->addWidget(clear_all_button_);
    above_chosen_layout_->addStretch(1);
  }
  right->addLayout(above_chosen_layout_);
  chosen_view_ = new MultiDragDropTreeview(this);
  set_up_list(chosen_view_, chosen_model_, config_.chosen_widths);
  right->addWidget(chosen_view_, 1);
  first_target_ = make_radio(config_.first_target, this, 12);
  second_target_ = make_radio(config_.second_target, this, 12);
  first_target_->setChecked(true);
  right->addWidget(first_target_);
  // A row of its own lets a loader insert a menu at position 1, between the radio button and the
  // stretch.
  second_target_row_ = new QHBoxLayout;
  second_target_row_->addWidget(second_target_);
  second_target_row_->addStretch(1);
  right->addLayout(second_target_row_);
  target_layout_ = new QVBoxLayout;
  right->addLayout(target_layout_);
  QHBoxLayout* import_row = nullptr;
  right->addWidget(dark_strip(this, import_row));
  import_button_ = strip_button(QStringLiteral("Kestrin으로 가져오기"), this);
  import_row->addWidget(import_button_);
  list_columns_[1] = column(right);
  grid->addWidget(list_columns_[1], 1, 2);

  // The lambdas test busy_ and then call virtual handlers, so the subclass's version runs and need
  // not make that test itself.
  connect(fetch_button_, &QPushButton::clicked, this, [this] {
    if (!busy_) on_fetch_button_click();
  });
  connect(import_button_, &QPushButton::clicked, this, [this] {
    if (!busy_) on_generate_set_button_click();
  });
  connect(add_selected_button_, &QPushButton::clicked, this, &TwoListPicker::copy_selected_left_items_to_right);
  connect(add_all_button_, &QPushButton::clicked, this, &TwoListPicker::copy_all_left_items_to_right);
  connect(clear_all_button_, &QPushButton::clicked, this, &TwoListPicker::clear_right_tree);
  connect(preview_check_, &QCheckBox::toggled, this, [this](bool on) {
    hover_switch_ = on;
    if (!on) {
      left_hover_->hide_tip();
      right_hover_->hide_tip();
    }
  });
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return in another
  // control could then press one of these.
  fetch_button_->setAutoDefault(false);
  import_button_->setAutoDefault(false);
}

// The signal is sent only under the CustomContextMenu policy. For an item view it carries viewport
// coordinates, which show_right_click_menu maps to the screen.
void TwoListPicker::create_right_click_menu() {
  right_click_menu_ = new QMenu(this);
  right_click_menu_->setTearOffEnabled(false);
  right_click_menu_->addAction(QStringLiteral("위로 이동"), this, &TwoListPicker::move_items_up);
  right_click_menu_->addAction(QStringLiteral("아래로 이동"), this, &TwoListPicker::move_items_down);
  chosen_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(chosen_view_, &QWidget::customContextMenuRequested, this, &TwoListPicker::show_right_click_menu);
}

// The hover windows are made before the filters are installed, since eventFilter uses them without
// a check. Mouse, leave and resize events go to the viewport and key presses to the view itself,
// so both objects are watched.
void TwoListPicker::enable_tooltips_for_trees() {
  left_hover_ = std::make_unique<ListHoverWindow>(candidate_view_);
  right_hover_ = std::make_unique<ListHoverWindow>(chosen_view_);
  candidate_view_->viewport()->installEventFilter(this);
  chosen_view_->viewport()->installEventFilter(this);
  chosen_view_->installEventFilter(this);
  candidate_view_->installEventFilter(this);
}

// Mostly observes: apart from Delete and Backspace in the chosen list, which it consumes, events
// pass on to the base class. A subclass that overrides this has to call it, or hover texts and
// deletion stop working.
bool TwoListPicker::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (watched == candidate_view_->viewport() || watched == chosen_view_->viewport()) {
    const bool left = watched == candidate_view_->viewport();
    if (type == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint pos = m->position().toPoint(), global = m->globalPosition().toPoint();
      if (left)
        on_tree_motion_left(pos, global);
      else
        on_tree_motion_right(pos, global);
    } else if (type == QEvent::Leave || type == QEvent::Hide) {
      (left ? left_hover_ : right_hover_)->hide_tip();
    } else if (type == QEvent::Resize && left) {
      emit candidateResized(static_cast<QResizeEvent*>(event)->size().width());
    }
  } else if (watched == chosen_view_ && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      delete_selected_items();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TwoListPicker::keyPressEvent(QKeyEvent* event) {
  // close() leads through closeEvent, which hides the hover windows.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Return must not press a strip button: only a click fetches or imports.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// Sizes are settled here and not in build(), because the subclass adds its controls after build()
// has run. expandedTo takes the larger value in each direction: a minimum hint of 230 by 400 gives
// a source column of 230 by 550.
void TwoListPicker::showEvent(QShowEvent* event) {
  source_column_->setFixedSize(QSize(200, 550).expandedTo(source_column_->minimumSizeHint()));
  // The list columns stay equal: each at least as wide as the wider one's controls need.
  const int list_width = qMax(list_columns_[0]->minimumSizeHint().width(), list_columns_[1]->minimumSizeHint().width());
  for (QWidget* c : list_columns_) c->setMinimumWidth(list_width);
  fit_window(this, QSize(800, 600));
  QDialog::showEvent(event);
}

void TwoListPicker::closeEvent(QCloseEvent* event) {
  on_close();
  QDialog::closeEvent(event);
}

void TwoListPicker::on_close() {
  left_hover_->hide_tip();
  right_hover_->hide_tip();
}

// --- lists -------------------------------------------------------------------------------------------------------

void TwoListPicker::clear_candidates() {
  candidate_model_->clear();
  hover_data_.clear();
  left_hover_->hide_tip();
}

void TwoListPicker::add_candidate(QStringList values) { candidate_model_->append_row(std::move(values)); }

// The selection model does not promise its rows in list order, so they are sorted first; the
// chosen list then receives them as they stand on screen and not as they were clicked.
std::vector<QStringList> TwoListPicker::selected_candidate_rows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : candidate_view_->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  std::vector<QStringList> out;
  for (int r : rows) out.push_back(candidate_model_->row(r));
  return out;
}

void TwoListPicker::warn_duplicates(const DuplicateWarning& warning, const QStringList& keys) {
  if (keys.isEmpty()) return;
  show_warning(this, warning.title, warning.text_for(keys));
}

void TwoListPicker::copy_selected_left_items_to_right() {
  const std::vector<QStringList> rows = selected_candidate_rows();
  if (rows.empty()) {
    show_info(this, QStringLiteral("정보"), QStringLiteral("위 목록에서 선택된 항목이 없습니다."));
    return;
  }
  // The copy is finished before any box appears, and the skipped keys are then named together in
  // one warning. The candidates stay in their own list.
  warn_duplicates(config_.duplicates_of_add_selected, copy_rows_into(*chosen_model_, rows).duplicates);
}

void TwoListPicker::copy_all_left_items_to_right() {
  if (candidate_model_->rowCount() == 0) return;
  warn_duplicates(config_.duplicates_of_add_all, copy_rows_into(*chosen_model_, candidate_model_->rows()).duplicates);
}

// Needs the row numbers in ascending order. For rows 1, 2 and 5 the loop first removes 5 alone,
// then finds that 1 and 2 are adjacent and removes them in one call.
void TwoListPicker::delete_selected_items() {
  const std::vector<int> rows = chosen_view_->selected_row_numbers();
  if (rows.empty()) return;
  // Runs of adjacent rows, removed from the bottom so the positions above stay valid.
  for (size_t end = rows.size(); end > 0;) {
    size_t begin = end - 1;
    while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
    chosen_model_->removeRows(rows[begin], static_cast<int>(end - begin));
    end = begin;
  }
  const int left = chosen_model_->rowCount();
  if (left == 0) return;
  // Selects the row that took the first deleted row's place, or the last row when the end was
  // deleted: after removing row 3 of four rows, 3 are left and min(3, 2) selects row 2. Delete can
  // thus be pressed repeatedly.
  const int next = std::min(rows.front(), left - 1);
  const QModelIndex at = chosen_model_->index(next, 0);
  chosen_view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  chosen_view_->setFocus();
}

void TwoListPicker::clear_right_tree() {
  chosen_model_->clear();
  right_hover_->hide_tip();
}

// The persistent index follows the current row through the moves, and NoUpdate puts it back
// without altering the selection. With rows 2 and 3 selected, 2 goes to 1 and then 3 goes to 2, so
// the block stays together.
void TwoListPicker::move_items_up() {
  const QPersistentModelIndex current = chosen_view_->currentIndex();
  for (int r : chosen_view_->selected_row_numbers())  // from the top; each row already moved stays put
    if (r > 0) chosen_model_->moveRows({}, r, 1, {}, r - 1);
  if (current.isValid()) chosen_view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

// Works from the bottom so that a selected row does not jump over the next selected one. With rows
// 1 and 2 of four selected, 2 moves to 3 first and 1 then moves to 2. The target *it + 2 is the
// gap below the following row, counted before the move.
void TwoListPicker::move_items_down() {
  const QPersistentModelIndex current = chosen_view_->currentIndex();
  std::vector<int> rows = chosen_view_->selected_row_numbers();
  const int last = chosen_model_->rowCount() - 1;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)  // from the bottom
    if (*it < last) chosen_model_->moveRows({}, *it, 1, {}, *it + 2);
  if (current.isValid()) chosen_view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void TwoListPicker::show_right_click_menu(const QPoint& viewport_pos) {
  if (chosen_view_->selected_row_numbers().empty()) return;
  // A hover window stays on top of everything: it would cover the menu's entries.
  left_hover_->hide_tip();
  right_hover_->hide_tip();
  right_click_menu_->popup(chosen_view_->viewport()->mapToGlobal(viewport_pos));
}

// --- hover texts -----------------------------------------------------------------------------------------------------

void TwoListPicker::update_all_tooltips() {
  hover_switch_ = preview_check_->isChecked();
  if (!hover_switch_) {
    left_hover_->hide_tip();
    right_hover_->hide_tip();
  }
}

// Both lists share this path and hover_data_, which is searched by the key of the row under the
// pointer. Empty space below the rows and keys without a text both end at constEnd and hide the
// window. The 20-pixel offset keeps the window from opening right under the pointer.
void TwoListPicker::on_tree_motion(QTreeView* view, ListHoverWindow& hover, const QPoint& viewport_pos,
                                   const QPoint& global_pos) {
  if (!hover_switch_ || right_click_menu_->isVisible()) {
    hover.hide_tip();
    return;
  }
  const QModelIndex at = view->indexAt(viewport_pos);
  const auto* model = static_cast<PickerListModel*>(view->model());
  const auto found = at.isValid() ? hover_data_.constFind(model->key(at.row())) : hover_data_.constEnd();
  if (found == hover_data_.constEnd()) {
    hover.hide_tip();
    return;
  }
  hover.show_at(*found, global_pos.x() + 20, global_pos.y() + 20);
}

void TwoListPicker::on_tree_motion_left(const QPoint& viewport_pos, const QPoint& global_pos) {
  on_tree_motion(candidate_view_, *left_hover_, viewport_pos, global_pos);
}

void TwoListPicker::on_tree_motion_right(const QPoint& viewport_pos, const QPoint& global_pos) {
  on_tree_motion(chosen_view_, *right_hover_, viewport_pos, global_pos);
}

// --- state
// -------------------------------------------------------------------------------------------------------------

bool TwoListPicker::first_target_chosen() const { return first_target_->isChecked(); }

// Must not be called while already busy: a second call for the same button would save the busy
// text as its normal one, and end_busy would then restore that. `pressed` may be null, in which
// case just the two buttons are disabled.
void TwoListPicker::begin_busy(QPushButton* pressed, const QString& busy_text) {
  busy_ = true;
  busy_button_ = pressed;
  if (pressed) {
    busy_button_text_ = pressed->text();
    pressed->setText(busy_text);
  }
  fetch_button_->setEnabled(false);
  import_button_->setEnabled(false);
  emit busyChanged(true);
}

// Does nothing when no action is running, so a needless call sends no busyChanged. Otherwise it
// has to be reached on each way out of an action, failures included, or the fetch and import
// buttons stay disabled.
void TwoListPicker::end_busy() {
  if (!busy_) return;
  busy_ = false;
  if (busy_button_) busy_button_->setText(busy_button_text_);
  busy_button_ = nullptr;
  fetch_button_->setEnabled(true);
  import_button_->setEnabled(true);
  emit busyChanged(false);
}

bool TwoListPicker::refuse_while_processing() { return frame_.refuse_while_processing(MainFrame::busy_message()); }

QComboBox* source_menu(QWidget* parent) { return make_menu(parent, 12); }

// The arrays are taken by reference with their size, so passing other than three labels or menus
// does not compile. The grid has no parent yet; the caller has to add it to a layout.
QGridLayout* source_menu_rows(QWidget* parent, const QString (&labels)[3], QComboBox* const (&menus)[3],
                              int top_margin) {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, top_margin, 0, 0);
  grid->setColumnStretch(1, 1);
  for (int i = 0; i < 3; ++i) {
    auto* l = make_label(labels[i], parent, 12);
    l->setStyleSheet(QStringLiteral("color: black;"));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(l, i, 0);
    grid->addWidget(menus[i], i, 1);
  }
  return grid;
}

// Returns true when a workbook path exists and the caller may go on. If one is already open, that
// is immediate and without a box.
bool run_loader_first_save(QWidget* parent, MainFrame& frame) {
  if (app_state().excel_file()) return true;
  show_info(parent, QStringLiteral("Info"),
            QStringLiteral("현재 사용중인 파일이 없습니다. 문제를 불러오기 전에 파일을 먼저 저장해야 합니다."));
  frame.new_새파일저장묻기();
  // Read again, because the prompt above may have set it. Both file_saved and a path are required;
  // without either one, the error box follows and the caller is told to stop.
  const auto saved = app_state().excel_file();
  if (!app_state().file_saved || !saved) {
    show_error(parent, QStringLiteral("오류"),
               QStringLiteral("파일이 저장되지 않았습니다. 현재 파일을 먼저 저장해야 합니다."));
    return false;
  }
  app_logger().info("★[알림] 저장 성공\n(파일 경로: " + nfc(*saved) +
                    ")\n삭제/덮어쓰기 주의!\n★Make Questions를 클릭하여 출제를 시작하세요.\n");
  frame.load_file_from_server(q(*saved));
  return true;
}

bool TwoListPicker::new_새파일저장묻기() { return run_loader_first_save(this, frame_); }

}  // namespace kestrin::intake
