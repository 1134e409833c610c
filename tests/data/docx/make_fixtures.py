"""Test fixtures for the cover merge, made with python-docx.

    make_fixtures.py KIND OUT.docx

KIND:
  body           an export body: styles of the export, section titles, page breaks, a table
  foreign        a cover in a localised Word's style ids ("a", "1", "2"), theme fonts on heading 1,
                 an image and a header
  ends-text      a cover whose last paragraph holds text
  ends-break     a cover whose last paragraph is a page break only
  ends-drawing   a cover whose last paragraph is empty but anchors a picture
  has-ans        a cover that already defines Heading_ans
  wrong-style    a cover whose School placeholder stands in a paragraph of another style
"""
import io
import re
import struct
import sys
import zipfile
import zlib

from docx import Document
from docx.enum.style import WD_STYLE_TYPE
from docx.enum.text import WD_BREAK
from docx.shared import Cm

SCHOOL, EXAM, WEEK = "2024 학교이름 ㅇ학년 ㅇ학기", "ㅇㅇ고사 내신대비", "ㅇ주차 숙제"


def png(w=8, h=8):
    raw = b"".join(b"\x00" + b"\xcc\x33\x33" * w for _ in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def cover(extra_styles=()):
    doc = Document()
    s = doc.sections[0]
    s.page_width, s.page_height = Cm(21.0), Cm(29.7)
    for name in ("School", "Examtype", "Week") + tuple(extra_styles):
        doc.styles.add_style(name, WD_STYLE_TYPE.PARAGRAPH)
    doc.add_paragraph(SCHOOL, style="School")
    doc.add_paragraph(EXAM, style="Examtype")
    doc.add_paragraph(WEEK, style="Week")
    return doc


def page_break(doc):
    doc.add_paragraph().add_run().add_break(WD_BREAK.PAGE)


def body(out):
    doc = Document()
    for name in ("Heading_ans", "Heading_num", "Normal_modified", "Normal_left", "Normal_right", "Normal_exp"):
        doc.styles.add_style(name, WD_STYLE_TYPE.PARAGRAPH)
    doc.add_paragraph("1. 빈칸추론_Normal", style="Heading 1")
    doc.add_paragraph("A1", style="Heading_num")
    doc.add_paragraph("첫 지문입니다.", style="Normal_modified")
    page_break(doc)
    doc.add_paragraph("2. 주제_Normal", style="Heading 1")
    doc.add_paragraph("둘째 지문입니다.", style="Normal_modified")
    page_break(doc)
    doc.add_paragraph("정답 및 해설", style="Heading 1")
    doc.add_paragraph("1. 빈칸추론_Normal 정답", style="Normal")
    t = doc.add_table(rows=1, cols=2)
    t.cell(0, 0).paragraphs[0].text = "A1"
    t.cell(0, 1).paragraphs[0].text = "③"
    doc.save(out)


def localise(path):
    """Rewrites style ids as a Korean Word does: Normal 'a', heading 1 '1', heading 2 '2'."""
    ids = {"Normal": "a", "Heading1": "1", "Heading2": "2"}
    zin = zipfile.ZipFile(path)
    items = [(i, zin.read(i.filename)) for i in zin.infolist()]
    zin.close()
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename in ("word/styles.xml", "word/document.xml"):
                text = data.decode("utf-8")
                for old, new in ids.items():
                    text = re.sub(r'(w:styleId=")%s"' % old, r'\g<1>%s"' % new, text)
                    text = re.sub(r'(<w:(?:pStyle|basedOn|next) w:val=")%s"' % old, r'\g<1>%s"' % new, text)
                # (heading 1 of this base already takes its fonts from the theme)
                data = text.encode("utf-8")
            z.writestr(info, data)
    open(path, "wb").write(out.getvalue())


def main(kind, out):
    if kind == "body":
        return body(out)
    if kind == "foreign":
        doc = cover()
        doc.sections[0].header.paragraphs[0].text = "머리글"
        doc.add_paragraph("heading text", style="Heading 1")
        doc.add_picture(io.BytesIO(png()), width=Cm(2))
        page_break(doc)
        doc.add_paragraph()
        doc.save(out)
        return localise(out)
    if kind == "ends-text":
        doc = cover()
        doc.add_paragraph("표지 끝 문구")
    elif kind == "ends-break":
        doc = cover()
        page_break(doc)
    elif kind == "ends-drawing":
        doc = cover()
        page_break(doc)
        doc.add_paragraph().add_run().add_picture(io.BytesIO(png()), width=Cm(2))
    elif kind == "has-ans":
        doc = cover(["Heading_ans"])
    elif kind == "wrong-style":
        doc = cover()
        doc.add_paragraph(SCHOOL, style="Normal")
    else:
        raise SystemExit("unknown kind " + kind)
    doc.save(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
