// The cost of two saves as the teacher meets them in the real windows, each against the deflate
// floor of what it writes, measured in the same run:
//
// 1. "Edit Cell" on a row in the middle of "대기열", its 지문 changed, "저장 후 닫기": the check of
//    the row, the write of the one cell, the save, the backup and the main table showing the rows
//    written. Floor: deflate (level 6) of 대기열's XML and a copy of the other entries'
//    compressed bytes (bench/deflate_floor.hpp, [deflate+copy]).
// 2. 찾아 바꾸기 over every sheet ("전체유형") of a word that every row of 대기열 holds (and one row
//    of 빈칸추론_Normal), with 대기열 shown: the replace, its save and the table showing the sheet
//    as written. Floor: the same deflate and copy of both changed sheets.
//
// The workbook: 대기열 of ROWS passage rows (A and B, about 1.2 KB of text each, as queue sheets
// hold them) and 빈칸추론_Normal of ROWS/8 full rows. CPU time of the process, the best of
// alternated rounds (the machine's load only ever adds), a floor round after each work round.
// Each is timed at two sizes; the growth exponent is log(t_last / t_first) / log(rows_last /
// rows_first), 1 for linear. The aim: each within 1.6x its floor at 100,000 rows.
//
// --short: 1,000 and 4,000 rows, two rounds (a few seconds), for the test command; it fails only
// past twice the aim (small sizes are blurred by a busy machine; the figures printed are what to
// read).
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "bench/deflate_floor.hpp"
#include "bench/main_window.hpp"
#include "editor/ui/install.hpp"
#include "bench/question_book.hpp"
#include "editor/ui/question_editor_window.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/tools/find_replace_window.hpp"

namespace {

using namespace kestrin;
using kestrin::bench::cpu_now;
using kestrin::bench::DeflateFloor;

constexpr const char* kQueuePart = "xl/worksheets/sheet1.xml";
constexpr const char* kTypePart = "xl/worksheets/sheet2.xml";

std::filesystem::path make_queue_book(const std::filesystem::path& path, int rows) {
  xlsx::Workbook wb;
  wb.create();
  std::vector<std::vector<std::string>> queue, items;
  for (int r = 0; r < rows; ++r) queue.push_back({"3-" + std::to_string(r), bench::passage(r, 1200, "apple")});
  const int typed = std::max(1, rows / 8);
  for (int r = 0; r < typed; ++r)
    items.push_back({"3-" + std::to_string(r), bench::passage(r, 1200, r == typed / 2 ? "apple" : nullptr),
                     bench::passage(r + 1, 300, nullptr), "②", bench::passage(r + 2, 400, nullptr)});
  xlsx::WriteArea area;
  area.style = xlsx::CellStyle::Wrap;
  wb.write_text_rows(kQueueSheetName, queue, area);
  wb.add_sheet("빈칸추론_Normal");
  wb.write_text_rows("빈칸추론_Normal", items, area);
  if (auto s = wb.save_as(path); !s) std::fprintf(stderr, "cannot make the workbook: %s\n", s.error.c_str());
  return path;
}

// The main window over the workbook, 대기열 shown.
struct Session {
  test::TempDir home;
  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
  std::filesystem::path book;

  bool open(int rows) {
    root = bench::open_main_window(home, {install_editor});
    if (!root) return false;
    frame = root->main_frame();
    book = make_queue_book(home.path() / "queue.xlsx", rows);
    frame->load_file(QString::fromStdString(book.string()));
    QCoreApplication::processEvents();
    return frame->loaded_sheet() == QString::fromUtf8(kQueueSheetName) &&
           frame->whole_rows().size() >= static_cast<size_t>(rows);
  }
};

struct Point {
  int rows = 0;
  double work = 1e9, floor = 1e9;
};

// One Edit Cell save of one cell of row `row`; CPU seconds, or a negative number when it failed.
double edit_cell_save(Session& s, int row, int round) {
  s.frame->select_rows({row}, row);
  editor::QuestionEditorWindow::reset_click_guard(*s.frame);
  s.frame->openers.open(opener::kEditCell);
  auto* w = editor::QuestionEditorWindow::current(*s.frame);
  if (!w) return -1;
  QCoreApplication::processEvents();
  w->passage_box()->setPlainText(QStringLiteral("바뀐 지문 %1").arg(round));
  const double c = cpu_now();
  w->button(QStringLiteral("저장 후 닫기"))->click();
  QCoreApplication::processEvents();
  const double spent = cpu_now() - c;
  if (editor::QuestionEditorWindow::current(*s.frame)) return -1;
  const std::string want = "바뀐 지문 " + std::to_string(round);
  if (s.frame->table_rows()[static_cast<size_t>(row)][1] != want) return -1;
  return spent;
}

// One replace over every sheet through the window; CPU seconds, or negative when it failed.
double replace_everywhere(Session& s, FindReplaceWindow& w, int round) {
  const QString from = round % 2 ? QStringLiteral("pear") : QStringLiteral("apple");
  const QString to = round % 2 ? QStringLiteral("apple") : QStringLiteral("pear");
  const double c = cpu_now();
  w.on_find_replace_confirm(from, to, QStringLiteral("전체"), QStringLiteral("전체유형"), QStringLiteral("구분 있음"));
  QCoreApplication::processEvents();
  const double spent = cpu_now() - c;
  const std::string& b = s.frame->table_rows()[1][1];
  if (b.find(to.toStdString()) == std::string::npos) return -1;
  return spent;
}

bool report(const char* what, const std::vector<Point>& points, double aim, bool quick) {
  std::printf("%s\n", what);
  for (const Point& p : points)
    std::printf("  %6d rows: %8.1f ms cpu, floor %8.1f ms cpu = %4.2fx\n", p.rows, p.work * 1e3, p.floor * 1e3,
                p.work / p.floor);
  const Point &a = points.front(), &b = points.back();
  const double ratio = b.work / b.floor;
  const double exponent = std::log(b.work / a.work) / std::log(double(b.rows) / a.rows);
  std::printf("  at %d rows %4.2fx the floor (aim: within %.1fx at 100,000 rows), growth exponent %4.2f\n", b.rows,
              ratio, aim, exponent);
  std::fflush(stdout);
  return ratio <= aim * (quick ? 2.0 : 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bool quick = false;
  for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--short") == 0;
  QApplication app(argc, argv);
  const std::vector<int> sizes = quick ? std::vector<int>{1000, 4000} : std::vector<int>{25000, 100000};
  const int rounds = quick ? 2 : 3;
  constexpr double kAim = 1.6;
  bool ok = true;
  std::vector<Point> saves, replaces;
  for (int rows : sizes) {
    Session s;
    if (!s.open(rows)) {
      std::fprintf(stderr, "the main window did not open the workbook of %d rows\n", rows);
      return 1;
    }
    Point save{rows}, replace{rows};
    for (int r = 0; r < rounds; ++r) {
      const double spent = edit_cell_save(s, rows / 2, r);
      if (spent < 0) {
        std::fprintf(stderr, "the Edit Cell save of round %d did not write the row\n", r);
        return 1;
      }
      save.work = std::min(save.work, spent);
      DeflateFloor floor(s.book, {kQueuePart});
      if (!floor.complete(1)) return std::fprintf(stderr, "no %s in the workbook\n", kQueuePart), 1;
      save.floor = std::min(save.floor, floor.round().copy.cpu);
    }
    auto* w = new FindReplaceWindow(*s.frame);
    for (int r = 0; r < rounds; ++r) {
      const double spent = replace_everywhere(s, *w, r);
      if (spent < 0) {
        std::fprintf(stderr, "the replace of round %d did not reach the table\n", r);
        return 1;
      }
      replace.work = std::min(replace.work, spent);
      DeflateFloor floor(s.book, {kQueuePart, kTypePart});
      if (!floor.complete(2)) return std::fprintf(stderr, "no %s and %s in the workbook\n", kQueuePart, kTypePart), 1;
      replace.floor = std::min(replace.floor, floor.round().copy.cpu);
    }
    delete w;
    saves.push_back(save);
    replaces.push_back(replace);
  }
  ok =
      report("Edit Cell, one cell of 대기열 changed, 저장 후 닫기, against the deflate of 대기열 + a copy of the rest:",
             saves, kAim, quick) &&
      ok;
  ok = report(
           "찾아 바꾸기 over every sheet, a word in every row of 대기열, 대기열 shown, against the deflate of both "
           "changed sheets + a copy of the rest:",
           replaces, kAim, quick) &&
       ok;
  return ok ? 0 : 1;
}
