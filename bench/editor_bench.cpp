// The cost of one row move in the question editor over rows whose cells are full (32,767
// characters in B to E), measured against its floor in the same run: filling the five fields
// with the same texts alone, which every move has to do. A move without a change also takes the
// undo snapshot, stores the window size and puts the editor and the table on the new row; what
// it must not cost is a rebuild of the whole table or a reread of the workbook.
//
// Prints both times and their ratio; the aim is a move within 100 ms.
// --short: a smaller sheet and fewer rounds, for the test command.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/install.hpp"
#include "editor/ui/question_editor_window.hpp"
#include "platform/logger.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"

namespace {
using namespace kestrin;

int g_rows = 30;
int g_rounds = 20;

// A cell at Excel's limit, of words, so the boxes wrap it as they would a real passage.
std::string full_cell(int row, char column) {
  std::string out;
  const std::string word = std::string("row") + std::to_string(row) + column + " reading ";
  while (out.size() + word.size() <= 32767) out += word;
  out.resize(32767, 'x');
  out.back() = '.';  // no white space at the end, which a save would strip
  return out;
}

std::filesystem::path make_book(const std::filesystem::path& dir) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> queue, items;
  for (int i = 0; i < g_rows; ++i) {
    queue.push_back({std::to_string(i + 1), full_cell(i, 'B')});
    items.push_back(
        {std::to_string(i + 1), full_cell(i, 'B'), full_cell(i, 'C'), full_cell(i, 'D'), full_cell(i, 'E')});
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

  bool open() {
    app_logger().set_console(false);
    if (!test::use_fresh_app_data(home, "")) return false;
    set_message_box_handler([](QWidget*, const MessageBoxRequest&) { return true; });
    MainApp::frame_installers() = {install_editor};
    root = std::make_unique<MainApp>();
    VersionCheck current;
    current.outcome = VersionOutcome::Current;
    root->handle_version_check(current);
    frame = root->main_frame();
    const auto book = make_book(home.path());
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

void BM_RowMoveAgainstFillingTheBoxes(benchmark::State& state) {
  EditorSession session;
  if (!session.open()) {
    state.SkipWithError("the editor did not open");
    return;
  }
  editor::QuestionEditorWindow* w = session.window;
  const QuestionRows rows = session.frame->table_rows();
  // The floor: the five fields get the texts of the rows the moves go to, nothing else.
  auto fill = [&](int rounds) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      const QuestionRow& row = rows[static_cast<size_t>((i + 1) % 2)];
      w->id_entry()->setText(QString::fromStdString(row[0]));
      QPlainTextEdit* boxes[] = {w->passage_box(), w->question_box(), w->answer_box(), w->explanation_box()};
      for (size_t b = 0; b < 4; ++b) boxes[b]->setPlainText(QString::fromStdString(row[b + 1]));
      QCoreApplication::processEvents();
    }
    return ms_since(t0) / rounds;
  };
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

}  // namespace

BENCHMARK(BM_RowMoveAgainstFillingTheBoxes)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      g_rows = 12;
      g_rounds = 6;
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  QApplication app(n, args.data());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
