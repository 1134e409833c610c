// The rewrite functions as tables of cell texts to the parts the page prints, the choice
// lettering under forced random values, and the runs the box and emphasis writers make.
#include <gtest/gtest.h>

#include "converter_fixture.hpp"
#include "export/doc_format.hpp"
#include "export/rewrite.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::word_export;

// Runs one rewrite function by name with a random source that returns the same value each time.
// Functions that only return text can use the scratch document; a test of one that draws must pass
// its own doc to see the result. The default 0.25 lies below the swap limit, so choices keep their
// order.
EditResult call(const std::string& fn, const EditItem& in, double random = 0.25, docx::Document* doc = nullptr) {
  docx::Document scratch;
  std::function<double()> r = [random] { return random; };
  return process_question_part(doc ? *doc : scratch, fn, in, app_logger(), r);
}

// Each case gives title, passage, question, answer and explanation cells. The passage cell is just
// "P", so the result shows whether the printed passage came from that cell or was cut out of the
// question cell.
TEST(RewriteFunctions, CellTextsGiveTheirPassageStemAndQuestion) {
  struct Case {
    const char* fn;
    EditItem in;
    std::string passage, stem, question, answer;
  };
  // When the marker is missing, the outcome depends on the type: 빈칸추론 and 삽입 return an empty
  // passage and keep the whole text as the question, 영영정의문제 takes "P" and the trimmed text, and 순서
  // takes "P" with an empty question. In the 종합 types a blank line is put before each numbered
  // question after the first, and trailing line breaks go.
  const std::vector<Case> cases = {
      {"빈칸추론_편집",
       {"1", "P", "Text [x].\nWhich of the following?\n① a", "①", "e"},
       "Text [x].",
       "",
       "Which of the following?\n① a",
       "①"},
      {"빈칸추론_편집", {"1", "P", "no marker here", "①", "e"}, "", "", "no marker here", "①"},  // nothing dropped
      {"밑줄의미_편집",
       {"1", "P", "A <ⓐ x>.\nWhich of the following interpretations of ⓐ-ⓔ is NOT correct?\n① a", "①", ""},
       "A <ⓐ x>.",
       "",
       "밑줄 친 ⓐ-ⓔ에 대한 설명으로 적절하지 않은 것을 고르시오.\n① a",
       "①"},
      {"함축의미_편집",
       {"1", "P",
        "He [[kicked it]].\nWhich of the following is the most appropriate meaning of the bracketed expression?\n① d",
        "①", ""},
       "He [[kicked it]].",
       "",
       "밑줄 친 [[kicked it]]가 다음 글에서 의미하는 바로 가장 적절한 것은?\n① d",
       "①"},
      {"삽입_편집", {"1", "P", "❮ Insert me. ❯\nOne ( ① ) two.", "①", ""}, "Insert me.", "", "One ( ① ) two.", "①"},
      {"삽입_편집", {"1", "P", "no closing mark", "①", ""}, "", "", "no closing mark", "①"},
      {"어휘3단계_편집",
       {"1", "P", "Words.\n밑줄 친 부분 중 틀린 것\n① ⓐ", "①", ""},
       "Words.",
       "",
       "밑줄 친 부분 중 틀린 것\n① ⓐ",
       "①"},
      {"동형문제_편집", {"1", "P", "New.\n\n[Question]\nWhat?\n① a", "①", ""}, "New.", "", "What?\n① a", "①"},
      {"영영정의문제_편집",
       {"1", "P", "Intro\n아래 주어진   정의는?", "①", ""},
       "Intro",
       "",
       "아래 주어진 정의는?",
       "①"},
      {"영영정의문제_편집", {"1", "P", "  no marker  ", "①", ""}, "P", "", "no marker", "①"},
      {"어휘종합_편집",
       {"1", "P", "Pass.\n\n(1) q1\n① a\n(2) q2\n\n", "", ""},
       "Pass.",
       "",
       "(1) q1\n① a\n\n(2) q2",
       ""},
      {"내용종합_편집", {"1", "P", "(1) q1\n(2) q2", "", ""}, "P", "", "(1) q1\n\n(2) q2", ""},
      {"순서_편집", {"1", "P", "no parts", "①", "e"}, "P", "", "", "①"},  // required marker: fallback
      {"주제_편집", {"1", "P", "as stored", "①", "e"}, "P", "", "as stored", "①"},
  };
  for (const Case& c : cases) {
    // Some functions appear more than once, so the trace adds the question text to tell a failing
    // case apart.
    SCOPED_TRACE(std::string(c.fn) + ": " + c.in.question);
    EditResult r = call(c.fn, c.in);
    EXPECT_EQ(r.title, c.in.title);
    EXPECT_EQ(r.passage, c.passage);
    EXPECT_EQ(r.stem, c.stem);
    EXPECT_EQ(r.question, c.question);
    EXPECT_EQ(r.answer, c.answer);
  }
}

// Here the question sentence moves into stem, in Korean, and question keeps what is left below it,
// usually the choices.
TEST(RewriteFunctions, MockTestAndPastExamFunctionsGiveKoreanStems) {
  struct Case {
    const char* fn;
    EditItem in;
    std::string passage, stem, question, answer;
  };
  // The 내용일치 cases turn T/F marks into choice numbers. T F T F F asks for the two that agree and
  // gives ①③; T T T F F under 내용일치한 asks for the two that do not and gives ④⑤. With no T at all,
  // 내용일치 falls back to empty stem and question and leaves the answer cell as it was. "Choose Two"
  // beats "Choose Three" when both are present, and 요약 starts its question at the later "(A)__"
  // line, dropping the text before it.
  const std::vector<Case> cases = {
      {"추론_편집_실모",
       {"2.", "P", "Which of the following? Choose Two Choose Three\n① a", "①", ""},
       "P",
       "다음 글을 바탕으로 추론할 수 있는 것을 2개 고르시오.",
       "① a",
       "①"},
      {"추론불가_편집_실모",
       {"2.", "P", "Which of the following?\n① a", "①", ""},
       "P",
       "다음 글을 바탕으로 추론할 수 없는 것을 고르시오.",
       "① a",
       "①"},
      {"내용일치_편집_실모",
       {"1.", "P", "(1) a ❮ T / F ❯\n(2) b\n(3) c\n(4) d\n(5) e", "(1) T\n(2) F\n(3) T\n(4) F\n(5) F", ""},
       "P",
       "다음 글의 내용과 일치하는 것을 2개 고르시오.",
       "① a \n② b\n③ c\n④ d\n⑤ e",
       "①③"},
      {"내용일치한_편집_실모",
       {"1.", "P", "(1) a", "(1) T\n(2) T\n(3) T\n(4) F\n(5) F", ""},
       "P",
       "다음 글의 내용과 일치하지 않는 것을 2개 고르시오.",
       "① a",
       "④⑤"},
      {"내용일치_편집_실모", {"1.", "P", "(1) a", "(1) F\n(2) F", "e"}, "P", "", "", "(1) F\n(2) F"},  // no T: fallback
      {"빈칸추론_편집_실모",
       {"1.", "P", "Life is [a trip].\nWhich of the following fills?\n① a", "①", ""},
       "Life is a trip.",
       "다음 빈칸에 들어갈 말로 가장 적절한 것을 고르시오.",
       "① a",
       "①"},
      {"영작1_편집_실모",
       {"1.", "P", "다음의 밑줄 친 말을 (5단어) 영작 (조건)\n과제", "", "m"},
       "P",
       "다음의 밑줄 친 말을 (5단어)",
       "다음의 밑줄 친 말을 (5단어) 영작 (조건)\n과제",
       ""},
      {"영작1_편집_실모", {"1.", "P", "과제만", "", "m"}, "P", "", "과제만", ""},
      {"목적_편집_기출",
       {"1.", "P", "다음 글의 목적으로 가장 적절한 것은?\nDear [Sir],\n① a ② b", "①", ""},
       "Dear Sir,",
       "다음 글의 목적으로 가장 적절한 것은?",
       "① a ② b",
       "①"},
      {"어법_편집_기출",
       {"1.", "P", "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?\nText ①", "③", ""},
       "Text ①",
       "다음 글의 밑줄 친 부분 중, 어법상 틀린 것은?",
       "",
       "③"},
      {"삽입_편집_기출",
       {"1.", "P",
        "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.\n[[Insert this.]]\nOne ( ① ).", "①",
        ""},
       "Insert this.",
       "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.",
       "One ( ① ).",
       "①"},
      {"요약_편집_기출",
       {"1.", "P", "x (A)__ y\nz\n(A)__ w (B)__\n① a", "①", ""},
       "P",
       "다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?",
       "(A)__ w (B)__\n① a",
       "①"},
      {"장문독해1_편집_기출",
       {"1.", "P", "다음 글을 읽고, 물음에 답하시오.\nLong text.\n문제1) a\n문제2) b", "①②", ""},
       "Long text.",
       "다음 글을 읽고, 물음에 답하시오.",
       "문제1) a\n문제2) b",
       "①②"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + ": " + c.in.question);
    EditResult r = call(c.fn, c.in);
    EXPECT_EQ(r.passage, c.passage);
    EXPECT_EQ(r.stem, c.stem);
    EXPECT_EQ(r.question, c.question);
    EXPECT_EQ(r.answer, c.answer);
  }
}

// A fixed random value makes the shuffled choices predictable, so both orders and the limit
// between them can be compared as exact text.
TEST(RewriteLettering, ForcedRandomValuesCoverBothSwapBranchesAndAMalformedBracket) {
  LogCapture log;
  // ■ marks the right choice and □ the wrong one. The middle bracket has neither, so it cannot be
  // lettered.
  const std::string text = "A ❮ ■ big / □ small ❯ and ❮ odd ❯ then ❮ ■ up / □ down ❯.";
  struct Case {
    double random;
    std::string question, answer;
  };
  // A value above 0.5 swaps the two choices, and the answer letter moves with the right word: at
  // 0.75 "big" is printed second and the answer reads "1. ⓑ big". The odd bracket stays as typed
  // but still uses up number 2, so the next one is (3) in both question and answer.
  const std::vector<Case> cases = {
      {0.25, "A (1)❮ ⓐ big / ⓑ small ❯ and ❮ odd ❯ then (3)❮ ⓐ up / ⓑ down ❯.", "1. ⓐ big\n3. ⓐ up"},
      {0.75, "A (1)❮ ⓐ small / ⓑ big ❯ and ❮ odd ❯ then (3)❮ ⓐ down / ⓑ up ❯.", "1. ⓑ big\n3. ⓑ up"},
      {0.5, "A (1)❮ ⓐ big / ⓑ small ❯ and ❮ odd ❯ then (3)❮ ⓐ up / ⓑ down ❯.", "1. ⓐ big\n3. ⓐ up"},  // not > 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.random);
    EditResult r = call("어휘1단계_편집", {"7", "P", text, "", "x"}, c.random);
    EXPECT_EQ(r.question, c.question);
    EXPECT_EQ(r.answer, c.answer);
    // The item came in with the explanation "x", so this shows that the function clears it.
    EXPECT_EQ(r.explanation, "");
    EXPECT_EQ(r.passage, "P");
  }
  EXPECT_TRUE(log.has(LogLevel::Warning, "Pattern not found in bracket: ❮ odd ❯"));
}

// Grammar brackets have no ■ or □; the choice written first is the right one. At 0.75 "goes" moves
// to second place and the answer follows it as ⓑ. The slash in "home / away" lies outside a
// bracket and is left alone.
TEST(RewriteLettering, GrammarBracketsTakeTheFirstChoiceAsRight) {
  EditResult r = call("어법1단계_편집", {"1", "P", "He ❮ goes / go ❯ home / away.", "", ""}, 0.75);
  EXPECT_EQ(r.question, "He (1)❮ ⓐ go / ⓑ goes ❯ home / away.");
  EXPECT_EQ(r.answer, "1. ⓑ goes");
}

TEST(RewriteLettering, SecondStepRenumbersBracketsAndNamesTheListedWords) {
  LogCapture log;
  // The brackets numbered 3, 5 and 6 become 1, 2 and 3, and the "Original Words:" line is taken
  // out of the question. Each answer then adds its listed word, so old (3) becomes "1. ⓐ x (=ex)".
  EditResult r =
      call("어휘2단계_편집",
           {"9", "P", "a (3)❮ ■ x / □ y ❯ b (5)❮ ■ z / □ w ❯ c (6)❮ ■ u / □ v ❯\nOriginal Words: (3) ex (5) zed (6)",
            "", ""});
  EXPECT_EQ(r.question, "a (1)❮ ⓐ x / ⓑ y ❯ b (2)❮ ⓐ z / ⓑ w ❯ c (3)❮ ⓐ u / ⓑ v ❯");
  EXPECT_EQ(r.answer, "1. ⓐ x (=ex)\n2. ⓐ z (=zed)\n3. ⓐ u (=)");
  // The list ends in "(6)" with no word after it. The item is still produced, with "(=)" for that
  // answer, and the last number read from the list is 5 while the passage ends at 6, which brings
  // the second message.
  EXPECT_TRUE(log.has(LogLevel::Error, "Error processing word '6)'"));
  EXPECT_TRUE(log.has(LogLevel::Info,
                      "9: Error! The last number in the passage (6) does not match the last number in "
                      "the original words (5)."));
  // Without exactly one "Original Words:" the item keeps an empty question and says why.
  EditResult bad = call("어휘2단계_편집", {"9", "P", "no list", "ans", "e"});
  // Here the answer cell passes through unchanged although the question is emptied.
  EXPECT_EQ(bad.question, "");
  EXPECT_EQ(bad.answer, "ans");
  EXPECT_TRUE(log.has(LogLevel::Error, "어휘2단계 문제가 형식에 맞지 않습니다."));
}

// A run reduced to what these tests compare. Bold or underline that is not set counts as false, so
// a run that leaves a property unset equals one that turns it off.
struct RunView {
  std::string text;
  bool bold, underline;
  bool operator==(const RunView&) const = default;
};
std::vector<RunView> runs_of(const docx::Paragraph& p) {
  std::vector<RunView> out;
  for (const auto& r : p.runs())
    out.push_back({r.text(), r.props.bold.value_or(false), r.props.underline.value_or(false)});
  return out;
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RunView; without it a failed comparison prints raw bytes.
void PrintTo(const RunView& r, std::ostream* os) { *os << "{" << r.text << "," << r.bold << "," << r.underline << "}"; }

// Checks how each box writer cuts a line into runs, then how a text of several lines becomes
// paragraphs.
TEST(BoxWriters, MarksBecomeBoldOrUnderlinedRunsAndLinesKeepTheirPlace) {
  struct Case {
    BoxWriter writer;
    std::string line;
    std::vector<RunView> runs;
    // Cases that name no style expect this one; only the line that starts with "*" expects the
    // right-aligned style.
    std::string style = "Normal_modified";
  };
  // BoldUnderlineMarks and RemoveMarks drop the marks, while BoldMarks and BoldNumberedBrackets
  // print them. An empty "[]" leaves no run of its own but still splits the text around it into "
  // " and " f". A bracket without a number stays plain under BoldNumberedBrackets, and RemoveMarks
  // keeps "y" as a separate plain run.
  const std::vector<Case> cases = {
      {BoxWriter::BoldUnderlineMarks,
       "a [[b c]] d <e> [] f",
       {{"a ", 0, 0}, {"b c", 1, 1}, {" d ", 0, 0}, {"e", 1, 1}, {" ", 0, 0}, {" f", 0, 0}}},
      {BoxWriter::BoldUnderlineMarks, "* note [x]", {{"* note ", 0, 0}, {"x", 1, 1}}, "Normal_right"},
      {BoxWriter::BoldNumberedBrackets,
       "t (1)❮ ⓐ a / ⓑ b ❯ ❮ c ❯",
       {{"t ", 0, 0}, {"(1)❮ ⓐ a / ⓑ b ❯", 1, 0}, {" ❮ c ❯", 0, 0}}},
      {BoxWriter::BoldMarks, "x [y] <z>", {{"x ", 0, 0}, {"[y]", 1, 0}, {" ", 0, 0}, {"<z>", 1, 0}}},
      {BoxWriter::RemoveMarks, "x [y] z", {{"x ", 0, 0}, {"y", 0, 0}, {" z", 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    docx::Cell cell;
    write_box(cell, c.line, c.writer);
    // One line must give exactly one paragraph, and the checks below read index 0.
    ASSERT_EQ(cell.paragraphs().size(), 1u);
    EXPECT_EQ(runs_of(cell.paragraphs()[0]), c.runs);
    EXPECT_EQ(cell.paragraphs()[0].style, c.style);
  }
  docx::Cell cell;
  // Three line breaks give four paragraphs. The empty first line and the repeated "first" must
  // both survive, so blank lines are not trimmed and equal lines are not merged.
  write_box(cell, "\nfirst\n\nfirst", BoxWriter::BoldUnderlineMarks);
  std::vector<std::string> texts;
  for (const auto& p : cell.paragraphs()) texts.push_back(p.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"", "first", "", "first"}));
}

TEST(EmphasisWriters, OnlyFirstOccurrencesInOrderAndUnclosedMarksStayPlain) {
  docx::Paragraph p;
  // The words are searched in list order, each from where the previous match ended. "없는" is found
  // first, and "않은" stands before it, so it stays plain; with the list turned round, below, both
  // are found.
  add_formatted_text(p, "않은 것과 없는 것", {"없는", "않은"});
  EXPECT_EQ(runs_of(p), (std::vector<RunView>{{"않은 것과 ", 0, 0}, {"없는", 1, 1}, {" 것", 0, 0}}));
  docx::Paragraph q;
  add_formatted_text(q, "않은 것과 없는 것", {"않은", "없는"});
  EXPECT_EQ(runs_of(q), (std::vector<RunView>{{"않은", 1, 1}, {" 것과 ", 0, 0}, {"없는", 1, 1}, {" 것", 0, 0}}));
  docx::Paragraph r;
  // Without a closing "]]" the text stays one plain run, with its opening marks still visible.
  add_double_bracket_emphasis(r, "stem [[open only");
  EXPECT_EQ(runs_of(r), (std::vector<RunView>{{"stem [[open only", 0, 0}}));
  docx::Paragraph w;
  // At most two digits before "단어" are taken into the emphasis, so "123단어" splits into a plain "1"
  // and an emphasised "23단어".
  add_word_count_emphasis(w, "(8단어) 또는 123단어");
  EXPECT_EQ(runs_of(w), (std::vector<RunView>{{"(", 0, 0}, {"8단어", 1, 1}, {") 또는 1", 0, 0}, {"23단어", 1, 1}}));
}

// These functions draw into the document themselves, so the test passes its own and reads the
// tables and paragraphs back.
TEST(DrawingFunctions, BlankDrillHidesWordRestsAndConnectivesSpreadOptionsOnTabs) {
  docx::Document doc;
  EditResult r = call("빈칸암기_편집", {"1", "P", "Eat [apple] and [a].", "", " "}, 0.25, &doc);
  // The answer is the question text with its brackets, so it still shows the words the drill
  // hides.
  EXPECT_EQ(r.answer, "Eat [apple] and [a].");
  ASSERT_EQ(doc.body().size(), 1u);  // a blank explanation adds no paragraph
  const auto& cell = std::get<docx::Table>(doc.body()[0]).cell(0, 0);
  // Shaded runs are listed with their text colour and the others as "plain", which separates the
  // drill words from the sentence around them.
  std::vector<std::pair<std::string, std::string>> runs;
  for (const auto& run : cell.paragraphs()[0].runs())
    runs.emplace_back(run.text(), run.props.shading ? run.props.color.value_or("") : "plain");
  // Each bracketed word becomes a padding run, its first letter in black, the other letters in
  // grey and a closing padding run. "[a]" has no other letters, so that run is left out instead of
  // being written empty.
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::string>>{{"Eat ", "plain"},
                                                                    {" ", "D8D8D8"},
                                                                    {"a", "000000"},
                                                                    {"pple", "D8D8D8"},
                                                                    {"   ", "D8D8D8"},
                                                                    {" and ", "plain"},
                                                                    {" ", "D8D8D8"},
                                                                    {"a", "000000"},
                                                                    {"   ", "D8D8D8"},
                                                                    {".", "plain"}}));

  docx::Document conn;
  call("연결어_편집", {"1", "P", "It [However] <x>.\n(1) First?\n① a\n② b\n③ c\n(2) Second?", "(1) ①", ""}, 0.25,
       &conn);
  ASSERT_GE(conn.body().size(), 5u);
  const auto& box = std::get<docx::Table>(conn.body()[0]).cell(0, 0).paragraphs()[0];
  // The bracketed connective is replaced by a blank, while the word in angle marks keeps its text
  // and gains bold and underline.
  EXPECT_EQ(runs_of(box), (std::vector<RunView>{{"It ______ ", 0, 0}, {"x", 1, 1}, {".", 0, 0}}));
  std::vector<std::string> texts;
  // Index 0 is the passage box; std::get would throw on it here, so the loop starts at the first
  // paragraph after it.
  for (std::size_t i = 1; i < conn.body().size(); ++i)
    texts.push_back(std::get<docx::Paragraph>(conn.body()[i]).text());
  // The three choices share one paragraph, joined by tabs, and an empty paragraph closes each
  // question, including the second one, which has no choices.
  EXPECT_EQ(texts, (std::vector<std::string>{"(1) First?", "① a\t② b\t③ c", "", "(2) Second?", ""}));
  // Three choices need two tab stops, for the second and the third; the first starts at the
  // margin. At 1440 units to the inch these are 2160 and 4320. Paragraph 5 is the closing empty
  // one and must have none.
  EXPECT_EQ(std::get<docx::Paragraph>(conn.body()[2]).left_tabs,
            (std::vector<int>{docx::dxa_from_inches(1.5), docx::dxa_from_inches(3.0)}));
  EXPECT_TRUE(std::get<docx::Paragraph>(conn.body()[5]).left_tabs.empty());
}

// Text before the first mark is dropped, the parts are trimmed and a line break inside a part is
// kept. A mark with nothing after it still gives an entry, so the count matches the marks.
// Explanations are keyed by their mark, and a repeated mark keeps its last text.
TEST(SplitHelpers, SubQuestionsAnswersAndExplanations) {
  auto subs = split_multi_questions("intro 문제1) a\nb 문제2) c 문제3)");
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(subs[0], std::make_pair(std::string("문제1)"), std::string("a\nb")));
  EXPECT_EQ(subs[2].second, "");
  EXPECT_EQ(split_answers("① ④"), (std::vector<std::string>{"①", "④"}));
  auto exp = split_explanations("문제1) x 문제1) y");
  EXPECT_EQ(exp["문제1)"], "y");
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// The short row has three cells against four columns, which shows how a gap is filled without
// shifting the others.
TEST(WordListTables, ShortRowsStayUnframedAndNoTableIsWrittenWithoutCells) {
  using namespace kestrin::word_export;
  LogCapture log;
  docx::Document doc;
  insert_word_table(doc, parse_data("| h |\n|---|\n| big | 큰 | large | small |\n| odd | 이상한 | strange |"), false,
                    app_logger());
  ASSERT_EQ(doc.body().size(), 1u);
  auto& t = std::get<docx::Table>(doc.body()[0]);
  // One heading row and two data rows; the |---| line is not counted.
  EXPECT_EQ(t.row_count(), 3);
  // The input heading has the single cell "h", so this column title comes from the table writer
  // and not from the data.
  EXPECT_EQ(t.cell(0, 3).text(), "반의어");
  EXPECT_EQ(t.cell(2, 2).text(), "strange");
  EXPECT_TRUE(t.cell(2, 2).borders.top.has_value());
  // The missing fourth cell still exists in the grid, empty and without a border, but it gets its
  // margins like a filled one.
  EXPECT_EQ(t.cell(2, 3).text(), "");
  EXPECT_FALSE(t.cell(2, 3).borders.top.has_value());
  EXPECT_EQ(t.cell(2, 3).margins->left, 5);
  // The first text has a heading and no rows, and in the second the only line after the separator
  // has no pipe and so is no row. Both must leave the document body untouched and log a warning.
  for (const char* text : {"| 단어 | 뜻 |\n|---|---|", "| a |\n|---|\nno pipes here"}) {
    SCOPED_TRACE(text);
    docx::Document empty;
    insert_word_table(empty, parse_data(text), true, app_logger());
    EXPECT_TRUE(empty.body().empty());
  }
  EXPECT_TRUE(log.has(LogLevel::Warning, "단어 목록에 표로 만들 행이 없어 표를 넣지 않았습니다."));
}

}  // namespace
}  // namespace kestrin::test
