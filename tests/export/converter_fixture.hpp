#pragma once
// Shared checks of the export tests: the schema order of the writer's XML, the package parts,
// python-docx's view of a document, and a converter run with recorded boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "export/export_request.hpp"
#include "log_capture.hpp"
#include "platform/xlsx/workbook.hpp"
#include "office_slot.hpp"
#include "test_support.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {

// One part of a zip package, read by Python's zipfile (independent of our zip layer).
inline std::string package_part(const std::filesystem::path& file, const std::string& part) {
  auto r = run_python(
      "import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode('utf-8'))",
      {file.string(), part});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Children of each element must follow the schema's order; tables have cells, cells end with a
// paragraph, sizes are at least 1 pt, colours six hex digits.
inline ::testing::AssertionResult schema_ordered(const std::string& xml) {
  static const std::map<std::string, std::vector<std::string>> orders = {
      {"w:pPr",
       {"pStyle",
        "keepNext",
        "keepLines",
        "pageBreakBefore",
        "framePr",
        "widowControl",
        "numPr",
        "suppressLineNumbers",
        "pBdr",
        "shd",
        "tabs",
        "suppressAutoHyphens",
        "kinsoku",
        "wordWrap",
        "overflowPunct",
        "topLinePunct",
        "autoSpaceDE",
        "autoSpaceDN",
        "bidi",
        "adjustRightInd",
        "snapToGrid",
        "spacing",
        "ind",
        "contextualSpacing",
        "mirrorIndents",
        "suppressOverlap",
        "jc",
        "textDirection",
        "textAlignment",
        "textboxTightWrap",
        "outlineLvl",
        "divId",
        "cnfStyle",
        "rPr",
        "sectPr",
        "pPrChange"}},
      {"w:rPr", {"rStyle",
                 "rFonts",
                 "b",
                 "bCs",
                 "i",
                 "iCs",
                 "caps",
                 "smallCaps",
                 "strike",
                 "dstrike",
                 "outline",
                 "shadow",
                 "emboss",
                 "imprint",
                 "noProof",
                 "snapToGrid",
                 "vanish",
                 "webHidden",
                 "color",
                 "spacing",
                 "w",
                 "kern",
                 "position",
                 "sz",
                 "szCs",
                 "highlight",
                 "u",
                 "effect",
                 "bdr",
                 "shd",
                 "fitText",
                 "vertAlign",
                 "rtl",
                 "cs",
                 "em",
                 "lang",
                 "eastAsianLayout",
                 "specVanish",
                 "oMath"}},
      {"w:tblPr",
       {"tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW", "jc",
        "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook"}},
      {"w:tcPr",
       {"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar", "textDirection",
        "tcFitText", "vAlign", "hideMark"}},
      {"w:sectPr", {"headerReference", "footerReference", "footnotePr",     "endnotePr", "type",          "pgSz",
                    "pgMar",           "paperSrc",        "pgBorders",      "lnNumType", "pgNumType",     "cols",
                    "formProt",        "vAlign",          "noEndnote",      "titlePg",   "textDirection", "bidi",
                    "rtlGutter",       "docGrid",         "printerSettings"}},
      {"w:tcBorders", {"top", "left", "bottom", "right", "insideH", "insideV"}},
      {"w:tcMar", {"top", "left", "bottom", "right"}},
      {"w:tbl", {"tblPr", "tblGrid", "tr"}},
      {"w:style",
       {"name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority", "semiHidden",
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

// The shipped default cover changed by Python (zipfile and lxml, not our reader): its last
// paragraph given a symbol or a landscape section break, removed down to the page break, or
// document.xml replaced by a flood of empty paragraphs that deflates to a small file. Kinds with a
// count ("kind:n") grow the cover in one walk of the merge:
//  - deep:n         one paragraph nested n elements deep, holding the school placeholder;
//  - answers:n      n paragraphs reading "정답";
//  - placeholders:n n "School" paragraphs holding the school placeholder;
//  - styles:n       n styles with the ids "blank", "blank1", ... (and no name);
//  - crossed:n      n paragraphs in a style that does not exist, over 3n styles without an id;
//  - wide:n[:m]     one style of n attributes in front of all others, m "Week" paragraphs (n/300
//                   when not given);
//  - attributes:n   n empty elements of five attributes each (few nodes, many attributes).
// Kinds a reader must not take at its word:
//  - cdata          a paragraph whose text is the CDATA section <![CDATA[<?kestrin-appended-body?>]]>;
//  - prefix         WordprocessingML bound to the prefix x in document.xml and styles.xml (valid);
//  - control        a text holding the character reference &#2; (XML forbids the character);
//  - null           a text holding the character reference &#x0;;
//  - ff-fe          a text holding the bytes FF FE (not UTF-8);
//  - no-heading2    no style Heading 2, as Word writes a document that never used it.
// Kinds in another form XML and Word allow (each reader opens them):
//  - encoding:e     document.xml and styles.xml written in the encoding e ("utf-16", "utf-16-be",
//                   "utf-32", "iso-8859-1"), the declaration naming it; what e cannot hold as
//                   characters is written as character references;
//  - default-ns     WordprocessingML as the default namespace of both parts' elements, their
//                   attributes with the prefix x bound to it (w bound to nothing).
// Kinds that are not namespace-well-formed (python-docx refuses them), or not a sound zip:
//  - twice-attr     w:rsidR twice on one paragraph;
//  - undeclared     an element <zz:mark/> whose prefix nothing declares;
//  - xml-rebound    xmlns:xml bound to another namespace on document.xml's root;
//  - two-colons     an element named w:mark:x;
//  - comment-control a comment holding U+0001 in word/settings.xml (a part copied as it is);
//  - twice-entry    a second zip entry docProps/app.xml.
inline std::filesystem::path cover_variant(const TempDir& dir, const std::string& kind) {
  std::string file = kind;
  std::replace(file.begin(), file.end(), ':', '-');
  const auto out = dir / (file + ".docx");
  auto r =
      test::run_python(R"(
import sys, zipfile, re
src, kind, out = sys.argv[1], sys.argv[2], sys.argv[3]
kind, _, arg = kind.partition(':')
count, _, second = arg.partition(':')
n = int(count) if count.isdigit() else 0
m = int(second) if second.isdigit() else n // 300
zin = zipfile.ZipFile(src)
xml = zin.read('word/document.xml').decode('utf-8')
styles = zin.read('word/styles.xml').decode('utf-8')
body_end = xml.rindex('<w:sectPr')
last_p = xml.rindex('<w:p', 0, body_end)
head, last, tail = xml[:last_p], xml[last_p:body_end], xml[body_end:]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
def paragraph(inner): return '<w:p>' + inner + '</w:p>'
if kind == 'symbol':
    xml = head + paragraph('<w:r><w:sym w:font="Wingdings" w:char="F04A"/></w:r>') + tail
elif kind == 'section':
    sect = '<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr>'
    xml = head + paragraph('<w:pPr>' + sect + '</w:pPr>') + tail
elif kind == 'empty':
    xml = head + paragraph('') + tail
elif kind == 'break-only':
    xml = head + tail
elif kind == 'flood':
    xml = xml[:xml.index('<w:body>') + 8] + '<w:p/>' * 10_000_000 + tail
elif kind == 'nodes':
    xml = xml[:xml.index('<w:body>') + 8] + '<w:p/>' * 1_300_000 + tail
school = '<w:pPr><w:pStyle w:val="School"/></w:pPr>'
placeholder = '<w:r><w:t>2024 학교이름 ㅇ학년 ㅇ학기</w:t></w:r>'
if kind == 'deep':
    xml = head + '<w:p>' + school + '<w:smartTag>' * n + placeholder + '</w:smartTag>' * n + '</w:p>' + last + tail
elif kind == 'answers':
    xml = head + paragraph('<w:r><w:t>정답</w:t></w:r>') * n + last + tail
elif kind == 'placeholders':
    xml = head + paragraph(school + placeholder) * n + last + tail
elif kind == 'styles':
    styles = styles.replace('</w:styles>', ''.join('<w:style w:styleId="blank%s"/>' % (i or '') for i in range(n)) +
                            '</w:styles>')
elif kind == 'crossed':
    xml = head + paragraph('<w:pPr><w:pStyle w:val="none"/></w:pPr>') * n + last + tail
    styles = styles.replace('</w:styles>', '<w:style/>' * (3 * n) + '</w:styles>')
elif kind == 'wide':
    wide = '<w:style w:type="paragraph"' + ''.join(' a%d=""' % i for i in range(n)) + ' w:styleId="wide"><w:name w:val="wide"/></w:style>'
    first = styles.index('<w:style ')
    styles = styles[:first] + wide + styles[first:]
    xml = head + paragraph('<w:pPr><w:pStyle w:val="Week"/></w:pPr><w:r><w:t>x</w:t></w:r>') * m + last + tail
elif kind == 'attributes':
    xml = head + '<w:p>' + '<w:x a="" b="" c="" d="" e=""/>' * n + '</w:p>' + last + tail
elif kind == 'cdata':
    xml = head + paragraph('<w:r><w:t><![CDATA[<?kestrin-appended-body?>]]></w:t></w:r>') + last + tail
elif kind == 'prefix':
    def rename(text):
        text = text.replace('xmlns:w="', 'xmlns:x="')
        return re.sub(r'(<|</|\s)w:', r'\1x:', text)
    xml, styles = rename(xml), rename(styles)
elif kind == 'control':
    xml = head + paragraph('<w:r><w:t>a&#2;b</w:t></w:r>') + last + tail
elif kind == 'null':
    xml = head + paragraph('<w:r><w:t>a&#x0;b</w:t></w:r>') + last + tail
elif kind == 'ff-fe':
    xml = head + paragraph('<w:r><w:t>@FF-FE@</w:t></w:r>') + last + tail
elif kind == 'no-heading2':
    styles = re.sub(r'<w:style [^>]*w:styleId="Heading2">.*?</w:style>', '', styles, flags=re.S)
elif kind == 'default-ns':
    def default_ns(text):
        text = text.replace('xmlns:w="', 'xmlns="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:x="', 1)
        text = re.sub(r'(<|</)w:', r'\1', text)
        return re.sub(r'(\s)w:', r'\1x:', text)
    xml, styles = default_ns(xml), default_ns(styles)
elif kind == 'twice-attr':
    xml = head + '<w:p w:rsidR="00A1" w:rsidR="00B2"><w:r><w:t>x</w:t></w:r></w:p>' + last + tail
elif kind == 'undeclared':
    xml = head + paragraph('<zz:mark/><w:r><w:t>x</w:t></w:r>') + last + tail
elif kind == 'xml-rebound':
    xml = xml.replace('xmlns:w="', 'xmlns:xml="http://example.com/other" xmlns:w="', 1)
elif kind == 'two-colons':
    xml = head + paragraph('<w:mark:x/><w:r><w:t>x</w:t></w:r>') + last + tail
def encode(text):
    if kind != 'encoding': return text.encode('utf-8')
    codec = {'utf-16': 'utf-16', 'utf-16-be': 'utf-16-be', 'utf-32': 'utf-32', 'iso-8859-1': 'latin-1'}[arg]
    text = re.sub(r'encoding=([\'"])[^\'"]*\1', 'encoding="%s"' % arg.upper(), text, count=1)
    return text.encode(codec, 'xmlcharrefreplace')
raw = {'ff-fe': lambda b: b.replace(b'@FF-FE@', b'\xff\xfe')}.get(kind, lambda b: b)
def settings(data):
    if kind != 'comment-control': return data
    return data.replace(b'?>', b'?><!-- a\x01b -->', 1)
zout = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = (raw(encode(xml)) if item.filename == 'word/document.xml' else
            encode(styles) if item.filename == 'word/styles.xml' else
            settings(zin.read(item.filename)) if item.filename == 'word/settings.xml' else zin.read(item.filename))
    zout.writestr(item, data, compress_type=zipfile.ZIP_DEFLATED)
if kind == 'twice-entry':
    import warnings
    warnings.simplefilter('ignore')
    zout.writestr('docProps/app.xml', zin.read('docProps/app.xml'))
zout.close()
)",
                       {(source_dir() / "assets" / "bookcovers" / "bookcover01.docx").string(), kind, out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return out;
}

// The shipped default cover with one part changed by Python, as `kind` says, and what each
// changed part that the merge copies must read as in the export (its text in UTF-8, the
// declaration saying so). Kinds:
//  - after-root:P        an empty CDATA section after the document element of part P;
//  - declaration:D       word/settings.xml declared without version ("no-version"), standalone
//                        before encoding ("standalone-first"), with a pseudo-attribute XML has no
//                        use for ("extra"), or standalone='maybe' ("maybe");
//  - name:N              a name XML forbids: <w:x×y/> in document.xml ("times"), an attribute
//                        starting with U+00B7 in settings.xml ("middle-dot"), an element name
//                        holding U+00A0 in settings.xml ("no-break-space"), a local name starting
//                        with a digit in document.xml ("digit");
//  - settings-dat        the settings part as word/settings.dat (content types and relationships
//                        follow), a comment in it holding U+0001;
//  - recode:P:C:L        part P written in Python's codec C under the declaration's encoding L
//                        (unchanged when L is "-"); "bom" after C puts a byte-order mark first;
//  - as-shipped          the template as it is.
inline nlohmann::json template_of_shape(const std::string& kind, const std::filesystem::path& out) {
  auto r = run_python(R"(
import json, re, sys, zipfile
src, kind, out = sys.argv[1:4]
zin = zipfile.ZipFile(src)
names = [i.filename for i in zin.infolist()]
parts = {n: zin.read(n) for n in names}
text = lambda p: parts[p].decode('utf-8')
DECL = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"
def put(p, s): parts[p] = s.encode('utf-8')
def before_root_end(p, insert):
    s = text(p)
    at = s.rindex('</')
    return s[:at] + insert + s[at:]
expected = {}
what, _, arg = kind.partition(':')
if what == 'after-root':
    put(arg, text(arg) + '<![CDATA[]]>')
elif what == 'declaration':
    decl = {'no-version': "<?xml encoding='UTF-8' standalone='yes'?>",
            'standalone-first': "<?xml version='1.0' standalone='yes' encoding='UTF-8'?>",
            'extra': "<?xml version='1.0' encoding='UTF-8' standalone='yes' mode='draft'?>",
            'maybe': "<?xml version='1.0' encoding='UTF-8' standalone='maybe'?>"}[arg]
    put('word/settings.xml', text('word/settings.xml').replace(DECL, decl, 1))
elif what == 'name':
    part, insert = {'times': ('word/document.xml', '<w:p><w:x\u00d7y/></w:p>'),
                    'middle-dot': ('word/settings.xml', '<w:doNotTrackMoves \u00b7a="1"/>'),
                    'no-break-space': ('word/settings.xml', '<w:x\u00a0y/>'),
                    'digit': ('word/document.xml', '<w:p><w:1st/></w:p>')}[arg]
    if part == 'word/document.xml':
        s = text(part)
        at = s.rindex('<w:sectPr')
        put(part, s[:at] + insert + s[at:])
    else:
        put(part, before_root_end(part, insert))
elif what == 'settings-dat':
    s = text('word/settings.xml').replace('?>', '?><!-- a\x01b -->', 1)
    del parts['word/settings.xml']
    names[names.index('word/settings.xml')] = 'word/settings.dat'
    put('word/settings.dat', s)
    put('word/_rels/document.xml.rels', text('word/_rels/document.xml.rels').replace('"settings.xml"', '"settings.dat"'))
    put('[Content_Types].xml', text('[Content_Types].xml').replace('/word/settings.xml', '/word/settings.dat'))
elif what == 'recode':
    part, codec, label = arg.split(':')
    bom = codec.endswith('bom')
    codec = codec[:-3] if bom else codec
    s = text(part)
    if part == 'word/fontTable.xml': s = s.replace('?>', '?><!-- caf\u00e9 -->', 1)
    if part == 'docProps/core.xml': s = s.replace('Kestrin cover', 'Kestrin \ud45c\uc9c0')
    if label != '-': s = s.replace("encoding='UTF-8'", "encoding='%s'" % label, 1)
    data = s.encode(codec, 'xmlcharrefreplace')
    parts[part] = (b'\xfe\xff' if bom else b'') + data
    expected[part] = data.decode(codec).replace("encoding='%s'" % label, "encoding='UTF-8'", 1)
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as zout:
    for n in names:
        zout.writestr(n, parts[n])
print(json.dumps(expected, ensure_ascii=False))
)",
                            {(source_dir() / "assets" / "bookcovers" / "bookcover01.docx").string(), kind, out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

// python-docx's reading of several documents in one run: per file, whether it opened (else the
// reader's words in "error") and "style|text" per top-level paragraph, line breaks as '\n'.
inline nlohmann::json python_docx_reads(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> args;
  for (const auto& f : files) args.push_back(f.string());
  auto r = run_python(R"(
import json, sys, docx
out = []
for f in sys.argv[1:]:
    try:
        d = docx.Document(f)
        out.append({"opens": True, "paragraphs": [p.style.name + '|' + p.text for p in d.paragraphs]})
    except Exception as e:
        out.append({"opens": False, "error": str(e)})
print(json.dumps(out, ensure_ascii=False))
)",
                      args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::array();
}

// LibreOffice's plain text of several documents, converted by one office run ("<missing>" for a
// file it could not load).
inline std::vector<std::string> libreoffice_texts(const std::vector<std::filesystem::path>& files,
                                                  const std::filesystem::path& out_dir) {
  TempDir profile;
  std::vector<std::string> argv{"--headless", "--norestore", "-env:UserInstallation=file://" + profile.path().string() + "/p",
                                "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out_dir.string()};
  for (const auto& f : files) argv.push_back(f.string());
  const auto run = run_office(argv, 240);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> texts;
  for (const auto& f : files) texts.push_back(read_or_missing(out_dir / (f.stem().string() + ".txt")));
  return texts;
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
    h.merge_cover = [this](const docx::Document& body, const word_export::ExportStyleOptions&) -> Result<std::string> {
      ++merges;
      return body.package();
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

namespace kestrin::test {

// A workbook with one Normal sheet of every regular type, each holding passage 101 (typed as a
// number) in the form generation leaves it.
inline nlohmann::ordered_json every_regular_type_sheets() {
  using nlohmann::ordered_json;
  auto row = [](const std::string& c, const std::string& d = "", const std::string& e = "",
                const std::string& b = "The passage.") {
    return ordered_json::array({101, b, c, d, e});
  };
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({101, "The passage."})});
  auto add = [&](const std::string& sheet, ordered_json r) { s[sheet] = ordered_json::array({r}); };
  add("어휘1단계_Normal", row("The storm was ❮ ■ severe / □ mild ❯ and the city ❮ ■ closed / □ opened ❯ its schools."));
  add("어휘2단계_Normal",
      row("The (1)❮ ■ rapid / □ slow ❯ growth (2)❮ ■ surprised / □ bored ❯ us.\nOriginal Words: (1) quick (2) amazed"));
  add("어휘3단계_Normal",
      row("Words are <ⓐ used> well.\n밑줄 친 부분 중 문맥상 적절하지 않은 것을 고르시오.\n① ⓐ ② ⓑ", "①", "어휘 해설"));
  add("내용일치_Normal",
      row("(1) Cats fly. ❮ T / F ❯\n(2) Dogs bark. ❮ T / F ❯", "(1) F\n(2) T", "Answers: (1) False."));
  add("내용일치(한)_Normal", row("(1) 고양이는 난다. ❮ T / F ❯", "(1) F", "Answers: (1) False."));
  add("밑줄의미_Normal",
      row("A <ⓐ bright> idea.\nWhich of the following understanding for ⓐ-ⓔ is NOT correct?\n① ⓐ means dark\n② ⓑ means x",
          "①", "밑줄 해설"));
  add("함축의미_Normal",
      row("He [[kicked the bucket]] yesterday.\nWhich of the following is the most appropriate meaning of the bracketed "
          "expression?\n① died\n② played",
          "①", "함축 해설"));
  add("빈칸추론_Normal",
      row("Life is [a journey] indeed.\nWhich of the following best fills the blank?\n① a trip\n② a rest", "①",
          "빈칸 해설"));
  add("추론_Normal", row("Which of the following can be inferred? Choose Two.\n① a\n② b", "①②", "추론 해설"));
  add("추론불가_Normal", row("Which of the following cannot be inferred?\n① a\n② b", "②", "추론불가 해설"));
  add("순서_Normal", row("It began.\n(A) First.\n(B) Then.\n(C) Last.\n① (A)-(B)-(C)", "①", "순서 해설"));
  add("삽입_Normal", row("❮ This fits here. ❯\nOne ( ① ) two ( ② ).", "②", "삽입 해설"));
  add("주제_Normal", row("What is the most suitable topic?\n① cats\n② dogs", "①", "주제 해설"));
  add("제목_Normal", row("What is the most suitable title?\n① A\n② B", "②", "제목 해설"));
  add("요지_Normal", row("윗글의 요지로 가장 적절한 것은?\n① x\n② y", "①", "요지 해설"));
  add("연결어_Normal",
      row("It rained. [However], we went out. [Therefore] we got wet.\n(1) 첫 빈칸?\n① However\n② Thus\n"
          "(2) 둘째 빈칸?\n① Therefore\n② But",
          "(1) ① However\n(2) ① Therefore", "연결어 해설"));
  add("어법1단계_Normal", row("He ❮ goes / go ❯ to school and ❮ is / are ❯ happy."));
  add("어법2단계_Normal", row("He <ⓐ go> home.\n밑줄 친 부분 중 어법상 틀린 것을 고르시오.\n① ⓐ", "①", "어법 해설"));
  add("빈칸암기_Normal", row("Plants [need] water and [l] light.", "", "암기 해설"));
  add("요약_Normal", row("윗글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?\n"
                         "People feel (A) [____] when (B) ____.\n(A) - (B)\n① happy - sad\n② calm - angry",
                         "①", "요약 해설"));
  add("영작1_Normal", row("다음의 밑줄 친 우리말을 영작하시오. (8단어)\n나는 학교에 간다.\n[보기] go / school / I", "",
                          "I go to school."));
  add("영작2_Normal", row("[보기]에 주어진 단어를 사용하여 영작하시오. (6단어)\n그는 행복하다.", "", "He is happy."));
  add("동형문제_Normal", row("A new passage.\n\n[Question]\nWhat is the main idea?\n① a", "①", "동형 해설"));
  add("동반의어_Normal", row("| 단어 | 뜻 | 동의어 | 반의어 |\n|---|---|---|---|\n| big | 큰 | large | small |"));
  add("영영정의_Normal", row("| 단어 | 뜻 | 정의 |\n|---|---|---|\n| big | 큰 | of great size |"));
  add("동반의어문제1_Normal", row("1. big의 동의어가 아닌 것은?\t① large\t② tiny", "②", "동반 해설"));
  add("동반의어문제2_Normal", row("1. small의 반의어가 아닌 것은?\t① big\t② little", "②", "동반2 해설"));
  add("영영정의문제_Normal", row("Quiz words\n아래 주어진 정의에 맞는 단어는?\n① big", "①", "정의 해설"));
  add("요약문_Normal", row("A short summary."));
  add("커스텀_Normal", row("Custom output."));
  add("어휘종합_Normal", row("Passage here.\n(1) q1\n① a\n(2) q2\n① b", "(1) ①\n(2) ①", "종합 해설"));
  add("내용종합_Normal", row("(1) q1\n① a\n(2) q2\n① b", "(1) ①\n(2) ①", "내용종합 해설"));
  return s;
}

// The fixture of every regular type, with a vertical tab (U+000B) in one explanation, which
// openpyxl refuses to write: our own layer puts it in as _x000B_.
inline void make_every_type_workbook(const std::filesystem::path& file, const nlohmann::ordered_json& sheets) {
  make_workbook(file, sheets);
  xlsx::Workbook wb;
  ASSERT_TRUE(wb.open(file));
  ASSERT_TRUE(wb.write_rows("주제_Normal", {{xlsx::Cell::make_text("주제 해설\x0b끝")}}, {1, 5, 1, false}));
  ASSERT_TRUE(wb.save());
}

inline word_export::ExportRequest request_for(const std::filesystem::path& workbook, const std::filesystem::path& out,
                                              const nlohmann::ordered_json& sheets, const std::string& ids = "101") {
  word_export::ExportRequest r;
  r.workbook_path = workbook;
  r.output_path = out;
  r.passage_ids_text = ids;
  r.program_dir = source_dir();
  for (auto it = sheets.begin(); it != sheets.end(); ++it) {
    const std::string name = it.key();
    std::size_t at = name.rfind('_');
    if (name == "대기열") continue;
    if (at == std::string::npos) {
      r.rows_order.push_back(name);
      r.ticks[name] = true;
      continue;
    }
    std::string type = name.substr(0, at);
    if (std::find(r.rows_order.begin(), r.rows_order.end(), type) == r.rows_order.end()) r.rows_order.push_back(type);
    r.ticks[name] = true;
  }
  return r;
}

}  // namespace kestrin::test

#include <poppler-document.h>
#include <poppler-font.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace kestrin::test {

// A PDF as LibreOffice renders a document: the fonts it embeds and its text, page by page.
struct PdfView {
  std::vector<std::string> fonts;
  std::string text;
  int pages = 0;
};

// Converts with LibreOffice headless (own profile, so parallel tests do not collide) and reads
// the PDF with poppler. With png_dir set, every page is also rendered there as page-N.png.
inline PdfView render_pdf(const std::filesystem::path& docx_file, const std::filesystem::path& png_dir = {}) {
  PdfView view;
  const auto out_dir = docx_file.parent_path() / "pdf";
  std::filesystem::create_directories(out_dir);
  auto r = run_office({"-env:UserInstallation=file://" + (out_dir / "profile").string(), "--headless", "--convert-to",
                       "pdf", "--outdir", out_dir.string(), docx_file.string()},
                      240);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto pdf = out_dir / (docx_file.stem().string() + ".pdf");
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  if (!doc) {
    ADD_FAILURE() << "no PDF from LibreOffice: " << r.out << r.err;
    return view;
  }
  for (const poppler::font_info& f : doc->fonts()) view.fonts.push_back(f.name());
  view.pages = doc->pages();
  for (int i = 0; i < view.pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    poppler::byte_array bytes = page->text().to_utf8();
    view.text.append(bytes.begin(), bytes.end());
    view.text += "\n";
    if (!png_dir.empty()) {
      poppler::page_renderer renderer;
      renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
      renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
      renderer.render_page(page.get(), 80, 80)
          .save((png_dir / ("page-" + std::to_string(i + 1) + ".png")).string(), "png");
    }
  }
  return view;
}

// Positions of the texts in `text`, each searched after the previous one; false when one is
// missing or out of order. White space is ignored: the renderer spaces Hangul from digits.
inline ::testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& texts) {
  auto squeeze = [](std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
    return s;
  };
  const std::string haystack = squeeze(text);
  std::size_t pos = 0;
  for (const std::string& raw : texts) {
    const std::string t = squeeze(raw);
    std::size_t at = haystack.find(t, pos);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "'" << t << "' missing after offset " << pos;
    pos = at + t.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kestrin::test
