"""Builds a question workbook whose sheet 빈칸추론_Normal holds one of every feature that names rows.

Run with Debian's /usr/bin/python3: row_features_book.py OUT.xlsx [sheet-only] [sortable]

Sheets: 대기열 (one passage), 빈칸추론_Normal (rows 1-12: P-1..P-12 in A, a passage in B, r*10 in
H), Other (formulas into 빈칸추론_Normal). On 빈칸추론_Normal:
  table Table1 X1:Y7 (header Name/Val, with its autofilter), validations on B3 and B5:B9, a
  conditional format on C2:C8 with the formula $H2>30, a merge Z2:Z4, a hyperlink on A4, a note
  on A5, the print area A1:E12, formulas in F1:G3 and F12:G12 (cells, ranges, absolute rows,
  whole rows, a range to row 1048576, a whole column), a single-cell array {=SUM(H1:H6*2)} in J12,
  a two-cell array {=H10:H11*2} over K10:K11, a picture over rows 9-11 and a small one inside
  row 3; the defined name Passages over A1:A12.
Rows of their own look: row 1 is 30 points high and row 6 45, row 8 is hidden and rows 10-11 are
an outline group of level 1.
Formulas hold no stored result; LibreOffice computes them when it opens the file.
With sortable, K10:K11 hold values and no array (an array over two rows refuses every reorder
of them), so the whole sheet can be sorted.
With sheet-only, nothing outside 빈칸추론_Normal names its rows: no sheet Other, no defined name
Passages and no print area (a row change that such a formula follows empties the sheet's undo
states, so undo of its row changes is checked on this form).
"""
import io
import re
import struct
import sys
import zipfile
import zlib

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table

SHEET = "빈칸추론_Normal"
SHEET_ONLY = "sheet-only" in sys.argv[2:]
SORTABLE = "sortable" in sys.argv[2:]

wb = openpyxl.Workbook()
queue = wb.active
queue.title = "대기열"
queue.append(["P-1", "queue passage"])
ws = wb.create_sheet(SHEET)
for r in range(1, 13):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 2, "passage %d" % r)
    ws.cell(r, 8, r * 10)
ws["X1"], ws["Y1"] = "Name", "Val"
for r in range(2, 8):
    ws.cell(r, 24, "n%d" % r)
    ws.cell(r, 25, (r - 1) * 10)
ws.add_table(Table(displayName="Table1", ref="X1:Y7"))
for ref, choices in (("B3", '"a,b"'), ("B5:B9", '"c,d"')):
    dv = DataValidation(type="list", formula1=choices)
    dv.add(ref)
    ws.add_data_validation(dv)
ws.conditional_formatting.add("C2:C8", FormulaRule(formula=["$H2>30"], fill=PatternFill("solid", fgColor="FF0000")))
ws.merge_cells("Z2:Z4")
ws["A4"].hyperlink = "https://example.com/p4"
ws["A5"].comment = Comment("note of P-5", "t")
if not SHEET_ONLY:
    ws.print_area = "A1:E12"
ws["F1"] = "=SUM(H2:H6)"
ws["F2"] = "=H5*2"
ws["F3"] = "=$H$9+H10"
ws["G1"] = "=SUM(H3:H1048576)"
ws["G2"] = "=SUM(9:10)"
ws["G3"] = "=COUNTA(A:A)"
ws["F12"] = "=SUM(H1:H11)"
ws["G12"] = "=H4-H8"
ws["J12"] = "=SUM(H1:H6*2)"
ws.formula_attributes["J12"] = {"t": "array", "ref": "J12"}
if SORTABLE:
    ws["K10"], ws["K11"] = 200, 220
else:
    ws["K10"], ws["K11"] = "=H10:H11*2", 220
    ws.formula_attributes["K10"] = {"t": "array", "ref": "K10:K11"}
ws.row_dimensions[1].height = 30
ws.row_dimensions[6].height = 45
ws.row_dimensions[8].hidden = True
for r in (10, 11):
    ws.row_dimensions[r].outlineLevel = 1
if not SHEET_ONLY:
    other = wb.create_sheet("Other")
    other["A1"] = "=SUM('%s'!H3:H8)" % SHEET
    other["A2"] = "='%s'!H6" % SHEET
    other["A3"] = "='%s'!H3" % SHEET
    other["A4"] = "=SUM('%s'!5:6)" % SHEET
    other["A5"] = "=SUM('%s'!H2:H1048576)" % SHEET
    wb.defined_names.append(DefinedName("Passages", attr_text="'%s'!$A$1:$A$12" % SHEET))

# openpyxl writes pictures only through Pillow; a chart gives the sheet its drawing part, whose
# chart is then replaced by two pictures.
chart = BarChart()
chart.add_data(Reference(ws, min_col=8, min_row=1, max_row=3))
ws.add_chart(chart, "N9")
buf = io.BytesIO()
wb.save(buf)


def png(width, height):
    raw = b"".join(b"\x00" + b"\xd0\x70\x20" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def picture(number, name, from_row, from_off, to_row, to_off, from_col, to_col):
    def at(tag, col, row, off):
        return ("<xdr:%s><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>"
                "<xdr:rowOff>%d</xdr:rowOff></xdr:%s>" % (tag, col, row, off, tag))

    return ('<xdr:twoCellAnchor editAs="oneCell">' + at("from", from_col, from_row, from_off) +
            at("to", to_col, to_row, to_off) +
            '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="%d" name="%s"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/>'
            '</xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rIdImg"/><a:stretch><a:fillRect/>'
            '</a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>'
            '</xdr:pic><xdr:clientData/></xdr:twoCellAnchor>' % (number, name))


drawing = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
           'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
           picture(2, "Picture below", 8, 0, 10, 0, 13, 15) +  # rows 9-11 (0-based 8-10)
           picture(3, "Picture in row 3", 2, 20000, 2, 120000, 16, 17) +  # inside row 3
           '</xdr:wsDr>')
drawing_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rIdImg" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" '
                'Target="../media/image1.png"/></Relationships>')

src = zipfile.ZipFile(buf)
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    if item.filename.startswith("xl/charts/"):
        continue
    data = src.read(item)
    if item.filename == "xl/drawings/drawing1.xml":
        data = drawing.encode()
    elif item.filename == "xl/drawings/_rels/drawing1.xml.rels":
        data = drawing_rels.encode()
    elif item.filename == "[Content_Types].xml":
        text = re.sub(r'<Override PartName="/xl/charts/[^"]*"[^>]*/>', "", data.decode())
        text = text.replace("<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1)
        data = text.encode()
    out.writestr(item, data)
out.writestr("xl/media/image1.png", png(8, 4))
out.close()
