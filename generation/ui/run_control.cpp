#include "generation/ui/run_control.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>

#include "generation/audio/passage_audio.hpp"
#include "generation/core/generation_options.hpp"
#include "generation/run/first_pass_steps.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

// Everything a pass needs, copied at its start so that a logout or a changed option during the
// run does not change what the running pass sends.
struct RunController::PassSnapshot {
  PassInput input;
  RequestContext context;
  std::string base_url;
  std::filesystem::path app_data_dir;
  std::string voice;
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> manual_mocktest;
};

RunController::RunController(MainFrame& frame) : RunService(&frame), frame_(frame) {}

RunController* RunController::of(const MainFrame& frame) { return dynamic_cast<RunController*>(frame.run_service()); }

RunController::~RunController() { shutdown(std::chrono::milliseconds(5000)); }

void RunController::post(std::function<void()> task) { post_to_ui(this, std::move(task)); }

std::function<std::optional<std::string>(const GenerationRequest&)> RunController::selected_model_fetch() const {
  return [fetch = fetch_override](GenerationRequest request) {
    request.ai = ai_model_id(app_state().selected_ai());
    return fetch(request);
  };
}

bool RunController::run_processing_threaded(bool 수동flag) {
  const auto workbook = app_state().excel_file();
  if (!workbook) {
    show_error(&frame_, QStringLiteral("Error"), QStringLiteral("No file selected."));
    return false;
  }
  if (running_) return false;
  app_state().abort_flag = false;
  app_state().processing_flag = true;
  running_ = true;
  // Both passes work on the workbook and under the login the run started with: a logout, a new
  // login or another file during the run changes neither.
  run_workbook_ = *workbook;
  run_token_ = app_state().user_token().value_or("");
  const QString sheet = frame_.get_sheetname();
  caffeinate_process_ = prevent_sleep();
  emit runStarted();
  emit stopAvailableChanged(true);
  frame_.save_treeview_to_excel(QString::fromStdString(*workbook), sheet, /*quiet=*/true);
  emit busyChanged(true);
  manual_run_ = 수동flag;
  if (!수동flag) manual_mocktest_.reset();
  completion_count_ = 0;
  run_saved_.clear();
  marks_stamp_ = manual_edited_texts().begin_run();
  start_pass(0);
  return true;
}

bool RunController::run_manual_mocktest(std::vector<std::string> titles, std::vector<std::string> types) {
  manual_mocktest_ = std::make_pair(std::move(titles), std::move(types));
  return run_processing_threaded(true);
}

void RunController::start_pass(int pass_counter) {
  PassSnapshot snap;
  snap.input.workbook = run_workbook_;
  snap.input.selection = selection_;
  snap.input.pass_counter = pass_counter;
  snap.input.manual_marks = &manual_edited_texts();
  snap.app_data_dir = app_env().app_data_dir;
  snap.input.custom_prompt = load_custom_prompt(snap.app_data_dir);
  snap.input.ai = ai_model_id(app_state().selected_ai());
  snap.input.tagger = app_env().nlp.get();
  snap.input.load_sample = [this, dir = snap.app_data_dir] { return load_sample(dir); };
  snap.context.username = frame_.username().toStdString();
  snap.voice = app_state().selected_voice();
  if (manual_run_) snap.manual_mocktest = manual_mocktest_;
  snap.context.token = run_token_;
  snap.context.inside_run = true;
  snap.base_url = app_env().settings.base_url;
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mutex_);
    worker_busy_ = true;
  }
  worker_ = std::thread(&RunController::pass_thread, this, std::move(snap));
}

std::optional<std::string> RunController::load_sample(const std::filesystem::path& app_data_dir) {
  const CopyQuestionLoad load = copy_sample_.load_last_copy_question(app_data_dir);
  if (load.status != CopyQuestionLoad::Status::Loaded) {
    QPointer<MainFrame> frame(&frame_);
    const bool failed = load.status == CopyQuestionLoad::Status::Failed;
    post([frame, failed, title = load.message_title(), text = load.message_text()] {
      if (!frame) return;
      if (failed)
        show_error(frame, q(title), q(text));
      else
        show_info(frame, q(title), q(text));
    });
  }
  return copy_sample_.current();
}

std::function<void(xlsx::Workbook&, const std::vector<std::string>&)> RunController::default_audio_step(
    const PassSnapshot& snap, const PassHooks& hooks) {
  const std::optional<std::string> folder = snap.input.selection.tts_folder;
  const SpeechContext speech{snap.context.token, snap.voice};
  ExistingFileAsker ask_existing = ask_existing_override ? ask_existing_override : [this](const std::string& name) {
    return ask_existing_file(name);
  };
  const bool first_pass = snap.input.pass_counter == 0;
  return [folder, speech, ask_existing, first_pass](xlsx::Workbook& wb, const std::vector<std::string>& ids) {
    if (!folder) return;
    PassageAudioMaker maker(SpeechServiceConfig::from_settings());
    AudioStep step;
    step.folder = *folder;
    step.speech = speech;
    step.first_pass = first_pass;
    std::vector<std::vector<std::string>> queue;
    if (auto st = wb.read_sheet_text(kQueueSheetName, queue, 2); st.code == xlsx::ErrorCode::Cancelled) return;  // STOP
    step.find_passage = [queue](const std::string& id) { return find_passage_in_rows(queue, id, 1); };
    step.ask_existing = ask_existing;
    process_tts_sheet(maker, step, ids);  // each failure is logged and the step goes on
  };
}

// "파일 이름 중복": asked on the UI thread; the worker waits for the answer.
ExistingFileAnswer RunController::ask_existing_file(const std::string& file_name) {
  ExistingFileAnswer answer;
  QMetaObject::invokeMethod(
      this,
      [this, &answer, file_name] {
        QDialog dialog(&frame_);
        dialog.setWindowTitle(QStringLiteral("파일 이름 중복"));
        dialog.setFixedSize(500, 170);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("\n파일명 '%1'이 이미 존재합니다.\n어떻게 하시겠습니까?")
                                         .arg(QString::fromStdString(file_name)),
                                     &dialog));
        auto* row = new QHBoxLayout;
        const std::pair<const char*, ExistingFileChoice> choices[] = {
            {"덮어쓰기", ExistingFileChoice::Overwrite},
            {"다른 이름으로 저장", ExistingFileChoice::NewName},
            {"건너뛰기", ExistingFileChoice::Skip}};
        for (const auto& [label, choice] : choices) {
          auto* b = new QPushButton(QString::fromUtf8(label), &dialog);
          connect(b, &QPushButton::clicked, &dialog, [&answer, &dialog, choice = choice] {
            answer.choice = choice;
            dialog.accept();
          });
          row->addWidget(b);
        }
        layout->addLayout(row);
        auto* all = new QCheckBox(QStringLiteral("전체 적용"), &dialog);
        layout->addWidget(all);
        // The question does not take the input grab: the main window stays usable meanwhile.
        dialog.setWindowModality(Qt::NonModal);
        QEventLoop wait;
        connect(&dialog, &QDialog::finished, &wait, &QEventLoop::quit);
        dialog.show();
        if (on_existing_file_dialog) on_existing_file_dialog(&dialog);
        if (dialog.isVisible()) wait.exec();
        answer.apply_to_all = all->isChecked();
      },
      Qt::BlockingQueuedConnection);
  return answer;
}

// The file a run's workbook goes to when its own file is gone and none beside it could be made:
// asked on the UI thread, the worker waits for the answer.
std::optional<std::filesystem::path> RunController::ask_rescue_path(const std::filesystem::path& lost,
                                                                   const std::string& why) {
  std::optional<std::filesystem::path> chosen;
  QMetaObject::invokeMethod(
      this,
      [this, &chosen, lost, why] {
        show_error(&frame_, QStringLiteral("Error"),
                   QStringLiteral("출제 중에 '%1' 파일이 지워지거나 옮겨졌고, 그 옆에 새 파일을 만들지 못했습니다: %2\n"
                                  "지금까지 출제한 문항을 저장할 새 파일을 고르세요.")
                       .arg(q(lost.string()), q(why)));
        QString path = FileDialog::get_save_file_name(&frame_, QStringLiteral("출제한 문항을 저장할 새 파일"), QString(),
                                                      QStringLiteral("Excel files (*.xlsx)"));
        if (path.isEmpty()) return;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
        chosen = std::filesystem::path(path.toStdString());
      },
      Qt::BlockingQueuedConnection);
  return chosen;
}

std::function<MockTestOutcome(HeldWorkbook&)> RunController::default_mocktest_step(
    const PassSnapshot& snap, std::shared_ptr<BackendClient> client, const PassHooks& hooks) {
  MockTestStep step = mocktest_step_for(snap, std::move(client), hooks);
  return [step](HeldWorkbook& wb) { return process_excel_실모(wb, step); };
}

MockTestStep RunController::mocktest_step_for(const PassSnapshot& snap, std::shared_ptr<BackendClient> client,
                                              const PassHooks& hooks) {
  MockTestStep step;
  step.automatic = snap.input.selection.mocktest;
  step.manual_marks = snap.input.manual_marks;
  step.tagger = snap.input.tagger;
  step.seed = snap.input.random_seed;
  if (fetch_override) {
    step.fetch = [fetch = selected_model_fetch(), prompt = snap.input.custom_prompt](
                     const std::string& key, const std::string& id, const std::string& passage) {
      return fetch(GenerationRequest{key, id, passage, prompt, ""});
    };
  } else {
    step.fetch = [client, context = snap.context, prompt = snap.input.custom_prompt, ai = snap.input.ai](
                     const std::string& key, const std::string& id, const std::string& passage) {
      GenerationRequest request{key, id, passage, prompt, ai};
      return client->fetch_result(context, request).text;
    };
  }
  step.load_sample = snap.input.load_sample;
  step.stop_requested = hooks.stop_requested;
  step.set_work_stopped = [] { app_state().작업중단flag = true; };
  QPointer<MainFrame> frame(&frame_);
  step.show_error_box = [this, frame](const std::string& text) {
    post([frame, text] {
      if (frame) show_error(frame, QStringLiteral("Error"), QString::fromStdString(text));
    });
  };
  step.on_sheet_created = hooks.on_sheet_created;
  step.on_item_saved = hooks.on_item_saved;
  return step;
}

void RunController::pass_thread(PassSnapshot snap) {
  app_state().작업중단flag = false;
  BackendClientConfig config;
  config.base_url = snap.base_url;
  config.app_data_dir = snap.app_data_dir;
  // Every attempt sends the model selected at that moment.
  config.selected_ai = [] { return app_state().selected_ai(); };
  auto client = std::make_shared<BackendClient>(config);
  if (fetch_override) {
    snap.input.fetch = selected_model_fetch();
  } else {
    snap.input.fetch = [client, context = snap.context](const GenerationRequest& request) {
      return client->fetch_and_retry_result(context, request).text;
    };
  }
  PassHooks hooks;
  hooks.stop_requested = [] { return app_state().abort_flag.load(); };
  const QString workbook = QString::fromStdString(snap.input.workbook.string());
  QPointer<MainFrame> frame(&frame_);
  hooks.on_sheet_created = [this, frame, workbook] {
    post([frame, workbook] {
      if (!frame) return;
      // The list grows; the shown sheet and the table stay as they are.
      frame->update_sheet_selector_realtime(workbook, frame->get_sheetname());
    });
  };
  // The shell follows the signal: it forgets that sheet's undo states and, when the table shows
  // it, reads it again off the UI thread.
  hooks.on_item_saved = [this, workbook](const std::string& sheet) {
    post([this, workbook, written = QString::fromStdString(sheet)] { emit sheetWritten(workbook, written); });
  };
  hooks.ask_rescue_path = [this](const std::filesystem::path& lost, const std::string& why) {
    return ask_rescue_path(lost, why);
  };
  hooks.audio_step = audio_step ? audio_step : default_audio_step(snap, hooks);
  if (snap.input.pass_counter == 0) hooks.mocktest_step = default_mocktest_step(snap, client, hooks);
  PassOutcome outcome;
  if (snap.manual_mocktest) {
    // A composed mock test: the mock test alone, no keys and no second pass.
    xlsx::Workbook wb;
    HeldWorkbook held(wb);
    held.set_rescue_asker(hooks.ask_rescue_path);
    wb.set_cancel_check(hooks.stop_requested);
    MockTestStep step = mocktest_step_for(snap, client, hooks);
    step.manual = snap.manual_mocktest;
    if (DocResult r = held.open(snap.input.workbook); !r) {
      step.show_error_box("An error occurred: " + r.error);
      outcome.failed = true;
      outcome.error = r.error;
    } else {
      const MockTestOutcome mock = process_excel_실모(held, step);
      outcome.saved = mock.saved;
      outcome.rescued = held.rescued();
      if (mock.failed()) {
        // The error box has been shown (or the file was changed elsewhere: its line alone); the
        // run ends through its error end, without "작업 완료".
        outcome.failed = true;
        outcome.changed_elsewhere = mock.changed_elsewhere;
        outcome.file_gone = mock.file_gone;
        outcome.error = mock.error;
      } else {
        app_logger().info("\n★★★작업 완료★★★");
        post([this] {
          manual_edited_texts().end_run(marks_stamp_);
          finalize_processing();
        });
        std::lock_guard lock(mutex_);
        worker_busy_ = false;
        finished_cv_.notify_all();
        return;
      }
    }
  } else {
    outcome = process_excel_pass(snap.input, hooks);
  }

  const int pass = snap.input.pass_counter;
  run_saved_.insert(run_saved_.end(), outcome.saved.begin(), outcome.saved.end());
  auto done = [this] {
    std::lock_guard lock(mutex_);
    worker_busy_ = false;
    finished_cv_.notify_all();
  };
  // Each end posts its task before it reports the worker done, so a bounded shutdown that saw the
  // worker done never races a post from it.
  if (outcome.failed) {
    // A file changed elsewhere is no fault of the program's: its own line, without the request to
    // send the error to the administrator.
    if (outcome.changed_elsewhere) {
      // What the file holds of the run's items is read back, not assumed.
      app_logger().error(outcome.file_gone ? changed_elsewhere_line(outcome.error, true)
                                           : changed_elsewhere_line(outcome.error, snap.input.workbook, run_saved_));
      // The table shows the file as the other program left it, so the next edit works on that (a
      // file that is gone has nothing to show).
      if (!outcome.file_gone) post([this, workbook] { emit changedElsewhere(workbook); });
    } else {
      app_logger().error("Error: " + outcome.error + " - 관리자에게 에러 내용과 엑셀파일을 보내주세요)");
    }
    handle_exception();
    // The file the work went to, once the run has ended: it becomes the open workbook.
    if (outcome.rescued)
      post([this, workbook, rescued = QString::fromStdString(outcome.rescued->string())] {
        emit workbookRescued(workbook, rescued);
      });
    done();
    return;
  }
  if (app_state().작업중단flag) {
    post([this] { finalize_processing(); });
    done();
    return;
  }
  completion_count_ = pass + 1;
  if (pass == 0 && !app_state().abort_flag) {
    post([this] { start_pass(1); });
    done();
    return;
  }
  if (app_state().abort_flag)
    app_logger().info("작업이 중단되었습니다. (STOP)");
  else
    app_logger().info("\n★★★작업 완료★★★");
  post([this, whole_run = pass == 1] {
    // The marks served both passes; they go once the whole run has ended.
    // Marks made while the run went on stay for the next run.
    if (whole_run) manual_edited_texts().end_run(marks_stamp_);
    finalize_processing();
  });
  done();
}

void RunController::stop_processing() { emit busyChanged(false); }

void RunController::finalize_processing() {
  if (worker_.joinable()) worker_.join();
  allow_sleep(caffeinate_process_);
  stop_processing();
  emit stopAvailableChanged(false);
  app_state().abort_flag = false;
  app_state().processing_flag = false;
  running_ = false;
  emit runFinished(true);
  if (on_run_finished) on_run_finished();
}

void RunController::handle_exception() {
  post([this] {
    if (worker_.joinable()) worker_.join();
    app_state().processing_flag = false;
    running_ = false;
    // The run buttons follow runFinished (update_run_button_state): STOP goes off.
    emit stopAvailableChanged(false);
    emit runFinished(false);
    stop_processing();
    allow_sleep(caffeinate_process_);
    app_state().abort_flag = false;
    if (on_run_finished) on_run_finished();
  });
}

void RunController::abort_processing() {
  if (!app_state().abort_flag && !app_state().processing_flag) return;
  app_state().abort_flag = true;
  emit stopAvailableChanged(false);
  app_logger().info("작업 중단중...");
  allow_sleep(caffeinate_process_);
}

void RunController::shutdown(std::chrono::milliseconds limit) {
  if (!worker_.joinable()) return;
  app_state().abort_flag = true;
  std::unique_lock lock(mutex_);
  const bool finished = finished_cv_.wait_for(lock, limit, [this] { return !worker_busy_; });
  lock.unlock();
  if (finished)
    worker_.join();
  else
    worker_.detach();  // the save in progress is atomic: the file on disk stays whole
  allow_sleep(caffeinate_process_);
}

}  // namespace kestrin
