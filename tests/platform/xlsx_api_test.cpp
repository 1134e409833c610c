#include <gtest/gtest.h>

#include "platform/xlsx/workbook.hpp"

namespace xlsx = kestrin::xlsx;

TEST(XlsxApi, ColumnLetters) {
  EXPECT_EQ(xlsx::column_letters(1), "A");
  EXPECT_EQ(xlsx::column_letters(14), "N");
  EXPECT_EQ(xlsx::column_letters(28), "AB");
  EXPECT_EQ(xlsx::column_letters(16384), "XFD");
  EXPECT_EQ(xlsx::column_letters(0), "");
}
