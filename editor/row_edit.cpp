/*
 * Decides what a save writes, where a row or type move ends and what the refusal boxes say, all
 * from plain texts and numbers. Saves and change detection both go through stripped(), so blanks
 * at the ends of a field do not count as an edit. Row moves come singly or summed in a
 * QueuedRowMove, and a sum of one press is handed back to the single-move rule. walk_types()
 * settles the order of the sheets and leaves loading and searching to its callback.
 */
#include "editor/row_edit.hpp"

#include <QString>
#include <algorithm>

namespace kestrin::editor {

std::string stripped(std::string_view text) {
  // The detour through QString makes trimmed() see white space outside ASCII, such as U+3000.
  // Bytes that are not valid UTF-8 come back as replacement characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string content_snapshot(const std::vector<std::string>& fields) {
  std::string joined;
  for (const auto& f : fields) joined += f + " ";
  return stripped(joined);
}

bool CellChanges::any() const {
  // Tests for a value, not for text: a cell the teacher emptied holds "" and still counts as a
  // change.
  return std::any_of(cells.begin(), cells.end(), [](const auto& c) { return c.has_value(); });
}

RowTexts CellChanges::applied_to(RowTexts row) const {
  for (size_t i = 0; i < 5; ++i)
    if (cells[i]) row[i] = *cells[i];
  return row;
}

CellChanges changed_cells(const RowTexts& loaded, const RowTexts& now) {
  CellChanges ch;
  // Loaded "cat " against "cat" leaves the cell unset; loaded "cat" against "" sets it to "". What
  // is stored is the stripped text.
  for (size_t i = 0; i < 5; ++i)
    if (stripped(loaded[i]) != stripped(now[i])) ch.cells[i] = stripped(now[i]);
  return ch;
}

RowTarget row_target(RowMove move, int selected, int row_count) {
  // First and Last return the end row even when it is already selected, so that row is loaded
  // again.
  RowTarget t;
  const char* first = "첫 번째 지문입니다.";
  const char* last = "마지막 지문입니다.";
  switch (move) {
    case RowMove::First:
      if (row_count == 0)
        t.info = first;
      else
        t.row = 0;
      break;
    case RowMove::Last:
      if (row_count == 0)
        t.info = last;
      else
        t.row = row_count - 1;
      break;
    case RowMove::Previous:
      // Tested before the ends, so an empty table gives the error here and not an end text.
      if (selected < 0 || selected >= row_count)
        t.error = "No row selected.";
      else if (selected == 0)
        t.info = first;
      else
        t.row = selected - 1;
      break;
    case RowMove::Next:
      if (selected < 0 || selected >= row_count)
        t.error = "No row selected.";
      else if (selected == row_count - 1)
        t.info = last;
      else
        t.row = selected + 1;
      break;
  }
  return t;
}

void QueuedRowMove::add(RowMove move) {
  ++presses;
  switch (move) {
    case RowMove::First:
      // An end drops the steps gathered before it: Next, Next, First, Next leaves one step down
      // from the first row, with presses at 4.
      from = From::First;
      steps = 0;
      break;
    case RowMove::Last:
      from = From::Last;
      steps = 0;
      break;
    case RowMove::Previous:
      --steps;
      break;
    case RowMove::Next:
      ++steps;
      break;
  }
}

RowTarget row_target(const QueuedRowMove& move, int selected, int row_count) {
  if (move.presses == 1) {
    if (move.from == QueuedRowMove::From::First) return row_target(RowMove::First, selected, row_count);
    if (move.from == QueuedRowMove::From::Last) return row_target(RowMove::Last, selected, row_count);
    // A single press that is not an end has left steps at -1 or +1, so the sign tells which key it
    // was.
    return row_target(move.steps < 0 ? RowMove::Previous : RowMove::Next, selected, row_count);
  }
  RowTarget t;
  int start = selected;
  if (move.from == QueuedRowMove::From::First) {
    start = 0;
  } else if (move.from == QueuedRowMove::From::Last) {
    // This is -1 for an empty table, but the empty check below returns before it is used.
    start = row_count - 1;
  } else if (selected < 0 || selected >= row_count) {
    t.error = "No row selected.";
    return t;
  }
  // With no rows, only a sum that began at an end gets here; one from the selection has already
  // failed the check above.
  if (row_count == 0) {
    t.info = move.from == QueuedRowMove::From::First || move.steps < 0 ? "첫 번째 지문입니다." : "마지막 지문입니다.";
    return t;
  }
  // With 10 rows, row 8 selected and five steps down, wanted is 13: the last-row text is set and
  // the row is clamped to 9.
  const long wanted = static_cast<long>(start) + move.steps;
  if (wanted < 0) t.info = "첫 번째 지문입니다.";
  if (wanted > row_count - 1) t.info = "마지막 지문입니다.";
  const int row = static_cast<int>(std::clamp<long>(wanted, 0, row_count - 1));
  // Next followed by Previous ends where it began, so neither a row nor a text is set.
  if (row != selected) t.row = row;
  return t;
}

TypeWalk walk_types(const std::vector<std::string>& sheets, const std::string& start, TypeMove move,
                    const std::function<bool(const std::string&)>& try_sheet) {
  TypeWalk walk;
  const auto at = std::find(sheets.begin(), sheets.end(), start);
  std::vector<std::string> order;
  if (move == TypeMove::First || move == TypeMove::Last) {
    order = sheets;
    if (move == TypeMove::Last) std::reverse(order.begin(), order.end());
  } else if (at == sheets.end()) {
    walk.missing_start = true;
    return walk;
  } else if (move == TypeMove::Next) {
    order.assign(at + 1, sheets.end());
  } else {
    // A reverse iterator made from `at` points to the element before it, so the start sheet is
    // left out. For A, B, C, D and start C, Previous tries B then A, Next tries D, and Last tries
    // D, C, B, A.
    order.assign(std::make_reverse_iterator(at), sheets.rend());
  }
  for (const auto& sheet : order) {
    if (try_sheet(sheet)) {
      walk.found = sheet;
      return walk;
    }
  }
  // A First or Last walk that finds nothing ends with no flag set.
  walk.end_message = move == TypeMove::Previous || move == TypeMove::Next;
  return walk;
}

std::string type_end_message(TypeMove move, std::string_view entry_text) {
  const std::string id(entry_text);
  if (move == TypeMove::Previous) return "지문번호 '" + id + "'가 존재하는 첫 번째 유형입니다.";
  return "지문번호 '" + id + "'가 존재하는 마지막 유형입니다.";
}

namespace {
// How the teacher goes on after a refused save: the table shows the file as it is now.
const char* const kRefusedSaveNextStep =
    "\n표를 파일의 지금 내용으로 다시 불러왔습니다. 편집한 내용을 복사해 두고 이 창을 닫은 뒤, 표에서 그 행을 "
    "다시 열어 붙여 넣고 저장하세요.";
}  // namespace

std::string changed_elsewhere_message(const std::string& sheet, int row, int column) {
  static const char* const kFields[] = {"지문번호", "지문", "문제", "정답", "해설"};
  // The range check keeps the array read in bounds; column 3 gives "문제" and the letter C.
  const std::string field = column >= 1 && column <= 5 ? kFields[column - 1] : "";
  return "'" + sheet + "' 시트 " + std::to_string(row) + "행 " + std::string(1, char('A' + column - 1)) + "열(" +
         field +
         ")을 이 창이 읽은 뒤에 다른 프로그램이 바꿨습니다.\n그 내용을 덮어쓰지 않도록 아무것도 저장하지 "
         "않았습니다. 편집한 내용은 창에 그대로 남아 있습니다." +
         kRefusedSaveNextStep;
}

std::string moved_elsewhere_message(const std::string& sheet, const std::string& passage_id, int row, bool twice) {
  const std::string who =
      passage_id.empty() ? std::to_string(row) + "행(지문번호 없음)" : "지문번호 '" + passage_id + "'의 행";
  const std::string what = twice ? "옮겨졌고, 이 창이 읽은 내용 그대로인 행이 여러 개라 어느 행인지 알 수 없습니다."
                                 : "옮겨지거나 바뀌어, 이 창이 읽은 내용 그대로인 행을 찾지 못했습니다.";
  return "'" + sheet + "' 시트의 " + who + "이 이 창이 읽은 뒤에 다른 프로그램에서 " + what +
         "\n다른 지문의 행에 쓰지 않도록 아무것도 저장하지 않았습니다. 편집한 내용은 창에 그대로 남아 있습니다." +
         kRefusedSaveNextStep;
}

}  // namespace kestrin::editor
