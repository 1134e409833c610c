// The cost of one row move in the question editor over rows whose cells are full (32,767
// characters in B to E), measured against its floor in the same run: filling the five fields
// with the same texts alone, which every move has to do. A move without a change also takes the
// undo snapshot, stores the window size and puts the editor and the table on the new row; what
// it must not cost is a rebuild of the whole table or a reread of the workbook.
//
// Prints both times and their ratio; the aim is a move within 100 ms.
//
// A second case runs 24 moves over a long sheet (4,000 rows of 8 KB) and measures what each move
// adds to the heap (bytes malloc holds, before and after): the undo states that the moves push
// share the rows that did not change, so a move that changes no row may add under 1 MiB, however
// long the table. Its floor is again filling the boxes.
// --short: smaller sheets and fewer rounds, for the test command.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/main_window.hpp"
#include "editor/ui/install.hpp"
#include "editor/ui/question_editor_window.hpp"
#include "platform/logger.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"

namespace {
using namespace kestrin;

int g_rows = 30;
int g_rounds = 20;
int g_long_rows = 4000;
int g_long_moves = 24;
bool g_memory_aim_missed = false;  // the heap per move is the same on every machine: a miss fails the run

// A cell of `size` characters of words, so the boxes wrap it as they would a real passage (at
// 32,767, Excel's limit, a full cell).
std::string sized_cell(int row, char column, std::size_t size) {
  std::string out;
  const std::string word = std::string("row") + std::to_string(row) + column + " reading ";
  while (out.size() + word.size() <= size) out += word;
  out.resize(size, 'x');
  out.back() = '.';
  return out;
}

// The queue sheet and "빈칸추론_Normal" with `rows` rows, B to E of `cell_size` characters each.
std::filesystem::path make_book(const std::filesystem::path& dir, int rows, std::size_t cell_size) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> queue, items;
  for (int i = 0; i < rows; ++i) {
    queue.push_back({std::to_string(i + 1), sized_cell(i, 'B', cell_size)});
    items.push_back({std::to_string(i + 1), sized_cell(i, 'B', cell_size), sized_cell(i, 'C', cell_size),
                     sized_cell(i, 'D', cell_size), sized_cell(i, 'E', cell_size)});
  }
  wb.write_text_rows(kQueueSheetName, queue);
  wb.add_sheet("빈칸추론_Normal");
  wb.write_text_rows("빈칸추론_Normal", items);
  const auto path = dir / "full_cells.xlsx";
  wb.save_as(path);
  return path;
}

// The main window with the editor open on row 0 of the sheet of full cells.
struct EditorSession {
  test::TempDir home;
  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
  editor::QuestionEditorWindow* window = nullptr;

  bool open(int rows, std::size_t cell_size) {
    root = bench::open_main_window(home, {install_editor});
    if (!root) return false;
    frame = root->main_frame();
    const auto book = make_book(home.path(), rows, cell_size);
    frame->load_file(QString::fromStdString(book.string()));
    QComboBox* selector = frame->sheet_selector();
    QCoreApplication::processEvents();
    selector->setCurrentIndex(selector->findText(QStringLiteral("빈칸추론_Normal")));
    frame->load_excel_into_treeview(QString::fromStdString(book.string()), QStringLiteral("빈칸추론_Normal"));
    frame->select_rows({0}, 0);
    frame->openers.open(opener::kEditCell);
    window = editor::QuestionEditorWindow::current(*frame);
    QCoreApplication::processEvents();
    return window && window->row() == 0;
  }
};

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Milliseconds a round for the five fields to get the texts of rows 1 and 0 in turn, and nothing
// else: the floor a row move is measured against.
double fill_boxes(editor::QuestionEditorWindow& w, const QuestionRows& rows, int rounds) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    const QuestionRow& row = rows[static_cast<size_t>((i + 1) % 2)];
    w.id_entry()->setText(QString::fromStdString(row[0]));
    QPlainTextEdit* boxes[] = {w.passage_box(), w.question_box(), w.answer_box(), w.explanation_box()};
    for (size_t b = 0; b < 4; ++b) boxes[b]->setPlainText(QString::fromStdString(row[b + 1]));
    QCoreApplication::processEvents();
  }
  return ms_since(t0) / rounds;
}

void BM_RowMoveAgainstFillingTheBoxes(benchmark::State& state) {
  EditorSession session;
  if (!session.open(g_rows, 32767)) {
    state.SkipWithError("the editor did not open");
    return;
  }
  editor::QuestionEditorWindow* w = session.window;
  const QuestionRows rows = session.frame->table_rows();
  // The floor: the five fields get the texts of the rows the moves go to, nothing else.
  auto fill = [&](int rounds) { return fill_boxes(*w, rows, rounds); };
  // The moves: down and up again between rows 0 and 1, the editor on row 0 before and after.
  auto move = [&](int rounds) {
    w->first_row();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      if (i % 2 == 0)
        w->next_row();
      else
        w->previous_row();
      QCoreApplication::processEvents();
    }
    return ms_since(t0) / rounds;
  };
  fill(2);  // warm: fonts, glyph caches and the layouts of both rows
  move(2);
  double fill_ms = 0, move_ms = 0;
  for (auto _ : state) {
    fill_ms = fill(g_rounds);
    move_ms = move(g_rounds);
    if (w->row() != 0) state.SkipWithError("the moves did not come back to the first row");
  }
  state.counters["fill_ms"] = fill_ms;
  state.counters["move_ms"] = move_ms;
  state.counters["move_per_fill"] = move_ms / fill_ms;
  std::printf(
      "editor row move over %d rows of full cells: %.1f ms a move, filling the five boxes alone %.1f ms "
      "(ratio %.2f; aim: a move within 100 ms)\n",
      g_rows, move_ms, fill_ms, move_ms / fill_ms);
}

// The bytes malloc holds for the program now.
double heap_mib() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void BM_MovesOverALongSheet(benchmark::State& state) {
  const std::size_t cell_size = 2048;  // B to E: a row of 8 KB
  EditorSession session;
  if (!session.open(g_long_rows, cell_size)) {
    state.SkipWithError("the editor did not open");
    return;
  }
  editor::QuestionEditorWindow* w = session.window;
  const QuestionRows rows = session.frame->table_rows();
  auto fill = [&](int rounds) { return fill_boxes(*w, rows, rounds); };
  fill(2);
  w->next_row();  // warm: both rows laid out once, the first states taken
  w->previous_row();
  QCoreApplication::processEvents();
  double fill_ms = 0, move_ms = 0, heap_before = 0, heap_after = 0;
  const std::size_t states_before = session.frame->undo_manager().undo_stack().size();
  for (auto _ : state) {
    fill_ms = fill(g_long_moves);
    malloc_trim(0);
    heap_before = heap_mib();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < g_long_moves; ++i) {
      if (i % 2 == 0)
        w->next_row();
      else
        w->previous_row();
      QCoreApplication::processEvents();
    }
    move_ms = ms_since(t0) / g_long_moves;
    malloc_trim(0);
    heap_after = heap_mib();
    if (w->row() != 0) state.SkipWithError("the moves did not come back to the first row");
  }
  const std::size_t pushed = session.frame->undo_manager().undo_stack().size() - states_before;
  if (pushed != static_cast<std::size_t>(g_long_moves)) state.SkipWithError("each move pushes one undo state");
  const double per_move_kib = (heap_after - heap_before) * 1024.0 / g_long_moves;
  if (per_move_kib >= 1024.0) {
    g_memory_aim_missed = true;
    state.SkipWithError("a move that changes no row added 1 MiB or more to the heap");
  }
  const double table_mib = static_cast<double>(g_long_rows) * 4 * static_cast<double>(cell_size) / (1024.0 * 1024.0);
  state.counters["move_ms"] = move_ms;
  state.counters["fill_ms"] = fill_ms;
  state.counters["heap_per_move_kib"] = per_move_kib;
  std::printf(
      "editor row move over %d rows of 8 KB (%.1f MiB of text): %.1f ms a move, filling the five boxes alone "
      "%.1f ms (ratio %.2f); heap %.1f MiB before %d moves, %.1f MiB after: %.1f KiB a move, %.5f of the table "
      "(aim: a move within 100 ms and under 1024 KiB)\n",
      g_long_rows, table_mib, move_ms, fill_ms, move_ms / fill_ms, heap_before, g_long_moves, heap_after,
      per_move_kib, per_move_kib / (table_mib * 1024.0));
}

}  // namespace

BENCHMARK(BM_RowMoveAgainstFillingTheBoxes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MovesOverALongSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      g_rows = 12;
      g_rounds = 6;
      g_long_rows = 1000;
      g_long_moves = 8;
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  QApplication app(n, args.data());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_memory_aim_missed ? 1 : 0;
}
