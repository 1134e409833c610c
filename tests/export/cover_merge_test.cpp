// The cover merge over our shipped templates and foreign ones, checked in the XML, with
// python-docx and through LibreOffice.
#include <gtest/gtest.h>

#include "export/cover_merge.hpp"
#include "export/doc_format.hpp"
#include "export/state_files.hpp"
#include "log_capture.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;

std::filesystem::path fixture(const TempDir& dir, const std::string& kind) {
  const auto out = dir / (kind + ".docx");
  auto r = test::run_python("import runpy,sys; sys.argv=sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
                            {(test::test_data_dir() / "docx" / "make_fixtures.py").string(), kind, out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return out;
}

std::filesystem::path covers_dir() { return test::source_dir() / "assets" / "bookcovers"; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// "style|text" per top-level paragraph, as python-docx reads them.
std::vector<std::string> python_docx_paragraphs(const std::filesystem::path& file) {
  auto r = test::run_python(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "for p in d.paragraphs: print(p.style.name + '|' + p.text.replace('\\n', ' '))\n",
      {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return lines_of(r.out);
}

CoverMergeInput input_for(const std::filesystem::path& cover,
                          CoverTexts texts = {"2025 서울고 2학년 1학기", "기말고사 내신대비", "3주차 숙제"}) {
  return {cover, std::move(texts), export_style_specs(ExportStyleOptions{})};
}

TEST(CoverTemplates, ShippedTemplatesHoldWhatTheMergeNeeds) {
  std::vector<std::filesystem::path> templates;
  for (const auto& e : std::filesystem::directory_iterator(covers_dir()))
    if (e.path().extension() == ".docx") templates.push_back(e.path());
  ASSERT_GE(templates.size(), 3u);
  ASSERT_TRUE(std::filesystem::exists(covers_dir() / "bookcover01.docx"));
  for (const auto& t : templates) {
    SCOPED_TRACE(t.filename().string());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(t).replace_extension(".png"))) << "thumbnail";
    auto pkg = docx::DocxPackage::open(t);
    ASSERT_TRUE(pkg) << pkg.message();
    for (const char* s : {"Normal", "Heading 1", "Heading 2", "School", "Examtype", "Week"})
      EXPECT_TRUE(pkg->has_style(s)) << s;
    for (const auto& s : kExportAddedStyles) EXPECT_FALSE(pkg->has_style(s)) << s;
    const auto ps = pkg->paragraphs();
    auto holds = [&](const char* style, const char* text) {
      return std::any_of(ps.begin(), ps.end(), [&](const auto& p) { return p.style_name == style && p.text == text; });
    };
    EXPECT_TRUE(holds("School", kSchoolPlaceholder));
    EXPECT_TRUE(holds("Examtype", kExamPlaceholder));
    EXPECT_TRUE(holds("Week", kWeekPlaceholder));
    for (const auto& p : ps) EXPECT_FALSE(is_section_title(p.text) || is_answer_heading(p.text)) << p.text;
    ASSERT_GE(ps.size(), 2u);
    EXPECT_TRUE(ps[ps.size() - 2].is_page_break_only());
    EXPECT_TRUE(ps.back().is_empty());
    const std::string xml = pkg->part_xml("word/document.xml");
    EXPECT_EQ(xml.find("headerReference"), std::string::npos);
    EXPECT_EQ(xml.find("footerReference"), std::string::npos);
    EXPECT_NE(xml.find("w:w=\"11906\""), std::string::npos) << "A4 width";
    EXPECT_NE(xml.find("w:h=\"16838\""), std::string::npos) << "A4 height";
    size_t sections = 0;
    for (auto at = xml.find("<w:sectPr"); at != std::string::npos; at = xml.find("<w:sectPr", at + 1)) ++sections;
    EXPECT_EQ(sections, 1u);
  }
}

TEST(CoverMerge, EveryShippedTemplateMergesFilledAndStyled) {
  TempDir dir;
  for (const auto& e : std::filesystem::directory_iterator(covers_dir())) {
    if (e.path().extension() != ".docx") continue;
    SCOPED_TRACE(e.path().filename().string());
    const auto doc = dir / "export.docx";
    std::filesystem::copy_file(fixture(dir, "body"), doc, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(merge_cover(doc, input_for(e.path())));
    const auto ps = python_docx_paragraphs(doc);
    auto has = [&](const std::string& line) { return std::find(ps.begin(), ps.end(), line) != ps.end(); };
    EXPECT_TRUE(has("School|2025 서울고 2학년 1학기"));
    EXPECT_TRUE(has("Examtype|기말고사 내신대비"));
    EXPECT_TRUE(has("Week|3주차 숙제"));
    EXPECT_TRUE(has("Heading 1|1. 빈칸추론_Normal"));
    EXPECT_TRUE(has("Heading 1|정답 및 해설"));
    EXPECT_TRUE(has("Heading_ans|1. 빈칸추론_Normal 정답")) << "text ending in 정답 takes Heading_ans";
    // The cover's empty last paragraph went: the page break is right before the first title.
    auto first = std::find(ps.begin(), ps.end(), "Heading 1|1. 빈칸추론_Normal");
    ASSERT_NE(first, ps.begin());
    EXPECT_EQ(*(first - 1), "Normal| ")
        << "the cover's page-break paragraph (python-docx reads the break as a line end)";
    // Both sections still start on new pages: the body's page breaks stay.
    EXPECT_EQ(*(std::find(ps.begin(), ps.end(), "Heading 1|2. 주제_Normal") - 1), "Normal| ");
  }
}

TEST(CoverMerge, ForeignTemplateKeepsImageHeaderAndThemeAndConvertsInLibreOffice) {
  TempDir dir;
  const auto cover = fixture(dir, "foreign");
  const auto doc = dir / "export.docx";
  std::filesystem::copy_file(fixture(dir, "body"), doc);
  ExportStyleOptions style;
  style.selected_font_for_title = "NanumMyeongjo";
  style.size_heading = 15;
  CoverMergeInput in{cover, {"2025 서울고", "", ""}, export_style_specs(style)};
  ASSERT_TRUE(merge_cover(doc, in));

  auto before = docx::DocxPackage::open(cover);
  auto after = docx::DocxPackage::open(doc);
  ASSERT_TRUE(before && after);
  for (const char* part : {"word/media/image1.png", "word/header1.xml", "word/theme/theme1.xml", "word/numbering.xml"})
    EXPECT_EQ(before->part_xml(part), after->part_xml(part)) << part;
  EXPECT_EQ(after->find_style_id("Heading 1"), "1") << "the localised id stays";
  const std::string doc_xml = after->part_xml("word/document.xml");
  EXPECT_NE(doc_xml.find("headerReference"), std::string::npos);
  EXPECT_NE(doc_xml.find("<w:drawing"), std::string::npos) << "the image stays";

  const auto ps = python_docx_paragraphs(doc);
  auto has = [&](const std::string& line) { return std::find(ps.begin(), ps.end(), line) != ps.end(); };
  EXPECT_TRUE(has("School|2025 서울고"));
  EXPECT_TRUE(has("Examtype|ㅇㅇ고사 내신대비")) << "an empty text leaves its placeholder";
  EXPECT_TRUE(has("Week|ㅇ주차 숙제"));
  EXPECT_TRUE(has("Heading 1|1. 빈칸추론_Normal"));
  auto fonts = test::run_python(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "h = d.styles['Heading 1']; b = d.styles['blank']\n"
      "print(h.font.name, h.font.size.pt, b.font.name, b.font.size.pt)\n",
      {doc.string()});
  EXPECT_EQ(fonts.out, "NanumMyeongjo 15.0 굴림 6.0\n") << fonts.err;

  TempDir profile;
  auto lo = test::run_command({"timeout", "120", "soffice", "-env:UserInstallation=file://" + profile.path().string(),
                               "--headless", "--convert-to", "pdf", "--outdir", dir.path().string(), doc.string()});
  ASSERT_TRUE(std::filesystem::exists(dir / "export.pdf")) << lo.out << lo.err;
}

TEST(CoverMerge, HowTheCoverEndsDecidesWhatIsRemoved) {
  struct Case {
    const char* kind;
    std::size_t removed;  // paragraphs fewer than cover + body
  } cases[] = {
      {"ends-text", 0},     // text stays, and no body paragraph goes instead
      {"ends-break", 0},    // a page-break paragraph is not empty
      {"ends-drawing", 0},  // an empty-looking paragraph anchoring a picture stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    const auto cover = fixture(dir, c.kind);
    const auto doc = dir / "export.docx";
    std::filesystem::copy_file(fixture(dir, "body"), doc);
    const std::size_t total =
        docx::DocxPackage::open(cover)->paragraphs().size() + docx::DocxPackage::open(doc)->paragraphs().size();
    ASSERT_TRUE(merge_cover(doc, input_for(cover)));
    auto merged = docx::DocxPackage::open(doc);
    EXPECT_EQ(merged->paragraphs().size(), total - c.removed);
    if (std::string(c.kind) == "ends-drawing") {
      EXPECT_NE(merged->part_xml("word/document.xml").find("<w:drawing"), std::string::npos);
    }
  }
}

TEST(CoverMerge, FailuresLeaveTheExportAsSaved) {
  TempDir dir;
  const auto body = fixture(dir, "body");
  const auto doc = dir / "export.docx";
  std::filesystem::copy_file(body, doc);
  const auto original = read_whole_file(doc);

  // A template that already defines an export style.
  EXPECT_EQ(merge_cover(doc, input_for(fixture(dir, "has-ans"))).code(), StatusCode::Invalid);
  EXPECT_EQ(read_whole_file(doc), original);
  // A missing template.
  EXPECT_EQ(merge_cover(doc, input_for(dir / "gone.docx")).code(), StatusCode::NotFound);
  // A template that is no Word document: filling fails, the merge stops quietly.
  ASSERT_TRUE(write_file_atomic(dir / "broken.docx", "PK garbage"));
  EXPECT_EQ(merge_cover(doc, input_for(dir / "broken.docx")).code(), StatusCode::Cancelled);
  EXPECT_EQ(read_whole_file(doc), original);
}

TEST(CoverMerge, PlaceholdersFillOnlyInTheirOwnStyleAndOnlyWithText) {
  TempDir dir;
  auto pkg = docx::DocxPackage::open(fixture(dir, "wrong-style"));
  ASSERT_TRUE(pkg);
  fill_cover_placeholders(*pkg, {"서울고", "기말", ""});
  std::vector<std::string> got;
  for (const auto& p : pkg->paragraphs()) got.push_back(p.style_name + "|" + p.text);
  EXPECT_EQ(got, (std::vector<std::string>{"School|서울고", "Examtype|기말", "Week|ㅇ주차 숙제",
                                           "|2024 학교이름 ㅇ학년 ㅇ학기"}));
}

TEST(CoverMerge, CoverPathFallsBackToTheDefaultTemplate) {
  TempDir dir;
  test::LogCapture log;
  const auto program = dir.path();
  const auto fallback = default_cover_path(program);
  EXPECT_EQ(resolve_cover_template("", program, app_logger()), fallback);
  EXPECT_EQ(resolve_cover_template(kNoButtonClicked, program, app_logger()), fallback);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(resolve_cover_template((dir / "gone.docx").string(), program, app_logger()), fallback);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].first, LogLevel::Warning);
  const auto mine = fixture(dir, "ends-text");
  EXPECT_EQ(resolve_cover_template(mine.string(), program, app_logger()), mine);
}

}  // namespace
}  // namespace kestrin::word_export
