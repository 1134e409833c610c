"""Writes the workbooks of the tool tests (run with Debian's /usr/bin/python3, which has openpyxl).

merge_a/b/c.xlsx: three question workbooks with overlapping sheet names for the merger.
styled.xlsx: a workbook with formatting, columns beyond E, numbers and a mock-test sheet, whose
untouched parts must come through find-and-replace unchanged.
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill


def book(sheets, path):
    wb = Workbook()
    wb.remove(wb.active)
    for name, rows in sheets:
        ws = wb.create_sheet(name)
        for r, row in enumerate(rows, start=1):
            for c, value in enumerate(row, start=1):
                if value is not None:
                    ws.cell(row=r, column=c, value=value)
    wb.save(path)
    return wb


def main(folder):
    book([
        ("대기열", [["A1", "passage a1"], ["A2", "passage a2"]]),
        ("빈칸추론_Normal", [["A1", "passage a1", "blank q a1", "③", "exp a1"]]),
        ("실전모의고사 1회", [["A2 // 빈칸추론_Normal", "passage a2", "mock q", "①", "mock e"]]),
        ("메모", [["note from a"]]),
    ], os.path.join(folder, "merge_a.xlsx"))

    book([
        ("대기열", [["B1", "passage b1"], [7, "number id"]]),
        ("빈칸추론_Hard", [["B1", "passage b1", "hard q", "⑤", "hard e"]]),
        ("빈칸추론_Normal", [["B1", "passage b1", "blank q b1", "②", "exp b1"]]),
        ("기출문제세트1", [["24-1 // 빈칸_Normal", "p", "q", "a", "e", "f-col", None, "h-col"]]),
    ], os.path.join(folder, "merge_b.xlsx"))

    # Trailing empty rows and an empty row in between; numbers of both kinds.
    wb = book([
        ("대기열", [["C1", "passage c1"], [None], ["C3", "passage c3"]]),
        ("어휘1단계_Normal", [["C1", "passage c1", "vocab q", 2, 3.5]]),
        ("메모", [["note from c"]]),
    ], os.path.join(folder, "merge_c.xlsx"))
    ws = wb["대기열"]
    ws.cell(row=6, column=2).font = Font(bold=True)  # a styled cell without a value below the data
    wb.save(os.path.join(folder, "merge_c.xlsx"))

    wb = Workbook()
    q = wb.active
    q.title = "대기열"
    for row in [["P1", "An apple pie, APPLE and Apple."], ["P2", "사과와 배"], ["P3", "정답입니다"]]:
        q.append(row)
    q["A1"].font = Font(bold=True)
    q["B2"].fill = PatternFill("solid", fgColor="FFFF00")
    q.column_dimensions["A"].width = 12
    t = wb.create_sheet("빈칸추론_Normal")
    t.append(["P1", "apple pie, APPLE", "Apple question", "②", "해설 apple", "apple stays"])
    t.append(["P2", "사과와 배", "빈칸 문제", "④", "a-a"])
    t["C1"].font = Font(italic=True)
    t.column_dimensions["B"].width = 33
    t["G1"] = "note"
    t.merge_cells("G1:H1")
    m = wb.create_sheet("실전모의고사 1회")
    m.append(["P1 // 빈칸추론_Normal", "Apple", "question"])
    m.append(["P2 // 빈칸추론_Normal", "P2", 12, "12", 3.5])
    wb.save(os.path.join(folder, "styled.xlsx"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
