// Packages whose zip directory readers can take more than one way, and names a Unicode Path
// field gives: a save copies each untouched entry as libzip reads it (what the program shows),
// never bytes another directory points at, never a damaged entry, and under its stored name.
// Each package is forged here byte by byte (entries stored, not compressed).
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/docx/docx_package.hpp"
#include "platform/xlsx/detail.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/platform/zip_forge.hpp"

namespace kestrin::xlsx {
namespace {
using namespace forge;
using testing::expect_ok;

// What libzip reads, still compressed, for each entry of a file.
std::vector<std::string> libzip_compressed_reads(const std::string& bytes) {
  std::vector<std::string> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  EXPECT_NE(archive, nullptr);
  if (!archive) {
    zip_source_free(source);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
    std::string data;
    char buffer[4096];
    for (zip_int64_t n; f && (n = zip_fread(f, buffer, sizeof buffer)) > 0;) data.append(buffer, std::size_t(n));
    if (f) zip_fclose(f);
    out.push_back(data);
  }
  zip_discard(archive);
  return out;
}

std::string exam_cell(Workbook& wb) {
  Cell cell;
  expect_ok(wb.read_cell("시험", 1, 1, cell));
  return cell.text;
}

// A package with two directories: the program shows "시험" as libzip reads it, every entry's
// stored bytes are the ones libzip reads, and after a save of the other sheet every reader shows
// "시험" as the program did, with the same content (the other local header's bytes never pass
// into the saved file, even where its forged CRC agrees with the entry libzip reads).
TEST(XlsxZipDirectory, APackageWhoseDirectoryReadsTwoWaysKeepsTheUntouchedSheetAsShown) {
  test::TempDir dir;
  const std::uint32_t crc_of_aaaa = forge_crc32(forged_sheet("AAAA"));
  struct Case {
    const char* layout;
    bool zip64;
  };
  for (const Case c : {Case{"zip64 end record beside a plain one", true}, Case{"two end records", false}}) {
    SCOPED_TRACE(c.layout);
    // B's copy of "시험" holds ZZZZ under a forged CRC, that of libzip's AAAA.
    const std::string bytes =
        forge_two_directories(c.zip64, 5, {forged_sheet("AAAA"), crc_of_aaaa}, {forged_sheet("ZZZZ"), crc_of_aaaa});
    const auto file = dir / (std::string(c.zip64 ? "zip64" : "two-ends") + ".xlsx");
    ASSERT_TRUE(write_file_atomic(file, bytes));

    detail::ZipReader zip;
    expect_ok(zip.open(bytes, {}));
    const std::vector<std::string> libzip = libzip_compressed_reads(bytes);
    ASSERT_EQ(libzip.size(), zip.entries().size());
    for (std::size_t i = 0; i < libzip.size(); ++i) {
      detail::StoredData d;
      expect_ok(zip.stored(zip.entries()[i].index, d));
      EXPECT_EQ(std::string(d.bytes), libzip[i]) << zip.entries()[i].name;
    }

    Workbook wb;
    expect_ok(wb.open(file));
    EXPECT_EQ(exam_cell(wb), "AAAA");
    expect_ok(wb.write_text_rows("대기열", {{"바뀜"}}));
    expect_ok(wb.save());
    const auto entries = testing::zip_entries(file);
    EXPECT_EQ(entries.at("xl/worksheets/sheet2.xml"), forged_sheet("AAAA"));
    const auto cells = testing::openpyxl_dump(file)["cells"];
    EXPECT_EQ(cells["시험"][0][0], "AAAA");
    EXPECT_EQ(cells["대기열"][0][0], "바뀜");
    Workbook again;
    expect_ok(again.open(file));
    EXPECT_EQ(exam_cell(again), "AAAA");
  }
}

// Two end records where libzip's directory points at a damaged copy of docProps/core.xml (its
// bytes do not match its CRC) and Python's at the good one: the save refuses to write the damaged
// entry, so the file stays one that Python's zipfile and openpyxl read.
TEST(XlsxZipDirectory, ASaveNeverWritesAnEntryThatLibzipReadsDamaged) {
  test::TempDir dir;
  std::string damaged_core = kCore;
  damaged_core.replace(damaged_core.find("교사"), 6, "XXXXXX");
  // Libzip's directory (A) gets the damaged copy, which claims the good content's CRC; B lists the
  // entries in another order, so our own reading of it does not line up with libzip's.
  const std::uint32_t good_crc = forge_crc32(kCore);
  const std::string bytes = forge_two_directories(false, 6, {damaged_core, good_crc}, {kCore, good_crc}, true);
  const auto file = dir / "book.xlsx";
  ASSERT_TRUE(write_file_atomic(file, bytes));
  ASSERT_EQ(testing::openpyxl_dump(file)["cells"]["시험"][0][0], "AAAA");

  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.write_text_rows("대기열", {{"바뀜"}}));
  const Status s = wb.save();
  EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
  EXPECT_NE(s.error.find("docProps/core.xml"), std::string::npos) << s.error;
  EXPECT_TRUE(wb.modified());
  EXPECT_TRUE(*read_whole_file(file) == bytes) << "the file was replaced";
  const auto cells = testing::openpyxl_dump(file)["cells"];
  EXPECT_EQ(cells["시험"][0][0], "AAAA");
  EXPECT_EQ(cells["대기열"][0][0], "대기");
}

// can_save tells at open what every save would meet: the damaged entry in libzip's directory,
// named; a package whose two directories agree in content, or a plain one, can be saved.
TEST(XlsxZipDirectory, CanSaveNamesTheEntryEverySaveWouldRefuse) {
  std::string damaged_core = kCore;
  damaged_core.replace(damaged_core.find("교사"), 6, "XXXXXX");
  const std::uint32_t good_crc = forge_crc32(kCore);
  Workbook damaged;
  expect_ok(damaged.open_bytes(forge_two_directories(false, 6, {damaged_core, good_crc}, {kCore, good_crc}, true),
                               OpenMode::Edit));
  const Status s = damaged.can_save();
  EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
  EXPECT_NE(s.error.find("docProps/core.xml"), std::string::npos) << s.error;

  Workbook sound;
  expect_ok(sound.open_bytes(forge_two_directories(false, 6, {kCore, good_crc}, {kCore, good_crc}, true),
                             OpenMode::Edit));
  expect_ok(sound.can_save());
  Workbook fresh;
  expect_ok(fresh.create());
  expect_ok(fresh.can_save());
}

// The same package copied whole by the writer a package too large for the plain zip format goes
// through (libzip, Zip64): it refuses the damaged entry as the laid-out save does.
TEST(XlsxZipDirectory, TheZip64WriterNeverCopiesAnEntryThatLibzipReadsDamaged) {
  std::string damaged_core = kCore;
  damaged_core.replace(damaged_core.find("교사"), 6, "XXXXXX");
  const std::uint32_t good_crc = forge_crc32(kCore);
  const std::string bytes = forge_two_directories(false, 6, {damaged_core, good_crc}, {kCore, good_crc}, true);
  detail::ZipReader zip;
  expect_ok(zip.open(bytes, {}));
  std::vector<detail::OutEntry> entries;
  for (const auto& e : zip.entries()) entries.push_back({e.name, true, e.index, nullptr});
  std::string out;
  const Status s = detail::write_zip(&zip, entries, out);
  EXPECT_EQ(s.code, ErrorCode::NotXlsx) << s.error;
  EXPECT_NE(s.error.find("docProps/core.xml"), std::string::npos) << s.error;
  EXPECT_TRUE(out.empty());
}

// A Word template with two directories, libzip's pointing at a damaged copy of word/settings.xml
// and Python's at the good one (python-docx opens it): the package the program would write from
// it is refused, naming the entry, rather than one python-docx cannot open.
TEST(XlsxZipDirectory, AWordPackageWhoseDirectoryReadsTwoWaysIsNeverWrittenWithADamagedEntry) {
  test::TempDir dir;
  const std::string main_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string settings = R"(<?xml version="1.0" encoding="UTF-8"?><w:settings xmlns:w=")" + main_ns +
                               R"("><w:defaultTabStop w:val="800"/></w:settings>)";
  std::string damaged = settings;
  damaged.replace(damaged.find("800"), 3, "XXX");
  const std::vector<std::pair<std::string, std::string>> contents = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
       R"(<Default Extension="xml" ContentType="application/xml"/>)"
       R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
       R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
       R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
       R"(</Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
       R"(</Relationships>)"},
      {"word/_rels/document.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
       R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
       R"(</Relationships>)"},
      {"word/document.xml", R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w=")" + main_ns +
                                R"("><w:body><w:p><w:r><w:t>표지</w:t></w:r></w:p><w:sectPr/></w:body></w:document>)"},
      {"word/styles.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w=")" + main_ns +
           R"("><w:style w:type="paragraph" w:styleId="a"><w:name w:val="Normal"/></w:style></w:styles>)"},
      {"word/settings.xml", settings}};
  const std::uint32_t good_crc = forge_crc32(settings);
  const std::string bytes =
      forge_two_directories(false, 5, {damaged, good_crc}, {settings, good_crc}, true, {}, contents);
  const auto file = dir / "cover.docx";
  ASSERT_TRUE(write_file_atomic(file, bytes));
  const auto opened =
      test::run_command({test::kSystemPython, "-c",
                         "import docx,sys; print(docx.Document(sys.argv[1]).paragraphs[0].text)", file.string()});
  ASSERT_EQ(opened.exit_code, 0) << opened.err;
  ASSERT_EQ(opened.out, "표지\n");

  // Every XML part of a template is read when it is opened: the damaged entry is found there.
  auto cover = docx::DocxPackage::open(file, docx::DocxLimits::cover_template());
  ASSERT_FALSE(cover) << "a package with the damaged entry was taken";
  EXPECT_NE(cover.message().find("word/settings.xml"), std::string::npos) << cover.message();
}

// A Unicode Path extra field (0x7075) whose CRC matches the stored name makes libzip report the
// field's name; Python's zipfile and openpyxl go by the stored name. The program finds parts by
// the stored name and a save keeps it, so what openpyxl read before the save it reads after.
TEST(XlsxZipDirectory, AnEntryNamedByAUnicodePathFieldKeepsItsStoredName) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::size_t entry;
    std::string shown;
    bool zip64_end;  // a Zip64 end record too, naming the directory the plain one names
  };
  const Case cases[] = {
      {"the workbook's relationships, in capitals", 3, "XL/_RELS/WORKBOOK.XML.RELS", false},
      {"a sheet, under another name", 5, "xl/worksheets/다른 시트.xml", false},
      {"a sheet, with both end records", 5, "xl/worksheets/다른 시트.xml", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The field in the entry's local header and in its directory record alike.
    ZipForge z;
    const auto contents = forged_contents();
    std::vector<ForgedRecord> parts;
    for (std::size_t i = 0; i < contents.size(); ++i)
      parts.push_back(z.local(contents[i].first, contents[i].second, {},
                              i == c.entry ? unicode_path_field(contents[i].first, c.shown) : std::string()));
    const std::uint64_t at = z.central(parts), size = z.bytes.size() - at;
    if (c.zip64_end) z.zip64_end(parts.size(), at, size);
    z.end(parts.size(), at, size);
    const auto file = dir / "book.xlsx";
    ASSERT_TRUE(write_file_atomic(file, z.bytes));
    ASSERT_EQ(testing::openpyxl_dump(file)["cells"]["시험"][0][0], "AAAA");

    Workbook wb;
    expect_ok(wb.open(file));
    EXPECT_EQ(exam_cell(wb), "AAAA");
    expect_ok(wb.write_text_rows("대기열", {{"바뀜"}}));
    expect_ok(wb.save());
    const auto entries = testing::zip_entries(file);
    EXPECT_EQ(entries.count(contents[c.entry].first), 1u);
    EXPECT_EQ(entries.count(c.shown), 0u);
    const auto cells = testing::openpyxl_dump(file)["cells"];
    EXPECT_EQ(cells["시험"][0][0], "AAAA");
    EXPECT_EQ(cells["대기열"][0][0], "바뀜");
  }
}

// Where the directory can be read two ways and one of them names an entry by a Unicode Path
// field, the stored name cannot be told from libzip's reading: the workbook is not opened (a save
// could otherwise rename the part for every other reader).
TEST(XlsxZipDirectory, APackageWithTwoDirectoriesAndARenamedEntryIsNotOpened) {
  test::TempDir dir;
  const std::uint32_t crc = forge_crc32(forged_sheet("AAAA"));
  const std::string bytes =
      forge_two_directories(false, 5, {forged_sheet("AAAA"), crc}, {forged_sheet("AAAA"), crc}, false, 6);
  const auto file = dir / "book.xlsx";
  ASSERT_TRUE(write_file_atomic(file, bytes));
  Workbook wb;
  const Status s = wb.open(file);
  EXPECT_EQ(s.code, ErrorCode::NotXlsx);
  EXPECT_NE(s.error.find("항목 이름을 두 가지로 읽을 수 있습니다"), std::string::npos) << s.error;
  EXPECT_FALSE(wb.is_open());
}

}  // namespace
}  // namespace kestrin::xlsx
