// Workbooks the open refuses, as the teacher reads the refusal: what is wrong, in words that name
// the sheet or the part, and what to do, in Korean; the file stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "tests/platform/package_shapes.hpp"
#include "tests/support/test_support.hpp"

namespace kestrin::xlsx {
namespace {

TEST(XlsxOpenRefusals, EachRefusalSaysWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* shape;
    std::vector<const char*> words;  // what is wrong, where, and the mend
  } cases[] = {
      // Was "[Content_Types].xml이 없습니다".
      {"empty file", {"파일이 비어 있습니다", "백업본", "여십시오"}},
      // Was "시트의 관계가 없습니다", naming neither the sheet nor a mend.
      {"empty r:id", {"'추가' 시트", "r:id", "비어 있어", "지우거나", "여십시오"}},
      // Was "내용이 비어 있습니다".
      {"utf-16 mark over utf-8", {"xl/worksheets/sheet2.xml", "UTF-16", "UTF-8", "다시 저장한 뒤 여십시오"}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const auto file = dir / (std::string(c.shape) + ".xlsx");
    const auto made = test::run_python(R"(
import sys, zipfile, openpyxl
shape, path = sys.argv[1], sys.argv[2]
if shape == "empty file":
    open(path, "wb").close()
    sys.exit(0)
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
ws.append(["P-1", "지문"])
wb.create_sheet("시험").append(["P-1", "지문", "문제"])
wb.save(path + ".base")
with zipfile.ZipFile(path + ".base") as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for info in src.infolist():
        data = src.read(info.filename)
        if shape == "empty r:id" and info.filename == "xl/workbook.xml":
            data = data.replace(b"</sheets>", b'<sheet name="\xec\xb6\x94\xea\xb0\x80" sheetId="9" r:id=""/></sheets>')
            assert b'r:id=""' in data
        if shape == "utf-16 mark over utf-8" and info.filename == "xl/worksheets/sheet2.xml":
            data = b"\xff\xfe" + data
        out.writestr(info, data)
)",
                                       {c.shape, file.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string before = *read_whole_file(file);
    Workbook wb;
    Status st = wb.open(file);
    if (st) st = wb.check_contents();
    for (const std::string& sheet : st ? wb.sheet_names() : std::vector<std::string>{}) {
      std::vector<Row> rows;
      if (st = wb.read_sheet(sheet, rows); !st) break;
    }
    ASSERT_FALSE(st);
    EXPECT_EQ(st.code, ErrorCode::NotXlsx);
    for (const char* w : c.words) EXPECT_NE(st.error.find(w), std::string::npos) << w << " in " << st.error;
    for (const char* old : {"[Content_Types].xml이 없습니다", "시트의 관계가 없습니다", "내용이 비어 있습니다"})
      EXPECT_EQ(st.error.find(old), std::string::npos) << st.error;
    EXPECT_FALSE(test::holds_library_english(st.error)) << st.error;
    EXPECT_EQ(*read_whole_file(file), before);
  }
}

}  // namespace
}  // namespace kestrin::xlsx
