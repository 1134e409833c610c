/*
 * Builds two tool windows that edit question texts in bulk: one finds and replaces text, the other
 * adds a string before or after passage numbers. In both, run() reads the widgets and hands plain
 * strings to a confirm method, which checks the input, asks may_run(), and does the work. A
 * replace on the current sheet goes through the main table and its save; the other edits work on
 * the workbook file, then tell the frame which sheets changed and bring the table up to date.
 * Radio choices travel as their label texts, so a label and the string it is compared with must
 * change together.
 */
#include "shell/ui/tools/find_replace_window.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/core/app_state.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
using tools_text::q;
using tools_text::s;

namespace {
// A column of a label and its radio buttons, the first one checked.
QButtonGroup* radio_column(QWidget* parent, QVBoxLayout* column, const QString& title,
                           std::initializer_list<const char*> labels, int point_size = 12) {
  column->addWidget(tool_label(title, parent, point_size + 1, true));
  auto* group = new QButtonGroup(parent);
  for (const char* label : labels) {
    auto* r = tool_radio(QString::fromUtf8(label), parent, point_size);
    group->addButton(r);
    column->addWidget(r);
  }
  // front() needs at least one label. Since the group is exclusive, one button stays checked from
  // here on, and the label listed first is the window's default.
  group->buttons().front()->setChecked(true);
  return group;
}

QString checked_text(QButtonGroup* group) {
  auto* b = group->checkedButton();
  return b ? b->text() : QString();
}

QPlainTextEdit* make_text_box(QWidget* parent, int width, int height) {
  auto* box = new QPlainTextEdit(parent);
  box->setFixedSize(width, height);
  box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
  return box;
}

QWidget* run_bar(QWidget* window, QPushButton*& button) {
  auto* bar = new QWidget(window);
  // The object name keeps the dark background to the bar itself; a plain rule would also reach the
  // button inside it.
  bar->setObjectName(QStringLiteral("runBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("#runBar { background: #2B3D2D; }"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 6, 0, 6);
  button = cream_button(QStringLiteral("실행"), bar, 100, 30);
  layout->addWidget(button, 0, Qt::AlignCenter);
  return bar;
}

// The options panel's layout, and the run bar under it.
void finish_panel(QWidget* window, QWidget* panel, QHBoxLayout* row, QPushButton*& button) {
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->setContentsMargins(8, 4, 8, 4);
  panel_layout->addLayout(row);
  // The cast relies on the window's own layout being a QVBoxLayout; the bar is appended below
  // whatever that layout already holds.
  static_cast<QVBoxLayout*>(window->layout())->addWidget(run_bar(window, button));
}

// The summary: the count, and the cells left as they were because the new text would not fit.
QString replaced_text(int count, const std::vector<RefusedCell>& refused = {}, const std::string& sheet = {}) {
  QString text = QStringLiteral("총 %1개의 항목이 교체되었습니다.").arg(count);
  // Both values go in through one arg call, so a %1 or %2 inside a sheet name is not taken for a
  // placeholder.
  if (!refused.empty())
    text += QStringLiteral("\n\n바꾸면 한 칸에 담을 수 있는 %1자를 넘게 되어 바꾸지 않은 칸: %2")
                .arg(QString::fromUtf8(xlsx::kMaxCellTextLabel), q(refused_cells_text(refused, sheet)));
  return text;
}
}  // namespace

// --- 찾아 바꾸기 ----------------------------------------------------------------------------

FindReplaceWindow::FindReplaceWindow(MainFrame& frame) : ToolWindow(frame, QStringLiteral("찾아 바꾸기")) {
  setFixedSize(760, 270);
  auto* row = new QHBoxLayout;
  QWidget* p = panel();
  auto* find_column = new QVBoxLayout;
  find_column->addWidget(tool_label(QStringLiteral("찾기"), p, 13, true));
  find_box_ = make_text_box(p, 200, 150);
  // Tab leaves this box for the next field, so it cannot be typed as search text; the replacement
  // box keeps Tab as a character.
  find_box_->setTabChangesFocus(true);
  find_column->addWidget(find_box_);
  find_column->addStretch();
  row->addLayout(find_column);
  row->addWidget(tool_label(QStringLiteral("→"), p, 20, true));
  auto* replace_column = new QVBoxLayout;
  replace_column->addWidget(tool_label(QStringLiteral("바꾸기"), p, 13, true));
  replace_box_ = make_text_box(p, 200, 150);
  replace_column->addWidget(replace_box_);
  replace_column->addStretch();
  row->addLayout(replace_column);
  auto* parts = new QVBoxLayout;
  parts->setSpacing(2);
  columns_ =
      radio_column(p, parts, QStringLiteral("적용할 부분"), {"전체", "지문번호", "지문", "문제", "정답", "해설"});
  parts->addStretch();
  row->addLayout(parts);
  auto* scope = new QVBoxLayout;
  scope->setSpacing(2);
  sheets_ = radio_column(p, scope, QStringLiteral("적용할 유형"), {"현재유형", "전체유형"});
  scope->addSpacing(8);
  case_ = radio_column(p, scope, QStringLiteral("대소문자 구분"), {"구분 있음", "구분 없음"});
  scope->addStretch();
  row->addLayout(scope);
  // run_button_ is created inside this call, so the connect has to come after it.
  finish_panel(this, p, row, run_button_);
  connect(run_button_, &QPushButton::clicked, this, &FindReplaceWindow::run);
  find_box_->setFocus();
}

void FindReplaceWindow::run() {
  on_find_replace_confirm(find_box_->toPlainText(), replace_box_->toPlainText(), checked_text(columns_),
                          checked_text(sheets_), checked_text(case_));
}

void FindReplaceWindow::on_find_replace_confirm(const QString& find, const QString& replace,
                                                const QString& column_choice, const QString& sheet_choice,
                                                const QString& case_choice) {
  // Only the search text is required. An empty replacement is accepted and deletes what is found.
  if (find.isEmpty()) {
    show_warning(this, QStringLiteral("경고"), QStringLiteral("찾을 텍스트를 입력하세요."));
    return;
  }
  if (!may_run()) return;
  FindReplaceSpec spec;
  spec.find = s(find);
  spec.replace = s(replace);
  // A label that replace_columns gives no value for selects all five columns.
  spec.columns = replace_columns(s(column_choice)).value_or(std::array<bool, 5>{true, true, true, true, true});
  spec.case_sensitive = case_choice == QStringLiteral("구분 있음");
  if (sheet_choice == QStringLiteral("현재유형"))
    find_replace_current_type(spec);
  else
    find_replace_all_types(spec);
}

// The shown sheet is replaced in the main table and saved through the table's save, with its backup.
void FindReplaceWindow::find_replace_current_type(const FindReplaceSpec& spec) {
  // This is a copy, not a reference, because the table is overwritten below and a failed save has
  // to put these rows back.
  const WholeRows before = frame_.whole_rows();
  QuestionRows rows = frame_.table_rows();
  std::vector<RefusedCell> refused;
  // The replacement works on a separate copy of the texts, so with a count of 0 neither table nor
  // file is touched.
  const int count = replace_in_rows(rows, spec, &refused);
  const auto file = app_state().excel_file();
  if (count > 0) {
    // Cells change where they stand: no row moves, whatever texts the rows share.
    WholeRows replaced = before;
    // Starting from the full rows keeps whatever set_question_texts does not write; the two bounds
    // keep the loop inside the shorter list.
    for (size_t r = 0; r < replaced.size() && r < rows.size(); ++r) set_question_texts(replaced[r], rows[r]);
    // The save is given only a file and a sheet name, no rows, so the table must hold the new rows
    // before it is called. With no workbook open, the change stays in the table.
    frame_.set_whole_rows(std::move(replaced));
    if (file) {
      const QString sheet = frame_.get_sheetname();
      if (!frame_.save_treeview_to_excel(q(*file), sheet)) {
        // The save told the user why; the table goes back, so no later save writes what failed
        // (refused for another program's change, it already shows the file as it is).
        if (!frame_.last_save_changed_elsewhere()) frame_.set_whole_rows(before);
        return;
      }
      frame_.sheet_written_externally(q(*file), sheet);
      frame_.load_excel_into_treeview(q(*file), sheet);
    }
  }
  // Also reached with a count of 0, so cells refused for their length are still listed.
  show_info(this, QStringLiteral("완료"), replaced_text(count, refused, s(frame_.get_sheetname())));
}

// Works on the workbook file rather than the table, so unlike the current-sheet path it cannot go
// on without an open workbook. The shown sheet's name is taken before the work starts and used for
// the refresh afterwards.
void FindReplaceWindow::find_replace_all_types(const FindReplaceSpec& spec) {
  const auto file = app_state().excel_file();
  if (!file) {
    show_error(this, QStringLiteral("Error"), no_workbook_message());
    return;
  }
  const std::string shown = s(frame_.get_sheetname());
  int count = 0;
  std::vector<std::string> changed;
  std::vector<RefusedCell> refused;
  // The table takes the shown sheet's rows from the replace, without reading the file again.
  ShownSheetRows rows;
  rows.sheet = shown;
  // The known rows are offered only if the table really holds the shown sheet. The pointer refers
  // to the frame's own rows, so the table must not change while the replace runs.
  if (frame_.table_loaded() && frame_.loaded_sheet() == q(shown)) rows.known = &frame_.whole_rows();
  if (ToolStatus st = replace_in_all_sheets(*file, spec, count, &changed, &refused, &rows); !st) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("찾아 바꾸기 중 오류가 발생했습니다: ") + q(st.message));
    return;
  }
  // Each changed sheet is announced on its own; a replace without hits announces nothing.
  for (const auto& sheet : changed) frame_.sheet_written_externally(q(*file), q(sheet));
  // Three ways to refresh, cheapest first. If the known rows still held, only the changed cells
  // are passed on, with a full refresh if the table does not take them. If the sheet was found but
  // the known rows did not hold, its complete rows are handed over. If it was not found,
  // show_sheet_after_change decides from the file.
  if (rows.found && rows.known_held) {
    if (!frame_.show_stored_cells(q(*file), q(shown), std::move(rows.changed)))
      show_sheet_after_change(frame_, *file, shown);
  } else if (rows.found) {
    frame_.show_stored_rows(q(*file), q(shown), std::move(rows.rows));
  } else {
    show_sheet_after_change(frame_, *file, shown);
  }
  show_info(this, QStringLiteral("완료"), replaced_text(count, refused));
}

// --- 지문번호 일괄수정 툴 -------------------------------------------------------------------

PassageIdWindow::PassageIdWindow(MainFrame& frame) : ToolWindow(frame, QStringLiteral("지문번호 일괄수정 툴")) {
  setFixedSize(500, 200);
  QWidget* p = panel();
  auto* row = new QHBoxLayout;
  auto* text_column = new QVBoxLayout;
  auto* title = tool_label(QStringLiteral("지문번호 앞/뒤에 추가할 문자열"), p, 12, true);
  title->setWordWrap(true);
  title->setFixedWidth(200);
  text_column->addWidget(title);
  text_box_ = make_text_box(p, 200, 100);
  // make_text_box fixed both height limits at 100; lowering the minimum lets the layout shrink the
  // box, while its width stays fixed.
  text_box_->setMinimumHeight(40);  // 100 high where the fixed window leaves room for it
  text_box_->setMaximumHeight(100);
  text_column->addWidget(text_box_, 1);
  row->addLayout(text_column);
  auto* where = new QVBoxLayout;
  where_ = radio_column(p, where, QStringLiteral("추가할 위치"), {"모든 지문번호 앞", "모든 지문번호 뒤"}, 11);
  where->addStretch();
  row->addLayout(where);
  auto* scope = new QVBoxLayout;
  // The whole workbook comes first here and is therefore the default, the reverse of the find and
  // replace window.
  sheets_ = radio_column(p, scope, QStringLiteral("적용할 유형"), {"전체유형", "현재유형"}, 11);
  scope->addStretch();
  row->addLayout(scope);
  finish_panel(this, p, row, run_button_);
  connect(run_button_, &QPushButton::clicked, this, &PassageIdWindow::run);
  text_box_->setFocus();
}

void PassageIdWindow::run() {
  on_number_edit_confirm(text_box_->toPlainText(), checked_text(where_), checked_text(sheets_));
}

// Adds the text to passage numbers directly in the workbook file. The input check and may_run()
// come before the file is looked up, so an empty text is reported first even when no workbook is
// open.
void PassageIdWindow::on_number_edit_confirm(const QString& text, const QString& where, const QString& sheet_choice) {
  if (text.isEmpty()) {
    show_warning(this, QStringLiteral("경고"), QStringLiteral("추가할 문자열을 입력하세요."));
    return;
  }
  if (!may_run()) return;
  const auto file = app_state().excel_file();
  if (!file) {
    show_error(this, QStringLiteral("Error"), no_workbook_message());
    return;
  }
  const std::string shown = s(frame_.get_sheetname());
  // Left empty, this means every sheet; it is set only for the current-sheet choice.
  std::optional<std::string> only;
  if (sheet_choice == QStringLiteral("현재유형")) only = shown;
  int count = 0;
  if (ToolStatus st = add_to_passage_ids(*file, s(text), where == QStringLiteral("모든 지문번호 앞"), only, count);
      !st) {
    // A sheet another program renamed or removed: the table shows the sheets the file holds.
    if (st.message == missing_sheet_text(shown)) show_sheet_after_change(frame_, *file, shown);
    show_error(this, QStringLiteral("Error"), QStringLiteral("지문번호 수정 중 오류가 발생했습니다: ") + q(st.message));
    return;
  }
  // The notice matches the reach of the write: one sheet if a single one was chosen, otherwise the
  // whole workbook. A count of 0 sends none, yet the table is still refreshed below.
  if (count > 0) {
    if (only)
      frame_.sheet_written_externally(q(*file), q(*only));
    else
      frame_.workbook_written_externally(q(*file));
  }
  show_sheet_after_change(frame_, *file, shown);
  show_info(this, QStringLiteral("완료"), QStringLiteral("총 %1개의 항목이 수정되었습니다.").arg(count));
}

// Each call makes a new window and returns a plain pointer to it. Focus is requested again after
// show(), so typing starts in the search box.
FindReplaceWindow* open_find_replace_window(MainFrame& frame) {
  auto* w = new FindReplaceWindow(frame);
  w->show();
  w->find_box()->setFocus();
  return w;
}

PassageIdWindow* open_number_edit_window(MainFrame& frame) {
  auto* w = new PassageIdWindow(frame);
  w->show();
  w->text_box()->setFocus();
  return w;
}

}  // namespace kestrin
