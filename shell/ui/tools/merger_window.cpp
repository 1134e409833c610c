/*
 * Keeps an ordered list of workbook paths that the user can edit and joins them into one output
 * file. excel_files holds the real order: each edit changes it and then redraws the list widget
 * from it, so a row number is also an index into excel_files. Saving goes through
 * select_output_and_merge, start_merging and merge_excel_files, and a refusal or failure at one
 * step ends the run without the success message. When the output is the workbook open in the main
 * frame, the frame drops what it held and loads the new file.
 */
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/tools/merger_window.hpp"

#include "shell/core/app_state.hpp"
#include "shell/core/tools/sheet_order.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "shell/core/tools/merge.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"
#include "shell/ui/tools/tool_window.hpp"

namespace kestrin {
using tools_text::q;
using tools_text::s;

// Qt::Window makes this a window of its own although the frame's window is its parent and owns it.
// With WA_DeleteOnClose it is destroyed once closed, so a pointer from open_excel_merger must not
// be used after that.
ExcelMergerApp::ExcelMergerApp(MainFrame& frame) : QWidget(frame.window(), Qt::Window), frame_(frame) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Excel Merger Tool"));
  resize(640, 300);
  setMinimumSize(640, 300);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("toolPanel"));
  // A plain QWidget needs this attribute to paint the background of its style sheet. The
  // #toolPanel selector keeps that style off the panel's children.
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#toolPanel { background: #eff3f0; border-radius: 8px; }"));
  outer->addWidget(panel);
  auto* layout = new QVBoxLayout(panel);
  auto* row = new QHBoxLayout;
  // Caption and slot stand together, so a new button in the row needs one more entry here.
  // button() finds the widgets again by these captions.
  const std::pair<const char*, void (ExcelMergerApp::*)()> actions[] = {
      {"Add Excel Files", &ExcelMergerApp::add_files},
      {"Clear", &ExcelMergerApp::clear_files},
      {"Move Up", &ExcelMergerApp::move_up},
      {"Move Down", &ExcelMergerApp::move_down},
  };
  for (const auto& [label, action] : actions) {
    auto* b = new QPushButton(QString::fromUtf8(label), panel);
    b->setFixedHeight(25);
    QFont f = QApplication::font();
    f.setPointSize(12);
    b->setFont(f);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: black; background: white; border: none; border-radius: 4px; }"
                       " QPushButton:hover { background: #DDA15C; }"));
    connect(b, &QPushButton::clicked, this, action);
    row->addWidget(b, 1);
  }
  layout->addLayout(row);
  list_ = new QListWidget(panel);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumSize(600, 200);
  list_->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"));
  layout->addWidget(list_, 1);
  auto* save = cream_button(QStringLiteral("Save"), panel, 120, 32);
  connect(save, &QPushButton::clicked, this, &ExcelMergerApp::select_output_and_merge);
  layout->addWidget(save, 0, Qt::AlignCenter);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// Compares the whole caption, case included, and gives nullptr when no button carries it.
QPushButton* ExcelMergerApp::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// New paths go after those already listed. An empty choice adds nothing, and a path chosen twice
// stays in the list twice.
void ExcelMergerApp::add_files() {
  const QStringList chosen = FileDialog::get_open_file_names(this, QStringLiteral("Select Excel Files"), QString(),
                                                             QStringLiteral("Excel files (*.xlsx);;All files (*.*)"));
  excel_files += chosen;
  update_file_list();
}

void ExcelMergerApp::clear_files() {
  excel_files.clear();
  update_file_list();
}

// Row 0 has nothing above it and -1 means no current row, so both are refused. The selection is
// checked as well because a row can be current without being selected.
void ExcelMergerApp::move_up() {
  const int i = list_->currentRow();
  if (i <= 0 || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
  excel_files.swapItemsAt(i, i - 1);
  update_file_list();
}

// The last row stays where it is: with three files, row 1 passes (2 < 3) and swaps with row 2,
// while row 2 stops at 3 >= 3.
void ExcelMergerApp::move_down() {
  const int i = list_->currentRow();
  if (i < 0 || i + 1 >= excel_files.size() || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
  excel_files.swapItemsAt(i, i + 1);
  update_file_list();
}

void ExcelMergerApp::update_file_list() {
  list_->clear();
  list_->addItems(excel_files);
  // Refilling the widget leaves no row current or selected, so a further move needs a new
  // selection.
  list_->setCurrentRow(-1);
  list_->clearSelection();
}

void ExcelMergerApp::select_output_and_merge() {
  QString path = FileDialog::get_save_file_name(this, QStringLiteral("Select Output File and Start Merging"), QString(),
                                                QStringLiteral("Excel files (*.xlsx)"));
  if (path.isEmpty()) return;
  // "out" becomes "out.xlsx", while a name that already has a suffix is kept as typed. output_path
  // is set before the check for an empty list, so it holds the choice even when no merge follows.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
  output_path = path;
  if (excel_files.isEmpty()) {
    show_warning(this, QStringLiteral("Warning"), QStringLiteral("Please add files before merging."));
    return;
  }
  start_merging();
}

void ExcelMergerApp::start_merging() {
  if (merge_excel_files())
    show_info(this, QStringLiteral("Success"), QStringLiteral("파일이 성공적으로 통합되었습니다."));
}

bool ExcelMergerApp::merge_excel_files() {
  // Asked before any file is touched. False here, as after a failed merge, keeps start_merging
  // from reporting success.
  if (frame_.refuse_while_processing(MainFrame::busy_message())) return false;
  std::vector<std::filesystem::path> inputs;
  for (const QString& f : excel_files) inputs.emplace_back(s(f));
  if (ToolStatus st = merge_workbooks(inputs, s(output_path)); !st) {
    show_error(this, QStringLiteral("Error"), q(st.message));
    return false;
  }
  // Merged over the open workbook: the table shows the new file, so no later save writes the
  // old rows into it.
  if (auto open = app_state().excel_file(); open && same_file(*open, s(output_path))) {
    // The old state is dropped first, then the sheet selector is filled from the new file, and
    // then the queue sheet is loaded into the table.
    frame_.workbook_written_externally(q(*open));
    frame_.update_sheet_selector_realtime(q(*open), QStringLiteral("대기열"));
    frame_.load_excel_into_treeview(q(*open), QStringLiteral("대기열"));
  }
  return true;
}

ExcelMergerApp* open_excel_merger(MainFrame& frame) {
  auto* w = new ExcelMergerApp(frame);
  w->show();
  return w;
}

}  // namespace kestrin
