// The zip reading against Python's zipfile, entry by entry, over crafted packages: the package
// opens, passes the open-time check of every entry and reads the same names and bytes as Python
// reads (with its CRC check), or it is refused. A package that reads otherwise in another program
// would be shown as one thing and saved over what the other program showed.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/detail.hpp"
#include "platform/xlsx/workbook.hpp"
#include "tests/platform/package_shapes.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/platform/zip_forge.hpp"
#include "tests/platform/zip_shapes.hpp"

namespace kestrin::xlsx {
namespace {

// Every entry as Python's zipfile reads it (hex), or why it cannot.
nlohmann::json zip_differential_python_reads(const std::filesystem::path& file) {
  const auto r = test::run_python(R"(
import json, sys, zipfile
out = {"entries": []}
try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        for info in z.infolist():
            out["entries"].append([info.filename, z.read(info).hex()])
except Exception as e:
    out = {"error": repr(e)}
print(json.dumps(out))
)",
                                  {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

// The entries as the package layer reads them, or the refusal: the zip open, the open-time check
// of every entry, then each entry read.
struct KestrinRead {
  std::string refusal;
  std::vector<std::pair<std::string, std::string>> entries;  // name, bytes
};

KestrinRead zip_differential_kestrin_reads(const std::filesystem::path& file) {
  KestrinRead out;
  std::string bytes = *read_whole_file(file);
  detail::ZipReader zip;
  Status st = zip.open(std::move(bytes), OpenLimits{});
  if (st) st = zip.check_contents();
  for (std::size_t i = 0; st && i < zip.entries().size(); ++i) {
    std::string data;
    st = zip.read(i, data, 64ull << 20);
    out.entries.emplace_back(zip.entries()[i].name, std::move(data));
  }
  if (!st) {
    out.refusal = st.error;
    out.entries.clear();
  }
  return out;
}

std::string zip_differential_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(XlsxZipDifferential, EveryPackageReadsAsPythonReadsItOrIsRefused) {
  test::TempDir dir;
  // A plain stored workbook, forged, as the source of the zip shapes.
  forge::ZipForge z;
  std::vector<forge::ForgedRecord> records;
  for (const auto& [name, data] : forge::forged_contents()) records.push_back(z.local(name, data));
  const std::uint64_t at = z.central(records);
  z.end(records.size(), at, z.bytes.size() - at);
  const auto base = dir / "base.xlsx";
  ASSERT_TRUE(write_file_atomic(base, z.bytes));

  struct Case {
    std::string shape;
    bool read_otherwise;  // another program reads another thing than libzip: must be refused
  };
  std::vector<Case> cases;
  std::vector<std::filesystem::path> files;
  for (const char* shape : test::kZipShapesGood) cases.push_back({shape, false});
  for (const char* shape : test::kZipShapesReadOtherwise) cases.push_back({shape, true});
  for (const auto& c : cases) {
    files.push_back(dir / (c.shape + ".xlsx"));
    test::make_zip_shape(base, c.shape, "xl/worksheets/sheet2.xml", files.back());
  }
  // The shapes writers leave and the local-header shapes, made by openpyxl and patched.
  for (const char* shape : {"data descriptors", "data descriptors, sizes in local headers", "local times", "local name",
                            "local method", "local CRC", "local size", "descriptor CRC", "bad CRC"}) {
    const std::string name = std::string("openpyxl ") + shape;
    cases.push_back({name, false});
    files.push_back(dir / (name + ".xlsx"));
    test::make_package_shape(files.back(), "xlsx", shape);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.shape);
    const nlohmann::json python = zip_differential_python_reads(files[i]);
    const KestrinRead ours = zip_differential_kestrin_reads(files[i]);
    if (!ours.refusal.empty()) {
      EXPECT_FALSE(test::holds_library_english(ours.refusal)) << ours.refusal;
      EXPECT_TRUE(c.read_otherwise || python.contains("error") || c.shape.rfind("openpyxl local", 0) == 0 ||
                  c.shape == "openpyxl descriptor CRC")
          << "a package every reader reads alike was refused: " << ours.refusal;
      continue;
    }
    EXPECT_FALSE(c.read_otherwise) << "a package other programs read otherwise was opened";
    if (python.contains("error")) {
      ADD_FAILURE() << "opened, but Python's zipfile cannot read it: " << python["error"];
      continue;
    }
    const auto& theirs = python["entries"];
    if (theirs.size() != ours.entries.size()) {
      ADD_FAILURE() << "Python's zipfile reads " << theirs.size() << " entries, the program " << ours.entries.size();
      continue;
    }
    for (std::size_t k = 0; k < ours.entries.size(); ++k) {
      EXPECT_EQ(theirs[k][0].get<std::string>(), ours.entries[k].first);
      EXPECT_EQ(theirs[k][1].get<std::string>(), zip_differential_hex(ours.entries[k].second)) << ours.entries[k].first;
    }
  }
}

// The same shapes met where the teacher meets them: the workbook's open and its open-time check.
TEST(XlsxZipDifferential, AWorkbookThatReadsOtherwiseIsRefusedAtOpenInKorean) {
  test::TempDir dir;
  const auto base = dir / "base.xlsx";
  test::make_package_shape(base, "xlsx", "local times");
  for (const char* shape : test::kZipShapesReadOtherwise) {
    SCOPED_TRACE(shape);
    const auto file = dir / (std::string(shape) + ".xlsx");
    test::make_zip_shape(base, shape, "xl/worksheets/sheet2.xml", file);
    const std::string before = *read_whole_file(file);
    Workbook wb;
    Status st = wb.open(file);
    if (st) st = wb.check_contents();
    if (st) {
      ADD_FAILURE() << "opened and passed its check";
      continue;
    }
    EXPECT_EQ(st.code, ErrorCode::NotXlsx) << st.error;
    EXPECT_NE(st.error.find("프로그램마다 다르게 읽을 수 있습니다"), std::string::npos) << st.error;
    EXPECT_FALSE(test::holds_library_english(st.error)) << st.error;
    EXPECT_EQ(*read_whole_file(file), before);
  }
}

}  // namespace
}  // namespace kestrin::xlsx
