"""Builds a workbook whose sheet S holds conditional formats with formulas of relative and absolute
rows, each with a twin validation (type custom) of the same range and formula, for comparing what a
row change makes of rule formulas.

Run with Debian's /usr/bin/python3: rule_formulas_book.py OUT.xlsx [extensions]

S: P-1..P-12 in A, r*10 in H. The rules (range, formula) are RULES below; the twin of each is a
validation on the same range in a column 14 further right (A1:A2 -> O1:O2), so no two rules share
a range. With extensions, each format and each validation is also in the sheet's extension lists
(as a spreadsheet program writes newer rules, which openpyxl cannot write), on the same range with
the same formula.
"""
import io
import sys
import zipfile

import openpyxl
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.cell_range import CellRange
from openpyxl.worksheet.datavalidation import DataValidation

RULES = [
    ("A1:A2", "B5>45"),           # a row below the range
    ("B6:B9", "$D1"),             # a row above the range
    ("C4:C6", "$H1>20"),
    ("D2:D8", "H3<>H$2"),         # relative and absolute rows
    ("E5:E9", "SUM(H1:H3)>0"),    # a range above
    ("F3:F5", "H2>0"),
    ("G6:G7 G2:G3", "H2>0"),      # two ranges, the top one second
    ("I3:I9", "$H3>30"),          # its own row
    ("J4:J6", "COUNTIF($H$1:$H4,H4)<3"),
    ("K5", "$H5>30"),             # one row
]

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for r in range(1, 13):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 8, r * 10)
twins = []
for ref, formula in RULES:
    ws.conditional_formatting.add(ref, FormulaRule(formula=[formula], fill=PatternFill("solid", fgColor="FF0000")))
    twin = []
    for part in ref.split():
        cr = CellRange(part)
        first = "%s%d" % (get_column_letter(cr.min_col + 14), cr.min_row)
        last = "%s%d" % (get_column_letter(cr.max_col + 14), cr.max_row)
        twin.append(first if first == last else first + ":" + last)
    dv = DataValidation(type="custom", formula1=formula)
    for part in twin:
        dv.add(part)
    ws.add_data_validation(dv)
    twins.append(" ".join(twin))
if "extensions" not in sys.argv[2:]:
    wb.save(sys.argv[1])
    sys.exit(0)

X14 = 'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"'
XM = 'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"'
def text(f):
    return f.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
validations = "".join('<x14:dataValidation type="custom" allowBlank="1"><x14:formula1><xm:f>%s</xm:f></x14:formula1>'
                      '<xm:sqref>%s</xm:sqref></x14:dataValidation>' % (text(f), twin)
                      for (_, f), twin in zip(RULES, twins))
formats = "".join('<x14:conditionalFormatting %s><x14:cfRule type="expression" priority="%d" '
                  'id="{00000000-0000-0000-0000-%012d}"><xm:f>%s</xm:f><x14:dxf/></x14:cfRule>'
                  '<xm:sqref>%s</xm:sqref></x14:conditionalFormatting>' % (XM, 100 + i, i, text(f), ref)
                  for i, (ref, f) in enumerate(RULES))
extensions = ('<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" %s><x14:dataValidations count="%d" %s>%s'
              '</x14:dataValidations></ext><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" %s>'
              '<x14:conditionalFormattings>%s</x14:conditionalFormattings></ext></extLst>'
              % (X14, len(RULES), XM, validations, X14, formats))
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(buf)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for item in src.infolist():
        data = src.read(item)
        if item.filename == "xl/worksheets/sheet1.xml":
            data = data.replace(b"</worksheet>", extensions.encode() + b"</worksheet>")
        out.writestr(item, data)
