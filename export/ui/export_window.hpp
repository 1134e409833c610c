#pragma once
// The export window "추출 유형 선택": the passage-id box on the left, the rows with their order
// buttons and level boxes on the right, and the band of presets and actions below. Every control
// hands its action to the window model (export/window_model.hpp) and redraws what it says.
#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "export/window_model.hpp"
#include "shell/ui/async_task.hpp"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kestrin::word_export {

class ExportSession;

class ExportQuestionsWindow : public QDialog {
  Q_OBJECT

 public:
  ExportQuestionsWindow(ExportSession& session, const std::vector<std::string>& sheetnames, QWidget* parent);

  ExportWindowModel& model() { return model_; }

  // ---- actions (each bound to its control) -------------------------------------------------
  // "대기열 가져오기", also at opening: the queue sheet is read off the UI thread, then its ids go
  // into the box. Meanwhile the box, "대기열 가져오기", "지우기" and the submission wait (fetching()),
  // and a second press starts nothing.
  void fetch_and_write_data_from_excel();
  // The queue's reader of every later fetch (tests: one that watches the window while it reads);
  // an empty one puts back read_queue_column.
  using QueueReader = std::function<std::optional<std::vector<std::string>>(const std::filesystem::path&)>;
  static void set_queue_reader(QueueReader reader);
  void delect_extract_window();            // "지우기"
  void reset_order();                      // "순서 초기화"
  void move_row(std::size_t index, int direction);
  void submit();          // "편집본 추출", Control-Return
  void on_popup_close();  // "취소", Escape, the close box
  // Closes without storing anything (after a finished export).
  void finish();
  // Shows the session's apply flag in "옵션 적용" (after the cover window's "선택").
  void show_apply_flag();

  // ---- controls, for tests ------------------------------------------------------------------
  QPlainTextEdit* passage_box() const { return box_; }
  bool shows_placeholder() const { return shows_placeholder_; }
  bool fetching() const { return fetch_.running(); }
  QCheckBox* tick_box(const std::string& key) const;
  QCheckBox* remember_box() const { return remember_; }
  QCheckBox* apply_box() const { return apply_; }
  QPushButton* button(const QString& text) const;
  QLineEdit* preset_name_entry() const { return preset_name_; }
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* row_preset_name_entry() const { return row_preset_name_; }
  QComboBox* row_preset_list() const { return row_preset_list_; }
  // The row names in the order drawn.
  std::vector<std::string> drawn_rows() const;

 signals:
  // A read of "대기열 가져오기" ended (the box holds its ids, or it was left as it was).
  void queue_fetched();

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* build_upper();
  QWidget* build_band();
  void redraw_checkboxes();
  void refresh_ticks();
  void refresh_preset_lists(const QString& shown_preset, const QString& shown_row_preset);
  void set_placeholder(bool on);
  std::string box_text() const;
  void show_fetching(bool on);

  ExportSession& session_;
  ExportWindowModel model_;
  QPlainTextEdit* box_ = nullptr;
  bool shows_placeholder_ = false;
  QCheckBox* remember_ = nullptr;
  QCheckBox* apply_ = nullptr;
  QWidget* rows_frame_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QGridLayout* rows_grid_ = nullptr;
  std::map<std::string, QCheckBox*> boxes_;
  std::vector<std::string> drawn_;
  QLineEdit* preset_name_ = nullptr;
  QComboBox* preset_list_ = nullptr;
  QLineEdit* row_preset_name_ = nullptr;
  QComboBox* row_preset_list_ = nullptr;
  QPushButton* fetch_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QPushButton* submit_button_ = nullptr;
  OneReadAtATime fetch_;
  bool finishing_ = false;
};

}  // namespace kestrin::word_export
