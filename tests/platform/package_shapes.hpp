#pragma once
// Real packages of the shapes writers leave, made here: a question workbook by openpyxl ("대기열"
// P-1..P-3, then "시험" with questions) or a Word cover by python-docx, whose zip is then written
// or patched byte by byte into one shape:
//
// Good (every reader that goes by the directory reads them as the plain package):
// - "data descriptors": streamed, as a writer that cannot seek back writes: each entry is
//   followed by a data descriptor, its local header holding 0 for CRC and sizes;
// - "data descriptors, sizes in local headers": the same, with the sizes also in the local
//   headers (the CRC still 0 there);
// - "local times": every local header holds another time than the directory.
// Read two ways (a reader walking the local headers reads another thing than one going by the
// directory), each in the entry `target` (the later sheet, or word/styles.xml):
// - "local name": its local header names another entry;
// - "local method": its local header says stored, the directory deflated;
// - "local CRC": its local header holds another CRC (no descriptor);
// - "local size": its local header holds another compressed size (no descriptor);
// - "descriptor CRC": streamed, and its descriptor holds another CRC than the directory.
// Damaged or no question workbook:
// - "bad CRC": the later sheet's CRC (in both headers) is not that of its content;
// - "content types DOCTYPE": [Content_Types].xml holds a DOCTYPE;
// - "macro sheet first", "dialog sheet first": an old macro sheet (xl/macrosheets/) or a dialog
//   sheet stands before the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/test_support.hpp"

namespace kestrin::test {

inline constexpr const char* kPackageShapesScript = R"py(
import io, struct, sys, zipfile
kind, shape, path = sys.argv[1], sys.argv[2], sys.argv[3]
base = path + ".base"
if kind == "xlsx":
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "대기열"
    t = wb.create_sheet("시험")
    for i in range(1, 4):
        ws.append([f"P-{i}", f"지문 {i}"])
        t.append([f"P-{i}", f"지문 {i}", f"문제 {i}"])
    wb.save(base)
    target = "xl/worksheets/sheet2.xml"
else:
    import docx
    d = docx.Document()
    d.add_paragraph("표지 제목")
    d.add_paragraph("")
    d.save(base)
    target = "word/styles.xml"

with zipfile.ZipFile(base) as z:
    parts = [(i, z.read(i.filename)) for i in z.infolist()]

if shape == "content types DOCTYPE":
    def with_doctype(d):
        return d.replace(b"?>", b"?><!DOCTYPE Types>", 1) if d.startswith(b"<?xml") else b"<!DOCTYPE Types>" + d
    parts = [(i, with_doctype(d) if i.filename == "[Content_Types].xml" else d) for i, d in parts]
if shape in ("macro sheet first", "dialog sheet first"):
    macro = shape == "macro sheet first"
    folder, root, rel, ct = (("macrosheets", "xm:macrosheet", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "application/vnd.ms-excel.macrosheet+xml") if macro else
        ("dialogsheets", "dialogsheet", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/dialogsheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml"))
    extra = zipfile.ZipInfo(f"xl/{folder}/sheet1.xml", (2020, 1, 1, 0, 0, 0))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"' + (' xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"' if macro else '')
    body = f'<?xml version="1.0" encoding="UTF-8"?><{root} {ns}><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>=ALERT("x")</t></is></c></row></sheetData></{root}>'
    out = []
    for i, d in parts:
        if i.filename == "[Content_Types].xml":
            d = d.replace(b"</Types>", f'<Override PartName="/xl/{folder}/sheet1.xml" ContentType="{ct}"/></Types>'.encode())
        if i.filename == "xl/_rels/workbook.xml.rels":
            d = d.replace(b"</Relationships>", f'<Relationship Id="rIdM" Type="{rel}" Target="{folder}/sheet1.xml"/></Relationships>'.encode())
        if i.filename == "xl/workbook.xml":
            d = d.replace(b"<sheets>", b'<sheets><sheet name="Macro1" sheetId="9" r:id="rIdM"/>' if macro else b'<sheets><sheet name="Dialog1" sheetId="9" r:id="rIdM"/>', 1)
            assert b"rIdM" in d
        out.append((i, d))
    out.append((extra, body.encode()))
    parts = out

class Stream(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, b): return self.f.write(b)

streamed = shape in ("data descriptors", "data descriptors, sizes in local headers", "descriptor CRC")
with open(path, "wb") as f:
    with zipfile.ZipFile(Stream(f) if streamed else f, "w", zipfile.ZIP_DEFLATED) as z:
        for i, d in parts:
            info = zipfile.ZipInfo(i.filename, i.date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, d)

data = bytearray(open(path, "rb").read())
with zipfile.ZipFile(path) as z:
    infos = z.infolist()
def local(info):
    at = info.header_offset
    n, e = struct.unpack_from("<HH", data, at + 26)
    return at, n, e
for info in infos:
    at, n, e = local(info)
    if shape == "data descriptors, sizes in local headers":
        assert struct.unpack_from("<H", data, at + 6)[0] & 8
        struct.pack_into("<II", data, at + 18, info.compress_size, info.file_size)
    if shape == "local times":
        struct.pack_into("<HH", data, at + 10, 0x6000, ((2019 - 1980) << 9) | (7 << 5) | 3)
    if info.filename != target:
        continue
    if shape == "local name":
        data[at + 30 + n - 5] ^= 0x01
    if shape == "local method":
        struct.pack_into("<H", data, at + 8, 0)
    if shape == "local CRC":
        struct.pack_into("<I", data, at + 14, info.CRC ^ 0x5A5A5A5A)
    if shape == "local size":
        struct.pack_into("<I", data, at + 18, info.compress_size + 7)
    if shape == "descriptor CRC":
        d = at + 30 + n + e + info.compress_size
        if data[d:d + 4] == b"PK\x07\x08":
            d += 4
        struct.pack_into("<I", data, d, info.CRC ^ 1)
    if shape == "bad CRC":
        struct.pack_into("<I", data, at + 14, info.CRC ^ 1)
        c = data.find(b"PK\x01\x02")
        while struct.unpack_from("<I", data, c + 42)[0] != at:
            c = data.find(b"PK\x01\x02", c + 4)
        struct.pack_into("<I", data, c + 16, info.CRC ^ 1)
open(path, "wb").write(bytes(data))
)py";

// Makes `file` as a package of `kind` ("xlsx" or "docx") in `shape` (above).
inline void make_package_shape(const std::filesystem::path& file, const std::string& kind, const std::string& shape) {
  const CommandResult made = run_python(kPackageShapesScript, {kind, shape, file.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

// Whether a message shown to the teacher holds words of a library in English: two English words
// in a row ("Zip archive inconsistent", "CRC error", "File already exists").
inline bool holds_library_english(const std::string& message) {
  static const std::regex two_words("[A-Za-z]{2,} [A-Za-z]{2,}");
  return std::regex_search(message, two_words);
}

}  // namespace kestrin::test
