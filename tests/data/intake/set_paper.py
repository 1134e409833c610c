# Sets tidy exam papers (one paragraph a line) as the national mock tests print them: A4, two
# justified columns, the paper's heading as the page header and the page number in the footer.
# argv[1]: a JSON list of {"name", "lines", "size" (pt), "margin_cm", "gap_cm", "header",
# "hyphenate", "columns", "align" ("justify" or "left"), "font"};
# argv[2]: the folder for the .docx files (named after "name").
#
# Whether a paper is hyphenated is the document's own: the settings and the paragraph style say
# so either way, so LibreOffice sets it alike on every machine (hyphenated with the US English
# patterns of hyphen-en-us, or not at all).
import json
import os
import sys

from docx import Document
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt


def element(tag, **attributes):
    el = OxmlElement(tag)
    for name, value in attributes.items():
        el.set(qn("w:" + name), value)
    return el


def page_number(paragraph):
    run = paragraph.add_run()
    run._r.append(element("w:fldChar", fldCharType="begin"))
    instr = OxmlElement("w:instrText")
    instr.set(qn("xml:space"), "preserve")
    instr.text = "PAGE"
    run._r.append(instr)
    run._r.append(element("w:fldChar", fldCharType="end"))


for paper in json.load(open(sys.argv[1], encoding="utf-8")):
    doc = Document()
    hyphenate = paper.get("hyphenate", False)
    doc.settings.element.append(element("w:autoHyphenation", val="true" if hyphenate else "false"))
    normal = doc.styles["Normal"]
    normal.font.size = Pt(paper.get("size", 10))
    font = paper.get("font", "Noto Serif CJK KR")
    normal.font.name = font
    rpr = normal.element.get_or_add_rPr()
    rpr.rFonts.set(qn("w:eastAsia"), font)
    normal.element.get_or_add_pPr().append(element("w:suppressAutoHyphens", val="false" if hyphenate else "true"))
    # Korean lines break between words, as the papers set them.
    rpr.append(element("w:lang", val="en-US", eastAsia="ko-KR"))
    normal.paragraph_format.space_after = Pt(2)
    section = doc.sections[0]
    section.page_width, section.page_height = Cm(21), Cm(29.7)
    margin = Cm(paper.get("margin_cm", 2))
    section.left_margin = section.right_margin = section.top_margin = section.bottom_margin = margin
    section._sectPr.append(element("w:cols", num=str(paper.get("columns", 2)), space=str(int(paper.get("gap_cm", 1) * 567))))
    header = section.header.paragraphs[0]
    header.text = paper.get("header", "2026학년도 9월 고3 전국연합학력평가 문제지")
    header.alignment = WD_ALIGN_PARAGRAPH.CENTER
    footer = section.footer.paragraphs[0]
    footer.alignment = WD_ALIGN_PARAGRAPH.CENTER
    page_number(footer)
    align = WD_ALIGN_PARAGRAPH.LEFT if paper.get("align") == "left" else WD_ALIGN_PARAGRAPH.JUSTIFY
    for line in paper["lines"]:
        doc.add_paragraph(line).alignment = align
    doc.save(os.path.join(sys.argv[2], paper["name"] + ".docx"))
