// Variant sets without a window: the list and its menus, the names and their checks, the item list
// of a downloaded set, the prune and the merge (every written file read back with openpyxl).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "intake/variant_sets.hpp"
#include "intake/workbook_downloads.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;
namespace fs = std::filesystem;

// Reads in binary mode so that comparisons are byte for byte. A file that can't be opened gives an
// empty string, not an error.
std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const QString k1 = QStringLiteral("1학년"), k2 = QStringLiteral("2학년");

TEST(VariantMenus, YearsDescendAndMonthsGoByNumber) {
  // Unsorted on purpose, with March 2023 listed twice for the first grade. The menus have to sort,
  // drop the repeat and filter by grade.
  const std::vector<VariantSetEntry> entries{{k1, "2023", "11"}, {k1, "2024", "3"}, {k1, "2023", "3"},
                                             {k1, "2023", "6"},  {k1, "2023", "3"}, {k2, "2022", "9"}};
  EXPECT_EQ(variant_years(entries, k1), (QStringList{"2024", "2023"}));
  EXPECT_EQ(variant_years(entries, k2), QStringList{"2022"});
  // A grade without sets gives a year list holding one empty text, while the month list in the
  // same situation has no entries. Callers that count entries must expect this difference.
  EXPECT_EQ(variant_years(entries, QStringLiteral("3학년")), QStringList{QString()}) << "one empty entry";
  // Sorted as numbers 3, 6, 11. Sorted as text, 11 would come before 3. The repeated 3 appears
  // once, and the suffix is added for display.
  EXPECT_EQ(variant_months(entries, "2023", k1), (QStringList{"3월", "6월", "11월"}));
  EXPECT_TRUE(variant_months(entries, "2023", k2).isEmpty()) << "no entries at all";
  EXPECT_TRUE(variant_months(entries, QString(), k1).isEmpty());
}

TEST(VariantNames, AreBuiltFromTheTextsAndCheckedBeforeUse) {
  // The year loses its first two digits, the month is taken as it is and the grade's digit follows
  // a "g": 2023, 3 and grade 1 give 23-3-g1.xlsx.
  EXPECT_EQ(variant_set_file_name("2023", "3", "고1"), QStringLiteral("23-3-g1.xlsx"));
  EXPECT_EQ(variant_set_file_name("2024", "11", "고3"), QStringLiteral("24-11-g3.xlsx"));
  // Empty texts still build a name, so building one proves nothing about its validity. The check
  // below refuses this very name.
  EXPECT_EQ(variant_set_file_name(QString(), QString(), "고2"), QStringLiteral("--g2.xlsx"));
  struct Case {
    const char* name;
    bool valid;
  };
  // The refused names cover empty parts, a grade beyond 3, a path in place of the year, a month
  // with its suffix, text after the extension and a month of three digits. The whole name has to
  // match, not just its beginning.
  for (const Case& c : {Case{"23-3-g1.xlsx", true}, Case{"24-11-g3.xlsx", true}, Case{"--g2.xlsx", false},
                        Case{"23-3-g4.xlsx", false}, Case{"../3-g1.xlsx", false}, Case{"23-3월-g1.xlsx", false},
                        Case{"23-3-g1.xlsx/..", false}, Case{"23-123-g1.xlsx", false}})
    EXPECT_EQ(valid_variant_set_name(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(KeptCopy, StaysInsideTheAppDataFolder) {
  const fs::path dir = "/home/u/.my_application_data";
  EXPECT_EQ(kept_copy_path(dir, "23-3-g1.xlsx"), dir / "23-3-g1.xlsx");
  // Backslash, colon and line break are refused along with the slash, although a POSIX file name
  // may contain them. The empty name and the dot names would point at a folder, not at a file in
  // it.
  for (const char* bad :
       {"../23-3-g1.xlsx", "a/b.xlsx", "/etc/passwd", "..", ".", "", "a\\b.xlsx", "C:x.xlsx", "a\nb.xlsx"})
    EXPECT_FALSE(kept_copy_path(dir, QString::fromUtf8(bad))) << bad;
}

TEST(SameFile, ComparesCanonically) {
  TempDir dir;
  const fs::path file = dir.path() / "book.xlsx";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the comparisons.
  std::ofstream(file) << "x";
  fs::create_directories(dir.path() / "sub");
  EXPECT_TRUE(same_file(file, dir.path() / "sub" / ".." / "." / "book.xlsx"));
  fs::create_symlink(file, dir.path() / "link.xlsx");
  EXPECT_TRUE(same_file(dir.path() / "link.xlsx", file));
  // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
  // would miss it. The two names must be matched by the file they lead to.
  fs::create_hard_link(file, dir.path() / "hard.xlsx");
  EXPECT_TRUE(same_file(dir.path() / "hard.xlsx", file));
  EXPECT_FALSE(same_file(dir.path() / "other.xlsx", file));
  // Neither path exists here, so there is no file to identify and the answer has to come from the
  // paths with their dots resolved. This matters for a save target that has not been created yet.
  EXPECT_TRUE(same_file(dir.path() / "sub" / ".." / "new.xlsx", dir.path() / "new.xlsx")) << "files not yet there";
}

class VariantListTest : public ShellFixture {};

TEST_F(VariantListTest, OffersOnlyValidEntriesAndAsksNothingForTheRest) {
  const auto entries = list_variant_sets(backend_routes());
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<VariantSetEntry>{{k1, "2023", "3"}}))
      << "a month \"3월\", a year \"../2023\" and a grade \"4학년\" are never offered";
  // Drops the list request from the server's record, so the empty check below counts the two
  // invalid fetches alone.
  standin->clear();
  EXPECT_EQ(fetch_variant_set(backend_routes(), "../23-6-g2.xlsx").failure, DownloadFailure::NotFound);
  EXPECT_EQ(fetch_variant_set(backend_routes(), "--g1.xlsx").failure, DownloadFailure::NotFound);
  EXPECT_TRUE(standin->requests().empty()) << "no request at all for an invalid name";
  const Download d = fetch_variant_set(backend_routes(), "23-3-g1.xlsx");
  ASSERT_TRUE(d.ok());
  // One request after two refused names and one valid one: the refusals happen before the network
  // is touched, yet report NotFound like a missing file.
  ASSERT_EQ(standin->requests().size(), 1u);
  EXPECT_EQ(standin->requests()[0]["path"], "/get_excel_file_kestrin/23-3-g1.xlsx");
  EXPECT_FALSE(standin->requests()[0]["headers"].contains("Authorization"));

  const VariantItems items = read_variant_items(d.body);
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items.items.size(), 3u);
  EXPECT_EQ(items.items[0].label, QStringLiteral("23-3-g1-18"));
  EXPECT_EQ(items.items[2].passage, QStringLiteral("Variant passage twenty."));

  // A readable answer without "files" is a success with an empty list. The broken JSON and the
  // status 500 below give a failed result instead, so callers can tell no sets from no answer.
  standin->set_config({{"list_excel_files_kestrin", {{"other", 1}}}});
  EXPECT_TRUE(list_variant_sets(backend_routes())->empty()) << "no \"files\" is no entries";
  standin->script("/list_excel_files_kestrin", {{{"status", 200}, {"body", "[1, 2"}}});
  EXPECT_FALSE(list_variant_sets(backend_routes()));
  standin->script("/list_excel_files_kestrin", {{{"status", 500}}});
  EXPECT_FALSE(list_variant_sets(backend_routes()));
  BackendRoutes quick = backend_routes();
  // The scripted answer takes 1500 ms, five times this limit, so the fetch must give up first.
  quick.timeout = std::chrono::milliseconds(300);
  standin->script("/get_excel_file_kestrin/23-3-g1.xlsx", {{{"status", 200}, {"body", "x"}, {"delay_ms", 1500}}});
  EXPECT_EQ(fetch_variant_set(quick, "23-3-g1.xlsx").failure, DownloadFailure::NoAnswer) << "a timeout is no answer";
  // Destroys the test server, so the last list request finds nobody to answer it.
  standin.reset();
  EXPECT_FALSE(list_variant_sets(quick));
}

TEST(VariantItemsOf, DamagedBytesAndAMissingQueueSheetAreToldApart) {
  // These bytes start like a zip archive, the container of an xlsx file, but hold no workbook. A
  // check of the first bytes alone would let them through.
  EXPECT_EQ(read_variant_items("PK\x03\x04 not a workbook").failure, DownloadFailure::NotWorkbook);
  TempDir dir;
  make_workbook(dir.path() / "x.xlsx", {{"Sheet1", {{"a", "b"}}}});
  EXPECT_EQ(read_variant_items(file_bytes(dir.path() / "x.xlsx")).failure, DownloadFailure::NoQueueSheet);
  // Three rows give two items: the first has no label and is skipped, 18 and 7 are numbers that
  // must come out as text, and "b" has no passage cell, which reads as an empty string.
  make_workbook(dir.path() / "y.xlsx", {{"대기열", {{nullptr, "no label"}, {18, 7}, {"b"}}}});
  const VariantItems items = read_variant_items(file_bytes(dir.path() / "y.xlsx"));
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items.items.size(), 2u) << "rows without a label are not listed";
  EXPECT_EQ(items.items[0].label, QStringLiteral("18")) << "a number label as its text";
  EXPECT_EQ(items.items[0].passage, QStringLiteral("7"));
  EXPECT_EQ(items.items[1].passage, QString());
}

// A set workbook with a header row, a blank row, a number label, columns beyond E with numbers and
// formulas, and a sheet none of the chosen items has rows in.
nlohmann::ordered_json rich_set() {
  // The label s-1 has two rows in the second sheet, and 18 is stored as a number although callers
  // choose it by the text "18". A prune that stopped at the first match or compared cell types
  // would lose rows here.
  return {{"대기열",
           {{"s-1", "passage one", nullptr, nullptr, nullptr, "F1", 0.85},
            {"s-2", "passage two"},
            {18, "number label", nullptr, nullptr, nullptr, nullptr, nullptr, "=1+1"},
            {"s-3", "passage three"}}},
          {"빈칸추론_Normal",
           {{"지문번호", "지문", "문제", "정답", "해설"},
            {"s-1", "p", "q1", "②", "e1", "F", 3},
            {nullptr},
            {"s-2", "p", "q2", "④", "e2"},
            {18, "p", "q18", "①", "e18", "=2*3"},
            {"s-1", "p", "q1 again", "③", "e"}}},
          {"Notes", {{"s-3", "only three"}}}};
}

TEST(VariantPrune, KeepsEveryCellOfTheChosenRowsAndNothingElse) {
  TempDir dir;
  make_workbook(dir.path() / "set.xlsx", rich_set());
  const fs::path out = dir.path() / "pruned.xlsx";
  // Choosing s-1 and 18 leaves out s-2 and s-3. The label 18 is matched by its text but must be
  // written back as the number it was.
  ASSERT_TRUE(save_pruned_set(file_bytes(dir.path() / "set.xlsx"), out, {"s-1", "18"}));
  const auto wb = read_workbook(out);
  // The sheet list is unchanged: a sheet that loses its last row stays in the workbook as an empty
  // sheet.
  EXPECT_EQ(wb["sheets"], (nlohmann::json{"대기열", "빈칸추론_Normal", "Notes"}));
  const auto queue = wb["cells"]["대기열"];
  ASSERT_EQ(queue.size(), 2u);
  // The row for s-1 ends at column G. The closing null is column H, present because the formula in
  // the row for 18 makes the sheet eight columns wide.
  EXPECT_EQ(queue[0], (nlohmann::json{"s-1", "passage one", nullptr, nullptr, nullptr, "F1", 0.85, nullptr}));
  EXPECT_EQ(queue[1][0], 18) << "the number label is kept, as a number";
  EXPECT_EQ(queue[1][7], "=1+1") << "a formula stays a formula";
  const auto type = wb["cells"]["빈칸추론_Normal"];
  // Of six rows, the header, the blank row and the one for s-2 go. The two rows for s-1 and the
  // one for 18 stay in their old order.
  ASSERT_EQ(type.size(), 3u) << "the header row and the blank row go";
  EXPECT_EQ(type[0][2], "q1");
  EXPECT_EQ(type[0][6], 3);
  EXPECT_EQ(type[1][5], "=2*3");
  EXPECT_EQ(type[2][2], "q1 again");
  // An emptied sheet may be read back as no rows or as one row with a single empty cell, so both
  // forms pass.
  EXPECT_TRUE(wb["cells"]["Notes"].empty() ||
              wb["cells"]["Notes"] == nlohmann::json::array({nlohmann::json::array({nullptr})}));

  // In place, as the file operation.
  ASSERT_TRUE(delete_unwanted_rows_in_local_file(out, {"18"}));
  EXPECT_EQ(read_workbook(out)["cells"]["대기열"].size(), 1u);
}

TEST(VariantPrune, ADamagedDownloadLeavesTheTargetAsItWas) {
  TempDir dir;
  const fs::path out = dir.path() / "kept.xlsx";
  make_workbook(out, {{"대기열", {{"old", "kept copy of before"}}}});
  const std::string before = file_bytes(out);
  // The bytes can't be read as a workbook, so the save has to fail before it replaces the target.
  // The kept copy from an earlier import must survive a bad download.
  const Status st = save_pruned_set("PK not a workbook", out, {"s-1"});
  EXPECT_FALSE(st);
  EXPECT_EQ(st.code(), StatusCode::Invalid);
  EXPECT_EQ(file_bytes(out), before);
  EXPECT_FALSE(save_pruned_set("junk", dir.path() / "fresh.xlsx", {"s-1"}));
  EXPECT_FALSE(fs::exists(dir.path() / "fresh.xlsx"));
  // Walks the folder after both failures. A temporary file written beside the target and not
  // removed would show up here.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "kept.xlsx") << "no temp file is left behind";
}

class VariantMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The set is pruned as an import would prune it. Its queue then holds s-1, s-2 and 18, its
    // second sheet has four rows (s-1, s-2, 18, s-1), and Notes is empty because s-3 was not
    // chosen.
    make_workbook(set, rich_set());
    ASSERT_TRUE(delete_unwanted_rows_in_local_file(set, {"s-1", "s-2", "18"}));
  }
  // Must stay above set and book: members are initialised in the order of their declaration, and
  // both paths are built from this folder.
  TempDir dir;
  fs::path set = dir.path() / "23-3-g1.xlsx";
  fs::path book = dir.path() / "book.xlsx";
};

TEST_F(VariantMerge, AppendsNewQueueRowsListsDuplicatesAndAddsMissingSheets) {
  // The label s-2 exists in both files and makes the duplicate. The sheet "notes" differs from the
  // set's "Notes" in case alone, and Excel does not accept two such names in one workbook.
  make_workbook(book, {{"대기열", {{"mine", "my passage", nullptr, nullptr, nullptr, "my F"}, {"s-2", "already here"}}},
                       {"빈칸추론_Normal", {{"mine", "p", "my q"}}},
                       {"notes", {{"x", "y"}}}});
  Result<MergeOutcome> merged = append_sheets_to_main_excel(set, book);
  ASSERT_TRUE(merged) << merged.message();
  EXPECT_EQ(merged->duplicates, QStringList{"s-2"});
  const auto wb = read_workbook(book);
  EXPECT_EQ(wb["sheets"], (nlohmann::json{"대기열", "빈칸추론_Normal", "notes"}))
      << "\"Notes\" goes into \"notes\": sheet names are compared without regard to case";
  const auto queue = wb["cells"]["대기열"];
  // Two rows were there and the set brings three. The one for s-2 is a duplicate and stays out, so
  // 2 + 3 - 1 = 4.
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0][5], "my F") << "the workbook's own columns stay";
  EXPECT_EQ(queue[1][1], "already here") << "a duplicate label keeps its one queue row";
  EXPECT_EQ(queue[2][0], "s-1");
  EXPECT_EQ(queue[2][6], 0.85);
  EXPECT_EQ(queue[3][0], 18);
  EXPECT_EQ(queue[3][7], "=1+1");
  const auto type = wb["cells"]["빈칸추론_Normal"];
  // One own row and the set's four give five. The duplicate check covers the queue sheet alone, so
  // the row for s-2 is added here.
  ASSERT_EQ(type.size(), 5u) << "other sheets are appended without a duplicate check";
  EXPECT_EQ(type[0][2], "my q");
  EXPECT_EQ(type[1][2], "q1");
  EXPECT_EQ(type[2][2], "q2") << "the duplicate's other rows are appended once more";
  EXPECT_EQ(type[4][2], "q1 again");
}

TEST_F(VariantMerge, GoesBelowRowsOfEmptyCellsAndIntoAWorkbookWithoutTheSheets) {
  // A queue sheet whose rows 2-4 hold only empty (styled) cells, as a table save with blank rows leaves.
  auto r = run_python(R"(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "대기열"
ws["A1"] = "mine"; ws["B1"] = "p"
for row in (2, 3, 4): ws.cell(row=row, column=1).font = Font(bold=True)
wb.create_sheet("Other")["A1"] = "keep"
wb.save(sys.argv[1])
)",
                      {book.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(append_sheets_to_main_excel(set, book));
  const auto wb = read_workbook(book);
  // Notes is added although the prune left it without rows. The merge goes by the set's sheets,
  // not by whether they hold data.
  EXPECT_EQ(wb["sheets"], (nlohmann::json{"대기열", "Other", "빈칸추론_Normal", "Notes"}))
      << "missing sheets come after the last one";
  const auto queue = wb["cells"]["대기열"];
  // The styled cells in rows 2 to 4 count as used, so the three set rows land in rows 5 to 7.
  // Going by the last row with a value would put them at row 2, on top of the styled cells.
  ASSERT_EQ(queue.size(), 7u);
  EXPECT_EQ(queue[4][0], "s-1") << "below the rows of empty cells";
  EXPECT_EQ(wb["cells"]["빈칸추론_Normal"].size(), 4u);
  EXPECT_EQ(wb["cells"]["빈칸추론_Normal"][0][0], "s-1") << "from row 1";
  EXPECT_EQ(wb["cells"]["Other"][0][0], "keep");
}

TEST_F(VariantMerge, AFailureWritesNothing) {
  // The target is the unreadable one here. Further down the target is fine and the set is missing,
  // so both inputs are shown to fail without changing the workbook.
  std::ofstream(book) << "not a workbook";
  EXPECT_FALSE(append_sheets_to_main_excel(set, book));
  EXPECT_EQ(file_bytes(book), "not a workbook");
  make_workbook(book, {{"대기열", {{"mine", "p"}}}});
  const std::string before = file_bytes(book);
  // Compared as bytes, because a target that was opened and saved again with the same cells would
  // pass a comparison of its contents.
  EXPECT_FALSE(append_sheets_to_main_excel(dir.path() / "missing.xlsx", book));
  EXPECT_EQ(file_bytes(book), before);
}

}  // namespace
}  // namespace kestrin::test
