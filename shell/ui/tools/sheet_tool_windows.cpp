/*
 * Three small windows that delete, create or rename one sheet of the workbook they were opened
 * for. Each action follows the same path: check may_run and bound_file_, let the core function of
 * the same name change the file, report a failure and stop, or else bring the frame in line with
 * the file. Delete and rename keep the sheet name given at opening, and their openers refuse the
 * workbook's first sheet, which serves as the queue. Creating a sheet has a second step, in which
 * blank rows are saved through the frame's table.
 */
#include "shell/ui/tools/sheet_tool_windows.hpp"

#include <QShortcut>
#include <QVBoxLayout>

#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/tools/sheet_tools.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
using tools_text::q;
using tools_text::s;

namespace {
// Shared by the create and rename windows so that both entries look alike. The caller adds it to a
// layout and connects returnPressed.
QLineEdit* name_entry(QWidget* parent, const QString& placeholder) {
  auto* e = new QLineEdit(parent);
  e->setFixedSize(300, 30);
  QFont f = parent->font();
  f.setPointSize(14);
  e->setFont(f);
  e->setPlaceholderText(placeholder);
  e->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
  return e;
}

// Whether the selector's sheet is the workbook's first sheet (the queue sheet, whatever its name).
bool shows_first_sheet(MainFrame& frame) {
  // Goes by position in the file and not by name, so a queue sheet with another name is still
  // protected. Without an open workbook the answer is false.
  const auto file = app_state().excel_file();
  const std::string shown = s(frame.get_sheetname());
  return file && is_first_sheet(*file, shown);
}
}  // namespace

// --- delete ----------------------------------------------------------------------------------

ExcelSheetDeleteApp::ExcelSheetDeleteApp(MainFrame& frame, const QString& sheet_name)
    : ToolWindow(frame, QStringLiteral("현재 유형 전체 삭제 툴")), sheet_name_(sheet_name) {
  setFixedSize(400, 170);
  auto* layout = new QVBoxLayout(panel());
  label_ = tool_label(
      QStringLiteral("선택된 유형(\"%1\")을 통째로 삭제합니다.\n삭제하면 되돌릴 수 없습니다. 삭제하시겠습니까?")
          .arg(sheet_name_),
      panel(), 14, false);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  layout->addWidget(label_);
  button_ = cream_button(QStringLiteral("삭제 실행"), panel(), 120, 35);
  layout->addWidget(button_, 0, Qt::AlignCenter);
  connect(button_, &QPushButton::clicked, this, &ExcelSheetDeleteApp::delete_sheet);
  // Return acts as in the create and rename windows.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad, so each needs its
    // own shortcut. WindowShortcut lets them work whichever child of this window has the focus.
    auto* enter = new QShortcut(QKeySequence(key), this);
    enter->setContext(Qt::WindowShortcut);
    connect(enter, &QShortcut::activated, this, &ExcelSheetDeleteApp::delete_sheet);
  }
}

void ExcelSheetDeleteApp::delete_sheet() {
  if (!may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  // The kestrin:: prefix is needed: inside the class the plain name finds this method, which hides
  // the free function.
  if (ToolStatus st = kestrin::delete_sheet(file, s(sheet_name_)); !st) {
    show_error(this, QStringLiteral("Error"), q(st.message));
    return;
  }
  // Told only after the file was changed. The undo states of the deleted sheet would otherwise
  // refer to a sheet that is gone.
  frame_.sheet_written_externally(q(file), sheet_name_);
  show_info(this, QStringLiteral("Success"),
            QStringLiteral("'%1' 유형이 성공적으로 삭제되었습니다. '대기열' 화면으로 전환합니다.").arg(sheet_name_));
  close();
  // The deleted sheet can't be shown any more, so the table goes to the queue, as the message has
  // just announced.
  show_sheet_after_change(frame_, file, kQueueSheetName);
}

// --- create ----------------------------------------------------------------------------------

ExcelSheetCreateApp::ExcelSheetCreateApp(MainFrame& frame) : ToolWindow(frame, QStringLiteral("새 시트 생성 툴")) {
  setFixedSize(400, 200);
  auto* layout = new QVBoxLayout(panel());
  auto* label = tool_label(QStringLiteral("새 시트 이름을 입력하세요."), panel(), 12, false);
  layout->addWidget(label, 0, Qt::AlignCenter);
  entry_ = name_entry(panel(), QStringLiteral("시트 이름 입력"));
  layout->addWidget(entry_, 0, Qt::AlignCenter);
  button_ = cream_button(QStringLiteral("확인"), panel(), 120, 35);
  layout->addWidget(button_, 0, Qt::AlignCenter);
  connect(button_, &QPushButton::clicked, this, &ExcelSheetCreateApp::create_sheet);
  connect(entry_, &QLineEdit::returnPressed, this, &ExcelSheetCreateApp::create_sheet);
  // Lets the user type at once; the opener sets the focus again after show().
  entry_->setFocus();
}

void ExcelSheetCreateApp::create_sheet() {
  if (!may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  std::string name;
  // name receives the sheet's name from the core function, and every later step uses it in place
  // of the raw entry text, which need not be identical.
  if (ToolStatus st = kestrin::create_sheet(file, s(entry_->text()), name); !st) {
    show_error(this, QStringLiteral("Error"), q(st.message));
    return;
  }
  show_info(this, QStringLiteral("Success"), QStringLiteral("시트 '%1'이(가) 성공적으로 생성되었습니다.").arg(q(name)));
  // The new sheet is shown with 30 blank rows, saved through the table's own save (with its backup).
  show_sheet_after_change(frame_, file, name);
  // Guards the next two calls. If the table still held another sheet, its rows would be replaced
  // by blank ones and saved under the new name.
  if (frame_.loaded_sheet() != q(name) || !frame_.table_loaded()) {
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("시트 생성 중 오류가 발생했습니다: ") + QStringLiteral("새 시트를 불러오지 못했습니다."));
    return;
  }
  // The rows must be in the table before the save, because save_treeview_to_excel writes what the
  // table holds.
  frame_.set_table_rows(QuestionRows(kQueueMinimumRows));
  // The window stays open when the save fails, although the sheet itself has already been created.
  if (!frame_.save_treeview_to_excel(q(file), q(name))) return;  // the save told the user why
  close();  // the table holds what was just saved into the new sheet
}

// --- rename ----------------------------------------------------------------------------------

ExcelSheetRenameApp::ExcelSheetRenameApp(MainFrame& frame, const QString& sheet_name)
    : ToolWindow(frame, QStringLiteral("현재 시트 이름 변경 툴")), sheet_name_(sheet_name) {
  setFixedSize(400, 250);
  auto* layout = new QVBoxLayout(panel());
  auto* instruction =
      tool_label(QStringLiteral("새로운 시트 이름을 입력하고 \"확인\" 버튼을 클릭하세요."), panel(), 12, false);
  instruction->setWordWrap(true);
  instruction->setAlignment(Qt::AlignCenter);
  layout->addWidget(instruction);
  // Shows the name taken at opening, which is also the one rename_sheet looks for in the file,
  // even if the selector has moved to another sheet since.
  layout->addWidget(tool_label(QStringLiteral("현재 시트 이름: %1").arg(sheet_name_), panel(), 14, false), 0,
                    Qt::AlignCenter);
  entry_ = name_entry(panel(), QStringLiteral("새 시트 이름 입력"));
  layout->addWidget(entry_, 0, Qt::AlignCenter);
  button_ = cream_button(QStringLiteral("확인"), panel(), 120, 35);
  layout->addWidget(button_, 0, Qt::AlignCenter);
  connect(button_, &QPushButton::clicked, this, &ExcelSheetRenameApp::rename_sheet);
  connect(entry_, &QLineEdit::returnPressed, this, &ExcelSheetRenameApp::rename_sheet);
  entry_->setFocus();
}

void ExcelSheetRenameApp::rename_sheet() {
  if (!may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  std::string name;
  // A refused name leaves the window open with the text still in the entry, ready to be corrected.
  // On success name holds the new name, used for the message and for showing the sheet.
  if (ToolStatus st = kestrin::rename_sheet(file, s(sheet_name_), s(entry_->text()), name); !st) {
    show_error(this, QStringLiteral("Error"), q(st.message));
    return;
  }
  frame_.sheet_written_externally(q(file), sheet_name_);  // its states were taken under the old name
  show_info(this, QStringLiteral("Success"),
            QStringLiteral("시트 이름이 '%1'에서 '%2'으로 성공적으로 변경되었습니다.").arg(sheet_name_, q(name)));
  close();
  // The table must be loaded again under the new name, since the old one no longer exists in the
  // file.
  show_sheet_after_change(frame_, file, name);
}

// --- openers ---------------------------------------------------------------------------------

ExcelSheetDeleteApp* open_excel_sheet_delete_app(MainFrame& frame) {
  if (!require_open_workbook(frame)) return nullptr;
  // Checked before the window exists, so the queue sheet never becomes the target of a delete
  // window.
  if (shows_first_sheet(frame)) {
    show_error(&frame, QStringLiteral("Error"), QStringLiteral("대기열은 삭제할 수 없습니다."));
    return nullptr;
  }
  // The selector's sheet is copied into the window here; choosing another sheet later doesn't
  // change what is deleted.
  auto* w = new ExcelSheetDeleteApp(frame, frame.get_sheetname());
  w->show();
  return w;
}

ExcelSheetCreateApp* open_excel_sheet_create_app(MainFrame& frame) {
  if (!require_open_workbook(frame)) return nullptr;
  auto* w = new ExcelSheetCreateApp(frame);
  w->show();
  // Repeated after show() so that the entry has the focus in the visible window.
  w->entry()->setFocus();
  return w;
}

ExcelSheetRenameApp* open_excel_sheet_rename_app(MainFrame& frame) {
  if (!require_open_workbook(frame)) return nullptr;
  // The same guard as for deletion: the first sheet is the queue and keeps its name.
  if (shows_first_sheet(frame)) {
    show_error(&frame, QStringLiteral("Error"), QStringLiteral("대기열은 이름을 변경할 수 없습니다."));
    return nullptr;
  }
  auto* w = new ExcelSheetRenameApp(frame, frame.get_sheetname());
  w->show();
  w->entry()->setFocus();
  return w;
}

}  // namespace kestrin
