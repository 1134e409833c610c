/*
 * Takes the make-questions window from the button press to filled boxes, and keeps the selection
 * model alive between windows. An opening starts a read of the queue sheet into the main table
 * and, when boxes need it, a read of the ids; they may end in either order, and fill_when_read()
 * acts once both results are there. openings_ numbers the openings, so a callback that belongs to
 * an earlier one drops out. install() has to run on a frame before of() can find the object there.
 */
#include "generation/ui/makeq/make_questions.hpp"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <map>
#include <unordered_map>

#include "generation/selection/options_link.hpp"
#include "generation/selection/selection_text.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"
#include "generation/ui/run_control.hpp"

namespace kestrin {
namespace {

constexpr const char* kMakeQuestionsObjectName = "kestrin_make_questions";

void show_queue_sheet_in_selector(QComboBox* selector) {
  // Blocked so that this change of the selector runs no slot connected to it.
  const QSignalBlocker block(selector);
  const QString queue = QString::fromUtf8(kQueueSheetName);
  const int index = selector->findText(queue);
  // findText() gives -1 when the workbook has no such entry; that clears the choice, and the
  // placeholder then shows the queue's name in its place.
  selector->setCurrentIndex(index);
  if (index < 0) selector->setPlaceholderText(queue);
}

}  // namespace

// model_ is built with mocktest_presets_, so the class must go on declaring it after that member:
// members are initialised in declaration order, not in the order written here. The frame is the
// QObject parent and deletes this object.
MakeQuestions::MakeQuestions(MainFrame& frame)
    : QObject(&frame),
      frame_(frame),
      mocktest_presets_{app_env().app_data_dir / kMocktestPresetsFileName,
                        load_실모presets_from_file(app_env().app_data_dir / kMocktestPresetsFileName)},
      model_(app_env().app_data_dir, frame.checkbox_presets(), mocktest_presets_) {
  setObjectName(QString::fromLatin1(kMakeQuestionsObjectName));
}

MakeQuestions& MakeQuestions::install(MainFrame& frame) {
  // A second call for the same frame returns the first object and leaves its hooks as they are.
  if (MakeQuestions* existing = of(frame)) return *existing;
  auto* host = new MakeQuestions(frame);
  frame.openers["pre_open_question_checkbox"] = [host] { host->pre_open_question_checkbox(); };
  MainFrame* f = &frame;
  host->start_run = [f](const SubmittedSelection& selection) {
    // The controller is looked up when a run starts, not when the hook is set. The selection is
    // handed over before the run is started, so that the run finds this submission.
    RunController* run = RunController::of(*f);
    if (!run) return;
    run->set_selection(to_run_selection(selection));
    run->run_processing_threaded(false);
  };
  // The option windows reach the passage box and the ticks through the engine's link.
  QPointer<MakeQuestions> guard(host);
  // The link is not reached through the frame, so its callbacks may be called after host is gone.
  // The QPointer is null by then, and they return an empty string or do nothing.
  MakeQuestionsLink& link = make_questions_link();
  link.question_passage_ids = [guard] { return guard ? s(guard->문제출제_passage_ids()) : std::string(); };
  link.set_custom_checkbox_state = [guard](bool on) {
    if (guard) guard->set_custom_checkbox_state(on);
  };
  link.set_tts_checkbox_state = [guard](bool on) {
    if (guard) guard->set_tts_checkbox_state(on);
  };
  return *host;
}

// Searches the direct children for the name the constructor set; the name is compared first and
// the cast confirms the type.
MakeQuestions* MakeQuestions::of(const MainFrame& frame) {
  for (QObject* child : frame.children())
    if (child->objectName() == QLatin1String(kMakeQuestionsObjectName))
      if (auto* host = dynamic_cast<MakeQuestions*>(child)) return host;
  return nullptr;
}

CheckboxPresetStore& MakeQuestions::presets() { return frame_.checkbox_presets(); }

MakeQuestionsWindow* MakeQuestions::popup() const { return popup_.data(); }

void MakeQuestions::call_opener(const std::string& name) { frame_.openers.open(name); }

// ---- entry checks ---------------------------------------------------------------------------

void MakeQuestions::pre_open_question_checkbox() {
  if (!app_state().excel_file()) {
    show_info(&frame_, QStringLiteral("Info"),
              QStringLiteral("문제를 출제하기 전에 현재 파일을 먼저 저장해야 합니다."));
    frame_.new_새파일저장묻기();
    // If the user declines to save, the path stays empty and the flow goes on to the branch
    // without a path below, which loads the table and checks its rows but opens no window.
    if (app_state().file_saved && app_state().excel_file()) {
      // Hangul in a path can arrive as separate letters (decomposed Unicode). NFC joins them, and
      // the joined form is what gets stored, logged and listed as recent.
      const QString path = q(*app_state().excel_file()).normalized(QString::NormalizationForm_C);
      app_state().set_excel_file(s(path));
      app_logger().info("★[알림] 저장 성공\n(파일 경로: " + s(path) +
                        ")\n삭제/덮어쓰기 주의!\n★Make Questions를 클릭하여 출제를 시작하세요.\n");
      frame_.filepath_label()->setText(
          QStringLiteral(
              "위에서 특정 행을 더블클릭하여 지문을 입력하거나 내용을 편집할 수 있습니다. 아래 엑셀 파일을 직접 "
              "열어보면 오류가 발생할 수 있습니다.\n현재 파일 경로 (클릭 시 이동): ") +
          path);
      frame_.add_to_recent_files(path);
      QComboBox* selector = frame_.sheet_selector();
      const QSignalBlocker block(selector);
      selector->clear();
      selector->addItem(QString::fromUtf8(kQueueSheetName));
      selector->setCurrentIndex(0);
    }
  }
  if (frame_.refuse_while_processing(
          QStringLiteral("진행중인 작업이 있습니다. 문제를 출제하려면 'STOP' 버튼을 눌러 기존 작업을 중단하세요.")))
    return;
  if (opening_ && popup_) {  // the window is up, its boxes on their way
    popup_->raise();
    popup_->activateWindow();
    return;
  }
  if (reset_completion_count) reset_completion_count();
  const std::optional<std::string> path = app_state().excel_file();
  show_queue_sheet_in_selector(frame_.sheet_selector());
  if (!path) {
    frame_.load_excel_into_treeview(QString(), QString::fromUtf8(kQueueSheetName));
    check_treeview_for_empty_cells();
    return;
  }
  // At 100,000 rows each read takes seconds: both run off the window's thread, and the window
  // shows before them when nothing stands in its way.
  const std::uint64_t opening = ++openings_;
  // The fields of the previous opening are reset before either read starts, because the callbacks
  // decide by them.
  opening_ = true;
  window_came_ = false;
  rows_checked_ = false;
  ids_.reset();
  // With a window already open, nothing is shown here; once the rows pass, may_open_window()
  // raises that window instead of building another.
  if (app_state().is_logged_in && !popup_) show_waiting_window(*path, opening);
  read_queue_rows(*path, opening);
}

void MakeQuestions::read_queue_rows(const std::string& file, std::uint64_t opening) {
  QPointer<MakeQuestions> guard(this);
  frame_.load_sheet_in_background(
      q(file), QString::fromUtf8(kQueueSheetName), [guard, file, opening](MainFrame::BackgroundLoad how) {
        // Two things can have changed by the time the load ends: this object may be gone, or a
        // newer opening may have begun.
        if (guard && guard->openings_ == opening)
          guard->queue_rows_read(file, opening, how == MainFrame::BackgroundLoad::Overtaken);
      });
}

void MakeQuestions::queue_rows_read(const std::string& file, std::uint64_t opening, bool overtaken) {
  if (window_came_ && !popup_) return end_opening();  // the teacher closed the window meanwhile
  if (overtaken) {
    // Another load of the table came first (the file written meanwhile): the waiting window
    // checks the rows as they are now.
    if (window_came_) return read_queue_rows(file, opening);
    // With no window shown, an overtaken read just ends the opening, without a box.
    return end_opening();
  }
  if (const std::optional<QString> failure = row_check_failure()) {
    // The window closes and the opening ends before the error box shows, so the state is settled
    // while the box is up.
    if (window_came_ && popup_) popup_->finish();
    end_opening();
    show_error(&frame_, QStringLiteral("오류"), *failure);
    return;
  }
  if (!window_came_) {
    if (!may_open_window()) return end_opening();
    show_waiting_window(file, opening);
  }
  rows_checked_ = true;
  // The check takes a quarter of a second at 100,000 rows, the box as long again: the fill waits
  // for a timer, behind what is due by then (input, paints, other timers), so that the window
  // answers between the two.
  QTimer::singleShot(1, this, [this, file, opening] {
    // Another opening may have begun before the timer fired, so the number is compared once more.
    if (openings_ == opening) fill_when_read(file);
  });
}

void MakeQuestions::show_waiting_window(const std::string& file, std::uint64_t opening) {
  window_came_ = true;
  const bool waits = model_.open_waiting_for_queue(file);
  show_window();
  if (!waits) {
    // An empty result still counts as read, so fill_when_read() does not wait for ids that nobody
    // asked for.
    ids_.emplace();  // every box remembered: nothing to read
    return;
  }
  // The reader function and the path are copied into the task, so the background work does not
  // reach into model_.
  run_then_callback(
      this, [read = model_.read_queue_ids, file] { return read(file); },
      [this, file, opening](QueueIdsRead queue) {
        if (openings_ != opening) return;
        ids_ = std::move(queue);
        fill_when_read(file);
      });
}

void MakeQuestions::fill_when_read(const std::string& file) {
  // Both halves call this, and the one that comes second does the fill: with the rows checked but
  // ids_ still empty it returns, and the arrival of the ids calls it again.
  if (!rows_checked_ || !ids_) return;
  if (!popup_) return end_opening();
  // The model takes the ids before end_opening(), which redraws the window from the model.
  model_.take_queue_ids(file, *ids_);
  ids_.reset();
  end_opening();
  emit boxes_filled();
}

void MakeQuestions::end_opening() {
  // Cleared before the redraw: show_queue_ids() enables the submit buttons through ready(), which
  // asks opening().
  opening_ = false;
  if (popup_) popup_->show_queue_ids();
}

bool MakeQuestions::check_treeview_for_empty_cells() {
  const std::optional<QString> failure = row_check_failure();
  if (failure) show_error(&frame_, QStringLiteral("오류"), *failure);
  return !failure;
}

std::optional<QString> MakeQuestions::row_check_failure() const {
  // Read in place: a copy of every row's texts costs a tenth of a second at 100,000 rows.
  std::unordered_map<std::string, int> first_row_of;
  const WholeRows& rows = frame_.whole_rows();
  first_row_of.reserve(rows.size());
  // Takes the place of a cell that a short row lacks, so such a row counts as blank there.
  static const std::string kNone;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    // Ids are compared stripped, so " 3" and "3" are the same id.
    const std::string id = strip_text(rows[i].size() > 0 ? rows[i][0].text : kNone);
    const bool no_passage = is_blank(rows[i].size() > 1 ? rows[i][1].text : kNone);
    // A row blank in both cells is allowed and skipped, but it still counts in the row numbers,
    // which start at 1.
    if (id.empty() && no_passage) continue;
    if (id.empty() || no_passage)
      return QStringLiteral("오류: %1행\n 반드시 '지문번호'와 '지문' 모두가 입력되어 있어야 합니다.").arg(row);
    // emplace() leaves an existing entry alone, so it->second is the first row with this id: id
    // "3" in rows 2 and 5 gives a message naming 2 and 5.
    auto [it, fresh] = first_row_of.emplace(id, row);
    if (!fresh)
      return QStringLiteral(
                 "오류: %1, %2행 (지문번호: %3)\n지문번호가 동일한 지문이 있습니다. 지문번호는 모두 달라야 합니다.")
          .arg(it->second)
          .arg(row)
          .arg(q(id));
  }
  return std::nullopt;
}

void MakeQuestions::open_question_checkbox() {
  if (!may_open_window()) return;
  // The model is opened first because the window's constructor draws from it.
  model_.open(app_state().excel_file());
  show_window();
}

bool MakeQuestions::may_open_window() {
  const std::optional<std::string> path = app_state().excel_file();
  if (!path) {
    show_info(&frame_, QStringLiteral("오류"),
              QStringLiteral("파일이 저장되지 않았습니다. 현재 파일을 먼저 저장해야 합니다."));
    return false;
  }
  if (!app_state().is_logged_in) {
    show_info(&frame_, QStringLiteral("오류"), QStringLiteral("로그인이 필요합니다. 로그인한 뒤 다시 시도하세요."));
    return false;
  }
  if (popup_) {
    popup_->raise();
    popup_->activateWindow();
    return false;
  }
  return true;
}

void MakeQuestions::show_window() {
  // Replaces the pointer without closing an older window, so callers make sure first that none is
  // open. The window deletes itself in finish().
  popup_ = new MakeQuestionsWindow(*this, frame_.window());
  popup_->show();
  popup_->raise();
  popup_->activateWindow();
}

void MakeQuestions::close_window() {
  if (popup_) popup_->finish();
}

void MakeQuestions::set_custom_checkbox_state(bool state) {
  // The model changes even with no window open; a window is redrawn only when assign() returns
  // true.
  if (model_.자료checkbox_vars.assign("커스텀_Normal", state) && popup_) popup_->refresh();
}

void MakeQuestions::set_tts_checkbox_state(bool state) {
  if (model_.자료checkbox_vars.assign("음성파일_Normal", state) && popup_) popup_->refresh();
}

QString MakeQuestions::문제출제_passage_ids() const {
  if (!popup_) return {};
  return q(strip_text(model_.box(SelectionTab::Questions).value()));
}

}  // namespace kestrin
