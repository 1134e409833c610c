/*
 * Takes a manual mock test from the button press to the start of its run. A press counts the
 * queue's rows in the background; the result, back in a callback, shows either an error box or a
 * modal popup asking for the number of items. A confirmed number closes the popup and goes to the
 * composer through the frame's openers, and the composer's rows return through a second opener,
 * which hands them to RunController. install must run before either opener can be used.
 */
#include "generation/ui/mocktest/manual_launch.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "generation/core/generation_options.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "generation/ui/run_control.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"
#include "shell/ui/openers.hpp"

namespace kestrin {
namespace {

constexpr const char* kManualLaunchObjectName = "kestrin_manual_mocktest_launch";

std::string trimmed(const std::string& text) {
  const char* ws = " \t\r\n\v\f";
  const auto b = text.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

std::vector<std::string> to_strings(const QStringList& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(list.size()));
  for (const QString& item : list) out.push_back(s(item));
  return out;
}

}  // namespace

// Each failure returns early with count still 0, so a caller has to look at error before trusting
// the count.
QueueCount count_queue_passages(const std::string& workbook_path) {
  QueueCount out;
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook_path, xlsx::OpenMode::ReadOnly); !st) {
    out.error = "Failed to load the 대기열 sheet: " + st.error;
    return out;
  }
  if (!wb.has_sheet(kQueueSheetName)) {
    out.error = missing_sheet_text(kQueueSheetName);
    return out;
  }
  std::vector<std::vector<std::string>> rows;
  if (auto st = wb.read_sheet_text(kQueueSheetName, rows, 1); !st) {
    out.error = "Failed to load the 대기열 sheet: " + st.error;
    return out;
  }
  // A cell holding only blanks or line breaks is skipped, while a repeated id counts once per row:
  // "a", " ", "a" gives 2.
  for (const auto& row : rows)
    if (!row.empty() && !trimmed(row[0]).empty()) ++out.count;
  return out;
}

// " -12 " gives -12 and "007" gives 7, but "1 2", "3.5" and "1001" give nullopt.
std::optional<int> parse_question_count(const QString& text) {
  const QString t = text.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  // Catches both an empty entry and a lone sign, which would otherwise be read as 0.
  if (i == t.size()) return std::nullopt;
  long long value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    value = value * 10 + (t[i].unicode() - u'0');
    // Checking after each digit keeps value at 10009 or less, so a very long entry cannot overflow
    // it.
    if (value > kMaxManualItems) return std::nullopt;
  }
  return static_cast<int>(negative ? -value : value);
}

ManualMockTestLaunch::ManualMockTestLaunch(MainFrame& frame) : QObject(&frame), frame_(frame) {
  setObjectName(QString::fromLatin1(kManualLaunchObjectName));
}

// A second call returns the existing object and leaves the openers alone. The frame is the QObject
// parent and deletes the launch, which is why the openers can hold a plain pointer.
ManualMockTestLaunch& ManualMockTestLaunch::install(MainFrame& frame) {
  if (ManualMockTestLaunch* existing = of(frame)) return *existing;
  auto* launch = new ManualMockTestLaunch(frame);
  frame.openers[opener::kManualMockTest] = [launch] { launch->open_question_count_popup(); };
  frame.openers[kProcessExcelMockWrapper] = [launch](const OpenerArgs& args) {
    launch->process_excel_실모_wrapper(args.value(QStringLiteral("titles")).toStringList(),
                                       args.value(QStringLiteral("types")).toStringList());
  };
  return *launch;
}

ManualMockTestLaunch* ManualMockTestLaunch::of(const MainFrame& frame) {
  for (QObject* child : frame.children())
    if (child->objectName() == QLatin1String(kManualLaunchObjectName))
      if (auto* launch = dynamic_cast<ManualMockTestLaunch*>(child)) return launch;
  return nullptr;
}

// The window the press came from is held in a QPointer, since it may be closed and destroyed
// before the count arrives.
void ManualMockTestLaunch::open_question_count_popup() {
  const std::optional<std::string> path = app_state().excel_file();
  if (!path) {
    show_error(&frame_, QStringLiteral("Error"), QStringLiteral("No excel file loaded."));
    return;
  }
  MakeQuestions* host = MakeQuestions::of(frame_);
  QPointer<MakeQuestionsWindow> pressed_in = host ? host->popup() : nullptr;
  // The path and the counter are copied into the task, so the background work reads no member of
  // this object.
  const bool started = count_.start(
      this, [file = *path, count = count_queue] { return count(file); },
      [this, pressed_in, from_window = !pressed_in.isNull()](QueueCount queue) {
        if (pressed_in) pressed_in->set_manual_waiting(false);
        MakeQuestions* now = MakeQuestions::of(frame_);
        // The result is dropped when that window was destroyed, or when the host now has another
        // one or none. A press made with no window open always shows its result.
        const bool window_gone = from_window && (!pressed_in || !now || now->popup() != pressed_in);
        if (!window_gone) {
          if (!queue.error.empty())
            show_error(&frame_, QStringLiteral("Error"), q(queue.error));
          else
            show_question_count_popup(queue.count);
        }
        // Emitted for a dropped result too, so a listener can rely on it to learn that the count
        // ended.
        emit queue_counted();
      });
  // Set only when this press started the count; the callback clears it again.
  if (started && pressed_in) pressed_in->set_manual_waiting(true);
}

void ManualMockTestLaunch::show_question_count_popup(int queue_count) {
  if (popup_) popup_->close();

  auto* popup = new QDialog(frame_.window());
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setWindowTitle(QStringLiteral("출제 문항 수 설정"));
  popup->setFixedSize(300, 200);
  popup->setWindowModality(Qt::ApplicationModal);  // the input grab
  popup->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(QLatin1String(palette::kCream)));
  auto* v = new QVBoxLayout(popup);
  v->setContentsMargins(20, 16, 20, 16);
  v->setSpacing(10);
  auto* count_row = new QHBoxLayout;
  count_row->addWidget(make_label(QStringLiteral("현재 대기열 지문 수: "), popup));
  auto* count_label = make_label(QString::number(queue_count), popup, 12, true);
  count_label->setObjectName(QStringLiteral("queue_count"));
  count_row->addWidget(count_label);
  count_row->addStretch(1);
  v->addLayout(count_row);
  auto* entry_row = new QHBoxLayout;
  entry_row->addWidget(make_label(QStringLiteral("출제할 문항 수: "), popup));
  auto* entry = make_entry(popup, 12, 80);
  entry_row->addWidget(entry);
  entry_row->addStretch(1);
  v->addLayout(entry_row);
  auto* confirm = make_button(QStringLiteral("확인"), popup, 100, 34);
  // Without this, Return in the entry could also click the button through the dialog, confirming
  // twice.
  confirm->setAutoDefault(false);
  v->addWidget(confirm, 0, Qt::AlignHCenter);
  v->addStretch(1);

  connect(confirm, &QPushButton::clicked, this, [this, entry] { on_confirm_question_count(entry->text()); });
  connect(entry, &QLineEdit::returnPressed, this, [this, entry] { on_confirm_question_count(entry->text()); });
  // Escape and the close box reject the dialog: the route ends with nothing started.
  popup_ = popup;
  question_count_entry_ = entry;
  popup->show();
  take_focus_back();

  // The make-questions window goes at once, storing nothing.
  if (MakeQuestions* host = MakeQuestions::of(frame_)) host->close_window();
}

void ManualMockTestLaunch::take_focus_back() {
  if (!popup_) return;
  popup_->raise();
  popup_->activateWindow();
  if (question_count_entry_) question_count_entry_->setFocus(Qt::OtherFocusReason);
}

// A bad entry leaves the popup open for another try. Zero and negative numbers pass through to the
// composer unchanged.
void ManualMockTestLaunch::on_confirm_question_count(const QString& count_str) {
  const std::optional<int> count = parse_question_count(count_str);
  if (!count) {
    show_error(popup_ ? static_cast<QWidget*>(popup_.data()) : &frame_, QStringLiteral("Error"),
               QStringLiteral("올바른 숫자를 입력하세요."));
    take_focus_back();
    return;
  }
  question_count_ = *count;
  // The popup is application-modal, so it has to close before the composer opens or it would block
  // the composer's input.
  on_popup_close();
  frame_.openers.open(opener::kManualMockTestComposer, OpenerArgs{{QStringLiteral("count"), *count}});
}

void ManualMockTestLaunch::on_popup_close() {
  if (popup_) popup_->close();
}

// Returns false without a run controller, and also when the controller refuses because no workbook
// is open or a run is already going.
bool ManualMockTestLaunch::process_excel_실모_wrapper(const QStringList& selected_waiting,
                                                      const QStringList& selected_types) {
  RunController* run = RunController::of(frame_);
  if (!run) return false;
  std::vector<std::string> titles = to_strings(selected_waiting);
  std::vector<std::string> types = to_strings(selected_types);
  if (MakeQuestions* host = MakeQuestions::of(frame_)) {
    host->close_window();
    CollectedData& data = host->collected_data();
    // Copied here, not moved, because the run takes over both vectors at the end.
    data.entered_titles = titles;
    data.entered_types = types;
    // The run reads the custom prompt afresh when its pass starts.
    host->model().existing_prompt = load_custom_prompt(app_env().app_data_dir);
  }
  return run->run_manual_mocktest(std::move(titles), std::move(types));
}

}  // namespace kestrin
