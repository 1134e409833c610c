/*
 * Runs a Python script that reads a whole cover package into memory, edits chosen parts by plain
 * byte replacement and writes the result to a separate output path as a new zip. The C++ side
 * passes only the shape name and the two paths, and turns a failed script into a test failure.
 * Inside the script all edits gather in one dictionary from part name to bytes, and the archive is
 * written after the last shape block has run. Parts from the source keep their order, added parts
 * follow them, and everything is deflated afresh.
 */
#pragma once
// Covers of the shapes teachers' files come in, made from a shipped cover by changing its parts
// (Python): a template or macro document ("template (.dotx)", "macro document (.docm)", "macro
// template (.dotm)", saved under any name), a dangling relationship ("internal hyperlink",
// "missing core properties", "styles outside the package"), a last paragraph of content without
// text ("non-breaking hyphen last", "footnote reference last", "comment reference last"), a copied
// part other parsers read otherwise ("two byte-order marks", "NUL bytes after the root", "UTF-16
// mark over UTF-8"), an "ISO Strict" file and an "empty file".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace kestrin::test {

// The delimiter "py" is needed because the script itself contains a parenthesis followed by a
// quote, as in "template (.dotx)", which would end an undelimited raw string. The source must hold
// an empty paragraph written exactly as <w:p/>, six bytes, hence "at + 6" where the last one is
// replaced; rindex raises if there is none. "internal hyperlink" inserts its paragraph before that
// one and keeps it. Macro shapes pass through two blocks, the content type swap and the added
// parts, while "template (.dotx)" takes only the first. A shape name that matches no block yields
// a plain repacked copy.
inline constexpr const char* kCoverShapeScript = R"py(
import sys, zipfile
shape, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
if shape == "empty file":
    open(out, "wb").close()
    sys.exit(0)
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
with zipfile.ZipFile(src) as z:
    parts = {i.filename: z.read(i.filename) for i in z.infolist()}
def add_rel(part, rel):
    parts[part] = parts[part].replace(b"</Relationships>", rel.encode() + b"</Relationships>")
def add_type(xml):
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(b"</Types>", xml.encode() + b"</Types>")
def last_paragraph(p):
    doc = parts["word/document.xml"]
    at = doc.rindex(b"<w:p/>")
    parts["word/document.xml"] = doc[:at] + p.encode() + doc[at + 6:]
main_types = {"template (.dotx)": "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
              "macro document (.docm)": "application/vnd.ms-word.document.macroEnabled.main+xml",
              "macro template (.dotm)": "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"}
if shape in main_types:
    ct = parts["[Content_Types].xml"]
    assert MAIN.encode() in ct
    parts["[Content_Types].xml"] = ct.replace(MAIN.encode(), main_types[shape].encode())
if shape.startswith("macro"):
    parts["word/vbaProject.bin"] = bytes(range(256)) * 8
    parts["word/vbaData.xml"] = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><wne:vbaSuppData xmlns:wne="http://schemas.microsoft.com/office/word/2006/wordml"><wne:mcds/></wne:vbaSuppData>'
    parts["word/_rels/vbaProject.bin.rels"] = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.microsoft.com/office/2006/relationships/wordVbaData" Target="vbaData.xml"/></Relationships>'
    add_rel("word/_rels/document.xml.rels", '<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/>')
    add_type('<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/><Override PartName="/word/vbaData.xml" ContentType="application/vnd.ms-word.vbaData+xml"/>')
if shape == "internal hyperlink":
    add_rel("word/_rels/document.xml.rels", '<Relationship Id="rIdLink" Type="' + REL + 'hyperlink" Target="#_THIS_WEEK_IN"/>')
    doc = parts["word/document.xml"]
    at = doc.rindex(b"<w:p/>")
    parts["word/document.xml"] = doc[:at] + '<w:p><w:hyperlink r:id="rIdLink"><w:r><w:t>이번 주</w:t></w:r></w:hyperlink></w:p>'.encode() + doc[at:]
if shape == "missing core properties":
    del parts["docProps/core.xml"]
if shape == "styles outside the package":
    rels = parts["word/_rels/document.xml.rels"]
    assert b'Target="styles.xml"' in rels
    parts["word/_rels/document.xml.rels"] = rels.replace(b'Target="styles.xml"', b'Target="../../../tmp/kestrin-styles.xml"')
if shape == "non-breaking hyphen last":
    last_paragraph("<w:p><w:r><w:noBreakHyphen/></w:r></w:p>")
if shape == "footnote reference last":
    last_paragraph('<w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="1"/></w:r></w:p>')
    parts["word/footnotes.xml"] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:footnotes xmlns:w="' + W + '">'
        '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>'
        '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>'
        '<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> 출처: 교과서</w:t></w:r></w:p></w:footnote></w:footnotes>').encode()
    add_rel("word/_rels/document.xml.rels", '<Relationship Id="rIdFoot" Type="' + REL + 'footnotes" Target="footnotes.xml"/>')
    add_type('<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>')
if shape == "comment reference last":
    last_paragraph('<w:p><w:r><w:commentReference w:id="0"/></w:r></w:p>')
    parts["word/comments.xml"] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:comments xmlns:w="' + W + '">'
        '<w:comment w:id="0" w:author="교사"><w:p><w:r><w:t>메모</w:t></w:r></w:p></w:comment></w:comments>').encode()
    add_rel("word/_rels/document.xml.rels", '<Relationship Id="rIdNote" Type="' + REL + 'comments" Target="comments.xml"/>')
    add_type('<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>')
settings = parts["word/settings.xml"]
assert not settings.startswith(b"\xef\xbb\xbf")
if shape == "two byte-order marks":
    parts["word/settings.xml"] = b"\xef\xbb\xbf\xef\xbb\xbf" + settings
if shape == "NUL bytes after the root":
    parts["word/settings.xml"] = settings + b"\0" * 16
if shape == "UTF-16 mark over UTF-8":
    parts["word/settings.xml"] = b"\xff\xfe" + settings
if shape == "ISO Strict":
    parts["_rels/.rels"] = parts["_rels/.rels"].replace(
        REL.encode() + b"officeDocument", b"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")
    assert b"purl.oclc.org" in parts["_rels/.rels"]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in parts.items():
        z.writestr(name, data)
)py";

// Writes the cover named by shape to out. It returns void because a fatal gtest assertion needs
// that, and such an assertion leaves only this function: the caller runs on unless it checks for a
// fatal failure itself. Apart from "empty file", which exits before the source is opened, each
// shape needs a source with a word/settings.xml that has no byte-order mark.
inline void make_cover_shape(const std::filesystem::path& source, const std::string& shape,
                             const std::filesystem::path& out) {
  // The order of the arguments is the script's contract: sys.argv[1] is the shape, [2] the source
  // and [3] the output. Swapping the two paths would open the output for reading and overwrite the
  // shipped cover.
  const CommandResult made = run_python(kCoverShapeScript, {shape, source.string(), out.string()});
  // The script's own asserts, a missing part (KeyError) and a missing <w:p/> (ValueError) all end
  // Python with a non-zero code, so a shipped cover that no longer fits a shape shows up here with
  // its traceback, not as a puzzling merge result.
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

}  // namespace kestrin::test
