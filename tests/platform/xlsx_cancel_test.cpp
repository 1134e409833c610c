// A long read called off by its owner's cancel check: at the part's parse and during the walk
// over its rows, handing out nothing and leaving the workbook readable as before.
#include <gtest/gtest.h>

#include "platform/xlsx/workbook.hpp"
#include "test_support.hpp"

namespace kestrin::xlsx {
namespace {

TEST(XlsxCancel, AReadStopsAtTheCheckAndTheNextReadIsWhole) {
  test::TempDir dir;
  const auto path = dir / "rows.xlsx";
  {
    Workbook wb;
    ASSERT_TRUE(wb.create("대기열"));
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10000; ++i) rows.push_back({"P" + std::to_string(i), "text " + std::to_string(i)});
    ASSERT_TRUE(wb.write_text_rows("대기열", rows));
    ASSERT_TRUE(wb.save_as(path));
  }
  // Called off at the n-th look: the first looks are the part's parse, the later ones the walk.
  for (const int at : {1, 3, 5, 20}) {
    SCOPED_TRACE(at);
    Workbook wb;
    ASSERT_TRUE(wb.open(path, OpenMode::ReadOnly));
    int looks = 0;
    wb.set_cancel_check([&] { return ++looks >= at; });
    std::vector<std::vector<std::string>> rows;
    const Status st = wb.read_sheet_text("대기열", rows, 2);
    EXPECT_EQ(st.code, ErrorCode::Cancelled);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(looks, at) << "no look after the one that said stop";
    // The walk looks every few hundred rows: 10,000 rows give dozens of looks, not thousands.
    wb.set_cancel_check([&] { return ++looks > 1000000; });
    looks = 0;
    ASSERT_TRUE(wb.read_sheet_text("대기열", rows, 2));
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows[9999][0], "P10000");
    EXPECT_GT(looks, 10);
    EXPECT_LT(looks, 200);
  }
}

}  // namespace
}  // namespace kestrin::xlsx
