"""Builds a workbook whose sheet S holds conditional formats with formulas of relative and absolute
rows, each with a twin validation (type custom) of the same range and formula, for comparing what a
row change makes of rule formulas.

Run with Debian's /usr/bin/python3: rule_formulas_book.py OUT.xlsx

S: P-1..P-12 in A, r*10 in H. The rules (range, formula) are RULES below; the twin of each is a
validation on the same range in a column 14 further right (A1:A2 -> O1:O2), so no two rules share
a range.
"""
import sys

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
]

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for r in range(1, 13):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 8, r * 10)
for ref, formula in RULES:
    ws.conditional_formatting.add(ref, FormulaRule(formula=[formula], fill=PatternFill("solid", fgColor="FF0000")))
    twin = []
    for part in ref.split():
        cr = CellRange(part)
        twin.append("%s%d:%s%d" % (get_column_letter(cr.min_col + 14), cr.min_row, get_column_letter(cr.max_col + 14),
                                   cr.max_row))
    dv = DataValidation(type="custom", formula1=formula)
    for part in twin:
        dv.add(part)
    ws.add_data_validation(dv)
wb.save(sys.argv[1])
