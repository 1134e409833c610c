"""Prints one JSON object describing each workbook named on the command line: its sheets in order
and, per sheet, every cell value with its type, the bold, italic, filled and wrapped cells, the
custom column widths and the merged ranges. The tool tests compare these before and after."""
import json
import sys

from openpyxl import load_workbook


def describe(path):
    wb = load_workbook(path)
    out = {"sheets": wb.sheetnames}
    for ws in wb.worksheets:
        cells, bold, italic, fills, wrap = {}, [], [], {}, []
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None and not (isinstance(c.value, str) and c.value == ""):
                    kind = "number" if isinstance(c.value, (int, float)) and not isinstance(c.value, bool) else "text"
                    value = float(c.value) if kind == "number" else str(c.value)
                    cells[c.coordinate] = [kind, value]
                if c.font is not None and c.font.b:
                    bold.append(c.coordinate)
                if c.font is not None and c.font.i:
                    italic.append(c.coordinate)
                if c.fill is not None and c.fill.fill_type == "solid":
                    fills[c.coordinate] = str(c.fill.fgColor.rgb)
                if c.alignment is not None and c.alignment.wrap_text:
                    wrap.append(c.coordinate)
        widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
        out[ws.title] = {"cells": cells, "bold": sorted(bold), "italic": sorted(italic), "fills": fills,
                         "wrap": sorted(wrap), "widths": widths,
                         "merged": sorted(str(r) for r in ws.merged_cells.ranges)}
    return out


print(json.dumps({p: describe(p) for p in sys.argv[1:]}, ensure_ascii=False))
