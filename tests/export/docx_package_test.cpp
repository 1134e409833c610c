// The docx reading and editing layer: styles by name (localised ids), paragraph edits, margins,
// appending a body with style remapping, and byte-identical untouched parts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.hpp"
#include "platform/docx/docx_package.hpp"
#include "test_support.hpp"

namespace kestrin::docx {
namespace {

using test::TempDir;

// Runs make_fixtures.py to build one docx of the given kind inside the caller's temp folder.
// EXPECT does not stop the test, so the path comes back even when the script failed; the Python
// error text is then printed here and the caller's own open check fails after it. The file lives
// only as long as `dir`.
std::filesystem::path fixture(const TempDir& dir, const std::string& kind) {
  const auto out = dir / (kind + ".docx");
  // The one-line program drops its own argv[0], so the script sees itself as argv[0], the kind as
  // argv[1] and the output path as argv[2], just as if it had been started directly.
  auto r = test::run_python("import runpy,sys; sys.argv=sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
                            {(test::test_data_dir() / "docx" / "make_fixtures.py").string(), kind, out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return out;
}

// python-docx's view of a file: one line per top-level paragraph, "style|text".
std::string python_docx_paragraphs(const std::filesystem::path& file) {
  // print ends the last paragraph with a newline too, so a test can search for "style|text\n" and
  // match a whole line to its end, even for the last paragraph.
  auto r = test::run_python(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "print('\\n'.join(p.style.name + '|' + p.text for p in d.paragraphs))\n",
      {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// The foreign fixture gives its built-in styles ids such as "a" and "1", which say nothing about
// the style, so the lookup has to go by the style's name. Built-in names match in either case. A
// name the file lacks gives an empty optional.
TEST(DocxPackage, FindsStylesByNameAcrossLocalisedIdsAndCase) {
  TempDir dir;
  auto pkg = DocxPackage::open(fixture(dir, "foreign"));
  ASSERT_TRUE(pkg) << pkg.message();
  struct Case {
    const char* name;
    // An empty optional means the name must not be found, which keeps "no such style" apart from a
    // style whose id is an empty string.
    std::optional<std::string> id;
  } cases[] = {
      {"Normal", "a"},
      {"normal", "a"},
      {"Heading 1", "1"},
      {"HEADING 2", "2"},
      {"School", "School"},
      {"school", std::nullopt},  // custom names compare exactly
      {"Heading_ans", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pkg->find_style_id(c.name), c.id) << c.name;
}

TEST(DocxPackage, ListsParagraphsWithBreaksAndDrawings) {
  TempDir dir;
  auto pkg = DocxPackage::open(fixture(dir, "ends-drawing"));
  ASSERT_TRUE(pkg) << pkg.message();
  const auto ps = pkg->paragraphs();
  // ASSERT rather than EXPECT, because the checks below index up to ps[4] and would read past the
  // end of a shorter list.
  ASSERT_EQ(ps.size(), 5u);
  EXPECT_EQ(ps[0].style_name, "School");
  EXPECT_EQ(ps[0].text, "2024 학교이름 ㅇ학년 ㅇ학기");
  // Paragraphs 3 and 4 both show no words, yet only the first counts as empty. Emptiness therefore
  // cannot be read from the text alone: a drawing makes a paragraph count as filled, a page break
  // does not.
  EXPECT_TRUE(ps[3].is_page_break_only());
  EXPECT_TRUE(ps[3].is_empty()) << "a paragraph holding only a page break counts as empty";
  EXPECT_TRUE(ps[4].has_drawing);
  EXPECT_FALSE(ps[4].is_empty()) << "a paragraph anchoring a picture is not empty";
  EXPECT_TRUE(ps[4].text.empty());
}

// Makes four kinds of edit on one package, saves it, then checks the result in three ways: part by
// part against the source, through python-docx, and by reopening it with the package's own reader.
TEST(DocxPackage, EditsKeepUntouchedPartsByteForByte) {
  TempDir dir;
  const auto src = fixture(dir, "foreign");
  auto pkg = DocxPackage::open(src);
  ASSERT_TRUE(pkg) << pkg.message();
  // Paragraph edits go by position. Positions 0 and 1 are edited before paragraph 2 is deleted;
  // deleting an earlier paragraph first would move the ones after it down by one and the later
  // edits would hit the wrong text.
  ASSERT_TRUE(pkg->replace_paragraph_text(0, "2025 서울고 2학년 1학기"));
  // The lower-case name must find the built-in style; python-docx later reads this paragraph's
  // style as "Heading 2".
  ASSERT_TRUE(pkg->set_paragraph_style_of(1, "heading 2"));
  ASSERT_TRUE(pkg->delete_paragraph(2));
  // Margins are given in centimetres and stored in twentieths of a point. The first value is the
  // top: 1.5 / 2.54 * 1440 = 850.4, stored as 850. A side of 1.9 gives 1077.2, stored as 1077 for
  // the left.
  ASSERT_TRUE(pkg->set_first_section_margins({1.5, 1.6, 1.9, 1.9}));
  // The refused edit is made before the save on purpose: paragraph 0 must still carry "School" in
  // the saved file, so a failed style change leaves the paragraph as it was.
  ASSERT_EQ(pkg->set_paragraph_style_of(0, "No Such Style").code(), StatusCode::NotFound);
  const auto out = dir / "out.docx";
  ASSERT_TRUE(pkg->save(out));

  // None of the edits above concerns these parts, so each must come out of the save exactly as it
  // went in, the picture's binary data included.
  for (const char* part : {"word/media/image1.png", "word/header1.xml", "word/theme/theme1.xml", "word/numbering.xml",
                           "word/settings.xml", "docProps/core.xml"}) {
    auto before = DocxPackage::open(src);
    auto after = DocxPackage::open(out);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->part_xml(part), after->part_xml(part)) << part;
    // Guards the comparison above: two empty results would compare equal and prove nothing.
    EXPECT_FALSE(after->part_xml(part).empty()) << part;
  }
  const std::string paragraphs = python_docx_paragraphs(out);
  EXPECT_NE(paragraphs.find("School|2025 서울고 2학년 1학기\n"), std::string::npos) << paragraphs;
  EXPECT_NE(paragraphs.find("Heading 2|ㅇㅇ고사 내신대비\n"), std::string::npos) << paragraphs;
  EXPECT_EQ(paragraphs.find("ㅇ주차 숙제"), std::string::npos) << "the Week paragraph was deleted";
  // The replaced paragraph keeps its paragraph properties (its style) and holds one run.
  auto reread = DocxPackage::open(out);
  EXPECT_EQ(reread->paragraphs()[0].style_id, "School");
  const std::string xml = reread->part_xml("word/document.xml");
  EXPECT_NE(xml.find("w:top=\"850\""), std::string::npos);
  EXPECT_NE(xml.find("w:left=\"1077\""), std::string::npos);
}

// Covers both ways of setting a style: the default mode changes "Heading 1", which the file
// already has, while AddOnly takes a new name once and refuses it the second time. python-docx
// then reads back what was saved.
TEST(DocxPackage, SetsStylesOverThemeFontsAndRefusesExistingOnAddOnly) {
  TempDir dir;
  auto pkg = DocxPackage::open(fixture(dir, "foreign"));
  ASSERT_TRUE(pkg);
  ParagraphStyleSpec h1;
  h1.name = "Heading 1";
  h1.font = "나눔명조";
  h1.size_pt = 12.3;
  h1.color = "#335581";
  h1.bold = true;
  // A multiple is stored in 240ths of a line, so 1.2 becomes 288, and python-docx divides it back
  // to 1.2.
  h1.line_multiple = 1.2;
  h1.alignment = "both";
  ASSERT_TRUE(pkg->set_paragraph_style(h1));
  ParagraphStyleSpec added;
  added.name = "Heading_ans";
  added.based_on = "Heading 2";
  added.font = "NanumGothic";
  added.size_pt = 12;
  ASSERT_TRUE(pkg->set_paragraph_style(added, StyleMode::AddOnly));
  // The same spec succeeded one line earlier, so the name now exists in the open package; the
  // refusal does not wait for a save.
  EXPECT_EQ(pkg->set_paragraph_style(added, StyleMode::AddOnly).code(), StatusCode::Invalid);
  // A style may only be based on one the package already has. "Heading_ans" passes because
  // "Heading 2" is there; this one names a base that is not.
  ParagraphStyleSpec orphan;
  orphan.name = "X";
  orphan.based_on = "Nope";
  EXPECT_EQ(pkg->set_paragraph_style(orphan).code(), StatusCode::NotFound);
  const auto out = dir / "styled.docx";
  ASSERT_TRUE(pkg->save(out));
  auto r = test::run_python(
      "import sys, docx\n"
      "from docx.oxml.ns import qn\n"
      "d = docx.Document(sys.argv[1])\n"
      "h = d.styles['Heading 1']\n"
      "f = h.element.rPr.find(qn('w:rFonts'))\n"
      "print(h.font.name, f.get(qn('w:eastAsia')), f.get(qn('w:asciiTheme')), h.font.size.pt, h.font.bold,\n"
      "      str(h.font.color.rgb), h.paragraph_format.line_spacing)\n"
      "a = d.styles['Heading_ans']\n"
      "print(a.base_style.name, a.font.size.pt)\n",
      {out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Sizes go to half-points (12.3 -> 12.5), the theme font gives way to the named one.
  EXPECT_EQ(r.out, "나눔명조 나눔명조 None 12.5 True 335581 1.2\nHeading 2 12.0\n");
}

// A style added under a name whose id is taken gets the name's id with the least free number
// after it: "blank1" and "blank3" are taken, "blank02" and "blankx" are other ids.
TEST(DocxPackage, AnAddedStyleTakesTheLeastFreeNumberedId) {
  TempDir dir;
  const auto file = dir / "ids.docx";
  auto made = test::run_python(
      "import sys, docx\n"
      "from docx.enum.style import WD_STYLE_TYPE\n"
      "d = docx.Document()\n"
      "for n in ['blank', 'blank1', 'blank3', 'blank02', 'blankx']: d.styles.add_style(n, WD_STYLE_TYPE.PARAGRAPH)\n"
      "d.save(sys.argv[1])\n",
      {file.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto pkg = DocxPackage::open(file);
  ASSERT_TRUE(pkg) << pkg.message();
  // python-docx makes an id from the name without its spaces, so these names become the ids
  // unchanged. This line confirms that starting point before the numbering is tested.
  ASSERT_EQ(pkg->find_style_id("blank3").value_or(""), "blank3");
  ParagraphStyleSpec spaced;
  // Both new names lose their space and want the id "blank", though they are two different styles.
  // For "bl ank", blank and blank1 are taken, so it gets blank2. For "b lank", blank2 is now gone
  // too and blank3 was there from the start, so it gets blank4.
  spaced.name = "bl ank";
  ASSERT_TRUE(pkg->set_paragraph_style(spaced));
  ParagraphStyleSpec again;
  again.name = "b lank";
  ASSERT_TRUE(pkg->set_paragraph_style(again));
  const auto out = dir / "added.docx";
  ASSERT_TRUE(pkg->save(out));
  auto r = test::run_python(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "print(d.styles['bl ank'].style_id, d.styles['b lank'].style_id)\n",
      {out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "blank2 blank4\n");
}

// Cover and body use different ids for the same style names, so ids copied over unchanged would
// point at the wrong style or at none. The merge has to translate each id by way of its name and
// bring along the styles the cover lacks.
TEST(DocxPackage, AppendsBodyBeforeFinalSectionRemappingStylesByName) {
  TempDir dir;
  auto cover = DocxPackage::open(fixture(dir, "foreign"));
  auto body = DocxPackage::open(fixture(dir, "body"));
  ASSERT_TRUE(cover && body);
  // Counted before the append, since this number is also the position of the first appended
  // paragraph.
  const std::size_t before = cover->paragraphs().size();
  ASSERT_TRUE(cover->append_body(*body));
  const auto ps = cover->paragraphs();
  ASSERT_EQ(ps.size(), before + body->paragraphs().size());
  // The body's "Heading1" is the cover's "1" now; Heading_num came along as a new style.
  EXPECT_EQ(ps[before].style_id, "1");
  EXPECT_EQ(ps[before].text, "1. 빈칸추론_Normal");
  EXPECT_EQ(ps[before + 1].style_name, "Heading_num");
  const std::string xml = cover->part_xml("word/document.xml");
  // rfind takes the last section properties, as earlier sections keep theirs inside a paragraph.
  // If the body's text were absent, find would return npos, the largest value, and the check would
  // fail as well.
  EXPECT_LT(xml.find("정답 및 해설"), xml.rfind("<w:sectPr")) << "the cover's section properties stay last";
  const auto out = dir / "merged.docx";
  ASSERT_TRUE(cover->save(out));
  const std::string paragraphs = python_docx_paragraphs(out);
  EXPECT_NE(paragraphs.find("Heading 1|2. 주제_Normal"), std::string::npos) << paragraphs;
  EXPECT_NE(paragraphs.find("Normal_modified|첫 지문입니다."), std::string::npos) << paragraphs;
}

TEST(DocxPackage, DamagedFilesAreReportedNotCrashed) {
  TempDir dir;
  // The file exists and can be read but is no zip archive, which gives Invalid; a file that cannot
  // be read at all gives Io. Callers can tell damage from absence by the code.
  ASSERT_TRUE(write_file_atomic(dir / "text.docx", "not a zip"));
  EXPECT_EQ(DocxPackage::open(dir / "text.docx").code(), StatusCode::Invalid);
  EXPECT_EQ(DocxPackage::open(dir / "missing.docx").code(), StatusCode::Io);
  // A saved package cannot be written into a missing folder: Io, and nothing else changes.
  auto pkg = DocxPackage::open(fixture(dir, "ends-text"));
  ASSERT_TRUE(pkg);
  EXPECT_EQ(pkg->save(dir / "no" / "such" / "x.docx").code(), StatusCode::Io);
}

}  // namespace
}  // namespace kestrin::docx

namespace kestrin::docx {
namespace {

// A shipped cover whose word/settings.xml (a part copied as it is) holds `xml`, for each case,
// with python-docx's verdict on the template: what it says when it refuses it, "" when it opens.
std::vector<std::string> settings_variants(const TempDir& dir, const std::vector<std::string>& parts) {
  // The variants travel as JSON on standard input, which escapes control characters such as \x01
  // on the way. dump() throws on bytes that are not valid UTF-8, so each case has to be valid
  // UTF-8 even when it is bad XML.
  nlohmann::json list = parts;
  // Variant i is written to settings-i.docx in `dir`, with the other entries copied from the
  // cover, and its verdict is appended in the same order. File number, verdict and input therefore
  // share one index, which the test relies on.
  auto r = test::run_python(R"(
import json, sys, zipfile, docx
src, dir = sys.argv[1], sys.argv[2]
out = []
for i, part in enumerate(json.loads(sys.stdin.read())):
    name = '%s/settings-%d.docx' % (dir, i)
    zin = zipfile.ZipFile(src)
    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            zout.writestr(item, part.encode('utf-8') if item.filename == 'word/settings.xml' else zin.read(item.filename))
    try:
        docx.Document(name)
        out.append('')
    except Exception as e:
        out.append(str(e) or type(e).__name__)
print(json.dumps(out))
)",
                            {(test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx").string(),
                             dir.path().string()},
                            list.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // After a failed run the result is an empty list, so the caller's size check stops the test
  // instead of comparing against verdicts that were never given.
  return r.exit_code == 0 ? nlohmann::json::parse(r.out).get<std::vector<std::string>>() : std::vector<std::string>();
}

TEST(DocxPackage, ATemplatePartIsRefusedExactlyWhenPythonDocxRefusesIt) {
  // Each of these was taken and copied into the export as it was, which no reader then opened.
  const std::string w = "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  // The "refused" and "taken" headings only guide the reader. What is expected of each case comes
  // from python-docx at run time, so a new case can be added anywhere in the list.
  const std::vector<std::string> parts = {
      // refused
      w + "><w:zoom w:percent=\"100\" w:percent=\"90\"/></w:settings>",
      w + " xmlns:v=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:zoom w:val=\"1\" v:val=\"2\"/></w:settings>",
      w + "><zz:mark/></w:settings>",
      w + "><w:zoom zz:percent=\"1\"/></w:settings>",
      w + " xmlns:xml=\"http://example.com/other\"/>",
      w + " xmlns:x=\"http://www.w3.org/XML/1998/namespace\"/>",
      w + " xmlns:xmlns=\"http://example.com/other\"/>",
      w + " xmlns:p=\"\"/>",
      w + "><w:mark:x/></w:settings>",
      w + "><w:zoom a:b:c=\"1\"/></w:settings>",
      w + "><!-- a\x01 b --></w:settings>",
      w + "><!-- a -- b --></w:settings>",
      w + "><?pi a\x02 b?></w:settings>",
      w + "><w:t>a & b</w:t></w:settings>",
      w + "><w:t>&nbsp;</w:t></w:settings>",
      w + "><w:t>&#x110000;</w:t></w:settings>",
      w + "><w:t>&#xD800;</w:t></w:settings>",
      w + "><w:t>&#1;</w:t></w:settings>",
      w + "><w:zoom w:val=\"a<b\"/></w:settings>",
      w + "><w:t>a ]]> b</w:t></w:settings>",
      w + "/><w:other/>",
      w + "/>text",
      " <?xml version=\"1.0\"?>" + w + "/>",
      w + "/><![CDATA[]]>",
      "<?xml encoding=\"UTF-8\"?>" + w + "/>",
      "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>" + w + "/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" mode=\"draft\"?>" + w + "/>",
      "<?xml version=\"1.0\" standalone=\"maybe\"?>" + w + "/>",
      w + "><w:x\u00D7y/></w:settings>",
      w + "><w:zoom \u00B7a=\"1\"/></w:settings>",
      w + "><w:x\u00A0y/></w:settings>",
      w + "><w:1st/></w:settings>",
      // taken
      "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n" + w + " xml:lang=\"ko\"><!-- 설정 -->"
          "<?pi 처리?><w:t xmlns=\"\">&amp;&lt;&gt;&quot;&apos;&#x1F600;&#65;</w:t><w:t><![CDATA[a ]] <b> & c]]></w:t>"
          "<x:a xmlns:x=\"urn:x\" x:v=\"1\" v=\"2\"/></w:settings>",
      "\xEF\xBB\xBF" + w + "/>",
      "<?xml version='1.0' encoding=\"utf-8\" standalone=\"no\"?>" + w + "><w:x\uD55Cy w:a\u00B7b=\"1\"/></w:settings>",
  };
  TempDir dir;
  const auto verdicts = settings_variants(dir, parts);
  ASSERT_EQ(verdicts.size(), parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(parts[i]);
    auto pkg = DocxPackage::open(dir / ("settings-" + std::to_string(i) + ".docx"), DocxLimits::cover_template());
    // Compares in both directions: a part python-docx refuses must not open here, and one it opens
    // must not be refused here.
    EXPECT_EQ(!pkg, !verdicts[i].empty()) << "python-docx: " << verdicts[i] << "; ours: " << pkg.message();
    if (!pkg) {
      // A refusal has to name the damaged part, so that the user learns which piece of the
      // template is at fault.
      EXPECT_NE(pkg.message().find(": word/settings.xml: "), std::string::npos) << pkg.message();
    }
  }
}

}  // namespace
}  // namespace kestrin::docx
