/*
 * Two windows that reorder the workbook they were opened for: one sorts rows by passage id, in the
 * shown sheet or in all of them, the other puts the sheets into the standard order and removes
 * empty ones. The core functions change the file; the windows then tell the frame which sheets'
 * undo states no longer hold and have the table loaded again. The chosen radio button is the only
 * state of the row sort, and it also decides whether sorting just the current sheet is offered.
 */
#include "shell/ui/tools/sorting_windows.hpp"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/tools/sorting.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
using tools_text::q;
using tools_text::s;

namespace {
QString completed_text() { return QStringLiteral("실행이 완료되었습니다."); }
}  // namespace

// --- row sorts -------------------------------------------------------------------------------

CombinedSortingApp::CombinedSortingApp(MainFrame& frame) : ToolWindow(frame, QStringLiteral("지문번호 정렬 툴")) {
  resize(400, 200);
  setMinimumSize(400, 200);
  auto* layout = new QVBoxLayout(panel());
  methods_ = new QButtonGroup(this);
  const char* labels[] = {"지문번호를 기준으로 오름차순 정렬합니다.", "지문번호를 기준으로 내림차순 정렬합니다.",
                          "대기열의 지문번호 순서에 따라 모든 시트를 정렬합니다."};
  // The button ids run from 1 to 3 and are read back as Method values, so the labels must stay in
  // the order of that enum. A new method needs a label, an enum value and a branch in method().
  for (int i = 0; i < 3; ++i) {
    auto* r = tool_radio(QString::fromUtf8(labels[i]), panel(), 13);
    methods_->addButton(r, i + 1);
    layout->addWidget(r);
  }
  methods_->button(Ascending)->setChecked(true);
  auto* buttons = new QHBoxLayout;
  current_button_ = cream_button(QStringLiteral("현재 유형만 실행"), panel(), 160, 40);
  all_button_ = cream_button(QStringLiteral("전체 유형 실행"), panel(), 160, 40);
  buttons->addWidget(current_button_);
  buttons->addWidget(all_button_);
  layout->addLayout(buttons);
  // A change of choice toggles two buttons, one off and one on; reacting to the second alone
  // updates once per change.
  connect(methods_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) update_buttons();
  });
  // A size hint of 460 gives a width of 460, while one of 350 stays at 400.
  resize(std::max(400, sizeHint().width()), 200);  // the longest choice stays readable
  connect(current_button_, &QPushButton::clicked, this, &CombinedSortingApp::execute_sorting_current);
  connect(all_button_, &QPushButton::clicked, this, &CombinedSortingApp::execute_sorting_all);
  // Ascending was checked before the signal was connected, so the first state has to be set by
  // hand.
  update_buttons();
}

// Anything other than the two named ids, including the -1 of a group with nothing checked, counts
// as Ascending.
CombinedSortingApp::Method CombinedSortingApp::method() const {
  const int id = methods_->checkedId();
  return id == Descending ? Descending : id == QueueOrder ? QueueOrder : Ascending;
}

// Checking the button emits idToggled, so the buttons below follow as they do after a click.
void CombinedSortingApp::set_method(Method m) { methods_->button(m)->setChecked(true); }

// The queue's order is applied to all sheets together, so it can't be run for the current one
// alone.
void CombinedSortingApp::update_buttons() { current_button_->setEnabled(method() != QueueOrder); }

void CombinedSortingApp::execute_sorting_current() {
  // Repeats the rule of the disabled button, because this method can also be called directly.
  if (method() == QueueOrder || !may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  const std::string sheet = s(frame_.get_sheetname());
  bool had_data = false;
  if (ToolStatus st = sort_sheet_rows(file, sheet, method() == Descending, had_data); !st) {
    // A sheet another program renamed or removed: the table shows the sheets the file holds.
    if (st.message == missing_sheet_text(sheet)) show_sheet_after_change(frame_, file, sheet);
    show_error(this, QStringLiteral("Error"), QStringLiteral("정렬 중 오류가 발생했습니다: ") + q(st.message));
    return;
  }
  // A sheet without data ends here quietly: nothing is reloaded, no completion is shown, and the
  // window stays open.
  if (!had_data) return;
  frame_.sheet_written_externally(q(file), q(sheet));
  show_sheet_after_change(frame_, file, sheet);
  show_info(this, QStringLiteral("알림"), completed_text());
  close();
}

void CombinedSortingApp::execute_sorting_all() {
  if (!may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  const std::string sheet = s(frame_.get_sheetname());
  // QueueOrder takes its order from the queue sheet; the other two methods differ only in the flag
  // for descending.
  ToolStatus st =
      method() == QueueOrder ? sort_all_sheets_by_queue(file) : sort_all_sheets(file, method() == Descending);
  if (!st) {
    // A failed sort says so and only so: no completion follows, and the window stays for another try.
    show_error(this, QStringLiteral("오류"), q(st.message));
    return;
  }
  QStringList untouched;
  // The frame is told that every sheet was written except those listed here. With the queue as the
  // source its rows don't change, so its undo states can stay. For the other methods the list is
  // empty.
  if (method() == QueueOrder) untouched << QString::fromUtf8(kQueueSheetName);  // the order's source stays
  frame_.workbook_written_externally(q(file), untouched);
  show_sheet_after_change(frame_, file, sheet);
  show_info(this, QStringLiteral("알림"), completed_text());
  close();
}

// --- sheet order -----------------------------------------------------------------------------

ExcelSheetSortingApp::ExcelSheetSortingApp(MainFrame& frame)
    : ToolWindow(frame, QStringLiteral("유형순서 정렬 및 빈 시트 삭제 툴")) {
  resize(400, 250);
  setMinimumSize(400, 250);
  auto* layout = new QVBoxLayout(panel());
  QStringList order;
  for (const auto& name : 시트_DEFAULT_ORDER()) order << q(name);
  auto* label =
      tool_label(QStringLiteral("유형 순서를 초기값으로 재정렬합니다.\n\n초기값: ") + order.join(QStringLiteral(", ")),
                 panel(), 12, false);
  label->setWordWrap(true);
  // The bounded width makes the long list wrap, and the height it then needs goes into the size
  // hint used below.
  label->setMaximumWidth(340);
  layout->addWidget(label, 1, Qt::AlignHCenter);
  run_button_ = cream_button(QStringLiteral("실행"), panel(), 120, 40);
  layout->addWidget(run_button_, 0, Qt::AlignCenter);
  resize(400, std::max(250, sizeHint().height()));  // the whole list of the standard order stays in view
  connect(run_button_, &QPushButton::clicked, this, &ExcelSheetSortingApp::execute_sheet_sorting);
}

void ExcelSheetSortingApp::execute_sheet_sorting() {
  if (!may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  std::vector<std::string> removed;
  if (ToolStatus st = sort_sheets_into_default_order(file, removed); !st) {
    // Unlike a failed row sort, a failure here also closes the window once the message has been
    // read.
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("시트 정렬 또는 삭제 중 오류가 발생했습니다: ") + q(st.message));
    close();
    return;
  }
  // Only removed sheets are reported to the frame: the others change their place in the workbook
  // but not their rows.
  for (const auto& name : removed) frame_.sheet_written_externally(q(file), q(name));
  QString text = completed_text();
  // With A and B removed, a second line "빈 시트 삭제됨: A, B" follows the completion text; with none
  // removed the text stays one line.
  if (!removed.empty()) {
    QStringList names;
    for (const auto& n : removed) names << q(n);
    text += QStringLiteral("\n빈 시트 삭제됨: ") + names.join(QStringLiteral(", "));
  }
  show_info(this, QStringLiteral("Success"), text);
  // The sheet shown before may be among the removed ones, so the table goes to the queue.
  show_sheet_after_change(frame_, file, kQueueSheetName);
  close();
}

// Like the opener below, gives nullptr when no workbook is open.
CombinedSortingApp* open_combined_sorting_app(MainFrame& frame) {
  if (!require_open_workbook(frame)) return nullptr;
  auto* w = new CombinedSortingApp(frame);
  w->show();
  return w;
}

ExcelSheetSortingApp* open_excel_sheet_sorting_app(MainFrame& frame) {
  if (!require_open_workbook(frame)) return nullptr;
  auto* w = new ExcelSheetSortingApp(frame);
  w->show();
  return w;
}

}  // namespace kestrin
