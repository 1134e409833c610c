// The export run end to end: section order, numbering, the row map, every stop of the run, and a
// golden document of every regular type read by python-docx and rendered by LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "converter_fixture.hpp"
#include "platform/atomic_file.hpp"
#include "platform/docx/docx_document.hpp"

namespace kestrin::test {
namespace {

using nlohmann::ordered_json;
using word_export::ExportRequest;

// The exported file is checked at three levels: the order of its XML parts, what python-docx
// reads, and what LibreOffice renders. The run itself is asserted, because everything after it
// reads the file it writes.
TEST(ConverterGolden, EveryRegularTypeOpensInPythonDocxAndLibreOffice) {
  TempDir dir;
  const auto sheets = every_regular_type_sheets();
  make_every_type_workbook(dir / "q.xlsx", sheets);
  ExportRequest request = request_for(dir / "q.xlsx", dir / "out.docx", sheets);
  RecordedRun run;
  LogCapture log;
  ASSERT_TRUE(run.run(request)) << ::testing::PrintToString(log.messages());
  EXPECT_TRUE(run.errors.empty()) << ::testing::PrintToString(run.errors);
  EXPECT_TRUE(schema_ordered(package_part(dir / "out.docx", "word/document.xml")));
  EXPECT_TRUE(schema_ordered(package_part(dir / "out.docx", "word/styles.xml")));

  const nlohmann::json body = python_docx_body(dir / "out.docx");
  std::vector<std::string> expected_titles;
  // The counter moves only when a title is added, so the queue sheet takes no number wherever it
  // stands. ordered_json iterates in insertion order, which makes the order of the sheets the
  // expected order of the sections.
  int n = 1;
  for (auto it = sheets.begin(); it != sheets.end(); ++it)
    if (it.key() != "대기열") expected_titles.push_back(std::to_string(n++) + ". " + it.key());
  std::vector<std::string> headings = paragraphs_in_style(body, "Heading 1");
  // The size is asserted before the two closing headings are split off: with fewer than two
  // headings, `end() - 2` and `size() - 2` would run out of range.
  ASSERT_EQ(headings.size(), expected_titles.size() + 2);
  EXPECT_EQ(std::vector<std::string>(headings.begin(), headings.end() - 2), expected_titles);
  EXPECT_EQ(headings[headings.size() - 2], "정답 및 해설");
  EXPECT_EQ(headings.back(), "빠른 정답 찾기");
  // Answer sections: all but the word lists and free texts; the grid repeats them.
  std::vector<std::string> answer_headings = paragraphs_in_style(body, "Heading_ans");
  // The name is searched for inside each heading, so a skipped type is caught even when a number
  // or other text surrounds it.
  for (const char* skipped :
       {"동반의어_Normal_정답", "영영정의_Normal_정답", "요약문_Normal_정답", "커스텀_Normal_정답"})
    for (const auto& h : answer_headings) EXPECT_EQ(h.find(skipped), std::string::npos) << h;
  // Each type left after the four skipped ones is headed twice, once in the answers and once in
  // the grid: 20 titles would give 2 * (20 - 4) = 32 headings.
  EXPECT_EQ(answer_headings.size(), 2 * (expected_titles.size() - 4));
  // A4 with the export's margins.
  EXPECT_EQ(body["page"][2], docx::dxa_from_cm(1.5) * 635);
  // python-docx gives lengths in EMU, and one dxa (a twentieth of a point) is 635 EMU. The
  // expected value goes through dxa first because that is the unit the document stores.
  EXPECT_EQ(body["page"][4], docx::dxa_from_cm(1.9) * 635);

  std::filesystem::path png_dir;
  // getenv returns null for an unset variable, and a path must not be built from null, so png_dir
  // then stays empty.
  if (const char* d = std::getenv("KESTRIN_EXPORT_PNG_DIR")) png_dir = d;
  PdfView pdf = render_pdf(dir / "out.docx", png_dir);
  bool nanum = false;
  for (const auto& f : pdf.fonts) nanum = nanum || f.find("NanumGothic") != std::string::npos;
  EXPECT_TRUE(nanum) << ::testing::PrintToString(pdf.fonts);
  // The rendered text must show the same sequence as the Heading 1 list above: the numbered
  // titles, then the two closing sections.
  std::vector<std::string> order = expected_titles;
  order.push_back("정답 및 해설");
  order.push_back("빠른 정답 찾기");
  EXPECT_TRUE(in_order(pdf.text, order));
  // The vertical tab of the fixture (Word's line break) breaks the line, the text around it kept.
  EXPECT_NE(body.dump().find("주제 해설\\n끝"), std::string::npos);
}

// Sheets of one type for the stop and numbering tests.
ordered_json two_type_sheets(const std::string& blank_answer_sheet = "") {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"A1", "p"})});
  for (const char* sheet : {"빈칸추론_Normal", "빈칸추론_Hard", "영작1_Normal"}) {
    // One side is a std::string, so this compares the text and not the pointers. At most one sheet
    // matches and gets an empty answer cell.
    const bool blank = blank_answer_sheet == sheet;
    // `rfind(..., 0) == 0` is a prefix test. The composition sheet gets a writing task, the other
    // two a passage with a question and a choice.
    const std::string c = std::string(sheet).rfind("영작", 0) == 0 ? "다음의 밑줄 친 우리말을 영작하시오. (3단어)\n과제"
                                                                   : "Text [x].\nWhich of the following?\n① a";
    // The cells are passage id, passage, question, answer and explanation. Tests that spoil a
    // sheet rely on this order: `[sheet][0][2]` is the question of its only row.
    s[sheet] = ordered_json::array({ordered_json::array({"A1", "p", c, blank ? "" : "①", "해설"})});
  }
  return s;
}

// An error stop reports through the error hook, while a run that collects nothing raises the
// dialog instead. The counts in each case keep the two apart.
TEST(ConverterStops, EachStopWritesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    ordered_json sheets;
    const char* ids;
    StatusCode code;  // Ok: the document is written
    int errors, dialogs;
  };
  // Each sheet's question is made unusable in a different way: an error text, an empty cell and a
  // "none found" text. All three must be skipped, since one usable item would let the export go
  // on.
  ordered_json all_skipped = two_type_sheets();
  all_skipped["빈칸추론_Normal"][0][2] = "Error: timeout";
  all_skipped["빈칸추론_Hard"][0][2] = "";
  all_skipped["영작1_Normal"][0][2] = "연결어 없음";
  const std::vector<Case> cases = {
      {"empty answer on a type sheet", two_type_sheets("빈칸추론_Hard"), "A1", StatusCode::Cancelled, 1, 0},
      {"empty composition answer is exported", two_type_sheets("영작1_Normal"), "A1", StatusCode::Ok, 0, 0},
      {"nothing collected", all_skipped, "A1", StatusCode::NotFound, 0, 1},
      {"placeholder is no passage id", two_type_sheets(), word_export::kPassageIdPlaceholder, StatusCode::NotFound, 0,
       1},
  };
  // Each case has its own folder and recorder, so counts and files cannot carry over. The target
  // is filled beforehand to show whether a run replaced it or left it alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_workbook(dir / "q.xlsx", c.sheets);
    { std::ofstream(dir / "out.docx") << "previous export"; }
    RecordedRun run;
    Status st = run.run(request_for(dir / "q.xlsx", dir / "out.docx", c.sheets, c.ids));
    EXPECT_EQ(st.code(), c.code) << st.message();
    EXPECT_EQ(static_cast<int>(run.errors.size()), c.errors);
    EXPECT_EQ(run.nothing_dialogs, c.dialogs);
    // The file exists in every case because it was written before the run. A docx is a zip
    // archive, so a written document starts with "PK", while a stopped run leaves the old text.
    const std::string bytes = *read_whole_file(dir / "out.docx");
    if (c.code == StatusCode::Ok)
      EXPECT_EQ(bytes.substr(0, 2), "PK");
    else
      EXPECT_EQ(bytes, "previous export");
  }
}

TEST(ConverterStops, EmptyAnswerBoxNamesSheetAndTitleAndEndsWithStar) {
  TempDir dir;
  auto sheets = two_type_sheets("빈칸추론_Hard");
  make_workbook(dir / "q.xlsx", sheets);
  RecordedRun run;
  LogCapture log;
  ASSERT_EQ(run.run(request_for(dir / "q.xlsx", dir / "out.docx", sheets, "A1")).code(), StatusCode::Cancelled);
  // Asserted, because `errors[0]` is read below.
  ASSERT_EQ(run.errors.size(), 1u);
  // The sheet is named before the passage, and the same text, star included, must reach both the
  // error hook and the log.
  const std::string expected =
      "오류: '빈칸추론_Hard' 유형의 'A1' 지문에서 문제 오류가 발견되었습니다.\n(오류내용: '정답'칸이 비어 있음)\n해당 문제를 "
      "삭제하거나 재출제하세요.★";
  EXPECT_EQ(run.errors[0], std::make_pair(std::string("오류"), expected));
  EXPECT_TRUE(log.has(LogLevel::Error, expected));
  // No earlier file was placed here, so this shows that a stopped run does not create one either.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.docx"));
}

TEST(ConverterStops, AReadOnlyTargetIsOneSentenceNamingTheFileOnce) {
  TempDir dir;
  const auto sheets = two_type_sheets();
  make_workbook(dir / "q.xlsx", sheets);
  ASSERT_TRUE(write_file_atomic(dir / "ro.docx", "old"));
  // Without further options, permissions() replaces the whole mode, so the owner's read bit is all
  // that remains and every write bit is gone.
  std::filesystem::permissions(dir / "ro.docx", std::filesystem::perms::owner_read);
  RecordedRun run;
  LogCapture log;
  EXPECT_FALSE(run.run(request_for(dir / "q.xlsx", dir / "ro.docx", sheets, "A1")));
  const std::string path = (dir / "ro.docx").string();
  EXPECT_TRUE(log.has(LogLevel::Error, "Failed to save Word document '" + path + "': 저장할 수 없습니다: the file is read-only"))
      << ::testing::PrintToString(log.messages());
  for (const auto& m : log.messages())
    if (m.find("Failed to save") != std::string::npos) {
      // The first and last positions are equal only if the path occurs once. Both would also be
      // npos if it were absent, but the exact message checked above rules that out.
      EXPECT_EQ(m.find(path), m.rfind(path)) << m;
    }
}

TEST(ConverterStops, UnreadableWorkbookOrMissingQueueSheetIsLogged) {
  TempDir dir;
  { std::ofstream(dir / "bad.xlsx") << "not a zip"; }
  // This workbook is readable but has no queue sheet, so the run gets past loading and must fail
  // with NotFound, not Io.
  ordered_json no_queue = ordered_json::object();
  no_queue["Sheet"] = ordered_json::array({ordered_json::array({"x"})});
  make_workbook(dir / "noqueue.xlsx", no_queue);
  LogCapture log;
  RecordedRun run;
  ExportRequest r = request_for(dir / "bad.xlsx", dir / "out.docx", two_type_sheets());
  EXPECT_EQ(run.run(r).code(), StatusCode::Io);
  EXPECT_TRUE(log.has(LogLevel::Error, "Failed to load workbook '" + (dir / "bad.xlsx").string() + "'"));
  // Only the workbook path changes; the second run reuses the request and the same log capture.
  r.workbook_path = dir / "noqueue.xlsx";
  EXPECT_EQ(run.run(r).code(), StatusCode::NotFound);
  EXPECT_TRUE(log.has(LogLevel::Error, "Sheet '대기열' does not exist in the workbook."));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.docx"));
}

TEST(ConverterWalk, SectionsNumberInRowOrderNormalBeforeHardAndMissingLevelsTakeNoNumber) {
  TempDir dir;
  auto sheets = two_type_sheets();
  make_workbook(dir / "q.xlsx", sheets);
  ExportRequest r = request_for(dir / "q.xlsx", dir / "out.docx", sheets, "A1");
  // This reverses the order of the sheets in the workbook, so the titles can match only if
  // rows_order decides. Had the missing Hard level taken number 2, 빈칸추론_Normal would be numbered
  // 3.
  r.rows_order = {"영작1", "빈칸추론"};
  r.ticks["영작1_Hard"] = true;  // no such sheet: no number
  RecordedRun run;
  ASSERT_TRUE(run.run(r));
  auto body = python_docx_body(dir / "out.docx");
  auto titles = paragraphs_in_style(body, "Heading 1");
  EXPECT_EQ(titles, (std::vector<std::string>{"1. 영작1_Normal", "2. 빈칸추론_Normal", "3. 빈칸추론_Hard",
                                              "정답 및 해설", "빠른 정답 찾기"}));
  // With the flag set, the level suffix leaves the title but the numbering stays, so Normal and
  // Hard now differ by number alone.
  r.style.tagremoval_flag = true;
  ASSERT_TRUE(run.run(r));
  titles = paragraphs_in_style(python_docx_body(dir / "out.docx"), "Heading 1");
  EXPECT_EQ(titles[1], "2. 빈칸추론");
  EXPECT_EQ(titles[2], "3. 빈칸추론");
}

TEST(ConverterWalk, RowMapReadsNumbersAsDigitsLowerDuplicateWinsAndDuplicateIdsAreLogged) {
  TempDir dir;
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({101, "p"})});
  // The ids come as a number and as text with spaces around it, and both must match the plain
  // digits of the request. 101 has two rows, and the lower one supplies the question.
  s["주제_Normal"] = ordered_json::array({
      ordered_json::array({101, "p", "old question", "①", "old"}),
      ordered_json::array({" 102 ", "p", "second question", "②", "e2"}),
      ordered_json::array({101, "p", "new question", "③", "new"}),
  });
  make_workbook(dir / "q.xlsx", s);
  LogCapture log;
  RecordedRun run;
  // The list is read line by line: 102 and 101 are kept in that order, the blank line is passed
  // over, the second 101 is logged as a duplicate, and 103 is logged as missing without failing
  // the run.
  ASSERT_TRUE(run.run(request_for(dir / "q.xlsx", dir / "out.docx", s, "102\n 101\n\n101\n103")));
  auto body = python_docx_body(dir / "out.docx");
  EXPECT_EQ(paragraphs_in_style(body, "Heading_num"), (std::vector<std::string>{"102", "101"}));
  const std::string text = body.dump();
  EXPECT_EQ(text.find("old question"), std::string::npos);
  EXPECT_NE(text.find("new question"), std::string::npos);
  EXPECT_TRUE(log.has(LogLevel::Info, "●[오류] 지문번호 중복: 101\n첫 번째 지문만 추출됩니다."));
  EXPECT_TRUE(log.has(LogLevel::Error, "[에러★] '주제_Normal' 유형에 '103' 지문이 없음."));
  EXPECT_TRUE(log.has(LogLevel::Info, "편집본 추출 완료"));
}

TEST(ConverterWalk, ApplyFlagCallsTheCoverMergeAndAFailedMergeKeepsTheDocument) {
  TempDir dir;
  auto sheets = two_type_sheets();
  make_workbook(dir / "q.xlsx", sheets);
  ExportRequest r = request_for(dir / "q.xlsx", dir / "out.docx", sheets, "A1");
  r.apply_option = true;
  RecordedRun run;
  ASSERT_TRUE(run.run(r));
  EXPECT_EQ(run.merges, 1);
  // The recorder's hooks are copied so that just the merge is replaced. convert_to_word is then
  // called directly to make the run use the changed set.
  word_export::ConverterHooks hooks = run.hooks();
  std::string body;
  std::string cover;
  // The return type is spelled out because the body returns only a Status, which would otherwise
  // be deduced as the lambda's type. The lambda keeps the body and cover path it was given, then
  // fails.
  hooks.merge_cover = [&](const docx::Document& b, const word_export::ExportStyleOptions& o) -> Result<std::string> {
    body = b.package().value_or(std::string());
    cover = o.book_cover_path;
    return Status::error(StatusCode::NotFound, "no template");
  };
  // The capture starts after the successful run, so the messages below belong to the run whose
  // merge failed.
  LogCapture log;
  ASSERT_TRUE(word_export::convert_to_word(r, hooks));
  EXPECT_EQ(body, read_or_missing(dir / "out.docx")) << "the body is written as it was handed to the merge";
  EXPECT_EQ(cover, (source_dir() / "assets/bookcovers/bookcover01.docx").string());
  EXPECT_TRUE(log.has(LogLevel::Error, "Failed to merge documents: no template"));
  EXPECT_TRUE(log.has(LogLevel::Info, "편집본 추출 완료"));
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// An insertion item's places "( ① )" … "( ⑤ )" stay whole where a line breaks: their inner spaces
// are no-break spaces in the document (LibreOffice had printed "( ⑤" at a line's end and ")" on
// the next line), on the type sheet as in the mock test.
TEST(ConverterLayout, AnInsertionItemsPlacesDoNotBreakInside) {
  TempDir dir;
  // The places are typed with ordinary spaces, so any no-break space found in the document was put
  // there by the export.
  const std::string item = "❮ Given. ❯\nOne went. ( ① ) Two went. ( ② ) Three went. ( ③ ) Four went. ( ④ ) Five. ( ⑤ )";
  ordered_json sheets = ordered_json::object();
  sheets["대기열"] = ordered_json::array({ordered_json::array({"101", "The passage."})});
  sheets["삽입_Normal"] = ordered_json::array({ordered_json::array({"101", "The passage.", item, "②", "해설"})});
  // The id cell of a mock test row holds both the passage id and the type sheet's name, parted by
  // "//".
  sheets["실전모의고사 1회"] =
      ordered_json::array({ordered_json::array({"101 // 삽입_Normal", "The passage.", item, "②", "해설"})});
  make_workbook(dir / "q.xlsx", sheets);
  RecordedRun run;
  ASSERT_TRUE(run.run(request_for(dir / "q.xlsx", dir / "out.docx", sheets)));
  const nlohmann::json body = python_docx_body(dir / "out.docx");
  int with_places = 0;
  for (const auto& b : body["body"]) {
    // Body entries that are not paragraphs have no "p" key and are passed over before the text is
    // read.
    if (!b.contains("p")) continue;
    const std::string text = b["p"]["text"];
    if (text.find("One went.") == std::string::npos) continue;
    ++with_places;
    // Each place must occur with no-break spaces on both sides of its number, and no "(" may still
    // be followed by an ordinary space, so a half-converted item fails.
    for (const char* n : {"①", "②", "③", "④", "⑤"}) {
      EXPECT_NE(text.find(std::string("(\u00A0") + n + "\u00A0)"), std::string::npos) << n << " in: " << text;
      EXPECT_EQ(text.find(std::string("( ") + n), std::string::npos) << n << " in: " << text;
    }
  }
  // The checks in the loop would pass unnoticed if no paragraph matched, so the count proves that
  // both items were looked at.
  EXPECT_EQ(with_places, 2) << "the type sheet's item and the mock test's";
}

}  // namespace
}  // namespace kestrin::test
