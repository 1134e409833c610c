#pragma once
// Starting, stopping and ending a generation run: the flags, the keep-awake request, STOP, the
// progress bar and the two passes on worker threads. Worker threads never touch a widget: every
// update is posted to the UI thread.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "generation/audio/passage_audio.hpp"
#include "generation/core/generation_options.hpp"
#include "generation/run/first_pass_steps.hpp"
#include "generation/run/generation_pass.hpp"
#include "generation/selection/manual_marks.hpp"
#include "platform/keep_awake.hpp"
#include "shell/ui/run_service.hpp"

class QDialog;

namespace kestrin {

class MainFrame;

class RunController : public RunService {
  Q_OBJECT
 public:
  explicit RunController(MainFrame& frame);
  ~RunController() override;
  // The one installed on the frame (install_generation), or nullptr.
  static RunController* of(const MainFrame& frame);

  // The selection of the next run (collected_data and the window's ticks).
  void set_selection(RunSelection selection) { selection_ = std::move(selection); }
  const RunSelection& selection() const { return selection_; }
  // The manual marks (manual_edited_texts), filled by the option windows; read live by the run.
  ManualMarks& manual_edited_texts() { return kestrin::manual_edited_texts(); }

  // Starts a run over the current selection. False when nothing started (no workbook).
  bool run_processing_threaded(bool 수동flag = false);
  void abort_processing() override;
  // The manual mock-test launch: the composer's passage ids and type-level keys, row by row.
  bool run_manual_mocktest(std::vector<std::string> titles, std::vector<std::string> types);
  // Answers the existing-audio-file question instead of the dialog (tests).
  ExistingFileAsker ask_existing_override;
  // Called with the existing-audio-file dialog once it shows (tests answer it from here).
  std::function<void(QDialog*)> on_existing_file_dialog;
  bool running() const override { return running_; }
  int completion_count() const { return completion_count_; }
  // Waits, bounded, for the pass in progress to finish its item and save (program exit).
  void shutdown(std::chrono::milliseconds limit) override;

  // What a pass uses to make one item; tests replace it. Default: the backend client.
  std::function<std::optional<std::string>(const GenerationRequest&)> fetch_override;
  // Called on the UI thread when the run has ended (normal or error end).
  std::function<void()> on_run_finished;
  // The audio step of each pass (tests); unset: passage audio through the speech service.
  std::function<void(xlsx::Workbook&, const std::vector<std::string>&)> audio_step;

 private:
  struct PassSnapshot;
  void start_pass(int pass_counter);
  void pass_thread(PassSnapshot snapshot);
  void post(std::function<void()> task);
  // fetch_override, sent with the model selected when the item goes out.
  std::function<std::optional<std::string>(const GenerationRequest&)> selected_model_fetch() const;
  // load_last_copy_question for a 동형문제 item (worker thread): reads the file again, posts the
  // loader's notice when nothing was read, and gives the sample held since the program started.
  std::optional<std::string> load_sample(const std::filesystem::path& app_data_dir);
  std::function<void(xlsx::Workbook&, const std::vector<std::string>&)> default_audio_step(const PassSnapshot& snap,
                                                                                           const PassHooks& hooks);
  MockTestStep mocktest_step_for(const PassSnapshot& snap, std::shared_ptr<BackendClient> client,
                                 const PassHooks& hooks);
  ExistingFileAnswer ask_existing_file(const std::string& file_name);
  std::optional<std::filesystem::path> ask_rescue_path(const std::filesystem::path& lost, const std::string& why);
  std::function<MockTestOutcome(HeldWorkbook&)> default_mocktest_step(const PassSnapshot& snap,
                                                                      std::shared_ptr<BackendClient> client,
                                                                      const PassHooks& hooks);
  void finalize_processing();
  // The error end (its line has been logged): posted to the UI thread.
  void handle_exception();
  void stop_processing();

  MainFrame& frame_;
  RunSelection selection_;
  ManualMarks::RunStamp marks_stamp_ = 0;  // the state of the marks when the run started
  std::unique_ptr<KeepAwake> caffeinate_process_;
  CopyQuestionSample copy_sample_;  // 로딩된동형문제샘플
  // Every item the run's passes saved so far; the worker of each pass appends its own (the passes
  // follow one another).
  std::vector<SavedItem> run_saved_;
  std::string run_workbook_;        // the workbook and login the run started with
  std::string run_token_;
  std::atomic<bool> running_{false};
  std::atomic<int> completion_count_{0};
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool worker_busy_ = false;
  bool manual_run_ = false;
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> manual_mocktest_;
};

}  // namespace kestrin
