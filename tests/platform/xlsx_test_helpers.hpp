#pragma once
// Helpers of the xlsx tests: the fixtures, and the oracles (openpyxl, LibreOffice, zipfile).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/xlsx/workbook.hpp"
#include "tests/support/test_support.hpp"

namespace kestrin::xlsx::testing {

inline std::filesystem::path fixture(const std::string& name) { return test::test_data_dir() / "xlsx" / name; }

// Every sheet's values as openpyxl reads them (cached results of formulas), as JSON:
// {"sheets": [...], "cells": {"name": [[v, ...], ...]}, "active": n}; dates in ISO form.
inline nlohmann::json openpyxl_dump(const std::filesystem::path& file) {
  static const char* script = R"(
import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = {"sheets": wb.sheetnames, "cells": {}, "active": wb.index(wb.active)}
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows():
        vals = []
        for c in row:
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                v = v.isoformat()
            vals.append(v)
        rows.append(vals)
    out["cells"][ws.title] = rows
out["names"] = {n.name: [n.attr_text, n.localSheetId] for n in wb.defined_names.definedName}
print(json.dumps(out, ensure_ascii=False))
)";
  auto r = test::run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  if (r.exit_code != 0) return {};
  return nlohmann::json::parse(r.out);
}

// The decompressed bytes of every entry, by name (Python's zipfile as an independent reader).
inline std::map<std::string, std::string> zip_entries(const std::filesystem::path& file) {
  static const char* script = R"(
import base64, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))
)";
  auto r = test::run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> out;
  if (r.exit_code != 0) return out;
  auto j = nlohmann::json::parse(r.out);
  auto decode = [](const std::string& in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    int val = 0, bits = -8;
    for (char c : in) {
      auto p = chars.find(c);
      if (p == std::string::npos) break;
      val = (val << 6) + int(p);
      bits += 6;
      if (bits >= 0) {
        o.push_back(char((val >> bits) & 0xFF));
        bits -= 8;
      }
    }
    return o;
  };
  for (auto& [k, v] : j.items()) out[k] = decode(v.get<std::string>());
  return out;
}

// LibreOffice's CSV of one sheet (1-based sheet number), read with its own profile folder.
inline std::string soffice_csv(const std::filesystem::path& file, int sheet, const test::TempDir& dir) {
  // 44 = comma, 34 = quote, 76 = UTF-8, 1 = first line; the last field picks the sheet.
  auto r = test::libreoffice_convert(
      file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false," + std::to_string(sheet),
      dir / ("csv" + std::to_string(sheet)));
  EXPECT_TRUE(r.ok()) << r.last_run.err;
  if (!r.ok()) return {};
  std::ifstream in(r.output, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Under a sanitizer, shadow memory and quarantine make resident sizes meaningless: the memory
// bounds are then not checked (the TooLarge outcomes still are).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kMemoryMeasured = false;
#else
inline constexpr bool kMemoryMeasured = true;
#endif
#else
inline constexpr bool kMemoryMeasured = true;
#endif

// Peak resident memory (MiB) of a child process running `work`, which must return 0.
inline long child_peak_mib(const std::function<int()>& work) {
  pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  struct rusage usage {};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
  return usage.ru_maxrss / 1024;
}

// Runs a Python script that makes a one-sheet openpyxl workbook: `body` fills `ws` ("대기열")
// before it is saved to `file`.
inline void make_with_openpyxl(const std::filesystem::path& file, const std::string& body) {
  const std::string script =
      "import datetime, sys, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\n"
      "ws.title = \"대기열\"\n" +
      body + "\nwb.save(sys.argv[1])\n";
  auto r = test::run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A sheet of eight passage rows ("P-1".."P-8" in A, 10..80 in H) holding one of each feature that
// names rows, beside a sheet "Other" that reads it (A1 =SUM(Table1[Val]), A2 =ROWS(Table1[Val]),
// A3 =<sheet>!H5): table Table1 X1:Y6 (header Name/Val, Val 10..50 in rows 2-6), validations on
// B3 and B5, a conditional format on C2:C6 with the formula $H2>30, a merge Z2:Z4, a hyperlink on
// A4, a note on A5, the print area A1:E8, an array formula {=SUM(H1:H6*2)} in J8 and a two-cell
// array in K7:K8. Formulas hold no stored result, so LibreOffice computes each.
// With `queue_first`, a queue sheet "대기열" comes first (as a question workbook has it).
inline void make_feature_book(const std::filesystem::path& file, const std::string& sheet, bool queue_first = false) {
  static const char* script = R"py(
import sys, openpyxl
from openpyxl.worksheet.table import Table
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.formatting.rule import FormulaRule
from openpyxl.comments import Comment
from openpyxl.styles import PatternFill
wb = openpyxl.Workbook()
ws = wb.active
if sys.argv[3] == "1":
    ws.title = "대기열"
    ws.append(["1", "queue passage"])
    ws = wb.create_sheet(sys.argv[2])
else:
    ws.title = sys.argv[2]
for r in range(1, 9):
    ws.cell(r, 1, "P-%d" % r)
    ws.cell(r, 8, r * 10)
ws["X1"], ws["Y1"] = "Name", "Val"
for r in range(2, 7):
    ws.cell(r, 24, "n%d" % r)
    ws.cell(r, 25, (r - 1) * 10)
ws.add_table(Table(displayName="Table1", ref="X1:Y6"))
for cell, choices in (("B3", '"a,b"'), ("B5", '"c,d"')):
    dv = DataValidation(type="list", formula1=choices)
    dv.add(cell)
    ws.add_data_validation(dv)
ws.conditional_formatting.add("C2:C6", FormulaRule(formula=["$H2>30"], fill=PatternFill("solid", fgColor="FF0000")))
ws.merge_cells("Z2:Z4")
ws["A4"].hyperlink = "https://example.com/p4"
ws["A5"].comment = Comment("note of P-5", "t")
ws.print_area = "A1:E8"
ws["J8"] = "=SUM(H1:H6*2)"
ws.formula_attributes["J8"] = {"t": "array", "ref": "J8"}
ws["K7"] = "=H7:H8*2"
ws.formula_attributes["K7"] = {"t": "array", "ref": "K7:K8"}
other = wb.create_sheet("Other")
other["A1"] = "=SUM(Table1[Val])"
other["A2"] = "=ROWS(Table1[Val])"
other["A3"] = "='%s'!H5" % sys.argv[2]
other["A4"] = "a value, so no tool takes the sheet for an empty one"
wb.save(sys.argv[1])
)py";
  auto r = test::run_python(script, {file.string(), sheet, queue_first ? "1" : "0"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Where the features of make_feature_book's sheet stand once P-3 (row 3) was deleted, as a
// spreadsheet program's own delete puts them (sheet_features without "arrays" and "column_a").
inline constexpr const char* kFeaturesAfterDeletingRow3 = R"({
    "tables": {"Table1": ["X1:Y5", "X1:Y5"]},
    "validations": [["B4", "\"c,d\""]],
    "conditional": [["C2:C5", [["$H2>30"]]]],
    "merges": ["Z2:Z3"],
    "hyperlinks": [["A3", "https://example.com/p4"]],
    "notes": [["A4", "note of P-5"]],
    "print_area": ["$A$1:$E$7"]})";

// The same once one row was inserted above row 3.
inline constexpr const char* kFeaturesAfterInsertingAboveRow3 = R"({
      "tables": {"Table1": ["X1:Y7", "X1:Y7"]},
      "validations": [["B4", "\"a,b\""], ["B6", "\"c,d\""]],
      "conditional": [["C2:C7", [["$H2>30"]]]],
      "merges": ["Z2:Z5"],
      "hyperlinks": [["A5", "https://example.com/p4"]],
      "notes": [["A6", "note of P-5"]],
      "print_area": ["$A$1:$E$9"]})";

// Where the features of a sheet sit, as openpyxl reads them: tables (ref, autofilter ref),
// validations, conditional formats (ranges, formulas), merges, hyperlinks, notes, the print area,
// array formulas (cell, ref) and column A.
inline nlohmann::json sheet_features(const std::filesystem::path& file, const std::string& sheet) {
  static const char* script = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
out = {
  "tables": {t.displayName: [t.ref, t.autoFilter.ref if t.autoFilter else None] for t in ws.tables.values()},
  "validations": sorted([str(v.sqref), v.formula1] for v in ws.data_validations.dataValidation),
  "conditional": sorted([str(cf.sqref), [r.formula for r in cf.rules]] for cf in ws.conditional_formatting),
  "merges": sorted(str(m) for m in ws.merged_cells.ranges),
  "hyperlinks": sorted([c.coordinate, c.hyperlink.target] for row in ws.iter_rows() for c in row if c.hyperlink),
  "notes": sorted([c.coordinate, c.comment.text] for row in ws.iter_rows() for c in row if c.comment),
  "print_area": ws.print_area,
  "arrays": sorted([k, v.get("ref")] for k, v in ws.formula_attributes.items() if v.get("t") == "array"),
  "column_a": [ws.cell(r, 1).value for r in range(1, ws.max_row + 1)],
}
print(json.dumps(out, ensure_ascii=False))
)py";
  auto r = test::run_python(script, {file.string(), sheet});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// The question workbook of tests/data/xlsx/row_features_book.py: its sheet 빈칸추론_Normal holds
// one of every feature that names rows (a table, validations, a conditional format, a merge, a
// hyperlink, a note, the print area, a defined name, formulas of every kind here and on "Other",
// a single-cell and a two-cell array, two pictures, rows of other heights, a hidden row, an outline
// group); the script says where each stands. With sortable, the two-cell array and the merge over
// several rows are left out (merged keeps the merge, for moves). With
// sheet_only, nothing outside the sheet names its rows (no sheet Other, no defined names, no print
// area), so its row changes keep their undo states.
inline constexpr const char* kRowFeaturesSheet = "빈칸추론_Normal";
inline void make_row_features_book(const std::filesystem::path& file, bool sheet_only = false, bool sortable = false,
                                   bool merged = false) {
  std::vector<std::string> argv{test::kSystemPython, fixture("row_features_book.py").string(), file.string()};
  if (sheet_only) argv.push_back("sheet-only");
  if (sortable) argv.push_back("sortable");
  if (sortable && merged) argv.push_back("merged");
  const auto r = test::run_command(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Every part of the package, XML in its canonical form (other parts as their bytes' length and
// hash; a worksheet without its <dimension>, the hint of the used range every save writes anew;
// the relationships and content types, which have no order, sorted), and what openpyxl reads of every sheet (each cell's value or formula), of the defined
// names, the print areas and the autofilters.
inline nlohmann::json canonical_package(const std::filesystem::path& file) {
  const auto r = test::run_python(R"py(
import hashlib, json, re, sys, zipfile
import xml.etree.ElementTree as ET
import openpyxl
z = zipfile.ZipFile(sys.argv[1])
parts = {}
for name in sorted(z.namelist()):
    data = z.read(name)
    if name.endswith(".xml") or name.endswith(".rels") or name.endswith(".vml"):
        text = data.decode("utf-8")
        if name.startswith("xl/worksheets/"):
            # Every save of a sheet writes its used range of cells here; openpyxl counts merged
            # places without cells too, so a sheet saved once by this program holds another hint.
            text = re.sub(r"<dimension [^>]*/>", "", text)
        text = ET.canonicalize(text)
        if name.endswith(".rels") or name == "[Content_Types].xml":
            # The package's lists of relationships and content types have no order.
            root = ET.fromstring(text)
            root[:] = sorted(root, key=lambda e: ET.tostring(e))
            text = ET.tostring(root, encoding="unicode")
        parts[name] = text
    else:
        parts[name] = "%d bytes %s" % (len(data), hashlib.sha1(data).hexdigest())
wb = openpyxl.load_workbook(sys.argv[1])
book = {"names": sorted("%s=%s" % (n.name, n.attr_text) for n in wb.defined_names.definedName)}
for ws in wb.worksheets:
    book[ws.title] = {
        "cells": {c.coordinate: str(c.value) for row in ws.iter_rows() for c in row if c.value is not None},
        "print_area": str(ws.print_area), "autofilter": str(ws.auto_filter.ref)}
print(json.dumps({"parts": parts, "book": book}, ensure_ascii=False))
)py",
                            {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// The parts that differ between two reads, each with both canonical forms (cut short).
inline std::string package_differences(const nlohmann::json& want, const nlohmann::json& got) {
  std::string out;
  auto cut = [](const std::string& s) { return s.size() > 20000 ? s.substr(0, 20000) + "..." : s; };
  for (const auto& [name, text] : want["parts"].items()) {
    if (!got["parts"].contains(name)) {
      out += "\n" + name + " is missing";
      continue;
    }
    if (got["parts"][name] != text)
      out += "\n" + name + ":\n  was " + cut(text.get<std::string>()) + "\n  now " +
             cut(got["parts"][name].get<std::string>());
  }
  for (const auto& [name, _] : got["parts"].items())
    if (!want["parts"].contains(name)) out += "\n" + name + " was not there";
  return out;
}

// The question workbook of tests/data/xlsx/undo_holders_book.py: its first sheet `sheet` is held
// from everywhere a row range can be held (a chart's series, a pivot cache's source, a pivot
// table's place, a what-if data table, arrays over several rows and of one cell, a dynamic-array
// cell, styled empty cells, a merge of two rows, a formula naming the sheet); the script says
// where each stands. With sortable, rows 7 and 8 (the merge's) hold P-8 and P-7 in A and E2:E3
// numbers, not the array over two rows, which refuses every sort.
inline void make_undo_holders_book(const std::filesystem::path& file, const std::string& sheet = "대기열",
                                   bool sortable = false) {
  std::vector<std::string> argv{test::kSystemPython, fixture("undo_holders_book.py").string(), file.string(), sheet};
  if (sortable) argv.push_back("sortable");
  const auto r = test::run_command(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// What openpyxl reads of a sheet and its workbook after rows changed: the table (ref, autofilter ref),
// validations, conditional formats (ranges, formulas; with those of the extension lists, which
// openpyxl does not read, read from the sheet's XML: LibreOffice writes some of them back into
// the main lists), merges, hyperlink and note cells, the print
// area, the defined names, every formula of every sheet, the array formulas (cell, ref), the
// pictures' anchor rows (openpyxl's own drawing reader: its image loader needs Pillow, so the
// anchors are read from the drawing part as openpyxl parses it): the first row of each that moves
// with its cells, both rows of each that stays where it is (editAs="absolute"); the charts'
// series (name, categories, values) by the sheet or chart sheet that holds each chart; the rows'
// own heights (of 20 points or more: LibreOffice writes every row's height), hidden rows and
// outline levels.
//
// Normalised, where both writers spell the same thing in two ways:
// - sheet names in references: LibreOffice writes them bare ('빈칸추론_Normal'!H3 and
//   빈칸추론_Normal!H3 are one reference), so quotes are dropped;
// - an array's range of one cell: LibreOffice writes "J11:J11" for "J11".
// - a chart's reference: LibreOffice writes "$H$4:$H$4" for the series name "H4", so '$' is
//   dropped and a one-cell range is its cell.
// A moving picture's last row is not compared: LibreOffice computes it again from the picture's
// size.
inline constexpr const char* kRowFeaturesScript = R"py(
import json, re, sys, zipfile, openpyxl
from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
from openpyxl.packaging.relationship import get_dependents, get_rels_path
from openpyxl.reader.workbook import WorkbookParser
from openpyxl.xml.functions import fromstring

def bare(text):
    return re.sub(r"'((?:[^']|'')+)'!", lambda m: m.group(1).replace("''", "'") + "!", text)

def one_cell(ref):
    a, _, b = ref.partition(":")
    return a if a == b else ref

def chart_ref(f):
    return re.sub(r"([A-Z]+[0-9]+):\1\b", r"\1", bare(f).replace("$", ""))

def chart_series(wb):
    charts = {}
    for s in wb.worksheets + wb.chartsheets:
        for chart in s._charts:
            series = []
            for ser in chart.series:
                refs = []
                if ser.tx is not None and ser.tx.strRef is not None:
                    refs.append(["name", chart_ref(ser.tx.strRef.f)])
                cat = ser.cat and (ser.cat.numRef or ser.cat.strRef)
                if cat is not None:
                    refs.append(["categories", chart_ref(cat.f)])
                if ser.val is not None and ser.val.numRef is not None:
                    refs.append(["values", chart_ref(ser.val.numRef.f)])
                series.append(refs)
            charts.setdefault(s.title, []).append(series)
    return charts

def sheet_parts(path, name):
    archive = zipfile.ZipFile(path)
    parser = WorkbookParser(archive, "xl/workbook.xml")
    parser.parse()
    return archive, [rel.target for sheet, rel in parser.find_sheets() if sheet.name == name]

X14 = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
XM = "{http://schemas.microsoft.com/office/excel/2006/main}"

def extension_rules(path, name):
    archive, parts = sheet_parts(path, name)
    validations, formats = [], []
    for part in parts:
        root = fromstring(archive.read(part))
        for dv in root.iter(X14 + "dataValidation"):
            validations.append([dv.findtext(XM + "sqref"), dv.findtext(X14 + "formula1/" + XM + "f")])
        for cf in root.iter(X14 + "conditionalFormatting"):
            formats.append([cf.findtext(XM + "sqref"), [[f.text for f in r.iter(XM + "f")] for r in cf.iter(X14 + "cfRule")]])
    return validations, formats

def picture_rows(path, name, fixed):
    archive, parts = sheet_parts(path, name)
    rows = []
    for part in parts:
        rels = get_rels_path(part)
        if rels not in archive.namelist():
            continue
        for dep in get_dependents(archive, rels).Relationship:
            if dep.Type.endswith("/drawing"):
                drawing = SpreadsheetDrawing.from_tree(fromstring(archive.read(dep.target)))
                for a in drawing.twoCellAnchor + drawing.oneCellAnchor:
                    if a.pic is None or (getattr(a, "editAs", None) == "absolute") != fixed:
                        continue
                    rows.append([a._from.row + 1, a.to.row + 1] if fixed else a._from.row + 1)
    return sorted(rows)

path, name = sys.argv[1], sys.argv[2]
wb = openpyxl.load_workbook(path)
ws = wb[name]
formulas, arrays = {}, []
for s in wb.worksheets:
    for row in s.iter_rows():
        for c in row:
            if isinstance(c.value, str) and c.value.startswith("="):
                formulas[s.title + "!" + c.coordinate] = bare(c.value)
    arrays += [[s.title + "!" + k, one_cell(v.get("ref"))] for k, v in s.formula_attributes.items() if v.get("t") == "array"]
x14_validations, x14_formats = extension_rules(path, name)
print(json.dumps({
    "table": {t.displayName: [t.ref, t.autoFilter.ref if t.autoFilter else None] for t in ws.tables.values()},
    "validations": sorted([[str(v.sqref), v.formula1] for v in ws.data_validations.dataValidation] + x14_validations),
    "conditional": sorted([[str(cf.sqref), [r.formula for r in cf.rules]] for cf in ws.conditional_formatting] +
                          x14_formats),
    "merges": sorted(str(m) for m in ws.merged_cells.ranges),
    "hyperlinks": sorted(c.coordinate for row in ws.iter_rows() for c in row if c.hyperlink),
    "notes": sorted(c.coordinate for row in ws.iter_rows() for c in row if c.comment),
    "print_area": ws.print_area,
    "names": {d.name: bare(d.attr_text) for d in wb.defined_names.definedName},
    "formulas": formulas,
    "arrays": sorted(arrays),
    "pictures": picture_rows(path, name, False),
    "fixed_pictures": picture_rows(path, name, True),
    "charts": chart_series(wb),
    "row_heights": {str(r): round(d.ht) for r, d in ws.row_dimensions.items() if d.ht and d.ht >= 20},
    "hidden_rows": sorted(r for r, d in ws.row_dimensions.items() if d.hidden),
    "outline_rows": {str(r): d.outlineLevel for r, d in ws.row_dimensions.items() if d.outlineLevel},
    "column_a": [ws.cell(r, 1).value for r in range(1, ws.max_row + 1)],
}, ensure_ascii=False))
)py";

// What a Python script prints as JSON, run with `args`; null (and a failure of the test) when it fails.
inline nlohmann::json python_json(const char* script, const std::vector<std::string>& args) {
  const auto r = test::run_python(script, args);
  EXPECT_EQ(r.exit_code, 0) << (args.empty() ? "" : args.front()) << ": " << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

inline nlohmann::json row_features(const std::filesystem::path& file, const std::string& sheet) {
  return python_json(kRowFeaturesScript, {file.string(), sheet});
}

inline void expect_ok(const Status& s, const char* what = "") { EXPECT_TRUE(s.ok()) << what << ": " << s.error; }

}  // namespace kestrin::xlsx::testing
