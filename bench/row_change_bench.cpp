// The cost of the main table's row changes against the layer's own change and save of the same
// result, measured in the same run (medians of alternated rounds, CPU time):
// - table: what the window's save does on 행 삭제 / 행 삽입 (위) of row 2, after it holds the sheet's
//   rows: the rows changed in memory (remove_table_rows / insert_table_rows, their formulas
//   following), then write_whole_rows with the changes (open, the row map applied to the sheet,
//   only differing rows written, save, the saved rows and what an undo needs kept);
// - window: the main window's own slots over the sheet it shows (행 삭제 and 행 삽입 (위) of row 2,
//   아래로 이동 of row 2, 위로 이동 of row 3): the undo snapshot, the table's change, its save
//   through write_whole_rows, the undo state's bookkeeping and the backup;
// - layer (the anchor): open, Workbook::delete_rows (for the others, apply_row_changes of the same
//   insert or move), save.
// On a question sheet of ROWS rows (A-E passages of a few hundred characters, or, "short", of a
// few words) beside a second sheet of ROWS/4, at three sizes; the growth exponent of each path
// between the sizes is printed beside the ratio.
//
// --short: 2,000 and 4,000 rows, one round each, for the test command.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/bench_clock.hpp"
#include "bench/main_window.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/shared_rows.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/whole_rows.hpp"
#include "shell/ui/main_frame.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace kestrin;
using kestrin::bench::cpu_now;
using kestrin::bench::median;
namespace fs = std::filesystem;

const char* kRcSheet = "빈칸추론_Normal";

std::string rc_text(int n, std::size_t length) {
  std::string out;
  std::uint32_t x = std::uint32_t(n) * 2654435761u + 7;
  while (out.size() < length) {
    x = x * 1103515245u + 12345u;
    out += "word" + std::to_string((x >> 8) % 997) + (((x >> 4) % 9 == 0) ? " 지문의 " : " ");
  }
  return out;
}

bool rc_make(const fs::path& path, int rows, bool short_rows) {
  xlsx::Workbook wb;
  if (!wb.create("대기열")) return false;
  auto fill = [&](const std::string& sheet, int count) {
    std::vector<std::vector<std::string>> table;
    for (int r = 0; r < count; ++r)
      table.push_back(short_rows ? std::vector<std::string>{"P-" + std::to_string(r + 1), rc_text(r, 12), rc_text(r + 1, 8),
                                                            "②", rc_text(r + 2, 8)}
                                 : std::vector<std::string>{"P-" + std::to_string(r + 1), rc_text(r, 300),
                                                            rc_text(r + 1, 120), "②", rc_text(r + 2, 150)});
    return wb.write_text_rows(sheet, table).ok();
  };
  return fill("대기열", rows / 4) && wb.add_sheet(kRcSheet).ok() && fill(kRcSheet, rows) && wb.save_as(path).ok();
}

enum class RcOp { Delete, Insert, Down, Up };
constexpr RcOp kRcOps[] = {RcOp::Delete, RcOp::Insert, RcOp::Down, RcOp::Up};
const char* rc_name(RcOp op) {
  return op == RcOp::Delete ? "delete" : op == RcOp::Insert ? "insert" : op == RcOp::Down ? "down  " : "up    ";
}
// The change each op makes: row 2 deleted, a row before row 2, row 2 below row 3, row 3 above row 2.
xlsx::RowChange rc_change(RcOp op) {
  return op == RcOp::Delete   ? xlsx::RowChange::deleted(2, 1)
         : op == RcOp::Insert ? xlsx::RowChange::inserted(2, 1)
         : op == RcOp::Down   ? xlsx::RowChange::moved(2, 1, 4)
                              : xlsx::RowChange::moved(3, 1, 2);
}

// One change through the table's save; the rows it holds are read beforehand (not counted).
double rc_table(const fs::path& file, const WholeRows& held, RcOp op) {
  WholeRows rows = held;
  const double start = cpu_now();
  std::vector<xlsx::RowChange> changes;
  if (op == RcOp::Delete) {
    remove_table_rows(rows, {1}, kRcSheet, &changes);
  } else if (op == RcOp::Insert) {
    insert_table_rows(rows, 1, 1, kRcSheet, &changes);
  } else {
    changes = {rc_change(op)};
    std::swap(rows[1], rows[2]);
    xlsx::follow_row_changes(rows, kRcSheet, changes);
  }
  WholeRows saved;
  xlsx::RowFeatures taken;
  // The table hands its save what it last read, which the save checks the file against.
  const DocResult r =
      write_whole_rows(file, kRcSheet, rows, sheet_digest(held), nullptr, changes, nullptr, &saved, &taken);
  const double spent = cpu_now() - start;
  if (!r) std::fprintf(stderr, "the table's write failed: %s\n", r.error.c_str());
  return r ? spent : -1;
}

// The main window over the work file, the question sheet shown (not counted).
struct RcWindow {
  test::TempDir home;
  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
  bool show(const fs::path& file) {
    if (!root) {
      root = bench::open_main_window(home, {});
      if (!root) return false;
      frame = root->main_frame();
    }
    app_state().set_excel_file(std::nullopt);  // the table goes with the file it held: nothing saved back
    const QString path = QString::fromStdString(file.string()), sheet = QString::fromUtf8(kRcSheet);
    frame->load_file(path);
    frame->update_sheet_selector_realtime(path, sheet);
    frame->load_excel_into_treeview(path, sheet);
    QCoreApplication::processEvents();
    return frame->loaded_sheet() == sheet && frame->whole_rows().size() > 3;
  }
};

// One change through the window's slot, row 2 (or 3) selected beforehand (not counted).
double rc_window(RcWindow& w, const fs::path& file, RcOp op) {
  if (!w.show(file)) return -1;
  const int row = op == RcOp::Up ? 2 : 1;
  w.frame->select_rows({row}, row);
  const std::string second = w.frame->table_rows()[1][0], third = w.frame->table_rows()[2][0];
  const double start = cpu_now();
  switch (op) {
    case RcOp::Delete: w.frame->delete_row(); break;
    case RcOp::Insert: w.frame->insert_row_above(); break;
    case RcOp::Down: w.frame->move_row_down(); break;
    case RcOp::Up: w.frame->move_row_up(); break;
  }
  QCoreApplication::processEvents();
  const double spent = cpu_now() - start;
  // The file holds the change: row 2 now holds what the change put there.
  std::vector<std::vector<std::string>> rows;
  xlsx::Workbook wb;
  if (!wb.open(file, xlsx::OpenMode::ReadOnly) || !wb.read_sheet_text(kRcSheet, rows, 1) || rows.size() < 3) return -1;
  const std::string want = op == RcOp::Delete ? third : op == RcOp::Insert ? "" : third;
  if (rows[1][0] != want || (op != RcOp::Insert && rows[2][0] != second && op != RcOp::Delete)) {
    std::fprintf(stderr, "the window's %s left row 2 holding '%s'\n", rc_name(op), rows[1][0].c_str());
    return -1;
  }
  return spent;
}

double rc_layer(const fs::path& file, RcOp op) {
  const double start = cpu_now();
  xlsx::Workbook wb;
  bool ok = wb.open(file).ok();
  ok = ok && (op == RcOp::Delete ? wb.delete_rows(kRcSheet, 2, 1) : wb.apply_row_changes(kRcSheet, {rc_change(op)}))
                 .ok();
  ok = ok && wb.save().ok();
  const double spent = cpu_now() - start;
  return ok ? spent : -1;
}

struct RcFigures {
  double table = 0, window = 0, layer = 0;
};

bool rc_measure(const fs::path& dir, int rows, bool short_rows, int rounds, RcWindow& window, RcFigures out[4]) {
  const fs::path pristine = dir / ("rows" + std::to_string(rows) + ".xlsx"), work = dir / "work.xlsx";
  if (!rc_make(pristine, rows, short_rows)) return false;
  WholeRows held;
  if (!read_whole_rows(pristine, kRcSheet, held)) return false;
  for (RcOp op : kRcOps) {
    std::vector<double> table, in_window, layer;
    for (int k = 0; k < rounds; ++k) {
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      table.push_back(rc_table(work, held, op));
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      in_window.push_back(rc_window(window, work, op));
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      layer.push_back(rc_layer(work, op));
      if (table.back() < 0 || in_window.back() < 0 || layer.back() < 0) return false;
    }
    out[int(op)] = {median(table), median(in_window), median(layer)};
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bool quick = false;
  for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--short") == 0;
  QApplication app(argc, argv);
  test::TempDir dir;
  RcWindow window;
  const std::vector<int> sizes = quick ? std::vector<int>{2000, 4000} : std::vector<int>{16000, 64000, 128000};
  std::printf(
      "Row changes at row 2 through the main table's save (rows changed in memory, write_whole_rows with the row map: "
      "open, map applied, differing rows written, save, the saved rows kept) and through the main window's slots "
      "(snapshot, change, save, undo state, backup), each against the layer's own change and save of the same result "
      "(open, delete_rows or apply_row_changes, save), CPU medians of alternated rounds, on a sheet of ROWS rows "
      "beside one of ROWS/4:\n");
  bool ok = true;
  for (const bool short_rows : {false, true}) {
    std::vector<std::vector<RcFigures>> seen(std::size(kRcOps));
    for (int rows : sizes) {
      RcFigures f[4];
      if (!rc_measure(dir.path(), rows, short_rows, quick ? 1 : 3, window, f)) {
        std::fprintf(stderr, "the measurement at %d rows failed\n", rows);
        ok = false;
        break;
      }
      for (RcOp op : kRcOps) {
        auto& points = seen[std::size_t(op)];
        points.push_back(f[int(op)]);
        std::string growth;
        if (points.size() > 1) {
          const double n = std::log(double(rows) / sizes[points.size() - 2]);
          const RcFigures &a = points[points.size() - 2], &b = points.back();
          char text[128];
          std::snprintf(text, sizeof text, " | growth exponent table %.2f, window %.2f, layer %.2f",
                        std::log(b.table / a.table) / n, std::log(b.window / a.window) / n,
                        std::log(b.layer / a.layer) / n);
          growth = text;
        }
        const RcFigures& p = f[int(op)];
        std::printf("%6d %s rows %s: table %8.1f ms = %4.2fx, window %8.1f ms = %4.2fx, layer %8.1f ms cpu%s\n", rows,
                    short_rows ? "short" : "long ", rc_name(op), p.table * 1e3, p.table / p.layer, p.window * 1e3,
                    p.window / p.layer, p.layer * 1e3, growth.c_str());
        std::fflush(stdout);
      }
    }
  }
  return ok ? 0 : 1;
}
