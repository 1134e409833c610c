// Rows moved (RowChange::moved: up, down, a drag) as a cut and insert of them: every reference
// follows the cells it names, the moved rows keep their own looks, and a move that would cut a
// merge or take a header row out of its table or autofilter is refused. The values are checked
// by LibreOffice computing the saved file. Each feature against LibreOffice's own cut and insert:
// xlsx_row_oracle_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/xlsx/row_change.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/support/office_rows.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;
namespace fs = std::filesystem;

// The results LibreOffice's cut and insert of rows gives (insert the rows at the new place, move
// the cells there, delete the emptied rows), for the formulas of a sheet of five rows.
TEST(XlsxRowMoves, ReferencesFollowTheMovedCellsAsACutAndInsertHasThem) {
  struct Case {
    const char* what;
    RowChange change;
    std::vector<std::pair<const char*, const char*>> formulas;  // before, after
  };
  const Case cases[] = {
      {"row 3 up",
       RowChange::moved(3, 1, 2),
       {{"C3+C4", "C2+C4"},
        {"C3", "C2"},
        {"$C$3", "$C$2"},
        {"C$1+$C$2", "C$1+$C$3"},
        {"SUM(C1:C4)", "SUM(C1:C4)"},
        {"SUM(C3:C4)", "SUM(C4:C4)"},  // the moved cell leaves the range that starts with it
        {"SUM(C2:C3)", "SUM(C3:C3)"},
        {"SUM(C2:C4)", "SUM(C3:C4)"},
        {"SUM(C3:C5)", "SUM(C4:C5)"},
        {"SUM(C3:C3)", "SUM(C2:C2)"},
        {"SUM(3:3)", "SUM(2:2)"},
        {"SUM(C:C)", "SUM(C:C)"}}},
      {"row 2 down",
       RowChange::moved(2, 1, 4),
       {{"C3+C4", "C2+C4"},
        {"C2", "C3"},
        {"SUM(C3:C4)", "SUM(C2:C4)"},  // the moved cell comes inside the range
        {"SUM(C2:C3)", "SUM(C2:C2)"},
        {"SUM(C1:C3)", "SUM(C1:C2)"},
        {"SUM(C3:C5)", "SUM(C2:C5)"}}},
      {"rows 1-2 dragged below row 4",
       RowChange::moved(1, 2, 5),
       {{"C3+C4", "C1+C2"},
        {"C1", "C3"},
        {"SUM(C1:C2)", "SUM(C3:C4)"},  // a range inside the block goes with it
        {"SUM(C1:C4)", "SUM(C1:C2)"},
        {"SUM(C2:C4)", "SUM(C1:C2)"},
        {"SUM(C3:C5)", "SUM(C1:C5)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(detail::valid_change(c.change));
    for (const auto& [before, after] : c.formulas) {
      EXPECT_EQ(follow_row_change(before, "S", "S", c.change), after) << before;
      // Another sheet's reference into the sheet follows alike; one into a third sheet stays.
      if (std::string_view(before).find_first_of("(+") != std::string_view::npos) continue;
      EXPECT_EQ(follow_row_change(std::string("S!") + before, "T", "S", c.change), std::string("S!") + after)
          << before;
      EXPECT_EQ(follow_row_change(std::string("T!") + before, "S", "S", c.change), std::string("T!") + before);
    }
  }
}

TEST(XlsxRowMoves, AMoveIsAnOrderOfTheRowsBetweenItsPlacesAndItsOppositeMovesTheBlockBack) {
  struct Case {
    int first, count, before;
    std::vector<int> order;  // the row (from 1) that each row from 1 holds after the move
  };
  const Case cases[] = {
      {3, 1, 2, {1, 3, 2, 4, 5}},
      {2, 1, 4, {1, 3, 2, 4, 5}},
      {1, 2, 5, {3, 4, 1, 2, 5}},
      {5, 1, 1, {5, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const RowChange change = RowChange::moved(c.first, c.count, c.before);
    ASSERT_TRUE(detail::valid_change(change)) << c.first;
    const RowChange back = opposite(change);
    ASSERT_TRUE(detail::valid_change(back)) << c.first;
    for (int r = 1; r <= 5; ++r) {
      EXPECT_EQ(change.row_after(c.order[std::size_t(r - 1)]), r) << c.first << " row " << r;
      EXPECT_EQ(back.row_after(change.row_after(r)), r);
    }
    // Every single reference comes back through the two moves.
    for (int r = 1; r <= 5; ++r) {
      const std::string ref = "C" + std::to_string(r);
      EXPECT_EQ(follow_row_change(follow_row_change(ref, "S", "S", change), "S", "S", back), ref);
    }
  }
  // A block put where it stands moves nothing: no operation takes it.
  EXPECT_FALSE(detail::valid_change(RowChange::moved(3, 1, 3)));
  EXPECT_FALSE(detail::valid_change(RowChange::moved(3, 1, 4)));
  EXPECT_FALSE(detail::valid_change(RowChange::moved(3, 2, 4)));
}

TEST(XlsxRowMoves, AMoveThatWouldCutAMergeOrTakeAHeaderRowOutIsRefused) {
  detail::WholeRanges whole;
  whole.merges.push_back({2, 26, 3, 26});                  // Z2:Z3
  whole.tables.push_back({"Table1", {6, 24, 9, 25}, 1});  // X6:Y9
  whole.autofilter = detail::Range{12, 1, 15, 5};          // A12:E15
  struct Case {
    RowChange change;
    const char* refused;  // a word of the message, or nullptr
  } cases[] = {
      {RowChange::moved(3, 1, 2), "병합"},   // half the merge
      {RowChange::moved(4, 1, 3), "병합"},   // into the merge
      {RowChange::moved(2, 2, 5), nullptr},  // the merge whole
      {RowChange::moved(4, 1, 2), nullptr},  // above it
      {RowChange::moved(6, 1, 8), "Table1"},
      {RowChange::moved(5, 1, 7), nullptr},  // into the table's data rows
      {RowChange::moved(7, 1, 6), nullptr},  // above the header: out of the table
      {RowChange::moved(6, 4, 1), nullptr},  // the table whole
      {RowChange::moved(12, 1, 14), "자동 필터"},
      {RowChange::moved(13, 1, 12), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.change.block) + " before " + std::to_string(c.change.before));
    const auto why = detail::refusal(whole, {c.change});
    ASSERT_EQ(why.has_value(), c.refused != nullptr) << why.value_or("");
    if (why) {
      EXPECT_NE(why->find(c.refused), std::string::npos) << *why;
    }
  }
}

// 대기열 P-1..P-4 (C: 1, 2, 30, 400), E3 =C3+C4, E1 =C3, 유형2!A1 =대기열!C3, the name P3num over
// $C$3; P-3 is 48 points high with an outline level, P-2 merged over B2:B3... with the variants
// the cases need.
const char* kRmBook = R"py(
import sys, openpyxl
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.table import Table
path, variant = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
for r, (a, c) in enumerate((("P-1", 1), ("P-2", 2), ("P-3", 30), ("P-4", 400)), 1):
    ws.cell(r, 1, a)
    ws.cell(r, 3, c)
ws["E3"], ws["E1"], ws["F4"] = "=C3+C4", "=C3", "=SUM(C1:C4)"
ws.row_dimensions[3].height = 48
ws.row_dimensions[3].outlineLevel = 1
wb.create_sheet("유형2")["A1"] = "=대기열!C3"
wb.defined_names.append(DefinedName("P3num", attr_text="대기열!$C$3"))
if variant == "merge":
    ws.merge_cells("B2:B3")
elif variant == "table":
    ws["X2"], ws["Y2"], ws["X3"], ws["Y3"], ws["X4"], ws["Y4"] = "Name", "Val", "a", 1, "b", 2
    ws.add_table(Table(displayName="Queue", ref="X2:Y4"))
elif variant == "filter":
    ws.auto_filter.ref = "A2:E4"
wb.save(path)
)py";

const char* kRmRead = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["대기열"]
print(json.dumps({
    "a": [ws.cell(r, 1).value for r in range(1, 5)],
    "e1": ws["E1"].value, "e2": ws["E2"].value, "e3": ws["E3"].value, "f4": ws["F4"].value,
    "other": wb["유형2"]["A1"].value,
    "names": {d.name: d.attr_text for d in wb.defined_names.definedName},
    "heights": {str(r): d.ht for r, d in ws.row_dimensions.items() if d.ht},
    "outline": {str(r): d.outlineLevel for r, d in ws.row_dimensions.items() if d.outlineLevel},
    "merges": sorted(str(m) for m in ws.merged_cells.ranges),
}, ensure_ascii=False))
)py";

void rm_make(const fs::path& file, const char* variant = "plain") {
  const auto r = test::run_python(kRmBook, {file.string(), variant});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// What LibreOffice computes of column E of 대기열 and of 유형2!A1 (csv of each sheet).
std::map<std::string, std::string> rm_computed(const test::TempDir& dir, const fs::path& file) {
  std::map<std::string, std::string> out;
  for (const auto& [sheet, index] : {std::pair<std::string, int>{"대기열", 1}, {"유형2", 2}}) {
    auto r = test::libreoffice_convert(
        file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false," + std::to_string(index),
        dir / ("csv-" + std::to_string(index)));
    EXPECT_TRUE(r.ok()) << r.last_run.err;
    if (!r.ok()) return out;
    std::ifstream in(r.output);
    int row = 0;
    for (std::string line; std::getline(in, line);) {
      ++row;
      std::vector<std::string> fields;
      std::stringstream cells(line);
      for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
      if (sheet == "유형2" && row == 1 && !fields.empty()) out["유형2!A1"] = fields[0];
      if (sheet == "대기열" && fields.size() > 4 && !fields[4].empty()) out["E" + std::to_string(row)] = fields[4];
      if (sheet == "대기열" && fields.size() > 5 && !fields[5].empty()) out["F" + std::to_string(row)] = fields[5];
    }
  }
  return out;
}

TEST(XlsxRowMoves, AMovedRowKeepsWhatItsFormulasAndTheFormulasNamingItCompute) {
  test::TempDir dir;
  const fs::path file = dir / "queue.xlsx";
  rm_make(file);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.apply_row_changes("대기열", {RowChange::moved(3, 1, 2)}));  // 위로 이동 of P-3
  expect_ok(wb.save());
  const json got = testing::python_json(kRmRead, {file.string()});
  EXPECT_EQ(got["a"], json({"P-1", "P-3", "P-2", "P-4"}));
  EXPECT_EQ(got["e2"], "=C2+C4");
  EXPECT_EQ(got["e1"], "=C2");
  EXPECT_EQ(got["f4"], "=SUM(C1:C4)");
  EXPECT_EQ(got["other"], "=대기열!C2");
  EXPECT_EQ(got["names"]["P3num"], "대기열!$C$2");
  // The row took its height and outline level along; the row it passed has the sheet's own.
  EXPECT_EQ(got["heights"], json({{"2", 48.0}}));
  EXPECT_EQ(got["outline"], json({{"2", 1}}));
  if (test::office_rows_missing()) GTEST_SKIP() << "no LibreOffice to compute the values";
  const auto values = rm_computed(dir, file);
  EXPECT_EQ(values.at("E2"), "430");  // P-3's 30 + P-4's 400, as before the move
  EXPECT_EQ(values.at("E1"), "30");
  EXPECT_EQ(values.at("F4"), "433");
  EXPECT_EQ(values.at("유형2!A1"), "30");
}

TEST(XlsxRowMoves, AMoveThatCannotTakeItsRowsWholeIsRefusedAndChangesNothing) {
  struct Case {
    const char* variant;
    RowChange change;
    const char* says;
  } cases[] = {
      {"merge", RowChange::moved(3, 1, 2), "B2:B3"},
      {"merge", RowChange::moved(4, 1, 3), "B2:B3"},
      {"table", RowChange::moved(2, 1, 4), "Queue"},
      {"filter", RowChange::moved(2, 1, 5), "자동 필터"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    test::TempDir dir;
    const fs::path file = dir / "queue.xlsx";
    rm_make(file, c.variant);
    const std::string bytes = test::read_or_missing(file);
    Workbook wb;
    expect_ok(wb.open(file));
    const Status st = wb.apply_row_changes("대기열", {c.change});
    EXPECT_EQ(st.code, ErrorCode::InvalidArgument);
    EXPECT_NE(st.error.find(c.says), std::string::npos) << st.error;
    EXPECT_FALSE(wb.modified());
    expect_ok(wb.save());
    EXPECT_EQ(test::read_or_missing(file), bytes);
  }
  // The merge moved whole goes with its rows.
  test::TempDir dir;
  const fs::path file = dir / "queue.xlsx";
  rm_make(file, "merge");
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.apply_row_changes("대기열", {RowChange::moved(2, 2, 1)}));
  expect_ok(wb.save());
  const json got = testing::python_json(kRmRead, {file.string()});
  EXPECT_EQ(got["a"], json({"P-2", "P-3", "P-1", "P-4"}));
  EXPECT_EQ(got["merges"], json({"B1:B2"}));
}

// How high "Picture below" of the row features book stands, in points, from its anchor and the
// rows' heights as the saved file holds them (a hidden row has none).
const char* const kPictureHeight = R"py(
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sheet = z.read("xl/worksheets/sheet2.xml").decode()
drawing = next(z.read(n).decode() for n in z.namelist() if n.startswith("xl/drawings/drawing") and
               "Picture below" in z.read(n).decode())
rows = {}
for attrs in re.findall(r"<row ([^>]*)>", sheet):
    r = int(re.search(r'\br="(\d+)"', attrs).group(1))
    ht = re.search(r'\bht="([\d.]+)"', attrs)
    rows[r - 1] = 0.0 if 'hidden="1"' in attrs else float(ht.group(1)) if ht else 15.0
top = lambda row: sum(rows.get(k, 15.0) for k in range(row))
anchor = re.search(r'<xdr:twoCellAnchor editAs="oneCell">((?:(?!</xdr:twoCellAnchor>).)*Picture below)', drawing).group(1)
ends = [(int(r), int(o)) for r, o in re.findall(r"<xdr:row>(\d+)</xdr:row><xdr:rowOff>(\d+)</xdr:rowOff>", anchor)]
(fr, fo), (tr, to) = ends
print('{"from": %d, "height": %g}' % (fr, top(tr) + to / 12700.0 - top(fr) - fo / 12700.0))
)py";

// A picture that moves with its first cell without resizing ("Picture below": rows 9-10, 30
// points) keeps its height when the rows it comes to are of other heights: the 45-point row 6
// moved under it, or the hidden row 8 sorted under it.
TEST(XlsxRowMoves, APictureThatMovesWithoutResizingKeepsItsHeight) {
  struct Case {
    const char* what;
    RowChange change;
    int from;  // its top row after, 0-based
  } cases[] = {
      {"row 6 moved below row 9", RowChange::moved(6, 1, 10), 7},
      {"row 9 moved above row 6", RowChange::moved(9, 1, 6), 5},
      {"rows 8 and 9 sorted", RowChange::reordered(8, {1, 0}), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path file = dir / "book.xlsx";
    testing::make_row_features_book(file, true, true);
    EXPECT_EQ(testing::python_json(kPictureHeight, {file.string()}), json({{"from", 8}, {"height", 30}}));
    Workbook wb;
    expect_ok(wb.open(file));
    expect_ok(wb.apply_row_changes("빈칸추론_Normal", {c.change}));
    expect_ok(wb.save());
    EXPECT_EQ(testing::python_json(kPictureHeight, {file.string()}), json({{"from", c.from}, {"height", 30}}));
  }
}

}  // namespace
}  // namespace kestrin::xlsx
