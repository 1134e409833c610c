// The cost of a replace over every sheet (찾아 바꾸기, "전체유형") and of the table's save of
// scattered rows, each against its anchor in the same run: one save of the sheets the work changed.
//
// 1. replace_in_all_sheets of a word that "대기열" holds in every row (and the type sheet in one
//    row), against the anchor: open the workbook, read its sheets as the replace does, change one
//    cell in each sheet the replace changes, save. The replace re-writes thousands of cells; the
//    anchor re-writes as many sheets, so the ratio is what the replace costs beyond its save.
// 2. write_whole_rows of the queue sheet with every other row changed (rows scattered over the
//    sheet, each written whole), against the anchor of one cell changed in that sheet and saved.
// 3. On the teacher's workbook (35 sheets), a replace that matches one row of one sheet, against
//    the anchor of that one sheet saved: only the sheets a replace changes are written again.
// Each is timed at growing row counts; the growth exponent is log(t_last / t_first) /
// log(rows_last / rows_first), 1 for linear. The best of alternated rounds (the machine's
// load only ever adds), CPU time of the process.
//
// --short: 1,000 to 4,000 rows and fewer rounds (a few seconds), for the test command.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "bench/question_book.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/tools/find_replace.hpp"
#include "shell/core/shared_rows.hpp"
#include "shell/core/whole_rows.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace kestrin;
using kestrin::bench::cpu_now;
using kestrin::bench::make_book;

// The anchor: open, read every sheet as the replace reads it, change one cell of each of `sheets`,
// save; CPU seconds.
double anchor_save(const std::filesystem::path& file, const std::vector<std::string>& sheets) {
  const double c = cpu_now();
  xlsx::Workbook wb;
  if (!wb.open(file)) return -1;
  for (const auto& name : wb.sheet_names()) {
    std::vector<xlsx::Row> rows;
    wb.read_sheet(name, rows, {5, false});
  }
  for (const auto& name : sheets) wb.write_text_rows(name, {{"바뀐 셀"}}, {3, 2, 1, false, xlsx::CellStyle::Keep});
  if (!wb.save()) return -1;
  return cpu_now() - c;
}

double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

struct Point {
  int rows = 0;
  double work = 0, anchor = 0;
};

// Fails the run past the aim; in the short mode, whose small sizes a busy machine blurs, only past
// twice the aim (the figures printed are what to read).
void report(const char* what, const std::vector<Point>& points, double aim, bool quick, bool& ok) {
  std::printf("%s\n", what);
  double worst = 0;
  for (const Point& p : points) {
    const double ratio = p.work / p.anchor;
    worst = std::max(worst, ratio);
    std::printf("  %6d rows: %8.1f ms cpu, anchor %8.1f ms cpu = %4.2fx\n", p.rows, p.work * 1e3, p.anchor * 1e3,
                ratio);
  }
  const Point &a = points.front(), &b = points.back();
  const double exponent = std::log(b.work / a.work) / std::log(double(b.rows) / a.rows);
  std::printf("  ratio (worst) %4.2fx (aim: within %.1fx), growth exponent %4.2f (aim: about 1, linear)\n", worst, aim,
              exponent);
  std::fflush(stdout);
  const double slack = quick ? 2.0 : 1.0;
  if (worst > aim * slack || exponent > 1.3 * slack) ok = false;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--short") == 0;
  const std::vector<int> sizes = quick ? std::vector<int>{1000, 4000} : std::vector<int>{2000, 4000, 8000, 16000, 32000};
  const int rounds = 3;
  test::TempDir dir;
  bool ok = true;

  std::vector<Point> replace, scattered, few;
  for (int rows : sizes) {
    const auto file = make_book(dir / ("q" + std::to_string(rows) + ".xlsx"), rows, 0, "apple");
    std::vector<double> work, anchor;
    FindReplaceSpec spec;
    for (int r = 0; r < rounds; ++r) {
      // Each round turns the word into another and back, so every round finds every row.
      spec.find = r % 2 ? "pear" : "apple";
      spec.replace = r % 2 ? "apple" : "pear";
      int count = 0;
      const double c = cpu_now();
      std::vector<std::string> changed;
      if (!replace_in_all_sheets(file, spec, count, &changed)) ok = false;
      work.push_back(cpu_now() - c);
      if (count < rows) std::fprintf(stderr, "the replace changed %d cells of %d rows\n", count, rows), ok = false;
      anchor.push_back(anchor_save(file, changed));
    }
    replace.push_back({rows, best(work), best(anchor)});

    // The table's save with every other row changed, over the sheet as the table last read it
    // (the anchor's save changes a cell of it, so the table reads it again, untimed).
    WholeRows table;
    work.clear(), anchor.clear();
    for (int r = 0; r < rounds; ++r) {
      if (!read_whole_rows(file, "대기열", table)) ok = false;
      const std::uint64_t held = sheet_digest(table);
      for (size_t i = 0; i < table.size(); i += 2) table[i][3] = xlsx::Cell::make_text("정답 " + std::to_string(r));
      const double c = cpu_now();
      if (!write_whole_rows(file, "대기열", table, held)) ok = false;
      work.push_back(cpu_now() - c);
      anchor.push_back(anchor_save(file, {"대기열"}));
    }
    scattered.push_back({rows, best(work), best(anchor)});

    // The teacher's workbook: a replace that finds one row of one sheet.
    const auto teacher = make_book(dir / ("t" + std::to_string(rows) + ".xlsx"), rows, 34, "mango");
    work.clear(), anchor.clear();
    for (int r = 0; r < rounds; ++r) {
      spec.find = r % 2 ? "kiwi" : "mango";
      spec.replace = r % 2 ? "mango" : "kiwi";
      int count = 0;
      std::vector<std::string> changed;
      const double c = cpu_now();
      if (!replace_in_all_sheets(teacher, spec, count, &changed)) ok = false;
      work.push_back(cpu_now() - c);
      if (changed.size() != 1) std::fprintf(stderr, "the replace wrote %zu sheets\n", changed.size()), ok = false;
      anchor.push_back(anchor_save(teacher, changed));
    }
    few.push_back({rows, best(work), best(anchor)});
  }
  report("replace_in_all_sheets, a word in every row of 대기열 (and one of 빈칸추론_Normal), against open + read + "
         "one cell of each changed sheet + save:",
         replace, 2.0, quick, ok);
  report("write_whole_rows of 대기열 with every other row changed, against open + read + one cell of 대기열 + save:",
         scattered, 2.0, quick, ok);
  report("replace_in_all_sheets on 35 sheets, a word in one row of one sheet, against open + read + one cell of that "
         "sheet + save:",
         few, 2.0, quick, ok);
  return ok ? 0 : 1;
}
