"""Anchor for the export benchmark: python-docx building the same body as a given .docx.

Reads the document our export wrote (untimed), then times building a new document with the same
paragraphs (style, runs with bold and underline), the same tables (cells with their texts and
borders) and saving it. Prints the seconds of the fastest of N rounds.

usage: export_docx_anchor.py document.docx out.docx rounds
"""
import sys
import time

import docx
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.table import Table
from docx.text.paragraph import Paragraph


def read_body(path):
    d = docx.Document(path)
    blocks = []
    for el in d.element.body.iterchildren():
        tag = el.tag.split('}')[1]
        if tag == 'p':
            p = Paragraph(el, d)
            blocks.append(('p', p.style.name, [(r.text, r.bold, r.underline) for r in p.runs]))
        elif tag == 'tbl':
            t = Table(el, d)
            blocks.append(('t', [[c.text for c in row.cells] for row in t.rows]))
    styles = [s.name for s in d.styles if s.type == 1]
    return styles, blocks


def border(cell):
    tc_pr = cell._tc.get_or_add_tcPr()
    borders = OxmlElement('w:tcBorders')
    for edge in ('top', 'left', 'bottom', 'right'):
        e = OxmlElement('w:' + edge)
        e.set(qn('w:val'), 'single')
        e.set(qn('w:sz'), '8')
        e.set(qn('w:space'), '0')
        e.set(qn('w:color'), 'auto')
        borders.append(e)
    tc_pr.append(borders)


def build(styles, blocks, out):
    d = docx.Document()
    known = {s.name for s in d.styles}
    for name in styles:
        if name not in known:
            d.styles.add_style(name, 1)
    for b in blocks:
        if b[0] == 'p':
            p = d.add_paragraph(style=b[1] if b[1] in known or b[1] in styles else None)
            for text, bold, underline in b[2]:
                r = p.add_run(text)
                r.bold = bold
                r.underline = underline
        else:
            rows = b[1]
            t = d.add_table(rows=len(rows), cols=max(len(r) for r in rows))
            for i, row in enumerate(rows):
                cells = t.rows[i].cells
                for j, text in enumerate(row):
                    cells[j].text = text
                    border(cells[j])
    d.save(out)


def main():
    styles, blocks = read_body(sys.argv[1])
    best = None
    for _ in range(int(sys.argv[3])):
        t0 = time.perf_counter()
        build(styles, blocks, sys.argv[2])
        spent = time.perf_counter() - t0
        best = spent if best is None else min(best, spent)
    print(best)


if __name__ == '__main__':
    main()
