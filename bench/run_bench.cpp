// The generation run's own cost per item against the save that each item makes, on a workbook
// of 35 sheets holding ROWS rows in all (ROWS/35 in the target sheet 주제_Normal) plus a queue of
// the run's passages, with the backend answering at once (the result texts are made in process
// and their time is taken out). What a pass item costs: finding the passage, choosing the row,
// splitting, writing the row and the save after it. Beside it, the save alone: one row of the
// target sheet changed, then save() (the serialising and deflate of that sheet, the copy of the
// rest, the write and fsync), timed over single saves of the same workbook right after the pass.
// Medians over rounds; CPU time is shown beside wall time (the fsync dominates wall time on a busy
// disk); the ratio is taken on CPU time.
//
// Then the same run over the main window, with the queue shown in the table at QUEUE rows (100,000:
// a 14 MB workbook) while the items go into another sheet: the run's time an item (both passes, the
// second finding every item done) beside one pass alone over the same workbook (its anchor, in the
// same run), and the window's longest wait, the
// longest stretch a 10 ms timer on the window's thread went unrun (aim: under a second, so STOP
// always answers). Beside it, the opening of Make Questions over that queue: the time until its
// window shows, until its three id boxes are filled from the queue sheet, and the window's longest
// wait meanwhile; then "대기열 가져오기" in Make Questions, "수동출제" (its count of the queue until
// the count popup shows), the export window's opening and its "대기열 가져오기" over that queue,
// each with its time and the window's longest wait; the export window's opening again over a
// workbook holding an empty sheet (removed, and the workbook saved, before the window opens). Last,
// what some windows still do on the window's thread, each timed alone: the queue reads of the
// composer's passage list at its opening, of the passage of "수동출제할 지문 수정" and of
// "대기열 가져오기" in "특정 지문 전체 삭제 툴"; and two tools that rewrite the queue, "지문번호 정렬 툴"
// on it and "특정 지문 전체 삭제 툴" of one passage.
//
// Last, STOP pressed at several moments of a run over the main window, the run's thread reading the
// queue sheet at the first ones: the time until the run has ended, against the queue read alone.
//
// --short: 8,000 rows only, fewer items and rounds, for the test command. --window ROWS: the run
// over the main window alone, at a queue of ROWS; --stop ROWS: the STOP figures alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "bench/bench_clock.hpp"
#include "bench/main_window.hpp"
#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "export/ui/install.hpp"
#include "generation/ui/install.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "generation/ui/mocktest/manual_launch.hpp"
#include "generation/ui/run_control.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"
#include "generation/core/sample_results.hpp"
#include "generation/run/generation_pass.hpp"
#include "options/manual_marking.hpp"
#include "options/mocktest_composer.hpp"
#include "platform/logger.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/tools/passage_delete.hpp"
#include "shell/core/tools/sorting.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/window_waits.hpp"

namespace {

double cpu_now() { return kestrin::bench::thread_cpu_now(); }
using kestrin::bench::median;
using kestrin::bench::wall_now;
using namespace kestrin;

int g_items = 200;

std::string passage_text(int n) {
  std::string out;
  for (int s = 0; s < 8; ++s)
    out += "Sentence " + std::to_string(s) + " of passage " + std::to_string(n) +
           " talks about reading, memory and the way people learn new words every day. ";
  return out;
}

// A workbook of `sheets` type sheets holding `rows` rows in all, plus a queue of `queue` passages.
std::filesystem::path make_book(const std::filesystem::path& dir, int sheets, int rows, int queue) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> q;
  for (int i = 1; i <= queue; ++i) q.push_back({"P" + std::to_string(i), passage_text(i)});
  wb.write_text_rows(kQueueSheetName, q);
  const auto& types = 문제rows();
  for (int s = 0; s < sheets - 1; ++s) {
    const std::string name = types[static_cast<size_t>(s) % types.size()] + (s < 25 ? "_Normal" : "_Hard");
    if (wb.has_sheet(name)) continue;
    wb.add_sheet(name);
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < rows / sheets; ++i)
      r.push_back({"old" + std::to_string(i), passage_text(i), "question " + std::to_string(i), "③", "explanation"});
    wb.write_text_rows(name, r);
  }
  const auto path = dir / ("book" + std::to_string(rows) + ".xlsx");
  wb.save_as(path);
  return path;
}


struct PerItem {
  double wall = 0, cpu = 0;  // seconds per item
};

// One pass of g_items items into a fresh copy of the book; the backend's time is taken out.
PerItem run_pass(const std::filesystem::path& book, const std::filesystem::path& run) {
  std::filesystem::copy_file(book, run, std::filesystem::copy_options::overwrite_existing);
  PassInput in;
  in.workbook = run;
  in.selection.question_keys = {{"주제_Normal", true}};
  for (int i = 1; i <= g_items; ++i) in.selection.question_ids.push_back("P" + std::to_string(i));
  double backend_wall = 0, backend_cpu = 0;
  in.fetch = [&](const GenerationRequest& r) -> std::optional<std::string> {
    const double w = wall_now(), c = cpu_now();
    std::string text = sample_result_text(r.sheet_type, r.title, r.passage);
    backend_wall += wall_now() - w;
    backend_cpu += cpu_now() - c;
    return text;
  };
  const double w = wall_now(), c = cpu_now();
  PassOutcome out = process_excel_pass(in, {});
  const double wall = wall_now() - w - backend_wall, cpu = cpu_now() - c - backend_cpu;
  if (out.failed || out.items_written != g_items) {
    std::fprintf(stderr, "pass failed: %s (%d items written)\n", out.error.c_str(), out.items_written);
    std::exit(1);
  }
  return {wall / g_items, cpu / g_items};
}

// Single saves of the book, each after one changed row of the target sheet, once that sheet holds
// as many rows as it does halfway through the pass (the pass appends one row an item).
PerItem save_alone(const std::filesystem::path& book, const std::filesystem::path& copy, int saves) {
  std::filesystem::copy_file(book, copy, std::filesystem::copy_options::overwrite_existing);
  xlsx::Workbook wb;
  if (!wb.open(copy)) {
    std::fprintf(stderr, "cannot open %s\n", copy.c_str());
    std::exit(1);
  }
  std::vector<std::vector<std::string>> rows;
  wb.read_sheet_text("주제_Normal", rows, 5);
  std::vector<std::vector<std::string>> added;
  for (int i = 0; i < g_items / 2; ++i)
    added.push_back({"P" + std::to_string(i), passage_text(i), "question", "③", "explanation"});
  xlsx::WriteArea end;
  end.first_row = static_cast<int>(rows.size()) + 1;
  wb.write_text_rows("주제_Normal", added, end);
  wb.save();
  std::vector<double> walls, cpus;
  for (int i = 0; i < saves; ++i) {
    xlsx::WriteArea area;
    area.first_row = 5 + i;
    area.style = xlsx::CellStyle::Wrap;
    wb.write_text_rows("주제_Normal", {{"P" + std::to_string(i), passage_text(i), "question", "③", "explanation"}},
                       area);
    wb.set_column_widths("주제_Normal", xlsx::kGenerationColumnWidths);
    const double w = wall_now(), c = cpu_now();
    if (!wb.save()) {
      std::fprintf(stderr, "save failed\n");
      std::exit(1);
    }
    walls.push_back(wall_now() - w);
    cpus.push_back(cpu_now() - c);
  }
  return {median(walls), median(cpus)};
}

void compare_at(int rows, int rounds) {
  test::TempDir dir;
  const auto book = make_book(dir.path(), 35, rows, g_items);
  std::vector<double> item_wall, item_cpu, save_wall, save_cpu;
  for (int r = 0; r < rounds; ++r) {
    const PerItem item = run_pass(book, dir / "run.xlsx");
    item_wall.push_back(item.wall);
    item_cpu.push_back(item.cpu);
    const PerItem save = save_alone(book, dir / "alone.xlsx", 5);
    save_wall.push_back(save.wall);
    save_cpu.push_back(save.cpu);
  }
  const double iw = median(item_wall), ic = median(item_cpu), sw = median(save_wall), sc = median(save_cpu);
  std::printf(
      "%6d rows over 35 sheets, %d items a pass, medians of %d rounds: pass item %6.2f ms cpu %6.2f ms wall | "
      "save alone %6.2f ms cpu %6.2f ms wall | = %.2fx the save (cpu, aim <= 1.3x)\n",
      rows, g_items, rounds, ic * 1e3, iw * 1e3, sc * 1e3, sw * 1e3, ic / sc);
  std::fflush(stdout);
}

template <typename Pred>
void spin_until(Pred done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void window_at(int queue_rows, int items) {
  test::TempDir home;
  auto root = bench::open_main_window(home, {install_generation, install_export});
  if (!root) {
    std::fprintf(stderr, "no app data folder\n");
    std::exit(1);
  }
  MainFrame* frame = root->main_frame();
  app_state().is_logged_in = true;

  const auto book = make_book(home.path(), 1, 0, queue_rows);
  const int saved_items = g_items;
  g_items = items;
  const PerItem alone = run_pass(book, home / "alone.xlsx");  // the anchor
  g_items = saved_items;

  const auto run_book = home / "window.xlsx";
  std::filesystem::copy_file(book, run_book);
  frame->load_file(QString::fromStdString(run_book.string()));  // shows 대기열
  RunController* run = RunController::of(*frame);
  run->fetch_override = [](const GenerationRequest& r) -> std::optional<std::string> {
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  RunSelection sel;
  sel.question_keys = {{"주제_Normal", true}};
  for (int i = 1; i <= items; ++i) sel.question_ids.push_back("P" + std::to_string(i));
  run->set_selection(sel);
  double run_wall = 0, run_wait = 0;
  {
    test::WindowWaits wait;
    const double w = wall_now();
    if (!run->run_processing_threaded()) {
      std::fprintf(stderr, "the run did not start\n");
      std::exit(1);
    }
    spin_until([&] { return !run->running() && !frame->table_load_pending(); });
    run_wall = wall_now() - w;
    run_wait = static_cast<double>(wait.longest_ms());
  }
  // Both passes walk the items; the second finds them done and writes nothing.
  std::printf(
      "%6d queue rows shown, %d items into another sheet: %7.1f ms an item in the window, %6.1f ms alone "
      "(= %.2fx) | the window's longest wait %7.1f ms (aim < 1000 ms)\n",
      queue_rows, items, run_wall / items * 1e3, alone.wall * 1e3, run_wall / items / alone.wall, run_wait);
  std::fflush(stdout);

  MakeQuestions* host = MakeQuestions::of(*frame);
  int fills = 0;
  QObject::connect(host, &MakeQuestions::boxes_filled, [&fills] { ++fills; });
  double open_shown = 0, open_wall = 0, open_wait = 0;
  {
    fills = 0;
    test::WindowWaits wait;
    const double w = wall_now();
    frame->openers.open(opener::kMakeQuestions);
    spin_until([&] { return host->popup() && host->popup()->isVisible(); });
    open_shown = wall_now() - w;
    spin_until([&] { return fills > 0; });
    open_wall = wall_now() - w;
    open_wait = static_cast<double>(wait.longest_ms());
  }
  std::printf(
      "%6d queue rows: Make Questions shows in %7.1f ms, its boxes filled in %7.1f ms | the window's longest wait "
      "%7.1f ms (aim < 1000 ms)\n",
      queue_rows, open_shown * 1e3, open_wall * 1e3, open_wait);
  // Times "대기열 가져오기" pressed by `press` until `done()`; prints the line of `what`.
  auto press_fetch = [&](const char* what, const std::function<void()>& press, const std::function<bool()>& done) {
    test::WindowWaits wait;
    const double w = wall_now();
    press();
    spin_until(done);
    std::printf(
        "%6d queue rows: 대기열 가져오기 in %-14s %7.1f ms | the window's longest wait %7.1f ms (aim < 1000 ms)\n",
        queue_rows, what, (wall_now() - w) * 1e3, static_cast<double>(wait.longest_ms()));
  };
  {
    fills = 0;
    host->popup()->button(SelectionTab::Questions, QStringLiteral("지우기"))->click();
    press_fetch(
        "Make Questions",
        [&] { host->popup()->button(SelectionTab::Questions, QStringLiteral("대기열 가져오기"))->click(); },
        [&] { return fills > 0; });
  }
  {
    ManualMockTestLaunch* launch = ManualMockTestLaunch::of(*frame);
    int counts = 0;
    QObject::connect(launch, &ManualMockTestLaunch::queue_counted, [&counts] { ++counts; });
    test::WindowWaits wait;
    const double w = wall_now();
    host->popup()->button(SelectionTab::MockTest, QStringLiteral("수동출제"))->click();
    spin_until([&] { return counts > 0; });
    std::printf(
        "%6d queue rows: 수동출제 shows its count in %7.1f ms | the window's longest wait %7.1f ms (aim < 1000 ms)\n",
        queue_rows, (wall_now() - w) * 1e3, static_cast<double>(wait.longest_ms()));
    if (!launch->popup()) {
      std::fprintf(stderr, "the count popup did not show\n");
      std::exit(1);
    }
    launch->on_popup_close();
    host->close_window();
  }
  // Opens the export window and waits until its box is filled; prints the line, `over` naming
  // what the workbook holds beyond the queue.
  auto open_export = [&](const char* over) {
    test::WindowWaits wait;
    const double w = wall_now();
    frame->open_extract_checkbox();
    auto* exporter = word_export::ExportSession::of(*frame)->export_popup();
    if (!exporter) {
      std::fprintf(stderr, "the export window did not open\n");
      std::exit(1);
    }
    const double shown = wall_now() - w;
    spin_until([&] { return !exporter->fetching(); });
    std::printf(
        "%6d queue rows: the export window%s shows in %7.1f ms, its box filled in %7.1f ms | the window's longest "
        "wait %7.1f ms (aim < 1000 ms)\n",
        queue_rows, over, shown * 1e3, (wall_now() - w) * 1e3, static_cast<double>(wait.longest_ms()));
    return exporter;
  };
  {
    auto* exporter = open_export("");
    exporter->button(QStringLiteral("지우기"))->click();  // the ids go into an empty box, as at opening
    press_fetch(
        "the export", [&] { exporter->button(QStringLiteral("대기열 가져오기"))->click(); },
        [&] { return !exporter->fetching(); });
    exporter->on_popup_close();
  }
  {
    // The export window's opening once more, the workbook now holding an empty sheet: the main
    // window removes it and saves the workbook before the window opens.
    if (xlsx::Workbook wb; !wb.open(run_book) || !wb.add_sheet("빈칸추론_Normal") || !wb.save()) {
      std::fprintf(stderr, "the empty sheet was not added\n");
      std::exit(1);
    }
    open_export(", an empty sheet removed first,")->on_popup_close();
  }
  {
    const auto timed = [](const std::function<void()>& read) {
      const double w = wall_now();
      read();
      return (wall_now() - w) * 1e3;
    };
    const double ids = timed([&] { options::load_waiting_list_items(run_book); });
    const double passage = timed([&] { options::load_queue_passage(run_book, "P" + std::to_string(queue_rows / 2)); });
    std::vector<std::string> queue_ids;
    bool found = false;
    const double tool_ids = timed([&] { read_queue_ids(run_book, queue_ids, found); });
    std::printf(
        "%6d queue rows: read on the window's thread, alone: the composer's passage list %7.1f ms, the passage of "
        "수동출제할 지문 수정 %7.1f ms, 대기열 가져오기 of 특정 지문 전체 삭제 툴 %7.1f ms\n",
        queue_rows, ids, passage, tool_ids);
    // Two tools of the menus that read and write the whole queue on the window's thread, alone.
    bool had_data = false;
    const double sorted = timed([&] { sort_sheet_rows(run_book, kQueueSheetName, true, had_data); });
    PassageDeletion deletion;
    const double deleted = timed([&] { delete_passages(run_book, {"P7"}, false, deletion); });
    std::printf(
        "%6d queue rows: written on the window's thread, alone: 지문번호 정렬 툴 on 대기열 %7.1f ms, 특정 지문 전체 "
        "삭제 툴 of one passage %7.1f ms\n",
        queue_rows, sorted, deleted);
  }
  std::fflush(stdout);
  root.reset();
  app_state().reset();
}

// STOP during a run over the main window at a queue of `queue_rows`: pressed at several moments
// from the run's start (fractions of the queue read alone, so also while the run's thread reads
// the queue sheet), each time from STOP until the run has ended. The anchor is the run's own queue
// read, alone in the same process: opening the workbook and reading its queue sheet.
void stop_at(int queue_rows) {
  test::TempDir home;
  auto root = bench::open_main_window(home, {install_generation});
  if (!root) {
    std::fprintf(stderr, "no app data folder\n");
    std::exit(1);
  }
  MainFrame* frame = root->main_frame();
  app_state().is_logged_in = true;
  const auto book = make_book(home.path(), 1, 0, queue_rows);
  std::vector<double> reads, opens;
  for (int r = 0; r < 3; ++r) {
    const double w = wall_now();
    xlsx::Workbook wb;
    std::vector<std::vector<std::string>> queue;
    if (!wb.open(book)) {
      std::fprintf(stderr, "the workbook was not opened\n");
      std::exit(1);
    }
    opens.push_back(wall_now() - w);
    if (!wb.read_sheet_text(kQueueSheetName, queue, 2)) {
      std::fprintf(stderr, "the queue was not read\n");
      std::exit(1);
    }
    reads.push_back(wall_now() - w);
  }
  const double read = median(reads);
  std::printf("%6d queue rows: the workbook opens in %.0f ms, its queue sheet is read %.0f ms after\n", queue_rows,
              median(opens) * 1e3, (read - median(opens)) * 1e3);
  const auto run_book = home / "stop.xlsx";
  std::filesystem::copy_file(book, run_book);
  frame->load_file(QString::fromStdString(run_book.string()));
  RunController* run = RunController::of(*frame);
  run->fetch_override = [](const GenerationRequest& r) -> std::optional<std::string> {
    return sample_result_text(r.sheet_type, r.title, r.passage);
  };
  RunSelection sel;
  sel.question_keys = {{"주제_Normal", true}};
  for (int i = 1; i <= 50; ++i) sel.question_ids.push_back("P" + std::to_string(i));
  run->set_selection(sel);
  double longest = 0;
  std::string each;
  for (const double at : {0.0, 0.2, 0.5, 0.8, 1.2}) {
    if (!run->run_processing_threaded()) {
      std::fprintf(stderr, "the run did not start\n");
      std::exit(1);
    }
    const double started = wall_now();
    spin_until([&] { return wall_now() - started >= at * read; });
    const double pressed = wall_now();
    frame->abort_button()->click();
    spin_until([&] { return !run->running(); });
    const double took = wall_now() - pressed;
    longest = std::max(longest, took);
    char part[64];
    std::snprintf(part, sizeof part, "%s%.0f ms", each.empty() ? "" : ", ", took * 1e3);
    each += part;
    spin_until([&] { return !frame->table_load_pending(); });
  }
  std::printf(
      "%6d queue rows: STOP pressed at 0, 0.2, 0.5, 0.8 and 1.2 times the queue read (%.0f ms alone) answered by "
      "the run's end in %s | longest = %.2fx the queue read (aim: well under 1x, under a second)\n",
      queue_rows, read * 1e3, each.c_str(), longest / read);
  std::fflush(stdout);
  root.reset();
  app_state().reset();
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int window_only = 0;  // --window ROWS: the window's run alone, at that queue
  int stop_only = 0;    // --stop ROWS: STOP during the window's run alone, at that queue
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) quick = true;
    if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) window_only = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--stop") == 0 && i + 1 < argc) stop_only = std::atoi(argv[++i]);
  }
  QApplication app(argc, argv);
  app_logger().set_console(false);
  g_items = quick ? 20 : 100;
  if (window_only > 0) {
    window_at(window_only, 50);
    return 0;
  }
  if (stop_only > 0) {
    stop_at(stop_only);
    return 0;
  }
  std::printf("A generation pass per item against the save each item makes:\n");
  for (int rows : quick ? std::vector<int>{8000} : std::vector<int>{8000, 32000}) compare_at(rows, quick ? 2 : 5);
  std::printf("The same run over the main window, the queue shown:\n");
  for (int rows : quick ? std::vector<int>{8000} : std::vector<int>{8000, 100000}) window_at(rows, quick ? 10 : 50);
  std::printf("STOP during a run over the main window:\n");
  for (int rows : quick ? std::vector<int>{8000} : std::vector<int>{8000, 100000}) stop_at(rows);
  return 0;
}
