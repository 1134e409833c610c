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
#include <functional>
#include <optional>
#include <string>

#include "generation/selection/selection_model.hpp"

class QWidget;

namespace kestrin {

class MainFrame;
class MakeQuestionsWindow;

class MakeQuestions : public QObject {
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

  // "Make Questions": the entry checks, then the window. The queue sheet and its ids are read off
  // the UI thread: the window shows once both are in (opening() meanwhile).
  void pre_open_question_checkbox();
  bool opening() const { return opening_; }
  // The rows of the main table: every row with an id has a passage and the reverse, ids unique.
  bool check_treeview_for_empty_cells();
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

 private:
  explicit MakeQuestions(MainFrame& frame);
  friend class MakeQuestionsWindow;
  // The checks before a new window (a saved workbook, a login, no window open: it is raised);
  // false, with its box, when one fails.
  bool may_open_window();
  void show_window();
  // Reads the queue's ids off the UI thread, then fills the model and shows the window.
  void open_window_in_background(const std::string& file);
  bool opening_ = false;

  MainFrame& frame_;
  MocktestPresetStore mocktest_presets_;
  MakeQuestionsModel model_;
  QPointer<MakeQuestionsWindow> popup_;
};

}  // namespace kestrin
