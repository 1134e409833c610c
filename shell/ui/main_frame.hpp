#pragma once
// The main frame: left panel, main table, path line, menu bar and key bindings. It owns the open
// question workbook and is the one way other windows reach it.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "shell/core/checkbox_presets.hpp"
#include "shell/core/workbook_document.hpp"
#include "shell/ui/copy_manager.hpp"
#include "shell/ui/undo_manager.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/openers.hpp"
#include "shell/ui/question_row_model.hpp"
#include "shell/ui/run_service.hpp"
#include "shell/ui/text_handler.hpp"
#include "shell/ui/tooltips.hpp"

namespace kestrin {

class MainApp;

class MainFrame : public QWidget {
  Q_OBJECT
 public:
  explicit MainFrame(MainApp* root);
  ~MainFrame() override;

  // --- login ---------------------------------------------------------------------------
  void set_username(const QString& username);
  const QString& username() const { return username_; }
  void perform_logout();
  void logout() { perform_logout(); }
  void on_program_exit();

  // --- the document: the operations other windows use ---------------------------------
  void load_excel_into_treeview(const QString& excel_file, const QString& sheet_name);
  // Shows `rows` as `sheet_name` of `excel_file` now holds them, as a writer that just wrote the
  // sheet knows them, without reading the file again: the table then stands as after
  // load_excel_into_treeview.
  void show_stored_rows(const QString& excel_file, const QString& sheet_name, WholeRows rows);
  // The same when the sheet holds the table's rows but for row `row` (0-based, a row of the table),
  // which it now holds as `stored`. False, changing nothing, when the table does not hold that
  // sheet of that file.
  bool show_stored_row(const QString& excel_file, const QString& sheet_name, int row, WholeRow stored);
  // The same when the sheet held the table's rows until a write of `cells` alone (rows and
  // columns from 1, each cell as written): the table changes just those cells of its rows.
  bool show_stored_cells(const QString& excel_file, const QString& sheet_name, std::vector<xlsx::CellWrite> cells);
  // How a load whose read ran off the UI thread ended. Overtaken: another load came first, and its
  // rows stand.
  enum class BackgroundLoad { Shown, Failed, Overtaken };
  // The same load with the read on a worker thread: the table keeps its rows when they are of
  // that sheet (else it empties at once) and holds nothing a save may write back until the read
  // is done; then the rows show (a failure is logged as the load logs it) and `then` runs, on the
  // UI thread.
  void load_sheet_in_background(const QString& excel_file, const QString& sheet_name,
                                std::function<void(BackgroundLoad)> then = {});
  // Whether a load's read is running off the UI thread (tests and benchmarks wait for it).
  bool table_load_pending() const { return loads_in_background_ > 0; }
  // Writes the table into the sheet it was loaded from. False (logged in red, and an error box
  // unless `quiet`) when nothing could be written. The write goes only over the rows the table
  // last read from that sheet or wrote into it: when another program changed the sheet since (or
  // renamed or removed it), nothing is written, the log line and the box (unless `quiet`) say so,
  // and the table shows the file as it is now (reload_shown_sheet); last_save_changed_elsewhere()
  // then tells the caller not to put its rows back.
  bool save_treeview_to_excel(const QString& excel_file, const QString& sheet_name, bool quiet = false);
  bool last_save_changed_elsewhere() const { return last_save_changed_elsewhere_; }
  // Shows the file as it is now: the shown sheet read again, with the drop-down's list; when the
  // sheet is not in the file any more, the first sheet. The one way every writer that found the
  // file changed by another program (a refused table write, a run's stop, undo's and Edit Cell's
  // refusals) brings the table back to the file, so the next try works on what the file holds.
  void reload_shown_sheet();
  void update_run_button_state();
  void add_to_recent_files(const QString& file_path);
  void load_file_from_server(const QString& file_path);
  void update_sheet_selector(const QString& excel_file, std::function<void()> callback = {});
  void update_sheet_selector_realtime(const QString& excel_file, const QString& sheet_name);
  void new_새파일저장묻기();
  std::pair<QString, QString> get_most_recent_folder_and_file() const;
  void set_most_recent_folder_and_file(const QString& folder_path, const QString& file_name);
  QString get_sheetname() const;
  // Another writer than the table's own recorded edits (a run's item, a workbook tool, an import)
  // changed `sheet` of the workbook file: undo and redo forget that sheet's states, so they never
  // write an older state over the change. The states of other sheets stay. (Undo also reads the
  // sheet back before it writes, so a writer that does not call this is harmless; the call keeps
  // the stacks short.)
  void sheet_written_externally(const QString& excel_file, const QString& sheet);
  // The same for every sheet of the workbook file but those named in `untouched`.
  void workbook_written_externally(const QString& excel_file, const QStringList& untouched = {});
  // A run saved an item into `sheet`: its undo states go (as above, told as the run's), and when
  // the table shows that sheet of that file, the table reads it again, off the UI thread (see
  // reread_written_sheet). A run's item in another sheet leaves the table as it is.
  void run_wrote_sheet(const QString& excel_file, const QString& sheet);

  // --- main-window operations ----------------------------------------------------------
  void newfile_clicked();
  void load_file(const QString& file_path = {});
  void load_questions();
  // "Export Questions": drops the empty sheets (the queue sheet stays) and saves, except while a
  // run holds the workbook, then calls the export opener (which checks the queue sheet and login).
  void open_extract_checkbox();
  void button_1_clicked();
  void on_sheet_select(const QString& selected_value);
  void select_previous_item_in_sheet_selector();
  void select_next_item_in_sheet_selector();
  void select_first_item_in_sheet_selector();
  void select_last_item_in_sheet_selector();
  void open_backupfile_folder();
  void open_notice_window();
  void help_menu_window();
  void open_folder(const QString& excel_file);
  void clear_recent_files();
  void update_recent_files_menu();
  // Refuses with the "Error" box while a run holds the workbook; true when refused.
  bool refuse_while_processing(const QString& message);
  // The shared refusal text of every workbook writer outside a run.
  static QString busy_message();

  // --- table -----------------------------------------------------------------------------
  MultiDragDropTreeview* treeview() const { return treeview_; }
  // Columns A-E of the table's rows.
  QuestionRows table_rows() const;
  // Sets the table's A-E texts. A row whose texts are those of a row the table holds keeps that
  // whole row (also when it moved); an edited row keeps its cells beyond E (see merge_question_texts).
  void set_table_rows(const QuestionRows& rows);
  // The table's rows whole: every cell, with its kind, beyond column E too.
  const WholeRows& whole_rows() const { return row_model_->rows(); }
  void set_whole_rows(WholeRows rows);
  // Rows the table deleted or inserted (remove_table_rows, insert_table_rows): the next save of the
  // table takes them along, so the formulas of the other sheets and the defined names follow them.
  // A reload of the table forgets them.
  void note_row_changes(const std::vector<xlsx::RowChange>& changes);
  // Features the next save puts back after its row changes (undo of a row change, see RowStep).
  void note_row_put_back(xlsx::RowFeatures features);
  // The next save puts back rows of an undo or redo state: rows whose cells the file stores in
  // another form than the state's (a shared formula written out, a blank cell's format) are
  // written too, so the sheet comes back as it was stored.
  void note_restoring() { pending_restore_ = true; }
  // The rows the last save of the table deleted or inserted, with the features the opposite
  // changes would not give back; empty after a save without row changes.
  const RowStep& last_row_step() const { return last_row_step_; }
  QuestionRowModel* row_model() const { return row_model_; }
  void on_treeview_change();
  void insert_blank_rows(int count);
  // Whether the table holds rows of a sheet (or the scratch rows of a new document) that a save may write.
  bool table_loaded() const { return source_.valid; }
  QString loaded_sheet() const { return QString::fromStdString(source_.sheet); }

  // --- row editing (every change: snapshot, change, stripes, save) ------------------------
  void move_row_up();
  void move_row_down();
  void insert_row_above();
  void insert_row_below();
  void delete_row();
  void copy_row();
  void cut_row();
  void paste_row();
  void sort_ascend();
  void sort_descend();
  void sort_data(bool descending);
  void add_new_row();
  void on_header_click(int column);
  void on_backspace_key();
  void clear_column();
  void shift_select_up();
  void shift_select_down();
  // A modal confirmation "알림": true confirmed, false cancelled, nullopt closed otherwise.
  std::optional<bool> warning_window(const QString& notice_message, const QString& ok_button_name);
  // Test hook for the warning window's answer.
  std::function<std::optional<bool>(const QString&)> answer_warning_window;

  std::vector<int> selected_rows() const;
  void select_rows(const std::vector<int>& rows, int current);
  int current_row() const;
  // Writes a change of the table made after `undo_manager().save_state()`. When the write fails
  // the table goes back to `before` and the snapshot is dropped, so table and file agree.
  bool commit_table_change(const QuestionRows& before);
  bool commit_table_change(const WholeRows& before);
  // Refuses table edits while a run holds the workbook; true when refused.
  bool refuse_edit_while_processing();
  UndoManager& undo_manager() { return undo_manager_; }
  // The run of question generation, installed by generation; null until then.
  RunService* run_service() const { return run_service_; }
  void set_run_service(RunService* service);
  CopyManager& copy_manager() { return *copy_manager_; }
  const QString& last_clicked_header() const { return last_clicked_header_; }
  // The table's rows (just set) are those of `sheet`. `held`: the rows that sheet holds in the file
  // now, when the caller knows them (undo, which has just looked); otherwise they are known only
  // when the table's rows were read from that very sheet.
  void show_loaded_sheet(const QString& sheet, std::optional<WholeRows> held = std::nullopt);

  // --- widgets other Parts reach ---------------------------------------------------------
  QComboBox* sheet_selector() const { return sheet_selector_; }
  QPlainTextEdit* monitoring_window() const { return monitoring_window_; }
  QProgressBar* progressbar() const { return progressbar_; }
  QPushButton* abort_button() const { return abort_button_; }
  QPushButton* 출제유형_button() const { return 출제유형_button_; }
  QPushButton* 추출유형_button() const { return 추출유형_button_; }
  QLabel* filepath_label() const { return filepath_label_; }
  QMenu* recent_files_menu() const { return recent_files_menu_; }
  const std::vector<std::string>& recent_files() const { return recent_files_; }
  bool tooltip_enabled() const { return tooltip_enabled_var_; }
  void set_tooltip_enabled(bool enabled);
  QString default_font;
  int default_font_size = 15;
  // selected_ai and selected_voice live in app_state() (read and written under its lock).
  QString os_name;

  // The check-box presets shared by the make-questions and export windows, read once at start.
  CheckboxPresetStore& checkbox_presets() { return checkbox_presets_; }

  // The windows of the other subsystems, installed from app/ (see openers.hpp).
  OpenerRegistry openers;
  // Called at logout, after the token is dropped (e.g. generation forgets the speech key).
  std::vector<std::function<void()>> logout_hooks;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TableSource {
    std::string path;   // workbook the rows came from ("" for a new document's scratch rows)
    std::string sheet;  // sheet they came from
    bool valid = false;
    // The rows as last read from or written to that sheet; none when not known (a restored undo
    // state). A save of rows equal to these writes nothing.
    std::optional<WholeRows> stored;
  };

  void add_basic_elements();
  void build_menu_bar();
  void setup_key_bindings();
  void set_path_line(const std::optional<QString>& path);
  void set_sheet_list(const std::vector<std::string>& names, const QString& shown);
  // Puts `rows` in the table; gives back the rows it showed.
  WholeRows show_rows(WholeRows rows);
  void move_in_sheet_selector(int how);
  void move_selected_rows(int step);
  void insert_blank_row(int offset);  // -1 previous, +1 next, -2 first, +2 last
  void on_treeview_motion(const QPoint& pos);
  void open_with_fallback(const QString& file_path, bool from_server);
  // Empties both undo stacks (an open or a new document); when they held states, `why` goes to the log box.
  void forget_undo_states(const char* why);
  // After an open: the warning box (and a red log line) when the file's edits cannot be saved.
  void warn_if_unsaveable(const DocResult& opened, const std::string& path);
  void load_recent_file();
  // Reads the shown sheet of the open file again in the background (load_sheet_in_background).
  // One read at a time: a request during a read reads once more after it.
  void reread_written_sheet();
  // The two halves of a load: the table given up (the rows emptied unless `keep_rows`), false
  // when there is nothing to read; then the rows read (or the failure) shown.
  bool begin_table_load(const QString& excel_file, const QString& sheet_name, bool keep_rows);
  void show_read_sheet(const std::string& excel_file, const std::string& sheet_name, const DocResult& r,
                       WholeRows rows);
  void run_opener(const char* name);
  // The digest of the rows the table last read from `sheet` of `excel_file` or wrote into it;
  // nullopt when the table does not hold them.
  std::optional<std::uint64_t> table_held(const std::string& excel_file, const std::string& sheet) const;
  // A write refused because another program changed the sheet: the line, the box (unless `quiet`),
  // and the table shown as the file holds it.
  void refuse_for_change_elsewhere(const std::string& why, bool quiet);
  std::filesystem::path data_file(const char* name) const;

  MainApp* root_;
  QString username_;
  TableSource source_;
  // Counts the loads that set source_ (a reload in the background shows its rows only when none
  // came after it started).
  std::uint64_t table_loads_ = 0;
  int loads_in_background_ = 0;
  bool reload_pending_ = false;
  bool reload_again_ = false;
  std::vector<xlsx::RowChange> pending_row_changes_;  // see note_row_changes
  xlsx::RowFeatures pending_put_back_;                // see note_row_put_back
  bool pending_restore_ = false;                      // see note_restoring
  RowStep last_row_step_;
  bool last_save_changed_elsewhere_ = false;  // see save_treeview_to_excel
  QString previous_sheet_selection_ = QStringLiteral("대기열");
  std::vector<std::string> recent_files_;
  bool tooltip_enabled_var_ = true;
  int header_clicked_column_ = -1;  // the column of the last heading click (clear_column empties it)

  QWidget* left_frame_ = nullptr;
  QPushButton* newfile_button_ = nullptr;
  QPushButton* open_button_ = nullptr;
  QPushButton* load_button_ = nullptr;
  QPushButton* editor_button_ = nullptr;
  QPushButton* 출제유형_button_ = nullptr;
  QPushButton* 추출유형_button_ = nullptr;
  QComboBox* sheet_selector_ = nullptr;
  QPlainTextEdit* monitoring_window_ = nullptr;
  QProgressBar* progressbar_ = nullptr;
  QPushButton* abort_button_ = nullptr;
  MultiDragDropTreeview* treeview_ = nullptr;
  QuestionRowModel* row_model_ = nullptr;
  QMenu* context_menu_ = nullptr;
  QMenu* empty_area_menu_ = nullptr;
  QLabel* filepath_label_ = nullptr;
  QMenu* recent_files_menu_ = nullptr;
  std::unique_ptr<TextHandler> text_handler_;
  std::unique_ptr<ToolTip> tooltip_;
  std::vector<ToolTip유형설명*> panel_tooltips_;
  UndoManager undo_manager_{*this};
  std::unique_ptr<CopyManager> copy_manager_;
  QString last_clicked_header_;
  WholeRows drag_before_;
  QPointer<RunService> run_service_;
  CheckboxPresetStore checkbox_presets_;
};

}  // namespace kestrin
