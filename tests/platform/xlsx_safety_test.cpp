// Hostile and damaged files give clear errors and crash nothing; a save killed part-way leaves
// the old file whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include <QString>

#include "platform/xlsx/detail.hpp"

#include "platform/atomic_file.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "platform/walk_steps.hpp"

namespace kestrin::xlsx {
namespace {
using testing::expect_ok;
using testing::fixture;

// Python that writes a package: `parts` maps entry names to texts; the names of the minimal
// workbook are filled in unless given.
const char* kMakePackage = R"(
import json, sys, zipfile
path, spec = sys.argv[1], json.loads(sys.argv[2])
base = {
 "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ok</t></is></c></row></sheetData></worksheet>',
}
parts = dict(base)
for k, v in spec.get("parts", {}).items():
    if v is None: parts.pop(k, None)
    else: parts[k] = v
if "bomb" in spec:
    parts["xl/worksheets/sheet1.xml"] = '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + " " * spec["bomb"] + "</sheetData></worksheet>"
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items():
        z.writestr(k, v)
    for i in range(spec.get("extra_entries", 0)):
        z.writestr("x/%d.bin" % i, "")
    for k in spec.get("duplicates", []):
        z.writestr(k, parts[k])
if spec.get("lie_about_size"):
    # Patch the declared size of the sheet in the local and the central header to 100 bytes.
    data = bytearray(open(path, "rb").read())
    name = b"xl/worksheets/sheet1.xml"
    for sig, size_at, name_at in ((b"PK\x03\x04", 22, 30), (b"PK\x01\x02", 24, 46)):
        i = data.find(sig)
        while i >= 0:
            n = int.from_bytes(data[i + (26 if sig == b"PK\x03\x04" else 28):][:2], "little")
            if data[i + name_at:i + name_at + n] == name:
                data[i + size_at:i + size_at + 4] = (100).to_bytes(4, "little")
            i = data.find(sig, i + 4)
    open(path, "wb").write(bytes(data))
)";

// The ASSERT leaves just this helper, which must return void for it, so after a failed script the
// calling test runs on and its own checks fail as well.
void make_package(const std::filesystem::path& path, const nlohmann::json& spec) {
  auto r = test::run_python(kMakePackage, {path.string(), spec.dump()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a caller can
// open the file straight away. An existing file is replaced.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The damage cases below change this one package. If it did not open by itself, they would be
// refused for a reason other than the one they name.
TEST(XlsxSafety, TheMinimalPackageOfTheseTestsOpens) {
  test::TempDir dir;
  // The script calls spec.get, so the spec must be an object even when it asks for nothing. A
  // default json would arrive as null and stop the script.
  make_package(dir / "ok.xlsx", nlohmann::json::object());
  Workbook wb;
  expect_ok(wb.open(dir / "ok.xlsx"));
  std::vector<std::vector<std::string>> rows;
  expect_ok(wb.read_sheet_text("S", rows));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"ok"}}));
  // It has no styles part: writing wrap text adds one.
  expect_ok(wb.write_text_rows("S", {{"x"}}, {1, 1, 0, false, CellStyle::Wrap}));
  expect_ok(wb.save());
  // The dump is indexed from zero by sheet, row and column, so this is A1, where "x" took the
  // place of "ok".
  EXPECT_EQ(testing::openpyxl_dump(dir / "ok.xlsx")["cells"]["S"][0][0], "x");
}

// Each case writes one bad file and names the codes it may end in. The refusal may come at open or
// at the first read, since some of the damage sits in a sheet part that open need not parse.
TEST(XlsxSafety, DamagedAndHostileFilesAreClearErrors) {
  test::TempDir dir;
  const std::string good = *read_whole_file(fixture("libreoffice.xlsx"));
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    // A list, because some damage can rightly be noticed in two ways: a lying size is either an
    // overlong part or a broken package.
    std::vector<ErrorCode> expected;  // at open, or at the first read when open passes
    OpenLimits limits = {};
  };
  OpenLimits part_64mib;  // the bombs inflate past this part limit (smaller than the default, to stay quick)
  // 64 MiB against bombs of 70 MiB of spaces, so the part passes the limit by about 6 MiB and the
  // test need not inflate more than that.
  part_64mib.max_part_uncompressed = 64ull << 20;
  using J = nlohmann::json;
  const std::vector<Case> cases = {
      {"text file", [](auto& p) { write_bytes(p, "지문번호,지문\n1,hello\n"); }, {ErrorCode::NotXlsx}},
      {"empty file", [](auto& p) { write_bytes(p, ""); }, {ErrorCode::NotXlsx}},
      {"truncated zip", [&](auto& p) { write_bytes(p, good.substr(0, good.size() / 2)); }, {ErrorCode::NotXlsx}},
      {"truncated end", [&](auto& p) { write_bytes(p, good.substr(0, good.size() - 10)); }, {ErrorCode::NotXlsx}},
      {"zip that is no workbook",
       [](auto& p) {
         // A null in the spec removes the entry. The zip itself stays intact, so the refusal has
         // to come from looking at what the package holds.
         make_package(p, J{{"parts", {{"[Content_Types].xml", nullptr}}}});
       },
       {ErrorCode::NotXlsx}},
      {"zip bomb",
       [](auto& p) {
         make_package(p, J{{"bomb", 70 << 20}});
       },
       {ErrorCode::TooLarge},
       part_64mib},
      {"zip bomb with a lying size",
       [](auto& p) {
         // Both headers now declare 100 bytes while the data still inflates to 70 MiB, so a check
         // of the declared size alone would let it through. The limit has to hold while inflating.
         make_package(p, J{{"bomb", 70 << 20}, {"lie_about_size", true}});
       },
       {ErrorCode::TooLarge, ErrorCode::NotXlsx},
       part_64mib},
      {"too many entries",
       [](auto& p) {
         // With the five parts of the minimal workbook the package has 10,006 entries. They are
         // empty, so it is their number and not their size that goes over a limit, here the
         // default one.
         make_package(p, J{{"extra_entries", 10001}});
       },
       {ErrorCode::TooLarge}},
      {"DOCTYPE with entities",
       [](auto& p) {
         // The entity b expands to six times ten characters, just 60, so no size limit can be what
         // stops this file. NotXlsx here means that the document type itself is refused.
         make_package(p,
                      J{{"parts",
                         {{"xl/workbook.xml",
                           "<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                           "\"&a;&a;&a;&a;&a;&a;\">]><workbook "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>&b;</sheets></"
                           "workbook>"}}}});
       },
       {ErrorCode::NotXlsx}},
      {"path outside the package",
       [](auto& p) {
         // The five ordinary parts are still there and valid. The name of one extra entry, which
         // nothing refers to, is enough to refuse the package.
         make_package(p, J{{"parts", {{"../../evil.xml", "<a/>"}}}});
       },
       {ErrorCode::NotXlsx}},
      {"sheet part missing",
       [](auto& p) {
         // The workbook and its relationships still name the sheet, so the gap shows when that
         // target is looked up.
         make_package(p, J{{"parts", {{"xl/worksheets/sheet1.xml", nullptr}}}});
       },
       {ErrorCode::NotXlsx}},
      {"duplicate entries",
       [](auto& p) {
         // The second copy has the same bytes as the first, so the case is about the repeated name
         // and not about contents that disagree. Python's zipfile warns about it but still writes
         // it.
         make_package(p, J{{"duplicates", {"xl/workbook.xml"}}});
       },
       {ErrorCode::NotXlsx}},
      {"broken XML",
       [](auto& p) {
         make_package(p, J{{"parts", {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData>"}}}});
       },
       {ErrorCode::NotXlsx}},
      {"bad cell reference",
       [](auto& p) {
         // ZZZZ would be column 475,254, far past XFD, the last column of a sheet at 16,384.
         make_package(p, J{{"parts",
                            {{"xl/worksheets/sheet1.xml",
                              "<worksheet><sheetData><row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>"
                              "</sheetData></worksheet>"}}}});
       },
       {ErrorCode::NotXlsx}},
      {"row beyond the sheet",
       [](auto& p) {
         // A sheet ends at row 1,048,576. The cell has no reference of its own, so the row number
         // is the one thing out of range.
         make_package(p, J{{"parts",
                            {{"xl/worksheets/sheet1.xml",
                              "<worksheet><sheetData><row r=\"99999999\"><c><v>1</v></c></row>"
                              "</sheetData></worksheet>"}}}});
       },
       {ErrorCode::NotXlsx}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "case.xlsx";
    c.make(path);
    Workbook wb;
    Status s = wb.open(path, OpenMode::Edit, c.limits);
    // Status is true on success. If open accepted the file, the first sheet is read and its result
    // takes the place of s, so the checks below judge whichever step came last.
    if (s) {
      std::vector<Row> rows;
      s = wb.read_sheet(wb.sheet_names().at(0), rows);
    }
    EXPECT_FALSE(s.ok());
    // A code alone is not enough: each refusal must also carry a text to show the user.
    EXPECT_FALSE(s.error.empty());
    if (getenv("XLSX_TEST_VERBOSE")) std::printf("%s: %s\n", c.name.c_str(), s.error.c_str());
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), s.code), c.expected.end())
        << int(s.code) << " " << s.error;
    // The cases share one path. With the file gone, a case whose maker wrote nothing cannot pass
    // on the bytes of the case before it.
    std::filesystem::remove(path);
  }
  Workbook missing;
  Status s = missing.open(dir / "nothing-here.xlsx");
  // A file that cannot be read is Io, unlike the cases above, where the bytes were read and turned
  // out to be no workbook.
  EXPECT_EQ(s.code, ErrorCode::Io);
  EXPECT_FALSE(missing.is_open());
}

// Random damage anywhere in a real workbook: every call returns, the process survives.
TEST(XlsxSafety, RandomlyDamagedWorkbooksNeverCrash) {
  test::TempDir dir;
  const std::string good = *read_whole_file(fixture("libreoffice.xlsx"));
  // A fixed seed gives the same damage on every run, so a crash can be repeated and traced to its
  // round.
  std::mt19937 rng(20240105);
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    // Every third round also cuts the file, to anything from 0 bytes to one less than its full
    // length.
    if (round % 3 == 0) bytes.resize(rng() % bytes.size());
    const int flips = 1 + int(rng() % 8);
    // One to eight bytes are overwritten with random values. The test for empty matters after a
    // cut to zero length, where the modulo would divide by zero.
    for (int i = 0; i < flips && !bytes.empty(); ++i) bytes[rng() % bytes.size()] = char(rng());
    const auto path = dir / "fuzz.xlsx";
    write_bytes(path, bytes);
    Workbook wb;
    // Refusing the file is a fine outcome. The rounds that get past this line are the ones that
    // exercise reading, writing and saving on damaged contents.
    if (!wb.open(path)) continue;
    ++opened;
    // The results are dropped on purpose: damaged sheets may fail in many ways, and what is tested
    // is that each call comes back.
    for (const auto& name : wb.sheet_names()) {
      std::vector<Row> rows;
      (void)wb.read_sheet(name, rows, {5, true});
      (void)wb.write_text_rows(name, {{"x", "y"}}, {2, 1, 5, true, CellStyle::Wrap});
    }
    (void)wb.save_as(dir / "fuzz-out.xlsx");
  }
  // The count is printed and not checked. It shows whether the damage still lets enough files
  // through for the loop above to mean something.
  if (getenv("XLSX_TEST_VERBOSE")) std::printf("%d of 300 damaged files still opened\n", opened);
}

// Excel shares one formula among a range of cells; overwriting the cell that holds it must not
// leave the others pointing at a formula that is gone.
TEST(XlsxSafety, OverwritingASharedFormulaKeepsTheOtherCellsValues) {
  test::TempDir dir;
  const auto file = dir / "shared.xlsx";
  // B1 holds the formula text for B1:B3. B2 and B3 hold just the index si="0" and their last
  // computed values, 20 and 30.
  make_package(
      file,
      nlohmann::json{{"parts",
                      {{"xl/worksheets/sheet1.xml",
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" "
                        "ref=\"B1:B3\" si=\"0\">A1*10</f><v>10</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>20</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>30</v></c></row>"
                        "</sheetData></worksheet>"}}}});
  Workbook wb;
  expect_ok(wb.open(file));
  // The write starts at row 1, column 2, so it lands on B1, the cell that owns the shared formula.
  expect_ok(wb.write_text_rows("S", {{"new"}}, {1, 2, 1, false, CellStyle::Keep}));
  expect_ok(wb.save());
  auto dump = testing::openpyxl_dump(file);
  // B2 and B3 keep their computed values as plain numbers. A1 to A3, which the formula read from,
  // are untouched.
  EXPECT_EQ(dump["cells"]["S"], (nlohmann::json{{1, "new"}, {2, 20}, {3, 30}}));
  auto sheet = testing::zip_entries(file)["xl/worksheets/sheet1.xml"];
  // Neither the owner nor a reference may be left in the XML: a lone si="0" would point at no
  // formula.
  EXPECT_EQ(sheet.find("shared"), std::string::npos) << sheet;
}

// Odd cross-links a damaged workbook may hold: two sheets under one relationship, the shared
// strings pointing at a sheet. Deleting, writing and saving keep the package consistent.
TEST(XlsxSafety, CrossLinkedPartsSurviveDeletesAndWrites) {
  test::TempDir dir;
  const auto file = dir / "linked.xlsx";
  // S and T both go through rId1 to sheet1.xml, and rId2 declares the same part to be the shared
  // strings. One part thus has three users.
  make_package(
      file,
      nlohmann::json{
          {"parts",
           {{"xl/workbook.xml",
             "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"T\" sheetId=\"2\" r:id=\"rId1\"/>"
             "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"worksheets/sheet1.xml\"/>"
             "</Relationships>"}}}});
  Workbook wb;
  expect_ok(wb.open(file));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("S", rows));
  // S still uses the part that T pointed at, so deleting T must take away its entry in the
  // workbook but not sheet1.xml.
  expect_ok(wb.delete_sheet("T"));
  // Row 2 lies below the "ok" of the base sheet. New text must not be stored in the declared
  // shared strings part, which is really this sheet.
  expect_ok(wb.write_text_rows("S", {{"after"}}, {2, 1, 1, false, CellStyle::Keep}));
  expect_ok(wb.save());
  // A second Workbook reads the file from disk, so the check covers what was saved and not what
  // the first one holds in memory.
  Workbook again;
  expect_ok(again.open(file));
  std::vector<std::vector<std::string>> texts;
  expect_ok(again.read_sheet_text("S", texts));
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"ok"}, {"after"}}));
}

// Damage inside the XML parts (the zip itself intact): every operation returns, and what we
// save opens again with every sheet that could be read before.
TEST(XlsxSafety, StructurallyDamagedWorkbooksNeverCrashOrGetWorse) {
  test::TempDir dir;
  // Fragments that are well formed or nearly so but wrong where they land: the very last cell,
  // string indexes out of range, a style that is not there, row 0, a column range that runs
  // backwards, half a surrogate pair. They are inserted at random places, also in the middle of a
  // tag.
  const char* tokens[] = {"<c r=\"XFD1048576\">",
                          "t=\"s\"",
                          "<v>99999</v>",
                          "<v>-1</v>",
                          "t=\"inlineStr\"",
                          "<is>",
                          "</row>",
                          "<row r=\"0\">",
                          "r=\"A0\"",
                          "s=\"999\"",
                          "<f t=\"shared\" si=\"0\"/>",
                          "<![CDATA[x]]>",
                          "&#0;",
                          "_xD800_",
                          "Target=\"../../x\"",
                          "localSheetId=\"99\"",
                          "activeTab=\"-5\"",
                          "numFmtId=\"14\"",
                          "<col min=\"5\" max=\"1\"/>"};
  for (const char* name : {"libreoffice.xlsx", "openpyxl.xlsx"}) {
    // The fixture is unpacked once into names and texts, so that each round can damage the XML
    // itself. Damage to the zip bytes would mostly end at a checksum and not reach the XML code.
    detail::ZipReader zip;
    expect_ok(zip.open(*read_whole_file(fixture(name)), {}));
    std::vector<std::pair<std::string, std::string>> parts;
    for (std::size_t i = 0; i < zip.entries().size(); ++i) {
      std::string data;
      expect_ok(zip.read(i, data, 1 << 20));
      parts.push_back({zip.entries()[i].name, data});
    }
    // Seeded anew for each fixture, so the rounds of the second file do not depend on how many
    // numbers the first one used.
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
      // A fresh copy each round: damage does not add up from one round to the next.
      auto damaged = parts;
      // One to four edits a round, which may fall on the same part. An empty part uses up its
      // turn, because there is no position to pick in it.
      for (int k = 1 + int(rng() % 4); k > 0; --k) {
        auto& data = damaged[rng() % damaged.size()].second;
        if (data.empty()) continue;
        std::size_t pos = rng() % data.size();
        switch (rng() % 4) {
          case 0:
            data[pos] = char(rng());
            break;
          case 1:
            // Takes out 0 to 49 bytes; erase stops by itself at the end of the text.
            data.erase(pos, rng() % 50);
            break;
          case 2:
            data.insert(pos, tokens[rng() % std::size(tokens)]);
            break;
          default:
            // Repeats up to 199 bytes from elsewhere in the same part, which gives doubled
            // elements, duplicate ids and tags nested in the wrong place.
            data.insert(pos, data.substr(rng() % data.size(), rng() % 200));
            break;
        }
      }
      std::vector<detail::OutEntry> entries;
      // The entries hold pointers to the texts, not copies. The binding is by reference so that
      // they point into damaged, which must outlive write_zip.
      for (auto& [entry, data] : damaged) entries.push_back({entry, false, 0, &data});
      std::string bytes;
      expect_ok(detail::write_zip(nullptr, entries, bytes));
      write_bytes(dir / "in.xlsx", bytes);
      Workbook wb;
      if (!wb.open(dir / "in.xlsx")) continue;
      // A copy of the names from before any change. The rename and delete below go by these, while
      // the workbook's own list changes.
      const auto names = wb.sheet_names();
      std::set<std::string> readable;
      for (const auto& sheet : names) {
        std::vector<Row> rows;
        // The set holds the names the sheets will have in the saved file. The first sheet is
        // renamed below, so a first sheet "Sheet1" that reads well is entered as "대기열". If that
        // rename fails, its old name is not in the set and the final check lets it pass.
        if (wb.read_sheet(sheet, rows, {5, true})) readable.insert(sheet == names[0] ? "대기열" : sheet);
        (void)wb.write_text_rows(sheet, {{"x", "y"}}, {2, 1, 5, true, CellStyle::Wrap});
        (void)wb.set_column_widths(sheet, kRewriteColumnWidths);
        // About one sheet in three is also rebuilt from the rows just read, so both ways of
        // changing a sheet meet the damage.
        if (rng() % 3 == 0) (void)wb.replace_sheet(sheet, rows);
      }
      (void)wb.rename_sheet(names[0], "대기열");
      (void)wb.add_sheet("new");
      (void)wb.set_active_sheet("new");
      // Deleting needs a second sheet in the original list. A workbook that opened with one sheet
      // skips this block.
      if (names.size() > 1) {
        (void)wb.delete_sheet(names[1]);
        // Taken out whether or not the delete worked, so a sheet that could not be deleted is not
        // held to anything later.
        readable.erase(names[1]);
        // Asked for again after the rename, add and delete, because the new order has to name the
        // sheets as they are now.
        auto order = wb.sheet_names();
        std::reverse(order.begin(), order.end());
        (void)wb.reorder_sheets(order);
      }
      // Save may refuse. The promise tested below is about files that were written.
      if (!wb.save_as(dir / "out.xlsx")) continue;
      Workbook again;
      Status s = again.open(dir / "out.xlsx");
      // Stops the test at the first file that does not open, and names the fixture and round
      // needed to repeat it.
      ASSERT_TRUE(s.ok()) << name << " round " << round << ": " << s.error;
      for (const auto& sheet : again.sheet_names()) {
        std::vector<Row> rows;
        s = again.read_sheet(sheet, rows);
        // A sheet fails here if it was readable before the save and is not now. One that could not
        // be read to begin with may stay unreadable.
        EXPECT_TRUE(s.ok() || !readable.count(sheet)) << name << " round " << round << ": " << s.error;
      }
    }
  }
}

// Each changing call must be refused with its own code, save included, although nothing was
// changed that could be saved.
TEST(XlsxSafety, ReadOnlyWorkbookRefusesChanges) {
  Workbook wb;
  expect_ok(wb.open(fixture("openpyxl.xlsx"), OpenMode::ReadOnly));
  EXPECT_TRUE(wb.read_only());
  EXPECT_EQ(wb.rename_sheet("Sheet1", "대기열").code, ErrorCode::ReadOnly);
  EXPECT_EQ(wb.write_text_rows("Sheet1", {{"x"}}).code, ErrorCode::ReadOnly);
  EXPECT_EQ(wb.save().code, ErrorCode::ReadOnly);
  // The refused rename left the name in memory alone as well.
  EXPECT_EQ(wb.sheet_names()[0], "Sheet1");
}

// _exit ends the process at once, with no destructors and no exit handlers, so nothing tidies up
// the temp file, much as in a real kill. Code 7 differs from the codes the child uses below.
void exit_in_save(const std::filesystem::path&) { _exit(7); }

// A save killed after its temp file was started (a crash, a power cut) leaves the old file whole.
TEST(XlsxSafety, SaveKilledPartWayLeavesTheOriginalWhole) {
  test::TempDir dir;
  const auto file = dir / "book.xlsx";
  std::filesystem::copy_file(fixture("libreoffice.xlsx"), file);
  const std::string before = *read_whole_file(file);

  // The save runs in a child process, so that it can be ended midway. The hook is set after the
  // fork and exists in the child alone; the parent's later calls are not affected.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_atomic_write_hook_for_tests(&exit_in_save);
    Workbook wb;
    // The child must leave through _exit on each path: returning or using a gtest assertion would
    // let it carry on as a second copy of the test program. Codes 1 to 3 tell which step of the
    // preparation failed.
    if (!wb.open(file)) _exit(1);
    if (!wb.rename_sheet("Sheet1", "대기열")) _exit(2);
    if (!wb.write_text_rows("기출세트", {{"changed"}})) _exit(3);
    (void)wb.save();
    _exit(0);  // the hook should have ended the save
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal ended the child, for instance after a crash, when the exit status below
  // would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "the writer did not reach its temp file";

  EXPECT_EQ(*read_whole_file(file), before);
  bool temp_seen = false;
  // Looks for a file whose name begins with the temp prefix; rfind from position 0 tests just the
  // start. The child had no chance to remove it, so it must still be there.
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    temp_seen = temp_seen || e.path().filename().string().rfind(".book.xlsx.tmp", 0) == 0;
  EXPECT_TRUE(temp_seen) << "the save was killed before it wrote anything";
  // The leftover temp file must not hinder opening the book, and neither the rename nor the
  // changed cell may show in it.
  Workbook wb;
  expect_ok(wb.open(file));
  EXPECT_EQ(wb.sheet_names()[0], "Sheet1");
  std::vector<std::vector<std::string>> rows;
  expect_ok(wb.read_sheet_text("기출세트", rows));
  EXPECT_EQ(rows[0][0], "A1");
}

TEST(XlsxSafety, FailedSaveKeepsTheWorkbookUsable) {
  test::TempDir dir;
  Workbook wb;
  expect_ok(wb.create());
  expect_ok(wb.write_text_rows("대기열", {{"1", "지문"}}));
  // The folder does not exist and save_as does not create it, so the write fails before there is a
  // file.
  Status s = wb.save_as(dir / "no-such-folder" / "book.xlsx");
  EXPECT_EQ(s.code, ErrorCode::Io);
  // The edits still count as unsaved after the failure. Clearing the flag too early would let a
  // caller close the workbook and lose them.
  EXPECT_TRUE(wb.modified());
  // The same object saves to a good path without any step being repeated.
  expect_ok(wb.save_as(dir / "book.xlsx"));
  EXPECT_FALSE(wb.modified());
  EXPECT_EQ(testing::openpyxl_dump(dir / "book.xlsx")["cells"]["대기열"][0][1], "지문");
}

}  // namespace
}  // namespace kestrin::xlsx

namespace kestrin::xlsx {
namespace {

// Python that writes hostile packages whose parts are given as bytes (invalid UTF-8 included):
// the minimal workbook with `sheets` sheets, their XML, extra parts and workbook relationships.
const char* kMakeHostile = R"(
import sys, zipfile
path, kind = sys.argv[1], sys.argv[2]
ns = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
def book(names, extra_rels=b"", extra_ct=b""):
    sheets = b"".join(b'<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1) for i, n in enumerate(names))
    rels = b"".join(b'<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1) for i in range(len(names)))
    return {
        "[Content_Types].xml": b'<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' + b"".join(b'<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % (i + 1) for i in range(len(names))) + extra_ct + b'</Types>',
        "_rels/.rels": b'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": b'<?xml version="1.0"?><workbook ' + ns + b' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>' + sheets + b'</sheets></workbook>',
        "xl/_rels/workbook.xml.rels": b'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + rels + extra_rels + b'</Relationships>',
    }
def sheet(body):
    return b'<worksheet ' + ns + b'><sheetData>' + body + b'</sheetData></worksheet>'
parts = {}
if kind == "amplify":
    # One 1 MiB shared string that 2,000 cells refer to.
    parts = book([b"S"], b'<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>')
    parts["xl/sharedStrings.xml"] = b'<sst ' + ns + b'><si><t>' + b"x" * (1 << 20) + b'</t></si></sst>'
    parts["xl/worksheets/sheet1.xml"] = sheet(b"".join(b'<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (r, r) for r in range(1, 2001)))
elif kind == "tree":
    # Four sheets of `size` bytes of nothing but empty elements: the tree costs ~17 times the XML.
    size = int(sys.argv[3])
    parts = book([b"A", b"B", b"C", b"D"])
    for i in range(1, 5):
        parts["xl/worksheets/sheet%d.xml" % i] = b'<worksheet ' + ns + b'>' + b"<a/>" * (size // 4) + b'</worksheet>'
elif kind == "utf8":
    parts = book([b"bad\xff name", b"ok"])
    parts["xl/worksheets/sheet1.xml"] = sheet(
        b'<row r="1"><c r="A1" t="inlineStr"><is><t>in\xc3line</t></is></c><c r="B1" t="str"><f>"x"</f><v>str\xe2\x82</v></c>'
        b'<c r="C1" t="e"><v>#N\xffA</v></c><c r="D1" t="inlineStr"><is><t>' + "fine 지문".encode() + b'</t></is></c>'
        b'<c r="E1" t="inlineStr"><is><t>long ascii run \xed\xa0\x80 and \xe0\x80\xaf</t></is></c></row>')
    parts["xl/worksheets/sheet2.xml"] = sheet(b"")
elif kind == "charref":
    # Valid UTF-8 throughout, but a character reference names half a surrogate pair.
    parts = book([b"S"])
    parts["xl/worksheets/sheet1.xml"] = sheet(
        b'<row r="1"><c r="A1" t="inlineStr"><is><t>' + "지문 &#xD800; 끝".encode() + b'</t></is></c>'
        b'<c r="B1" t="str"><f>"&#xDFFF;"</f><v>a&#xDFFF;b</v></c><c r="C1" t="inlineStr"><is><t>&#xAC00;</t></is></c></row>')
elif kind == "many-relationships":
    # A sheet with 4,990 relationships to images of its own.
    n = 4990
    parts = book([b"first", b"second"])
    parts["xl/worksheets/sheet1.xml"] = sheet(b'<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>')
    parts["xl/worksheets/sheet2.xml"] = sheet(b"")
    parts["xl/worksheets/_rels/sheet1.xml.rels"] = b'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + b"".join(
        b'<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image%d.png"/>' % (i, i) for i in range(n)) + b'</Relationships>'
    for i in range(n):
        parts["xl/media/image%d.png" % i] = b"png"
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items():
        z.writestr(k, v)
)";

// The third argument is read by the "tree" kind alone, as the size of a sheet in bytes. It is left
// out when empty, so the other kinds are called with two.
void make_hostile(const std::filesystem::path& path, const std::string& kind, const std::string& arg = "") {
  std::vector<std::string> args{path.string(), kind};
  if (!arg.empty()) args.push_back(arg);
  auto r = test::run_python(kMakeHostile, args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// A small file that would cost gigabytes: refused as TooLarge, memory bounded by the budgets.
TEST(XlsxSafety, AmplifyingFilesAreRefusedWithinTheirBudget) {
  test::TempDir dir;
  const auto amplify = dir / "amplify.xlsx";
  make_hostile(amplify, "amplify");
  // Under 64 KiB on disk, while reading the sheet would make 2,000 copies of a 1 MiB string, about
  // 2 GiB.
  EXPECT_LT(std::filesystem::file_size(amplify), 64u << 10);
  OpenLimits limits;
  limits.max_read_bytes = 64ull << 20;
  // Each step returns its own number in place of an assertion, so a result other than 0 says which
  // step went wrong.
  long peak = testing::child_peak_mib([&]() -> int {
    Workbook wb;
    if (!wb.open(amplify, OpenMode::ReadOnly, limits)) return 1;
    // Starts with three rows so that the check below can see the failed read empty the caller's
    // vector and give up its storage too.
    std::vector<Row> rows(3);
    Status s = wb.read_sheet("S", rows);
    if (s.code != ErrorCode::TooLarge || !rows.empty() || rows.capacity() != 0) return 2;
    std::vector<std::vector<std::string>> texts;
    if (wb.read_sheet_text("S", texts).code != ErrorCode::TooLarge || !texts.empty()) return 3;
    // A narrower read of the same sheet that fits is fine.
    limits.max_read_bytes = 4ull << 20;
    Workbook small;
    if (!small.open(amplify, OpenMode::ReadOnly, limits)) return 4;
    Cell cell;
    // The cell is in the last row. The 1,999 rows before it refer to the same string, so the read
    // fits in 4 MiB only if the cells it passes over are not charged.
    if (!small.read_cell("S", 2000, 1, cell) || cell.text.size() != (1u << 20)) return 5;
    return 0;
  });
  if (testing::kMemoryMeasured) {
    // The 64 MiB budget plus 100 MiB for everything else in the process: 164 MiB, well below the
    // 2,000 MiB of a full read.
    EXPECT_LT(peak, 64 + 100) << "MiB at peak";
  }

  // Four sheets of "<a/>": one sheet's tree is past the parse budget; the budget also holds for
  // all parts together.
  const auto tree = dir / "tree.xlsx";
  make_hostile(tree, "tree", std::to_string(16 << 20));  // 16 MiB of XML a sheet, ~270 MiB of tree
  // Four sheets of 16 MiB are 64 MiB of XML, yet the repeated "<a/>" packs into less than 1 MiB.
  EXPECT_LT(std::filesystem::file_size(tree), 1u << 20);
  OpenLimits parse;
  parse.max_parsed_bytes = 96ull << 20;
  peak = testing::child_peak_mib([&]() -> int {
    Workbook wb;
    if (!wb.open(tree, OpenMode::ReadOnly, parse)) return 1;
    std::vector<Row> rows;
    if (wb.read_sheet("A", rows).code != ErrorCode::TooLarge) return 2;
    // B is refused like A: a failed parse must leave the workbook able to answer for the next
    // sheet.
    if (wb.read_sheet("B", rows).code != ErrorCode::TooLarge) return 3;
    return 0;
  });
  if (testing::kMemoryMeasured) {
    // The sum is 228 MiB, less than the roughly 270 MiB that one complete tree would take, so the
    // parse has to stop early and not be measured afterwards.
    EXPECT_LT(peak, 16 + 16 + 96 + 100) << "MiB at peak";
  }

  const auto small_tree = dir / "small-tree.xlsx";
  make_hostile(small_tree, "tree", std::to_string(1 << 20));  // 1 MiB of "<a/>" a sheet, ~17 MiB of tree
  // A and B take about 34 of the 40 MiB. C would bring the total to about 51, so it is refused
  // although it would fit alone.
  parse.max_parsed_bytes = 40ull << 20;
  Workbook wb;
  expect_ok(wb.open(small_tree, OpenMode::ReadOnly, parse));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("A", rows));
  expect_ok(wb.read_sheet("B", rows));
  EXPECT_EQ(wb.read_sheet("C", rows).code, ErrorCode::TooLarge);
  // Charging A a second time would also pass 40 MiB, so success here shows that its kept tree is
  // used again.
  expect_ok(wb.read_sheet("A", rows));  // parsed parts stay usable
}

TEST(XlsxSafety, InvalidUtf8IsReplacedOnRead) {
  test::TempDir dir;
  const auto file = dir / "utf8.xlsx";
  make_hostile(file, "utf8");
  Workbook wb;
  expect_ok(wb.open(file));
  // U+FFFD, the replacement character, as its three UTF-8 bytes.
  const std::string fffd = "\xEF\xBF\xBD";
  ASSERT_EQ(wb.sheet_names(), (std::vector<std::string>{"bad" + fffd + " name", "ok"}));
  std::vector<Row> rows;
  // The sheet is asked for by its repaired name, the one sheet_names gives out; the raw byte from
  // the file is no longer part of it.
  expect_ok(wb.read_sheet(wb.sheet_names()[0], rows));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 5u);
  // The byte C3 announces a second byte that does not come. It alone is replaced, and the "l"
  // after it is kept.
  EXPECT_EQ(rows[0][0].text, "in" + fffd + "line");
  EXPECT_EQ(rows[0][1].text, "str" + fffd + fffd);  // each byte of the broken sequence
  EXPECT_EQ(rows[0][2].text, "#N" + fffd + "A");
  EXPECT_EQ(rows[0][3].text, "fine 지문");
  // ED A0 80 would be U+D800 and E0 80 AF a three-byte form of "/". Neither is valid UTF-8, and
  // each of their bytes becomes one replacement, three and three.
  EXPECT_EQ(rows[0][4].text, "long ascii run " + fffd + fffd + fffd + " and " + fffd + fffd + fffd);  // a surrogate, an overlong form
  // Qt turns invalid bytes into U+FFFD, so a text comes back from the round trip unchanged only if
  // it was valid UTF-8.
  for (const auto& cell : rows[0])
    EXPECT_TRUE(QString::fromUtf8(cell.text.c_str()).toUtf8().toStdString() == cell.text);
  // The repaired name is the sheet's name from now on, in this layer and in the saved file.
  expect_ok(wb.write_text_rows(wb.sheet_names()[0], {{"x"}}, {2, 1, 0, false, CellStyle::Keep}));
  expect_ok(wb.save());
  // openpyxl has to open the saved file and find the repaired name, so the raw byte was not
  // written back.
  EXPECT_EQ(testing::openpyxl_dump(file)["sheets"][0], "bad" + fffd + " name");
}

// A part that is valid UTF-8 can still name an invalid character by reference: its texts are
// checked all the same.
TEST(XlsxSafety, ACharacterReferenceToHalfASurrogatePairIsReplacedOnRead) {
  test::TempDir dir;
  const auto file = dir / "charref.xlsx";
  make_hostile(file, "charref");
  Workbook wb;
  expect_ok(wb.open(file, OpenMode::ReadOnly));
  std::vector<Row> rows;
  expect_ok(wb.read_sheet("S", rows));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  // Formulas are checked as well as texts, since B1 carries the bad reference in both.
  for (const auto& cell : rows[0]) {
    EXPECT_TRUE(QString::fromUtf8(cell.text.c_str()).toUtf8().toStdString() == cell.text) << cell.text;
    EXPECT_TRUE(QString::fromUtf8(cell.formula.c_str()).toUtf8().toStdString() == cell.formula) << cell.formula;
  }
  // Seven bytes: two Korean syllables of three bytes each and a space. What stands in for the bad
  // reference after them is left open here, as long as it is valid.
  EXPECT_EQ(rows[0][0].text.substr(0, 7), "지문 ");
  // The reference to U+AC00 is a proper character and must be decoded, not replaced along with the
  // bad ones.
  EXPECT_EQ(rows[0][2].text, "가");
}

// Deleting a sheet with thousands of parts of its own walks the package's parts and
// relationships a few times over (it was 35 s, a walk of every part per relationship).
TEST(XlsxSafety, DeletingASheetIsLinearInItsRelationships) {
  test::TempDir dir;
  const auto file = dir / "many.xlsx";
  make_hostile(file, "many-relationships");
  // 4,997 here: four package parts, two sheets, the first sheet's relationships and 4,990 images.
  const std::size_t parts = testing::zip_entries(file).size();
  const std::size_t relationships = 4990;
  Workbook wb;
  // The test counts steps and not seconds, so its result does not depend on the machine. The
  // counter runs on through the program, hence the difference.
  const std::uint64_t started = walk_steps();
  expect_ok(wb.open(file));
  expect_ok(wb.delete_sheet("first"));
  expect_ok(wb.save());
  const std::uint64_t delete_steps = walk_steps() - started;
  std::printf("delete and save: %llu steps over %zu parts and %zu relationships\n",
              static_cast<unsigned long long>(delete_steps), parts, relationships);
  // The bound is 20 times 9,987, or 199,740 steps. A walk of every part for each relationship
  // would take about 25 million.
  EXPECT_LT(delete_steps, 20 * (parts + relationships)) << "the delete walked every part per relationship";
  auto entries = testing::zip_entries(file);
  // The images belonged to the deleted sheet alone, so none of them may stay behind in the
  // package.
  for (const auto& [name, data] : entries) EXPECT_EQ(name.find("media/"), std::string::npos) << name;
  EXPECT_EQ(testing::openpyxl_dump(file)["sheets"], nlohmann::json({"second"}));
}

}  // namespace
}  // namespace kestrin::xlsx
