#!/bin/sh
# Makes the interoperability fixtures of the xlsx tests:
#   openpyxl.xlsx     written by Debian's openpyxl (inline strings, formulas without cached values)
#   libreoffice.xlsx  the same workbook saved again by LibreOffice Calc (shared strings, cached
#                     formula results, LibreOffice's own styles and parts)
# Run from anywhere: sh tests/data/xlsx/make_fixtures.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_fixtures.py" "$here/openpyxl.xlsx"
cp "$here/openpyxl.xlsx" "$work/from_openpyxl.xlsx"
mkdir "$work/out"
soffice --headless "-env:UserInstallation=file://$work/profile" \
  --convert-to 'xlsx:Calc MS Excel 2007 XML' --outdir "$work/out" "$work/from_openpyxl.xlsx" >/dev/null
cp "$work/out/from_openpyxl.xlsx" "$here/libreoffice.xlsx"
echo "fixtures written to $here"
