// Formulas move with their rows: every row operation of the table, the workbook tools and the
// merger leave each row's formula reading its own row, checked by openpyxl reading the file (and
// once by LibreOffice computing the values).
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "shell/core/tools/merge.hpp"
#include "shell/core/tools/passage_delete.hpp"
#include "shell/core/tools/sorting.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/question_row_model.hpp"
#include "office_rows.hpp"
#include "office_slot.hpp"
#include "shell_fixture.hpp"
#include "table_drop.hpp"
#include "undo_probe.hpp"
#include "workbook_fixture.hpp"

using namespace kestrin;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFmSheet = "빈칸추론_Normal";

// The queue, the type sheet r1..r5 (H a number; I, J and K formulas: one reading its own row,
// one naming its own sheet with an absolute part, one reading another sheet) and "Other". With
// `stored`, the formulas carry their results and the workbook does not ask for a recalculation,
// as spreadsheet programs write them; without, every formula is computed when the file is opened.
const char* kFmMakeBook = R"PY(
import re, sys, zipfile, openpyxl
path, sheet, tag, stored = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active.append(["1", "queue passage"])
ws = wb.create_sheet(sheet)
values = {}
for i in range(1, 6):
    h = i * 11
    ws.append([f"{tag}{i}", f"지문 {i}", "", "", "", "", "", h, f"=H{i}*2", f"={sheet}!H{i}+$H$1", "=Other!A1"])
    values[f"I{i}"], values[f"J{i}"], values[f"K{i}"] = h * 2, h + 11, 1000
wb.create_sheet("Other")["A1"] = 1000
wb.save(path)
if not stored:
    sys.exit(0)
z = zipfile.ZipFile(path)
items = {n.filename: z.read(n) for n in z.infolist()}
z.close()
xml = items["xl/worksheets/sheet2.xml"].decode()
xml, n = re.subn(r'<c r="([IJK]\d+)"([^>]*)><f>(.*?)</f>(?:<v\s*/>|<v></v>)?</c>',
                 lambda m: '<c r="%s"%s><f>%s</f><v>%s</v></c>' % (m.group(1), m.group(2), m.group(3), values[m.group(1)]), xml)
assert n == 15, xml
items["xl/worksheets/sheet2.xml"] = xml.encode()
items["xl/workbook.xml"] = re.sub(rb"<calcPr[^>]*/>", b"", items["xl/workbook.xml"])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for k, v in items.items():
        out.writestr(k, v)
)PY";

// The type sheet as openpyxl reads it: per row [A, H, I, J, K] (formulas as "=..." texts).
const char* kFmReadSheet = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
print(json.dumps([[ws.cell(r, c).value for c in (1, 8, 9, 10, 11)] for r in range(1, ws.max_row + 1)],
                 ensure_ascii=False))
)";

json fm_read_sheet(const fs::path& path, const std::string& sheet = kFmSheet) {
  auto r = test::run_python(kFmReadSheet, {path.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json::array();
}

void fm_make_book(const fs::path& path, const std::string& tag = "r", bool stored = true) {
  auto r = test::run_python(kFmMakeBook, {path.string(), kFmSheet, tag, stored ? "1" : "0"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The tags of the sheet's rows in order ("" for a blank row), checking that every row's formulas
// read its own row: I reads H of its row, J its own sheet's H of its row and $H$`absolute` (row 1,
// or where a move took r1's cells), K "Other" as it was; H keeps the row's own number.
std::vector<std::string> fm_rows_reading_their_own_row(const json& sheet, const std::string& what, int absolute = 1) {
  std::vector<std::string> tags;
  for (size_t n = 1; n <= sheet.size(); ++n) {
    const json& row = sheet[n - 1];
    if (row[0].is_null()) {
      tags.push_back("");
      continue;
    }
    const std::string tag = row[0].get<std::string>();
    tags.push_back(tag);
    const int i = tag.back() - '0';
    const std::string at = std::to_string(n);
    EXPECT_EQ(row[1], i * 11) << what << ": " << tag;
    EXPECT_EQ(row[2], "=H" + at + "*2") << what << ": " << tag << " in row " << n;
    EXPECT_EQ(row[3], std::string("=") + kFmSheet + "!H" + at + "+$H$" + std::to_string(absolute))
        << what << ": " << tag << " in row " << n;
    EXPECT_EQ(row[4], "=Other!A1") << what << ": " << tag;
  }
  while (!tags.empty() && tags.back().empty()) tags.pop_back();
  return tags;
}

using FmOrder = std::vector<std::string>;
const FmOrder kFmStart{"r1", "r2", "r3", "r4", "r5"};

}  // namespace

// Outside the unnamed namespace: the tests derive from it.
class FormulaMovesTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fresh_book();
  }
  void fresh_book(bool stored = true) {
    path = home / ("fm" + std::to_string(++books) + ".xlsx");
    fm_make_book(path, "r", stored);
    frame->load_file(QString::fromStdString(path.string()));
    frame->undo_manager().clear();
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(kFmSheet)));
    frame->on_sheet_select(QString::fromUtf8(kFmSheet));
  }
  // The table holds the formulas the file holds.
  void expect_table_as_file(const std::string& what) {
    const json sheet = fm_read_sheet(path);
    const WholeRows& rows = frame->whole_rows();
    for (size_t n = 0; n < sheet.size() && n < rows.size(); ++n)
      if (sheet[n][2].is_string()) {
        ASSERT_GT(rows[n].size(), 8u) << what;
        EXPECT_EQ("=" + rows[n][8].formula, sheet[n][2].get<std::string>()) << what << ": table row " << n;
      }
  }
  fs::path path;
  int books = 0;
};

TEST_F(FormulaMovesTest, EveryRowOperationLeavesEachFormulaReadingItsOwnRow) {
  struct Case {
    const char* what;
    std::vector<int> select;
    std::function<void(MainFrame&)> op;
    FmOrder expected;
    bool cut_and_insert = false;  // a move: $H$1 follows r1's cells
  };
  auto drag_onto = [](int target) { return [target](MainFrame& f) { test::drop_selection_onto(f, target); }; };
  const Case cases[] = {
      {"move up", {1, 3}, [](MainFrame& f) { f.move_row_up(); }, {"r2", "r1", "r4", "r3", "r5"}, true},
      {"move down", {0}, [](MainFrame& f) { f.move_row_down(); }, {"r2", "r1", "r3", "r4", "r5"}, true},
      {"insert above", {1}, [](MainFrame& f) { f.insert_row_above(); }, {"r1", "", "r2", "r3", "r4", "r5"}},
      // Deletes keep row 1, which every J formula names ($H$1 goes with a deleted row 1).
      {"delete", {1, 3}, [](MainFrame& f) { f.delete_row(); }, {"r1", "r3", "r5"}},
      {"cut and paste further down",
       {1},
       [](MainFrame& f) {
         f.cut_row();
         f.select_rows({3}, 3);
         f.paste_row();
       },
       {"r1", "r3", "r4", "r2"}},
      {"copy and paste",
       {4},
       [](MainFrame& f) {
         f.copy_row();
         f.select_rows({1}, 1);
         f.paste_row();
       },
       {"r1", "r5", "r3", "r4", "r5"}},
      {"drag down", {0}, drag_onto(3), {"r2", "r3", "r4", "r1", "r5"}, true},
      {"sort descending", {}, [](MainFrame& f) { f.sort_descend(); }, {"r5", "r4", "r3", "r2", "r1"}},
      {"texts handed over with two rows swapped",
       {},
       [](MainFrame& f) {
         QuestionRows rows = f.table_rows();
         std::swap(rows[0], rows[2]);
         f.undo_manager().save_state();
         f.set_table_rows(rows);
         f.commit_table_change(f.undo_manager().undo_stack().back().rows.whole());
       },
       {"r3", "r2", "r1", "r4", "r5"}},
  };
  for (const auto& c : cases) {
    if (&c != &cases[0]) fresh_book();
    frame->select_rows(c.select, c.select.empty() ? -1 : c.select.front());
    c.op(*frame);
    const int r1_at = int(std::find(c.expected.begin(), c.expected.end(), "r1") - c.expected.begin()) + 1;
    EXPECT_EQ(fm_rows_reading_their_own_row(fm_read_sheet(path), c.what, c.cut_and_insert ? r1_at : 1), c.expected)
        << c.what;
    expect_table_as_file(c.what);
    frame->undo_manager().undo();
    if (std::string(c.what) == "cut and paste further down") frame->undo_manager().undo();  // the cut too
    EXPECT_EQ(fm_rows_reading_their_own_row(fm_read_sheet(path), std::string(c.what) + ", undone"), kFmStart) << c.what;
    expect_table_as_file(std::string(c.what) + ", undone");
  }
}

TEST(FormulaMovesTools, ThePassageDeletionAndTheRowSortsMoveFormulasWithTheirRows) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> tool;
    FmOrder expected;
  };
  const Case cases[] = {
      {"passage deletion",
       [](const fs::path& p) {
         PassageDeletion result;
         return bool(delete_passages(p, {"r2", "r4"}, true, result));
       },
       {"r1", "r3", "r5"}},
      {"row sort",
       [](const fs::path& p) {
         bool had = false;
         return bool(sort_sheet_rows(p, kFmSheet, true, had));
       },
       {"r5", "r4", "r3", "r2", "r1"}},
      {"sort by the queue",
       [](const fs::path& p) {
         // The queue lists r4 then r2; the rest follow by column A.
         xlsx::Workbook wb;
         if (!wb.open(p) || !wb.write_text_rows("대기열", {{"r4"}, {"r2"}})) return false;
         return wb.save().ok() && bool(sort_all_sheets_by_queue(p));
       },
       {"r4", "r2", "r1", "r3", "r5"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path path = dir / ("tool" + std::to_string(++n) + ".xlsx");
    fm_make_book(path);
    ASSERT_TRUE(c.tool(path)) << c.what;
    EXPECT_EQ(fm_rows_reading_their_own_row(fm_read_sheet(path), c.what), c.expected) << c.what;
  }
}

TEST(FormulaMovesTools, TheMergerMovesTheSecondFilesFormulasBelowTheFirstFilesRows) {
  test::TempDir dir;
  fm_make_book(dir / "a.xlsx", "a");
  fm_make_book(dir / "b.xlsx", "b");
  const fs::path out = dir / "merged.xlsx";
  ASSERT_TRUE(merge_workbooks({dir / "a.xlsx", dir / "b.xlsx"}, out));
  const json sheet = fm_read_sheet(out);
  ASSERT_EQ(sheet.size(), 10u);
  for (size_t n = 1; n <= sheet.size(); ++n) {
    const std::string at = std::to_string(n);
    EXPECT_EQ(sheet[n - 1][0], std::string(n <= 5 ? "a" : "b") + std::to_string((n - 1) % 5 + 1));
    EXPECT_EQ(sheet[n - 1][2], "=H" + at + "*2") << "row " << n;
    EXPECT_EQ(sheet[n - 1][3], std::string("=") + kFmSheet + "!H" + at + "+$H$1") << "row " << n;
    EXPECT_EQ(sheet[n - 1][4], "=Other!A1") << "row " << n;
  }
}

// What a teacher sees in a spreadsheet program: the moved row shows the value it showed before
// (its formula reads its own row, wherever the row went). The formulas hold no stored results,
// so LibreOffice computes each one.
TEST_F(FormulaMovesTest, LibreOfficeComputesAMovedRowsFormulaAsBeforeTheMove) {
  fresh_book(/*stored=*/false);
  auto values = [&](const std::string& what) {
    const fs::path lo = home / ("lo-" + what);
    // 44 = comma, 34 = quote, 76 = UTF-8, 1 = first line; the last field picks the type sheet.
    auto r = test::libreoffice_convert(
        path, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,2", lo);
    EXPECT_TRUE(r.ok()) << r.last_run.err;
    std::map<std::string, std::string> by_tag;  // tag -> the value of I as computed
    if (!r.ok()) return by_tag;
    std::ifstream in(r.output);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::stringstream cells(line);
      for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
      if (fields.size() > 8 && !fields[0].empty()) by_tag[fields[0]] = fields[8];
    }
    return by_tag;
  };
  // With KESTRIN_SCREENSHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb), the window before and
  // after the move, for review.
  auto shot = [&](const char* name) {
    const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR");
    if (!dir) return;
    root->resize(1100, 650);
    root->show_frame(MainApp::Frame::Main);
    root->show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    root->grab().save(QString::fromUtf8(dir) + "/" + name);
  };
  const auto before = values("before");
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(before.at("r2"), "44");
  frame->select_rows({1}, 1);
  shot("formula_move_before.png");
  frame->move_row_up();
  shot("formula_move_after.png");
  const auto after = values("after");
  EXPECT_EQ(after, before);
}

// A drag moves rows one step at a time, each a cut and insert: a formula follows the cells it
// names through every step, past the top of the table too, and so does one of a row that stays.
TEST(FormulaMovesModel, ADragThatPassesTheTopKeepsEveryReference) {
  QuestionRowModel model;
  WholeRows rows(3, text_row({"id"}));
  rows[1].resize(9);
  rows[1][8].formula = "H1+H2";
  rows[2].resize(9);
  rows[2][8].formula = "H2*2";
  model.reset_rows(rows);
  model.set_sheet(kFmSheet);
  ASSERT_TRUE(model.moveRows({}, 1, 1, {}, 0));
  EXPECT_EQ(model.row(0)[8].formula, "H2+H1") << "its own H went to row 1, the row above to row 2";
  EXPECT_EQ(model.row(2)[8].formula, "H1*2");
  ASSERT_TRUE(model.moveRows({}, 0, 1, {}, 3));
  EXPECT_EQ(model.row(2)[8].formula, "H1+H3");
  ASSERT_TRUE(model.moveRows({}, 2, 1, {}, 1));
  EXPECT_EQ(model.row(1)[8].formula, "H1+H2") << "back where it started, as it was";
  EXPECT_EQ(model.row(2)[8].formula, "H2*2");
  ASSERT_EQ(model.moves().size(), 3u);
  EXPECT_EQ(model.moves().front().kind, xlsx::RowChange::Kind::Move);
}

// Deleting and inserting rows in the table follows the spreadsheet rule for every formula that
// refers into the sheet: the rows that move, the rows that stay, another sheet and a defined
// name, all in the one save of the table (checked by openpyxl reading the file).
TEST_F(FormulaMovesTest, TableDeletesAndInsertsRewriteEveryFormulaThatRefersIntoTheSheet) {
  const fs::path book = home / "rule.xlsx";
  test::make_workbook(book, {{"대기열", {{"1", "queue passage"}}},
                       {kFmSheet,
                        {{"P-1", "", "", "", "", "", "", 10, "=H5-H4"},
                         {"P-2", "", "", "", "", "", "", 20, "=H3-H2"},
                         {"P-3", "", "", "", "", "", "", 30, "=ROW(3:3)=ROW()"},
                         {"P-4", "", "", "", "", "", "", 40, "=H1*2"},
                         {"P-5", "", "", "", "", "", "", 50, "=SUM(H2:H5)"}}},
                       {"Other", {{"=빈칸추론_Normal!H5"}, {"='빈칸추론_Normal'!$H$3"}}}});
  auto read_formulas = [&](const std::string& sheet) {
    auto r = test::run_python(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
col = 9 if ws.title != "Other" else 1
print(json.dumps([ws.cell(r, col).value for r in range(1, ws.max_row + 1)], ensure_ascii=False))
)",
                              {book.string(), sheet});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0 ? json::parse(r.out) : json();
  };
  frame->load_file(QString::fromStdString(book.string()));
  frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(kFmSheet)));
  frame->on_sheet_select(QString::fromUtf8(kFmSheet));

  frame->select_rows({2}, 2);  // P-3
  frame->delete_row();
  EXPECT_EQ(read_formulas(kFmSheet), json({"=H4-H3", "=#REF!-H2", "=H1*2", "=SUM(H2:H4)"}));
  EXPECT_EQ(read_formulas("Other"), json({"=빈칸추론_Normal!H4", "=#REF!"}));
  ASSERT_GE(frame->whole_rows()[1].size(), 9u);
  EXPECT_EQ(frame->whole_rows()[1][8].kind, xlsx::CellKind::Error) << "a formula that now holds #REF! shows #REF!";
  EXPECT_EQ(frame->whole_rows()[1][8].text, "#REF!");

  frame->select_rows({1}, 1);  // above P-2: everything from P-2 down moves one down
  frame->insert_row_above();
  EXPECT_EQ(read_formulas(kFmSheet), json({"=H5-H4", nullptr, "=#REF!-H3", "=H1*2", "=SUM(H3:H5)"}));
  EXPECT_EQ(read_formulas("Other"), json({"=빈칸추론_Normal!H5", "=#REF!"}));
}

// Undo of a row delete that another sheet's formula followed puts that formula back too, so the
// older states of both sheets still undo: Control-Z brings P-1 back with Other reading H3 again,
// and Control-Z on Other then takes its note away. Nothing blames another program.
TEST_F(FormulaMovesTest, AfterOtherSheetsFormulasFollowedADeleteUndoGivesBothSheetsBack) {
  const fs::path book = home / "undo_rule.xlsx";
  test::make_workbook(book, {{"대기열", {{"1", "queue passage"}, {"2", "second passage"}}},
                             {kFmSheet, {{"P-1", "", "", "", "", "", "", 10}, {"P-2", "", "", "", "", "", "", 20},
                                         {"P-3", "", "", "", "", "", "", 30}}},
                             {"Other", {{"=빈칸추론_Normal!H3"}}}});
  auto column = [&](const std::string& sheet, int col) {
    auto r = test::run_python(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
values = [ws.cell(r, int(sys.argv[3])).value for r in range(1, ws.max_row + 1)]
while values and values[-1] is None:
    values.pop()
print(json.dumps(values, ensure_ascii=False))
)",
                              {book.string(), sheet, std::to_string(col)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0 ? json::parse(r.out) : json();
  };
  frame->load_file(QString::fromStdString(book.string()));
  auto show = [&](const QString& sheet) {
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(sheet));
    frame->on_sheet_select(sheet);
  };
  // A table edit on Other first: a note in its B1.
  show(QStringLiteral("Other"));
  test::save_cell_edit(*frame, 0, 1, "note");
  ASSERT_EQ(column("Other", 2), json({"note"}));

  show(QString::fromUtf8(kFmSheet));
  frame->select_rows({0}, 0);  // P-1: Other's reference to H3 follows to H2
  frame->delete_row();
  ASSERT_EQ(column(kFmSheet, 1), json({"P-2", "P-3"}));
  ASSERT_EQ(column("Other", 1), json({"=빈칸추론_Normal!H2"}));
  frame->undo_manager().undo();  // what Control-Z calls
  EXPECT_EQ(column(kFmSheet, 1), json({"P-1", "P-2", "P-3"}));
  EXPECT_EQ(column("Other", 1), json({"=빈칸추론_Normal!H3"})) << "Other reads P-3's row again";
  show(QStringLiteral("Other"));
  frame->undo_manager().undo();
  EXPECT_EQ(column("Other", 1), json({"=빈칸추론_Normal!H3"}));
  EXPECT_EQ(column("Other", 2), json::array()) << "the note is undone";
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame->monitoring_window()->toPlainText().contains(QStringLiteral("다른 곳에서")))
      << "the program itself changed Other: " << frame->monitoring_window()->toPlainText().toStdString();

  // The queue sheet: no formula anywhere follows its rows, so its delete still undoes.
  show(QStringLiteral("대기열"));
  frame->select_rows({0}, 0);
  frame->delete_row();
  ASSERT_EQ(column("대기열", 1), json({"2"}));
  frame->undo_manager().undo();
  EXPECT_EQ(column("대기열", 1), json({"1", "2"}));
}

namespace {

// 대기열 P-1..P-4 (C: 1, 2, 30, 400; P-3 48 points high), E3 =C3+C4, E1 =C3, F4 =SUM(C1:C4),
// 유형2!A1 =대기열!C3 and the name P3num over 대기열!$C$3. No formula holds a stored result.
const char* kFmQueueBook = R"py(
import sys, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
for r, (a, c) in enumerate((("P-1", 1), ("P-2", 2), ("P-3", 30), ("P-4", 400)), 1):
    ws.cell(r, 1, a)
    ws.cell(r, 2, "지문 %d" % r)
    ws.cell(r, 3, c)
ws["E3"], ws["E1"], ws["F4"] = "=C3+C4", "=C3", "=SUM(C1:C4)"
ws.row_dimensions[3].height = 48
wb.create_sheet("유형2")["A1"] = "=대기열!C3"
wb.defined_names.append(DefinedName("P3num", attr_text="대기열!$C$3"))
wb.save(sys.argv[1])
)py";

const char* kFmQueueRead = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["대기열"]
print(json.dumps({
    "a": [ws.cell(r, 1).value for r in range(1, 5)],
    "e": [ws.cell(r, 5).value for r in range(1, 5)],
    "other": wb["유형2"]["A1"].value,
    "name": [d.attr_text for d in wb.defined_names.definedName if d.name == "P3num"],
    "heights": {str(r): d.ht for r, d in ws.row_dimensions.items() if d.ht},
}, ensure_ascii=False))
)py";

// What LibreOffice computes, per file: column E of 대기열 by passage, and 유형2!A1, all in one run
// that writes each sheet of each file apart ("<file>-<sheet>.csv").
std::vector<std::map<std::string, std::string>> fm_queue_values(const std::vector<fs::path>& files, const fs::path& dir) {
  auto csvs = [&](const fs::path& file) {
    return std::vector<fs::path>{dir / (file.stem().string() + "-대기열.csv"), dir / (file.stem().string() + "-유형2.csv")};
  };
  const test::CommandResult run = test::libreoffice_convert_all(
      files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", dir, csvs);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::map<std::string, std::string>> values;
  for (const fs::path& file : files) {
    std::map<std::string, std::string>& out = values.emplace_back();
    const auto made = csvs(file);
    for (std::size_t sheet = 0; sheet < made.size(); ++sheet) {
      std::ifstream in(made[sheet]);
      EXPECT_TRUE(in) << "LibreOffice wrote no " << made[sheet];
      for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
        if (sheet == 1 && !fields.empty()) {
          out["유형2!A1"] = fields[0];
          break;
        }
        if (fields.size() > 4 && !fields[0].empty()) out[fields[0]] = fields[4];
        if (fields.size() > 5 && !fields[0].empty()) out[fields[0] + " F"] = fields[5];
      }
    }
  }
  return values;
}

}  // namespace

// 위로 이동, 아래로 이동 and the drag cut the row and insert it: a formula naming P-3's cell (in
// another row, on another sheet, a defined name) follows it, and P-3's own formula still adds P-3
// and P-4; the row keeps its height. LibreOffice computes what it computed before the move.
TEST_F(FormulaMovesTest, AMovedRowIsCutAndInsertedAndEveryFormulaNamingItFollows) {
  struct Case {
    const char* what;
    int select;
    std::function<void(MainFrame&)> op;
    std::vector<std::string> order;
    const char* sum = "433";  // F4's SUM(C1:C4) as computed
  };
  const Case cases[] = {
      {"위로 이동 of P-3", 2, [](MainFrame& f) { f.move_row_up(); }, {"P-1", "P-3", "P-2", "P-4"}},
      {"아래로 이동 of P-2", 1, [](MainFrame& f) { f.move_row_down(); }, {"P-1", "P-3", "P-2", "P-4"}},
      // P-3 leaves the range it stood inside for the row above it: the range loses it (C2:C4).
      {"P-3 dragged to the top", 2,
       [](MainFrame& f) { test::drop_selection_onto(f, 0); },
       {"P-3", "P-1", "P-2", "P-4"},
       "403"},
  };
  const bool office = !test::office_rows_missing();
  std::vector<fs::path> books_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    path = home / ("queue" + std::to_string(++books) + ".xlsx");
    {
      auto r = test::run_python(kFmQueueBook, {path.string()});
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    frame->load_file(QString::fromStdString(path.string()));
    frame->undo_manager().clear();
    frame->select_rows({c.select}, c.select);
    c.op(*frame);
    const auto read = test::run_python(kFmQueueRead, {path.string()});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    const json got = json::parse(read.out);
    ASSERT_EQ(got["a"], json(c.order));
    const int p3 = int(std::find(c.order.begin(), c.order.end(), "P-3") - c.order.begin()) + 1;
    const int p1 = int(std::find(c.order.begin(), c.order.end(), "P-1") - c.order.begin()) + 1;
    const int p4 = 4;
    const std::string at = std::to_string(p3);
    EXPECT_EQ(got["e"][p3 - 1], "=C" + at + "+C" + std::to_string(p4));
    EXPECT_EQ(got["e"][p1 - 1], "=C" + at);
    EXPECT_EQ(got["other"], "=대기열!C" + at);
    EXPECT_EQ(got["name"], json({"대기열!$C$" + at}));
    EXPECT_EQ(got["heights"], json({{at, 48.0}}));
    books_made.push_back(path);
    // The table holds what the file holds.
    EXPECT_EQ(frame->whole_rows()[std::size_t(p3 - 1)][4].formula, "C" + at + "+C4");
  }
  if (!office) return;
  // Every case's file, computed by one office.
  ASSERT_EQ(books_made.size(), std::size(cases));
  const auto computed = fm_queue_values(books_made, home / "lo");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto& values = computed[i];
    EXPECT_EQ(values.at("P-3"), "430");
    EXPECT_EQ(values.at("P-1"), "30");
    EXPECT_EQ(values.at("P-4 F"), cases[i].sum);
    EXPECT_EQ(values.at("유형2!A1"), "30");
  }
}
