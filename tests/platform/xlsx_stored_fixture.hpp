/*
 * Builds a workbook with cell contents a plain value cannot express, then reads it back in two
 * ways: as raw cell XML and as freshly computed values. The builder lets openpyxl write an
 * ordinary package and patches it at the zip level, so it must run before either reader. For the
 * raw view, the first sheet's XML is unpacked once and single cells are cut from that string,
 * which lets a test compare a cell before and after a change. For the computed view, LibreOffice
 * converts the file to CSV under a profile written for that run in the caller's folder.
 */
#pragma once
// A small question workbook holding what a cell's value cannot carry, for the tests of cells kept as
// stored: sheet "대기열", rows 1-3 (A-E texts), with
//   B1  a rich shared string (a bold word), K2 a rich inline string (a bold word),
//   F1:G2 numbers, H1 {=SUM(F1:G1*F2:G2)} (an array formula: 32, where an ordinary one gives 4),
//   I1  a picture placed in the cell (value metadata with the richData parts, made by hand),
//   J1:K1 a dynamic array =F1:G1*2 (cm="1", 4 and 6),
// and a table X1:Y3, a validation on E1, a merge Z1:Z2, a hyperlink on C2 and a note on D3.
// Helpers read back one cell's XML as stored and LibreOffice's values after a full recalculation.
#include <filesystem>
#include <fstream>
#include <string>

#include <QRegularExpression>
#include <QString>

#include "office_slot.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx::testing {

// Returns void because ASSERT_EQ may only be used in a void function. A failed assertion leaves
// this function but not the calling test, so a caller that must stop has to check HasFatalFailure
// itself.
inline void make_stored_fixture(const std::filesystem::path& file) {
  // The script saves the workbook to memory with marker texts such as RICHB1, then copies it entry
  // by entry to argv[1], replacing each marked cell with handmade XML. The markers matter: a swap
  // needs an existing <c> element and asserts that it replaced exactly one. The results stored
  // with the formulas follow from F1:G2: H1 is 2*4 + 3*8 = 32, J1 is 2*2 = 4 and K1 is 3*2 = 6.
  // Change the inputs and these must change too.
  static const char* script = R"PY(
import io, re, sys, zipfile, openpyxl
from openpyxl.comments import Comment
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
for r in range(1, 4):
    for c, t in enumerate(["1-0%d" % r, "지문 %d" % r, "문제 %d" % r, "②", "해설 %d" % r]):
        ws.cell(r, c + 1, t)
ws["B1"] = "RICHB1"
ws["F1"], ws["G1"], ws["F2"], ws["G2"] = 2, 3, 4, 8
ws["H1"] = "ARRAYH1"
ws["I1"] = "PICTUREI1"
ws["J1"] = "DYNJ1"
ws["K1"] = "DYNK1"
ws["K2"] = "RICHK2"
ws["X1"], ws["Y1"] = "Key", "Val"
ws["X2"], ws["Y2"], ws["X3"], ws["Y3"] = "a", 10, "b", 20
ws.add_table(Table(displayName="Table1", ref="X1:Y3"))
dv = DataValidation(type="list", formula1='"①,②,③"')
dv.add("E1")
ws.add_data_validation(dv)
ws.merge_cells("Z1:Z2")
ws["C2"].hyperlink = "https://example.com/"
ws["D3"].comment = Comment("메모", "교사")
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(buf)
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360f8cf00000301010018dd8db00000000049454e44ae426082")
for item in src.infolist():
    data = src.read(item)
    name = item.filename
    if name == "xl/worksheets/sheet1.xml":
        s = data.decode("utf-8")
        def swap(ref, new):
            global s
            s, n = re.subn(r'<c r="%s"[^>]*?(/>|>.*?</c>)' % ref, new, s, count=1)
            assert n == 1, ref
        swap("B1", '<c r="B1" t="s"><v>1</v></c>')
        swap("H1", '<c r="H1"><f t="array" ref="H1">SUM(F1:G1*F2:G2)</f><v>32</v></c>')
        swap("I1", '<c r="I1" t="e" vm="1"><v>#VALUE!</v></c>')
        swap("J1", '<c r="J1" cm="1"><f t="array" ref="J1:K1">F1:G1*2</f><v>4</v></c>')
        swap("K1", '<c r="K1"><v>6</v></c>')
        swap("K2", '<c r="K2" t="inlineStr"><is><r><rPr><b/><sz val="11"/></rPr><t>굵은</t></r>'
                   '<r><t xml:space="preserve"> 보통 글</t></r></is></c>')
        data = s.encode("utf-8")
    elif name == "[Content_Types].xml":
        s = data.decode("utf-8")
        s = s.replace("</Types>",
            '<Default Extension="png" ContentType="image/png"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/metadata.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml"/>'
            '<Override PartName="/xl/richData/rdrichvalue.xml" ContentType="application/vnd.ms-excel.rdrichvalue+xml"/>'
            '<Override PartName="/xl/richData/rdrichvaluestructure.xml" ContentType="application/vnd.ms-excel.rdrichvaluestructure+xml"/>'
            '<Override PartName="/xl/richData/rdRichValueTypes.xml" ContentType="application/vnd.ms-excel.rdrichvaluetypes+xml"/>'
            '<Override PartName="/xl/richData/richValueRel.xml" ContentType="application/vnd.ms-excel.richvaluerel+xml"/>'
            '</Types>')
        data = s.encode("utf-8")
    elif name == "xl/_rels/workbook.xml.rels":
        s = data.decode("utf-8")
        s = s.replace("</Relationships>",
            '<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
            '<Relationship Id="rIdMeta" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata" Target="metadata.xml"/>'
            '<Relationship Id="rIdRv" Type="http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue" Target="richData/rdrichvalue.xml"/>'
            '<Relationship Id="rIdRvs" Type="http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure" Target="richData/rdrichvaluestructure.xml"/>'
            '<Relationship Id="rIdRvt" Type="http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueTypes" Target="richData/rdRichValueTypes.xml"/>'
            '<Relationship Id="rIdRvr" Type="http://schemas.microsoft.com/office/2022/10/relationships/richValueRel" Target="richData/richValueRel.xml"/>'
            '</Relationships>')
        data = s.encode("utf-8")
    out.writestr(item, data)
# B1 names the second item: a plain one first, so an index that changes shows.
out.writestr("xl/sharedStrings.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">'
    '<si><t>평범</t></si><si><r><rPr><b/><sz val="11"/></rPr><t>굵은</t></r>'
    '<r><t xml:space="preserve"> 지문 1</t></r></si></sst>')
out.writestr("xl/metadata.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<metadata xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:xda="http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray" '
    'xmlns:xlrd="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata">'
    '<metadataTypes count="2">'
    '<metadataType name="XLDAPR" minSupportedVersion="120000" copy="1" pasteAll="1" pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" clearComments="1" assign="1" coerce="1" cellMeta="1"/>'
    '<metadataType name="XLRICHVALUE" minSupportedVersion="120000" copy="1" pasteAll="1" pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" clearComments="1" assign="1" coerce="1"/>'
    '</metadataTypes>'
    '<futureMetadata name="XLDAPR" count="1"><bk><extLst><ext uri="{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}">'
    '<xda:dynamicArrayProperties fDynamic="1" fCollapsed="0"/></ext></extLst></bk></futureMetadata>'
    '<futureMetadata name="XLRICHVALUE" count="1"><bk><extLst><ext uri="{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}">'
    '<xlrd:rvb i="0"/></ext></extLst></bk></futureMetadata>'
    '<cellMetadata count="1"><bk><rc t="1" v="0"/></bk></cellMetadata>'
    '<valueMetadata count="1"><bk><rc t="2" v="0"/></bk></valueMetadata>'
    '</metadata>')
out.writestr("xl/richData/rdrichvalue.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<rvData xmlns="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata" count="1">'
    '<rv s="0"><v>0</v><v>5</v></rv></rvData>')
out.writestr("xl/richData/rdrichvaluestructure.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<rvStructures xmlns="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata" count="1">'
    '<s t="_localImage"><k n="_rvRel:LocalImageIdentifier" t="i"/><k n="CalcOrigin" t="i"/></s></rvStructures>')
out.writestr("xl/richData/rdRichValueTypes.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<rvTypesInfo xmlns="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata2" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x" '
    'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><global><keyFlags>'
    '<key name="_rvRel:LocalImageIdentifier"><flag name="ExcludeFromCalcComparison" value="1"/></key>'
    '</keyFlags></global></rvTypesInfo>')
out.writestr("xl/richData/richValueRel.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<richValueRels xmlns="http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><rel r:id="rId1"/></richValueRels>')
out.writestr("xl/richData/_rels/richValueRel.xml.rels",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image1.png"/>'
    '</Relationships>')
out.writestr("xl/media/image1.png", png)
out.close()
)PY";
  // The picture in I1 hangs on a chain of indexes that must stay in step: vm="1" is the first
  // valueMetadata block, counted from 1; its t="2" names the second metadata type, XLRICHVALUE,
  // and v="0" that type's first block, counted from 0; i="0" there is the first rich value, whose
  // first field 0 picks the first entry of richValueRel.xml, rId1, and so image1.png. J1's cm="1"
  // goes the same way through cellMetadata to XLDAPR and fDynamic="1".
  auto r = test::run_python(script, {file.string()});
  // A failed swap assertion in the script also ends here as a nonzero exit code. The output
  // archive is opened before the swaps, so an incomplete file may then be left at the path.
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The <c> element of `ref` in the first sheet's XML as the file holds it, without its reference
// (so a cell that moved compares with what it was), characters written as references ("&#9313;")
// as the characters they are; "" when there is none.
inline std::string stored_cell_xml(const std::string& sheet_xml, const std::string& ref) {
  // The quote after the reference keeps A1 from matching A10, and r has to be the first attribute.
  // The lazy attribute group stops before the slash of an empty cell, so that cell ends at its own
  // "/>" instead of running on to the next cell's </c>.
  const QRegularExpression cell(QStringLiteral("<c r=\"%1\"([^>]*?)(/>|>.*?</c>)")
                                    .arg(QRegularExpression::escape(QString::fromStdString(ref))));
  const QRegularExpressionMatch m = cell.match(QString::fromStdString(sheet_xml));
  if (!m.hasMatch()) return {};
  // Group 1 keeps its leading space, so <c r="B1" t="s"><v>1</v></c> becomes <c
  // t="s"><v>1</v></c>.
  const std::string xml = "<c" + m.captured(1).toStdString() + m.captured(2).toStdString();
  std::string out;
  // The header has no increment because a step is either one byte or a whole character reference.
  for (std::size_t i = 0; i < xml.size();) {
    // Stays npos unless a reference starts at i and a semicolon follows, so ordinary text falls
    // through to the plain copy.
    const std::size_t end = xml.compare(i, 2, "&#") == 0 ? xml.find(';', i) : std::string::npos;
    // The npos test must come first: only a found semicolon guarantees that i + 2 is inside the
    // string. Hexadecimal references are copied as written, as are named ones such as &amp;, so
    // two cells compare equal only if both spell these alike.
    if (end == std::string::npos || xml[i + 2] == 'x') {
      out.push_back(xml[i++]);
      continue;
    }
    // Takes the digits between "&#" and the semicolon, 9313 for "&#9313;". stoul throws if there
    // are none.
    const unsigned long cp = std::stoul(xml.substr(i + 2, end - i - 2));
    // From here the code point is written as UTF-8, the encoding of the surrounding bytes, with
    // the length chosen by its size.
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      // Two bytes: 233 gives C3 A9.
      out += {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
      // Three bytes: 9313 is 0x2461 and gives E2 91 A1, the same bytes as a literal ② in column D.
      out += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
    } else {
      // Four bytes, for code points beyond the 16-bit range: 128512 is 0x1F600 and gives F0 9F 98
      // 80.
      out += {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)), char(0x80 | ((cp >> 6) & 0x3F)),
              char(0x80 | (cp & 0x3F))};
    }
    i = end + 1;
  }
  return out;
}
// Gives "" when the package has no such entry or could not be read; in the second case zip_entries
// has already failed the test. Each call unpacks the whole package through Python, so keep the
// result when looking up several cells.
inline std::string sheet1_xml(const std::filesystem::path& file) {
  return zip_entries(file)["xl/worksheets/sheet1.xml"];
}

// LibreOffice's values of the first sheet as CSV after it recalculated every formula on load.
inline std::string recalculated_csv(const std::filesystem::path& file, const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  // A profile of its own keeps the recalculation setting apart from the user's LibreOffice
  // settings.
  const fs::path profile = dir / "lo-profile";
  fs::create_directories(profile / "user");
  // The temporary stream closes at the end of this statement, so the settings are fully on disk
  // before LibreOffice starts. Without this item the CSV could show the results stored in the file
  // instead of computed ones.
  std::ofstream(profile / "user" / "registrymodifications.xcu")
      << R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)";
  const fs::path out = dir / "csv";
  // The profile is passed as a file URL, so dir must be an absolute path. The last field of the
  // filter options picks the sheet, here the first.
  auto r = test::run_office({"--headless", "--norestore", "-env:UserInstallation=file://" + profile.string(),
                             "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,1",
                             "--outdir", out.string(), file.string()},
                            180);
  // EXPECT rather than ASSERT, since this function returns a value; the search for a CSV goes on
  // after a failure.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Searches by extension because LibreOffice adds the sheet's name to the output file when a
  // sheet is picked. The first CSV found is returned and directory order is unspecified, so give
  // each call a dir without earlier output.
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".csv") {
      // Binary mode keeps the line ends as LibreOffice wrote them.
      std::ifstream in(e.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
  // No CSV was produced.
  return {};
}

}  // namespace kestrin::xlsx::testing
