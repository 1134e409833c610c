// Covers of the shapes teachers' files come in (templates, macro documents, dangling
// relationships, parts a conforming parser reads otherwise, zips read two ways, Strict files):
// each is refused in Korean, naming the cover and what to do, or gives an export that
// python-docx, LibreOffice and pandoc open, whose every entry Python's zipfile reads with its CRC
// and whose every XML part expat parses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "converter_fixture.hpp"
#include "cover_shapes.hpp"
#include "export/cover_merge.hpp"
#include "export/doc_format.hpp"
#include "platform/atomic_file.hpp"
#include "tests/platform/package_shapes.hpp"
#include "tests/platform/zip_shapes.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;

// What each reader makes of an export: Python's zipfile (every entry with its CRC), expat (every
// XML part), python-docx, pandoc, and the package's own claims (the main part's content type, the
// relationships' targets).
constexpr const char* kExportReadersScript = R"py(
import json, subprocess, sys, zipfile, posixpath
import xml.parsers.expat
import xml.dom.minidom
import docx
out = []
for f in sys.argv[1:]:
    r = {"faults": []}
    try:
        with zipfile.ZipFile(f) as z:
            names = z.namelist()
            bad = z.testzip()
            if bad:
                r["faults"].append("zipfile: bad CRC in " + bad)
            for n in names:
                data = z.read(n)
                if n.endswith(".xml") or n.endswith(".rels"):
                    try:
                        xml.parsers.expat.ParserCreate().Parse(data, True)
                    except Exception as e:
                        r["faults"].append("expat: %s: %s" % (n, e))
            types = xml.dom.minidom.parseString(z.read("[Content_Types].xml"))
            for o in types.getElementsByTagName("Override"):
                if o.getAttribute("PartName") == "/word/document.xml":
                    r["main_type"] = o.getAttribute("ContentType")
            lower = {n.lower() for n in names}
            for n in names:
                if not n.endswith(".rels"):
                    continue
                folder = posixpath.dirname(posixpath.dirname(n))
                kinds = {}
                for rel in xml.dom.minidom.parseString(z.read(n)).getElementsByTagName("Relationship"):
                    kind = rel.getAttribute("Type")
                    kinds[kind] = kinds.get(kind, 0) + 1
                    if rel.getAttribute("TargetMode") == "External":
                        continue
                    t = rel.getAttribute("Target")
                    part = posixpath.normpath(t[1:] if t.startswith("/") else posixpath.join(folder, t))
                    if part.lower() not in lower:
                        r["faults"].append("%s: %s names a missing part %s" % (n, rel.getAttribute("Id"), t))
                for kind, count in kinds.items():
                    if count > 1 and kind.endswith("/styles"):
                        r["faults"].append("%s: %d styles relationships" % (n, count))
            r["macro_parts"] = [n for n in names if "vba" in n.lower()]
            r["document"] = z.read("word/document.xml").decode("utf-8")
    except Exception as e:
        r["faults"].append("zipfile: %r" % e)
    try:
        r["python_docx"] = [p.text for p in docx.Document(f).paragraphs]
    except Exception as e:
        r["faults"].append("python-docx: %s" % e)
    p = subprocess.run(["pandoc", "-f", "docx", "-t", "plain", f], capture_output=True, text=True)
    if p.returncode != 0:
        r["faults"].append("pandoc: " + p.stderr.strip())
    r["pandoc"] = p.stdout
    out.append(r)
print(json.dumps(out, ensure_ascii=False))
)py";

// Builds the body afresh for each merge. The styles come from default ExportStyleOptions, the same
// options the test hands to the merge through export_style_specs, so a change to one side must be
// made to the other. The second paragraph's sentence is what the test later looks for in each
// reader's output; the heading text is not checked.
docx::Document cover_shapes_body() {
  docx::Document doc;
  define_styles(doc, ExportStyleOptions{}, app_logger());
  doc.add_paragraph("Heading 1", "1. 빈칸추론_Normal");
  doc.add_paragraph("Normal_modified", "Life is a journey, not a destination.");
  return doc;
}

// Compares whole paragraphs, not substrings: a paragraph that gained, lost or split text does not
// count as found.
bool cover_shapes_has(const std::vector<std::string>& list, const std::string& what) {
  return std::find(list.begin(), list.end(), what) != list.end();
}

// Works in two passes. The first makes each cover, merges it and either checks the refusal or
// writes an export; the second runs the readers once over all exports together and checks their
// answers. The passes are tied by position: entry i of exports, merged_cases, the JSON array and
// the LibreOffice texts must belong to the same cover.
TEST(CoverShapes, EveryCoverIsRefusedInKoreanOrGivesAnExportEveryReaderOpens) {
  const auto shipped = test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx";
  // The rows below fill this aggregate by position, so a new field belongs at the end, with a
  // default, or the longer rows change meaning.
  struct Case {
    // Must match a name known to the shape maker exactly; it also goes into the cover's file name
    // and the failure trace.
    std::string shape;
    // Chooses the maker: true for shapes of the zip container itself, false for shapes made by
    // editing parts.
    bool zip_shape = false;
    // Refused: what the refusal says besides the cover's name and a mend. Empty: merges.
    std::vector<std::string> refusal = {};
    // In the export's main part (the cover's last paragraph, kept as content).
    std::string kept = {};
    // The cover's placeholders filled: not where its styles (the placeholders' styles) are gone.
    bool filled = true;
  };
  // A row with only a name expects a merge that passes all reader checks. For "internal hyperlink"
  // that is more than opening: the reader script would resolve the target "#_THIS_WEEK_IN" to
  // "word/#_THIS_WEEK_IN" and report a missing part, so the export must not carry that
  // relationship over as it stands.
  const std::vector<Case> cases = {
      {"template (.dotx)"},
      {"macro document (.docm)"},
      {"macro template (.dotm)"},
      {"internal hyperlink"},
      {"missing core properties"},
      {"styles outside the package", false, {}, {}, false},
      {"non-breaking hyphen last", false, {}, "noBreakHyphen"},
      {"footnote reference last", false, {}, "footnoteReference"},
      {"comment reference last", false, {}, "commentReference"},
      {"data descriptors", true},
      {"stored", true},
      {"two byte-order marks", false, {"word/settings.xml", "바이트 순서 표시(BOM)가 두 번"}},
      {"NUL bytes after the root", false, {"word/settings.xml", "U+0000"}},
      {"UTF-16 mark over UTF-8", false, {"word/settings.xml", "UTF-16", "UTF-8"}},
      {"ISO Strict", false, {"엄격(Strict) 형식", "Word 문서(*.docx)"}},
      {"empty file", false, {"비어 있습니다"}},
      {"inflates past the directory", true, {"word/settings.xml", "프로그램마다 다르게 읽을 수 있습니다"}},
      {"inflates past the descriptor", true, {"word/settings.xml", "프로그램마다 다르게 읽을 수 있습니다"}},
      {"second directory inside", true, {"프로그램마다 다르게 읽을 수 있습니다"}},
      {"second directory before the end", true, {"프로그램마다 다르게 읽을 수 있습니다"}},
  };
  TempDir dir;
  // Points into cases, which is const and outlives the loop, so the pointers stay valid.
  std::vector<const Case*> merged_cases;
  std::vector<std::filesystem::path> exports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // The name ends in .docx whatever the content type says, for example "cover template
    // (.dotx).docx", so the extension gives no hint of a template or macro document.
    const auto cover = dir / ("cover " + c.shape + ".docx");
    if (c.zip_shape) {
      test::make_zip_shape(shipped, c.shape, "word/settings.xml", cover);
    } else {
      test::make_cover_shape(shipped, c.shape, cover);
    }
    CoverMergeInput input{cover,
                          {"2025 서울고 2학년 1학기", "기말고사 내신대비", "3주차 숙제"},
                          export_style_specs(ExportStyleOptions{})};
    auto merged = merge_cover_document(cover_shapes_body(), input);
    if (!c.refusal.empty()) {
      // A cover that merges against expectation is reported without stopping the test, and is left
      // out of exports so the positions still pair up.
      if (merged) {
        ADD_FAILURE() << "merged";
        continue;
      }
      const std::string& why = merged.message();
      EXPECT_NE(why.find(cover.string()), std::string::npos) << "names the cover: " << why;
      EXPECT_NE(why.find("십시오"), std::string::npos) << "says what to do: " << why;
      for (const auto& w : c.refusal) EXPECT_NE(why.find(w), std::string::npos) << w << " in " << why;
      // The path is taken out first because it holds English words from the shape's name, which
      // are not the message's own wording.
      EXPECT_FALSE(test::holds_library_english(replace_all(why, cover.string(), "<표지>"))) << why;
      continue;
    }
    ASSERT_TRUE(merged) << merged.message();
    // The number is taken before the push, so the first file is "export 0.docx" and the number
    // equals its index in exports.
    exports.push_back(dir / ("export " + std::to_string(exports.size()) + ".docx"));
    ASSERT_TRUE(write_file_atomic(exports.back(), *merged));
    merged_cases.push_back(&c);
  }
  std::vector<std::string> args;
  for (const auto& f : exports) args.push_back(f.string());
  const auto readers = test::run_python(kExportReadersScript, args);
  // Faults the readers find are caught in the script and returned as data; a non-zero code means
  // the script itself could not run, for example because a module or the pandoc program is absent.
  ASSERT_EQ(readers.exit_code, 0) << readers.err;
  const auto reads = nlohmann::json::parse(readers.out);
  const auto office = test::libreoffice_texts(exports, dir / "txt");
  // Fatal, because the loop indexes reads and merged_cases by the position in exports.
  ASSERT_EQ(reads.size(), exports.size());
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const Case& c = *merged_cases[i];
    SCOPED_TRACE(c.shape);
    const auto& r = reads[i];
    EXPECT_TRUE(r["faults"].empty()) << r["faults"].dump();
    // Template and macro covers must come out with the plain document type too. value() gives ""
    // when the script found no Override for the main part, which fails this comparison instead of
    // throwing.
    EXPECT_EQ(r.value("main_type", ""),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    // The script matches "vba" in entry names without regard to case, so the project, its data
    // part and its relationships file must all be gone.
    EXPECT_TRUE(r["macro_parts"].empty()) << r["macro_parts"].dump();
    const std::vector<std::string> paragraphs = r.value("python_docx", std::vector<std::string>{});
    if (c.filled) {
      EXPECT_TRUE(cover_shapes_has(paragraphs, "2025 서울고 2학년 1학기")) << "the cover, filled";
    }
    EXPECT_TRUE(cover_shapes_has(paragraphs, "Life is a journey, not a destination.")) << "the body";
    EXPECT_NE(r["pandoc"].get<std::string>().find("Life is a journey"), std::string::npos) << r["pandoc"];
    EXPECT_NE(office[i].find("Life is a journey, not a destination."), std::string::npos)
        << "LibreOffice: " << office[i].substr(0, 300);
    // Looks for the element name in the raw XML, since these last paragraphs hold an element and
    // no text run to search for.
    if (!c.kept.empty()) {
      EXPECT_NE(r["document"].get<std::string>().find(c.kept), std::string::npos) << "the cover's last paragraph";
    }
  }
}

}  // namespace
}  // namespace kestrin::word_export
