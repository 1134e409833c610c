#pragma once
// Zip packages put together byte by byte for tests: stored entries, local headers, central
// directories and end records, so a package whose directory reads more than one way can be made.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::xlsx::forge {

inline std::uint32_t forge_crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void forge_put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// One stored entry as a directory lists it: where its local header lies and what it claims.
struct ForgedRecord {
  std::string name;
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  std::string extra;
};

// A zip file put together piece by piece: local headers, central directories, end records.
class ZipForge {
 public:
  // A stored entry's local header and data; `crc` is what the headers claim (forged where it is
  // not the data's).
  ForgedRecord local(const std::string& name, const std::string& data, std::optional<std::uint32_t> crc = {},
                     const std::string& extra = {}) {
    ForgedRecord r{name, bytes.size(), crc.value_or(forge_crc32(data)), static_cast<std::uint32_t>(data.size()), extra};
    forge_put(bytes, 0x04034b50, 4);
    forge_put(bytes, 10, 2);      // version needed
    forge_put(bytes, 0, 2);       // flags
    forge_put(bytes, 0, 2);       // stored
    forge_put(bytes, 0, 2);       // time
    forge_put(bytes, 0x5221, 2);  // 2021-01-01
    forge_put(bytes, r.crc, 4);
    forge_put(bytes, r.size, 4);
    forge_put(bytes, r.size, 4);
    forge_put(bytes, name.size(), 2);
    forge_put(bytes, extra.size(), 2);
    bytes += name + extra + data;
    return r;
  }
  // A central directory of `records`, in this order; returns where it starts.
  std::uint64_t central(const std::vector<ForgedRecord>& records) {
    const std::uint64_t at = bytes.size();
    for (const ForgedRecord& r : records) {
      forge_put(bytes, 0x02014b50, 4);
      forge_put(bytes, 0x031E, 2);  // made by: Unix
      forge_put(bytes, 10, 2);
      forge_put(bytes, 0, 2);
      forge_put(bytes, 0, 2);
      forge_put(bytes, 0, 2);
      forge_put(bytes, 0x5221, 2);
      forge_put(bytes, r.crc, 4);
      forge_put(bytes, r.size, 4);
      forge_put(bytes, r.size, 4);
      forge_put(bytes, r.name.size(), 2);
      forge_put(bytes, r.extra.size(), 2);
      forge_put(bytes, 0, 2);  // comment
      forge_put(bytes, 0, 2);  // disk
      forge_put(bytes, 0, 2);  // internal attributes
      forge_put(bytes, 0100644u << 16, 4);
      forge_put(bytes, r.offset, 4);
      bytes += r.name + r.extra;
    }
    return at;
  }
  void end(std::uint64_t count, std::uint64_t cd_at, std::uint64_t cd_size, std::uint16_t comment_length = 0) {
    forge_put(bytes, 0x06054b50, 4);
    forge_put(bytes, 0, 4);  // disks
    forge_put(bytes, count, 2);
    forge_put(bytes, count, 2);
    forge_put(bytes, cd_size, 4);
    forge_put(bytes, cd_at, 4);
    forge_put(bytes, comment_length, 2);
  }
  // A Zip64 end record and its locator, pointing at the directory at cd_at.
  void zip64_end(std::uint64_t count, std::uint64_t cd_at, std::uint64_t cd_size) {
    const std::uint64_t at = bytes.size();
    forge_put(bytes, 0x06064b50, 4);
    forge_put(bytes, 44, 8);
    forge_put(bytes, 0x032D, 2);
    forge_put(bytes, 45, 2);
    forge_put(bytes, 0, 8);  // disks
    forge_put(bytes, count, 8);
    forge_put(bytes, count, 8);
    forge_put(bytes, cd_size, 8);
    forge_put(bytes, cd_at, 8);
    forge_put(bytes, 0x07064b50, 4);
    forge_put(bytes, 0, 4);
    forge_put(bytes, at, 8);
    forge_put(bytes, 1, 4);
  }

  std::string bytes;
};

inline const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(</Types>)";
inline const char* const kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(</Relationships>)";
inline const char* const kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
    R"(<sheet name="대기열" sheetId="1" r:id="rId1"/><sheet name="시험" sheetId="2" r:id="rId2"/></sheets></workbook>)";
inline const char* const kCore =
    R"(<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>교사</dc:creator></cp:coreProperties>)";

inline std::string forged_workbook_rels(const std::string& sheet2_target = "worksheets/sheet2.xml") {
  return R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")" +
         sheet2_target + R"("/></Relationships>)";
}

inline std::string forged_sheet(const std::string& text) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>)" +
         text + R"(</t></is></c></row></sheetData></worksheet>)";
}

// The parts of a two-sheet workbook ("대기열" and "시험"), by name and content.
inline std::vector<std::pair<std::string, std::string>> forged_contents() {
  return {{"[Content_Types].xml", kContentTypes},
          {"_rels/.rels", kRootRels},
          {"xl/workbook.xml", kWorkbook},
          {"xl/_rels/workbook.xml.rels", forged_workbook_rels()},
          {"xl/worksheets/sheet1.xml", forged_sheet("대기")},
          {"xl/worksheets/sheet2.xml", forged_sheet("AAAA")},
          {"docProps/core.xml", kCore}};
}

// A Unicode Path extra field (0x7075) naming the entry stored as `stored` `shown`, with the CRC
// of the stored name (so libzip takes it).
inline std::string unicode_path_field(const std::string& stored, const std::string& shown) {
  std::string field;
  forge_put(field, 0x7075, 2);
  forge_put(field, 5 + shown.size(), 2);
  field.push_back(1);
  forge_put(field, forge_crc32(stored), 4);
  return field + shown;
}

// A copy of entry `replaced` that holds `data` and whose headers claim `crc`.
struct ForgedCopy {
  std::string data;
  std::uint32_t crc;
};

// Two directories over the same entries but for `replaced`: A, which libzip reads, lists it at a
// local header holding `libzip_copy` (after all others); B, which our own reading of the end
// took, at one holding `other_copy`. With b_reversed, B lists the entries in reverse order; with
// `renamed`, a Unicode Path field names that entry "xl/renamed.xml".
inline std::string forge_two_directories(
    bool zip64, std::size_t replaced, const ForgedCopy& libzip_copy, const ForgedCopy& other_copy,
    bool b_reversed = false, std::optional<std::size_t> renamed = {},
    const std::vector<std::pair<std::string, std::string>>& contents = forged_contents()) {
  ZipForge z;
  std::vector<ForgedRecord> b;
  for (const auto& [name, data] : contents) {
    const std::string extra = b.size() == renamed ? unicode_path_field(name, "xl/renamed.xml") : std::string();
    if (b.size() == replaced)
      b.push_back(z.local(name, other_copy.data, other_copy.crc, extra));
    else
      b.push_back(z.local(name, data, {}, extra));
  }
  std::vector<ForgedRecord> a = b;
  a[replaced] = z.local(b[replaced].name, libzip_copy.data, libzip_copy.crc);
  if (b_reversed) std::reverse(b.begin(), b.end());
  if (zip64) {
    // B's directory, then A's, a Zip64 end record and its locator pointing at A, and a plain end
    // record without 0xFFFF markers pointing at B. Libzip and Python's zipfile take the Zip64 one.
    const std::uint64_t b_at = z.central(b), b_size = z.bytes.size() - b_at;
    const std::uint64_t a_at = z.central(a), a_size = z.bytes.size() - a_at;
    z.zip64_end(a.size(), a_at, a_size);
    z.end(b.size(), b_at, b_size);
  } else {
    // A's directory and end record, whose comment runs over B's directory and end record to the
    // end of the file. B's end record is the last one (Python's zipfile takes it); A's entries
    // reach furthest (libzip takes it).
    const std::uint64_t a_at = z.central(a), a_size = z.bytes.size() - a_at;
    ZipForge tail;
    tail.bytes.assign(z.bytes.size() + 22, '\0');  // B's directory lies after A's end record
    const std::uint64_t b_at = tail.central(b), b_size = tail.bytes.size() - b_at;
    tail.end(b.size(), b_at, b_size);
    const std::string b_part = tail.bytes.substr(z.bytes.size() + 22);
    z.end(a.size(), a_at, a_size, static_cast<std::uint16_t>(b_part.size()));
    z.bytes += b_part;
  }
  return z.bytes;
}

}  // namespace kestrin::xlsx::forge
