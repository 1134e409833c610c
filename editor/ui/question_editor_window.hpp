#pragma once
// "Edit Cell": the modal question editor over the main table's selected row. It shows the row's
// five cells (지문번호, 지문, 문제, 정답, 해설) and a memo box, walks through rows and through the
// same passage's other type sheets, and saves through the main frame's table save only (its undo
// snapshot and backup included), writing a cell only when its text changed.
//
// The editor always works through the main table: its row is the table's selected row on the
// sheet the drop-down shows, and a move changes that selection and that sheet.
//
// "옵션" calls the opener opener::kEditorOptions with these OpenerArgs:
//   "sheet_name"  the sheet the editor shows (QString)
//   "passage_id"  the 지문번호 entry's text: on a mock-test row the key's part before " // "
//   "type"        the type-level key the row is about: the sheet name, or on a mock-test row the
//                 menus' type, "_" and level
//   "passage"     the 지문 box's text
// Everything runs on the UI thread; the single-item actions (question_editor_actions.cpp) work on
// a thread of their own and come back through run_then_callback, guarded by this window.
#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/markup.hpp"
#include "editor/row_edit.hpp"
#include "editor/view_settings.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QKeyEvent;

namespace kestrin {
class MainFrame;
struct BackendClientConfig;
}  // namespace kestrin

namespace kestrin::editor {

struct ActionOutcome;
enum class ItemAction;

class QuestionEditorWindow : public QDialog {
  Q_OBJECT
 public:
  // The opening sequence of a double click (edit_cell_main): first save of a new document, the
  // refusal during a run, the 0.3 s guard, and a silent stop without a selected row. Returns the
  // window, shown, or nullptr when nothing opened.
  static QuestionEditorWindow* edit_cell_main(MainFrame& frame);
  // The editor open over this frame, or nullptr.
  static QuestionEditorWindow* current(const MainFrame& frame);
  // Forgets the time of the last accepted double click (tests open windows back to back).
  static void reset_click_guard(MainFrame& frame);
  // The guard's clock in milliseconds (tests step it to either side of the 0.3 s); an empty one
  // puts back the machine's steady clock.
  static void set_click_clock(std::function<qint64()> clock);

  ~QuestionEditorWindow() override;

  // --- save and close (button "저장 후 닫기", modifier with Return) -------------------------
  void save_edit();
  // Save without closing, run first by every move. False when a write failed (the window, the
  // table row and the fields stay as they were, and the move does not go on).
  bool save_edit_without_destroying();
  // Escape: closes, asking "Save Changes" first when the content changed.
  void cancel_edit();

  // --- moves --------------------------------------------------------------------------------
  void first_row();
  void previous_row();
  void next_row();
  void last_row();
  void 처음유형();
  void previous_유형();
  void next_유형();
  void 끝유형();

  // --- view ---------------------------------------------------------------------------------
  void increase_font_size();
  void decrease_font_size();
  int font_size() const { return font_size_; }

  // --- single-item actions ------------------------------------------------------------------
  void reprocess();                   // 문제 재출제
  void reprocess_explanation();       // 해설 재시도
  void provide_additional_options();  // 추가선지 제작
  // An action's worker is still running (saves, moves and further actions wait for it).
  bool action_running() const { return action_running_; }
  // Adjusts the backend client of every later action (tests: short time limits, no waits).
  static void set_client_config_hook(std::function<void(BackendClientConfig&)> hook);

  // --- what tests and neighbours read -------------------------------------------------------
  QLineEdit* type_entry() const { return type_entry_; }
  QLineEdit* id_entry() const { return id_entry_; }
  QPlainTextEdit* passage_box() const { return passage_; }
  QPlainTextEdit* question_box() const { return question_; }
  QPlainTextEdit* answer_box() const { return answer_; }
  QPlainTextEdit* explanation_box() const { return explanation_; }
  QPlainTextEdit* memo_box() const { return memo_; }
  QComboBox* mock_type_menu() const { return mock_type_menu_; }
  QComboBox* mock_level_menu() const { return mock_level_menu_; }
  QLabel* help_label() const { return help_label_; }
  QPushButton* button(const QString& text) const;
  QPushButton* first_row_button() const { return first_row_button_; }
  QPushButton* last_row_button() const { return last_row_button_; }
  int row() const { return row_; }
  bool mock_menu_changed() const { return 실모유형변경flag_; }
  const RowTexts& loaded_row() const { return loaded_; }
  // The row as a save writes it; nullopt when the id entry holds the key's marker without a valid
  // key (mock-test rows).
  std::optional<RowTexts> editor_values() const;
  // The cells a save writes; nullopt (the "Error" box shown, the save's undo state dropped) when
  // the entry is refused.
  std::optional<CellChanges> changes_to_save();
  MarkupState& markup_state() { return markup_; }

 protected:
  void reject() override;  // Escape
  void closeEvent(QCloseEvent* event) override;  // the close box: as Escape
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QuestionEditorWindow(MainFrame& frame, const QString& sheet, int row, const RowTexts& values);
  void build_layout();
  void build_button_bar(QWidget* bar);
  void install_key_filter(QWidget* w);
  bool handle_window_key(QKeyEvent* key, bool override_only);
  bool handle_question_key(QKeyEvent* key, bool override_only);
  // Whether this input must first apply the row moves still waiting (anything but a row move).
  bool applies_queued_moves(QObject* watched, QEvent* event) const;

  void update_text_edits(const RowTexts& values, bool at_opening = false);
  void 재해설버튼_refresh();
  void setup_silm_option_menus(bool at_opening);
  void update_난이도_options();
  void menu_picked();
  void 옵션버튼활성화여부();
  void 출제창안내문(const QString& sheet);
  void open_option_window();
  void apply_box_font();
  // Keeps a field within what one cell may hold, telling the user on the help line. (The entry
  // has its own length limit, which is raised by one so that a longer input reaches the check.)
  void limit_to_cell(QPlainTextEdit* box, const char* field);
  void limit_to_cell(QLineEdit* entry, const char* field);
  void show_cell_limit_note(const char* field);
  void take_baseline();
  std::string current_content() const;
  QString shown_sheet() const;
  void show_sheet_name(const QString& sheet);  // into the 유형 entry
  bool is_mock_row() const;
  QString option_type() const;

  bool refuse_busy();
  bool write_changes(const CellChanges& changes);
  void refresh_treeview();
  // The workbook file's state: what tells whether it changed since the table was read or written.
  struct FileStamp {
    std::string path;
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::optional<FileStamp> file_stamp();
  void select_table_row(int row);
  bool restore_selection(const std::string& passage_id);
  void choose_sheet(const QString& sheet);
  // Row moves from keys and buttons wait in queued_moves_ until the event loop comes round, so
  // presses that arrived meanwhile are applied with them as one move (one save, one snapshot).
  // Any other input to the window applies them first, so typing always lands in the row shown.
  void queue_row_move(RowMove move);
  void apply_queued_row_moves();
  void row_move(const QueuedRowMove& move);
  int table_row_count() const;
  RowTexts table_row_texts(int row) const;
  void type_move(TypeMove move);
  void take_focus_back();
  void store_window_size();
  void finish();

  // Actions and markup (question_editor_actions.cpp).
  void run_markup(MarkupKey key);
  void on_ctrl_shift_return();
  void start_action(ItemAction action);
  // The boxes at an action's press: the id, the texts of 지문, 문제, 정답, 해설 and memo, and how
  // long each box's undo history was.
  struct ActionStart {
    QString id;
    std::array<QString, 5> texts;
    std::array<int, 5> undo_steps{};
  };
  void finish_action(ItemAction action, const ActionOutcome& out, const ActionStart& start);

  MainFrame& frame_;
  RowTexts loaded_;
  int row_ = -1;
  std::string baseline_;
  // A menu was picked and no finished regeneration or "주의" Yes has answered it yet: save and
  // close asks "주의".
  bool 실모유형변경flag_ = false;
  // A menu was picked since the row was loaded: the saves build column A from the menus. Unlike
  // the flag above, a regeneration does not clear it, so the new type reaches column A.
  bool menus_picked_since_load_ = false;
  bool closing_ = false;
  bool limit_note_shown_ = false;  // the help line shows the cell-limit note instead of its help
  bool action_running_ = false;
  int action_row_token_ = 0;  // changes with every row load; a late result for another row is dropped
  int font_size_ = 12;
  QueuedRowMove queued_moves_;
  std::optional<FileStamp> table_stamp_;   // the workbook when the table last met it
  std::optional<WindowSize> stored_size_;  // what this window last wrote to window_size.json
  bool row_move_scheduled_ = false;
  std::vector<QPushButton*> row_move_buttons_;
  MarkupState markup_;

  QLineEdit* type_entry_ = nullptr;
  QLineEdit* id_entry_ = nullptr;
  QHBoxLayout* top_bar_ = nullptr;
  QComboBox* mock_type_menu_ = nullptr;
  QComboBox* mock_level_menu_ = nullptr;
  QPlainTextEdit* passage_ = nullptr;
  QPlainTextEdit* question_ = nullptr;
  QPlainTextEdit* answer_ = nullptr;
  QPlainTextEdit* explanation_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QLabel* help_label_ = nullptr;
  QPushButton* regenerate_button_ = nullptr;
  QPushButton* more_choices_button_ = nullptr;
  QPushButton* more_choices_button2_ = nullptr;
  QPushButton* reexplain_button_ = nullptr;
  QPushButton* option_button_ = nullptr;
  QPushButton* first_row_button_ = nullptr;
  QPushButton* last_row_button_ = nullptr;
};

}  // namespace kestrin::editor
