// The cost of the main table's 오름차순 정렬 as the teacher meets it, against the layer's own sort
// of the same sheet, measured in the same run (medians of alternated rounds, CPU time of the
// process):
// - table: the row menu's sort on the shown type sheet of a real main window: the check that the
//   file still holds what the table shows, the order by column A, the row map applied, the save,
//   the table showing the sorted sheet and the undo state kept;
// - layer (the anchor): open, read the sheet's values, order them by column A (RowOrder), the row
//   map applied (Workbook::apply_row_changes of the reorder), save.
// On a type sheet of ROWS rows (A-E, short passages, column A in shuffled order) beside a queue of
// ROWS/4, at three sizes; the growth exponent of each between the sizes is printed beside the ratio
// (1 for linear).
//
// --short: 2,000 and 4,000 rows, one round each, for the test command.
#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "bench/main_window.hpp"
#include "bench/question_book.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/sheet_rewrite.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/undo_manager.hpp"

namespace {

using namespace kestrin;
using kestrin::bench::cpu_now;
using kestrin::bench::median;
namespace fs = std::filesystem;

const char* kSbSheet = "빈칸추론_Normal";

bool sb_make(const fs::path& path, int rows) {
  xlsx::Workbook wb;
  if (!wb.create("대기열")) return false;
  std::vector<std::vector<std::string>> queue, items;
  for (int r = 0; r < rows / 4; ++r) queue.push_back({"P-" + std::to_string(r), bench::passage(r, 300, nullptr)});
  std::uint32_t x = 12345;
  for (int r = 0; r < rows; ++r) {
    x = x * 1103515245u + 12345u;
    items.push_back({"P-" + std::to_string((x >> 8) % 1000000), bench::passage(r, 300, nullptr),
                     bench::passage(r + 1, 120, nullptr), "②", bench::passage(r + 2, 150, nullptr)});
  }
  return wb.write_text_rows("대기열", queue).ok() && wb.add_sheet(kSbSheet).ok() &&
         wb.write_text_rows(kSbSheet, items).ok() && wb.save_as(path).ok();
}

// The row menu's sort over the shown sheet; the workbook is opened and the sheet shown beforehand
// (not counted).
double sb_table(MainFrame& frame, const fs::path& file, int rows) {
  app_state().set_excel_file(std::nullopt);
  frame.undo_manager().clear();
  frame.load_file(QString::fromStdString(file.string()));
  frame.update_sheet_selector_realtime(QString::fromStdString(file.string()), QString::fromUtf8(kSbSheet));
  frame.load_excel_into_treeview(QString::fromStdString(file.string()), QString::fromUtf8(kSbSheet));
  QCoreApplication::processEvents();
  if (frame.loaded_sheet() != QString::fromUtf8(kSbSheet) || frame.whole_rows().size() < size_t(rows)) return -1;
  frame.select_rows({0}, 0);
  const double start = cpu_now();
  frame.sort_ascend();
  const double spent = cpu_now() - start;
  QCoreApplication::processEvents();
  const bool sorted = frame.undo_manager().undo_stack().size() == 1 && frame.whole_rows().size() == size_t(rows) &&
                      frame.whole_rows().front()[0].text <= frame.whole_rows().back()[0].text;
  if (!sorted) std::fprintf(stderr, "the table's sort did not sort\n");
  return sorted ? spent : -1;
}

double sb_layer(const fs::path& file) {
  const double start = cpu_now();
  xlsx::Workbook wb;
  bool ok = wb.open(file).ok();
  SheetRows rows;
  xlsx::ReadOptions values;
  values.keep_stored = false;
  values.drop_trailing_empty_rows = true;
  ok = ok && wb.read_sheet(kSbSheet, rows, values).ok();
  if (ok) {
    const std::vector<int> from = RowOrder(rows).sort(rows, false);
    const auto change = xlsx::reorder_of(from);
    ok = change && wb.apply_row_changes(kSbSheet, {*change}).ok() && wb.save().ok();
  }
  const double spent = cpu_now() - start;
  return ok ? spent : -1;
}

struct SbFigures {
  double table = 0, layer = 0;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bool quick = false;
  for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--short") == 0;
  QApplication app(argc, argv);
  test::TempDir home;
  std::unique_ptr<MainApp> root = bench::open_main_window(home, {});
  if (!root) return 1;
  MainFrame& frame = *root->main_frame();
  const std::vector<int> sizes = quick ? std::vector<int>{2000, 4000} : std::vector<int>{4000, 16000, 64000};
  const int rounds = quick ? 1 : 3;
  std::printf(
      "오름차순 정렬 of a shown type sheet through the main table (check, order, row map, save, the table showing the "
      "sorted rows, the undo state) against the layer's own sort and save (open, read the values, order, row map, "
      "save), CPU medians of alternated rounds, on a sheet of ROWS rows beside a queue of ROWS/4:\n");
  std::vector<SbFigures> seen;
  for (int rows : sizes) {
    const fs::path pristine = home.path() / ("sort" + std::to_string(rows) + ".xlsx"), work = home.path() / "work.xlsx";
    if (!sb_make(pristine, rows)) {
      std::fprintf(stderr, "cannot make the workbook of %d rows\n", rows);
      return 1;
    }
    std::vector<double> table, layer;
    for (int k = 0; k < rounds; ++k) {
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      table.push_back(sb_table(frame, work, rows));
      fs::copy_file(pristine, work, fs::copy_options::overwrite_existing);
      layer.push_back(sb_layer(work));
      if (table.back() < 0 || layer.back() < 0) {
        std::fprintf(stderr, "the measurement at %d rows failed\n", rows);
        return 1;
      }
    }
    seen.push_back({median(table), median(layer)});
    std::string growth;
    if (seen.size() > 1) {
      const double n = std::log(double(rows) / sizes[seen.size() - 2]);
      char text[96];
      std::snprintf(text, sizeof text, " | growth exponent table %.2f, layer %.2f",
                    std::log(seen.back().table / seen[seen.size() - 2].table) / n,
                    std::log(seen.back().layer / seen[seen.size() - 2].layer) / n);
      growth = text;
    }
    std::printf("%6d rows sort: table %8.1f ms cpu, layer %8.1f ms cpu = %4.2fx%s\n", rows, seen.back().table * 1e3,
                seen.back().layer * 1e3, seen.back().table / seen.back().layer, growth.c_str());
    std::fflush(stdout);
  }
  return 0;
}
