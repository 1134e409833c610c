#pragma once
// Shared checks of the export tests: the schema order of the writer's XML, the package parts,
// python-docx's view of a document, and a converter run with recorded boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "export/export_request.hpp"
#include "log_capture.hpp"
#include "test_support.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {

// One part of a zip package, read by Python's zipfile (independent of our zip layer).
inline std::string package_part(const std::filesystem::path& file, const std::string& part) {
  auto r = run_python("import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode('utf-8'))",
                      {file.string(), part});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Children of each element must follow the schema's order; tables have cells, cells end with a
// paragraph, sizes are at least 1 pt, colours six hex digits.
inline ::testing::AssertionResult schema_ordered(const std::string& xml) {
  static const std::map<std::string, std::vector<std::string>> orders = {
      {"w:pPr", {"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
                 "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
                 "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid",
                 "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection",
                 "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"}},
      {"w:rPr", {"rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline",
                 "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w",
                 "kern", "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign",
                 "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath"}},
      {"w:tblPr", {"tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize",
                   "tblW", "jc", "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook"}},
      {"w:tcPr", {"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar",
                  "textDirection", "tcFitText", "vAlign", "hideMark"}},
      {"w:sectPr", {"headerReference", "footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar",
                    "paperSrc", "pgBorders", "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote",
                    "titlePg", "textDirection", "bidi", "rtlGutter", "docGrid", "printerSettings"}},
      {"w:tcBorders", {"top", "left", "bottom", "right", "insideH", "insideV"}},
      {"w:tcMar", {"top", "left", "bottom", "right"}},
      {"w:tbl", {"tblPr", "tblGrid", "tr"}},
      {"w:style", {"name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority", "semiHidden",
                   "unhideWhenUsed", "qFormat", "locked", "rsid", "pPr", "rPr", "tblPr", "trPr", "tcPr"}},
  };
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return ::testing::AssertionFailure() << "not well-formed XML";
  std::string fault;
  auto walk = [&](auto&& self, pugi::xml_node node) -> void {
    const std::string name = node.name();
    if (auto it = orders.find(name); it != orders.end()) {
      std::size_t last = 0;
      for (pugi::xml_node c : node.children()) {
        std::string local = std::string(c.name()).substr(2);
        auto pos = std::find(it->second.begin(), it->second.end(), local);
        if (pos == it->second.end()) {
          if (name == "w:tbl") continue;
          fault += name + " has unexpected " + c.name() + "; ";
          continue;
        }
        std::size_t idx = static_cast<std::size_t>(pos - it->second.begin());
        if (idx < last) fault += name + ": " + c.name() + " out of order; ";
        last = idx;
      }
    }
    if (name == "w:tr" && !node.child("w:tc")) fault += "w:tr without w:tc; ";
    if (name == "w:tc" && std::string(node.last_child().name()) != "w:p") fault += "w:tc not ending in w:p; ";
    if ((name == "w:sz" || name == "w:szCs") && node.attribute("w:val").as_int() < 2) fault += "size below 1 pt; ";
    if (name == "w:color") {
      std::string v = node.attribute("w:val").value();
      bool hex = v.size() == 6 && v.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
      if (!hex && v != "auto") fault += "colour '" + v + "'; ";
    }
    for (pugi::xml_node c : node.children()) self(self, c);
  };
  walk(walk, doc.document_element());
  if (!fault.empty()) return ::testing::AssertionFailure() << fault;
  return ::testing::AssertionSuccess();
}

// python-docx's reading of a document: the body in order, paragraphs with style, alignment and
// runs, tables with their cell texts.
inline nlohmann::json python_docx_body(const std::filesystem::path& file) {
  static const char* script = R"(
import json, sys, docx
from docx.table import Table
from docx.text.paragraph import Paragraph
d = docx.Document(sys.argv[1])
out = []
def para(p):
    return {"style": p.style.name, "text": p.text, "align": str(p.alignment),
            "runs": [{"text": r.text, "bold": r.bold, "underline": r.underline} for r in p.runs]}
for el in d.element.body.iterchildren():
    tag = el.tag.split('}')[1]
    if tag == 'p':
        out.append({"p": para(Paragraph(el, d))})
    elif tag == 'tbl':
        t = Table(el, d)
        out.append({"table": [[c.text for c in row.cells] for row in t.rows]})
sec = d.sections[0]
print(json.dumps({"body": out, "page": [sec.page_width, sec.page_height, sec.top_margin, sec.bottom_margin,
                  sec.left_margin, sec.right_margin]}, ensure_ascii=False))
)";
  auto r = run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// Texts of the body's paragraphs in a given style, in order.
inline std::vector<std::string> paragraphs_in_style(const nlohmann::json& body, const std::string& style) {
  std::vector<std::string> out;
  for (const auto& b : body["body"])
    if (b.contains("p") && b["p"]["style"] == style) out.push_back(b["p"]["text"]);
  return out;
}

// A converter run with its boxes recorded and a fixed random source.
struct RecordedRun {
  std::vector<std::pair<std::string, std::string>> errors;  // (title, message)
  int nothing_dialogs = 0;
  int merges = 0;
  double random_value = 0.25;
  word_export::ConverterHooks hooks() {
    word_export::ConverterHooks h;
    h.show_error = [this](const std::string& t, const std::string& m) { errors.emplace_back(t, m); };
    h.show_nothing_to_export = [this] { ++nothing_dialogs; };
    h.merge_cover = [this](const std::filesystem::path&, const word_export::ExportStyleOptions&) {
      ++merges;
      return Status::ok();
    };
    h.random = [this] { return random_value; };
    return h;
  }
  Status run(const word_export::ExportRequest& request) {
    word_export::ConverterHooks h = hooks();
    return word_export::convert_to_word(request, h);
  }
};

}  // namespace kestrin::test
