#pragma once
// Workbooks whose rows or sheets can be read more than one way, as some writers leave them:
// a question workbook ("대기열" P-1..P-3, then "유형_Normal" P-1..P-3 with questions) made by
// openpyxl, then one thing in its XML changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.hpp"

namespace kestrin::xlsx::testing {

// How "유형_Normal" (sheet2.xml) or the sheet list is changed:
// - "row twice": a second <row r="2"> at the end of the sheet data, holding F2 "둘째 2행";
// - "row twice, prefixed": every element of the sheet with a prefix ("x:row"), and a row without a
//   number after row 1, which readers count as row 2, before row 2 itself;
// - "rows out of order": row 3 stands before row 2 (every row number once);
// - "one relationship": both sheets name the relationship of sheet1.xml;
// - "one part": the second sheet's relationship targets sheet1.xml too.
inline void make_two_ways_book(const std::filesystem::path& file, const std::string& kind) {
  static const char* script = R"py(
import re, sys, zipfile, openpyxl
path, kind = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
t = wb.create_sheet("유형_Normal")
for i in range(1, 4):
    ws.append([f"P-{i}", f"지문 {i}"])
    t.append([f"P-{i}", f"지문 {i}", f"문제 {i}"])
plain = path + ".plain.xlsx"
wb.save(plain)
with zipfile.ZipFile(plain) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for item in src.infolist():
        data = src.read(item.filename).decode()
        if item.filename == "xl/worksheets/sheet2.xml":
            rows = re.findall(r'<row r="\d+">.*?</row>', data)
            assert len(rows) == 3
            if kind == "row twice":
                data = data.replace("</sheetData>", '<row r="2"><c r="F2" t="inlineStr"><is><t>둘째 2행</t></is></c></row></sheetData>')
            elif kind == "row twice, prefixed":
                data = re.sub(r"<(/?)(?=[A-Za-z])", r"<\1x:", data).replace(
                    '<x:worksheet xmlns=', '<x:worksheet xmlns:x=', 1)
                data = data.replace('</x:row><x:row r="2">', '</x:row><x:row><x:c r="F2" t="inlineStr"><x:is><x:t>둘째 2행</x:t></x:is></x:c></x:row><x:row r="2">', 1)
            elif kind == "rows out of order":
                data = data.replace(rows[1] + rows[2], rows[2] + rows[1])
        if item.filename == "xl/workbook.xml" and kind == "one relationship":
            data = data.replace('r:id="rId2"', 'r:id="rId1"')
        if item.filename == "xl/_rels/workbook.xml.rels" and kind == "one part":
            data = data.replace('Target="/xl/worksheets/sheet2.xml"', 'Target="/xl/worksheets/sheet1.xml"')
        out.writestr(item, data)
)py";
  const test::CommandResult made = test::run_python(script, {file.string(), kind});
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

}  // namespace kestrin::xlsx::testing
