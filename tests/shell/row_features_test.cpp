// The sheet's own features follow every row operation of the main table (행 삭제, 행 삽입, cut)
// and of the passage deletion tool, as a spreadsheet program's own delete and insert move them:
// the table with its autofilter, validations, conditional formats, merges, hyperlinks, notes and
// the print area. Read back by openpyxl, and by LibreOffice computing over the moved table.
#include <QApplication>

#include <fstream>

#include "shell/core/tools/passage_delete.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

using namespace kestrin;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr const char* kRfSheet = "빈칸추론_Normal";

json rf_features(const fs::path& book) {
  json got = xlsx::testing::sheet_features(book, kRfSheet);
  got.erase("arrays");  // the table's rows are written from their values: their own concern
  got.erase("column_a");
  return got;
}

// The values LibreOffice computes on "Other" (A1 =SUM(Table1[Val]), A2 =ROWS(Table1[Val])).
std::string rf_other_values(const fs::path& book, const fs::path& dir) {
  auto r = test::libreoffice_convert(
      book, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,3", dir);
  EXPECT_TRUE(r.ok()) << r.last_run.err;
  if (!r.ok()) return {};
  std::ifstream in(r.output);
  std::string a1, a2;
  std::getline(in, a1);
  std::getline(in, a2);
  return a1 + "," + a2;
}
}  // namespace

class RowFeaturesTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    book = home / "features.xlsx";
    xlsx::testing::make_feature_book(book, kRfSheet, /*queue_first=*/true);
    frame->load_file(QString::fromStdString(book.string()));
    frame->sheet_selector()->setCurrentIndex(frame->sheet_selector()->findText(QString::fromUtf8(kRfSheet)));
    frame->on_sheet_select(QString::fromUtf8(kRfSheet));
    ASSERT_EQ(frame->whole_rows().size(), 8u);
  }
  fs::path book;
};

TEST_F(RowFeaturesTest, DeleteAndCutMoveTheSheetsFeaturesWithTheirRows) {
  frame->select_rows({2}, 2);  // P-3
  frame->delete_row();
  EXPECT_EQ(rf_features(book), json::parse(xlsx::testing::kFeaturesAfterDeletingRow3));
  EXPECT_EQ(rf_other_values(book, home / "lo-delete"), "130,4");  // 10 + 30 + 40 + 50 over four rows

  // A cut deletes as 행 삭제 does: P-4, now in row 3, goes with its hyperlink.
  frame->select_rows({2}, 2);
  frame->cut_row();
  const json after_cut = rf_features(book);
  EXPECT_EQ(after_cut["tables"], json::parse(R"({"Table1": ["X1:Y4", "X1:Y4"]})"));
  EXPECT_EQ(after_cut["hyperlinks"], json::array());
  EXPECT_EQ(after_cut["notes"], json::parse(R"([["A3", "note of P-5"]])"));
  EXPECT_EQ(after_cut["validations"], json::parse(R"([["B3", "\"c,d\""]])"));
}

TEST_F(RowFeaturesTest, InsertMovesTheFeaturesAndGrowsTheTableItLandsIn) {
  frame->select_rows({2}, 2);  // above P-3: P-3 and everything below move one down
  frame->insert_row_above();
  EXPECT_EQ(rf_features(book), json::parse(xlsx::testing::kFeaturesAfterInsertingAboveRow3));
  // The table left where it was would end above its last row and sum 100 over five rows.
  EXPECT_EQ(rf_other_values(book, home / "lo-insert"), "150,6");
}

TEST_F(RowFeaturesTest, DeletingTheTablesHeaderRowIsRefusedAndTheTableStays) {
  const json before = rf_features(book);
  const auto rows_before = frame->whole_rows().size();
  frame->select_rows({0}, 0);  // P-1: the row of Table1's header
  frame->delete_row();
  EXPECT_EQ(frame->whole_rows().size(), rows_before);
  EXPECT_EQ(rf_features(book), before);
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(boxes.back().text.contains(QStringLiteral("머리글"))) << boxes.back().text.toStdString();
}

TEST_F(RowFeaturesTest, ThePassageDeletionToolKeepsTheFeaturesOfTheRowsItKeeps) {
  PassageDeletion result;
  ASSERT_TRUE(delete_passages(book, {"P-3"}, false, result));
  EXPECT_EQ(result.rows_removed, 1);
  EXPECT_EQ(rf_features(book), json::parse(xlsx::testing::kFeaturesAfterDeletingRow3));
  const json column_a = xlsx::testing::sheet_features(book, kRfSheet)["column_a"];
  EXPECT_EQ(column_a, json({"P-1", "P-2", "P-4", "P-5", "P-6", "P-7", "P-8"}));
  // The comments part and the table part are still in the package, and LibreOffice computes over
  // the moved table.
  const auto entries = xlsx::testing::zip_entries(book);
  EXPECT_TRUE(entries.count("xl/tables/table1.xml"));
  EXPECT_EQ(rf_other_values(book, home / "lo-tool"), "130,4");
}
