// Local headers that differ from the zip directory: where they differ only in what no reader
// reads an entry by (times, sizes a data descriptor gives), the package opens, edits and saves as
// any other; where a reader walking the local headers would read another thing than one going by
// the directory, it is refused at open, in Korean, naming the entry, and the file stays as it was.
#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "platform/docx/docx_package.hpp"
#include "platform/xlsx/detail.hpp"
#include "tests/platform/package_shapes.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/platform/zip_forge.hpp"

namespace kestrin::xlsx {
namespace {
using testing::expect_ok;

const char* const kGoodShapes[] = {"data descriptors", "data descriptors, sizes in local headers", "local times"};

TEST(PackageLocalHeaders, WorkbooksWhoseLocalHeadersDifferOnlyInTimesOrDescriptorSizesOpenAndSave) {
  test::TempDir dir;
  for (const char* shape : kGoodShapes) {
    SCOPED_TRACE(shape);
    const auto file = dir / "book.xlsx";
    test::make_package_shape(file, "xlsx", shape);
    ASSERT_EQ(testing::openpyxl_dump(file)["cells"]["시험"][2][2], "문제 3") << "openpyxl reads it";
    const std::string exam_before = testing::zip_entries(file).at("xl/worksheets/sheet2.xml");

    Workbook wb;
    const Status opened = wb.open(file);
    ASSERT_TRUE(opened.ok()) << opened.error;
    Cell cell;
    expect_ok(wb.read_cell("시험", 3, 3, cell));
    EXPECT_EQ(cell.text, "문제 3");
    expect_ok(wb.write_text_rows("대기열", {{"P-9", "바뀐 지문"}}));
    expect_ok(wb.save());
    const auto cells = testing::openpyxl_dump(file)["cells"];
    EXPECT_EQ(cells["대기열"][0][1], "바뀐 지문");
    EXPECT_EQ(cells["시험"][2][2], "문제 3");
    EXPECT_EQ(testing::zip_entries(file).at("xl/worksheets/sheet2.xml"), exam_before);
  }
}

// LibreOffice, an independent reader, takes the streamed workbook with sizes in its local headers
// as the good workbook it is.
TEST(PackageLocalHeaders, LibreOfficeReadsTheStreamedWorkbookWithSizesInItsLocalHeaders) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  test::make_package_shape(file, "xlsx", "data descriptors, sizes in local headers");
  EXPECT_NE(testing::soffice_csv(file, 2, dir).find("문제 3"), std::string::npos);
}

TEST(PackageLocalHeaders, AWordFileWhoseLocalHeadersCarryOtherTimesOpens) {
  test::TempDir dir;
  for (const char* shape : kGoodShapes) {
    SCOPED_TRACE(shape);
    const auto file = dir / "cover.docx";
    test::make_package_shape(file, "docx", shape);
    const auto read = test::run_command(
        {test::kSystemPython, "-c", "import docx,sys; print(docx.Document(sys.argv[1]).paragraphs[0].text)", file.string()});
    ASSERT_EQ(read.out, "표지 제목\n") << read.err;
    auto cover = docx::DocxPackage::open(file, docx::DocxLimits::cover_template());
    ASSERT_TRUE(cover) << cover.message();
    EXPECT_EQ(cover->paragraphs().at(0).text, "표지 제목");
  }
}

// Packages a reader walking the local headers reads otherwise than one going by the directory:
// refused at open (workbooks and Word files alike), naming the entry, in Korean words only.
TEST(PackageLocalHeaders, LocalHeadersThatChangeWhatIsReadAreRefusedInKorean) {
  test::TempDir dir;
  struct Case {
    const char* shape;
    const char* kind;
    const char* entry;
  };
  const Case cases[] = {
      {"local name", "xlsx", "xl/worksheets/sheet2.xml"},   {"local method", "xlsx", "xl/worksheets/sheet2.xml"},
      {"local CRC", "xlsx", "xl/worksheets/sheet2.xml"},    {"local size", "xlsx", "xl/worksheets/sheet2.xml"},
      {"descriptor CRC", "xlsx", "xl/worksheets/sheet2.xml"}, {"local CRC", "docx", "word/styles.xml"},
      {"local name", "docx", "word/styles.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ", " + c.shape);
    const auto file = dir / (std::string("two-ways.") + c.kind);
    test::make_package_shape(file, c.kind, c.shape);
    const std::string before = *read_whole_file(file);
    std::string message;
    if (std::string(c.kind) == "xlsx") {
      Workbook wb;
      const Status s = wb.open(file);
      EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
      EXPECT_FALSE(wb.is_open());
      message = s.error;
    } else {
      auto cover = docx::DocxPackage::open(file, docx::DocxLimits::cover_template());
      EXPECT_FALSE(cover);
      message = cover.message();
    }
    EXPECT_NE(message.find(c.entry), std::string::npos) << message;
    EXPECT_NE(message.find("프로그램마다 다르게 읽을 수 있습니다"), std::string::npos) << message;
    EXPECT_FALSE(test::holds_library_english(message)) << message;
    EXPECT_TRUE(*read_whole_file(file) == before);
  }
}

// An entry whose data holds a whole other entry, both listed: a reader walking the local headers
// sees one entry where the directory lists two.
TEST(PackageLocalHeaders, AnEntryInsideAnotherIsRefused) {
  using namespace forge;
  ZipForge inner;
  inner.local("xl/worksheets/sheet2.xml", forged_sheet("숨은 내용"));
  ZipForge z;
  std::vector<ForgedRecord> records;
  for (const auto& [name, data] : forged_contents()) {
    if (name == "xl/worksheets/sheet2.xml") continue;
    if (name == "docProps/core.xml") {
      // core.xml's stored data is the hidden entry's local header and data.
      const ForgedRecord outer = z.local("docProps/core.xml", inner.bytes);
      ForgedRecord hidden{"xl/worksheets/sheet2.xml", outer.offset + 30 + outer.name.size(),
                          forge_crc32(forged_sheet("숨은 내용")),
                          static_cast<std::uint32_t>(forged_sheet("숨은 내용").size()), ""};
      records.push_back(outer);
      records.push_back(hidden);
      continue;
    }
    records.push_back(z.local(name, data));
  }
  const std::uint64_t at = z.central(records), size = z.bytes.size() - at;
  z.end(records.size(), at, size);
  Workbook wb;
  const Status s = wb.open_bytes(z.bytes);
  EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
  EXPECT_NE(s.error.find("겹쳐"), std::string::npos) << s.error;
  EXPECT_FALSE(test::holds_library_english(s.error)) << s.error;
}

// What libzip and the XML parser say in English reaches the teacher in Korean: an entry named
// twice, a damaged entry, XML without a document element.
TEST(PackageLocalHeaders, TheLibrariesReasonsAreSaidInKorean) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    const char* korean;
  };
  auto with = [](const std::string& name, const std::string& data) {
    using namespace forge;
    ZipForge z;
    std::vector<ForgedRecord> records;
    for (auto [n, d] : forged_contents()) records.push_back(z.local(n, n == name ? data : d));
    const std::uint64_t at = z.central(records), size = z.bytes.size() - at;
    z.end(records.size(), at, size);
    return z.bytes;
  };
  const Case cases[] = {
      {"an entry named twice",
       [] {
         using namespace forge;
         ZipForge z;
         std::vector<ForgedRecord> records;
         for (const auto& [n, d] : forged_contents()) records.push_back(z.local(n, d));
         records.push_back(z.local("xl/workbook.xml", kWorkbook));
         const std::uint64_t at = z.central(records), size = z.bytes.size() - at;
         z.end(records.size(), at, size);
         return z.bytes;
       },
       "같은 이름의 항목이 두 번 있습니다"},
      {"XML without a document element", [&] { return with("xl/workbook.xml", "<?xml version=\"1.0\"?>"); },
       "문서 요소가 없습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workbook wb;
    const Status s = wb.open_bytes(c.bytes());
    EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
    EXPECT_NE(s.error.find(c.korean), std::string::npos) << s.error;
    EXPECT_FALSE(test::holds_library_english(s.error)) << s.error;
  }
  // A damaged later sheet: its read names it and says what is wrong.
  const auto file = dir / "bad-crc.xlsx";
  test::make_package_shape(file, "xlsx", "bad CRC");
  Workbook wb;
  expect_ok(wb.open(file, OpenMode::ReadOnly));
  std::vector<Row> rows;
  const Status s = wb.read_sheet("시험", rows);
  EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
  EXPECT_NE(s.error.find("xl/worksheets/sheet2.xml: 내용이 저장된 검사값(CRC)과 맞지 않습니다"), std::string::npos)
      << s.error;
  EXPECT_FALSE(test::holds_library_english(s.error)) << s.error;
}

}  // namespace
}  // namespace kestrin::xlsx
