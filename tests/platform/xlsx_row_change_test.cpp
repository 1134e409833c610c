// Rows deleted or inserted: what each feature of a sheet becomes (formulas, ranges, tables,
// validations, conditional formats, merges, hyperlinks, notes, the print area, array formulas),
// read back by openpyxl, and by LibreOffice where its reading is the point.
#include <gtest/gtest.h>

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

// A conditional format's or validation's formula stands for every cell of its range, counted from
// the range's top: its relative rows keep their distance from the top wherever the top moves,
// also when the top row itself goes; its absolute rows follow the change as cell references do.
TEST(XlsxRowChange, FormulasOfConditionalFormatsAndValidationsKeepTheirDistanceFromTheirRangesTop) {
  struct Case {
    RowChange change;
    const char* sqref;
    const char* formula;
  } cases[] = {
      {RowChange::deleted(3, 1), "C2:C5", "$H2>$H$7"},
      {RowChange::deleted(2, 1), "C2:C5", "$H2>$H$7"},  // the top row went: the next row is the top
      {RowChange::deleted(1, 1), "C1:C5", "$H1>$H$7"},
      {RowChange::inserted(1, 2), "C4:C8", "$H4>$H$10"},
      {RowChange::inserted(4, 1), "C2:C7", "$H2>$H$9"},
      {RowChange::deleted(8, 1), "C2:C6", "$H2>#REF!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.change.first) + (c.change.kind == RowChange::Kind::Delete ? " deleted" : " inserted"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        R"(<worksheet><sheetData/><conditionalFormatting sqref="C2:C6"><cfRule type="expression"><formula>$H2&gt;$H$8</formula></cfRule></conditionalFormatting>)"
        R"(<dataValidations count="1"><dataValidation type="custom" sqref="C2:C6"><formula1>$H2&gt;$H$8</formula1></dataValidation></dataValidations></worksheet>)"));
    pugi::xml_node root = doc.document_element();
    EXPECT_TRUE(detail::follow_in_worksheet(root, "S", c.change));
    pugi::xml_node cf = root.child("conditionalFormatting");
    EXPECT_STREQ(cf.attribute("sqref").value(), c.sqref);
    EXPECT_STREQ(cf.child("cfRule").child_value("formula"), c.formula);
    pugi::xml_node dv = root.child("dataValidations").child("dataValidation");
    EXPECT_STREQ(dv.attribute("sqref").value(), c.sqref);
    EXPECT_STREQ(dv.child_value("formula1"), c.formula);
  }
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
// was, the print area and the defined names among them, also where the change took a feature's
// own rows or the edge row of its range. (The cells, the sheet's own formulas and arrays among
// them, are the caller's: a table writes them back whole. Formulas elsewhere follow by the rule
// alone, which cannot bring back a reference whose rows went: the table's undo does not try.)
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

}  // namespace
}  // namespace kestrin::xlsx
