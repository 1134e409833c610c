"""The openpyxl side of the xlsx benchmark (bench/xlsx_bench.cpp).

make PATH ROWS     writes the benchmark's workbook with openpyxl: "대기열" with ROWS rows of
                   passage-length texts (A-E) and "유형1_Normal" with ROWS/2 rows.
cycle PATH ROUNDS  open, set one cell (대기열!B10), save, as a script does it; prints the best
                   wall and CPU seconds of ROUNDS rounds as JSON.
make35 PATH ROWS   the teacher's workbook: 35 sheets ("대기열", then "type01_Normal" to
                   "type34_Normal") of ROWS/35 rows each.
cycle35 PATH ROUNDS
                   as cycle, setting type05_Normal!C3 instead.
"""
import json
import sys
import time

import openpyxl


def words(seed, length):
    # The same kind of text as the layer's own benchmark rows: words of a small vocabulary.
    x = (seed * 2654435761 + 1) & 0xFFFFFFFF
    out = []
    size = 0
    while size < length:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        n = 2 + (x >> 16) % 9
        w = (x >> 8) % 3000
        word = []
        for _ in range(n):
            word.append(chr(ord("a") + w % 26))
            w = (w * 31 + 7) & 0xFFFFFFFF
        out.append("".join(word))
        out.append("\n" if (x >> 4) % 40 == 0 else " ")
        size += n + 1
    return "".join(out)


def make(path, rows):
    wb = openpyxl.Workbook()
    queue = wb.active
    queue.title = "대기열"
    for r in range(rows):
        queue.append(["24-03-고1-%d" % r, words(r, 1200), words(r + 1, 300), "②", words(r + 2, 400)])
    other = wb.create_sheet("유형1_Normal")
    for r in range(rows // 2):
        other.append(["%d_Normal" % r, words(r + 7, 1200), words(r + 8, 300), "③", words(r + 9, 400)])
    wb.save(path)


def make35(path, rows):
    wb = openpyxl.Workbook()
    per_sheet = rows // 35
    for s in range(35):
        sheet = wb.active if s == 0 else wb.create_sheet("type%02d_Normal" % s)
        if s == 0:
            sheet.title = "대기열"
        for r in range(per_sheet):
            n = s * per_sheet + r
            sheet.append(["%d_Normal" % n, words(n, 1200), words(n + 1, 300), "③", words(n + 2, 400)])
    wb.save(path)


def cycle(path, rounds, sheet="대기열", row=10, column=2):
    best_wall = best_cpu = None
    for i in range(rounds):
        wall, cpu = time.perf_counter(), time.process_time()
        wb = openpyxl.load_workbook(path)
        wb[sheet].cell(row=row, column=column).value = "바뀐 지문 %d" % i
        wb.save(path)
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    print(json.dumps({"wall": best_wall, "cpu": best_cpu}))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "make35":
        make35(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "cycle35":
        cycle(sys.argv[2], int(sys.argv[3]), "type05_Normal", 3, 3)
    else:
        cycle(sys.argv[2], int(sys.argv[3]))
