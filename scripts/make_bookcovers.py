#!/usr/bin/python3
"""Makes Kestrin's own cover templates in assets/bookcovers (run with Debian's python3-docx).

Every template: A4, one section without header or footer references, the styles Normal, Heading 1
and Heading 2, the placeholder paragraphs in the styles "School", "Examtype" and "Week", none of the
export's own styles, and at the end a page-break paragraph followed by an empty paragraph (the
merge removes the empty one, so the first section starts on page 2).

    /usr/bin/python3 scripts/make_bookcovers.py [folder]
"""
import re
import sys
import zipfile
from pathlib import Path

from docx import Document
from docx.enum.style import WD_STYLE_TYPE
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt, RGBColor

SCHOOL = "2024 학교이름 ㅇ학년 ㅇ학기"
EXAM = "ㅇㅇ고사 내신대비"
WEEK = "ㅇ주차 숙제"


def set_font(style_or_run, family):
    style_or_run.font.name = family
    rpr = style_or_run.element.get_or_add_rPr()
    fonts = rpr.find(qn("w:rFonts"))
    if fonts is None:
        fonts = OxmlElement("w:rFonts")
        rpr.insert(0, fonts)
    for key in ("w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"):
        fonts.set(qn(key), family)


def shade(paragraph, fill):
    ppr = paragraph._p.get_or_add_pPr()
    shd = OxmlElement("w:shd")
    shd.set(qn("w:val"), "clear")
    shd.set(qn("w:color"), "auto")
    shd.set(qn("w:fill"), fill)
    ppr.append(shd)


def add_style(doc, name, size, color, bold, align, before, after, family="NanumGothic"):
    style = doc.styles.add_style(name, WD_STYLE_TYPE.PARAGRAPH)
    style.base_style = doc.styles["Normal"]
    set_font(style, family)
    style.font.size = Pt(size)
    style.font.bold = bold
    style.font.color.rgb = RGBColor.from_string(color)
    fmt = style.paragraph_format
    fmt.alignment = align
    fmt.space_before = Pt(before)
    fmt.space_after = Pt(after)
    return style


def spacer(doc, points, fill=None):
    p = doc.add_paragraph()
    p.paragraph_format.space_before = Pt(0)
    p.paragraph_format.space_after = Pt(0)
    run = p.add_run(" ")
    run.font.size = Pt(points)
    if fill:
        shade(p, fill)
    return p


def make(path, layout):
    doc = Document()
    section = doc.sections[0]
    section.page_width, section.page_height = Cm(21.0), Cm(29.7)
    section.top_margin = section.bottom_margin = Cm(2.0)
    section.left_margin = section.right_margin = Cm(2.0)
    normal = doc.styles["Normal"]
    set_font(normal, "NanumGothic")
    normal.font.size = Pt(10)
    for name in ("Heading 1", "Heading 2"):
        doc.styles[name]  # defined by the base document; looked up so a change of base fails here
    center = WD_ALIGN_PARAGRAPH.CENTER
    add_style(doc, "School", layout["school_size"], layout["ink"], False, layout["align"], 0, 6)
    add_style(doc, "Examtype", layout["exam_size"], layout["accent"], True, layout["align"], 6, 6)
    add_style(doc, "Week", layout["week_size"], layout["ink"], True, layout["align"], 6, 0)

    spacer(doc, layout["top_gap"])
    spacer(doc, 30, layout["band"])
    spacer(doc, 40)
    doc.add_paragraph(SCHOOL, style="School")
    doc.add_paragraph(EXAM, style="Examtype")
    doc.add_paragraph(WEEK, style="Week")
    spacer(doc, 40)
    spacer(doc, 8, layout["band"])
    spacer(doc, 120)
    mark = doc.add_paragraph()
    mark.alignment = center
    r = mark.add_run(layout["motto"])
    r.font.size = Pt(11)
    r.font.color.rgb = RGBColor.from_string(layout["ink"])
    set_font(r, "NanumGothic")
    brk = doc.add_paragraph()
    brk.add_run().add_break(WD_BREAK.PAGE)
    doc.add_paragraph()
    doc.core_properties.author = "Kestrin"
    doc.core_properties.title = "Kestrin cover"
    doc.core_properties.comments = ""
    doc.save(str(path))
    drop_base_thumbnail(path)


def drop_base_thumbnail(path):
    """The base document carries a preview picture of its own; our covers ship without it."""
    zin = zipfile.ZipFile(path)
    items = [(i, zin.read(i.filename)) for i in zin.infolist()]
    zin.close()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == "docProps/thumbnail.jpeg":
                continue
            if info.filename == "_rels/.rels":
                data = re.sub(rb'<Relationship [^>]*thumbnail\.jpeg"/>', b"", data)
            z.writestr(info, data)


LAYOUTS = {
    "bookcover01": dict(band="335581", ink="1F2A44", accent="335581", align=WD_ALIGN_PARAGRAPH.CENTER,
                        school_size=16, exam_size=30, week_size=20, top_gap=150, motto="Reading · Grammar · Vocabulary"),
    "bookcover02": dict(band="2B3D2D", ink="2B3D2D", accent="BB6C25", align=WD_ALIGN_PARAGRAPH.LEFT,
                        school_size=15, exam_size=32, week_size=18, top_gap=190, motto="English Reading Workbook"),
    "bookcover03": dict(band="CA7900", ink="3A2A14", accent="8B3A3A", align=WD_ALIGN_PARAGRAPH.RIGHT,
                        school_size=16, exam_size=28, week_size=22, top_gap=110, motto="Weekly Practice"),
}

if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets" / "bookcovers")
    folder.mkdir(parents=True, exist_ok=True)
    for stem, layout in LAYOUTS.items():
        make(folder / f"{stem}.docx", layout)
        print(folder / f"{stem}.docx")
