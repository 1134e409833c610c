// The answer key and the quick answer grid over collected answers: which sections get tables,
// their columns, labels and cuts, the stops inside a table, and the grid's chunks.
#include <gtest/gtest.h>

#include "converter_fixture.hpp"
#include "export/converter_run.hpp"
#include "export/doc_format.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::word_export;

// Runs the answer key and quick grid writers on answers added by hand, then reads the tables,
// headings and page breaks back from the document in memory. The members depend on their order:
// the hooks hold a pointer to recorder, and run is built from request and hooks, so they must come
// first and the fixture should not be copied. A test adds to run.sections, calls one writer, and
// only then uses the reading helpers. Error boxes end up in recorder.errors.
struct KeyFixture {
  ExportRequest request;
  RecordedRun recorder;
  ConverterHooks hooks = recorder.hooks();
  ExportRun run{request, hooks, app_logger(), [] { return 0.25; }, {}, {}};

  // The writers are called directly here, so the styles they refer to by name are defined up
  // front.
  KeyFixture() { define_styles(run.doc, request.style, app_logger()); }
  // The pointers lead into the document's body, so take them after the writer has finished; a body
  // that grows later could leave them dangling.
  std::vector<const docx::Table*> tables() const {
    std::vector<const docx::Table*> out;
    for (const auto& b : run.doc.body())
      if (auto* t = std::get_if<docx::Table>(&b)) out.push_back(t);
    return out;
  }
  std::vector<std::string> paragraphs(const std::string& style) const {
    std::vector<std::string> out;
    for (const auto& b : run.doc.body())
      if (auto* p = std::get_if<docx::Paragraph>(&b); p && p->style == style) out.push_back(p->text());
    return out;
  }
  // Counts only paragraphs whose whole text is the form feed, so a break sharing a paragraph with
  // other text would be missed.
  int page_breaks() const {
    int n = 0;
    for (const auto& b : run.doc.body())
      if (auto* p = std::get_if<docx::Paragraph>(&b); p && p->text() == "\f") ++n;
    return n;
  }
};

std::vector<std::vector<std::string>> cells(const docx::Table& t) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : t.rows()) {
    out.emplace_back();
    for (const auto& c : row.cells) out.back().push_back(c.text());
  }
  return out;
}

// Seven answers under six titles give four tables: both answers of section 3 share one, and the
// two word list sections get neither heading nor page break. Section 3 also shows that an empty
// explanation is accepted in a mock-test table.
TEST(AnswerKey, SectionsInPageOrderWithTheirColumnsAndLabelsAndWordListsLeftOut) {
  KeyFixture f;
  f.run.sections.add("1. 연결어_Hard", {"A1", "(1) ① However", "e1"});
  f.run.sections.add("2. 동반의어_Normal", {"A1", " ", " "});
  f.run.sections.add("3. 실전모의고사 1회", {"1. A1", "②", ""});
  f.run.sections.add("3. 실전모의고사 1회", {"2. A2", "③", "e"});
  f.run.sections.add("4. 동반의어", {"A1", " ", " "});  // tag removal: same section, still left out
  f.run.sections.add("5. 기출문제세트1", {"1", "①", "e"});
  f.run.sections.add("6. 순서_Normal", {"A1", "②", ""});  // two columns: an empty explanation is fine
  write_answer_key(f.run);
  EXPECT_EQ(f.paragraphs("Heading_ans"), (std::vector<std::string>{"1. 연결어_Hard_정답", "3. 실전모의고사 1회_정답",
                                                                   "5. 기출문제세트1_정답", "6. 순서_Normal_정답"}));
  EXPECT_EQ(f.page_breaks(), 4);
  auto t = f.tables();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(cells(*t[0]),
            (std::vector<std::vector<std::string>>{{"번호", "정답", "해설"}, {"A1", "(1) ① However", "e1"}}));
  // The expected widths come from the same column_widths function, so this checks the proportions
  // chosen for the section, not the arithmetic behind them.
  EXPECT_EQ(t[0]->grid(), column_widths(f.run.doc, {1, 2, 2}));
  EXPECT_EQ(cells(*t[1]),
            (std::vector<std::vector<std::string>>{{"번호", "정답", "해설"}, {"1. A1", "②", ""}, {"2. A2", "③", "e"}}));
  EXPECT_EQ(t[2]->grid(), column_widths(f.run.doc, {0.3, 0.3, 6.7}));
  EXPECT_EQ(cells(*t[3]), (std::vector<std::vector<std::string>>{{"번호", "정답"}, {"A1", "②"}}));
  EXPECT_TRUE(f.recorder.errors.empty());
  // header cells: explanation font one point larger, bold, centred
  const auto& hdr = t[0]->cell(0, 0).paragraphs()[0];
  EXPECT_EQ(hdr.runs()[0].props.size_pt, f.request.style.size_exp + 1);
  EXPECT_EQ(hdr.runs()[0].props.bold, true);
  EXPECT_EQ(hdr.align, docx::Align::Center);
  EXPECT_EQ(t[0]->cell(1, 2).paragraphs()[0].style, "Normal_exp");
}

TEST(AnswerKey, EmptyExplanationEndsAThreeColumnTableAndCompositionRowsKeepOnlyTheLabel) {
  KeyFixture f;
  for (const char* id : {"A1", "A2"}) f.run.sections.add("1. 빈칸추론_Normal", {id, "①", "e"});
  f.run.sections.add("1. 빈칸추론_Normal", {"A3", "②", ""});
  f.run.sections.add("1. 빈칸추론_Normal", {"A4", "③", "e"});
  f.run.sections.add("2. 영작1_Normal", {"B1", "", ""});
  f.run.sections.add("2. 영작1_Normal", {"B2", "", "I go."});
  write_answer_key(f.run);
  auto t = f.tables();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(cells(*t[0]), (std::vector<std::vector<std::string>>{
                              {"번호", "정답", "해설"}, {"A1", "①", "e"}, {"A2", "①", "e"}, {"A3", "②", ""}}));
  EXPECT_EQ(cells(*t[1]), (std::vector<std::vector<std::string>>{{"번호", "정답"}, {"B1", ""}, {"B2", "I go."}}));
  // One box per fault, in section order. The first message names the type with its level, the
  // second without it, and neither carries the section number.
  ASSERT_EQ(f.recorder.errors.size(), 2u);
  EXPECT_EQ(f.recorder.errors[0].first, "오류");
  EXPECT_EQ(
      f.recorder.errors[0].second,
      "오류: '빈칸추론_Normal' 유형의 'A3' 지문에서 문제 오류가 발견되었습니다.\n(오류내용: '해설'칸이 비어 있음)\n해당 "
      "문제를 삭제하거나 재출제하세요.\n\n(재출제 방법: 해당 유형, 해당 지문번호의 '문제' 칸을 더블클릭하여 내용을 지운 후 "
      "다시 'Make Questions' → '출제 시작'을 클릭하세요.)");
  EXPECT_EQ(f.recorder.errors[1],
            std::make_pair(std::string("Error"),
                           std::string("영작1 - B1: 해설 부분이 비어 있습니다. 해당 문제를 재출제하세요.")));
  EXPECT_EQ(f.page_breaks(), 2);  // the next section still starts on a new page
}

TEST(QuickAnswerGrid, ChunksCutsAndTheReferenceLine) {
  KeyFixture f;
  // 23 answers at ten to a table make three tables, of 10, 10 and 3.
  for (int i = 1; i <= 23; ++i) f.run.sections.add("1. 주제_Normal", {"P" + std::to_string(i), "①", "e"});
  f.run.sections.add("2. 어휘1단계_Normal", {"V", "1. ⓑ vivid\n2. ⓐ calm", ""});
  f.run.sections.add("3. 연결어_Normal", {"C", "(1) ② However\nno symbol", "e"});
  f.run.sections.add("4. 영작1_Normal", {"W", "", "I go to school."});
  f.run.sections.add("5. 빈칸암기_Normal", {"D", "[x]", ""});
  f.run.sections.add("6. 커스텀_Normal", {"K", " ", " "});
  write_quick_answer_grid(f.run);
  EXPECT_EQ(f.paragraphs("Heading_ans"),
            (std::vector<std::string>{"1. 주제_Normal_정답", "2. 어휘1단계_Normal_정답", "3. 연결어_Normal_정답",
                                      "4. 영작1_Normal_정답", "5. 빈칸암기_Normal_정답"}));
  EXPECT_EQ(f.paragraphs("Normal_modified"), (std::vector<std::string>{"'정답 및 해설' 참조"}));
  EXPECT_EQ(f.page_breaks(), 0);
  auto t = f.tables();
  // Three tables for section 1 and one each for sections 2, 3 and 4. Section 5 gets a heading and
  // the reference line instead of a table, and the blank answer of section 6 leaves no trace.
  ASSERT_EQ(t.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i]->column_count(), 10);
  // The third table starts at P21, so P23 sits in column 2 and the columns from 3 on are padding
  // up to ten.
  EXPECT_EQ(t[2]->cell(0, 2).text(), "P23");
  EXPECT_EQ(t[2]->cell(0, 3).text(), "");
  EXPECT_EQ(t[2]->cell(1, 9).borders.top->sz, 8);  // empty columns are formatted too
  EXPECT_EQ(t[2]->cell(0, 9).shading->fill, "D9D9D9");
  EXPECT_EQ(t[2]->cell(1, 0).valign, docx::VAlign::Top);
  EXPECT_EQ(t[0]->cell(0, 0).paragraphs()[0].runs()[0].props.bold, true);
  EXPECT_EQ(t[0]->cell(0, 0).paragraphs()[0].align, docx::Align::Center);
  // Each line is cut after its answer symbol, so "1. ⓑ vivid" becomes "1. ⓑ"; a line without a
  // symbol, as in the next check, stays whole.
  EXPECT_EQ(t[3]->cell(1, 0).text(), "1. ⓑ\n2. ⓐ");
  EXPECT_EQ(t[4]->cell(1, 0).text(), "(1) ②\nno symbol");
  // Whole sentences need more room, so this type uses five columns, left aligned, and takes its
  // text from the third field because the answer field is empty.
  EXPECT_EQ(t[5]->column_count(), 5);
  EXPECT_EQ(t[5]->cell(1, 0).text(), "I go to school.");
  EXPECT_EQ(t[5]->cell(1, 0).paragraphs()[0].align, docx::Align::Left);
  EXPECT_EQ(t[5]->grid(), column_widths(f.run.doc, std::vector<double>(5, 1.4)));
}

}  // namespace
}  // namespace kestrin::test
