// The docx layer: schema order, texts XML cannot hold, sizes and colours, tables, atomic saves,
// and the package as python-docx reads it.
#include <gtest/gtest.h>

#include <fstream>

#include "converter_fixture.hpp"
#include "platform/atomic_file.hpp"
#include "platform/docx/docx_document.hpp"

namespace kestrin::test {
namespace {

using docx::Document;

// Builds the document that three of the tests below share. Its values are picked to force a change
// on the way out: sizes off the half-point grid, tabs out of order, text with outer spaces.
// Changing one here means changing the expected XML there.
Document sample_document() {
  Document doc;
  docx::ParagraphStyle s;
  s.name = "Normal_modified";
  s.based_on = "Normal";
  s.font = "나눔고딕";
  s.size_pt = 9.3;  // rounds to 9.5 pt
  s.color = "335581";
  s.line_multiple = 1.2;
  s.align = docx::Align::Justify;
  EXPECT_TRUE(doc.add_style(s));
  docx::Paragraph& p = doc.add_paragraph("Normal_modified");
  p.align = docx::Align::Center;
  // Given in descending order so that the test can tell sorting from plain copying.
  p.left_tabs = {2160, 1584};
  p.line_multiple = 1.1;
  // 0.2 pt would be 0.4 half-points, which rounds to nothing; it is raised to 2 half-points. The
  // outer spaces survive only because the text is written with xml:space="preserve".
  p.add_run("  굵게  ").bold().underline().size(0.2).colour("FF0000").font("나눔고딕");
  // Switching bold and underline off explicitly differs from not setting them: it writes elements
  // that override a style which has them on.
  p.add_run("plain\tafter tab\nnext line").bold(false).underline(false);
  p.add_run().add_page_break();
  // The first star unwraps the result and the second follows the pointer inside it, so `t` refers
  // to the table held by the document and the edits below land in `doc`.
  docx::Table& t = **doc.add_table(2, 2, {1440, 2880});
  docx::Cell& c = t.cell(0, 1);
  c.borders.top = docx::Border{"single", 8, 0, "auto"};
  c.borders.right = docx::Border{"single", 8, 0, "auto"};
  c.borders.left = docx::Border{"single", 8, 0, "auto"};
  c.margins = docx::CellMargins{5, 5, 7, 7};
  c.shading = docx::Shading{"clear", "auto", "D9D9D9"};
  c.valign = docx::VAlign::Top;
  // A new cell already holds one paragraph. The text goes there, and add_paragraph below makes a
  // second one; python-docx reads the cell as two lines.
  c.first_paragraph().add_run("셀").shade({"clear", "auto", "D8D8D8"});
  c.add_paragraph("Normal_modified").add_run("둘째 줄");
  return doc;
}

TEST(DocxWriter, ChildrenFollowTheSchemaOrderInDocumentAndStyles) {
  Document doc = sample_document();
  EXPECT_TRUE(schema_ordered(doc.document_xml()));
  EXPECT_TRUE(schema_ordered(doc.styles_xml()));
  const std::string xml = doc.document_xml();
  // explicit off, half-points clamped to 1 pt, tab stops sorted, page break
  EXPECT_NE(xml.find("<w:b w:val=\"0\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:u w:val=\"none\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:sz w:val=\"2\"/>"), std::string::npos);
  EXPECT_LT(xml.find("w:pos=\"1584\""), xml.find("w:pos=\"2160\""));
  EXPECT_NE(xml.find("<w:br w:type=\"page\"/>"), std::string::npos);
  EXPECT_NE(xml.find("xml:space=\"preserve\">  굵게  <"), std::string::npos);
  const std::string styles = doc.styles_xml();
  // 9.3 pt is 18.6 half-points, rounded to 19.
  EXPECT_NE(styles.find("<w:sz w:val=\"19\"/>"), std::string::npos);
  EXPECT_NE(styles.find("w:eastAsia=\"나눔고딕\""), std::string::npos);
  // Theme font attributes would take precedence over the named fonts in Word, so none may be left
  // in the styles.
  EXPECT_EQ(styles.find("Theme"), std::string::npos);
  EXPECT_NE(styles.find("<w:basedOn w:val=\"Normal\"/>"), std::string::npos);
}

TEST(DocxWriter, DropsCharactersXmlCannotHoldAndBadColours) {
  Document doc;
  docx::Paragraph& p = doc.add_paragraph();
  // The literal is cut into pieces because a hex escape takes in every hex digit after it: "\x0bb"
  // would be read as one escape. U+0001 and U+FFFE are dropped, while the stray byte \xff, which
  // is not valid UTF-8, turns into U+FFFD.
  p.add_run(std::string("a\x0b"
                        "b\x01"
                        "c\xef\xbf\xbe"
                        "d\xff"
                        "e<&>\r\nf"))
      .colour("#12345")
      .colour("12345G");
  const std::string xml = doc.document_xml();
  EXPECT_TRUE(schema_ordered(xml));
  // The vertical tab is Word's line break in copied text: it breaks the line, as CR LF does.
  EXPECT_EQ(p.text(),
            "a\nbcd\xef\xbf\xbd"
            "e<&>\nf");
  EXPECT_NE(xml.find("bcd\xef\xbf\xbd"
                     "e&lt;&amp;&gt;</w:t><w:br/>"),
            std::string::npos);
  EXPECT_NE(xml.find(">a</w:t><w:br/>"), std::string::npos) << xml;
  // One colour has five digits and the other ends in a letter that is no hex digit. Both are
  // ignored, so the run carries no colour element at all.
  EXPECT_EQ(xml.find("w:color"), std::string::npos);
}

TEST(DocxWriter, RefusesTablesWithoutCellsAndUnknownBaseStyles) {
  Document doc;
  EXPECT_FALSE(doc.add_table(0, 3, {1, 2, 3}));
  EXPECT_FALSE(doc.add_table(2, 0, {}));
  // The number of widths must equal the number of columns; here one width is given for two.
  EXPECT_FALSE(doc.add_table(1, 2, {1}));
  docx::ParagraphStyle s;
  s.name = "X";
  s.based_on = "Nope";
  EXPECT_EQ(doc.add_style(s).code(), StatusCode::NotFound);
  s.based_on = "Heading 2";
  // The same spec passes once its base exists, so the refused attempt above did not reserve the
  // name "X". The next add is refused because this one did.
  EXPECT_TRUE(doc.add_style(s));
  EXPECT_EQ(doc.add_style(s).code(), StatusCode::Invalid);
  EXPECT_EQ(doc.style_id("Heading 1"), "Heading1");
  EXPECT_EQ(doc.style_id("heading 2"), "Heading2");
}

TEST(DocxWriter, PythonDocxReadsStylesRunsAndTables) {
  TempDir dir;
  Document doc = sample_document();
  doc.page().top = docx::dxa_from_cm(1.5);
  ASSERT_TRUE(doc.save(dir / "a.docx"));
  nlohmann::json body = python_docx_body(dir / "a.docx");
  // The page break sits inside the first paragraph's runs, so the body has just two blocks: that
  // paragraph and the table.
  ASSERT_EQ(body["body"].size(), 2u);
  const auto& p = body["body"][0]["p"];
  EXPECT_EQ(p["style"], "Normal_modified");
  EXPECT_EQ(p["align"], "CENTER (1)");
  EXPECT_EQ(p["runs"][0]["bold"], true);
  EXPECT_EQ(p["runs"][0]["underline"], true);
  EXPECT_EQ(p["runs"][1]["bold"], false);
  EXPECT_EQ(p["runs"][1]["underline"], false);
  EXPECT_EQ(p["runs"][1]["text"], "plain\tafter tab\nnext line");
  EXPECT_EQ(body["body"][1]["table"], nlohmann::json::parse(R"([["", "셀\n둘째 줄"], ["", ""]])"));
  // There are 914400 EMU and 1440 twips to an inch, hence 635 EMU per twip: 11906 * 635 = 7560310.
  EXPECT_EQ(body["page"][0], 11906 * 635);  // A4 width in EMU
  EXPECT_EQ(body["page"][2], docx::dxa_from_cm(1.5) * 635);
  EXPECT_TRUE(schema_ordered(package_part(dir / "a.docx", "word/document.xml")));
}

TEST(DocxWriter, SaveReplacesAtomicallyAndFailsCleanly) {
  TempDir dir;
  const auto target = dir / "out.docx";
  { std::ofstream(target) << "old"; }
  Document doc = sample_document();
  // Static so that the lambda can set it without capturing anything.
  static bool aborted = false;
  set_atomic_write_hook_for_tests([](const std::filesystem::path&) {
    aborted = true;
    throw std::runtime_error("disk gone");
  });
  EXPECT_THROW((void)doc.save(target), std::runtime_error);
  // The hook stays in force until it is cleared; without this line the saves below would throw as
  // well.
  set_atomic_write_hook_for_tests(nullptr);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(*read_whole_file(target), "old");
  Status missing = doc.save(dir / "no" / "such" / "dir" / "x.docx");
  // A missing folder is reported as a status, whereas the exception thrown inside the hook passes
  // through save to the caller.
  EXPECT_EQ(missing.code(), StatusCode::Io);
  ASSERT_TRUE(doc.save(target));
  // Zip archives begin with "PK", so this shows the old text was replaced by a package.
  EXPECT_EQ(read_whole_file(target)->substr(0, 2), "PK");
}

}  // namespace
}  // namespace kestrin::test
