// Row editing of the main table. Every change takes an undo snapshot, changes the table,
// re-stripes it and writes it into the sheet it shows.
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/file_check.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/sheet_rewrite.hpp"
#include "shell/core/whole_rows.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"
#include "shell/ui/notice_windows.hpp"

namespace kestrin {

namespace {

const char* kQueueDeleteWarning =
    "[주의사항 (필독))]\n\n현재 '대기열'에서 지문을 삭제하려고 시도중입니다. '대기열'에서 지문을 삭제하더라도 각 유형별로 이미 "
    "제작되어 있는 문제는 삭제되지 않습니다. 제작된 문제를 전부 삭제하려면 상단 메뉴의 '편집' → '특정 지문 전체 삭제 툴'을 "
    "클릭하세요.\n\n또한, '대기열'에서 지문을 삭제하면 'Make Questions' 혹은 'Export Questions'에서 해당 지문의 지문번호를 "
    "불러올 수 없습니다.\n\n처음부터 새로 작업을 시작하려면 '대기열'에서 지문을 삭제하지 말고 왼쪽의 버튼 중 'New File'을 "
    "클릭하세요.\n\n선택하신 지문을 정말로 '대기열'에서 삭제하시겠습니까?";
}  // namespace

std::vector<int> MainFrame::selected_rows() const { return treeview_->selected_row_numbers(); }

int MainFrame::current_row() const {
  const QModelIndex current = treeview_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void MainFrame::select_rows(const std::vector<int>& rows, int current) {
  const int n = row_model_->rowCount();
  QItemSelection selection;
  for (int r : rows)
    if (r >= 0 && r < n)
      selection.select(row_model_->index(r, 0), row_model_->index(r, QuestionRowModel::kColumns - 1));
  QItemSelectionModel* model = treeview_->selectionModel();
  if (current >= 0 && current < n) model->setCurrentIndex(row_model_->index(current, 0), QItemSelectionModel::NoUpdate);
  model->select(selection, QItemSelectionModel::ClearAndSelect);
  if (current >= 0 && current < n) treeview_->scrollTo(row_model_->index(current, 0));
}

void MainFrame::show_loaded_sheet(const QString& sheet, std::optional<WholeRows> held) {
  const int index = sheet_selector_->findText(sheet);
  {
    QSignalBlocker block(sheet_selector_);
    sheet_selector_->setCurrentIndex(index);
    if (index < 0) sheet_selector_->setPlaceholderText(sheet);
  }
  previous_sheet_selection_ = sheet;
  const std::string path = app_state().excel_file().value_or("");
  // What the sheet holds on disk is known only when these are the rows it was read with.
  std::optional<WholeRows> stored = std::move(held);
  if (!stored && source_.path == path && source_.sheet == sheet.toStdString()) stored = source_.stored;
  ++table_loads_;
  source_ = {path, sheet.toStdString(), true, std::move(stored)};
}

bool MainFrame::refuse_edit_while_processing() { return refuse_while_processing(busy_message()); }

bool MainFrame::commit_table_change(const QuestionRows& before) {
  // The snapshot taken just before the change holds the rows whole; texts alone go back merged.
  const auto& stack = undo_manager_.undo_stack();
  if (!stack.empty() && stack.back().rows.same_texts(before)) return commit_table_change(stack.back().rows.whole());
  return commit_table_change(merge_question_texts(whole_rows(), before, get_sheetname().toStdString()));
}

bool MainFrame::commit_table_change(const WholeRows& before) {
  on_treeview_change();
  const auto open = app_state().excel_file();
  if (!open) {
    pending_row_changes_.clear();
    pending_put_back_ = {};
    pending_restore_ = false;
    return true;  // a new document without a file: the table alone changes
  }
  if (save_treeview_to_excel(q(*open), get_sheetname())) {
    undo_manager_.change_written(*open, get_sheetname().toStdString(), whole_rows(), last_row_step_);
    return true;
  }
  undo_manager_.drop_last_state();
  // Refused because another program changed the sheet: the table now shows the file as it is.
  if (last_save_changed_elsewhere_) return false;
  const std::vector<int> sel = selected_rows();
  show_rows(before);
  select_rows(sel, sel.empty() ? -1 : sel.front());
  return false;
}

// Moves each selected row one place up (step -1) or down (+1), row by row from the leading edge;
// a row at the table's edge stays, and the next selected row passes it. Each step is a cut of the
// row and its insert one place further (xlsx::RowChange::moved): every formula follows the cells.
void MainFrame::move_selected_rows(int step) {
  if (refuse_edit_while_processing()) return;
  std::vector<int> sel = selected_rows();
  if (sel.empty()) return;
  undo_manager_.save_state();
  WholeRows rows = whole_rows();
  std::vector<xlsx::RowChange> changes;
  const int edge = step < 0 ? 0 : static_cast<int>(rows.size()) - 1;
  if (step > 0) std::reverse(sel.begin(), sel.end());
  std::set<int> after;
  for (int r : sel) {
    if (r != edge && !after.count(r + step)) {
      std::swap(rows[static_cast<size_t>(r)], rows[static_cast<size_t>(r + step)]);
      // Row r + 1 (from 1) goes before the row above it, or below the row under it.
      changes.push_back(xlsx::RowChange::moved(r + 1, 1, step < 0 ? r : r + 3));
      after.insert(r + step);
    } else {
      after.insert(r);
    }
  }
  xlsx::follow_row_changes(rows, get_sheetname().toStdString(), changes);
  const WholeRows before = show_rows(std::move(rows));
  note_row_changes(changes);
  select_rows({after.begin(), after.end()}, *after.begin());
  commit_table_change(before);
}

void MainFrame::move_row_up() { move_selected_rows(-1); }
void MainFrame::move_row_down() { move_selected_rows(+1); }

// A blank row just before (offset 0) or after (1) the first selected row, or at the end.
void MainFrame::insert_blank_row(int offset) {
  if (refuse_edit_while_processing()) return;
  const std::vector<int> sel = selected_rows();
  undo_manager_.save_state();
  WholeRows rows = whole_rows();
  const size_t at = sel.empty() ? rows.size() : static_cast<size_t>(sel.front() + offset);
  std::vector<xlsx::RowChange> changes;
  insert_table_rows(rows, at, 1, get_sheetname().toStdString(), &changes);
  const WholeRows before = show_rows(std::move(rows));
  note_row_changes(changes);
  commit_table_change(before);
}

void MainFrame::insert_row_above() { insert_blank_row(0); }
void MainFrame::insert_row_below() { insert_blank_row(1); }

void MainFrame::delete_row() {
  if (refuse_edit_while_processing()) return;
  const std::vector<int> sel = selected_rows();
  if (sel.empty()) return;
  undo_manager_.save_state();
  WholeRows rows = whole_rows();
  std::vector<xlsx::RowChange> changes;
  const int current = remove_table_rows(rows, sel, get_sheetname().toStdString(), &changes);
  const WholeRows before = show_rows(std::move(rows));
  note_row_changes(changes);
  select_rows({current}, current);
  treeview_->setFocus();
  commit_table_change(before);
}

void MainFrame::copy_row() { copy_manager_->copy_treeview(treeview_); }
void MainFrame::cut_row() { copy_manager_->cut_treeview(treeview_); }
void MainFrame::paste_row() { copy_manager_->paste_treeview(treeview_); }

void MainFrame::sort_ascend() { sort_data(false); }
void MainFrame::sort_descend() { sort_data(true); }

void MainFrame::sort_data(bool descending) {
  if (refuse_edit_while_processing()) return;
  const auto open = app_state().excel_file();
  if (!open) return;
  const std::string sheet = get_sheetname().toStdString();
  xlsx::Workbook wb;
  SheetRows rows;
  DocResult r = DocResult{};
  if (auto st = wb.open(*open); !st) r = DocResult::fail(st.error);
  // The teacher sorts the rows the table shows: a sheet another program changed since is not sorted.
  // The values the check reads are the ones the order is made of (the sheet is read once).
  if (r) r = check_sheet_held(wb, sheet, table_held(*open, sheet), &rows);
  if (!r && r.changed_elsewhere) {
    refuse_for_change_elsewhere(r.error, false);
    return;
  }
  while (!rows.empty() && blank_row(rows.back())) rows.pop_back();  // empty rows at the end stay out
  if (r && rows.empty()) return;  // a sheet without data: nothing to sort
  RowStep step;
  std::vector<int> from;
  if (r) {
    undo_manager_.save_state();
    from = RowOrder(rows).sort(rows, descending);
    r = reorder_sheet_rows(wb, sheet, from, &step.changes, &step.taken);
  }
  if (r) {
    if (auto st = wb.save(); !st) r = DocResult::fail(st.error);
  }
  if (!r) {
    app_logger().error("정렬하지 못했습니다: " + r.error);
    show_error(this, QStringLiteral("Error"), QStringLiteral("정렬하지 못했습니다: ") + q(r.error));
    undo_manager_.drop_last_state();
    return;
  }
  // The table shows the sheet as just saved: these rows are what the snapshot's undo may write
  // over, and its undo puts the rows back in their order through the same map, features and all.
  // The table held the sheet's rows (the check said so): without a formula among them, the saved
  // sheet holds those rows in the new order, each cell as stored, and the table takes its own rows
  // in that order. Rows with formulas (which the map rewrote) are read back from the workbook in
  // memory; the file is not opened again.
  const bool formulas = std::any_of(rows.begin(), rows.end(), [](const xlsx::Row& row) {
    return std::any_of(row.begin(), row.end(), [](const xlsx::Cell& c) { return !c.formula.empty(); });
  });
  // Rows put in the order `from`, moved (the rows past its end stay).
  auto in_order = [&](WholeRows& rows) {
    WholeRows out;
    out.reserve(rows.size());
    for (int i : from) out.push_back(std::move(rows[static_cast<size_t>(i)]));
    for (size_t i = from.size(); i < rows.size(); ++i) out.push_back(std::move(rows[i]));
    return out;
  };
  const auto& stack = undo_manager_.undo_stack();
  if (!formulas && whole_rows().size() >= from.size() && source_.stored &&
      source_.stored->size() == whole_rows().size() && !stack.empty() &&
      stack.back().rows.size() == whole_rows().size()) {
    // The table's rows and the rows it holds as stored, each moved into the new order; the
    // snapshot's pieces in that order are the rows written.
    WholeRows mine = show_rows({});
    WholeRows stored = in_order(*source_.stored);
    ++table_loads_;  // a load in the background since shows nothing over these rows
    pending_row_changes_.clear();
    pending_put_back_ = {};
    pending_restore_ = false;
    previous_sheet_selection_ = q(sheet);
    show_rows(in_order(mine));
    source_ = {*open, sheet, true, std::move(stored)};
    undo_manager_.change_written_reordered(*open, sheet, from, step);
    return;
  }
  WholeRows sorted;
  if (auto st = wb.read_sheet(sheet, sorted); !st) {
    load_excel_into_treeview(q(*open), q(sheet));
  }
  if (!sorted.empty()) {
    ++table_loads_;  // a load in the background since shows nothing over these rows
    show_stored_rows(q(*open), q(sheet), std::move(sorted));
  }
  if (table_loaded() && loaded_sheet() == q(sheet)) undo_manager_.change_written(*open, sheet, whole_rows(), step);
}

void MainFrame::add_new_row() {
  if (refuse_edit_while_processing()) return;
  WholeRows rows = whole_rows();
  rows.push_back(WholeRow{});
  show_rows(rows);
  const int last = static_cast<int>(rows.size()) - 1;
  select_rows({last}, last);
  treeview_->setFocus();
}

void MainFrame::on_header_click(int column) {
  last_clicked_header_ = row_model_->headerData(column, Qt::Horizontal).toString();
  header_clicked_column_ = column;
  treeview_->clearSelection();
}

void MainFrame::on_backspace_key() {
  if (!selected_rows().empty()) {
    if (get_sheetname() == QString::fromUtf8(kQueueSheetName)) {
      auto answer = warning_window(QString::fromUtf8(kQueueDeleteWarning), QStringLiteral("삭제"));
      if (!answer || !*answer) return;
    }
    delete_row();
    return;
  }
  if (!last_clicked_header_.isEmpty()) clear_column();
}

void MainFrame::clear_column() {
  if (header_clicked_column_ < 0 || refuse_edit_while_processing()) return;
  if (!ask_yes_no(this, QStringLiteral("Clear Column"),
                  QStringLiteral("Are you sure you want to clear the '%1' column?").arg(last_clicked_header_)))
    return;
  const WholeRows before = whole_rows();
  undo_manager_.save_state();
  WholeRows rows = before;
  const auto column = static_cast<size_t>(header_clicked_column_);
  for (auto& row : rows)
    if (column < row.size()) row[column] = xlsx::Cell{};
  show_rows(rows);
  commit_table_change(before);
}

void MainFrame::shift_select_up() {
  const std::vector<int> sel = selected_rows();
  if (sel.empty() || sel.front() == 0) return;
  const QModelIndex above = row_model_->index(sel.front() - 1, 0);
  treeview_->selectionModel()->select(above, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  treeview_->scrollTo(above);
}

void MainFrame::shift_select_down() {
  const std::vector<int> sel = selected_rows();
  if (sel.empty() || sel.back() + 1 >= row_model_->rowCount()) return;
  const QModelIndex below = row_model_->index(sel.back() + 1, 0);
  treeview_->selectionModel()->select(below, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  treeview_->scrollTo(below);
}

std::optional<bool> MainFrame::warning_window(const QString& notice_message, const QString& ok_button_name) {
  if (answer_warning_window) return answer_warning_window(notice_message);
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("알림"));
  dialog.resize(500, 400);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* text = new QTextBrowser(&dialog);
  text->setOpenLinks(false);
  text->setFont(QFont(default_font, 14));
  text->setStyleSheet(QStringLiteral("background: white; color: black; border: none; padding: 8px;"));
  text->setHtml(
      linkify_notice_text(notice_message.isEmpty() ? QStringLiteral("공지사항이 있습니다.") : notice_message));
  layout->addWidget(text, 1);
  auto* bar = new QWidget(&dialog);
  bar->setStyleSheet(QStringLiteral("background: %1;").arg(palette::kForest));
  auto* row = new QHBoxLayout(bar);
  std::optional<bool> result;
  auto button = [&](const QString& label, bool value) {
    auto* b = new QPushButton(label, bar);
    b->setFixedSize(70, 30);
    b->setFont(QFont(default_font, 13, QFont::Bold));
    b->setStyleSheet(button_style_cream());
    connect(b, &QPushButton::clicked, &dialog, [&, value] {
      result = value;
      dialog.accept();
    });
    return b;
  };
  if (ok_button_name == QStringLiteral("삭제")) row->addWidget(button(QStringLiteral("취소"), false));
  row->addStretch(1);
  QPushButton* ok = button(ok_button_name, true);
  ok->setDefault(true);
  row->addWidget(ok);
  layout->addWidget(bar);
  // Escape cancels; closing by the title bar leaves no value.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &dialog);
  connect(escape, &QShortcut::activated, &dialog, [&] {
    result = false;
    dialog.reject();
  });
  dialog.exec();
  return result;
}

}  // namespace kestrin
