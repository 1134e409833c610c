// The cover merge over our shipped templates and foreign ones, checked in the XML, with
// python-docx and through LibreOffice.
#include <gtest/gtest.h>

#include <chrono>

#include "converter_fixture.hpp"
#include "export/cover_merge.hpp"
#include "export/doc_format.hpp"
#include "export/state_files.hpp"
#include "log_capture.hpp"
#include "platform/atomic_file.hpp"
#include "platform/docx/docx_package.hpp"
#include "platform/walk_steps.hpp"
#include "platform/xlsx/detail.hpp"
#include "tests/platform/package_shapes.hpp"
#include "office_slot.hpp"
#include "test_support.hpp"
#include "workbook_fixture.hpp"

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
  auto lo = test::run_office({"-env:UserInstallation=file://" + profile.path().string(), "--headless", "--convert-to",
                              "pdf", "--outdir", dir.path().string(), doc.string()},
                             240);
  ASSERT_TRUE(std::filesystem::exists(dir / "export.pdf")) << lo.out << lo.err;
}

TEST(CoverMerge, HowTheCoverEndsDecidesWhatIsRemoved) {
  struct Case {
    const char* kind;
    std::size_t removed;  // paragraphs fewer than cover + body
  } cases[] = {
      {"ends-text", 0},     // text stays, and no body paragraph goes instead
      {"ends-break", 1},    // a paragraph holding only a page break counts as empty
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
  // A template that is no Word document fails the merge with a reason that names it as one.
  ASSERT_TRUE(write_file_atomic(dir / "broken.docx", "PK garbage"));
  const Status broken = merge_cover(doc, input_for(dir / "broken.docx"));
  EXPECT_EQ(broken.code(), StatusCode::Invalid);
  EXPECT_NE(broken.message().find("broken.docx"), std::string::npos) << broken.message();
  EXPECT_NE(broken.message().find("Word"), std::string::npos) << broken.message();
  EXPECT_EQ(broken.message().find("xlsx"), std::string::npos) << broken.message();
  EXPECT_EQ(read_whole_file(doc), original);
}

// What python-docx reads in a merged document: paragraphs, sections, symbols, style colours.
struct PythonDocxView {
  int exit_code = -1;
  std::string error;
  int paragraphs = 0, sections = 0, symbols = 0;
  std::string heading_colour, answer_colour;
};

PythonDocxView python_docx_view(const std::filesystem::path& file) {
  auto r = test::run_python(R"(
import sys, docx
d = docx.Document(sys.argv[1])
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
print(len(d.paragraphs)); print(len(d.sections)); print(len(d.element.body.findall('.//' + W + 'sym')))
print(d.styles['Heading 1'].font.color.rgb); print(d.styles['Heading_ans'].font.color.rgb)
)",
                            {file.string()});
  PythonDocxView v;
  v.exit_code = r.exit_code;
  v.error = r.err;
  const auto lines = lines_of(r.out);
  if (r.exit_code != 0 || lines.size() < 5) return v;
  v.paragraphs = std::stoi(lines[0]);
  v.sections = std::stoi(lines[1]);
  v.symbols = std::stoi(lines[2]);
  v.heading_colour = lines[3];
  v.answer_colour = lines[4];
  return v;
}

TEST(CoverMerge, CoverCasesThroughTheMergeRereadInPythonDocx) {
  struct Case {
    const char* kind;
    const char* heading_colour;  // the style record's title colour
    bool merges;
    int removed;  // of the cover's paragraphs, when it merges
    int sections;
    const char* expect_colour;  // Heading_ans (and Heading 1) as python-docx reads them
  } cases[] = {
      {"symbol", "#335581", true, 0, 1, "335581"},        // a symbol is content: the paragraph stays
      {"section", "#335581", true, 0, 2, "335581"},       // it ends the landscape cover's section: stays
      {"empty", "#335581", true, 1, 1, "335581"},         // truly empty: goes
      {"break-only", "#335581", true, 1, 1, "335581"},    // only a page break counts as empty: goes
      {"empty", "red\"x", true, 1, 1, "None"},            // a colour that is not hex is left unset
      {"flood", "#335581", false, 0, 0, ""},              // 10,000,000 empty paragraphs: past the part size
      {"nodes", "#335581", false, 0, 0, ""},              // 1,300,000 paragraphs in 8 MiB: past the nodes
      {"attributes:250000", "#335581", false, 0, 0, ""},  // 250,000 elements of 5 attributes: past them
      {"wide:300000", "#335581", false, 0, 0, ""},        // one element of 300,000 attributes: past them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.heading_colour);
    TempDir dir;
    const auto cover = test::cover_variant(dir, c.kind);
    const auto doc = dir / "export.docx";
    std::filesystem::copy_file(fixture(dir, "body"), doc);
    const auto saved = read_whole_file(doc);
    const int cover_paragraphs = c.merges ? static_cast<int>(python_docx_paragraphs(cover).size()) : 0;
    const int body_paragraphs = static_cast<int>(python_docx_paragraphs(doc).size());
    ExportStyleOptions style;
    style.color_heading = c.heading_colour;
    CoverMergeInput in{cover, {"2025 서울고", "", ""}, export_style_specs(style)};
    const auto started = std::chrono::steady_clock::now();
    const Status merged = merge_cover(doc, in);
    // Bounds a runaway only (a bomb walked in full); the walks' cost is held below.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2)) << "refused or merged, not stuck";
    if (!c.merges) {
      ASSERT_FALSE(merged);
      EXPECT_NE(merged.message().find(cover.filename().string()), std::string::npos) << merged.message();
      EXPECT_NE(merged.message().find("Word"), std::string::npos) << merged.message();
      EXPECT_EQ(read_whole_file(doc), saved) << "the export stays as it was";
      continue;
    }
    ASSERT_TRUE(merged) << merged.message();
    const PythonDocxView view = python_docx_view(doc);
    ASSERT_EQ(view.exit_code, 0) << view.error;
    EXPECT_EQ(view.paragraphs, cover_paragraphs + body_paragraphs - c.removed);
    EXPECT_EQ(view.sections, c.sections);
    EXPECT_EQ(view.symbols, std::string(c.kind) == "symbol" ? 1 : 0);
    EXPECT_EQ(view.answer_colour, c.expect_colour);
    if (std::string(c.expect_colour) != "None") {
      EXPECT_EQ(view.heading_colour, c.expect_colour);
    } else {
      auto own = test::run_python(
          "import sys, docx\nprint(docx.Document(sys.argv[1]).styles['Heading 1'].font.color.rgb)", {cover.string()});
      EXPECT_EQ(view.heading_colour + "\n", own.out) << "the cover's own title colour stays";
    }
  }
}

// A small export body in memory: a section title, an item, a table and the answer part, with a
// style of its own that no cover defines.
docx::Document small_body() {
  docx::Document doc;
  define_styles(doc, ExportStyleOptions{}, app_logger());
  docx::ParagraphStyle extra;
  extra.name = "Extra";
  extra.based_on = "Normal";
  extra.bold = true;
  EXPECT_TRUE(doc.add_style(extra));
  doc.add_paragraph("Heading 1", "1. 빈칸추론_Normal");
  doc.add_paragraph("Heading_num", "101");
  doc.add_paragraph("Normal_modified", "Life is a journey.\tIndeed.\nA new line.");
  doc.add_paragraph("Extra", "In a style of the body's own");
  auto table = doc.add_table(1, 2, {3000, 3000});
  EXPECT_TRUE(table);
  (*table)->cell(0, 0).first_paragraph().style = "Normal_left";
  (*table)->cell(0, 0).first_paragraph().add_run("a cell 정답");
  doc.add_paragraph("", "본문 중 정답");
  doc.add_paragraph().add_run().add_page_break();
  doc.add_paragraph("Heading 1", "2. 주제_Normal");
  doc.add_paragraph().add_run().add_page_break();
  doc.add_paragraph("Heading 1", "정답 및 해설");
  doc.add_paragraph("Heading_ans", "1. 빈칸추론_Normal 정답");
  doc.add_paragraph("Heading 1", "빠른 정답 찾기");
  return doc;
}

// The merge as the export makes it, written to `out`.
Status merge_for_export(const std::filesystem::path& cover, const std::filesystem::path& out) {
  auto merged = merge_cover_document(small_body(), input_for(cover));
  if (!merged) return merged.status();
  return write_file_atomic(out, *merged) ? Status::ok() : Status::error(StatusCode::Io, "cannot write");
}

// A part of a package as stored, inflated.
std::string stored_part(const std::string& package, const std::string& part) {
  xlsx::detail::ZipReader zip;
  std::string out;
  if (!zip.open(package, {})) return "<not a package>";
  if (auto at = zip.find(part)) (void)zip.read(*at, out, 64ull << 20);
  return out;
}

TEST(CoverMerge, TheExportMergedInMemoryIsTheSameDocumentAsItsSavedFileMerged) {
  TempDir dir;
  const auto foreign = fixture(dir, "foreign");
  std::vector<std::filesystem::path> covers = {foreign, fixture(dir, "ends-text")};
  for (const auto& e : std::filesystem::directory_iterator(covers_dir()))
    if (e.path().extension() == ".docx") covers.push_back(e.path());
  const docx::Document body = small_body();
  for (const auto& cover : covers) {
    SCOPED_TRACE(cover.filename().string());
    auto in_memory = merge_cover_document(body, input_for(cover));
    auto from_file = merge_cover_package(*body.package(), input_for(cover));
    ASSERT_TRUE(in_memory) << in_memory.message();
    ASSERT_TRUE(from_file) << from_file.message();
    for (const char* part : {"word/document.xml", "word/styles.xml"})
      EXPECT_EQ(stored_part(*in_memory, part), stored_part(*from_file, part)) << part;
    if (cover != foreign) continue;
    // The localised template (ids "a", "1", ...) read by python-docx.
    ASSERT_TRUE(write_file_atomic(dir / "merged.docx", *in_memory));
    const auto ps = python_docx_paragraphs(dir / "merged.docx");
    auto has = [&](const std::string& line) { return std::find(ps.begin(), ps.end(), line) != ps.end(); };
    EXPECT_TRUE(has("Heading 1|1. 빈칸추론_Normal"));
    EXPECT_TRUE(has("Heading_ans|본문 중 정답")) << "restyled by its text";
    EXPECT_TRUE(has("Extra|In a style of the body's own")) << "a style the cover lacks is brought along";
    EXPECT_TRUE(has("Heading 1|빠른 정답 찾기"));
  }
}

// The every-type export, through the converter as the export window runs it, with `cover` in
// front (none when empty): the file written and the log's lines.
struct CoveredExport {
  std::filesystem::path out;
  std::vector<std::pair<LogLevel, std::string>> log;
  bool merge_failed() const {
    return std::any_of(log.begin(), log.end(), [](const auto& l) {
      return l.first == LogLevel::Error && l.second.rfind("Failed to merge documents: ", 0) == 0;
    });
  }
};
CoveredExport export_with_cover(const TempDir& dir, const std::filesystem::path& cover, const std::string& name,
                                const ExportStyleOptions& style = {}) {
  const auto sheets = test::every_regular_type_sheets();
  if (!std::filesystem::exists(dir / "q.xlsx")) test::make_workbook(dir / "q.xlsx", sheets);
  CoveredExport result{dir / (name + ".docx"), {}};
  ExportRequest request = test::request_for(dir / "q.xlsx", result.out, sheets);
  request.apply_option = !cover.empty();
  request.style = style;
  request.style.book_cover_path = cover.string();
  test::RecordedRun run;
  ConverterHooks hooks = run.hooks();
  hooks.merge_cover = [](const docx::Document& body, const ExportStyleOptions& style) {
    return merge_cover_for_export(body, style, test::source_dir(), app_logger());
  };
  test::LogCapture log;
  EXPECT_TRUE(convert_to_word(request, hooks));
  EXPECT_TRUE(log.has(LogLevel::Info, "편집본 추출 완료"));
  result.log = log.lines();
  return result;
}

TEST(CoverMerge, ACoverNestedTooDeepIsRefusedAsNestedTooDeepAndADeepPlaceholderStillFills) {
  TempDir dir;
  // 100,000 levels in one paragraph of a 36 KB template: refused before the parse (it crashed
  // the merge, which followed every level), saying what is wrong with it: it was refused as a
  // cover of too many elements, though it holds a tenth of the elements a cover may have.
  auto refusal = [&](const std::string& kind) {
    const auto cover = test::cover_variant(dir, kind);
    auto merged = merge_cover_document(small_body(), input_for(cover));
    EXPECT_FALSE(merged);
    return replace_all(merged.message(), cover.string(), "<cover>");
  };
  const std::string deep = refusal("deep:100000");
  EXPECT_NE(deep.find("<cover>: Word 문서를 읽을 수 없습니다: word/document.xml: XML 요소가 256단계보다 깊이 "
                      "중첩되어 있습니다"),
            std::string::npos)
      << deep;
  EXPECT_EQ(deep.find("너무"), std::string::npos) << deep;
  const std::string many = refusal("nodes");
  EXPECT_NE(many.find("Word 문서가 너무 커서 읽을 수 없습니다: word/document.xml: XML 요소가 너무 많습니다"),
            std::string::npos)
      << many;
  // The export goes on without the cover.
  const auto out = export_with_cover(dir, dir / "deep-100000.docx", "out");
  EXPECT_TRUE(out.merge_failed());
  EXPECT_EQ(python_docx_paragraphs(out.out).front(), "Heading 1|1. 어휘1단계_Normal");
  // Nested 200 deep, within the bounds, the placeholder is found and filled.
  ASSERT_TRUE(merge_for_export(test::cover_variant(dir, "deep:200"), dir / "nested.docx"));
  const auto ps = python_docx_paragraphs(dir / "nested.docx");
  EXPECT_EQ(std::count(ps.begin(), ps.end(), "School|2025 서울고 2학년 1학기"), 2);
}

TEST(CoverMerge, NoTemplateTextTakesTheBodyAndAnotherPrefixForWordStillMerges) {
  // cdata: the body went into the CDATA text (python-docx found only the cover's paragraphs);
  // prefix: the body was written with w: undeclared ("Namespace prefix w on p is not defined").
  TempDir dir;
  const auto plain = export_with_cover(dir, {}, "plain");
  const auto body = python_docx_paragraphs(plain.out);
  ASSERT_GT(body.size(), 30u);
  for (const char* kind : {"cdata", "prefix"}) {
    SCOPED_TRACE(kind);
    const auto cover = test::cover_variant(dir, kind);
    const auto own = python_docx_paragraphs(cover);
    ASSERT_GT(own.size(), 3u) << "python-docx reads the template";
    const auto merged = export_with_cover(dir, cover, std::string("with-") + kind);
    EXPECT_FALSE(merged.merge_failed());
    const auto ps = python_docx_paragraphs(merged.out);
    ASSERT_EQ(ps.size(), own.size() - 1 + body.size()) << "the cover less its empty last paragraph, then the body";
    for (std::size_t i = 0; i + 1 < own.size(); ++i) {
      const std::string style = own[i].substr(0, own[i].find('|'));
      const bool filled = style == "School" || style == "Examtype" || style == "Week";
      EXPECT_EQ(filled ? ps[i].substr(0, ps[i].find('|')) : ps[i], filled ? style : own[i]) << "the cover's own";
    }
    EXPECT_TRUE(std::equal(body.begin(), body.end(), ps.end() - static_cast<std::ptrdiff_t>(body.size())));
    if (std::string(kind) == "cdata") {
      EXPECT_NE(std::find(ps.begin(), ps.end(), "Normal|<?kestrin-appended-body?>"), ps.end()) << "the text stays text";
    }
    // LibreOffice reads the same paragraphs in the same order.
    const auto txt = test::libreoffice_convert(merged.out, "txt:Text (encoded):UTF8", dir / kind);
    ASSERT_TRUE(txt.ok()) << txt.last_run.err;
    std::vector<std::string> texts;
    for (const auto& p : body)
      if (p.size() > p.find('|') + 1) texts.push_back(p.substr(p.find('|') + 1));
    EXPECT_TRUE(test::in_order(test::read_or_missing(txt.output), texts));
  }
}

// A Word file without a styles part (python-docx and LibreOffice open it with default styles)
// merges as a cover: it takes the styles a new document of the export starts from, in a styles
// part of its own that its relationships and content types name, and the export every reader
// opens holds the cover and every section in the export's styles. So does a cover whose local
// headers carry other times than its directory, as some writers leave them.
TEST(CoverMerge, ACoverWithoutAStylesPartMergesWithTheExportsOwnStyles) {
  TempDir dir;
  const auto cover = dir.path() / "no-styles.docx";
  test::make_package_shape(dir.path() / "base.docx", "docx", "local times");
  auto made = test::run_python(R"(
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as src, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as out:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "word/styles.xml":
            continue
        if item.filename == "[Content_Types].xml":
            data = re.sub(rb'<Override PartName="/word/styles.xml"[^>]*/>', b"", data)
        if item.filename == "word/_rels/document.xml.rels":
            data = re.sub(rb'<Relationship [^>]*Target="styles.xml"/>', b"", data)
        if item.filename == "word/document.xml":
            data = re.sub(rb'<w:pStyle w:val="[^"]*"/>', b"", data)
        out.writestr(item, data)
import docx
print(docx.Document(sys.argv[2]).paragraphs[0].text)
)",
                               {(dir.path() / "base.docx").string(), cover.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  ASSERT_EQ(made.out, "표지 제목\n") << "python-docx opens the cover";
  ASSERT_EQ(stored_part(*read_whole_file(cover), "word/styles.xml"), "") << "no styles part";

  const auto merged = export_with_cover(dir, cover, "merged");
  ASSERT_FALSE(merged.merge_failed());
  const auto read = test::python_docx_reads({merged.out});
  ASSERT_TRUE(read[0]["opens"].get<bool>()) << read[0].dump();
  const auto& paragraphs = read[0]["paragraphs"];
  EXPECT_EQ(paragraphs[0], "Normal|표지 제목");
  auto has = [&](const std::string& line) {
    return std::find(paragraphs.begin(), paragraphs.end(), line) != paragraphs.end();
  };
  EXPECT_TRUE(has("Heading 1|정답 및 해설")) << paragraphs.dump();
  const std::string package = *read_whole_file(merged.out);
  EXPECT_NE(stored_part(package, "word/styles.xml").find("Heading_ans"), std::string::npos);
  EXPECT_NE(stored_part(package, "[Content_Types].xml").find("/word/styles.xml"), std::string::npos);
  EXPECT_NE(stored_part(package, "word/_rels/document.xml.rels").find("styles.xml"), std::string::npos);
  const auto texts = test::libreoffice_texts({merged.out}, dir.path());
  EXPECT_EQ(texts[0].find("표지 제목"), texts[0].find_first_not_of("\xEF\xBB\xBF")) << texts[0].substr(0, 200);
  EXPECT_NE(texts[0].find("정답 및 해설"), std::string::npos);

  const auto other_times = export_with_cover(dir, dir / "base.docx", "other-times");
  ASSERT_FALSE(other_times.merge_failed());
  const auto reread = test::python_docx_reads({other_times.out});
  ASSERT_TRUE(reread[0]["opens"].get<bool>()) << reread[0].dump();
  EXPECT_EQ(reread[0]["paragraphs"][0], "Normal|표지 제목");
}

TEST(CoverMerge, TemplatesReadersRefuseOrWithoutHeading2AreRefusedInKoreanNamingThePartAndTheExportGoesOn) {
  struct Case {
    const char* kind;
    bool python_docx_opens;  // the template itself
    const char* says;        // in the refusal
  } cases[] = {
      {"control", false, "XML에 쓸 수 없는 문자(U+0002)가 있습니다"},
      {"null", false, "XML에 쓸 수 없는 문자(U+0000)가 있습니다"},  // the merge cut the text there
      {"ff-fe", false, "UTF-8이 아닌 바이트(0xFF)가 있습니다"},
      {"no-heading2", true, "표지에 'Heading 2' 스타일이 없습니다"},
      // Merged as they were into exports no reader opened.
      {"twice-attr", false, "word/document.xml: 속성 w:rsidR이(가) 요소 w:p에 두 번 있습니다"},
      {"undeclared", false, "word/document.xml: 접두사 zz이(가) 선언되지 않았습니다 (요소 zz:mark)"},
      {"xml-rebound", false, "word/document.xml: 접두사 xml이 다른 이름공간에 묶여 있습니다"},
      {"two-colons", false, "word/document.xml: 이름 'w:mark:…'이(가) 이름공간의 규칙에 맞지 않습니다"},
      {"comment-control", false, "word/settings.xml: 주석에 XML에 쓸 수 없는 문자(U+0001)가 있습니다"},
      // Refused in libzip's English words.
      {"twice-entry", true, "올바른 Word 문서가 아닙니다 (같은 이름의 항목이 두 번 있습니다: docProps/app.xml)"},
  };
  TempDir dir;
  const auto plain = python_docx_paragraphs(export_with_cover(dir, {}, "plain").out);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto cover = test::cover_variant(dir, c.kind);
    auto opened = test::run_python("import sys, docx; docx.Document(sys.argv[1])", {cover.string()});
    EXPECT_EQ(opened.exit_code == 0, c.python_docx_opens) << opened.err;
    const auto merged = export_with_cover(dir, cover, std::string("with-") + c.kind);
    ASSERT_TRUE(merged.merge_failed()) << "refused";
    const auto& line = *std::find_if(merged.log.begin(), merged.log.end(), [](const auto& l) {
      return l.second.rfind("Failed to merge documents: ", 0) == 0;
    });
    EXPECT_NE(line.second.find(c.says), std::string::npos) << line.second;
    EXPECT_NE(line.second.find(cover.string()), std::string::npos) << line.second;
    EXPECT_EQ(python_docx_paragraphs(merged.out), plain) << "the export as without a cover";
  }
}

// What a merged document holds, read by Python's zipfile and ElementTree (python-docx looks up a
// paragraph's style by walking the style table, too slow for these covers): its top-level
// paragraphs, the "정답" ones in Heading_ans, the filled school ones, and style "blank"'s font and size.
nlohmann::json xml_counts(const std::filesystem::path& file) {
  auto r = test::run_python(R"(
import json, sys, zipfile
import xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
names, blank = {}, ''
for s in ET.fromstring(z.read('word/styles.xml')).iter(W + 'style'):
    n = s.find(W + 'name')
    if n is None: continue
    names.setdefault(s.get(W + 'styleId'), n.get(W + 'val'))
    if n.get(W + 'val') == 'blank':
        f, sz = s.find(W + 'rPr/' + W + 'rFonts'), s.find(W + 'rPr/' + W + 'sz')
        blank = '%s %s' % (f.get(W + 'eastAsia'), int(sz.get(W + 'val')) / 2)
out = {"paragraphs": 0, "answers": 0, "filled": 0, "blank": blank}
for p in ET.fromstring(z.read('word/document.xml')).find(W + 'body').findall(W + 'p'):
    ps = p.find(W + 'pPr/' + W + 'pStyle')
    style = names.get(ps.get(W + 'val')) if ps is not None else None
    text = ''.join(t.text or '' for t in p.iter(W + 't'))
    out["paragraphs"] += 1
    out["answers"] += text == '정답' and style == 'Heading_ans'
    out["filled"] += text == '2025 서울고 2학년 1학기' and style == 'School'
print(json.dumps(out))
)",
                            {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

TEST(CoverMerge, CoversGrownInOneWalkOfTheMergeMergeInAFewWalksOfTheirParse) {
  // Each took the merge 10 to 40 seconds (a walk of every paragraph or style per item), with the
  // export window frozen. The merge looks at the cover's elements and attributes a few times
  // over; a walk per item looks at them some thousand times over (bench/cover_bench.cpp holds
  // the time).
  struct Case {
    const char* kind;
    const char* field;
    int expected;
  } cases[] = {
      {"answers:20000", "answers", 20000},      // each restyle listed every paragraph again
      {"placeholders:20000", "filled", 20001},  // each fill listed every paragraph again
      {"styles:20000", "paragraphs", 0},        // the free id for "blank" looked through every style
      {"crossed:6000", "paragraphs", 0},        // each paragraph's style looked through every style
      {"wide:9000:30000", "paragraphs", 0},     // each look-up went through every attribute of one style
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    const auto cover = test::cover_variant(dir, c.kind);
    const std::uint64_t parse_from = walk_steps();
    ASSERT_TRUE(docx::DocxPackage::open(cover, docx::DocxLimits::cover_template()));
    const std::uint64_t parse_steps = walk_steps() - parse_from;
    const std::uint64_t started = walk_steps();
    const Status merged = merge_for_export(cover, dir / "merged.docx");
    const std::uint64_t merge_steps = walk_steps() - started;
    ASSERT_TRUE(merged) << merged.message();
    std::printf("%s: the merge took %llu steps, %.1fx its parse\n", c.kind,
                static_cast<unsigned long long>(merge_steps), double(merge_steps) / double(parse_steps));
    EXPECT_LT(merge_steps, 10 * parse_steps) << "the merge walked the cover again per item";
    const auto counts = xml_counts(dir / "merged.docx");
    EXPECT_EQ(counts["blank"], "굴림 6.0");
    if (c.expected) {
      EXPECT_EQ(counts[c.field], c.expected);
    } else {
      EXPECT_GT(counts["paragraphs"], 10);
    }
  }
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

// The merge's restyling reads section titles by their pattern; texts that merely start with
// digits (item numbers, school years, dates) are judged without it and are no titles.
TEST(CoverMerge, SectionTitlesAreReadByTheirPatternAlone) {
  struct Case {
    const char* text;
    bool title;
  };
  const Case cases[] = {
      {"1. 빈칸추론_Normal", true},
      {"12. 주제_Hard", true},
      {"3.\t순서", true},
      {"7.\n실전모의고사1", true},
      {"2. 기출문제세트3", true},
      {"1. 기타", false},
      {"1.빈칸추론_Normal", false},
      {"101", false},
      {"2024 학교이름 ㅇ학년 ㅇ학기", false},
      {"2024.03.02 주제", false},
      {"1.", false},
      {"1. ", false},
      {". 주제", false},
      {"1.\u3000주제", false},
      {"빈칸추론_Normal", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_section_title(c.text), c.title) << c.text;
}

}  // namespace
}  // namespace kestrin::word_export

namespace kestrin::word_export {
namespace {

// The body of an export as python-docx reads it: its "style|text" lines without the cover's.
std::vector<std::string> cover_merge_body_tail(const nlohmann::json& paragraphs, std::size_t body_size) {
  std::vector<std::string> all = paragraphs.get<std::vector<std::string>>();
  if (all.size() < body_size) return all;
  return {all.end() - static_cast<std::ptrdiff_t>(body_size), all.end()};
}

TEST(CoverMerge, CoversInEveryEncodingAndWithWordAsDefaultNamespaceGiveExportsEveryReaderOpensStyled) {
  // The encodings: the merge wrote UTF-8 under the template's own declaration (python-docx:
  // "Document labelled UTF-16 but has UTF-8 content"; LibreOffice loaded nothing), and from
  // ISO-8859-1 every Korean character read as Latin-1 bytes; a UTF-16 styles part of more than
  // 256 elements was refused as nested too deep. default-ns: the styles the merge added had their
  // attributes in no namespace, so no body paragraph found its style and all fell back to Normal.
  TempDir dir;
  const auto plain = test::python_docx_reads({export_with_cover(dir, {}, "plain").out});
  ASSERT_TRUE(plain[0]["opens"]);
  const std::vector<std::string> body = plain[0]["paragraphs"];
  const char* kinds[] = {"encoding:utf-16", "encoding:utf-16-be", "encoding:utf-32", "encoding:iso-8859-1",
                         "default-ns"};
  std::vector<std::filesystem::path> covers, merged;
  for (const char* kind : kinds) {
    covers.push_back(test::cover_variant(dir, kind));
    std::string name = std::string("with-") + kind;
    std::replace(name.begin(), name.end(), ':', '-');
    const auto out = export_with_cover(dir, covers.back(), name);
    EXPECT_FALSE(out.merge_failed()) << kind;
    merged.push_back(out.out);
  }
  const auto templates = test::python_docx_reads(covers);
  const auto reads = test::python_docx_reads(merged);
  const auto texts = test::libreoffice_texts(merged, dir / "txt");
  std::vector<std::string> body_texts;
  for (const auto& p : body)
    if (p.size() > p.find('|') + 1) body_texts.push_back(p.substr(p.find('|') + 1));
  for (std::size_t i = 0; i < merged.size(); ++i) {
    SCOPED_TRACE(kinds[i]);
    ASSERT_TRUE(templates[i]["opens"]) << "a template every reader opens: " << templates[i].value("error", "");
    ASSERT_TRUE(reads[i]["opens"]) << reads[i].value("error", "");
    const std::vector<std::string> ps = reads[i]["paragraphs"];
    EXPECT_NE(std::find(ps.begin(), ps.end(), "School|2024 한국학교 1학년 1학기"), ps.end());
    EXPECT_NE(std::find(ps.begin(), ps.end(), "Week|1주차 숙제"), ps.end());
    EXPECT_EQ(cover_merge_body_tail(reads[i]["paragraphs"], body.size()), body)
        << "every question in order, each in the export's style";
    EXPECT_TRUE(test::in_order(texts[i], {"2024 한국학교 1학년 1학기", "중간고사 내신대비"}))
        << texts[i].substr(0, 300);
    EXPECT_TRUE(test::in_order(texts[i], body_texts)) << "LibreOffice reads every question";
  }
}

TEST(CoverMerge, EveryCharacterXmlForbidsInTheCoverTextsAndFontsIsLeftOutAndLineBreaksBreakTheLine) {
  // Each gave "편집본 추출 완료" and a file holding the character (&#11; and the like), which
  // python-docx, LibreOffice and every other reader refused whole.
  struct Case {
    const char* name;
    std::string character;
    std::string as_read;  // what the reader finds in its place
  } cases[] = {
      {"U+0001", "\x01", ""},
      {"U+0008", "\x08", ""},
      {"U+000B", "\x0B", "\n"},  // Word's line break in copied text
      {"U+000C", "\x0C", ""},
      {"U+001F", "\x1F", ""},
      {"U+2028", "\xE2\x80\xA8", "\n"},
      {"U+FFFE", "\xEF\xBF\xBE", ""},
      {"U+FFFF", "\xEF\xBF\xBF", ""},
      {"lone surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // each byte as U+FFFD, as in cells
  };
  TempDir dir;
  std::vector<std::filesystem::path> files;
  auto export_with = [&](const ExportStyleOptions& style, const std::string& name) {
    const auto out = export_with_cover(dir, covers_dir() / "bookcover01.docx", name, style);
    EXPECT_FALSE(out.merge_failed()) << name;
    files.push_back(out.out);
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& c = cases[i].character;
    ExportStyleOptions style;
    style.text_school_grade = "2025 한국학교" + c + "2학년 1학기";
    style.text_exam_type = "기말" + c + "고사";
    style.text_week = "3주차" + c + "숙제";
    style.selected_font_for_title = style.selected_font_for_num = style.selected_font_for_text =
        style.selected_font_for_exp = "나눔" + c + "고딕";
    export_with(style, "case" + std::to_string(i));
  }
  // The same texts as the export window stores them, read back from the state file.
  const auto state = dir / "presets_last_state.json";
  ASSERT_TRUE(
      write_file_atomic(state, R"({"school_grade": "2025 한국학교\u000b2학년 1학기", "exam_type": "기말\u0001고사",
                                           "week": "3주차\u000b숙제", "selected_font_for_text": "나눔\u001f고딕"})"));
  ExportStyleOptions stored;
  load_preset_last_state_for_save_document_as(state, stored, test::source_dir(), app_logger());
  ASSERT_EQ(stored.text_school_grade,
            "2025 한국학교\x0B"
            "2학년 1학기");
  export_with(stored, "stored");

  const auto reads = test::python_docx_reads(files);
  const auto texts = test::libreoffice_texts(files, dir / "txt");
  ASSERT_EQ(reads.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool from_state = i == std::size(cases);
    SCOPED_TRACE(from_state ? "state file" : cases[i].name);
    const std::string as_read = from_state ? "\n" : cases[i].as_read;
    ASSERT_TRUE(reads[i]["opens"]) << reads[i].value("error", "");
    const std::vector<std::string> ps = reads[i]["paragraphs"];
    const std::string school = "School|2025 한국학교" + as_read + "2학년 1학기";
    EXPECT_NE(std::find(ps.begin(), ps.end(), school), ps.end()) << school;
    EXPECT_NE(std::find(ps.begin(), ps.end(), "Week|3주차" + as_read + "숙제"), ps.end());
    EXPECT_NE(std::find(ps.begin(), ps.end(), "Heading 1|1. 어휘1단계_Normal"), ps.end()) << "the questions follow";
    EXPECT_TRUE(test::in_order(texts[i], {"2025 한국학교", "2학년 1학기", "3주차", "어휘1단계_Normal"}))
        << "LibreOffice: " << texts[i].substr(0, 200);
  }
}

}  // namespace
}  // namespace kestrin::word_export

namespace kestrin::word_export {
namespace {

// Per export: the faults of its XML parts read from their bytes (every part of an XML content
// type, every relationships part: each must be UTF-8, declared so when it names an encoding, and
// parse in lxml; each part in `expected` must read as given there), and python-docx's paragraphs
// ("style|text", line breaks as spaces).
nlohmann::json export_parts_read(const nlohmann::json& exports) {
  auto r = test::run_python(R"(
import json, re, sys, zipfile, docx
from lxml import etree
out = []
for item in json.loads(sys.stdin.read()):
    z = zipfile.ZipFile(item['file'])
    types = etree.fromstring(z.read('[Content_Types].xml'))
    defaults = {d.get('Extension').lower(): d.get('ContentType') for d in types if d.tag.endswith('Default')}
    overrides = {o.get('PartName').lstrip('/').lower(): o.get('ContentType') for o in types if o.tag.endswith('Override')}
    faults, xml_parts = [], 0
    for name in z.namelist():
        kind = overrides.get(name.lower()) or defaults.get(name.rsplit('.', 1)[-1].lower(), '')
        if not (name == '[Content_Types].xml' or name.endswith('.rels') or kind.endswith('+xml') or
                kind in ('application/xml', 'text/xml')):
            continue
        xml_parts += 1
        data = z.read(name)
        try:
            s = data.decode('utf-8')
        except UnicodeDecodeError:
            faults.append(name + ': not UTF-8')
            continue
        if '\x00' in s:  # UTF-16 or UTF-32 with nothing outside ASCII decodes without an error
            faults.append(name + ': not UTF-8')
            continue
        if s.startswith('\ufeff'): s = s[1:]
        m = re.match(r'<\?xml[^>]*?encoding\s*=\s*["\']([^"\']*)', s)
        if m and m.group(1).lower() != 'utf-8': faults.append(name + ': declared ' + m.group(1))
        try:
            etree.fromstring(data)
        except Exception as e:
            faults.append(name + ': ' + str(e))
        if name in item['expected'] and s != item['expected'][name]: faults.append(name + ': not as it was')
    try:
        paragraphs = [p.style.name + '|' + p.text.replace('\n', ' ') for p in docx.Document(item['file']).paragraphs]
    except Exception as e:
        paragraphs = None
        faults.append('python-docx: ' + str(e))
    out.append({'faults': faults, 'xml_parts': xml_parts, 'paragraphs': paragraphs})
print(json.dumps(out, ensure_ascii=False))
)",
                            {}, exports.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::array();
}

TEST(CoverMerge, TemplatesOfEveryShapeAreRefusedNamingThePartOrGiveExportsWhosePartsAreAllUtf8) {
  // The refused ones each merged into an export python-docx refused, after "편집본 추출 완료"
  // (our own parser took them); the others were copied in their own encodings, which the format
  // does not allow (UTF-32, ISO-8859-1) or which the declaration then misnamed.
  struct Case {
    const char* kind;
    const char* refused;  // in the refusal, after the part's name; nullptr: it merges
  } cases[] = {
      {"after-root:word/document.xml", "word/document.xml: 문서 요소 밖에"},
      {"after-root:word/settings.xml", "word/settings.xml: 문서 요소 밖에"},
      {"declaration:no-version", "word/settings.xml: XML 선언에 version이 없습니다"},
      {"declaration:standalone-first", "word/settings.xml: XML 선언이 올바르지 않습니다"},
      {"declaration:extra", "word/settings.xml: XML 선언이 올바르지 않습니다"},
      {"declaration:maybe", "word/settings.xml: XML 선언의 standalone 값은 yes나 no여야 합니다"},
      {"name:times", "word/document.xml: 요소나 속성의 이름이 없거나 이름에 쓸 수 없는 문자가 있습니다"},
      {"name:middle-dot", "word/settings.xml: 요소나 속성의 이름이 없거나 이름에 쓸 수 없는 문자가 있습니다"},
      {"name:no-break-space", "word/settings.xml: 요소나 속성의 이름이 없거나 이름에 쓸 수 없는 문자가 있습니다"},
      {"name:digit", "word/document.xml: 이름 'w:…'이(가) 이름공간의 규칙에 맞지 않습니다"},
      {"settings-dat", "word/settings.dat: 주석에 XML에 쓸 수 없는 문자(U+0001)가 있습니다"},
      {"after-root:word/numbering.xml", "word/numbering.xml: 문서 요소 밖에"},
      {"as-shipped", nullptr},
      {"recode:word/settings.xml:utf-32:UTF-32", nullptr},
      {"recode:word/fontTable.xml:latin-1:ISO-8859-1", nullptr},
      {"recode:word/numbering.xml:utf-16:UTF-16", nullptr},
      {"recode:[Content_Types].xml:utf-16-le:UTF-16", nullptr},
      {"recode:_rels/.rels:utf-32-be:UTF-32", nullptr},
      {"recode:docProps/core.xml:utf-8:US-ASCII", nullptr},
      {"recode:word/theme/theme1.xml:utf-16-bebom:-", nullptr},
  };
  TempDir dir;
  const auto plain = python_docx_paragraphs(export_with_cover(dir, {}, "plain").out);
  ASSERT_GT(plain.size(), 30u);
  nlohmann::json merged = nlohmann::json::array();
  std::vector<std::string> merged_kinds;
  std::vector<std::filesystem::path> merged_files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.kind);
    const auto cover = dir / ("shape-" + std::to_string(i) + ".docx");
    const nlohmann::json expected = test::template_of_shape(c.kind, cover);
    const auto out = export_with_cover(dir, cover, "with-shape-" + std::to_string(i));
    if (c.refused) {
      EXPECT_TRUE(out.merge_failed()) << "refused";
      if (!out.merge_failed()) continue;
      const auto& line = *std::find_if(out.log.begin(), out.log.end(), [](const auto& l) {
        return l.second.rfind("Failed to merge documents: ", 0) == 0;
      });
      EXPECT_NE(line.second.find(cover.string() + ": Word 문서가 아닙니다: " + c.refused), std::string::npos)
          << line.second;
      for (const char* english : {"parser", "error", "Error", "expected", "attribute"})
        EXPECT_EQ(line.second.find(english, std::string("Failed to merge documents: ").size()), std::string::npos)
            << line.second;
      EXPECT_EQ(python_docx_paragraphs(out.out), plain) << "the export as without a cover";
      continue;
    }
    EXPECT_FALSE(out.merge_failed());
    merged.push_back({{"file", out.out.string()}, {"expected", expected}});
    merged_kinds.push_back(c.kind);
    merged_files.push_back(out.out);
  }
  const nlohmann::json reads = export_parts_read(merged);
  const auto texts = test::libreoffice_texts(merged_files, dir / "txt");
  ASSERT_EQ(reads.size(), merged_files.size());
  std::vector<std::string> body_texts;
  for (const auto& p : plain)
    if (p.size() > p.find('|') + 1) body_texts.push_back(p.substr(p.find('|') + 1));
  for (std::size_t i = 0; i < merged_files.size(); ++i) {
    SCOPED_TRACE(merged_kinds[i]);
    EXPECT_EQ(reads[i]["faults"], nlohmann::json::array());
    EXPECT_GE(reads[i]["xml_parts"], 15) << "every XML part was read";
    if (!reads[i]["paragraphs"].is_array()) continue;  // python-docx's refusal is among the faults
    const std::vector<std::string> ps = reads[i]["paragraphs"];
    EXPECT_NE(std::find(ps.begin(), ps.end(), "School|2024 한국학교 1학년 1학기"), ps.end()) << "the cover, filled";
    EXPECT_EQ(cover_merge_body_tail(reads[i]["paragraphs"], plain.size()), plain)
        << "every question in order, each in the export's style";
    EXPECT_TRUE(test::in_order(texts[i], body_texts)) << "LibreOffice reads every question";
  }
}

}  // namespace
}  // namespace kestrin::word_export
