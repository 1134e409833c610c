// The window-free workbook tools over real files: sheet order, text replacement, passage-id
// prefixes, passage deletion, row and sheet sorts and the sheet tools.
#include <gtest/gtest.h>

#include "shell/core/tools/find_replace.hpp"
#include "shell/core/tools/passage_delete.hpp"
#include "shell/core/tools/sheet_order.hpp"
#include "shell/core/tools/sheet_tools.hpp"
#include "shell/core/tools/sorting.hpp"
#include "tools_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;
using Texts = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// The expected list pins ties as well as ranks: Unknown_Hard comes before Unknown_Normal in the
// input and the two mock tests are given as 2 then 1, yet Normal must precede Hard and 1회 must
// precede 2회. A sort that only compared ranks and kept the input order would fail here.
TEST(ToolsSheetOrder, StandardOrderWithUnlistedSheetsLast) {
  const Names shuffled{"메모",          "실전모의고사 2회", "빈칸추론_Hard",   "Unknown_Hard",
                       "기출문제세트1", "대기열",           "커스텀",          "실전모의고사 1회",
                       "요약문",        "Unknown_Normal",   "빈칸추론_Normal", "어휘1단계_Normal",
                       "기출문제세트"};
  const Names expected{"대기열", "어휘1단계_Normal", "빈칸추론_Normal", "빈칸추론_Hard", "요약문",
                       "커스텀", "기출문제세트",     "Unknown_Normal",  "Unknown_Hard",  "기출문제세트1",
                       "메모",   "실전모의고사 1회", "실전모의고사 2회"};
  EXPECT_EQ(sorted_sheet_names(shuffled), expected);
  // Both difficulties of one type share a rank, so whatever places Normal before Hard has to come
  // from another part of the key.
  EXPECT_EQ(sheet_sort_key("빈칸추론_Hard").rank, sheet_sort_key("빈칸추론_Normal").rank);
  EXPECT_EQ(sheet_sort_key("대기열").rank, 0u);
  // The size of the default order is one past its last index, so a sheet with this rank sorts
  // behind each listed one.
  EXPECT_EQ(sheet_sort_key("실전모의고사 1회").rank, 시트_DEFAULT_ORDER().size());
}

// Each case edits a copy of its text in place and checks two results apart: the returned flag and
// the text. A null expected value means the flag must be false and the text must equal the input.
TEST(ToolsReplaceText, TextReplacementTable) {
  struct Case {
    const char *text, *find, *replace;
    bool case_sensitive;
    const char* expected;  // nullptr: unchanged
  } cases[] = {
      {"apple pie, APPLE", "Apple", "pear", false, "pear pie, pear"},
      {"apple pie, APPLE", "Apple", "pear", true, nullptr},
      {"aaaa", "aa", "b", true, "bb"},                         // left to right, no overlaps
      {"사과와 배, 사과", "사과", "배", true, "배와 배, 배"},  // Korean
      {"정답입니다", "정답입니다", "", true, ""},              // the whole cell
      {"a.b*c", ".", "[x]", true, "a[x]b*c"},                  // literal, no pattern
      {"ÄRGER ärger", "ärger", "x", false, "x x"},             // letters beyond ASCII ignore case too
      {"path", "a", "\\1", false, "p\\1th"},                   // a backslash and a digit stay as typed
      {"", "a", "b", true, nullptr},
      {"apple pie, apple", "apple", "apple", true, nullptr},  // the same text changes nothing
      {"pie apple", "apple", "pear", true, "pie pear"},       // found at the very end
      {"apples", "apples!", "x", true, nullptr},              // longer than what is left
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // The flag reports a real difference, not a match: replacing "apple" with "apple" finds text
    // but must still return false.
    const bool changed = replace_all_in(text, c.find, c.replace, c.case_sensitive);
    EXPECT_EQ(changed, c.expected != nullptr) << c.text << " / " << c.find;
    EXPECT_EQ(text, c.expected ? c.expected : c.text) << c.text << " / " << c.find;
  }
  EXPECT_EQ(unescape("a\\nb\\tc\\d\\\\"), "a\nb\tc\\d\\\\");
  // The input is two backslashes and an n. The second backslash pairs with the n and becomes a
  // line break, the first stays, so doubling the backslash does not protect a typed \n.
  EXPECT_EQ(unescape("\\\\n"), "\\\n");  // line breaks first, as typed pairs
  // A column label becomes five flags for columns A to E, and this one switches on B alone. A
  // label that is not known gives a result that tests false instead of an empty selection.
  EXPECT_EQ(replace_columns("지문"), (std::array<bool, 5>{false, true, false, false, false}));
  EXPECT_FALSE(replace_columns("아무거나"));

  QuestionRows rows{{"a", "banana", "a", "", "a"}, {"", "", "", "", ""}};
  // The replacement is passed as the typed pair, backslash and n, and the flags switch on B and E.
  // A and C also hold "a", so they show that a column left off is not touched.
  FindReplaceSpec spec{"a", "\\n", {false, true, false, false, true}, true};
  // The three matches in "banana" count as one changed cell and the "a" in E as the other, which
  // makes 2.
  EXPECT_EQ(replace_in_rows(rows, spec), 2);  // cells, not occurrences
  // The cell holds real line breaks, so the typed pair was converted on the way through
  // replace_in_rows.
  EXPECT_EQ(rows[0][1], "b\nn\nn\n");
  EXPECT_EQ(rows[0][0], "a");
}

// The flag after the added text chooses the side: true puts it before the id, false after it. The
// optional sheet name limits the change to one sheet, and nullopt means every sheet.
TEST(ToolsPassageIds, PrefixAndSuffixOnEverySheetOrOne) {
  TempDir dir;
  const auto path = dir / "ids.xlsx";
  write_workbook(path, {{"대기열", {{T("1"), T("p1")}, {E(), T("no id")}, {N(12), T("p12")}}},
                        {"빈칸추론_Normal", {{T("1"), T("p"), T("q")}}},
                        {"실전모의고사 1회", {{T("1 // 빈칸추론_Normal"), T("p")}}}});
  int count = 0;
  ASSERT_TRUE(add_to_passage_ids(path, "24-", true, std::string("대기열"), count));
  // Rows 1 and 3 have an id. Row 2 has text in B but nothing in A, so it is skipped and must not
  // end up with a bare "24-".
  EXPECT_EQ(count, 2);
  EXPECT_EQ(column_a(path, "대기열"), (Names{"24-1", "", "24-12"}));
  EXPECT_EQ(column_a(path, "빈칸추론_Normal"), (Names{"1"}));

  ASSERT_TRUE(add_to_passage_ids(path, "-1", false, std::nullopt, count));
  // Two ids in the queue and one on each of the other sheets make 4. The count held 2 from the
  // call before, so each call sets it afresh instead of adding to it.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(column_a(path, "대기열"), (Names{"24-1-1", "", "24-12-1"}));
  // On a mock-test sheet the suffix goes to the end of the whole key, after the sheet name, and
  // not directly after the id.
  EXPECT_EQ(column_a(path, "실전모의고사 1회"), (Names{"1 // 빈칸추론_Normal-1"}));
  ASSERT_TRUE(add_to_passage_ids(path, "-1", false, std::nullopt, count));  // twice adds twice
  EXPECT_EQ(column_a(path, "빈칸추론_Normal"), (Names{"1-1-1"}));

  // A number becomes text.
  xlsx::Workbook wb;
  ASSERT_TRUE(wb.open(path, xlsx::OpenMode::ReadOnly));
  xlsx::Cell cell;
  // Row and column are counted from 1, so this is A3, which was written as the number 12.
  ASSERT_TRUE(wb.read_cell("대기열", 3, 1, cell));
  EXPECT_EQ(cell.kind, xlsx::CellKind::Text);

  // Nothing to change: the file is not written.
  const auto empty = dir / "empty.xlsx";
  write_workbook(empty, {{"대기열", {{E(), T("text only")}}}});
  const std::string before = file_bytes(empty);
  // Finding no id is a success with a count of 0, whereas a file that cannot be opened, as below,
  // is a failure.
  ASSERT_TRUE(add_to_passage_ids(empty, "x", true, std::nullopt, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(file_bytes(empty), before);
  EXPECT_FALSE(add_to_passage_ids(dir / "missing.xlsx", "x", true, std::nullopt, count));
}

// The ids are chosen to catch loose matching: one is the beginning of another, one is stored as a
// number, one has a leading space, and the mock-test keys carry a sheet name after " // ".
TEST(ToolsPassageDeletion, ExactIdsMockKeysEmptiedSheetsAndTheQueue) {
  TempDir dir;
  const auto path = dir / "del.xlsx";
  const std::vector<SheetSpec> sheets{
      {"대기열", {{T("24-03-고3-18"), T("p18")}, {T("24-03-고3-19"), T("p19")}, {N(12), T("p12")}}},
      {"빈칸추론_Normal", {{T("24-03-고3-18"), T("p"), T("q18")}, {T("24-03-고3-1"), T("p"), T("q1")}}},
      {"순서_Normal", {{T("24-03-고3-19"), T("p"), T("only 19")}}},
      {"실전모의고사 1회",
       {{T("24-03-고3-19 // 빈칸추론_Normal"), T("p"), T("mock 19")},
        {T("24-03-고3-18 // 순서_Normal"), T("p"), T("mock 18")}}},
      {"메모", {{T(" 24-03-고3-19"), T("a leading space is another id")}}},
  };
  write_workbook(path, sheets);
  // Spaces around a line are trimmed and blank lines dropped, so they cannot become an empty id
  // that would match rows without one.
  EXPECT_EQ(parse_passage_ids("  24-03-고3-19 \n\n12\n"), (Names{"24-03-고3-19", "12"}));

  PassageDeletion result;
  ASSERT_TRUE(delete_passages(path, parse_passage_ids("24-03-고3-19\n12"), false, result));
  // The four rows are 24-03-고3-19 and the number 12 in the queue, the only row of 순서_Normal, and
  // the first mock-test row. 순서_Normal is left empty by this and is removed.
  EXPECT_EQ(result.rows_removed, 4);
  EXPECT_EQ(result.removed_sheets, (Names{"순서_Normal"}));
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "빈칸추론_Normal", "실전모의고사 1회", "메모"}));
  EXPECT_EQ(column_a(path, "대기열"), (Names{"24-03-고3-18"}));  // the number 12 matched "12"
  EXPECT_EQ(column_a(path, "빈칸추론_Normal"), (Names{"24-03-고3-18", "24-03-고3-1"}));
  EXPECT_EQ(column_a(path, "실전모의고사 1회"), (Names{"24-03-고3-18 // 순서_Normal"}));  // mock-test key matched by id
  // The id in the cell is compared untrimmed, unlike the typed ids, so the leading space keeps
  // this row.
  EXPECT_EQ(column_a(path, "메모"), (Names{" 24-03-고3-19"}));

  // "24-03-고3-1" is not a prefix match of "24-03-고3-18"; the queue stays even when emptied.
  ASSERT_TRUE(delete_passages(path, {"24-03-고3-1", "24-03-고3-18"}, false, result));
  // The same result object is passed again and 순서_Normal is no longer in it, so a call replaces
  // the earlier lists.
  EXPECT_EQ(result.removed_sheets, (Names{"빈칸추론_Normal", "실전모의고사 1회"}));
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "메모"}));
  EXPECT_EQ(sheet_texts(path, "대기열"), Texts{});
}

TEST(ToolsPassageDeletion, ExcludingTheQueueKeepsItsRowsButFormatsIt) {
  TempDir dir;
  const auto path = dir / "del.xlsx";
  write_workbook(path, {{"대기열", {{T("P1"), T("p1")}, {T("P2"), T("p2")}}},
                        {"빈칸추론_Normal", {{T("P1"), T("p"), T("q1")}, {T("P2"), T("p"), T("q2")}}}});
  std::vector<std::string> queue_ids;
  bool found = false;
  // The queue's ids come back in row order, and the separate flag tells whether the queue sheet
  // was there at all.
  ASSERT_TRUE(read_queue_ids(path, queue_ids, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(queue_ids, (Names{"P1", "P2"}));
  PassageDeletion result;
  // With the third argument true, P1 goes from the other sheet but its queue row stays.
  ASSERT_TRUE(delete_passages(path, {"P1"}, true, result));
  EXPECT_EQ(column_a(path, "대기열"), (Names{"P1", "P2"}));
  EXPECT_EQ(column_a(path, "빈칸추론_Normal"), (Names{"P2"}));
  const auto dump = dump_workbooks({path})[path.string()];
  const nlohmann::json widths = {{"A", 10.0}, {"B", 80.0}, {"C", 80.0}, {"D", 20.0}, {"E", 60.0}};
  // No queue row was removed, so the column widths and the wrapped cells are the evidence that the
  // sheet was still formatted.
  EXPECT_EQ(dump["대기열"]["widths"], widths);
  EXPECT_EQ(dump["대기열"]["wrap"], nlohmann::json({"A1", "A2", "B1", "B2"}));
}

// A sheet holding anything besides cells holds a value: it stays whether its rows matched (the
// header picture's P-1) or not, and only the sheet holding nothing at all goes; openpyxl reads
// every kept sheet back with what it held.
TEST(ToolsPassageDeletion, ASheetHoldingMoreThanCellsIsNeverTakenForEmpty) {
  TempDir dir;
  const auto path = dir / "holdings.xlsx";
  make_holdings_book(path);
  PassageDeletion result;
  const ToolStatus deleted = delete_passages(path, {"P-1"}, false, result);
  ASSERT_TRUE(deleted) << deleted.message;
  // Only sheets that lost matching rows are listed as changed; the sheet removed for holding
  // nothing is reported in the other list.
  EXPECT_EQ(result.changed_sheets, (Names{"대기열", "머리글그림"}));
  EXPECT_EQ(result.removed_sheets, Names{"빈 시트"});
  // The script prints what the workbook object exposes and, from the zip itself, the names of the
  // header drawing, control and picture parts.
  static const char* script = R"py(
import json, sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({"sheets": wb.sheetnames,
                  "names": [[n.name, n.localSheetId, n.attr_text] for n in wb.defined_names.definedName],
                  "validations": [str(v.sqref) for v in wb["유효성"].data_validations.dataValidation],
                  "charts": len(wb["차트"]._charts),
                  "parts": sorted(n for n in z.namelist() if "vmlDrawingHF" in n or "ctrlProp" in n or n.endswith(".png"))},
                 ensure_ascii=False))
)py";
  const CommandResult read = run_python(script, {path.string()});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const nlohmann::json j = nlohmann::json::parse(read.out);
  EXPECT_EQ(j["sheets"], nlohmann::json({"대기열", "머리글그림", "컨트롤", "차트", "이름", "유효성"}));
  // The 4 is the zero-based position of 이름 among the sheets that remain. A name local to a sheet
  // is tied to it by position, so the index has to fit the order after the deletion.
  EXPECT_EQ(j["names"], nlohmann::json::parse(R"([["범위", 4, "'이름'!$A$1:$A$3"]])"));
  EXPECT_EQ(j["validations"], nlohmann::json({"A1:A10"}));
  EXPECT_EQ(j["charts"], 1);
  EXPECT_EQ(j["parts"], nlohmann::json({"xl/ctrlProps/ctrlProp1.xml", "xl/drawings/_rels/vmlDrawingHF1.vml.rels",
                                        "xl/drawings/vmlDrawingHF1.vml", "xl/media/logo.png"}));
  EXPECT_EQ(column_a(path, "대기열"), Names{"P-2"});
  // The sheet has no cell text left and is still in the list above, kept for its header picture.
  EXPECT_EQ(sheet_texts(path, "머리글그림"), Texts{});
}

// Ids compare as numbers only if all of them read as numbers. A single "1-2" switches the whole
// column to text order, where "10" comes before "2" and "1-2" before "10", because a hyphen sorts
// before a digit.
TEST(ToolsRowSort, OrderByColumnATable) {
  struct Case {
    const char* what;
    CellRows rows;
    bool descending;
    Names expected;
  } cases[] = {
      {"numeric texts", {{T("10")}, {T("2")}, {T("1")}}, false, {"1", "2", "10"}},
      {"a non-number makes all text", {{T("10")}, {T("2")}, {T("1-2")}, {T("1")}}, false, {"1", "1-2", "10", "2"}},
      {"numbers and numeric texts", {{N(10)}, {T("9")}, {N(2.5)}}, false, {"2.5", "9", "10"}},
      {"descending keeps empties last", {{T("1")}, {E(), T("no id")}, {T("3")}, {T("2")}}, true, {"3", "2", "1", ""}},
      {"ascending empties last", {{E(), T("no id")}, {T("b")}, {T("a")}}, false, {"a", "b", ""}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "sort.xlsx";
    write_workbook(path, {{"대기열", {{T("keep")}}}, {"빈칸추론_Normal", c.rows}});
    bool had_data = false;
    ASSERT_TRUE(sort_sheet_rows(path, "빈칸추론_Normal", c.descending, had_data)) << c.what;
    EXPECT_TRUE(had_data);
    EXPECT_EQ(column_a(path, "빈칸추론_Normal"), c.expected) << c.what;
  }
  // A sheet without data is not written.
  TempDir dir;
  const auto path = dir / "empty.xlsx";
  write_workbook(path, {{"대기열", {}}});
  const std::string before = file_bytes(path);
  // Starts as true so that the false below can only have been set by the call.
  bool had_data = true;
  ASSERT_TRUE(sort_sheet_rows(path, "대기열", false, had_data));
  EXPECT_FALSE(had_data);
  EXPECT_EQ(file_bytes(path), before);
}

TEST(ToolsRowSort, AllSheetsAndQueueOrder) {
  TempDir dir;
  const auto path = dir / "sort.xlsx";
  const std::vector<SheetSpec> book{
      {"대기열", {{T("P1"), T("p")}, {T("P3"), T("p")}, {T("P2"), T("p")}, {T("P1"), T("again")}}},
      {"빈칸추론_Normal",
       {{T("P3"), T("q3")}, {T("P1"), T("q1")}, {T("X"), T("x")}, {E(), T("none")}, {T("P0"), T("p0")}}},
      {"메모", {}}};
  write_workbook(path, book);
  ASSERT_TRUE(sort_all_sheets(path, false));
  EXPECT_EQ(column_a(path, "대기열"), (Names{"P1", "P1", "P2", "P3"}));  // the queue is sorted too
  EXPECT_EQ(column_a(path, "빈칸추론_Normal"), (Names{"P0", "P1", "P3", "X", ""}));

  // The ascending sort above has rewritten the file, so the book is written again to give the
  // queue sort the original row order.
  write_workbook(path, book);
  ASSERT_TRUE(sort_all_sheets_by_queue(path));
  // The last occurrence of P1 in the queue counts: P3, P2, P1; then the rest ascending, empty last.
  EXPECT_EQ(column_a(path, "빈칸추론_Normal"), (Names{"P3", "P1", "P0", "X", ""}));
  EXPECT_EQ(column_a(path, "대기열"), (Names{"P1", "P3", "P2", "P1"}));  // left alone

  const auto no_queue = dir / "noqueue.xlsx";
  write_workbook(no_queue, {{"Sheet1", {{T("b")}, {T("a")}}}});
  const std::string before = file_bytes(no_queue);
  // Without a queue there is no order to follow, so the call fails and leaves the file's bytes
  // alone instead of falling back to an ascending sort.
  ToolStatus st = sort_all_sheets_by_queue(no_queue);
  EXPECT_FALSE(st);
  EXPECT_EQ(st.message, "시트 '대기열'을(를) 파일에서 찾을 수 없습니다. 다른 프로그램에서 시트 이름을 바꾸거나 시트를 지웠을 수 있습니다.");
  EXPECT_EQ(file_bytes(no_queue), before);
}

TEST(ToolsSheetSort, DefaultOrderWithFreeMockAndPastExamSheets) {
  TempDir dir;
  const auto path = dir / "order.xlsx";
  write_workbook(path, {{"대기열", {}},
                        {"메모", {{T("free sheet")}}},
                        {"실전모의고사 2회", {{T("P1 // 빈칸추론_Normal")}}},
                        {"빈칸추론_Hard", {{T("P1"), T("p"), T("hard")}}},
                        {"기출문제세트1", {{T("24-1 // 빈칸_Normal"), T("p"), T("q"), T("a"), T("e"), T("f")}}},
                        {"빈 시트", {{E(), E()}}},
                        {"실전모의고사 1회", {{T("P2 // 순서_Normal")}}},
                        {"어휘1단계_Normal", {{T("P1")}}},
                        {"빈칸추론_Normal", {{T("P1"), T("p"), T("normal")}}},
                        {"요약문", {}}});
  std::vector<std::string> removed;
  // One call orders the sheets, drops the empty ones and formats those it keeps. 빈 시트 has a row,
  // but both its cells are empty, so it counts as empty.
  ASSERT_TRUE(sort_sheets_into_default_order(path, removed));
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "어휘1단계_Normal", "빈칸추론_Normal", "빈칸추론_Hard",
                                         "기출문제세트1", "메모", "실전모의고사 1회", "실전모의고사 2회"}));
  // The file has 빈 시트 before 요약문; the list has them the other way round, since 요약문 ranks earlier.
  EXPECT_EQ(removed, (Names{"요약문", "빈 시트"}));  // in the new order; the empty queue stays
  // Column F must survive although the formatting checked below covers A to E only.
  EXPECT_EQ(sheet_texts(path, "기출문제세트1"), (Texts{{"24-1 // 빈칸_Normal", "p", "q", "a", "e", "f"}}));
  const auto dump = dump_workbooks({path})[path.string()];
  EXPECT_EQ(dump["기출문제세트1"]["wrap"], nlohmann::json({"A1", "B1", "C1", "D1", "E1"}));  // A-E with a value
  EXPECT_EQ(dump["메모"]["widths"]["B"], 80.0);

  // The example order of a workbook whose queue is not first.
  const auto second = dir / "second.xlsx";
  write_workbook(second, {{"빈칸추론_Hard", {{T("x")}}},
                          {"대기열", {{T("x")}}},
                          {"빈칸추론_Normal", {{T("x")}}},
                          {"실전모의고사 1회", {{T("x")}}}});
  ASSERT_TRUE(sort_sheets_into_default_order(second, removed));
  EXPECT_EQ(sheet_names_of(second), (Names{"대기열", "빈칸추론_Normal", "빈칸추론_Hard", "실전모의고사 1회"}));
  // The list still held two names from the first workbook, so the call must clear it even when it
  // removes nothing.
  EXPECT_TRUE(removed.empty());
}

// The refusal messages speak of 대기열 although the first sheet here is called Sheet1, while the
// sheet that does bear that name is second and can be renamed and deleted.
TEST(ToolsSheetTools, TheFirstSheetIsGuardedByPositionNotName) {
  TempDir dir;
  const auto path = dir / "sheets.xlsx";
  write_workbook(path, {{"Sheet1", {{T("queue")}}}, {"대기열", {{T("second")}}}, {"빈칸추론_Normal", {{T("x")}}}});
  const std::string before = file_bytes(path);
  EXPECT_TRUE(is_first_sheet(path, "Sheet1"));
  EXPECT_FALSE(is_first_sheet(path, "대기열"));
  ToolStatus st = delete_sheet(path, "Sheet1");
  EXPECT_EQ(st.message, "대기열은 삭제할 수 없습니다.");
  std::string renamed;
  st = rename_sheet(path, "Sheet1", "다른 이름", renamed);
  EXPECT_EQ(st.message, "대기열은 이름을 변경할 수 없습니다.");
  EXPECT_EQ(file_bytes(path), before);

  ASSERT_TRUE(rename_sheet(path, "대기열", "  둘째  ", renamed));
  // The name actually used comes back through the last argument, trimmed, so a caller can find the
  // sheet again.
  EXPECT_EQ(renamed, "둘째");
  ASSERT_TRUE(delete_sheet(path, "둘째"));
  EXPECT_EQ(sheet_names_of(path), (Names{"Sheet1", "빈칸추론_Normal"}));
}

TEST(ToolsSheetTools, CreateAndRenameRefusals) {
  TempDir dir;
  const auto path = dir / "sheets.xlsx";
  write_workbook(path, {{"대기열", {{T("q")}}}, {"빈칸추론_Normal", {{T("x")}}}});
  const std::string before = file_bytes(path);
  std::string name;
  struct Refusal {
    bool create;
    const char* input;
    const char* message;  // the start of it
  } refusals[] = {
      {true, "   ", "시트 이름을 입력하세요."},
      {true, "빈칸추론_Normal", "시트 '빈칸추론_Normal'이(가) 이미 존재합니다."},
      {true, "a/b", "시트 생성 중 오류가 발생했습니다: "},
      {true, "빈칸추론_normal", "시트 생성 중 오류가 발생했습니다: "},  // differs only in case
      {false, "", "새 시트 이름을 입력하세요."},
      {false, "빈칸추론_Normal", "시트 '빈칸추론_Normal'이(가) 이미 존재합니다."},  // its own name
      {false, "x?", "시트 이름 변경 중 오류가 발생했습니다: "},
  };
  for (const auto& r : refusals) {
    ToolStatus st = r.create ? create_sheet(path, r.input, name) : rename_sheet(path, "빈칸추론_Normal", r.input, name);
    EXPECT_FALSE(st) << r.input;
    // rfind with position 0 tests for a prefix, which leaves room for the cause that follows the
    // colon in some messages.
    EXPECT_EQ(st.message.rfind(r.message, 0), 0u) << r.input << ": " << st.message;
  }
  // One comparison after the loop covers all refusals, since a write by any of them would show
  // here.
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(delete_sheet(path, "없는 시트").message, "Selected sheet does not exist in the workbook.");
  EXPECT_EQ(delete_sheet(path, "").message, "No sheet selected. Please select a sheet.");

  ASSERT_TRUE(create_sheet(path, " 새 시트 ", name));
  EXPECT_EQ(name, "새 시트");
  // A new sheet goes to the end, under its trimmed name.
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "빈칸추론_Normal", "새 시트"}));
  ASSERT_TRUE(rename_sheet(path, "빈칸추론_Normal", "빈칸추론_Hard", name));
  // The renamed sheet keeps its place and, as the next check shows, its cells.
  EXPECT_EQ(sheet_names_of(path), (Names{"대기열", "빈칸추론_Hard", "새 시트"}));
  EXPECT_EQ(sheet_texts(path, "빈칸추론_Hard"), (Texts{{"x"}}));
}
