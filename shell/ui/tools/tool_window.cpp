/*
 * Builds the common frame of the tool windows and the helpers around a change to the workbook. The
 * constructor records the open file; may_run() compares it with the current one before a change,
 * and show_sheet_after_change() brings the selector and table in line with the file afterwards.
 * The widget factories at the end derive their fonts from the parent, so children keep the
 * window's font family.
 */
#include "shell/ui/tools/tool_window.hpp"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/core/app_state.hpp"
#include "shell/core/workbook_document.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
using tools_text::q;

ToolWindow::ToolWindow(MainFrame& frame, const QString& title)
    : QWidget(frame.window(), Qt::Window), frame_(frame), bound_file_(app_state().excel_file()) {
  // Closing destroys the window, so a raw pointer to it or its children must not be used after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  setFont(QFont(frame.default_font, 12));
  setStyleSheet(QStringLiteral("ToolWindow { background: white; }"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("toolPanel"));
  // A plain QWidget paints a style sheet background only with this attribute set.
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(
      QStringLiteral("#toolPanel { background: #eff3f0; border-radius: 8px; } QLabel { color: black; }"));
  outer->addWidget(panel_);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Window context lets Escape work whichever child has the focus.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

bool ToolWindow::may_run() {
  if (frame_.refuse_while_processing(MainFrame::busy_message())) return false;
  // Both sides are optionals: two empty ones match, so a window built without a file may run until
  // one is opened. Built on A.xlsx with B.xlsx now open, it is refused.
  if (app_state().excel_file() != bound_file_) {
    show_error(this, QStringLiteral("Error"), other_workbook_message());
    return false;
  }
  return true;
}

QString other_workbook_message() {
  return QStringLiteral("이 창을 연 뒤에 다른 파일이 열렸습니다. 창을 닫고 다시 열어 주세요.");
}

QString no_workbook_message() { return QStringLiteral("현재 작업중인 엑셀 파일이 없습니다. 액셀 파일을 불러오세요."); }

bool require_open_workbook(MainFrame& frame) {
  if (app_state().excel_file()) return true;
  show_error(&frame, QStringLiteral("Error"), no_workbook_message());
  return false;
}

void show_sheet_after_change(MainFrame& frame, const std::string& file, const std::string& preferred) {
  std::vector<std::string> names;
  std::string shown = preferred;
  // The fallback needs a successful read and a non-empty list. With sheets A and C, a preferred B
  // becomes A; if the read fails, B is passed on unchanged.
  if (read_sheet_names(file, names) && !names.empty() &&
      std::find(names.begin(), names.end(), preferred) == names.end())
    shown = names.front();
  // Selector and table get the same name, so that what is shown and what is loaded agree.
  frame.update_sheet_selector_realtime(q(file), q(shown));
  frame.load_excel_into_treeview(q(file), q(shown));
}

QPushButton* cream_button(const QString& text, QWidget* parent, int width, int height, int point_size) {
  auto* b = new QPushButton(text, parent);
  b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  // Without a parent the application's default font is the base.
  QFont f = parent ? parent->font() : QFont();
  f.setPointSize(point_size);
  f.setBold(true);
  b->setFont(f);
  b->setStyleSheet(
      QStringLiteral("QPushButton { color: black; background: #FEF9E0; border: none; border-radius: 6px; }"
                     " QPushButton:hover { background: #DDA15C; }"
                     " QPushButton:disabled { color: #8A8A8A; background: #E4E0CC; }"));
  return b;
}

QRadioButton* tool_radio(const QString& text, QWidget* parent, int point_size) {
  auto* r = new QRadioButton(text, parent);
  QFont f = parent ? parent->font() : QFont();
  f.setPointSize(point_size);
  f.setBold(false);
  r->setFont(f);
  r->setStyleSheet(QStringLiteral(
      "QRadioButton { color: black; spacing: 6px; }"
      " QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px; border: 2px solid #CA7900;"
      " background: white; }"
      " QRadioButton::indicator:checked { background: #CA7900; }"
      " QRadioButton::indicator:hover { border-color: #DDA15C; }"));
  return r;
}

QLabel* tool_label(const QString& text, QWidget* parent, int point_size, bool bold) {
  auto* l = new QLabel(text, parent);
  QFont f = parent ? parent->font() : QFont();
  f.setPointSize(point_size);
  f.setBold(bold);
  l->setFont(f);
  return l;
}

}  // namespace kestrin
