#pragma once
// "지문 편집기" (NewWindowApp): the modal window in which pasted exam text is cleaned with the
// delete and edit tools, split into passages ("분류 실행") and imported into the queue sheet
// ("저장" or modifier-Return). The text functions live in intake/; this window reads its
// controls, shows their outcome, and reaches the workbook only through the main frame.
//
// Undo: inside the edit box (and the other text boxes) modifier-z is the box's own undo, so a
// tool result is undone there like typing; everywhere else in the window, the preview table
// included, modifier-z / modifier-Shift-z undo and redo the preview table (UndoManager1).
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "intake/delete_tool.hpp"
#include "intake/edit_tool.hpp"
#include "intake/passage_split.hpp"
#include "intake/preview_table.hpp"
#include "shell/ui/tooltips.hpp"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace kestrin {
class MainFrame;
}

namespace kestrin::intake {

class HintedText;

class PassageEditor : public QDialog {
  Q_OBJECT
 public:
  explicit PassageEditor(MainFrame& frame);

  // --- split and import ----------------------------------------------------------------
  SplitSettings split_settings() const;
  void process_and_update_tree_view();     // "분류 실행"
  void append_content_to_main_treeview();  // "저장", modifier-Return

  // --- tools ----------------------------------------------------------------------------
  DeleteSettings& delete_settings() { return delete_settings_; }
  void pre_execute_delete();  // "삭제 실행"
  void pre_execute_edit();    // "편집 실행"
  EditMode edit_mode() const;
  void set_edit_mode(EditMode mode);
  QString& title_triggers() { return 제목인식_; }
  void open_rule_popup(int rule_index);  // 3..8: the rules with an "옵션" button (check03..check08)
  void open_join_popup();                // "문장 합치기" 옵션
  void open_answer_fill_popup();         // "정답 채우기" 옵션

  // --- preview table --------------------------------------------------------------------
  PreviewTable& preview() { return preview_; }
  UndoManager1& undo_manager() { return undo_manager_; }
  void on_treeview_change();  // stripes; the undo manager's change callback
  void insert_row_above();
  void insert_row_below();
  void delete_row();
  void undo_preview();
  void redo_preview();
  void edit_cell(int row, int column);  // the cell popup ("Edit Cell")
  // The clock of the cell popup's 0.3 s guard between clicks, in milliseconds (tests step it to
  // either side of the 0.3 s); an empty one puts back the machine's steady clock.
  void set_click_clock(std::function<qint64()> clock) { click_clock_ = std::move(clock); }
  std::vector<int> selected_rows() const;
  void select_rows(const std::vector<int>& rows);

  // --- edit box text menu -----------------------------------------------------------------
  void copy_text();
  void cut_text();
  void paste_text();

  // --- widgets tests and the layout reach ---------------------------------------------------
  QPlainTextEdit* edit_box() const { return edit_box_; }
  QTreeWidget* tree_view() const { return tree_view_; }
  // The preview table's hover tip: the full text of the cell under the pointer.
  ToolTip& tree_view_tooltip() { return *tree_view_tooltip_; }
  QPlainTextEdit* manual_number_box() const { return 지문번호수동지정_entry_; }
  QPlainTextEdit* hangul_exception_box() const { return 삭제예외_entry_; }
  QPlainTextEdit* extra_delete_box() const { return 추가삭제옵션_entry_; }
  QPlainTextEdit* specific_box() const { return check06_textbox_; }
  QPlainTextEdit* exception_box() const { return delete_exception_textbox_; }
  QPlainTextEdit* find_box() const { return find_textbox_; }
  QPlainTextEdit* replace_box() const { return replace_textbox_; }
  QLineEdit* group_words_entry() const { return 분류3_entry_; }
  QLineEdit* word_limit_entry() const { return 지문번호규칙_entry_; }
  QRadioButton* split_mode_radio(int mode) const { return split_radios_[mode - 1]; }
  QRadioButton* rule_radio(int rule) const { return rule_radios_[rule - 1]; }
  QCheckBox* ending_box(int i) const { return ending_boxes_[i]; }
  QCheckBox* hangul_delete_box() const { return 한글삭제checkbox_; }
  QCheckBox* rule_box(int i) const { return rule_boxes_[i]; }  // 0..8 in the order the rules run
  QMenu* row_menu() const { return context_menu_; }
  QMenu* text_menu() const { return context_menu2_; }
  QTabWidget* side_tabs() const { return tabs_; }
  // The random source of the scramble (tests seed it).
  std::mt19937& rng() { return rng_; }

  // Whether the edit box or the preview differs from how the window opened: Escape and the close
  // box then ask before the window (and what was pasted, typed and split) goes.
  bool edited() const;
  // Escape and the close box: at once when nothing was edited or the rows were imported, else
  // after "닫기" to the question.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build_layout();
  QWidget* build_split_tab();
  QWidget* build_tools_tab();
  void create_window_menu();
  void setup_key_bindings();
  void apply_rule_radio();
  void show_rows();
  void on_treeview_motion(const QPoint& pos);
  void apply_edit_outcome(const EditOutcome& outcome);
  void read_delete_boxes();

  MainFrame& frame_;
  PreviewTable preview_;
  UndoManager1 undo_manager_;
  DeleteSettings delete_settings_ = default_delete_settings();
  QString 제목인식_;
  std::mt19937 rng_{std::random_device{}()};
  std::function<qint64()> click_clock_;
  std::optional<qint64> last_click_ms_;  // the last click that passed the guard
  QString opening_text_;       // the edit box as the window opened (its hint as "")
  PreviewRows opening_rows_;   // the preview as the window opened
  bool imported_ = false;      // the rows went into the queue: closing loses nothing

  QPlainTextEdit* edit_box_ = nullptr;
  HintedText* edit_hint_ = nullptr;
  QTreeWidget* tree_view_ = nullptr;
  std::unique_ptr<ToolTip> tree_view_tooltip_;
  QTabWidget* tabs_ = nullptr;
  QMenu* context_menu_ = nullptr;
  QMenu* context_menu2_ = nullptr;
  std::array<QRadioButton*, 3> split_radios_{};
  std::array<QRadioButton*, 2> rule_radios_{};
  std::array<QCheckBox*, 3> ending_boxes_{};
  QLineEdit* 분류3_entry_ = nullptr;
  QLineEdit* 지문번호규칙_entry_ = nullptr;
  QPlainTextEdit* 지문번호수동지정_entry_ = nullptr;
  QCheckBox* 한글삭제checkbox_ = nullptr;
  QPlainTextEdit* 삭제예외_entry_ = nullptr;
  QPlainTextEdit* 추가삭제옵션_entry_ = nullptr;
  std::array<QCheckBox*, 9> rule_boxes_{};
  QPlainTextEdit* check06_textbox_ = nullptr;
  QPlainTextEdit* delete_exception_textbox_ = nullptr;
  QButtonGroup* edit_group_ = nullptr;
  std::array<QRadioButton*, 8> edit_radios_{};  // by mode value 1..7
  QPlainTextEdit* find_textbox_ = nullptr;
  QPlainTextEdit* replace_textbox_ = nullptr;
};

}  // namespace kestrin::intake
