// Mock-test and past-exam set sections through the converter: numbering, skips, long-reading
// sets, title lines, stops that end only their section, and the answers they collect.
#include <gtest/gtest.h>

#include <cstdlib>

#include "converter_fixture.hpp"

namespace kestrin::test {
namespace {

using nlohmann::ordered_json;

// Cells go out in column order: id, passage, question, answer, explanation. The passage is the
// last parameter only because nearly every caller keeps its default, so row("A1", q, "①") still
// fills all five columns.
ordered_json row(const std::string& a, const std::string& c, const std::string& d, const std::string& e = "e",
                 const std::string& b = "The passage.") {
  return ordered_json::array({a, b, c, d, e});
}

// What one converter run left behind: the reread document as JSON for structure, the raw document
// part for text searches, and the recorded errors. Both document views stay empty when the run
// fails.
struct Exported {
  nlohmann::json body;
  std::string xml;
  RecordedRun run;
  Status status;
};

// Builds a workbook from the sheets, converts it and reads the result back into out while the
// temporary folder is still in scope. The caller keeps no path to the document, so a test that
// needs the file itself or a changed request has to do these steps on its own.
void export_sheets(Exported& out, const ordered_json& sheets, const std::string& ids = "") {
  TempDir dir;
  make_workbook(dir / "q.xlsx", sheets);
  out.status = out.run.run(request_for(dir / "q.xlsx", dir / "out.docx", sheets, ids));
  // There may be no document to read after a failure, so callers assert on status before they look
  // at body or xml.
  if (!out.status) return;
  out.body = python_docx_body(dir / "out.docx");
  out.xml = package_part(dir / "out.docx", "word/document.xml");
}

// The texts of the answer-key table that follows a heading.
std::vector<std::vector<std::string>> key_table(const nlohmann::json& body, const std::string& heading) {
  // The body must already hold this key, because a const JSON object cannot add a missing one.
  const auto& b = body["body"];
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i].contains("p") && b[i]["p"]["text"] == heading && b[i + 1].contains("table"))
      return b[i + 1]["table"].get<std::vector<std::vector<std::string>>>();
  // A missing heading gives an empty table, so the caller's comparison fails with a readable
  // difference instead of an exception.
  return {};
}

// Three sections run in one export, so a stop in the second can be seen to leave the first and
// third whole.
TEST(MockTestPages, NumbersWithoutGapsKeepsFirstPlaceOfDuplicatesAndStopsOnlyTheSection) {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"A1", "p"})});
  // Numbers count printed items, not rows: A1, A2, A4 and A5 become 1 to 4. A3 and the row without
  // " // " are passed over and take no number, and the second A1 row adds no fifth item but
  // replaces the cells of the first.
  s["실전모의고사 1회"] = ordered_json::array({
      row("A1 // 주제_Normal", "What is the most suitable topic?\n① cats", "①"),
      row("A2 // 요약_Hard", "People (A) [x] when (B) y.\n(A) - (B)\n① a - b", "②"),
      row("A3 // 빈칸추론_Normal", "Error: failed", ""),
      row("no separator", "x", "①"),
      row("A4 // 내용일치_Normal", "(1) a\n(2) b\n(3) c\n(4) d\n(5) e", "(1) T\n(2) T\n(3) T\n(4) T\n(5) F"),
      row("A1 // 주제_Normal", "What is the most suitable topic?\n① dogs", "②"),
      row("A5 // 영작1_Normal", "다음의 밑줄 친 우리말을 영작하시오. (4단어)\n과제", "", "I go."),
  });
  // B2 has a real question but no answer, which ends the section there: B1 is kept and B3 is never
  // reached. A3 above also lacks an answer, yet it is only skipped, and A5 is printed with its
  // model sentence in the explanation column.
  s["실전모의고사 2회"] = ordered_json::array({
      row("B1 // 주제_Normal", "What is the most suitable topic?\n① x", "①"),
      row("B2 // 제목_Normal", "What is the most suitable title?\n① y", ""),
      row("B3 // 요지_Normal", "윗글의 요지로?\n① z", "③"),
  });
  s["영작2_Normal"] = ordered_json::array({row("A1", "[보기]에 주어진 말로 (3단어)\n과제", "", "model")});
  Exported e;
  LogCapture log;
  export_sheets(e, s, "A1");
  ASSERT_TRUE(e.status) << e.status.message();
  auto titles = paragraphs_in_style(e.body, "Normal_left");
  // Numbering starts again at 1 for the second mock test. A4 asks for the statement that does not
  // agree because its answers hold four T and a single F.
  EXPECT_EQ(titles,
            (std::vector<std::string>{
                "1. 다음 글의 주제로 가장 적절한 것은?",
                "2. 다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?",
                "3. 다음 글의 내용과 일치하지 않는 것을 고르시오.", "4. 다음의 밑줄 친 우리말을 영작하시오. (4단어)",
                "1. 다음 글의 주제로 가장 적절한 것은?"}));  // the unanswered item is not printed
  // the duplicate prints once, at its first place, with the last row's cells
  EXPECT_NE(e.xml.find("① dogs"), std::string::npos);
  EXPECT_EQ(e.xml.find("① cats"), std::string::npos);
  EXPECT_TRUE(log.has(LogLevel::Error, "Invalid passage_id format: no separator"));
  EXPECT_TRUE(log.has(LogLevel::Info, "A3 // 빈칸추론_Normal: 문제 조건에 맞지 않아 추출하지 않습니다."));
  // "않는" of the title line is bold and underlined
  const nlohmann::json* not_line = nullptr;
  // The pointer looks into e.body, which must stay unchanged while it is used. It stays null if no
  // paragraph has the title's text, and the assertion below then ends the test before the pointer
  // is read.
  for (const auto& b : e.body["body"])
    if (b.contains("p") && b["p"]["text"] == titles[2]) not_line = &b["p"]["runs"];
  ASSERT_NE(not_line, nullptr);
  // Run 0 holds the text before the emphasised word, so the word itself is run 1.
  EXPECT_EQ((*not_line)[1]["text"], "않는");
  EXPECT_EQ((*not_line)[1]["bold"], true);
  EXPECT_EQ((*not_line)[1]["underline"], true);
  // 요약 shows no separate stem paragraph: the passage box follows the title line
  const auto plain = paragraphs_in_style(e.body, "Normal_modified");
  // The printed title begins with "2. ", so this exact search without the number can only match a
  // stem written a second time.
  EXPECT_EQ(std::find(plain.begin(), plain.end(),
                      "다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?"),
            plain.end());
  // the empty answer ends the second test only; its first item keeps its answer; the next row follows
  ASSERT_EQ(e.run.errors.size(), 1u);
  // The message gives B2 the number 2 it would have had in the document, although the item itself
  // is not printed.
  EXPECT_EQ(
      e.run.errors[0].second,
      "오류: '실전모의고사 2회' 유형의 '2. 다음 글의 제목으로 가장 적절한 것은?' 지문에서 문제 오류가 발견되었습니다.\n"
      "(오류내용: '정답'칸이 비어 있음)\n해당 문제를 삭제하거나 재출제하세요.");
  // A1 shows ② from its last row. A4's five T/F marks have become ⑤, the one false statement.
  EXPECT_EQ(key_table(e.body, "1. 실전모의고사 1회_정답"),
            (std::vector<std::vector<std::string>>{{"번호", "정답", "해설"},
                                                   {"1. A1", "②", "e"},
                                                   {"2. A2", "②", "e"},
                                                   {"3. A4", "⑤", "e"},
                                                   {"4. A5", "", "I go."}}));
  EXPECT_EQ(key_table(e.body, "2. 실전모의고사 2회_정답"),
            (std::vector<std::vector<std::string>>{{"번호", "정답", "해설"}, {"1. B1", "①", "e"}}));
  auto headings = paragraphs_in_style(e.body, "Heading 1");
  EXPECT_EQ(headings[2], "3. 영작2_Normal");
}

TEST(PastExamPages, SingleQuestionsAndLongReadingSetsNumberOnAndTypeSpellingsAreRead) {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"A1", "p"})});
  // A long-reading set takes one number for each sub-question, so the five rows run to 6: 2301 is
  // 1, 2341 is 2 and 3, 2343 is 4 and 5, 2335 is 6. The last row has a type without a function and
  // leaves only a log line. "장문독해1(41-42)" and "무관한 문장" check that a bracketed range and a space
  // in the type name are accepted.
  s["기출문제세트1"] = ordered_json::array({
      row("2301 // 목적_Normal", "다음 글의 목적으로 가장 적절한 것은?\nDear [Sir],\n* note\n① a ② b", "①"),
      row("2341 // 장문독해1(41-42)_Normal",
          "다음 글을 읽고, 물음에 답하시오.\n앞 글\n문제1) 제목으로 적절한 것은?\n① x\n문제2) 틀린 것은?\n① y", "①④",
          "문제1) 첫 해설 문제2) 둘째 해설", "Long passage."),
      row("2343 // 장문독해2_Normal", "(A)\nPart a.\n* gloss\n문제1) 순서는?\n① a\n문제2) 다른 것은?\n② b", "③",
          "문제2) only second"),
      row("2335 // 무관한 문장_Normal", "다음 글에서 전체 흐름과 관계 없는 문장은?\nOne ① two ②\n* foot", "②"),
      row("2399 // 없는유형_Normal", "x", "①"),
  });
  Exported e;
  LogCapture log;
  export_sheets(e, s);
  ASSERT_TRUE(e.status) << e.status.message();
  EXPECT_EQ(
      paragraphs_in_style(e.body, "Normal_left"),
      (std::vector<std::string>{"1. 다음 글의 목적으로 가장 적절한 것은?", "2. 제목으로 적절한 것은?", "3. 틀린 것은?",
                                "4. 순서는?", "5. 다른 것은?", "6. 다음 글에서 전체 흐름과 관계 없는 문장은?"}));
  // The range lines are looked for in the whole dump, whatever their style or place. dump() leaves
  // Korean text unescaped by default, so a plain search works.
  const std::string dump = e.body.dump();
  EXPECT_NE(dump.find("[2~3] 다음 글을 읽고, 물음에 답하시오."), std::string::npos);
  EXPECT_NE(dump.find("[4~5] 다음 글을 읽고, 물음에 답하시오."), std::string::npos);  // built from the two found
  EXPECT_TRUE(log.has(LogLevel::Error, "Function 없는유형_편집_기출 not found in FUNCTION_MAP."));
  EXPECT_TRUE(log.has(LogLevel::Error, "장문독해 세트의 하위 문제가 3개가 아니라 2개입니다."));
  // footnote lines right-aligned; the irrelevant-sentence item has no box
  auto right = paragraphs_in_style(e.body, "Normal_right");
  // The "* note" line of 2301 is not in this list, which holds only the footnotes of 2343 and
  // 2335.
  EXPECT_EQ(right, (std::vector<std::string>{"* gloss", "* foot"}));
  // Only the top-left cell of each table is searched.
  bool box_with_one = false;
  for (const auto& b : e.body["body"])
    if (b.contains("table") && b["table"][0][0].get<std::string>().find("One ①") != std::string::npos)
      box_with_one = true;
  EXPECT_FALSE(box_with_one);
  // A set's answers and explanations are dealt out to its sub-questions: "①④" gives ① to 2 and ④
  // to 3. The second set has a single answer, so 5 gets "N/A", and its explanation names only
  // 문제2), so 4 stays blank. Unlike the mock-test key, the rows carry no id.
  EXPECT_EQ(key_table(e.body, "1. 기출문제세트1_정답"),
            (std::vector<std::vector<std::string>>{{"번호", "정답", "해설"},
                                                   {"1", "①", "e"},
                                                   {"2", "①", "첫 해설"},
                                                   {"3", "④", "둘째 해설"},
                                                   {"4", "③", ""},
                                                   {"5", "N/A", "only second"},
                                                   {"6", "②", "e"}}));
}

TEST(PastExamPages, MissingSheetStillTakesANumberAndAPageBreak) {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"A1", "p"})});
  s["주제_Normal"] = ordered_json::array({row("A1", "What is the most?\n① a", "①")});
  TempDir dir;
  make_workbook(dir / "q.xlsx", s);
  // The order and ticks must be changed between building the request and running it, which
  // export_sheets does not allow.
  auto request = request_for(dir / "q.xlsx", dir / "out.docx", s, "A1");
  request.rows_order = {"기출문제세트9", "주제"};
  request.ticks["기출문제세트9"] = true;
  RecordedRun run;
  LogCapture log;
  ASSERT_TRUE(run.run(request));
  EXPECT_TRUE(log.has(LogLevel::Error, "Sheet 기출문제세트9 does not exist in the workbook."));
  // The first heading in the document already carries number 2, so the absent sheet used up 1
  // without printing a heading.
  EXPECT_EQ(paragraphs_in_style(python_docx_body(dir / "out.docx"), "Heading 1")[0], "2. 주제_Normal");
}

// Follows one custom order through the Word file and then through the rendered PDF.
TEST(PagesGolden, CustomOrderOfTypeSheetsMockTestAndPastExamSetReachesThePdfInThatOrder) {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"A1", "p"})});
  s["주제_Normal"] = ordered_json::array({row("A1", "What is the most suitable topic?\n① 고양이", "①")});
  s["빈칸추론_Hard"] = ordered_json::array({row("A1", "Life is [a trip].\nWhich of the following?\n① 여행", "①")});
  s["순서_Normal"] = ordered_json::array({row("A1", "시작.\n(A) 가\n(B) 나\n① (A)-(B)", "②")});
  s["실전모의고사 1회"] = ordered_json::array({row("A1 // 제목_Normal", "What is the most?\n① 제목", "①")});
  s["기출문제세트1"] =
      ordered_json::array({row("2301 // 주장_Normal", "다음 글에서 필자가 주장하는 바로?\n본문\n① 주장", "①")});
  TempDir dir;
  make_workbook(dir / "q.xlsx", s);
  auto request = request_for(dir / "q.xlsx", dir / "out.docx", s, "A1");
  // This order differs from the order of the sheets in the workbook. Type sheets are named without
  // their level, so "주제" selects 주제_Normal and "빈칸추론" selects 빈칸추론_Hard, while the two sets go by
  // their full sheet name.
  request.rows_order = {"기출문제세트1", "주제", "실전모의고사 1회", "빈칸추론", "순서"};
  RecordedRun run;
  ASSERT_TRUE(run.run(request));
  EXPECT_TRUE(schema_ordered(package_part(dir / "out.docx", "word/document.xml")));
  const std::vector<std::string> titles = {"1. 기출문제세트1", "2. 주제_Normal", "3. 실전모의고사 1회",
                                           "4. 빈칸추론_Hard", "5. 순서_Normal"};
  auto headings = paragraphs_in_style(python_docx_body(dir / "out.docx"), "Heading 1");
  // Only the first five headings are compared; whatever follows them in this style is not checked
  // here.
  EXPECT_EQ(std::vector<std::string>(headings.begin(), headings.begin() + 5), titles);
  // The expected text order is the five section titles, the answer heading, the five key headings
  // in the same section order, and the quick answers last.
  std::vector<std::string> order = titles;
  order.push_back("정답 및 해설");
  for (const auto& t : titles) order.push_back(t + "_정답");
  order.push_back("빠른 정답 찾기");
  std::filesystem::path png_dir;
  // getenv gives null for an unset variable, and a path must not be built from null; the folder
  // then stays empty.
  if (const char* d = std::getenv("KESTRIN_EXPORT_PNG_DIR")) png_dir = d;
  PdfView pdf = render_pdf(dir / "out.docx", png_dir);
  EXPECT_TRUE(in_order(pdf.text, order));
  // Font names in a PDF can carry a subset prefix or a style suffix, so part of the name is
  // enough.
  EXPECT_NE(std::find_if(pdf.fonts.begin(), pdf.fonts.end(),
                         [](const std::string& f) { return f.find("NanumGothic") != std::string::npos; }),
            pdf.fonts.end());
}

}  // namespace
}  // namespace kestrin::test
