#pragma once
// Workbooks for shell tests, written and read back by openpyxl (an independent peer).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace kestrin::test {

// {"sheet": [[cell, ...], ...], ...} in sheet order; numbers stay numbers, "=..." are formulas.
inline void make_workbook(const std::filesystem::path& file, const nlohmann::ordered_json& sheets) {
  static const char* script = R"(
import json, sys, openpyxl
from openpyxl.styles import Font
spec = json.loads(sys.stdin.read(), object_pairs_hook=lambda p: p)
wb = openpyxl.Workbook()
wb.remove(wb.active)
for name, rows in spec:
    ws = wb.create_sheet(name)
    for r, row in enumerate(rows, start=1):
        for c, v in enumerate(row, start=1):
            if v is not None and v != "":
                ws.cell(row=r, column=c, value=v)
    ws["A1"].font = Font(bold=True) if rows else Font()
wb.save(sys.argv[1])
)";
  auto r = run_python(script, {file.string()}, sheets.dump());
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// {"sheets": [...], "cells": {"name": [[v, ...], ...]}} as openpyxl reads the file.
inline nlohmann::json read_workbook(const std::filesystem::path& file) {
  static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}}
for ws in wb.worksheets:
    out["cells"][ws.title] = [[c.value for c in row] for row in ws.iter_rows()]
print(json.dumps(out, ensure_ascii=False, default=str))
)";
  auto r = run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

}  // namespace kestrin::test
