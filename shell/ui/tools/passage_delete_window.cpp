/*
 * Deletes the rows of the passage ids typed into a box, or fetched from the queue sheet,
 * throughout the workbook the window was opened for. execute_delete parses the box and asks
 * through the replaceable confirm callback; perform_deletion then changes the file, tells the
 * frame which sheets were written and refreshes the table. bound_file_ fixes the target, and the
 * checks before fetching and deleting guard against the frame having moved on to another workbook.
 * The two free functions build the confirmation's text and its scrolling dialog.
 */
#include "shell/ui/tools/passage_delete_window.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/tools/passage_delete.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
using tools_text::q;
using tools_text::s;

QString ExcelDeleteAppCurrent::placeholder_text() {
  return QStringLiteral("삭제할 지문번호를 이곳에 입력하세요 (여러 항목은 엔터로 구분).");
}

ExcelDeleteAppCurrent::ExcelDeleteAppCurrent(MainFrame& frame)
    : ToolWindow(frame, QStringLiteral("현재 파일에서 지문 전체 삭제 툴")) {
  resize(640, 500);
  setMinimumSize(640, 400);
  auto* layout = new QVBoxLayout(panel());
  // The path is filled in once, here, and names the workbook this window stays bound to. Without
  // one the text shows an empty path.
  label_ = tool_label(
      QStringLiteral(
          "아래의 지문을 현재 작업중인 파일의 모든 유형에서 삭제합니다.\n현재 파일 경로: %1\n삭제하면 되돌릴 "
          "수 없습니다.")
          .arg(bound_file_ ? q(*bound_file_) : QString()),
      panel(), 14, false);
  label_->setWordWrap(true);
  layout->addWidget(label_);
  delete_list_ = new QPlainTextEdit(panel());
  QFont f = panel()->font();
  f.setPointSize(14);
  delete_list_->setFont(f);
  delete_list_->setPlaceholderText(placeholder_text());
  delete_list_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
  layout->addWidget(delete_list_, 1);
  exclude_waiting_var_ = new QCheckBox(QStringLiteral("대기열에서는 삭제 제외"), panel());
  f.setPointSize(13);
  exclude_waiting_var_->setFont(f);
  layout->addWidget(exclude_waiting_var_, 0, Qt::AlignRight);
  auto* buttons = new QHBoxLayout;
  fetch_button_ = cream_button(QStringLiteral("대기열 가져오기"), panel(), 120, 40);
  // Works by replacing one exact piece of cream_button's style sheet. If that colour or its
  // spelling changes there, nothing is replaced and the button keeps the cream background.
  fetch_button_->setStyleSheet(
      fetch_button_->styleSheet().replace(QStringLiteral("background: #FEF9E0"), QStringLiteral("background: white")));
  delete_button_ = cream_button(QStringLiteral("삭제 실행"), panel(), 120, 40);
  buttons->addStretch();
  buttons->addWidget(fetch_button_);
  buttons->addWidget(delete_button_);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(fetch_button_, &QPushButton::clicked, this, &ExcelDeleteAppCurrent::fetch_from_waiting_sheet);
  connect(delete_button_, &QPushButton::clicked, this, &ExcelDeleteAppCurrent::execute_delete);
  // exec() blocks until the user answers, and closing the dialog by other means than "확인" counts
  // as no. The dialog is deleted here because its parent would otherwise keep it for as long as
  // this window lives.
  confirm = [this](const QString& text) {
    QDialog* dialog = make_deletion_confirm_dialog(this, text);
    const bool ok = dialog->exec() == QDialog::Accepted;
    delete dialog;
    return ok;
  };
}

void ExcelDeleteAppCurrent::fetch_from_waiting_sheet() {
  if (!app_state().excel_file()) {
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("새 파일이 저장되지 않았거나 엑셀 파일이 로딩되지 않았습니다."));
    return;
  }
  // An open workbook is known to exist at this point, so equality also proves that bound_file_ has
  // a value and may be dereferenced below.
  if (app_state().excel_file() != bound_file_) {
    show_error(this, QStringLiteral("Error"), other_workbook_message());
    return;
  }
  std::vector<std::string> ids;
  bool found = false;
  if (ToolStatus st = read_queue_ids(*bound_file_, ids, found); !st) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("대기열을 읽지 못했습니다: ") + q(st.message));
    return;
  }
  // A workbook without a queue sheet is no error: the box stays as it is and no message appears.
  if (!found) return;
  // Keeps what the user typed, without its blank lines, and puts the fetched ids after it. A box
  // holding "A", an empty line and "B", with C and D fetched, becomes A, B, C, D on four lines,
  // with a line break after the last so that typing can go on below.
  QStringList lines;
  for (const QString& line : delete_list_->toPlainText().split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty()) lines << line;
  QString text = lines.join(QLatin1Char('\n')).trimmed();
  if (!text.isEmpty()) text += QLatin1Char('\n');
  for (const auto& id : ids) text += q(id) + QLatin1Char('\n');
  // setPlainText replaces the whole document and clears the box's own undo history.
  delete_list_->setPlainText(text);
}

void ExcelDeleteAppCurrent::execute_delete() {
  if (!app_state().excel_file()) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("No file selected. Please select a file first."));
    return;
  }
  // The ids are parsed before the confirmation, so the dialog lists exactly those that are passed
  // on to the deletion, not the raw text of the box.
  const std::vector<std::string> ids = parse_passage_ids(s(delete_list_->toPlainText()));
  if (ids.empty()) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("삭제할 지문번호를 입력하세요."));
    return;
  }
  if (!may_run()) return;
  // confirm gets the full text and may be replaced, so nothing may be deleted before it returns
  // true.
  if (!confirm(deletion_confirm_text(ids, exclude_waiting_var_->isChecked()))) return;
  perform_deletion(ids);
}

// Does the deletion without asking, for callers that already have a yes. may_run is asked again
// because the confirmation runs an event loop, during which the frame's state can change.
void ExcelDeleteAppCurrent::perform_deletion(const std::vector<std::string>& ids) {
  if (!may_run() || !bound_file_) return;
  const std::string file = *bound_file_;
  // Read before the deletion, since the shown sheet may be among those removed;
  // show_sheet_after_change needs the name the user was looking at.
  const std::string shown = s(frame_.get_sheetname());
  PassageDeletion result;
  if (ToolStatus st = delete_passages(file, ids, exclude_waiting_var_->isChecked(), result); !st) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("삭제 중 오류가 발생했습니다: ") + q(st.message));
    return;
  }
  // Only the sheets that lost rows lose their undo states: every other sheet holds the same cells
  // as before (its widths and wrap text aside), so its states may still be undone.
  for (const auto& sheet : result.changed_sheets) frame_.sheet_written_externally(q(file), q(sheet));
  for (const auto& sheet : result.removed_sheets) frame_.sheet_written_externally(q(file), q(sheet));
  // A shown sheet that was removed as empty gives way to the first sheet.
  show_sheet_after_change(frame_, file, shown);
  // The window closes before the success message, which therefore has the frame as its parent.
  // After a failure it stays open with the ids still in the box.
  close();
  show_info(&frame_, QStringLiteral("Success"), QStringLiteral("성공적으로 삭제되었습니다."));
}

QString deletion_confirm_text(const std::vector<std::string>& ids, bool exclude_queue) {
  QString text =
      exclude_queue ? QStringLiteral("아래 지문(들)을 현재 작업중인 파일의 대기열을 제외한 모든 유형에서 삭제합니다.\n")
                    : QStringLiteral("아래 지문(들)을 현재 작업중인 파일의 모든 유형에서 삭제합니다.\n");
  text += QStringLiteral("삭제 후엔 복구할 수 없습니다. 삭제 하시겠습니까?\n\n");
  QStringList lines;
  for (const auto& id : ids) lines << q(id);
  return text + lines.join(QLatin1Char('\n'));
}

// The caller owns the result and deletes it after exec(); the parent is only a fallback owner.
QDialog* make_deletion_confirm_dialog(QWidget* parent, const QString& text) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(QStringLiteral("경고"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("confirmText"));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  // The width must be fixed before heightForWidth below is asked, since the height of wrapped text
  // depends on it.
  label->setFixedWidth(380);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("confirmScroll"));
  scroll->setWidget(label);
  // The scroll area must not resize the label: the label keeps its full text height, and the area
  // shows a part of it when that is too tall.
  scroll->setWidgetResizable(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  label->setFixedHeight(label->heightForWidth(label->width()));
  // The box is as tall as the text, up to what leaves the buttons on the screen.
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const int screen_height = screen ? screen->availableGeometry().height() : 600;
  // Two thirds of the usable screen height, but at least 120. With 1080 pixels the room is 720: a
  // label 500 high gets a box of 504, and one 2000 high gets 720 and scrolls.
  const int room = std::max(120, screen_height * 2 / 3);
  const int bar = scroll->verticalScrollBar() ? scroll->verticalScrollBar()->sizeHint().width() : 16;
  // Room for the vertical bar is reserved even when none is needed, so the bar doesn't cover the
  // text; sideways scrolling is off and couldn't uncover it.
  scroll->setFixedWidth(label->width() + bar + 4);
  scroll->setFixedHeight(std::min(label->height() + 4, room));
  layout->addWidget(scroll, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  auto make = [dialog](const QString& t) {
    auto* b = cream_button(t, dialog, 100, 32, 12);
    return b;
  };
  QPushButton* cancel = make(QStringLiteral("취소"));
  QPushButton* ok = make(QStringLiteral("확인"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  ok->setObjectName(QStringLiteral("okButton"));
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  buttons->addStretch();
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable; sized by its contents
  return dialog;
}

// Gives nullptr when no workbook is open, so callers must check before using the window.
ExcelDeleteAppCurrent* open_excel_deleteapp_current(MainFrame& frame) {
  if (!require_open_workbook(frame)) return nullptr;
  auto* w = new ExcelDeleteAppCurrent(frame);
  w->show();
  return w;
}

}  // namespace kestrin
