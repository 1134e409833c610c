"""A question sheet whose rows are held from everywhere a row range can be held.

usage: undo_holders_book.py OUT.xlsx SHEET [sortable]

The first sheet SHEET (대기열, or Sheet1 for a workbook the open renames) holds P-1..P-8 in A,
a passage in B and r*10 in C of rows 1-8, and
  E2:E3   the array {=C2:C3*2} (40, 60),
  F1, F3  the one-cell arrays {=SUM(C1:C4*1)} (100) and {=SUM(C3:C4*2)} (140),
  G6      a dynamic-array cell =SUM(C1:C3) (cm="1", with the workbook's xl/metadata.xml),
  D2      =SHEET!C2, a formula naming its own sheet,
  D5:E5   styled empty cells (a yellow fill) of row 5, which also holds H5 styled and empty,
  J7:J8   a merge of two rows ("머리글" in J7),
  N10     an input cell (5), P10 =N10*2, O11:O13 1, 2, 3 and the what-if data table P11:P13
          (<f t="dataTable" ref="P11:P13" r1="N10">, 2, 4, 6),
  L10:M13 a pivot table's place, whose cache's source is A1:C5,
and a bar chart over $C$1:$C$4. With sortable, A7 and A8 hold P-8 and P-7 (an ascending sort
swaps the merge's rows) and E2:E3 hold numbers, not the array over two rows (which refuses every
sort of its rows).
"""
import io
import re
import sys
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import PatternFill

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."

out, name = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = name
for r in range(1, 9):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 2, "지문 %d" % r)
    ws.cell(r, 3, r * 10)
sortable = sys.argv[3:] == ["sortable"]
if sortable:
    ws["A7"], ws["A8"] = "P-8", "P-7"
marks = {"E2": "ARRAYE2", "E3": "ARRAYE3", "F1": "ARRAYF1", "F3": "ARRAYF3", "G6": "DYNG6", "P11": "TABLEP11"}
if sortable:
    del marks["E2"], marks["E3"]
    ws["E2"], ws["E3"] = 40, 60
for cell, mark in marks.items():
    ws[cell] = mark
ws["D2"] = "=%s!C2" % name
yellow = PatternFill("solid", fgColor="FFFF00")
for cell in ("D5", "E5", "H5"):
    ws[cell].fill = yellow
ws["J7"] = "머리글"
ws.merge_cells("J7:J8")
ws["N10"], ws["P10"] = 5, "=N10*2"
for r, v in ((11, 1), (12, 2), (13, 3)):
    ws.cell(r, 15, v)
ws["P12"], ws["P13"] = 4, 6
ws["L10"], ws["M10"], ws["L11"], ws["M11"] = "Row Labels", "Sum", "P-2", 20
ws["L12"], ws["M12"], ws["L13"], ws["M13"] = "P-3", 30, "Total", 50
chart = BarChart()
chart.add_data(Reference(ws, min_col=3, min_row=1, max_row=4))
ws.add_chart(chart, "R2")
buf = io.BytesIO()
wb.save(buf)

cells = {
    "E2": '<c r="E2"><f t="array" ref="E2:E3">C2:C3*2</f><v>40</v></c>',
    "E3": '<c r="E3"><v>60</v></c>',
    "F1": '<c r="F1"><f t="array" ref="F1">SUM(C1:C4*1)</f><v>100</v></c>',
    "F3": '<c r="F3"><f t="array" ref="F3">SUM(C3:C4*2)</f><v>140</v></c>',
    "G6": '<c r="G6" cm="1"><f t="array" ref="G6">SUM(C1:C3)</f><v>60</v></c>',
    "P11": '<c r="P11"><f t="dataTable" ref="P11:P13" dt2D="0" dtr="0" r1="N10"/><v>2</v></c>',
}
metadata = (
    '<metadata xmlns="%s" xmlns:xda="http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray">'
    '<metadataTypes count="1"><metadataType name="XLDAPR" minSupportedVersion="120000" copy="1" pasteAll="1" '
    'pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" clearComments="1" assign="1" '
    'coerce="1" cellMeta="1"/></metadataTypes><futureMetadata name="XLDAPR" count="1"><bk><extLst>'
    '<ext uri="{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}"><xda:dynamicArrayProperties fDynamic="1" fCollapsed="0"/>'
    "</ext></extLst></bk></futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata>"
    "</metadata>" % MAIN
)
cache = (
    '<pivotCacheDefinition xmlns="%s" xmlns:r="%s" refreshOnLoad="1" recordCount="0">'
    '<cacheSource type="worksheet"><worksheetSource ref="A1:C5" sheet="%s"/></cacheSource>'
    '<cacheFields count="3"><cacheField name="P-1" numFmtId="0"><sharedItems/></cacheField>'
    '<cacheField name="지문 1" numFmtId="0"><sharedItems/></cacheField>'
    '<cacheField name="10" numFmtId="0"><sharedItems containsSemiMixedTypes="0" containsString="0" '
    'containsNumber="1" containsInteger="1" minValue="20" maxValue="40"/></cacheField></cacheFields>'
    "</pivotCacheDefinition>" % (MAIN, REL, name)
)
pivot = (
    '<pivotTableDefinition xmlns="%s" name="피벗1" cacheId="7" dataCaption="값" applyNumberFormats="0" '
    'applyBorderFormats="0" applyFontFormats="0" applyPatternFormats="0" applyAlignmentFormats="0" '
    'applyWidthHeightFormats="1"><location ref="L10:M13" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/>'
    '<pivotFields count="3"><pivotField axis="axisRow" showAll="0"><items count="1"><item t="default"/></items>'
    '</pivotField><pivotField showAll="0"/><pivotField dataField="1" showAll="0"/></pivotFields>'
    '<rowFields count="1"><field x="0"/></rowFields><dataFields count="1">'
    '<dataField name="Sum" fld="2" baseField="0" baseItem="0"/></dataFields></pivotTableDefinition>' % MAIN
)
src = zipfile.ZipFile(buf)
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item).decode() if not item.filename.endswith((".png", ".jpeg")) else src.read(item)
    if item.filename == "xl/worksheets/sheet1.xml":
        for cell, xml in cells.items():
            if sortable and cell in ("E2", "E3"):
                continue
            data, n = re.subn(r'<c r="%s"[^>]*?(/>|>.*?</c>)' % cell, xml, data, count=1)
            assert n == 1, cell
    elif item.filename == "xl/worksheets/_rels/sheet1.xml.rels":
        data = data.replace(
            "</Relationships>",
            '<Relationship Id="rIdPivot" Type="%s/pivotTable" Target="../pivotTables/pivotTable1.xml"/>'
            "</Relationships>" % REL,
        )
    elif item.filename == "xl/workbook.xml":
        data = data.replace(
            "</workbook>", '<pivotCaches xmlns:r="%s"><pivotCache cacheId="7" r:id="rIdCache"/></pivotCaches>'
            "</workbook>" % REL)
    elif item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace(
            "</Relationships>",
            '<Relationship Id="rIdCache" Type="%s/pivotCacheDefinition" '
            'Target="pivotCache/pivotCacheDefinition1.xml"/>'
            '<Relationship Id="rIdMeta" Type="%s/sheetMetadata" Target="metadata.xml"/></Relationships>' % (REL, REL),
        )
    elif item.filename == "[Content_Types].xml":
        data = data.replace(
            "</Types>",
            '<Override PartName="/xl/pivotCache/pivotCacheDefinition1.xml" ContentType="%spivotCacheDefinition+xml"/>'
            '<Override PartName="/xl/pivotTables/pivotTable1.xml" ContentType="%spivotTable+xml"/>'
            '<Override PartName="/xl/metadata.xml" ContentType="%ssheetMetadata+xml"/></Types>' % (CT, CT, CT),
        )
    z.writestr(item, data)
z.writestr("xl/pivotCache/pivotCacheDefinition1.xml", cache)
z.writestr("xl/pivotTables/pivotTable1.xml", pivot)
z.writestr(
    "xl/pivotTables/_rels/pivotTable1.xml.rels",
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="%s/pivotCacheDefinition" Target="../pivotCache/pivotCacheDefinition1.xml"/>'
    "</Relationships>" % REL,
)
z.writestr("xl/metadata.xml", metadata)
z.close()
