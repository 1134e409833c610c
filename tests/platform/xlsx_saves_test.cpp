// A save never destroys a workbook: failed saves, saves past the limits, the largest real
// workbook, temp files of killed saves, symbolic links, files without write permission, writes
// cut short, and the zip layouts other programs write, whose untouched entries a save keeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <functional>
#include <set>

#include "platform/atomic_file.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"

namespace kestrin::xlsx {
namespace {
using nlohmann::json;
using testing::expect_ok;
using testing::fixture;

std::string file_bytes(const std::filesystem::path& p) { return read_whole_file(p).value_or(""); }

std::vector<std::string> temp_files(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Text that compresses about as well as real passages: words of a small random vocabulary.
std::string passage(unsigned seed, std::size_t length) {
  std::uint32_t x = seed * 2654435761u + 1;
  std::string out;
  while (out.size() < length) {
    x = x * 1103515245u + 12345u;
    const int len = 2 + int((x >> 16) % 9);
    std::uint32_t w = (x >> 8) % 3000;
    for (int k = 0; k < len; ++k, w = w * 31 + 7) out.push_back(char('a' + w % 26));
    out += (x >> 4) % 40 == 0 ? "\n" : " ";
  }
  return out;
}

// A long text spread down column Z of the set sheet, each cell within what a cell may hold (a
// longer cell would be cut), so the sheet's part grows by the whole text.
Status write_spread(Workbook& wb, const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0; at < text.size(); at += 30000) rows.push_back({text.substr(at, 30000)});
  return wb.write_text_rows("기출세트", rows, {1, 26, 1, false, CellStyle::Keep});
}
Status clear_spread(Workbook& wb) { return wb.write_text_rows("기출세트", {}, {1, 26, 1, true, CellStyle::Keep}); }

// A save refused by a limit leaves the file on disk and the object as they were; once the
// workbook is back within the limit, the same object saves everything, and the file reopens.
TEST(XlsxSaves, ASavePastTheLimitsIsRefusedAndTheNextSaveWritesEverything) {
  test::TempDir dir;
  const auto original = fixture("libreoffice.xlsx");
  const json before = testing::openpyxl_dump(original);
  const std::uint64_t file_size = std::filesystem::file_size(original);
  const std::uint64_t entries = testing::zip_entries(original).size();

  struct Case {
    const char* name;
    std::function<void(OpenLimits&)> limit;
    std::function<void(Workbook&)> grow, shrink;
  };
  const std::string big_text = passage(7, 300 << 10);
  std::string noise;  // hardly compressible
  for (std::uint32_t x = 1; noise.size() < (200u << 10);) {
    x = x * 1103515245u + 12345u;
    noise.push_back(char('!' + (x >> 16) % 90));
  }
  const std::vector<Case> cases = {
      {"entries", [&](OpenLimits& l) { l.max_entries = entries + 5; },
       [](Workbook& wb) {
         for (int i = 0; i < 10; ++i) expect_ok(wb.add_sheet("추가" + std::to_string(i)));
       },
       [](Workbook& wb) {
         for (int i = 0; i < 10; ++i) expect_ok(wb.delete_sheet("추가" + std::to_string(i)));
         expect_ok(wb.write_text_rows("기출세트", {{"짧은 지문"}}));
       }},
      {"one part", [](OpenLimits& l) { l.max_part_uncompressed = 256 << 10; },
       [&](Workbook& wb) { expect_ok(write_spread(wb, big_text)); },
       [](Workbook& wb) {
         expect_ok(clear_spread(wb));
         expect_ok(wb.write_text_rows("기출세트", {{"짧은 지문"}}));
       }},
      {"all parts", [](OpenLimits& l) { l.max_total_uncompressed = 512 << 10; },
       [&](Workbook& wb) {
         expect_ok(write_spread(wb, big_text + big_text));
       },
       [](Workbook& wb) {
         expect_ok(clear_spread(wb));
         expect_ok(wb.write_text_rows("기출세트", {{"짧은 지문"}, {""}}));
       }},
      {"file", [&](OpenLimits& l) { l.max_file_bytes = file_size + (64 << 10); },
       [&](Workbook& wb) { expect_ok(write_spread(wb, noise)); },
       [](Workbook& wb) {
         expect_ok(clear_spread(wb));
         expect_ok(wb.write_text_rows("기출세트", {{"짧은 지문"}}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / (std::string(c.name) + ".xlsx");
    std::filesystem::copy_file(original, file);
    const std::string on_disk = file_bytes(file);
    OpenLimits limits;
    c.limit(limits);
    Workbook wb;
    expect_ok(wb.open(file, OpenMode::Edit, limits));
    c.grow(wb);
    Status s = wb.save();
    EXPECT_EQ(s.code, ErrorCode::TooLarge) << s.error;
    EXPECT_NE(s.error.find("너무 커서 저장할 수 없습니다"), std::string::npos) << s.error;
    EXPECT_EQ(file_bytes(file), on_disk);
    EXPECT_TRUE(wb.modified());
    EXPECT_EQ(wb.save().code, ErrorCode::TooLarge);  // refused again, nothing half-done
    c.shrink(wb);
    expect_ok(wb.save());
    Workbook again;
    expect_ok(again.open(file, OpenMode::Edit, limits));
    json after = testing::openpyxl_dump(file);
    EXPECT_EQ(after["sheets"], before["sheets"]);
    for (const auto& sheet : before["sheets"])
      if (sheet != "기출세트") {
        EXPECT_EQ(after["cells"][sheet.get<std::string>()], before["cells"][sheet.get<std::string>()]) << sheet;
      }
    EXPECT_EQ(after["cells"]["기출세트"][0][0], "짧은 지문");
  }

  // A failed open does not touch the workbook the object holds; its next save is whole.
  const auto file = dir / "reopen.xlsx";
  std::filesystem::copy_file(original, file);
  Workbook wb;
  expect_ok(wb.open(file));
  const auto damaged = dir / "damaged.xlsx";
  const std::string good = file_bytes(original);
  std::ofstream(damaged, std::ios::binary) << good.substr(0, good.size() - 200);
  EXPECT_FALSE(wb.open(damaged).ok());
  EXPECT_EQ(wb.path(), file);
  expect_ok(wb.write_text_rows("기출세트", {{"바뀜"}}));
  expect_ok(wb.save());
  EXPECT_EQ(testing::openpyxl_dump(file)["sheets"], before["sheets"]);
}

// The largest real workbooks: 35 sheets of 2,000 passage-length rows (about 240 MB of XML) open,
// take an edit, save and reopen within the default limits and a few hundred MB.
TEST(XlsxSaves, TheLargestRealWorkbookOpensSavesAndReopens) {
  test::TempDir dir;
  const auto file = dir / "큰 통합 문서.xlsx";
  long peak = testing::child_peak_mib([&]() -> int {
    // One sheet written by the layer, then copied (still compressed) into 34 more.
    Workbook wb;
    if (!wb.create()) return 1;
    std::vector<std::vector<std::string>> table;
    for (unsigned r = 0; r < 2000; ++r)
      table.push_back(
          {"24-03-고1-" + std::to_string(r), passage(r, 1700), passage(r + 1, 600), "②", passage(r + 2, 800)});
    if (!wb.write_text_rows("대기열", table, {1, 1, 0, false, CellStyle::Wrap})) return 2;
    for (int i = 1; i < 35; ++i)
      if (!wb.add_sheet("유형" + std::to_string(i))) return 3;
    if (!wb.save_as(file)) return 4;
    int error = 0;
    zip_t* out = zip_open(file.c_str(), 0, &error);
    zip_t* in = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!out || !in) return 5;
    const zip_int64_t first = zip_name_locate(in, "xl/worksheets/sheet1.xml", 0);
    for (int i = 2; i <= 35; ++i) {
      const std::string name = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
      zip_int64_t index = zip_name_locate(out, name.c_str(), 0);
      zip_source_t* copy = zip_source_zip(out, in, zip_uint64_t(first), 0, 0, -1);
      if (index < 0 || !copy || zip_file_replace(out, zip_uint64_t(index), copy, 0) != 0) return 6;
    }
    if (zip_close(out) != 0) return 7;
    zip_discard(in);

    Workbook big;
    if (!big.open(file)) return 10;
    std::vector<Row> rows;
    if (!big.read_sheet("유형20", rows) || rows.size() != 2000) return 11;
    if (!big.write_text_rows("유형20", {{"바뀐 지문"}}, {5, 2, 1, false, CellStyle::Keep})) return 12;
    if (Status s = big.save(); !s) {
      std::fprintf(stderr, "%s\n", s.error.c_str());
      return 13;
    }
    Workbook again;
    if (!again.open(file)) return 14;
    Cell cell;
    if (!again.read_cell("유형20", 5, 2, cell) || cell.text != "바뀐 지문") return 15;
    if (!again.read_cell("유형34", 2000, 1, cell) || cell.text != "24-03-고1-1999") return 16;
    return 0;
  });
  // The XML really is that large.
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    total += st.size;
  }
  zip_discard(z);
  EXPECT_GT(total, 230ull << 20);
  std::printf("35 sheets, %llu MiB of XML: peak %ld MiB\n", (unsigned long long)(total >> 20), peak);
  if (testing::kMemoryMeasured) {
    EXPECT_LT(peak, 600) << "MiB at peak";
  }
}

// A save killed after its temp file appeared leaves it behind; the next open or save of that
// workbook removes it, but not a temp file a running save holds, nor another workbook's.
TEST(XlsxSaves, StaleTempFilesOfKilledSavesAreRemoved) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  std::filesystem::copy_file(fixture("libreoffice.xlsx"), file);
  auto make = [&](const std::string& name) {
    std::ofstream(dir / name) << "half a workbook";
    return dir / name;
  };
  for (const bool at_save : {false, true}) {
    SCOPED_TRACE(at_save ? "at save" : "at open");
    make(".book.xlsx.tmp-dead1");
    make(".book.xlsx.tmp-dead2");
    make(".other.xlsx.tmp-dead");  // another workbook's
    make("book.xlsx.tmp-x");       // not the pattern
    const auto busy = make(".book.xlsx.tmp-busy");
    int fd = ::open(busy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // a save in progress
    Workbook wb;
    if (at_save) {
      expect_ok(wb.open(file, OpenMode::ReadOnly));  // a reader removes nothing
      EXPECT_EQ(temp_files(dir.path()).size(), 5u);
      expect_ok(wb.open(file));
      expect_ok(wb.write_text_rows("기출세트", {{"저장"}}));
      make(".book.xlsx.tmp-dead3");
      expect_ok(wb.save());
    } else {
      expect_ok(wb.open(file));
    }
    EXPECT_EQ(temp_files(dir.path()),
              (std::vector<std::string>{".book.xlsx.tmp-busy", ".other.xlsx.tmp-dead", "book.xlsx.tmp-x"}));
    ::close(fd);
    for (const auto& name : temp_files(dir.path())) std::filesystem::remove(dir / name);
  }
}

TEST(XlsxSaves, SavingThroughASymbolicLinkReplacesTheFileItPointsAt) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "real");
  const auto real = dir / "real" / "book.xlsx";
  std::filesystem::copy_file(fixture("libreoffice.xlsx"), real);
  std::filesystem::create_symlink("real/book.xlsx", dir / "hop.xlsx");
  std::filesystem::create_symlink(dir / "hop.xlsx", dir / "link.xlsx");  // a chain of two
  Workbook wb;
  expect_ok(wb.open(dir / "link.xlsx"));
  expect_ok(wb.write_text_rows("기출세트", {{"링크로 저장"}}));
  expect_ok(wb.save());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xlsx"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "hop.xlsx"));
  EXPECT_EQ(wb.path(), dir / "link.xlsx");
  EXPECT_EQ(testing::openpyxl_dump(real)["cells"]["기출세트"][0][0], "링크로 저장");
  EXPECT_TRUE(temp_files(dir.path()).empty());
  EXPECT_TRUE(temp_files(dir / "real").empty());
  // And again, from the same object.
  expect_ok(wb.write_text_rows("기출세트", {{"두 번째"}}));
  expect_ok(wb.save());
  EXPECT_EQ(testing::openpyxl_dump(dir / "link.xlsx")["cells"]["기출세트"][0][0], "두 번째");
}

TEST(XlsxSaves, AFileWithoutWritePermissionIsNotReplaced) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  std::filesystem::copy_file(fixture("libreoffice.xlsx"), file);
  ::chmod(file.c_str(), 0444);
  const std::string before = file_bytes(file);
  Workbook wb;
  expect_ok(wb.open(file));
  expect_ok(wb.write_text_rows("기출세트", {{"바뀜"}}));
  Status s = wb.save();
  EXPECT_EQ(s.code, ErrorCode::Io);
  EXPECT_NE(s.error.find("읽기 전용"), std::string::npos) << s.error;
  EXPECT_EQ(file_bytes(file), before);
  EXPECT_TRUE(temp_files(dir.path()).empty());
  EXPECT_TRUE(wb.modified());
  // Saved elsewhere it goes through, with the permissions of a new file.
  expect_ok(wb.save_as(dir / "copy.xlsx"));
  ::chmod(file.c_str(), 0644);
  expect_ok(wb.save_as(file));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // an existing file keeps its mode
}

// Repacks a workbook openpyxl made ("대기열" and "유형1") with Python's zipfile in the layout
// `kind`, with parts no spreadsheet program knows beside the workbook's own.
const char* kRepack = R"(
import io, random, sys, zipfile, openpyxl
path, kind = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "대기열"
for r in range(1, 40):
    ws.append(["3-%d" % r, "지문 %d " % r * 20, "문제", "②", "해설"])
wb.create_sheet("유형1").append(["첫 행", "둘째 칸"])
base = io.BytesIO()
wb.save(base)
parts = [(i, zipfile.ZipFile(base).read(i)) for i in zipfile.ZipFile(base).infolist()]
rng = random.Random(5)
unknown = [("customXml/item1.xml", b"<?xml version='1.0'?><root>" + b"<v>keep</v>" * 300 + b"</root>"),
           ("xl/media/사진 1.bin", bytes(rng.randrange(256) for _ in range(5000))),
           ("docProps/thumbnail.jpeg", bytes(rng.randrange(256) for _ in range(3000)))]
class Unseekable:  # a pipe: zipfile writes data descriptors after each entry
    def __init__(self): self.data = bytearray()
    def write(self, b): self.data += b; return len(b)
    def flush(self): pass
out = Unseekable() if kind == "descriptors" else io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for n, (info, data) in enumerate([(i.filename, d) for i, d in parts] + unknown):
        zi = zipfile.ZipInfo(info, date_time=(2021, 3, 4, 5, 6, 8))
        zi.compress_type = zipfile.ZIP_DEFLATED
        if kind == "stored-extras":
            if n % 2: zi.compress_type = zipfile.ZIP_STORED
            zi.comment = ("설명 %d" % n).encode()
            zi.extra = b"\xfe\xca\x04\x00abcd"
        with z.open(zi, "w", force_zip64=(kind == "zip64")) as f:
            f.write(data)
    if kind == "stored-extras": z.comment = "통합 문서".encode()
data = bytes(out.data) if kind == "descriptors" else out.getvalue()
open(path, "wb").write(data)
)";

// Per entry of a package, as Python's zipfile reads it: the CRC check of all entries, and each
// entry's content and stored (still compressed) bytes.
json package_view(const std::filesystem::path& file) {
  static const char* script = R"(
import hashlib, json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
f = open(sys.argv[1], "rb")
entries = {}
for i in z.infolist():
    f.seek(i.header_offset)
    head = f.read(30)
    f.seek(i.header_offset + 30 + struct.unpack("<HH", head[26:30])[0] + struct.unpack("<HH", head[26:30])[1])
    entries[i.filename] = {"content": hashlib.sha1(z.read(i)).hexdigest(),
                           "stored": hashlib.sha1(f.read(i.compress_size)).hexdigest()}
print(json.dumps({"bad": z.testzip(), "entries": entries}, ensure_ascii=False))
)";
  auto r = test::run_python(script, {file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json::object();
}

// Whatever zip layout a workbook came in (data descriptors, Zip64 headers, stored entries with
// comments and extra fields), a save keeps every entry it did not
// change: the same content, stored as it was (not compressed again); the changed sheet reads
// back, and so it stays over a second save from the same object and a third after reopening.
TEST(XlsxSaves, EntriesASaveDidNotChangeKeepTheirStoredBytesWhateverZipLayoutTheFileCameIn) {
  test::TempDir dir;
  for (const std::string kind : {"plain", "descriptors", "zip64", "stored-extras"}) {
    SCOPED_TRACE(kind);
    const auto file = dir / (kind + ".xlsx");
    auto made = test::run_python(kRepack, {file.string(), kind});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    json before = package_view(file);
    ASSERT_TRUE(before["bad"].is_null());
    auto expect_kept = [&](const json& after, const std::set<std::string>& changed) {
      EXPECT_TRUE(after["bad"].is_null()) << after["bad"];
      for (const auto& [name, entry] : before["entries"].items()) {
        ASSERT_TRUE(after["entries"].contains(name)) << name;
        if (changed.count(name)) continue;
        EXPECT_EQ(after["entries"][name], entry) << name;
      }
      EXPECT_EQ(after["entries"].size(), before["entries"].size());
    };

    Workbook wb;
    expect_ok(wb.open(file));
    expect_ok(wb.write_text_rows("대기열", {{"바뀐 지문"}}, {3, 2, 1, false, CellStyle::Keep}));
    expect_ok(wb.save());
    expect_kept(package_view(file), {"xl/worksheets/sheet1.xml"});
    // The second sheet is first read now, from the package the first save wrote.
    expect_ok(wb.write_text_rows("유형1", {{"둘째 저장"}}, {2, 1, 1, false, CellStyle::Keep}));
    expect_ok(wb.save());
    expect_kept(package_view(file), {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"});

    Workbook again;
    expect_ok(again.open(file));
    expect_ok(again.write_text_rows("대기열", {{"세 번째"}}, {4, 2, 1, false, CellStyle::Keep}));
    expect_ok(again.save());
    expect_kept(package_view(file), {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"});
    const json cells = testing::openpyxl_dump(file)["cells"];
    EXPECT_EQ(cells["대기열"][2][1], "바뀐 지문");
    EXPECT_EQ(cells["대기열"][3][1], "세 번째");
    std::string untouched;
    for (int i = 0; i < 20; ++i) untouched += "지문 5 ";
    EXPECT_EQ(cells["대기열"][4][1], untouched);
    EXPECT_EQ(cells["유형1"][0][1], "둘째 칸");
    EXPECT_EQ(cells["유형1"][1][0], "둘째 저장");
  }
}

// A save whose file cannot be written whole (here: the file size limit of the process) fails
// with a clear message, leaves the old file as it was and keeps the changes for the next save.
TEST(XlsxSaves, ASaveCutShortWhileWritingFailsAndLeavesTheOldFile) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  std::filesystem::copy_file(fixture("libreoffice.xlsx"), file);
  const std::string before = file_bytes(file);
  const auto message = dir / "message.txt";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    Workbook wb;
    if (!wb.open(file)) _exit(1);
    if (!write_spread(wb, passage(3, 600 << 10))) _exit(2);
    rlimit small{64 << 10, 64 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    Status s = wb.save();
    std::ofstream(message) << s.error;
    if (s.ok() || s.code != ErrorCode::Io || !wb.modified()) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string said = file_bytes(message);
  EXPECT_NE(said.find("파일을 저장할 수 없습니다"), std::string::npos) << said;
  EXPECT_NE(said.find("쓸 수 없습니다"), std::string::npos) << said;
  EXPECT_EQ(file_bytes(file), before);
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

}  // namespace
}  // namespace kestrin::xlsx
