"""Builds the openpyxl fixture workbook (run by make_fixtures.sh with Debian's /usr/bin/python3)."""
import datetime
import sys

from openpyxl import Workbook
from openpyxl.comments import Comment
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.workbook.defined_name import DefinedName

out = sys.argv[1]
wb = Workbook()
ws = wb.active
ws.title = "Sheet1"  # not the queue name: opening renames it
ws.append(["1-01", "첫 번째 지문입니다.\n둘째 줄", "문제 1", "②", "해설 1"])
ws.append([7, 3.5, "=A2*2", True, datetime.datetime(2024, 1, 5)])
ws.append(["  앞뒤 공백  ", "tab\there", 0.1, -12345678.25, datetime.datetime(2024, 1, 5, 10, 20, 30)])
ws["B1"].alignment = Alignment(wrap_text=True)
ws.column_dimensions["B"].width = 40

past = wb.create_sheet("기출세트")
for r in range(1, 4):
    past.append([f"{c}{r}" for c in "ABCDEFGHIJKLMN"])

styled = wb.create_sheet("Styled")
styled["A1"] = "bold"
styled["A1"].font = Font(bold=True, color="FF0000")
styled["B1"] = 1234.5
styled["B1"].number_format = "#,##0.00"
styled["C1"] = "filled"
styled["C1"].fill = PatternFill("solid", fgColor="FFFF00")
styled["D1"] = "border"
thin = Side(style="thin")
styled["D1"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
styled["A2"] = "merged"
styled.merge_cells("A2:C2")
styled["F5"] = "far"
styled["F5"].comment = Comment("a note", "tester")
styled.column_dimensions["A"].width = 25

wb.defined_names.append(DefinedName("GlobalName", attr_text="'기출세트'!$A$1:$N$3"))
local = DefinedName("LocalName", attr_text="Styled!$A$1", localSheetId=2)
wb.defined_names.append(local)
wb.save(out)
