#pragma once
// The main frame's side of the make-questions window: the entry checks of "Make Questions", the
// window's state that outlives it (selection model, presets, collected_data), and the hooks the
// run and the option windows use.
//
// Wiring: MakeQuestions::install(frame) once after the main frame is built. It installs the
// opener "pre_open_question_checkbox" (the "Make Questions" button), loads the presets and sets
// `start_run` to hand the selection to the frame's run controller. The option windows are
// reached through the main frame's `openers` by their names (내용일치_option, ..., 동형문제_option,
// update_prompt, open_custom_options, open_voice_options, open_question_count_popup).
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "generation/selection/selection_model.hpp"

class QWidget;

namespace kestrin {

class MainFrame;
class MakeQuestionsWindow;

class MakeQuestions : public QObject {
  Q_OBJECT

 public:
  // Made once per main frame, as its child; installs the "Make Questions" opener.
  static MakeQuestions& install(MainFrame& frame);
  // The one installed on the frame, or nullptr.
  static MakeQuestions* of(const MainFrame& frame);

  MainFrame& frame() const { return frame_; }
  MakeQuestionsModel& model() { return model_; }
  const MakeQuestionsModel& model() const { return model_; }
  // The check-box presets, shared with the export window: the main frame's one store.
  CheckboxPresetStore& presets();
  MocktestPresetStore& 실모presets() { return mocktest_presets_; }
  // The last submission's record; the manual mock-test launch replaces entered_titles and
  // entered_types in it.
  CollectedData& collected_data() { return model_.collected_data; }

  // "Make Questions": the entry checks, then the window. The queue sheet (into the main table) and
  // its ids (for the boxes) are read off the UI thread. With a login and no window open, the
  // window shows at once, its boxes that fill from the queue empty and disabled, and no
  // submission taken, until both reads are in and the rows pass the row check; when they fail it,
  // the window closes and the row check's box says why. Otherwise the window opens (or the login
  // box shows) once the rows passed. opening() until then; boxes_filled() when the window's boxes
  // took the ids.
  void pre_open_question_checkbox();
  bool opening() const { return opening_; }
  // The rows of the main table: every row with an id has a passage and the reverse, ids unique.
  bool check_treeview_for_empty_cells();
  // The same check without its box: the box's text for the first failing row, nullopt when all pass.
  std::optional<QString> row_check_failure() const;
  // Builds, fills and shows the window (needs a saved workbook and a login).
  void open_question_checkbox();

  // The open window, or nullptr.
  MakeQuestionsWindow* popup() const;
  // Closes the window without storing anything (the manual mock-test launch).
  void close_window();

  // Ticks 커스텀_Normal / 음성파일_Normal, as the custom prompt and voice windows do on confirm.
  void set_custom_checkbox_state(bool state);
  void set_tts_checkbox_state(bool state);

  // The passage ids of the "문제출제" box for the marking option windows: trimmed, "" while the
  // placeholder shows or when the window is not open.
  QString 문제출제_passage_ids() const;

  // Calls the main frame's opener of that name, or logs that it is not there yet.
  void call_opener(const std::string& name);

  // ---- hooks --------------------------------------------------------------------------------
  // The run start, called on the UI thread after a valid submission stored its state files; the
  // window closes right after. install() points it at the run controller (set_selection, then
  // run_processing_threaded); unset, a log line says that runs are not there yet.
  std::function<void(const SubmittedSelection&)> start_run;
  // Sets the run's pass counter to 0 (the entry checks do it before opening).
  std::function<void()> reset_completion_count;

 signals:
  // The window's boxes took the queue's ids: the opening's read, or a "대기열 가져오기".
  void boxes_filled();

 private:
  explicit MakeQuestions(MainFrame& frame);
  friend class MakeQuestionsWindow;
  // The checks before a new window (a saved workbook, a login, no window open: it is raised);
  // false, with its box, when one fails.
  bool may_open_window();
  void show_window();
  // The halves of an opening (see pre_open_question_checkbox), each dropped once another opening
  // started: the queue sheet read into the table and checked; the window shown with its boxes
  // waiting, and the ids read for them; the boxes filled once both are in.
  void read_queue_rows(const std::string& file, std::uint64_t opening);
  void queue_rows_read(const std::string& file, std::uint64_t opening, bool overtaken);
  void show_waiting_window(const std::string& file, std::uint64_t opening);
  void fill_when_read(const std::string& file);
  void end_opening();
  bool opening_ = false;
  std::uint64_t openings_ = 0;       // counts the openings; a read of an older one is dropped
  bool window_came_ = false;         // this opening showed its window
  bool rows_checked_ = false;        // this opening's rows passed the row check
  std::optional<QueueIdsRead> ids_;  // this opening's ids, once read

  MainFrame& frame_;
  MocktestPresetStore mocktest_presets_;
  MakeQuestionsModel model_;
  QPointer<MakeQuestionsWindow> popup_;
};

}  // namespace kestrin
