"""Builds a question workbook whose sheet 빈칸추론_Normal holds one of every feature that names rows.

Run with Debian's /usr/bin/python3: row_features_book.py OUT.xlsx [sheet-only] [sortable [merged]]

Sheets: 대기열 (one passage), 빈칸추론_Normal (rows 1-12: P-1..P-12 in A, a passage in B, r*10 in
H), Other (formulas into 빈칸추론_Normal). On 빈칸추론_Normal:
  table Table1 X1:Y7 (header Name/Val, with its autofilter), validations on B3 and B5:B9, a
  conditional format on C2:C8 with the formula $H2>30, a merge Z2:Z4, a hyperlink on A4, a note
  on A5, the print area A1:E12, formulas in F1:G3 and F12:G12 (cells, ranges, absolute rows,
  whole rows, a range to row 1048576, a whole column), a single-cell array {=SUM(H1:H6*2)} in J12,
  a two-cell array {=H10:H11*2} over K10:K11, a picture over rows 9-11 and a small one inside
  row 3 (both moving with their first cell), a picture over rows 5-6 that stays where it is
  (editAs="absolute"), a chart over H1:H5 with its categories in A1:A5 and its title in B1; the
  defined name Passages over A1:A12; in the extension lists a validation on A6 and a conditional
  format on C4:C5 ($H4>30). Beside it a chart on Other (series name in H2, values
  H3:H8) and a chart sheet "Chart" (H6:H12 by A6:A12), both over 빈칸추론_Normal.
Rows of their own look: row 1 is 30 points high and row 6 45, row 8 is hidden and rows 10-11 are
an outline group of level 1.
Formulas hold no stored result; LibreOffice computes them when it opens the file.
With sortable, K10:K11 hold values and no array (an array over two rows refuses every reorder
of them) and no merge (a merge over several rows refuses every sort of them), so the whole
sheet can be sorted; with merged too, the merge stays (for moves, which carry it).
With sheet-only, nothing outside 빈칸추론_Normal names its rows: no sheet Other, no defined name
Passages, no print area and no chart outside it (a row change that such a formula follows empties the sheet's undo
states, so undo of its row changes is checked on this form).
"""
import io
import re
import struct
import sys
import zipfile
import zlib

import openpyxl
from openpyxl.chart import BarChart, LineChart, Reference, Series
from openpyxl.chart.data_source import StrRef
from openpyxl.chart.text import Text
from openpyxl.chart.title import Title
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
# A merge over several rows refuses every sort of its rows (a sorted row's value would hide in it).
if not SORTABLE or "merged" in sys.argv[2:]:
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

# openpyxl writes pictures only through Pillow: the sheet's drawing part, made for its chart, is
# written again below with the pictures beside the chart.
chart = BarChart()
chart.series.append(Series(Reference(ws, min_col=8, min_row=1, max_row=5)))
chart.set_categories(Reference(ws, min_col=1, min_row=1, max_row=5))
chart.title = Title(tx=Text(strRef=StrRef("'%s'!$B$1" % SHEET)))
ws.add_chart(chart, "AB2")
if not SHEET_ONLY:
    line = LineChart()
    line.add_data(Reference(ws, min_col=8, min_row=2, max_row=8), titles_from_data=True)
    other.add_chart(line, "C2")
    bars = BarChart()
    bars.add_data(Reference(ws, min_col=8, min_row=6, max_row=12))
    bars.set_categories(Reference(ws, min_col=1, min_row=6, max_row=12))
    wb.create_chartsheet("Chart").add_chart(bars)
buf = io.BytesIO()
wb.save(buf)


def png(width, height):
    raw = b"".join(b"\x00" + b"\xd0\x70\x20" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def picture(number, name, from_row, from_off, to_row, to_off, from_col, to_col, edit_as="oneCell"):
    def at(tag, col, row, off):
        return ("<xdr:%s><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>"
                "<xdr:rowOff>%d</xdr:rowOff></xdr:%s>" % (tag, col, row, off, tag))

    return ('<xdr:twoCellAnchor editAs="%s">' % edit_as + at("from", from_col, from_row, from_off) +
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
           picture(5, "Picture fixed", 4, 0, 5, 100000, 19, 20, "absolute") +  # rows 5-6
           '<xdr:oneCellAnchor><xdr:from><xdr:col>27</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>'
           '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="3600000" cy="1800000"/><xdr:graphicFrame macro="">'
           '<xdr:nvGraphicFramePr><xdr:cNvPr id="4" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>'
           '<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
           '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
           '<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rIdChart"/>'
           '</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor>'
           '</xdr:wsDr>')

# What openpyxl cannot write: a validation and a conditional format of the extension lists (as a
# spreadsheet program writes those naming other sheets or with newer rules), on A6 and C4:C5.
EXTENSIONS = (
    '<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" '
    'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
    '<x14:dataValidations count="1" xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">'
    '<x14:dataValidation type="list" allowBlank="1"><x14:formula1><xm:f>"e,f"</xm:f></x14:formula1>'
    '<xm:sqref>A6</xm:sqref></x14:dataValidation></x14:dataValidations></ext>'
    '<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" '
    'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
    '<x14:conditionalFormattings><x14:conditionalFormatting '
    'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">'
    '<x14:cfRule type="expression" priority="9" id="{00000000-0000-0000-0000-000000000001}"><xm:f>$H4&gt;30</xm:f>'
    '<x14:dxf><font><b/></font></x14:dxf></x14:cfRule><xm:sqref>C4:C5</xm:sqref></x14:conditionalFormatting>'
    '</x14:conditionalFormattings></ext></extLst>')

src = zipfile.ZipFile(buf)
# The sheet's drawing is the one whose sheet is 빈칸추론_Normal (sheet2): its chart as openpyxl named it.
sheet_rels = src.read("xl/worksheets/_rels/sheet2.xml.rels").decode()
own_drawing = re.search(r'Target="/?(xl/drawings/drawing\d+\.xml)"', sheet_rels).group(1)
own_drawing_rels = own_drawing.replace("drawings/", "drawings/_rels/") + ".rels"
own_chart = re.search(r'Target="([^"]*charts/chart\d+\.xml)"', src.read(own_drawing_rels).decode()).group(1)
drawing_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rIdImg" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" '
                'Target="../media/image1.png"/>'
                '<Relationship Id="rIdChart" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart" '
                'Target="%s"/></Relationships>' % own_chart)

out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item)
    if item.filename == own_drawing:
        data = drawing.encode()
    elif item.filename == own_drawing_rels:
        data = drawing_rels.encode()
    elif item.filename == "[Content_Types].xml":
        text = data.decode()
        text = text.replace("<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1)
        data = text.encode()
    elif item.filename == "xl/worksheets/sheet2.xml":
        data = data.decode().replace("</worksheet>", EXTENSIONS + "</worksheet>").encode()
    out.writestr(item, data)
out.writestr("xl/media/image1.png", png(8, 4))
out.close()
