#include "shell/ui/undo_manager.hpp"

#include <algorithm>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/file_check.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

TableState UndoManager::current_state() {
  TableState state{app_state().excel_file().value_or(""), main_frame_.get_sheetname().toStdString(),
                   SharedRows::share(main_frame_.whole_rows(), &recent_), std::nullopt, {}, {}};
  recent_ = state.rows;
  return state;
}

void UndoManager::push_state(TableState state) {
  state.left = state.rows.digest();
  undo_stack_.push_back(std::move(state));
  redo_set_aside_ = std::move(redo_stack_);
  redo_stack_.clear();
}

void UndoManager::save_state() { push_state(current_state()); }

void UndoManager::save_state(const WholeRows& rows) {
  TableState state{app_state().excel_file().value_or(""), main_frame_.get_sheetname().toStdString(),
                   SharedRows::share(rows, &recent_), std::nullopt, {}, {}};
  recent_ = state.rows;
  push_state(std::move(state));
}

void UndoManager::drop_last_state() {
  if (!undo_stack_.empty()) undo_stack_.pop_back();
  if (redo_stack_.empty()) redo_stack_ = std::move(redo_set_aside_);
  redo_set_aside_.clear();
}

std::vector<xlsx::RowChange> RowStep::undo_changes() const {
  std::vector<xlsx::RowChange> out;
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) out.push_back(xlsx::opposite(*it));
  return out;
}

xlsx::RowFeatures RowStep::undo_put_back() const {
  xlsx::RowFeatures out;
  out.changes.assign(taken.changes.rbegin(), taken.changes.rend());
  return out;
}

void UndoManager::change_written(const std::string& workbook, const std::string& sheet, const WholeRows& rows,
                                 const RowStep& step) {
  redo_set_aside_.clear();
  if (undo_stack_.empty() || undo_stack_.back().is_gone_note()) return;
  TableState& last = undo_stack_.back();
  if (last.workbook != workbook || last.sheet != sheet) return;
  last.step = step;
  SharedRows written = SharedRows::share(rows, &last.rows);
  last.left = written.digest();
  recent_ = std::move(written);
}

void UndoManager::change_written_reordered(const std::string& workbook, const std::string& sheet,
                                           const std::vector<int>& from, const RowStep& step) {
  redo_set_aside_.clear();
  if (undo_stack_.empty() || undo_stack_.back().is_gone_note()) return;
  TableState& last = undo_stack_.back();
  if (last.workbook != workbook || last.sheet != sheet) return;
  last.step = step;
  SharedRows written = last.rows.reordered(from);
  last.left = written.digest();
  recent_ = std::move(written);
}

void UndoManager::clear() {
  undo_stack_.clear();
  redo_stack_.clear();
  redo_set_aside_.clear();
  recent_ = {};
}

template <typename Pred>
void UndoManager::drop_states(Pred dropped, const std::string& by) {
  for (std::vector<TableState>* stack : {&undo_stack_, &redo_stack_, &redo_set_aside_}) {
    std::vector<TableState> kept;
    std::vector<std::string> sheets;
    std::optional<size_t> note_at;  // where the newest dropped state stood, among the kept
    std::string workbook;
    for (TableState& state : *stack) {
      if (state.is_gone_note() || !dropped(state)) {
        kept.push_back(std::move(state));
        continue;
      }
      if (std::find(sheets.begin(), sheets.end(), state.sheet) == sheets.end()) sheets.push_back(state.sheet);
      note_at = kept.size();
      workbook = state.workbook;
    }
    if (note_at && !by.empty()) {
      std::string names;
      for (const auto& name : sheets) names += (names.empty() ? "'" : ", '") + name + "'";
      TableState note;
      note.workbook = workbook;
      note.sheet = sheets.front();
      note.gone_because = names + " 시트가 마지막 편집 뒤에 " + by + " 바뀌어";
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(*note_at), std::move(note));
    }
    *stack = std::move(kept);
  }
}

void UndoManager::drop_sheet(const std::string& workbook, const std::string& sheet, const std::string& by) {
  drop_states([&](const TableState& s) { return s.workbook == workbook && s.sheet == sheet; }, by);
}

void UndoManager::drop_workbook(const std::string& workbook, const std::vector<std::string>& kept,
                                const std::string& by) {
  drop_states(
      [&](const TableState& s) {
        return s.workbook == workbook && std::find(kept.begin(), kept.end(), s.sheet) == kept.end();
      },
      by);
}

bool UndoManager::restore(const TableState& state, bool undoing, std::optional<WholeRows> held) {
  const std::string open = app_state().excel_file().value_or("");
  const QString sheet = QString::fromStdString(state.sheet);
  main_frame_.set_whole_rows(state.rows.whole());
  main_frame_.show_loaded_sheet(sheet, std::move(held));
  main_frame_.on_treeview_change();
  if (open.empty()) return true;
  main_frame_.note_restoring();
  // The sheet's features follow the rows the step puts back or takes out again, by the same rule
  // as the change itself; the cells come back from the state as they were stored.
  if (!state.step.empty()) {
    if (undoing) {
      main_frame_.note_row_changes(state.step.undo_changes());
      main_frame_.note_row_put_back(state.step.undo_put_back());
    } else {
      main_frame_.note_row_changes(state.step.changes);
    }
  }
  return main_frame_.save_treeview_to_excel(QString::fromStdString(open), sheet);
}

bool UndoManager::step(std::vector<TableState>& from, std::vector<TableState>& to, bool undoing) {
  const std::string what = undoing ? "실행 취소" : "재실행";
  // The notes of states another writer made stale, passed over on the way: said once the step has
  // found what it restores, or that there is nothing.
  std::vector<TableState> passed;
  auto passed_over = [&] {
    std::string why;
    for (const auto& note : passed) why += (why.empty() ? "" : ", ") + note.gone_because;
    return why;
  };
  auto restored = [&] {
    if (!passed.empty()) app_logger().info(passed_over() + " 그 시트의 편집은 건너뛰고 " + what + "했습니다.");
    return true;
  };
  // States that cannot be restored any more are dropped, each with a log line, and write nothing.
  while (!from.empty()) {
    TableState state = std::move(from.back());
    from.pop_back();
    if (state.is_gone_note()) {
      passed.push_back(std::move(state));
      continue;
    }
    const std::string open = app_state().excel_file().value_or("");
    if (state.workbook != open) {
      app_logger().warning("되돌릴 내용이 다른 파일의 것이라 건너뜁니다: " + state.workbook);
      continue;
    }
    if (open.empty()) {  // a new document without a file: the table alone changes
      TableState taken = current_state();
      restore(state, undoing, std::nullopt);
      to.push_back(std::move(taken));
      return restored();
    }
    // Nothing written: the state (and the notes passed on the way) stay for another try.
    auto keep_for_another_try = [&] {
      from.push_back(std::move(state));
      for (auto it = passed.rbegin(); it != passed.rend(); ++it) from.push_back(std::move(*it));
      return false;
    };
    auto unreadable = [&](const DocResult& r) {
      app_logger().error("파일을 읽지 못해 " + what + "하지 않았습니다: " + r.error);
      return keep_for_another_try();
    };
    // The sheet as the file holds it now, whoever wrote it last.
    LeftCheck still = LeftCheck::Changed;
    std::optional<std::uint64_t> held;
    if (DocResult r = check_left(open, WriteScope::of_sheet(state.sheet), state.left, still, &held); !r)
      return unreadable(r);
    // Refused for another writer's change: a table showing that sheet shows the file as it is now.
    const bool shown = main_frame_.get_sheetname().toStdString() == state.sheet;
    if (still == LeftCheck::Gone) {
      app_logger().warning("되돌릴 시트가 더 이상 없어 건너뜁니다: " + state.sheet);
      if (shown) main_frame_.reload_shown_sheet();
      continue;
    }
    if (still == LeftCheck::Changed) {
      // Its own line says why; no note for the next key press to say it again.
      drop_states([&](const TableState& s) { return s.workbook == state.workbook && s.sheet == state.sheet; }, "");
      app_logger().warning(what + "하지 않았습니다: '" + state.sheet +
                           "' 시트가 마지막 편집 뒤에 다른 곳에서 바뀌어, 이 시트의 실행 취소 기록을 지웠습니다.");
      if (shown) main_frame_.reload_shown_sheet();
      return false;
    }
    // What this step takes, for the other stack: the state's sheet as it stands now. The table may
    // show another sheet (Make Questions shows 대기열, the teacher may have picked one); the rows
    // are then read from the file, whose sheet the check just found holding what the table left.
    TableState taken;
    std::optional<WholeRows> held_rows;  // the sheet as the file holds it, when read here
    if (shown) {
      taken = current_state();
    } else {
      WholeRows rows;
      if (DocResult r = read_whole_rows(open, state.sheet, rows); !r) return unreadable(r);
      taken = TableState{open, state.sheet, SharedRows::share(rows, &state.rows), std::nullopt, {}, {}};
      held_rows = std::move(rows);
    }
    // What the other stack's new state undoes (this step's write) leaves the sheet holding.
    if (!restore(state, undoing, std::move(held_rows))) {
      // The save wrote nothing and said why; the table shows the sheet as the file holds it (a
      // save refused for another program's change did that already).
      if (!main_frame_.last_save_changed_elsewhere()) main_frame_.reload_shown_sheet();
      return keep_for_another_try();
    }
    taken.left = state.rows.digest();
    // Its rows to insert or delete again: those of this step, with the features a redo took now.
    taken.step.changes = state.step.changes;
    if (!undoing) taken.step.taken = main_frame_.last_row_step().taken;
    to.push_back(std::move(taken));
    return restored();
  }
  if (!passed.empty()) {
    // Nothing left to restore: the teacher pressed the key for an edit another writer overtook.
    const std::string text = what + "할 편집이 없습니다: " + passed_over() + ", 그 전 편집을 되돌리면 바뀐 내용을 " +
                             "덮어쓰게 됩니다. 이 시트의 " + what + " 기록은 지웠습니다.";
    app_logger().warning(text);
    show_warning(&main_frame_, QStringLiteral("경고"), QString::fromStdString(text));
  }
  return false;
}

void UndoManager::undo() {
  if (main_frame_.refuse_edit_while_processing()) return;
  step(undo_stack_, redo_stack_, true);
}

void UndoManager::redo() {
  if (main_frame_.refuse_edit_while_processing()) return;
  step(redo_stack_, undo_stack_, false);
}

}  // namespace kestrin
