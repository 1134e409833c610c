#pragma once
// The two-list picker: the window shape shared by the loaders that take chosen items of a server
// workbook (past-exam questions, variant sets). At the left the loader's source controls and
// "불러오기" fetch items into the candidate list; the user copies them into the chosen list, puts
// them in order (drag, "위로 이동"/"아래로 이동"), chooses an import target and imports.
//
// A loader derives from TwoListPicker, gives its texts and columns in a PickerConfig, fills the
// slots (source controls, target control, strips above the lists) and implements the fetch and
// the import. The picker owns the lists, the copy rules with their duplicate warnings, deleting,
// moving, the hover windows and the busy state; it writes nothing.
//
// List rows are lists of texts, one a column; the first text is the row's key. The chosen list
// holds each key at most once and keeps its rows across fetches. Hover data (key -> text) belongs
// to the last fetch.
#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "shell/ui/tooltips.hpp"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeView;
class QVBoxLayout;

namespace kestrin {
class MainFrame;
class MultiDragDropTreeview;
}  // namespace kestrin

namespace kestrin::intake {

// Rows of texts under column headings, for the picker's two lists. Rows move with moveRows (the
// chosen list's drag and its move menu).
class PickerListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Column {
    QString heading;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  };
  explicit PickerListModel(std::vector<Column> columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool moveRows(const QModelIndex& source_parent, int source_row, int count, const QModelIndex& destination_parent,
                int destination_child) override;
  bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

  const std::vector<QStringList>& rows() const { return rows_; }
  const QStringList& row(int r) const { return rows_[static_cast<size_t>(r)]; }
  // The first text of a row ("" for a row without texts).
  QString key(int r) const;
  QStringList keys() const;
  bool contains_key(const QString& key) const;
  void append_row(QStringList values);
  void set_rows(std::vector<QStringList> rows);
  void clear() { set_rows({}); }
  // Orders the rows stably by `less` (rows that compare equal keep their order).
  void stable_sort(const std::function<bool(const QStringList&, const QStringList&)>& less);

 private:
  std::vector<Column> columns_;
  std::vector<QStringList> rows_;
};

// What the picker copied into the chosen list, and which keys it left out as already present.
struct CopyOutcome {
  int added = 0;
  QStringList duplicates;
};
// Appends `rows` (in their order) to `chosen`, skipping a row whose key is already there.
CopyOutcome copy_rows_into(PickerListModel& chosen, const std::vector<QStringList>& rows);

// The warning box shown for the keys a copy left out: title, then text + keys joined by ", " + suffix.
struct DuplicateWarning {
  QString title;
  QString prefix;
  QString suffix;
  QString text_for(const QStringList& keys) const;
};

struct PickerConfig {
  QString title;
  std::vector<PickerListModel::Column> columns;
  // Initial column widths (pixels) of the candidate and the chosen list.
  std::vector<int> candidate_widths;
  std::vector<int> chosen_widths;
  DuplicateWarning duplicates_of_add_selected;
  DuplicateWarning duplicates_of_add_all;
  // The two import targets; the first is chosen at opening.
  QString first_target;
  QString second_target;
  // "전체삭제" beside the header "3. 선택된 문제"; otherwise centred in the strip above the chosen
  // list (above_chosen_layout() holds: stretch, the button, stretch; a loader inserts its own
  // controls before and after).
  bool clear_all_in_header = true;
};

// The loaders' first save: with no workbook open, the info box "Info", the save dialog of the main
// frame and, when nothing was saved, the error box "오류"; a saved path is logged and opened. True
// when a workbook is open afterwards (at once when one already was).
bool run_loader_first_save(QWidget* parent, MainFrame& frame);

// A menu of the source column (UI font 12), and the entry a menu shows while its list is fetched.
QComboBox* source_menu(QWidget* parent);
inline const QString kLoading = QStringLiteral("Loading...");

// Three rows of the source column: a right-aligned label (UI font 12, black) beside each menu.
QGridLayout* source_menu_rows(QWidget* parent, const QString (&labels)[3], QComboBox* const (&menus)[3],
                              int top_margin);

// A hover window of the picker's lists: borderless, pale yellow, opened exactly at the point given,
// as wide as its text with the lines wrapped at 650 pixels.
class ListHoverWindow : public ToolTip {
 public:
  explicit ListHoverWindow(QWidget* owner) : ToolTip(owner) {}
  void show_at(const QString& text, int x, int y);
  bool shown() const { return tip_window_ != nullptr; }
  QString shown_text() const;
  static int point_size();
};

class TwoListPicker : public QDialog {
  Q_OBJECT
 public:
  TwoListPicker(MainFrame& frame, PickerConfig config);
  ~TwoListPicker() override;

  // --- the lists --------------------------------------------------------------------------------
  PickerListModel* candidate_model() const { return candidate_model_; }
  PickerListModel* chosen_model() const { return chosen_model_; }
  QTreeView* candidate_view() const { return candidate_view_; }
  MultiDragDropTreeview* chosen_view() const { return chosen_view_; }
  // Empties the candidate list and the hover data (the start of a fetch).
  void clear_candidates();
  void add_candidate(QStringList values);
  void set_hover_data(QHash<QString, QString> data) { hover_data_ = std::move(data); }
  void add_hover_text(const QString& key, const QString& text) { hover_data_.insert(key, text); }
  const QHash<QString, QString>& hover_data() const { return hover_data_; }

  // --- the operations on the lists ----------------------------------------------------------------
  void copy_selected_left_items_to_right();
  void copy_all_left_items_to_right();
  // Removes the chosen list's selected rows; the row now at the smallest removed position (or the
  // last row) becomes the selection and has the focus.
  void delete_selected_items();
  void clear_right_tree();
  void move_items_up();
  void move_items_down();
  // The context menu of the chosen list at a point of its viewport; nothing while no row is selected.
  void show_right_click_menu(const QPoint& viewport_pos);
  QMenu* right_click_menu() const { return right_click_menu_; }

  // --- hover texts ------------------------------------------------------------------------------------
  // Sets the hover switch again from "지문 미리보기" (after every fetch that read its workbook).
  void update_all_tooltips();
  bool hover_switch() const { return hover_switch_; }
  // What a pointer motion over a list does (positions in the list's viewport, screen position).
  void on_tree_motion_left(const QPoint& viewport_pos, const QPoint& global_pos);
  void on_tree_motion_right(const QPoint& viewport_pos, const QPoint& global_pos);
  ListHoverWindow& left_hover() { return *left_hover_; }
  ListHoverWindow& right_hover() { return *right_hover_; }

  // --- the frame's widgets and slots -------------------------------------------------------------------
  QVBoxLayout* source_layout() const { return source_layout_; }
  QHBoxLayout* above_candidate_layout() const { return above_candidate_layout_; }
  QHBoxLayout* above_chosen_layout() const { return above_chosen_layout_; }
  QVBoxLayout* target_layout() const { return target_layout_; }
  QPushButton* fetch_button() const { return fetch_button_; }
  QPushButton* import_button() const { return import_button_; }
  QPushButton* add_selected_button() const { return add_selected_button_; }
  QPushButton* add_all_button() const { return add_all_button_; }
  QPushButton* clear_all_button() const { return clear_all_button_; }
  QCheckBox* preview_check() const { return preview_check_; }
  QRadioButton* first_target_radio() const { return first_target_; }
  QRadioButton* second_target_radio() const { return second_target_; }
  // The row of the second target radio button, for a control beside it.
  QHBoxLayout* second_target_row() const { return second_target_row_; }
  bool first_target_chosen() const;
  QLabel* header_label(int column) const { return headers_[column]; }

  // --- busy: one action at a time ---------------------------------------------------------------------------
  bool busy() const { return busy_; }

 signals:
  void busyChanged(bool busy);
  // A fetch ended (ok: its workbook was read).
  void fetchFinished(bool ok);
  // An import ended (ok: it wrote and the window closes).
  void importFinished(bool ok);
  // The candidate list's viewport changed its size (loaders that fit their columns to it).
  void candidateResized(int width);

 protected:
  // "불러오기" and "Kestrin으로 가져오기": the loader's own.
  virtual void on_fetch_button_click() = 0;
  virtual void on_generate_set_button_click() = 0;
  // While busy, "불러오기" and the import button are disabled and `pressed` shows `busy_text`.
  void begin_busy(QPushButton* pressed, const QString& busy_text);
  void end_busy();
  // The loader first save: true when the document has a file afterwards. Shows "Info" first and
  // the error box when nothing was saved; on success logs the saved path and opens it.
  bool new_새파일저장묻기();
  // Refuses (the "Error" box) while a generation run holds the workbook; true when refused.
  bool refuse_while_processing();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The source column and the window grow where the loader's controls need more than their sizes.
  void showEvent(QShowEvent* event) override;

  MainFrame& frame_;

 private:
  void build();
  void create_right_click_menu();
  void enable_tooltips_for_trees();
  void on_tree_motion(QTreeView* view, ListHoverWindow& hover, const QPoint& viewport_pos, const QPoint& global_pos);
  void on_close();
  std::vector<QStringList> selected_candidate_rows() const;
  void warn_duplicates(const DuplicateWarning& warning, const QStringList& keys);

  PickerConfig config_;
  PickerListModel* candidate_model_ = nullptr;
  PickerListModel* chosen_model_ = nullptr;
  QTreeView* candidate_view_ = nullptr;
  MultiDragDropTreeview* chosen_view_ = nullptr;
  QHash<QString, QString> hover_data_;
  bool hover_switch_ = true;
  std::unique_ptr<ListHoverWindow> left_hover_;
  std::unique_ptr<ListHoverWindow> right_hover_;
  QMenu* right_click_menu_ = nullptr;
  QWidget* source_column_ = nullptr;
  QWidget* list_columns_[2] = {};  // the candidate and the chosen column
  QVBoxLayout* source_layout_ = nullptr;
  QHBoxLayout* above_candidate_layout_ = nullptr;
  QHBoxLayout* above_chosen_layout_ = nullptr;
  QVBoxLayout* target_layout_ = nullptr;
  QHBoxLayout* second_target_row_ = nullptr;
  QPushButton* fetch_button_ = nullptr;
  QPushButton* import_button_ = nullptr;
  QPushButton* add_selected_button_ = nullptr;
  QPushButton* add_all_button_ = nullptr;
  QPushButton* clear_all_button_ = nullptr;
  QCheckBox* preview_check_ = nullptr;
  QRadioButton* first_target_ = nullptr;
  QRadioButton* second_target_ = nullptr;
  QLabel* headers_[3] = {};
  bool busy_ = false;
  QPushButton* busy_button_ = nullptr;
  QString busy_button_text_;
};

}  // namespace kestrin::intake
