// The past-exam set rules without a window: the rate text, the explanation block, the set sheet
// names, the two fetch filters, the sorts, the fetch and the per-question downloads against the
// stand-in, and the import into a workbook file (read back with openpyxl).
#include <gtest/gtest.h>

#include "intake/past_exam_sets.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;
using xlsx::Cell;
using xlsx::Row;

// Both a null pointer and an empty string become a default, blank Cell, so a test can leave a gap
// in a row while the later cells keep their column.
Row texts(std::initializer_list<const char*> cells) {
  Row r;
  for (const char* c : cells) r.push_back(c && *c ? Cell::make_text(c) : Cell{});
  return r;
}

// A source row A-N with the given id, explanation, words, rate cell and type.
Row source(const char* id, const char* e, const char* g, Cell h, const char* n) {
  // Columns are fixed by push order: the seven texts fill indexes 0 to 6 (A to G), the rate lands
  // at 7 (H), the five shares at 8 to 12 and the type at 13 (N). A cell added or dropped in front
  // shifts every column behind it. The rate is passed as a Cell because the rules differ for a
  // number, a text and a blank.
  Row r = texts({id, "P", "Q?", "③", e, "번역", g});
  r.push_back(std::move(h));
  for (const char* share : {"1%", "2%", "3%", "4%", "5%"}) r.push_back(Cell::make_text(share));
  r.push_back(Cell::make_text(n));
  return r;
}

// The rate is a fraction, so 0.853 gives 85%. Text that reads as a number is treated alike, even
// with spaces around it (" 0.7 " gives 70%). Other text comes back unchanged, and a blank cell
// gives an empty string.
TEST(PastExamRules, RateTextIsTheFractionInWholePercentOrHsOwnText) {
  struct Case {
    Cell h;
    const char* want;
  } cases[] = {{Cell::make_number(0.853), "85%"}, {Cell::make_number(0.5), "50%"}, {Cell::make_number(1), "100%"},
               {Cell::make_text(" 0.7 "), "70%"}, {Cell::make_text("n/a"), "n/a"}, {Cell{}, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(rate_text(source("id", "", "", c.h, "주제")), QString::fromUtf8(c.want)) << c.want;
  // This row has two cells, so index 7 lies past its end. The rate must be looked up with a length
  // check.
  EXPECT_EQ(rate_text(texts({"24-03-고1-18", "short row"})), QString()) << "no H at all";
}

TEST(PastExamRules, ExplanationBlockIsWrittenExactly) {
  // The words cell has outer spaces, an empty line and a trailing line break. Each line is
  // trimmed, empty ones are dropped and the rest are joined with " / ". The rate line shows the
  // cell's own 0.85, not a percentage.
  const Row full = source("24-03-고1-18", "해설 본문", " word 단어 \n\n phrase 구\n", Cell::make_number(0.85), "주제");
  EXPECT_EQ(explanation_block(full),
            QStringLiteral("[해설] 해설 본문\n[해석] 번역\n[어휘] word 단어 / phrase 구\n[정답률] 0.85\n"
                           "[선지 선택 비율] ①: 1% ②: 2% ③: 3% ④: 4% ⑤: 5%"));
  // Only the explanation line disappears when its cell is blank. The words line stays, with the
  // space after its label, so the expected text ends that line in a space.
  const Row no_e = source("24-03-고1-18", "", "", Cell::make_text("n/a"), "주제");
  EXPECT_EQ(explanation_block(no_e), QStringLiteral("[해석] 번역\n[어휘] \n[정답률] n/a\n"
                                                    "[선지 선택 비율] ①: 1% ②: 2% ③: 3% ④: 4% ⑤: 5%"))
      << "an empty explanation starts the block with [해석]";
  EXPECT_EQ(set_key(QStringLiteral("24-03-고1-18"), full), QStringLiteral("24-03-고1-18 // 주제_Normal"));
  // The hover text uses the rate in percent, 85%, where the block built from the same row says
  // 0.85.
  EXPECT_EQ(hover_text(full), QStringLiteral("Q?\n\n정답: ③\n정답률: 85%\n"
                                             "선지 선택 비율: ①: 1% ②: 2% ③: 3% ④: 4% ⑤: 5%"));
}

TEST(PastExamRules, NextSetSheetTakesTheSmallestFreeNumber) {
  EXPECT_EQ(next_set_sheet_name({"대기열"}), "기출문제세트1");
  // With 1 and 3 taken the answer is 2: gaps are filled before the count goes past the highest
  // number.
  EXPECT_EQ(next_set_sheet_name({"대기열", "기출문제세트1", "주제_Normal", "기출문제세트3"}), "기출문제세트2");
  EXPECT_EQ(next_set_sheet_name({"기출문제세트2", "기출문제세트1"}), "기출문제세트3");
  // Set sheets come back in workbook order, 3 before 1, not sorted by number. The prefix must
  // stand at the start of the name, so the last sheet is left out.
  EXPECT_EQ(set_sheets_of({"대기열", "기출문제세트3", "주제_Normal", "기출문제세트1", "세트 기출문제세트"}),
            (QStringList{QStringLiteral("기출문제세트3"), QStringLiteral("기출문제세트1")}));
  // An empty path and a file that does not exist both give an empty list, so the caller needs no
  // error path for them.
  EXPECT_TRUE(existing_set_sheets({}).isEmpty());
  EXPECT_TRUE(existing_set_sheets("/nonexistent/book.xlsx").isEmpty());
}

TEST(PastExamRules, FiltersTakeWholeExamsByPrefixAndTypesByExactIds) {
  // Each row outside the expected results breaks one rule: a one-digit month, a letter after the
  // number, a space before the id, another grade, another year, or a space after the type. The
  // last row repeats the first id with another type.
  const std::vector<Row> rows{
      source("24-03-고1-18", "", "", Cell{}, "주제"),  source("24-03-고1-19", "", "", Cell{}, "제목"),
      source("24-3-고1-20", "", "", Cell{}, "주제"),   source("24-06-고1-18a", "", "", Cell{}, "주제"),
      source(" 24-06-고1-21", "", "", Cell{}, "주제"), source("24-06-고2-22", "", "", Cell{}, "주제"),
      source("23-06-고1-23", "", "", Cell{}, "주제"),  source("24-11-고1-24", "", "", Cell{}, "주제 "),
      source("24-11-고1-25", "", "", Cell{}, "주제"),  source("24-03-고1-18", "", "", Cell{}, "제목"),
  };
  CandidateFilter whole;
  whole.prefix = QStringLiteral("24-03-고1");
  // Three rows start with the prefix, but two share an id. The first is listed with its own type,
  // and the repeat is only named in duplicates.
  CandidateSet w = take_candidates(rows, whole);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(w.rows[0], (ListRow{QStringLiteral("24-03-고1-18"), QStringLiteral("주제"), QString()}))
      << "the first row of an id wins";
  EXPECT_EQ(w.duplicates, QStringList{QStringLiteral("24-03-고1-18")});

  CandidateFilter by_type;
  by_type.mode = CandidateFilter::Mode::ByType;
  // The year is given with four digits while the ids carry two, so 2024 has to match ids that
  // start with 24.
  by_type.year = QStringLiteral("2024");
  by_type.grade_code = QStringLiteral("고1");
  by_type.type = QStringLiteral("주제");
  QStringList ids;
  for (const auto& r : take_candidates(rows, by_type).rows) ids << r.id;
  EXPECT_EQ(ids, (QStringList{QStringLiteral("24-03-고1-18"), QStringLiteral("24-11-고1-25")}))
      << "no one-digit month, no letter in the number, nothing before the id, the type exactly";
}

TEST(PastExamRules, SortsAreStableAndCountNoNumberAsZero) {
  // The one-letter types are tags: joined together they show the row order after a sort in a
  // single string. The rates include two equal ones and two that count as zero, n/a and 0%.
  std::vector<ListRow> rows{{"24-03-고1-20", "a", "70%"},
                            {"24-03-고1-18", "b", "n/a"},
                            {"23-06-고1-19", "c", "0%"},
                            {"24-03-고1-21", "d", "70%"},
                            {"24-03-고1-22", "e", "85%"}};
  auto types = [&] {
    QString t;
    for (const auto& r : rows) t += r.type;
    return t;
  };
  sort_list_rows(rows, SortKey::Rate, false);
  // Descending order is not the ascending one reversed: a and d both have 70% and stay a before d,
  // and b and c both count as zero and stay b before c.
  EXPECT_EQ(types(), QStringLiteral("eadbc")) << "equal rates keep their order, descending too";
  sort_list_rows(rows, SortKey::Rate, true);
  // Each sort starts from the order the one before it left, so b comes before c here because the
  // descending sort kept them that way. Reordering these calls can change the expected strings.
  EXPECT_EQ(types(), QStringLiteral("bcade"));
  sort_list_rows(rows, SortKey::Id, true);
  EXPECT_EQ(types(), QStringLiteral("cbade"));
  sort_list_rows(rows, SortKey::Id, false);
  EXPECT_EQ(types(), QStringLiteral("edabc"));
}

// --- against the stand-in --------------------------------------------------------------------

class PastExamDownloads : public ShellFixture {};

TEST_F(PastExamDownloads, FetchOffersAWholeExamWithItsDuplicate) {
  CandidateFilter whole;
  whole.prefix = QStringLiteral("24-03-고1");
  // The year is passed apart from the filter and picks the workbook to download; the filter then
  // picks rows from it.
  CandidateFetch f = fetch_candidates(backend_routes(), QStringLiteral("2024"), whole);
  ASSERT_TRUE(f.ok());
  QStringList ids;
  for (const auto& r : f.set.rows) ids << r.id;
  EXPECT_EQ(ids, (QStringList{"24-03-고1-18", "24-03-고1-19", "24-03-고1-20", "24-03-고1-21", "24-03-고1-22",
                              "24-03-고1-24"}));
  EXPECT_EQ(f.set.rows[0], (ListRow{"24-03-고1-18", "목적", "50%"}));
  EXPECT_EQ(f.set.rows[5].rate, QStringLiteral("33%"));
  EXPECT_EQ(f.set.duplicates, QStringList{QStringLiteral("24-03-고1-18")});
  EXPECT_TRUE(f.set.hover.at(QStringLiteral("24-03-고1-20")).startsWith(QStringLiteral("다음 글의 빈칸추론")));

  CandidateFilter by_type;
  by_type.mode = CandidateFilter::Mode::ByType;
  by_type.year = QStringLiteral("2023");
  by_type.grade_code = QStringLiteral("고2");
  by_type.type = QStringLiteral("빈칸추론");
  f = fetch_candidates(backend_routes(), QStringLiteral("2023"), by_type);
  ids.clear();
  for (const auto& r : f.set.rows) ids << r.id;
  EXPECT_EQ(ids, (QStringList{"23-03-고2-20", "23-06-고2-20", "23-11-고2-20"}));
}

TEST_F(PastExamDownloads, FetchFailuresHaveTheirOwnTexts) {
  CandidateFilter whole;
  whole.prefix = QStringLiteral("24-03-고1");
  BackendRoutes routes = backend_routes();
  // The lambda captures routes by reference, so the shorter timeout set further down applies to
  // the calls after it.
  auto failure = [&](const char* year) {
    return fetch_failure_text(fetch_candidates(routes, QString::fromUtf8(year), whole).failure);
  };
  EXPECT_EQ(failure("2019"), QStringLiteral("서버에 접근할 수 없습니다.")) << "404";
  EXPECT_EQ(failure("2022"), QStringLiteral("요청한 시트가 존재하지 않습니다."));
  // The server answers 200 here, but the body is no readable workbook. That gives the general
  // loading error, not the text for an unreachable server.
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"body", "PK damaged"}}});
  EXPECT_EQ(failure("2024"), QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 500}, {"body", "oops"}}});
  EXPECT_EQ(failure("2024"), QStringLiteral("서버에 접근할 수 없습니다."));
  // The answer is delayed by 1200 ms against a 300 ms limit, so the request gives up well before
  // the body arrives.
  routes.timeout = std::chrono::milliseconds(300);
  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"body", "late"}, {"delay_ms", 1200}}});
  EXPECT_EQ(failure("2024"), QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.")) << "a timeout is no answer";
  standin.reset();
  EXPECT_EQ(failure("2024"), QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
}

TEST_F(PastExamDownloads, CollectionDownloadsEachChosenIdAndWarnsPerFailure) {
  // Of the nine ids three are malformed: a letter in the year, no question number, and dots in
  // place of the year. They are skipped without a warning. The other six give three questions and
  // three warnings.
  const QStringList chosen{"24-03-고1-18", "2x-03-고1-18", "24-03-고1",    "../-03-고1-18", "23-06-고2-19",
                           "24-03-고1-99", "19-03-고1-18", "22-03-고1-18", "24-06-고1-19 "};
  const Collection c = collect_chosen(backend_routes(), chosen);
  ASSERT_EQ(c.questions.size(), 3u);
  EXPECT_EQ(c.questions[0].id, QStringLiteral("24-03-고1-18"));
  // The import takes the last row of a repeated id, whereas the candidate list shows the first
  // one.
  EXPECT_EQ(cell_text(c.questions[0].cells, 1), QStringLiteral("A second row with the same id."))
      << "the last row of an id is imported";
  EXPECT_EQ(c.questions[1].id, QStringLiteral("23-06-고2-19"));
  // The chosen id had a trailing space, which is trimmed before the lookup and in the result.
  EXPECT_EQ(c.questions[2].id, QStringLiteral("24-06-고1-19"));
  ASSERT_EQ(c.warnings.size(), 3u);
  EXPECT_EQ(c.warnings[0].title, QStringLiteral("정보"));
  EXPECT_EQ(c.warnings[0].text, QStringLiteral("2024.xlsx에서 24-03-고1-99 데이터를 찾지 못했습니다."));
  EXPECT_EQ(c.warnings[1].title, QStringLiteral("오류"));
  EXPECT_EQ(c.warnings[1].text, QStringLiteral("2019.xlsx 파일을 서버에서 불러올 수 없습니다."));
  EXPECT_EQ(c.warnings[2].text, QStringLiteral("2022.xlsx에 '대기열' 시트가 없습니다."));
  // Ids 18, 99 and 19 of 2024 each cause a download, because the workbook is not kept between
  // questions. With one request each for 2023, 2019 and 2022 that makes six in all.
  EXPECT_EQ(standin->requests("/get_excel_file/2024.xlsx").size(), 3u) << "one download per chosen question";
  for (const auto& r : standin->requests())
    EXPECT_EQ(r["path"].get<std::string>().find("2x"), std::string::npos) << "no request for a malformed id";
  EXPECT_EQ(standin->requests().size(), 6u);

  standin->clear();
  // The flag is set before the call, so the loop has to look at it ahead of its first download.
  const std::atomic<bool> stop{true};
  EXPECT_TRUE(collect_chosen(backend_routes(), {"24-03-고1-18"}, &stop).questions.empty());
  EXPECT_TRUE(standin->requests().empty()) << "a closed window starts no further download";

  standin->script("/get_excel_file/2024.xlsx", {{{"status", 200}, {"body", "PK damaged"}}});
  const Collection damaged = collect_chosen(backend_routes(), {"24-03-고1-18"});
  ASSERT_EQ(damaged.warnings.size(), 1u);
  EXPECT_EQ(damaged.warnings[0].text, QStringLiteral("2024.xlsx 파일을 읽는 중 오류가 발생했습니다."));
  standin.reset();
  const Collection stopped = collect_chosen(backend_routes(), {"24-03-고1-18"});
  EXPECT_TRUE(stopped.questions.empty());
  ASSERT_EQ(stopped.warnings.size(), 1u);
  EXPECT_EQ(stopped.warnings[0].text, QStringLiteral("2024.xlsx 파일을 서버에서 불러올 수 없습니다."));
}

TEST_F(PastExamDownloads, ImportWritesSetSheetsWithEverySourceColumn) {
  const auto file = home / "book.xlsx";
  make_workbook(file, {{"대기열", {{"1", "one"}}},
                       {"기출문제세트1", {{"x // 주제_Normal", "p"}}},
                       {"메모", {{"note", nullptr, nullptr, nullptr, nullptr, nullptr, "G kept", 7}}},
                       {"기출문제세트3", nlohmann::json::array()}});
  const Collection c = collect_chosen(backend_routes(), {"24-03-고1-20", "23-06-고2-19"});
  ASSERT_EQ(c.questions.size(), 2u);
  // A default ImportTarget asks for a new set. Sets 1 and 3 exist, so the new one becomes 2, and
  // it is added after the last sheet instead of between them.
  auto made = import_questions(file, {}, c.questions);
  ASSERT_TRUE(made) << made.message();
  EXPECT_EQ(made->sheet, "기출문제세트2");
  EXPECT_EQ(made->written, 2);
  auto wb = read_workbook(file);
  EXPECT_EQ(wb["sheets"],
            nlohmann::json::parse(R"(["대기열", "기출문제세트1", "메모", "기출문제세트3", "기출문제세트2"])"));
  EXPECT_EQ(wb["cells"]["메모"][0][7], 7) << "other sheets keep their cells";
  const auto rows = wb["cells"]["기출문제세트2"];
  ASSERT_EQ(rows.size(), 2u) << "from row 1, no header";
  EXPECT_EQ(rows[0][0], "24-03-고1-20 // 빈칸추론_Normal");
  EXPECT_EQ(rows[0][1], "Passage 24-03-고1-20: The students planned a trip to the museum.");
  EXPECT_EQ(rows[0][3], "③");
  // Column E receives the composed block in place of the source explanation, while G below keeps
  // its line break though the block joins the same words with " / ".
  EXPECT_EQ(rows[0][4],
            "[해설] 빈칸추론 해설: 글의 흐름을 따라가면 답이 보인다.\n[해석] 해석: Passage 24-03-고1-20: "
            "The students planned a trip to the museum.\n[어휘] word 단어 / phrase 구\n[정답률] 0.6\n"
            "[선지 선택 비율] ①: 5% ②: 10% ③: 70% ④: 10% ⑤: 5%");
  EXPECT_EQ(rows[0][6], "word 단어\nphrase 구");
  EXPECT_EQ(rows[0][7], 0.6) << "H stays a number";
  EXPECT_EQ(rows[0][13], "빈칸추론");
  EXPECT_EQ(rows[0][14], 3) << "a column beyond N is kept, a number still";
  EXPECT_EQ(rows[1][0], "23-06-고2-19 // 심경_Normal");

  // The same questions again into that set: all duplicates, the file stays as it is.
  const auto before = std::filesystem::last_write_time(file);
  ImportTarget existing{false, "기출문제세트2"};
  auto again = import_questions(file, existing, c.questions);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->duplicates, (QStringList{"24-03-고1-20", "23-06-고2-19"}));
  EXPECT_EQ(again->written, 0);
  EXPECT_EQ(std::filesystem::last_write_time(file), before);

  // Into an existing set with a blank row: below its last row; an id before " // " is a duplicate.
  make_workbook(
      file, {{"대기열", nlohmann::json::array()},
             {"기출문제세트1", {{" 24-03-고1-20 // 다른유형_Normal"}, {nullptr}, {"memo", "b", "c", "d", "e", "F"}}}});
  auto more = import_questions(file, {false, "기출문제세트1"}, c.questions);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->duplicates, QStringList{QStringLiteral("24-03-고1-20")});
  const auto set = read_workbook(file)["cells"]["기출문제세트1"];
  // Three rows, the blank one included, plus one new question make four. The new row goes to index
  // 3; the blank row is not filled.
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set[2][5], "F");
  EXPECT_EQ(set[3][0], "23-06-고2-19 // 심경_Normal");
}

TEST_F(PastExamDownloads, ImportFailuresLeaveTheFileAsItWas) {
  const auto file = home / "damaged.xlsx";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // import opens the file.
  std::ofstream(file) << "not a workbook";
  const Collection c = collect_chosen(backend_routes(), {"24-03-고1-20"});
  auto r = import_questions(file, {}, c.questions);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), file.string() + " 파일을 열 수 없습니다.");
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a workbook");

  const auto book = home / "book.xlsx";
  make_workbook(book, {{"대기열", {{"1", "one"}}}});
  // Naming an existing set that is not in the workbook fails with NotFound; the sheet is not
  // created on the fly, as the check of the sheet list shows.
  auto gone = import_questions(book, {false, "기출문제세트1"}, c.questions);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.code(), StatusCode::NotFound);
  EXPECT_EQ(read_workbook(book)["sheets"], nlohmann::json::parse(R"(["대기열"])"));
}

}  // namespace
}  // namespace kestrin::test
