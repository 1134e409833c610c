// Rows deleted or inserted: what each feature of a sheet becomes (formulas, ranges, tables,
// validations, conditional formats, merges, hyperlinks, notes, the print area, array formulas),
// read back by openpyxl, and by LibreOffice where its reading is the point.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/xlsx/row_change.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;

// {what, the change} -> what it becomes, as spreadsheet programs have it.
struct TextCase {
  const char* before;
  RowChange change;
  const char* after;
};

TEST(XlsxRowChange, RangesThatReachTheSheetsEndStayRangesAndCrossSheetErrorsAreBare) {
  const TextCase formulas[] = {
      // A range reaching the last row keeps reaching it; one pushed past it is cut there.
      {"SUM(H3:H1048576)", RowChange::inserted(3, 1), "SUM(H4:H1048576)"},
      {"SUM(H3:H1048576)", RowChange::inserted(1, 2), "SUM(H5:H1048576)"},
      {"SUM(H3:H1048576)", RowChange::deleted(1, 1), "SUM(H2:H1048576)"},
      {"SUM(H3:H1048576)", RowChange::deleted(5, 1), "SUM(H3:H1048576)"},
      {"SUM($3:$1048576)", RowChange::inserted(2, 1), "SUM($4:$1048576)"},
      {"SUM(H3:H1048575)", RowChange::inserted(1, 5), "SUM(H8:H1048576)"},
      // A range whose first row goes off the sheet, and a cell pushed off it, are gone.
      {"SUM(H1048570:H1048576)", RowChange::inserted(1, 10), "SUM(#REF!)"},
      {"H1048576", RowChange::inserted(1, 1), "#REF!"},
      {"SUM(H3:H1048576)", RowChange::deleted(3, 1048574), "SUM(#REF!)"},
  };
  for (const auto& c : formulas) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(follow_row_change(c.before, "S", "S", c.change), c.after);
  }
  // A reference into deleted rows from another sheet or a defined name is "#REF!" alone.
  EXPECT_EQ(follow_row_change("'빈칸추론_Normal'!H3+빈칸추론_Normal!H4", "Other", "빈칸추론_Normal",
                              RowChange::deleted(3, 2)),
            "#REF!+#REF!");
  EXPECT_EQ(follow_row_change("SUM('빈칸추론_Normal'!H3:H5)", "", "빈칸추론_Normal", RowChange::deleted(3, 3)),
            "SUM(#REF!)");
}

TEST(XlsxRowChange, RangeListsMoveShrinkAndGoWithTheirRows) {
  const TextCase lists[] = {
      {"B5", RowChange::deleted(3, 1), "B4"},
      {"B3", RowChange::deleted(3, 1), ""},
      {"B2:B6 D3", RowChange::deleted(3, 1), "B2:B5"},
      {"$A$2:$C$6", RowChange::deleted(1, 2), "$A$1:$C$4"},
      {"B2:B6", RowChange::inserted(3, 2), "B2:B8"},
      {"B2:B6", RowChange::inserted(2, 1), "B3:B7"},
      {"B2:B6", RowChange::inserted(7, 1), "B2:B6"},
      {"A:A B3", RowChange::inserted(1, 1), "A:A B4"},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(detail::follow_range_list(c.before, c.change), c.after);
  }
}

// A conditional format's or validation's formula is the formula of its range's top-left cell:
// its references follow the change as that cell's formula's do, relative and absolute alike (a
// row below the range moves, one above stays). When the change takes that cell, the formula is
// the one the cell now at the top held, the old formula copied down to it. The same in the main
// lists and in the extension lists (x14), whose formulas stand in <xm:f> beside an <xm:sqref>.
TEST(XlsxRowChange, RuleFormulasFollowAsTheFormulaOfTheirRangesTopLeftCell) {
  struct Case {
    const char* sqref;
    const char* formula;
    RowChange change;
    const char* sqref_after;
    const char* formula_after;
    const char* validation_after = nullptr;  // where a validation's formula differs from a format's
  } cases[] = {
      {"A1:A2", "B5>45", RowChange::deleted(3, 1), "A1:A2", "B4>45"},
      {"B6:B9", "$D1", RowChange::deleted(2, 1), "B5:B8", "$D1"},
      {"C2:C6", "$H2>$H$8", RowChange::deleted(3, 1), "C2:C5", "$H2>$H$7"},
      {"C2:C6", "$H2>$H$8", RowChange::deleted(8, 1), "C2:C6", "$H2>#REF!"},
      {"C2:C6", "$H2>$H$8", RowChange::inserted(1, 2), "C4:C8", "$H4>$H$10"},
      {"C2:C6", "$H2>$H$8", RowChange::inserted(4, 1), "C2:C7", "$H2>$H$9"},
      {"D4:D6", "H3>0", RowChange::deleted(3, 1), "D3:D5", "#REF!>0"},  // the row it names went
      // The top-left cell went: the cell now at the top (D3, before: D4) held H2>0; with H2>0 at
      // the top, it held H3>0, and H3 went.
      {"D3:D5", "H1>0", RowChange::deleted(3, 1), "D3:D4", "H2>0"},
      {"D3:D5", "H2>0", RowChange::deleted(3, 1), "D3:D4", "#REF!>0"},
      {"C2:C8", "$H2>30", RowChange::deleted(2, 6), "C2", "$H2>30"},
      {"J4:J6", "COUNTIF($H$1:$H4,H4)<3", RowChange::deleted(4, 2), "J4", "COUNTIF($H$1:$H4,H4)<3"},
      // A reorder: a rule of one row travels with its row, a format's formula as its cell's copied
      // there, a validation's as written (as a spreadsheet program's sort keeps it); one over
      // several rows stays, and so does its formula.
      {"A3", "B3>$B$9", RowChange::reordered(2, {1, 0}), "A2", "B2>$B$9", "B3>$B$9"},
      {"A2:C2", "$D2<>\"\"", RowChange::reordered(2, {2, 0, 1}), "A3:C3", "$D3<>\"\"", "$D2<>\"\""},
      {"A5", "B5>0", RowChange::reordered(2, {1, 0}), "A5", "B5>0"},
      {"C2:C6", "$H2>$H$8", RowChange::reordered(2, {1, 0}), "C2:C6", "$H2>$H$8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sqref) + " " + c.formula + ": " + std::to_string(c.change.first) + "+" +
                 std::to_string(c.change.count) +
                 (c.change.kind == RowChange::Kind::Delete   ? " deleted"
                  : c.change.kind == RowChange::Kind::Insert ? " inserted"
                                                             : " reordered"));
    auto escaped = [](std::string text) {
      for (std::size_t at = 0; (at = text.find_first_of("<>", at)) != std::string::npos; at += 4)
        text.replace(at, 1, text[at] == '<' ? "&lt;" : "&gt;");
      return text;
    };
    const std::string f = escaped(c.formula), sqref = c.sqref;
    const std::string xml =
        R"(<worksheet xmlns:xm="xm" xmlns:x14="x14"><sheetData/><conditionalFormatting sqref=")" + sqref +
        R"("><cfRule type="expression"><formula>)" + f + R"(</formula></cfRule></conditionalFormatting>)"
        R"(<dataValidations count="1"><dataValidation type="custom" sqref=")" + sqref + R"("><formula1>)" + f +
        R"(</formula1></dataValidation></dataValidations><extLst><ext uri="{DV}"><x14:dataValidations count="1">)"
        R"(<x14:dataValidation type="custom"><x14:formula1><xm:f>)" + f + R"(</xm:f></x14:formula1><xm:sqref>)" + sqref +
        R"(</xm:sqref></x14:dataValidation></x14:dataValidations></ext><ext uri="{CF}"><x14:conditionalFormattings>)"
        R"(<x14:conditionalFormatting><x14:cfRule type="expression"><xm:f>)" + f + R"(</xm:f></x14:cfRule><xm:sqref>)" +
        sqref + R"(</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst></worksheet>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node root = doc.document_element();
    detail::follow_in_worksheet(root, "S", c.change);
    pugi::xml_node cf = root.child("conditionalFormatting");
    EXPECT_STREQ(cf.attribute("sqref").value(), c.sqref_after);
    EXPECT_STREQ(cf.child("cfRule").child_value("formula"), c.formula_after);
    pugi::xml_node dv = root.child("dataValidations").child("dataValidation");
    EXPECT_STREQ(dv.attribute("sqref").value(), c.sqref_after);
    const char* validation_after = c.validation_after ? c.validation_after : c.formula_after;
    EXPECT_STREQ(dv.child_value("formula1"), validation_after);
    pugi::xml_node ext = root.child("extLst").first_child();
    pugi::xml_node xdv = ext.child("x14:dataValidations").child("x14:dataValidation");
    EXPECT_STREQ(xdv.child_value("xm:sqref"), c.sqref_after);
    EXPECT_STREQ(xdv.child("x14:formula1").child_value("xm:f"), validation_after);
    pugi::xml_node xcf = ext.next_sibling().child("x14:conditionalFormattings").child("x14:conditionalFormatting");
    EXPECT_STREQ(xcf.child_value("xm:sqref"), c.sqref_after);
    EXPECT_STREQ(xcf.child("x14:cfRule").child_value("xm:f"), c.formula_after);
  }
}

// A picture goes with its cells as its anchor says: "absolute" not with its rows (it keeps its
// place on the page, below), "oneCell" (and a one-cell anchor) with its first cell and without
// resizing, a two-cell anchor with each end.
TEST(XlsxRowChange, PicturesMoveAsTheirAnchorsSay) {
  struct Case {
    const char* anchor;  // element and editAs
    RowChange change;
    int from_after, to_after;  // 0-based rows; to_after -1: the anchor has no end row
  } cases[] = {
      {R"(twoCellAnchor editAs="absolute")", RowChange::deleted(1, 2), 4, 6},
      {R"(twoCellAnchor editAs="absolute")", RowChange::inserted(1, 3), 4, 6},
      {R"(twoCellAnchor editAs="absolute")", RowChange::deleted(5, 2), 4, 6},  // its own rows
      {R"(twoCellAnchor editAs="oneCell")", RowChange::deleted(1, 2), 2, 4},
      {R"(twoCellAnchor editAs="oneCell")", RowChange::deleted(6, 1), 4, 6},  // inside: no resize
      {R"(twoCellAnchor editAs="oneCell")", RowChange::inserted(6, 2), 4, 6},
      {R"(twoCellAnchor editAs="oneCell")", RowChange::inserted(2, 2), 6, 8},
      {R"(twoCellAnchor)", RowChange::deleted(6, 1), 4, 5},  // twoCell: the end follows its row
      {R"(twoCellAnchor editAs="twoCell")", RowChange::inserted(6, 2), 4, 8},
      {R"(oneCellAnchor)", RowChange::deleted(1, 2), 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.anchor) + ": " + std::to_string(c.change.first) + "+" + std::to_string(c.change.count) +
                 (c.change.kind == RowChange::Kind::Delete ? " deleted" : " inserted"));
    const std::string element = std::string(c.anchor).substr(0, std::string(c.anchor).find(' '));
    const std::string end = c.to_after >= 0 ? "<xdr:to><xdr:col>3</xdr:col><xdr:row>6</xdr:row></xdr:to>" : "";
    const std::string xml = "<xdr:wsDr xmlns:xdr=\"x\"><xdr:" + std::string(c.anchor) +
                            "><xdr:from><xdr:col>1</xdr:col><xdr:row>4</xdr:row></xdr:from>" + end +
                            "<xdr:pic/></xdr:" + element + "></xdr:wsDr>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    detail::follow_in_drawing(doc.document_element(), c.change);
    pugi::xml_node a = doc.document_element().first_child();
    EXPECT_EQ(a.child("xdr:from").child("xdr:row").text().as_int(), c.from_after);
    if (c.to_after >= 0) {
      EXPECT_EQ(a.child("xdr:to").child("xdr:row").text().as_int(), c.to_after);
    }
  }
}

// The rows of a sheet of the row features book's looks: 15 points a row, row 1 30 points high,
// row 6 45, row 8 hidden.
const char* const kLaidOutSheet =
    R"(<worksheet><sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1" ht="30" customHeight="1"/>)"
    R"(<row r="2"/><row r="6" ht="45" customHeight="1"/><row r="8" hidden="1"/></sheetData></worksheet>)";

// A picture anchored "absolute" keeps its place on the page: after a change of the rows above or
// under it, each end stands in the row and at the offset that now hold its position, from the
// rows' heights (a hidden row has none); one whose rows above keep their heights is left as
// written, even where its offset runs past its row.
TEST(XlsxRowChange, AFixedPictureKeepsItsPlaceOnThePage) {
  constexpr long long pt = 12700;  // EMU
  struct Case {
    const char* what;
    RowChange change;
    int from_row;
    long long from_off;
    int to_row;
    long long to_off;
  } cases[] = {
      // before: from row 4 at 0 (75 points down), to row 5 at 100000 (90 points and 100000)
      {"delete row 3: its 15 points go above it", RowChange::deleted(3, 1), 4, 0, 4, 15 * pt + 100000},
      {"insert 2 rows at 2, each 30 points as row 1", RowChange::inserted(2, 2), 2, 15 * pt, 3, 100000},
      {"delete rows 5-6 under it: its end falls past the hidden row", RowChange::deleted(5, 2), 4, 0, 6, 100000},
      {"the hidden row sorted up to row 3", RowChange::reordered(3, {5, 0, 1, 2, 3, 4}), 5, 0, 5, 15 * pt + 100000},
      {"delete row 10, below it", RowChange::deleted(10, 1), 4, 0, 5, 100000},
      {"insert a row at 9, below it", RowChange::inserted(9, 1), 4, 0, 5, 100000},
  };
  pugi::xml_document sheet;
  ASSERT_TRUE(sheet.load_string(kLaidOutSheet));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        R"(<xdr:wsDr xmlns:xdr="x"><xdr:twoCellAnchor editAs="absolute"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>)"
        R"(<xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff>)"
        R"(<xdr:row>5</xdr:row><xdr:rowOff>100000</xdr:rowOff></xdr:to><xdr:pic/></xdr:twoCellAnchor></xdr:wsDr>)"));
    const detail::RowHeights before = detail::RowHeights::of(sheet.document_element());
    pugi::xml_node a = doc.document_element().first_child();
    const bool moved = c.from_row != 4 || c.from_off != 0 || c.to_row != 5 || c.to_off != 100000;
    EXPECT_EQ(detail::place_fixed_anchors(doc.document_element(), before, before.after(c.change)), moved);
    EXPECT_EQ(a.child("xdr:from").child("xdr:row").text().as_int(), c.from_row);
    EXPECT_EQ(a.child("xdr:from").child("xdr:rowOff").text().as_llong(), c.from_off);
    EXPECT_EQ(a.child("xdr:to").child("xdr:row").text().as_int(), c.to_row);
    EXPECT_EQ(a.child("xdr:to").child("xdr:rowOff").text().as_llong(), c.to_off);
    EXPECT_STREQ(a.child("xdr:to").child_value("xdr:col"), "3");
  }
  // An offset past its row, as some programs write it, stays while nothing above it changes.
  pugi::xml_document loose;
  ASSERT_TRUE(loose.load_string(
      R"(<wsDr><twoCellAnchor editAs="absolute"><from><row>2</row><rowOff>900000</rowOff></from>)"
      R"(<to><row>3</row><rowOff>0</rowOff></to></twoCellAnchor></wsDr>)"));
  const detail::RowHeights before = detail::RowHeights::of(sheet.document_element());
  EXPECT_FALSE(detail::place_fixed_anchors(loose.document_element(), before, before.after(RowChange::deleted(9, 2))));
}

// The heights after a change, worked out from those before, are the heights of the row elements
// as the change leaves them: the same layout, so a fixed picture placed from it stands where the
// sheet's rows put it. Also on a sheet as a spreadsheet program lays it out, every row with the
// height fitted to its cells (no customHeight), which a blank row inserted below does not take.
TEST(XlsxRowChange, HeightsAfterAChangeAreThoseOfTheRowsItLeaves) {
  const char* const fitted =
      R"(<worksheet><sheetFormatPr defaultRowHeight="15"/><sheetData><row r="1" ht="15"/><row r="2" ht="15"/>)"
      R"(<row r="3" ht="48"/><row r="4" ht="15"/><row r="5" ht="30" customHeight="1"/><row r="6" ht="15"/>)"
      R"(</sheetData></worksheet>)";
  const RowChange changes[] = {RowChange::deleted(1, 1),   RowChange::deleted(5, 4),
                               RowChange::inserted(2, 3),  RowChange::inserted(7, 2),
                               RowChange::inserted(9, 1),  RowChange::inserted(4, 2),
                               RowChange::inserted(6, 1),  RowChange::reordered(1, {7, 5, 2, 0, 1, 3, 4, 6}),
                               RowChange::reordered(5, {1, 2, 3, 0})};
  for (const char* laid_out : {kLaidOutSheet, fitted}) {
    for (const RowChange& change : changes) {
      SCOPED_TRACE(std::to_string(int(change.kind)) + " at " + std::to_string(change.first) + " x" +
                   std::to_string(change.count) + (laid_out == fitted ? ", fitted heights" : ""));
      pugi::xml_document sheet;
      ASSERT_TRUE(sheet.load_string(laid_out));
      const detail::RowHeights before = detail::RowHeights::of(sheet.document_element());
      detail::move_rows(sheet.document_element().child("sheetData"), "S", change);
      const detail::RowHeights moved = detail::RowHeights::of(sheet.document_element()), worked = before.after(change);
      for (int row = 0; row <= 14; ++row) EXPECT_EQ(worked.top(row), moved.top(row)) << "row " << row;
    }
  }
}

// A chart's every formula follows the rows of the sheet it names (series name, categories,
// values, a title, data-label ranges of the extension lists), and nothing on other sheets; a
// pivot cache's source over the sheet shrinks and grows with it, and one over another sheet, one
// named, or one whose rows all go stays; a shape's text link and a form control's links follow
// the rows they name, on their own sheet or another.
TEST(XlsxRowChange, ChartFormulasPivotSourcesAndLinksFollowTheRowsTheyName) {
  pugi::xml_document chart;
  ASSERT_TRUE(chart.load_string(
      R"(<c:chartSpace xmlns:c="c" xmlns:c15="c15"><c:chart><c:title><c:tx><c:strRef><c:f>'대기열'!$B$1</c:f></c:strRef></c:tx></c:title>)"
      R"(<c:plotArea><c:barChart><c:ser><c:tx><c:strRef><c:f>'대기열'!$F$7</c:f></c:strRef></c:tx>)"
      R"(<c:cat><c:strRef><c:f>'대기열'!$A$1:$A$5</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>'대기열'!$F$1:$F$5</c:f></c:numRef></c:val>)"
      R"(<c:extLst><c:ext><c15:datalabelsRange><c15:f>대기열!$G$1:$G$5</c15:f></c15:datalabelsRange></c:ext></c:extLst></c:ser>)"
      R"(<c:ser><c:val><c:numRef><c:f>Other!$F$1:$F$5</c:f></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>)"));
  auto formulas = [&] {
    std::vector<std::string> out;
    for (pugi::xml_node f : detail::outside_formulas(detail::OutsidePart::Chart, chart.document_element()))
      out.push_back(f.text().get());
    return out;
  };
  EXPECT_TRUE(detail::follow_in_chart(chart.document_element(), "대기열", RowChange::deleted(2, 1)));
  EXPECT_EQ(formulas(), (std::vector<std::string>{"'대기열'!$B$1", "'대기열'!$F$6", "'대기열'!$A$1:$A$4",
                                                  "'대기열'!$F$1:$F$4", "대기열!$G$1:$G$4", "Other!$F$1:$F$5"}));
  EXPECT_TRUE(detail::follow_in_chart(chart.document_element(), "대기열", RowChange::inserted(2, 3)));
  EXPECT_EQ(formulas(), (std::vector<std::string>{"'대기열'!$B$1", "'대기열'!$F$9", "'대기열'!$A$1:$A$7",
                                                  "'대기열'!$F$1:$F$7", "대기열!$G$1:$G$7", "Other!$F$1:$F$5"}));
  EXPECT_FALSE(detail::follow_in_chart(chart.document_element(), "Third", RowChange::deleted(1, 1)));

  struct Case {
    const char* source;
    RowChange change;
    const char* ref_after;
  } pivots[] = {
      {R"(<worksheetSource ref="A1:C9" sheet="대기열"/>)", RowChange::deleted(3, 2), "A1:C7"},
      {R"(<worksheetSource ref="A1:C9" sheet="대기열"/>)", RowChange::inserted(2, 1), "A1:C10"},
      {R"(<worksheetSource ref="A3:C9" sheet="대기열"/>)", RowChange::inserted(2, 1), "A4:C10"},
      {R"(<worksheetSource ref="A1:C9" sheet="Other"/>)", RowChange::deleted(3, 2), "A1:C9"},
      {R"(<worksheetSource ref="A3:C4" sheet="대기열"/>)", RowChange::deleted(3, 2), "A3:C4"},
      {R"(<worksheetSource ref="A1:C9" sheet="대기열" r:id="rId1"/>)", RowChange::deleted(3, 2), "A1:C9"},
  };
  for (const auto& c : pivots) {
    SCOPED_TRACE(c.source);
    pugi::xml_document cache;
    ASSERT_TRUE(cache.load_string(
        (std::string(R"(<pivotCacheDefinition xmlns:r="r"><cacheSource type="worksheet">)") + c.source +
         "</cacheSource></pivotCacheDefinition>")
            .c_str()));
    detail::follow_in_pivot_cache(cache.document_element(), "대기열", c.change);
    EXPECT_STREQ(cache.document_element().child("cacheSource").child("worksheetSource").attribute("ref").value(),
                 c.ref_after);
  }

  pugi::xml_document drawing, control, vml;
  ASSERT_TRUE(drawing.load_string(
      R"(<xdr:wsDr xmlns:xdr="x"><xdr:twoCellAnchor><xdr:sp textlink="$A$5"/></xdr:twoCellAnchor>)"
      R"(<xdr:twoCellAnchor><xdr:sp textlink="'대기열'!$B$9"/></xdr:twoCellAnchor></xdr:wsDr>)"));
  ASSERT_TRUE(control.load_string(R"(<formControlPr objectType="Drop" fmlaLink="$C$6" fmlaRange="$D$1:$D$8"/>)"));
  ASSERT_TRUE(vml.load_string(
      R"(<xml xmlns:x="x"><v:shape xmlns:v="v"><x:ClientData ObjectType="Checkbox"><x:FmlaLink>$E$7</x:FmlaLink>)"
      R"(</x:ClientData></v:shape></xml>)"));
  // The changed sheet's own drawing and control, then a drawing on another sheet naming it.
  EXPECT_TRUE(detail::follow_links(drawing.document_element(), "대기열", "대기열", RowChange::deleted(2, 2)));
  EXPECT_TRUE(detail::follow_links(control.document_element(), "대기열", "대기열", RowChange::deleted(2, 2)));
  EXPECT_TRUE(detail::follow_links(vml.document_element(), "대기열", "대기열", RowChange::deleted(2, 2)));
  pugi::xml_node first = drawing.document_element().first_child();
  EXPECT_STREQ(first.first_child().attribute("textlink").value(), "$A$3");
  EXPECT_STREQ(first.next_sibling().first_child().attribute("textlink").value(), "'대기열'!$B$7");
  EXPECT_STREQ(control.document_element().attribute("fmlaLink").value(), "$C$4");
  EXPECT_STREQ(control.document_element().attribute("fmlaRange").value(), "$D$1:$D$6");
  EXPECT_STREQ(vml.document_element().first_child().first_child().child_value("x:FmlaLink"), "$E$5");
  EXPECT_TRUE(detail::follow_links(drawing.document_element(), "Other", "대기열", RowChange::inserted(1, 1)));
  EXPECT_STREQ(first.first_child().attribute("textlink").value(), "$A$3");  // Other's own A3
  EXPECT_STREQ(first.next_sibling().first_child().attribute("textlink").value(), "'대기열'!$B$8");
}

TEST(XlsxRowChange, ChangesThatWouldCutAnArrayOrATablesHeaderAreRefused) {
  detail::WholeRanges whole;
  whole.arrays.push_back({2, 11, 4, 11});                  // K2:K4
  whole.tables.push_back({"Table1", {6, 24, 9, 25}, 1});  // X6:Y9
  struct Case {
    std::vector<RowChange> changes;
    bool refused;
  } cases[] = {
      {{RowChange::deleted(3, 1)}, true},     // inside the array
      {{RowChange::deleted(1, 2)}, true},     // across its first row
      {{RowChange::deleted(2, 3)}, false},    // the whole array
      {{RowChange::inserted(3, 1)}, true},    // into the array
      {{RowChange::inserted(2, 1)}, false},   // above it
      {{RowChange::inserted(5, 1)}, false},   // below it
      {{RowChange::deleted(6, 1)}, true},     // the table's header alone
      {{RowChange::deleted(5, 2)}, true},     // its header and a row above
      {{RowChange::deleted(7, 3)}, false},    // its data rows
      {{RowChange::deleted(6, 4)}, false},    // the whole table
      {{RowChange::deleted(1, 1), RowChange::deleted(5, 1)}, true},  // the header, moved up by the first
      {{RowChange::inserted(1, 1), RowChange::deleted(6, 1)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.front().first);
    EXPECT_EQ(detail::refusal(whole, c.changes).has_value(), c.refused);
  }
  EXPECT_NE(detail::refusal(whole, {RowChange::deleted(6, 1)})->find("Table1"), std::string::npos);
}

std::filesystem::path make_feature_book(const test::TempDir& dir) {
  const auto file = dir / "features.xlsx";
  testing::make_feature_book(file, "S");
  return file;
}

json feature_dump(const std::filesystem::path& file) { return testing::sheet_features(file, "S"); }

TEST(XlsxRowChange, DeletingARowMovesEveryFeatureWithItsRowsAsLibreOfficeReadsThem) {
  test::TempDir dir;
  const auto file = make_feature_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.delete_rows("S", 3, 1));  // P-3
  expect_ok(wb.save());
  json expected = json::parse(testing::kFeaturesAfterDeletingRow3);
  expected["arrays"] = json::parse(R"([["J7", "J7"], ["K6", "K6:K7"]])");
  expected["column_a"] = json({"P-1", "P-2", "P-4", "P-5", "P-6", "P-7", "P-8"});

  json got = feature_dump(file);
  EXPECT_EQ(got, expected) << got.dump();

  // LibreOffice reads the same places: its own save of the file lists them where we put them,
  // and the table it computes over holds four rows of data (10, 30, 40, 50), the array 2 * (10 +
  // 20 + 40 + 50 + 60) over H1:H5 as they now stand.
  test::TempDir lo;
  auto conv = test::libreoffice_convert(file, "xlsx", lo / "out");
  ASSERT_TRUE(conv.ok()) << conv.last_run.err;
  got = feature_dump(conv.output);
  for (const char* what : {"validations", "merges", "hyperlinks", "notes", "column_a"})
    EXPECT_EQ(got[what], expected[what]) << what;
  EXPECT_EQ(got["tables"].dump().find("X1:Y6"), std::string::npos) << got["tables"].dump();
  const std::string other = testing::soffice_csv(file, 2, lo);
  EXPECT_EQ(other.substr(0, other.find('\n')), "130") << other;
  EXPECT_NE(other.find("\n4\n"), std::string::npos) << other;
  const std::string own = testing::soffice_csv(file, 1, lo);
  EXPECT_NE(own.find(",360,"), std::string::npos) << own;
}

TEST(XlsxRowChange, AnInsertThatTheTableSaveReportsMovesTheSheetsFeatures) {
  test::TempDir dir;
  const auto file = make_feature_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  // As the main table's save does: the cells were written by the caller; the sheet's features
  // and the formulas elsewhere follow the insert.
  bool elsewhere = false;
  expect_ok(wb.follow_row_changes("S", {RowChange::inserted(3, 1)}, &elsewhere));
  EXPECT_TRUE(elsewhere);  // Other!A3
  expect_ok(wb.save());
  json got = feature_dump(file);
  got.erase("arrays");     // in the cells, which the caller writes
  got.erase("column_a");
  EXPECT_EQ(got, json::parse(testing::kFeaturesAfterInsertingAboveRow3)) << got.dump();
}

TEST(XlsxRowChange, ARefusedChangeSaysWhyAndChangesNothing) {
  test::TempDir dir;
  const auto file = make_feature_book(dir);
  const json before = feature_dump(file);
  struct Case {
    RowChange change;
    const char* says;
  } cases[] = {
      {RowChange::deleted(1, 1), "머리글"},    // Table1's header row, the table's other rows staying
      {RowChange::deleted(8, 1), "배열 수식"},  // half of K7:K8
  };
  for (const auto& c : cases) {
    Workbook wb;
    expect_ok(wb.open(file));
    Status st = wb.delete_rows("S", c.change.first, c.change.count);
    EXPECT_EQ(st.code, ErrorCode::InvalidArgument);
    EXPECT_NE(st.error.find(c.says), std::string::npos) << st.error;
    EXPECT_FALSE(wb.modified());
    st = wb.follow_row_changes("S", {RowChange::inserted(8, 1)});
    EXPECT_NE(st.error.find("배열 수식"), std::string::npos) << st.error;
  }
  EXPECT_EQ(feature_dump(file), before);
}

TEST(XlsxRowChange, ATableWhoseRowsAllGoGoesWithItsPart) {
  test::TempDir dir;
  const auto file = make_feature_book(dir);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.delete_rows("S", 1, 6));
  expect_ok(wb.save());
  const json got = feature_dump(file);
  EXPECT_EQ(got["tables"], json::object());
  EXPECT_EQ(got["merges"], json::array());
  EXPECT_EQ(got["notes"], json::array());
  EXPECT_EQ(got["column_a"], json({"P-7", "P-8"}));
  for (const auto& [name, text] : testing::zip_entries(file)) {
    EXPECT_EQ(name.find("tables/"), std::string::npos) << name;
    EXPECT_EQ(text.find("tables/table1.xml"), std::string::npos) << name;
  }
}

// The opposite change with what the change took put back leaves every feature of the sheet as it
// was, the print area, the defined names and the charts over it (on it, on Other, on a chart
// sheet) among them, also where the change took a feature's own rows or the edge row of its
// range. (The cells, the sheet's own formulas and arrays among them, are the caller's: a table
// writes them back whole. Cell formulas elsewhere follow by the rule alone, which cannot bring
// back a reference whose rows went: the table's undo does not try.)
TEST(XlsxRowChange, TheOppositeChangeWithWhatTheChangeTookPutsEveryFeatureBack) {
  test::TempDir dir;
  const std::string sheet = testing::kRowFeaturesSheet;
  const RowChange changes[] = {RowChange::deleted(4, 1), RowChange::deleted(2, 1), RowChange::deleted(3, 1),
                               RowChange::deleted(7, 1), RowChange::deleted(9, 3), RowChange::inserted(3, 1),
                               RowChange::inserted(8, 2)};
  int n = 0;
  for (const RowChange& change : changes) {
    SCOPED_TRACE((change.kind == RowChange::Kind::Delete ? "delete " : "insert ") + std::to_string(change.first) +
                 "+" + std::to_string(change.count));
    const auto file = dir.path() / ("opposite" + std::to_string(++n) + ".xlsx");
    testing::make_row_features_book(file);
    json before = testing::row_features(file, sheet);
    RowFeatures taken;
    {
      Workbook wb;
      expect_ok(wb.open(file));
      expect_ok(wb.follow_row_changes(sheet, {change}, nullptr, &taken));
      expect_ok(wb.save());
    }
    ASSERT_NE(testing::row_features(file, sheet), before);
    {
      Workbook wb;
      expect_ok(wb.open(file));
      expect_ok(wb.follow_row_changes(sheet, {opposite(change)}, nullptr, nullptr, &taken));
      expect_ok(wb.save());
    }
    json got = testing::row_features(file, sheet);
    for (json* j : {&before, &got}) {
      for (auto it = (*j)["formulas"].begin(); it != (*j)["formulas"].end();)
        it = it.key().rfind("Other!", 0) == 0 ? (*j)["formulas"].erase(it) : std::next(it);
    }
    for (const auto& [name, value] : before.items()) EXPECT_EQ(got[name], value) << name;
  }
}

// What the packages written by hand below share: the namespaces, and write_package(path, parts),
// which writes each part with its XML declaration.
const std::string kHandPackage = R"py(
import sys, zipfile
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
XM = "http://schemas.microsoft.com/office/excel/2006/main"

def write_package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, xml in parts.items():
            z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + xml)
)py";

// A package written by hand (what openpyxl cannot write): sheet "S" (rows 1-8: P-1..P-8 in A,
// numbers in B:E), a pivot cache over S!A1:C6, a shape over rows 4-6 whose text is linked to
// $B$4, a drop-down control linked to $C$5 listing $D$2:$D$6, and two sparklines: F4 over
// S!B4:E4 and G8 over S!B1:B6. outside_links() reads those as the saved file holds them.
const std::string kOutsideLinksBook = kHandPackage + R"py(
CT = "application/vnd.openxmlformats-officedocument."
rows = "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>P-%d</t></is></c>' % (r, r, r) +
               "".join('<c r="%s%d"><v>%d</v></c>' % (c, r, r * 10 + i) for i, c in enumerate("BCDE")) + "</row>"
               for r in range(1, 9))
sparklines = "".join("<x14:sparkline><xm:f>%s</xm:f><xm:sqref>%s</xm:sqref></x14:sparkline>" % s
                     for s in (("S!B4:E4", "F4"), ("S!B1:B6", "G8")))
parts = {
    "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="%sspreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sspreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/drawings/drawing1.xml" ContentType="%sdrawing+xml"/>'
        '<Override PartName="/xl/ctrlProps/ctrlProp1.xml" ContentType="application/vnd.ms-excel.controlproperties+xml"/>'
        '<Override PartName="/xl/pivotCache/pivotCacheDefinition1.xml" '
        'ContentType="%sspreadsheetml.pivotCacheDefinition+xml"/></Types>' % (CT, CT, CT, CT),
    "_rels/.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL),
    "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets>'
        '<pivotCaches><pivotCache cacheId="1" r:id="rId2"/></pivotCaches></workbook>' % (MAIN, REL),
    "xl/_rels/workbook.xml.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
        'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/pivotCacheDefinition" '
        'Target="pivotCache/pivotCacheDefinition1.xml"/></Relationships>' % (PKG, REL, REL),
    "xl/worksheets/sheet1.xml": '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>%s</sheetData><drawing r:id="rId1"/>'
        '<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="%s"><x14:sparklineGroups xmlns:xm="%s">'
        '<x14:sparklineGroup><x14:colorSeries rgb="FF376092"/><x14:sparklines>%s</x14:sparklines></x14:sparklineGroup>'
        '</x14:sparklineGroups></ext></extLst></worksheet>' % (MAIN, REL, rows, X14, XM, sparklines),
    "xl/worksheets/_rels/sheet1.xml.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/drawing" '
        'Target="../drawings/drawing1.xml"/><Relationship Id="rId2" Type="%s/ctrlProp" '
        'Target="../ctrlProps/ctrlProp1.xml"/></Relationships>' % (PKG, REL, REL),
    "xl/drawings/drawing1.xml": '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><xdr:twoCellAnchor>'
        '<xdr:from><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
        '<xdr:to><xdr:col>11</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
        '<xdr:sp macro="" textlink="$B$4"><xdr:nvSpPr><xdr:cNvPr id="2" name="Box"/><xdr:cNvSpPr/></xdr:nvSpPr>'
        '<xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/>'
        '</xdr:twoCellAnchor></xdr:wsDr>',
    "xl/ctrlProps/ctrlProp1.xml": '<formControlPr xmlns="%s" objectType="Drop" dropStyle="combo" '
        'fmlaLink="$C$5" fmlaRange="$D$2:$D$6"/>' % X14,
    "xl/pivotCache/pivotCacheDefinition1.xml": '<pivotCacheDefinition xmlns="%s" xmlns:r="%s" refreshOnLoad="1">'
        '<cacheSource type="worksheet"><worksheetSource ref="A1:C6" sheet="S"/></cacheSource><cacheFields count="1">'
        '<cacheField name="P" numFmtId="0"><sharedItems/></cacheField></cacheFields></pivotCacheDefinition>' % (MAIN, REL),
}
write_package(sys.argv[1], parts)
)py";

json outside_links(const std::filesystem::path& file) {
  return testing::python_json(R"py(
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
text = lambda name: z.read(name).decode()
attr = lambda name, a: re.search(a + r'="([^"]*)"', text(name)).group(1)
print(json.dumps({
    "pivot_source": attr("xl/pivotCache/pivotCacheDefinition1.xml", "ref"),
    "text_link": attr("xl/drawings/drawing1.xml", "textlink"),
    "shape_rows": re.findall(r"<xdr:row>([0-9]+)</xdr:row>", text("xl/drawings/drawing1.xml")),
    "control": [attr("xl/ctrlProps/ctrlProp1.xml", "fmlaLink"), attr("xl/ctrlProps/ctrlProp1.xml", "fmlaRange")],
    "sparklines": re.findall(r"<x14:sparkline><xm:f>([^<]*)</xm:f><xm:sqref>([^<]*)</xm:sqref>",
                             text("xl/worksheets/sheet1.xml")),
}))
)py",
                              {file.string()});
}

// A delete that takes the rows a pivot cache's source, a linked shape or control, or a sparkline
// names cuts them (a source or range shrinks, a link becomes #REF!, a sparkline of a deleted row
// goes); the opposite insert cannot grow them back by the rule, so undo with what the delete took
// gives back each formula as it was, and the sparkline; the linked shape, whose rows all went,
// also comes back to them.
TEST(XlsxRowChange, UndoOfADeleteGivesBackPivotSourcesLinksAndSparklinesItCut) {
  test::TempDir dir;
  const auto file = dir / "outside.xlsx";
  const auto made = test::run_python(kOutsideLinksBook, {file.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const json before = outside_links(file);
  ASSERT_EQ(before["sparklines"].size(), 2u) << before;
  const RowChange change = RowChange::deleted(4, 3);
  RowFeatures taken;
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.apply_row_changes("S", {change}, nullptr, &taken));
  expect_ok(wb.save());
  json cut = outside_links(file);
  cut.erase("shape_rows");
  EXPECT_EQ(cut, json::parse(R"({"pivot_source": "A1:C3", "text_link": "#REF!",
      "control": ["#REF!", "$D$2:$D$3"], "sparklines": [["S!B1:B3", "G5"]]})"));
  expect_ok(wb.apply_row_changes("S", {opposite(change)}, nullptr, nullptr, &taken));
  expect_ok(wb.save());
  EXPECT_EQ(outside_links(file), before);
}

// A package written by hand: sheet "S" (rows 1-8: P-1..P-8 in A) with a merge over B5:C5, a
// validation on D5 and a link on I5 (each its list's only one), conditional formats on H5 and H7,
// a filter over A1:I8 sorted by H2:H8, page breaks after rows 3 and 6, and in the
// extension lists a conditional format on E5, a validation on F5 and two sparkline groups: one
// of a sparkline in G5, one of G7 and G8.
const std::string kLastItemsBook = kHandPackage + R"py(
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."
rows = "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>P-%d</t></is></c></row>' % (r, r, r) for r in range(1, 9))
spark = lambda cells: "<x14:sparklineGroup><x14:colorSeries rgb=\"FF376092\"/><x14:sparklines>%s</x14:sparklines>" \
    "</x14:sparklineGroup>" % "".join("<x14:sparkline><xm:f>S!B%d:E%d</xm:f><xm:sqref>G%d</xm:sqref></x14:sparkline>"
                                      % (r, r, r) for r in cells)
sheet = ('<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:A8"/><sheetData>%s</sheetData>'
    '<autoFilter ref="A1:I8"><sortState ref="A2:I8"><sortCondition ref="H2:H8"/></sortState></autoFilter>'
    '<mergeCells count="1"><mergeCell ref="B5:C5"/></mergeCells>'
    '<conditionalFormatting sqref="H5"><cfRule type="expression" priority="2"><formula>$A5&lt;&gt;""</formula>'
    '</cfRule></conditionalFormatting><conditionalFormatting sqref="H7"><cfRule type="expression" priority="3">'
    '<formula>$A7&lt;&gt;""</formula></cfRule></conditionalFormatting>'
    '<dataValidations count="1" disablePrompts="1"><dataValidation type="whole" sqref="D5">'
    '<formula1>1</formula1></dataValidation></dataValidations>'
    '<hyperlinks><hyperlink ref="I5" location="S!A1" display="P-1"/></hyperlinks>'
    '<rowBreaks count="2" manualBreakCount="2"><brk id="3" max="16383" man="1"/><brk id="6" max="16383" man="1"/>'
    '</rowBreaks><extLst>'
    '<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="%s"><x14:conditionalFormattings>'
    '<x14:conditionalFormatting xmlns:xm="%s"><x14:cfRule type="expression" priority="1" '
    'id="{00000000-0000-0000-0000-000000000001}"><xm:f>$A5&lt;&gt;""</xm:f></x14:cfRule><xm:sqref>E5</xm:sqref>'
    '</x14:conditionalFormatting></x14:conditionalFormattings></ext>'
    '<ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" xmlns:x14="%s"><x14:dataValidations count="1" xmlns:xm="%s">'
    '<x14:dataValidation type="list"><x14:formula1><xm:f>S!$A$1:$A$2</xm:f></x14:formula1><xm:sqref>F5</xm:sqref>'
    '</x14:dataValidation></x14:dataValidations></ext>'
    '<ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="%s"><x14:sparklineGroups xmlns:xm="%s">%s%s'
    '</x14:sparklineGroups></ext></extLst></worksheet>') % (MAIN, REL, rows, X14, XM, X14, XM, X14, XM,
                                                            spark([5]), spark([7, 8]))
parts = {
    "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/></Types>' % (CT, CT),
    "_rels/.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL),
    "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
        '</sheets></workbook>' % (MAIN, REL),
    "xl/_rels/workbook.xml.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>' % (PKG, REL),
    "xl/worksheets/sheet1.xml": sheet,
}
write_package(sys.argv[1], parts)
)py";

// The saved sheet's raw XML as a strict reader checks it: every list the schema requires children
// of holds some, every count counts its list, no range list is empty; what is left of the
// features; and the part in canonical form.
json sheet_as_checked(const std::filesystem::path& file) {
  return testing::python_json(R"py(
import json, sys, zipfile
import xml.etree.ElementTree as ET
xml = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
local = lambda e: e.tag.split("}")[-1]
kids = lambda e: [c for c in e if isinstance(c.tag, str)]
NONEMPTY = {"mergeCells", "dataValidations", "hyperlinks", "protectedRanges", "ignoredErrors", "conditionalFormatting",
            "conditionalFormattings", "sparklineGroups", "sparklineGroup", "sparklines", "ext", "extLst"}
rows = lambda ref: [int("".join(ch for ch in end if ch.isdigit())) for end in ref.split(":")]
within = lambda inner, outer: min(rows(outer)) <= min(rows(inner)) and max(rows(inner)) <= max(rows(outer))
faults, left = [], {"merges": [], "formats": [], "validations": [], "links": [], "filter": [], "breaks": [],
                    "sparkline_groups": [], "ext_lists": []}
for e in ET.fromstring(xml).iter():
    name = local(e)
    if name in NONEMPTY and not kids(e):
        faults.append("empty " + name)
    if name == "sparklineGroup" and not any(local(c) == "sparklines" and kids(c) for c in kids(e)):
        faults.append("sparklineGroup without sparklines")
    if "count" in e.attrib and int(e.get("count")) != len(kids(e)):
        faults.append("%s count=%s of %d" % (name, e.get("count"), len(kids(e))))
    if "manualBreakCount" in e.attrib and int(e.get("manualBreakCount")) != sum(c.get("man") in ("1", "true") for c in kids(e)):
        faults.append("%s manualBreakCount=%s" % (name, e.get("manualBreakCount")))
    if ("sqref" in e.attrib and not e.get("sqref").strip()) or (name == "sqref" and not (e.text or "").strip()):
        faults.append("empty sqref in " + name)
    if name == "mergeCell": left["merges"].append(e.get("ref"))
    if name == "conditionalFormatting" and "sqref" in e.attrib: left["formats"].append(e.get("sqref"))
    if name == "hyperlink": left["links"].append(e.get("ref"))
    if name in ("autoFilter", "sortState", "sortCondition"): left["filter"].append(e.get("ref"))
    for c in kids(e):
        if name in ("autoFilter", "sortState") and "ref" in c.attrib and not within(c.get("ref"), e.get("ref")):
            faults.append("%s %s outside %s" % (local(c), c.get("ref"), e.get("ref")))
    if name == "dataValidation": left["validations"].append(e.get("sqref") or kids(e)[-1].text)
    if name == "brk": left["breaks"].append(e.get("id"))
    if name == "sparklineGroup":
        left["sparkline_groups"].append([s.text for s in e.iter() if local(s) == "sqref"])
    if name == "ext": left["ext_lists"].append(local(kids(e)[0]) if kids(e) else "")
print(json.dumps({"faults": faults, "left": left, "canonical": ET.canonicalize(xml)}))
)py",
                              {file.string()});
}

// A change that takes the last item of a list, or every sparkline of a group, takes the list or
// the group with it (and an extension or extension list left empty), and sets the counts of what
// stays: a strict spreadsheet program would call the sheet damaged otherwise. The opposite change
// with what the change took gives the sheet back as stored.
TEST(XlsxRowChange, AChangeThatTakesAListsLastItemsLeavesNoEmptyListOrStaleCount) {
  test::TempDir dir;
  const auto book = dir / "last_items.xlsx";
  const auto made = test::run_python(kLastItemsBook, {book.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const json before = sheet_as_checked(book);
  ASSERT_EQ(before["faults"], json::array()) << before;
  struct Case {
    RowChange change;
    const char* left;
  } cases[] = {
      {RowChange::deleted(5, 1), R"({"merges": [], "formats": ["H6"], "validations": [], "links": [],
          "filter": ["A1:I7", "A2:I7", "H2:H7"], "breaks": ["3", "5"], "sparkline_groups": [["G6", "G7"]], "ext_lists": ["sparklineGroups"]})"},
      {RowChange::deleted(7, 2), R"({"merges": ["B5:C5"], "formats": ["H5"], "validations": ["D5", "F5"],
          "links": ["I5"], "filter": ["A1:I6", "A2:I6", "H2:H6"], "breaks": ["3", "6"], "sparkline_groups": [["G5"]],
          "ext_lists": ["conditionalFormattings", "dataValidations", "sparklineGroups"]})"},
      {RowChange::deleted(3, 1), R"({"merges": ["B4:C4"], "formats": ["H4", "H6"], "validations": ["D4", "F4"],
          "links": ["I4"], "filter": ["A1:I7", "A2:I7", "H2:H7"], "breaks": ["5"], "sparkline_groups": [["G4"], ["G6", "G7"]],
          "ext_lists": ["conditionalFormattings", "dataValidations", "sparklineGroups"]})"},
      {RowChange::deleted(5, 4), R"({"merges": [], "formats": [], "validations": [], "links": [],
          "filter": ["A1:I4", "A2:I4", "H2:H4"], "breaks": ["3"],
          "sparkline_groups": [], "ext_lists": []})"},
      {RowChange::deleted(1, 8), R"({"merges": [], "formats": [], "validations": [], "links": [], "filter": [],
          "breaks": [],
          "sparkline_groups": [], "ext_lists": []})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("delete " + std::to_string(c.change.first) + "+" + std::to_string(c.change.count));
    const auto file = dir / ("last" + std::to_string(++n) + ".xlsx");
    std::filesystem::copy_file(book, file);
    RowFeatures taken;
    {
      Workbook wb;
      expect_ok(wb.open(file));
      expect_ok(wb.follow_row_changes("S", {c.change}, nullptr, &taken));
      expect_ok(wb.save());
    }
    const json got = sheet_as_checked(file);
    EXPECT_EQ(got["faults"], json::array());
    EXPECT_EQ(got["left"], json::parse(c.left)) << got["left"].dump();
    {
      Workbook wb;
      expect_ok(wb.open(file));
      expect_ok(wb.follow_row_changes("S", {opposite(c.change)}, nullptr, nullptr, &taken));
      expect_ok(wb.save());
    }
    EXPECT_EQ(sheet_as_checked(file)["canonical"], before["canonical"]);
  }
}

// Rows inserted below a row of its own height and format (as a spreadsheet program's row menu
// inserts them, LibreOffice's among them) are as high and formatted as that row, and shown even
// below a hidden row; below a plain row, or at the top, they are plain; below a row whose height
// was fitted to its cells (P-7's three lines, no customHeight), of the standard height. Read back
// by openpyxl.
TEST(XlsxRowChange, InsertedRowsAreAsHighAndFormattedAsTheRowAbove) {
  test::TempDir dir;
  const auto file = dir / "looks.xlsx";
  const auto made = test::run_python(R"py(
import re, sys, zipfile, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for r in range(1, 8):
    ws.cell(r, 1, "P-%d" % r)
ws.row_dimensions[1].height = 30
ws.row_dimensions[3].height = 40
ws.row_dimensions[3].fill = PatternFill("solid", fgColor="FFFF0000")
ws.row_dimensions[3].font = Font(bold=True)
ws.row_dimensions[5].hidden = True
ws.row_dimensions[5].height = 25
ws.row_dimensions[7].height = 48
wb.save(sys.argv[1])
src = zipfile.ZipFile(sys.argv[1])
parts = {i.filename: src.read(i) for i in src.infolist()}
src.close()
sheet = parts["xl/worksheets/sheet1.xml"].decode()
parts["xl/worksheets/sheet1.xml"] = re.sub(r'(<row r="7"[^>]*?) customHeight="1"', r"\1", sheet).encode()
assert 'customHeight' not in re.search(r'<row r="7"[^>]*>', parts["xl/worksheets/sheet1.xml"].decode()).group(0)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for name, data in parts.items():
        out.writestr(name, data)
)py",
                                     {file.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  {
    Workbook wb;
    expect_ok(wb.open(file));
    // Each change in order: 2 rows below P-3 (rows 4-5), one below the hidden P-5 (now row 7),
    // one at the top, one below P-7 (now row 11).
    expect_ok(wb.apply_row_changes("S", {RowChange::inserted(4, 2), RowChange::inserted(8, 1), RowChange::inserted(1, 1),
                                         RowChange::inserted(12, 1)}));
    expect_ok(wb.save());
  }
  const auto read = test::run_python(R"py(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["S"]
out = {}
for r in range(1, 13):
    d = ws.row_dimensions[r]
    out[str(r)] = [ws.cell(r, 1).value, d.ht, bool(d.customHeight), bool(d.hidden),
                   d.fill.fgColor.rgb if d.fill is not None and d.fill.fill_type else None, bool(d.font and d.font.b)]
print(json.dumps(out))
)py",
                                     {file.string()});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  // openpyxl counts every height as the row's own (P-7's too).
  EXPECT_EQ(json::parse(read.out), json::parse(R"({
    "1": [null, null, false, false, null, false],
    "2": ["P-1", 30, true, false, null, false],
    "3": ["P-2", null, false, false, null, false],
    "4": ["P-3", 40, true, false, "FFFF0000", true],
    "5": [null, 40, true, false, "FFFF0000", true],
    "6": [null, 40, true, false, "FFFF0000", true],
    "7": ["P-4", null, false, false, null, false],
    "8": ["P-5", 25, true, true, null, false],
    "9": [null, 25, true, false, null, false],
    "10": ["P-6", null, false, false, null, false],
    "11": ["P-7", 48, true, false, null, false],
    "12": [null, null, false, false, null, false]})"));
}

// The rows of a sheet as stored, without their cells (height, hidden flag, format, outline), and
// its drawings: what a row change and its opposite with what the change took put back must leave
// byte for byte.
json row_elements_and_drawings(const std::filesystem::path& file) {
  json out = json::object();
  for (const auto& [name, text] : testing::zip_entries(file)) {
    const bool drawing = name.rfind("xl/drawings/drawing", 0) == 0;
    if (!drawing && name.rfind("xl/worksheets/sheet", 0) != 0) continue;
    pugi::xml_document doc;
    if (!doc.load_string(text.c_str())) continue;
    if (drawing) {
      std::ostringstream xml;
      doc.document_element().print(xml, "", pugi::format_raw);
      out[name] = xml.str();
      continue;
    }
    json rows = json::array();
    for (pugi::xml_node r : doc.document_element().child("sheetData").children("row")) {
      json attributes = json::object();
      for (pugi::xml_attribute a : r.attributes())
        if (std::string_view(a.name()) != "spans") attributes[a.name()] = a.value();
      rows.push_back(attributes);
    }
    out[name] = rows;
  }
  return out;
}

// As the table's undo does it: the change with the rows moving in the file, then its opposite with
// what the change took put back and the rows as they were read written over it. The rows' own
// heights and formats and the drawings' anchors (a fixed picture placed anew by the change among
// them) come back as stored, also where the rows inserted by the opposite took the height of the
// row above them.
TEST(XlsxRowChange, UndoOfARowChangeGivesBackTheRowsAndAnchorsAsStored) {
  test::TempDir dir;
  const std::string sheet = testing::kRowFeaturesSheet;
  const RowChange changes[] = {RowChange::deleted(7, 1), RowChange::deleted(2, 2), RowChange::deleted(3, 1),
                               RowChange::deleted(5, 2), RowChange::inserted(2, 2), RowChange::inserted(7, 1),
                               RowChange::reordered(1, {8, 7, 6, 5, 4, 3, 2, 1, 11, 10, 9, 0})};
  int n = 0;
  for (const RowChange& change : changes) {
    SCOPED_TRACE(std::to_string(int(change.kind)) + " at " + std::to_string(change.first) + " x" +
                 std::to_string(change.count));
    const auto file = dir.path() / ("undo" + std::to_string(++n) + ".xlsx");
    testing::make_row_features_book(file, true, true);
    const json before = row_elements_and_drawings(file);
    const json features_before = testing::row_features(file, sheet);
    std::vector<Row> rows;
    RowFeatures taken;
    {
      Workbook wb;
      expect_ok(wb.open(file));
      expect_ok(wb.read_sheet(sheet, rows));
      expect_ok(wb.apply_row_changes(sheet, {change}, nullptr, &taken));
      expect_ok(wb.save());
    }
    ASSERT_NE(row_elements_and_drawings(file), before);
    {
      Workbook wb;
      expect_ok(wb.open(file));
      expect_ok(wb.apply_row_changes(sheet, {opposite(change)}, nullptr, nullptr, &taken));
      WriteArea area;
      area.clear_below = true;
      expect_ok(wb.write_rows(sheet, rows, area));
      expect_ok(wb.save());
    }
    const json after = row_elements_and_drawings(file);
    for (const auto& [name, value] : before.items()) EXPECT_EQ(after[name], value) << name;
    EXPECT_EQ(testing::row_features(file, sheet)["fixed_pictures"], features_before["fixed_pictures"]);
  }
}

}  // namespace
}  // namespace kestrin::xlsx
