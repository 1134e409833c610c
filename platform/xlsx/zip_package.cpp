// The zip container of a package: bounded reads from memory and writes that copy untouched
// entries without recompressing them.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/package_words.hpp"
#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {
namespace {

Status damaged(std::string why) {
  return Status::failure(ErrorCode::NotXlsx, "손상되었거나 올바른 xlsx 파일이 아닙니다 (" + why + ")");
}

std::string zip_error_text(zip_error_t* error, std::string_view what) {
  // The cause in the teacher's words; libzip's own go to the log.
  return package_words::zip_error(zip_error_code_zip(error), zip_error_strerror(error), what);
}
std::string archive_error_text(zip_t* archive, std::string_view what) {
  return zip_error_text(zip_get_error(archive), what);
}
std::string file_error_text(zip_file_t* file, std::string_view what) {
  return zip_error_text(zip_file_get_error(file), what);
}

// A libzip source whose writes land straight in a string: zip_close writes the archive into it
// (seeking back to finish local headers), so no second buffer and no copy out of one are needed.
// Reads are served from the same string.
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) { zip_error_init(&error_); }
  ~StringSink() { zip_error_fini(&error_); }
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<StringSink*>(self)->handle(data, length, command);
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL);
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = out_.size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_OPEN:
        read_at_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), out_.size() - read_at_);
        std::memcpy(data, out_.data() + read_at_, n);
        read_at_ += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(read_at_, out_.size(), data, length, &error_);
        if (at < 0) return -1;
        read_at_ = static_cast<std::size_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(read_at_);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
      case ZIP_SOURCE_COMMIT_WRITE:
        return 0;
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
        out_.clear();
        write_at_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const auto n = static_cast<std::size_t>(length);
        if (write_at_ == out_.size()) {
          out_.append(static_cast<const char*>(data), n);
        } else {
          if (write_at_ + n > out_.size()) out_.resize(write_at_ + n);
          std::memcpy(out_.data() + write_at_, data, n);
        }
        write_at_ += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t at = zip_source_seek_compute_offset(write_at_, out_.size(), data, length, &error_);
        if (at < 0) return -1;
        write_at_ = static_cast<std::size_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(write_at_);
      default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
  }
  zip_int64_t fail(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
  }

  std::string& out_;
  zip_error_t error_;
  std::size_t read_at_ = 0;
  std::size_t write_at_ = 0;
};

// New content deflated once (level 6, the level spreadsheet programs use) into a buffer of its own.
Status deflate_part(const std::string& data, StoredData& out) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: 내용을 압축하지 못했습니다");
  const std::size_t bound = deflateBound(&z, static_cast<uLong>(data.size()));
  std::shared_ptr<char[]> buffer(new char[bound]);  // written by deflate only: no pages touched beforehand
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(buffer.get());
  z.avail_out = static_cast<uInt>(bound);
  const int result = deflate(&z, Z_FINISH);
  const std::size_t length = z.total_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) return Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: 내용을 압축하지 못했습니다");
  out.bytes = std::string_view(buffer.get(), length);
  out.owner = std::move(buffer);
  out.size = data.size();
  out.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
  out.method = ZIP_CM_DEFLATE;
  out.located = true;
  return {};
}

// A new part deflated here in one call (level 6, the level spreadsheet programs use) and handed
// to libzip as finished compressed data with its CRC and sizes, which libzip then copies as it
// does an untouched entry.
class DeflatedPart {
 public:
  DeflatedPart() { zip_error_init(&error_); }
  ~DeflatedPart() { zip_error_fini(&error_); }
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;

  bool compress(const std::string& data, time_t mtime) {
    mtime_ = mtime;
    return static_cast<bool>(deflate_part(data, part_));
  }

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<DeflatedPart*>(self)->handle(data, length, command);
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      case ZIP_SOURCE_OPEN:
        read_at_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), part_.bytes.size() - read_at_);
        std::memcpy(data, part_.bytes.data() + read_at_, n);
        read_at_ += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
          zip_error_set(&error_, ZIP_ER_INVAL, 0);
          return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = part_.size;
        st->comp_size = part_.bytes.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = part_.crc;
        st->mtime = mtime_;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  StoredData part_;
  time_t mtime_ = 0;
  std::size_t read_at_ = 0;
  zip_error_t error_;
};

}  // namespace

bool is_xml_part_name(std::string_view name) {
  std::string lower = ascii_lower(name);
  auto ends = [&](std::string_view tail) {
    return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".xml") || ends(".rels");
}

std::optional<std::string> normalise_part_name(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  auto flush = [&]() -> bool {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
    return true;
  };
  for (char c : name) {
    if (c == '\0') return std::nullopt;
    if (c == '/' || c == '\\') {
      if (!flush()) return std::nullopt;
    } else {
      current.push_back(c);
    }
  }
  if (!flush()) return std::nullopt;
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('/');
    out += p;
  }
  return out;
}

std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target) {
  if (target.empty()) return std::nullopt;
  // Percent-encoded names are rare in packages; decode the common forms.
  std::string decoded;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size()) {
      auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int h = hex(target[i + 1]), l = hex(target[i + 2]);
      if (h >= 0 && l >= 0) {
        decoded.push_back(char(h * 16 + l));
        i += 2;
        continue;
      }
    }
    decoded.push_back(target[i]);
  }
  if (decoded[0] == '/') return normalise_part_name(decoded);
  std::string base(source_part);
  auto slash = base.rfind('/');
  base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  return normalise_part_name(base + decoded);
}

std::string relative_target(std::string_view source_part, std::string_view part) {
  std::string folder(source_part);
  auto slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  if (!folder.empty() && part.substr(0, folder.size()) == folder) return std::string(part.substr(folder.size()));
  return "/" + std::string(part);
}

std::string rels_part_of(std::string_view part) {
  auto slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

namespace {

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t get32(const char* p) { return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16; }
std::uint64_t get64(const char* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }

// What the central directory says of one entry.
struct CentralRecord {
  std::string_view name;       // as stored
  std::string_view read_name;  // as libzip reads it: a Unicode Path field's name where one applies

  std::uint16_t made_by = 0, version_needed = 0, flags = 0, method = 0, dos_time = 0, dos_date = 0;
  std::uint32_t crc = 0, external = 0;
  std::uint64_t comp_size = 0, size = 0, local_offset = 0;
};

constexpr std::size_t kEndRecord = 22;

// Where the end records of a package lie: each signature in the last 64 KiB whose comment reaches
// exactly to the end of the file, last first.
std::vector<std::size_t> end_records(std::string_view bytes) {
  std::vector<std::size_t> out;
  if (bytes.size() < kEndRecord) return out;
  const std::size_t lowest = bytes.size() > kEndRecord + 0xFFFF ? bytes.size() - kEndRecord - 0xFFFF : 0;
  for (std::size_t i = bytes.size() - kEndRecord + 1; i-- > lowest;)
    if (get32(bytes.data() + i) == 0x06054b50 && i + kEndRecord + get16(bytes.data() + i + 20) == bytes.size())
      out.push_back(i);
  return out;
}

bool zip64_locator_before(std::string_view bytes, std::size_t end_at) {
  return end_at >= 20 && get32(bytes.data() + end_at - 20) == 0x07064b50;
}

// Where a directory lies and how many entries it lists.
struct DirectorySpan {
  std::uint64_t count = 0, size = 0, offset = 0;
  bool operator==(const DirectorySpan&) const = default;
};

// The directory the end record at `at` names: with zip64, the one of the Zip64 end record its
// locator names; else the one of its own values (nullopt where they are 0xFFFF markers).
std::optional<DirectorySpan> span_of(std::string_view bytes, std::size_t at, bool zip64) {
  const char* end = bytes.data() + at;
  if (get16(end + 4) != 0 || get16(end + 6) != 0) return std::nullopt;
  DirectorySpan d{get16(end + 10), get32(end + 12), get32(end + 16)};
  if (zip64) {
    if (!zip64_locator_before(bytes, at)) return std::nullopt;
    const std::uint64_t z64 = get64(end - 20 + 8);
    if (z64 > bytes.size() || bytes.size() - z64 < 56 || get32(bytes.data() + z64) != 0x06064b50) return std::nullopt;
    const char* e = bytes.data() + z64;
    d = {get64(e + 32), get64(e + 40), get64(e + 48)};
  } else if (d.count == 0xFFFF || d.size == 0xFFFFFFFF || d.offset == 0xFFFFFFFF) {
    return std::nullopt;
  }
  return d;
}

// The records of the directory the end record at `at` names (see span_of).
std::optional<std::vector<CentralRecord>> directory_of(std::string_view bytes, std::size_t at, bool zip64) {
  const auto span = span_of(bytes, at, zip64);
  if (!span) return std::nullopt;
  const std::uint64_t count = span->count, cd_size = span->size, cd_offset = span->offset;
  if (cd_offset > bytes.size() || cd_size > bytes.size() - cd_offset) return std::nullopt;
  if (count > cd_size / 46) return std::nullopt;
  std::vector<CentralRecord> out;
  out.reserve(static_cast<std::size_t>(count));
  std::size_t p = static_cast<std::size_t>(cd_offset);
  const std::size_t cd_end = static_cast<std::size_t>(cd_offset + cd_size);
  for (std::uint64_t k = 0; k < count; ++k) {
    if (cd_end - p < 46) return std::nullopt;
    const char* c = bytes.data() + p;
    if (get32(c) != 0x02014b50) return std::nullopt;
    CentralRecord r;
    r.made_by = get16(c + 4);
    r.version_needed = get16(c + 6);
    r.flags = get16(c + 8);
    r.method = get16(c + 10);
    r.dos_time = get16(c + 12);
    r.dos_date = get16(c + 14);
    r.crc = get32(c + 16);
    r.comp_size = get32(c + 20);
    r.size = get32(c + 24);
    const std::size_t name_length = get16(c + 28), extra_length = get16(c + 30), comment_length = get16(c + 32);
    if (get16(c + 34) != 0) return std::nullopt;  // on another disk
    r.external = get32(c + 38);
    r.local_offset = get32(c + 42);
    if (cd_end - p - 46 < name_length + extra_length + comment_length) return std::nullopt;
    r.name = std::string_view(c + 46, name_length);
    r.read_name = r.name;
    // Zip64 sizes and offset, each there only where its 32-bit field says so, in this order.
    std::string_view extra(c + 46 + name_length, extra_length);
    bool unicode_seen = false;
    while (extra.size() >= 4) {
      const std::uint16_t id = get16(extra.data()), length = get16(extra.data() + 2);
      if (extra.size() - 4 < length) return std::nullopt;
      if (id == 0x7075 && !unicode_seen) {
        // A Unicode Path field: libzip reads the entry by the UTF-8 name in it (the first such
        // field, version 1) when the CRC it holds is that of the stored name.
        unicode_seen = true;
        std::string_view field = extra.substr(4, length);
        if (field.size() >= 5 && field[0] == 1 &&
            get32(field.data() + 1) ==
                crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(r.name.data()), r.name.size()) &&
            is_valid_utf8(field.substr(5)))
          r.read_name = field.substr(5);
      }
      if (id == 0x0001) {
        std::string_view field = extra.substr(4, length);
        for (std::uint64_t* value : {&r.size, &r.comp_size, &r.local_offset}) {
          if (*value != 0xFFFFFFFF) continue;
          if (field.size() < 8) return std::nullopt;
          *value = get64(field.data());
          field.remove_prefix(8);
        }
      }
      extra.remove_prefix(4 + std::size_t(length));
    }
    out.push_back(r);
    p += 46 + name_length + extra_length + comment_length;
  }
  return out;
}

// Reads the central directory of a package in memory, as far as it is plain and consistent and
// can be read one way only: nullopt for anything unusual (split archives, a directory past the
// end, bad signatures) and for a directory other readers may find elsewhere. Two end records
// whose comments reach the end of the file are two directories (libzip keeps the one whose
// entries span most, others the last); so are a Zip64 end record and a plain one with values of
// its own that name another (libzip takes the Zip64 one whenever its locator is there, others
// where the plain record says so). The copy of such a package is left to libzip.
// `directory_at`: where the directory starts.
std::optional<std::vector<CentralRecord>> central_directory(std::string_view bytes, std::uint64_t& directory_at) {
  const std::vector<std::size_t> ends = end_records(bytes);
  if (ends.size() != 1) return std::nullopt;
  const std::size_t at = ends[0];
  bool zip64 = false;
  if (zip64_locator_before(bytes, at)) {
    const auto plain = span_of(bytes, at, false);
    if (plain && plain != span_of(bytes, at, true)) return std::nullopt;
    zip64 = true;
  }
  const auto span = span_of(bytes, at, zip64);
  if (!span) return std::nullopt;
  directory_at = span->offset;
  return directory_of(bytes, at, zip64);
}

// Whether the directory the one end record of a package names does not end where that record
// (or, with Zip64, its Zip64 end record) begins. Libzip reads a directory at the offset the record
// gives; Python's zipfile, LibreOffice and unzip read the one that ends at the record, which is
// another where a second directory (or anything else) lies between them.
bool directory_leaves_a_gap(std::string_view bytes) {
  const std::vector<std::size_t> ends = end_records(bytes);
  if (ends.size() != 1) return false;  // several end records: see central_directory
  const std::size_t at = ends[0];
  const bool zip64 = zip64_locator_before(bytes, at);
  std::uint64_t directory_end = at;
  if (zip64) directory_end = get64(bytes.data() + at - 20 + 8);
  const auto span = span_of(bytes, at, zip64);
  if (!span) return false;
  if (span->offset > directory_end || directory_end - span->offset != span->size) return true;
  // The records the count gives fill the directory: Python's zipfile reads every record up to the
  // directory's end, whatever the count, so records after them (a second directory over the same
  // names) are what it shows.
  std::uint64_t p = span->offset;
  for (std::uint64_t k = 0; k < span->count; ++k) {
    if (directory_end - p < 46 || get32(bytes.data() + p) != 0x02014b50) return false;  // damaged: libzip says so
    const char* c = bytes.data() + p;
    p += 46 + std::uint64_t(get16(c + 28)) + get16(c + 30) + get16(c + 32);
    if (p > directory_end) return false;
  }
  return p != directory_end;
}

// Whether the local headers of a directory read here agree with it in everything that decides
// what an entry reads as: its name, its compression method, where its data lies (inside the
// file, before the directory, overlapping no other entry) and, where no data descriptor follows,
// its CRC and sizes; where one follows, the local header's CRC and sizes are 0 or the
// directory's and the descriptor's CRC is the directory's. A reader that walks the local headers
// then reads every entry as one that goes by the directory does. Times, versions, extra fields
// and the other flags may differ (writers differ in them; no reader reads an entry by them).
// The reason for the teacher, naming the entry, when they do not agree.
std::optional<std::string> local_headers_fault(std::string_view bytes, const std::vector<CentralRecord>& records,
                                               std::uint64_t directory_at) {
  struct Span {
    std::uint64_t from, to;
    std::string_view name;
  };
  std::vector<Span> spans;
  spans.reserve(records.size());
  for (const CentralRecord& r : records) {
    const std::string why =
        "항목 " + valid_utf8(r.name) + "의 앞머리가 압축 파일의 목록과 달라, 프로그램마다 다르게 읽을 수 있습니다";
    if (r.local_offset > directory_at || directory_at - r.local_offset < 30) return why;
    const char* local = bytes.data() + r.local_offset;
    if (get32(local) != 0x04034b50) return why;
    const std::uint16_t flags = get16(local + 6), method = get16(local + 8);
    const std::uint32_t crc = get32(local + 14);
    std::uint64_t comp_size = get32(local + 18), size = get32(local + 22);
    const std::size_t name_length = get16(local + 26), extra_length = get16(local + 28);
    const std::uint64_t data_at = r.local_offset + 30 + name_length + extra_length;
    if (data_at > directory_at || directory_at - data_at < r.comp_size) return why;
    if (bytes.substr(static_cast<std::size_t>(r.local_offset + 30), name_length) != r.name) return why;
    if (method != r.method) return why;
    // Zip64 sizes of the local header: both, original size first, where either says so.
    if (comp_size == 0xFFFFFFFF || size == 0xFFFFFFFF) {
      std::string_view extra = bytes.substr(static_cast<std::size_t>(r.local_offset + 30 + name_length), extra_length);
      while (extra.size() >= 4) {
        const std::uint16_t id = get16(extra.data()), length = get16(extra.data() + 2);
        if (extra.size() - 4 < length) break;
        if (id == 0x0001 && length >= 16) {
          size = get64(extra.data() + 4);
          comp_size = get64(extra.data() + 12);
          break;
        }
        extra.remove_prefix(4 + std::size_t(length));
      }
    }
    const std::uint64_t data_end = data_at + r.comp_size;
    if ((flags & 0x0008) == 0) {
      if (crc != r.crc || comp_size != r.comp_size || size != r.size) return why;
    } else {
      if ((crc != 0 && crc != r.crc) || (comp_size != 0 && comp_size != r.comp_size) || (size != 0 && size != r.size))
        return why;
      // The descriptor: CRC and sizes, with or without its signature first.
      const std::uint64_t room = directory_at - data_end;
      const char* descriptor = bytes.data() + data_end;
      const bool signed_crc = room >= 8 && get32(descriptor) == 0x08074b50 && get32(descriptor + 4) == r.crc;
      const bool plain_crc = room >= 4 && get32(descriptor) == r.crc;
      if (!signed_crc && !plain_crc) return why;
    }
    spans.push_back({r.local_offset, data_end, r.name});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].from < spans[i - 1].to)
      return "항목 " + valid_utf8(spans[i].name) + "이(가) 다른 항목 " + valid_utf8(spans[i - 1].name) +
             "의 자리와 겹쳐, 프로그램마다 다르게 읽을 수 있습니다";
  return std::nullopt;
}

// Whether some directory of a package that can be read more than one way names an entry by a
// Unicode Path field: libzip then reports that name, and the stored one, which other readers go
// by, cannot be told from libzip's reading.
bool renamed_in_some_directory(std::string_view bytes) {
  for (std::size_t at : end_records(bytes))
    for (bool zip64 : {false, true})
      if (auto records = directory_of(bytes, at, zip64))
        for (const CentralRecord& r : *records)
          if (r.read_name != r.name) return true;
  return false;
}

// Where each entry's stored data lies in `owner`, checked against what libzip read of the same
// archive (name, sizes, CRC, method) and against the entry's local header. An entry that does
// not agree in every point stays unlocated (a copy of it then goes through libzip); the bytes of
// one that does are compared with libzip's read before a copy first uses them (stored()).
void locate_stored(zip_t* archive, std::vector<ZipEntry>& entries, const std::shared_ptr<const std::string>& owner,
                   const std::optional<std::vector<CentralRecord>>& records) {
  const std::string_view bytes(*owner);
  if (!records || records->size() != entries.size()) return;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CentralRecord& r = (*records)[i];
    ZipEntry& e = entries[i];
    zip_stat_t st;
    zip_stat_init(&st);
    const char* raw_name = zip_get_name(archive, e.index, ZIP_FL_ENC_RAW);
    if (!raw_name || r.read_name != raw_name || zip_stat_index(archive, e.index, 0, &st) != 0) continue;
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((st.valid & kNeeded) != kNeeded || st.size != r.size || st.comp_size != r.comp_size || st.crc != r.crc ||
        st.comp_method != r.method || (r.flags & 1) != 0)
      continue;
    if (r.local_offset > bytes.size() || bytes.size() - r.local_offset < 30) continue;
    const auto local_at = static_cast<std::size_t>(r.local_offset);
    const char* local = bytes.data() + local_at;
    if (get32(local) != 0x04034b50 || get16(local + 8) != r.method) continue;
    if (bytes.substr(local_at + 30, get16(local + 26)) != r.name) continue;
    const std::uint64_t data_at = r.local_offset + 30 + get16(local + 26) + get16(local + 28);
    if (data_at > bytes.size() || bytes.size() - data_at < r.comp_size) continue;
    StoredData& d = e.stored;
    d.owner = owner;
    d.bytes = bytes.substr(static_cast<std::size_t>(data_at), static_cast<std::size_t>(r.comp_size));
    d.size = r.size;
    d.crc = r.crc;
    d.method = r.method;
    d.flags = r.method == ZIP_CM_DEFLATE ? (r.flags & 0x0006) : 0;
    d.dos_time = r.dos_time;
    d.dos_date = r.dos_date;
    d.made_by = r.made_by;
    d.version_needed = r.version_needed;
    d.external_attributes = r.external;
    d.located = true;
  }
}

// Whether libzip lists the entries of `records` as they are, in their order: name, sizes, CRC and
// method.
bool libzip_lists(zip_t* archive, const std::vector<CentralRecord>& records) {
  if (zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(records.size())) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CentralRecord& r = records[i];
    const char* raw_name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if (!raw_name || r.read_name != raw_name || zip_stat_index(archive, i, 0, &st) != 0 ||
        (st.valid & kNeeded) != kNeeded || st.size != r.size || st.comp_size != r.comp_size || st.crc != r.crc ||
        st.comp_method != r.method)
      return false;
  }
  return true;
}

}  // namespace

Status ZipReader::open(std::string bytes, const OpenLimits& limits, bool trusted) {
  // Everything is built aside and swapped in on success: a failed open leaves the reader as it was.
  auto owner = std::make_shared<const std::string>(std::move(bytes));
  if (!trusted && directory_leaves_a_gap(*owner)) return damaged(package_words::directory_not_at_end());
  std::uint64_t directory_at = 0;
  const auto records = central_directory(*owner, directory_at);
  if (!records && renamed_in_some_directory(*owner)) return damaged("항목 이름을 두 가지로 읽을 수 있습니다");
  // A directory read here has its local headers checked here, for what decides how an entry
  // reads; libzip's own check (which also refuses other times and sizes a data descriptor
  // gives) is then not needed. Any other directory gets libzip's.
  if (records && !trusted)
    if (auto why = local_headers_fault(*owner, *records, directory_at)) return damaged(*why);
  std::vector<DirectoryName> names;
  if (records) {
    names.reserve(records->size());
    for (const CentralRecord& r : *records) names.push_back({r.name, r.read_name});
  }
  const bool checked_here = records.has_value();
  auto load_owner = [&](bool check_consistency) -> Status {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(owner->data(), owner->size(), 0, &error);
    if (!source) {
      Status s = Status::failure(ErrorCode::Io, zip_error_text(&error, "zip source"));
      zip_error_fini(&error);
      return s;
    }
    zip_error_fini(&error);
    return load(source, check_consistency, limits, {owner}, names);
  };
  Status s = load_owner(!trusted && !checked_here);
  if (!s) return s;
  // Libzip read the directory checked here, entry by entry, or else it checks its own.
  if (!trusted && checked_here && !libzip_lists(archive_, *records)) {
    s = load_owner(true);
    if (!s) return s;
  }
  directory_read_here_ = records.has_value();
  locate_stored(archive_, entries_, owner, records);
  return {};
}

Status ZipReader::adopt(PackageLayout layout, const OpenLimits& limits) {
  std::vector<zip_buffer_fragment_t> fragments;
  fragments.reserve(layout.pieces.size());
  for (std::string_view piece : layout.pieces)
    if (!piece.empty())
      fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.data())), piece.size()});
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_fragment_create(fragments.data(), fragments.size(), 0, &error);
  if (!source) {
    Status s = Status::failure(ErrorCode::Io, zip_error_text(&error, "zip source"));
    zip_error_fini(&error);
    return s;
  }
  zip_error_fini(&error);
  // Read back into a reader of its own: a package that does not list what was laid out leaves
  // this reader as it was.
  ZipReader fresh;
  std::vector<DirectoryName> names;
  names.reserve(layout.names.size());
  for (const std::string& name : layout.names) names.push_back({name, name});
  Status s = fresh.load(source, false, limits, std::move(layout.owners), names);
  if (!s) return s;
  if (fresh.entries_.size() != layout.stored.size()) return damaged("저장한 항목의 수가 다릅니다");
  for (std::size_t i = 0; i < fresh.entries_.size(); ++i) {
    ZipEntry& e = fresh.entries_[i];
    const StoredData& d = layout.stored[i];
    zip_stat_t st;
    zip_stat_init(&st);
    if (e.name != layout.names[i] || zip_stat_index(fresh.archive_, e.index, 0, &st) != 0 || st.size != d.size ||
        st.comp_size != d.bytes.size() || st.crc != d.crc || st.comp_method != d.method)
      return damaged("저장한 항목이 다릅니다: " + valid_utf8(e.name));
    e.stored = d;
    e.stored_checked = true;  // laid out here, at the offsets the directory written here gives
  }
  std::swap(archive_, fresh.archive_);
  directory_read_here_ = true;
  owners_.swap(fresh.owners_);
  entries_.swap(fresh.entries_);
  by_key_.swap(fresh.by_key_);
  return {};
}

Status ZipReader::load(zip_source_t* source, bool check_consistency, const OpenLimits& limits,
                       std::vector<std::shared_ptr<const void>> owners, std::span<const DirectoryName> names) {
  std::vector<ZipEntry> new_entries;
  std::map<std::string, std::size_t> new_keys;

  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | (check_consistency ? ZIP_CHECKCONS : 0), &error);
  if (!archive) {
    int code = zip_error_code_zip(&error);
    std::string text = zip_error_text(&error, "zip_open");
    zip_source_free(source);
    zip_error_fini(&error);
    if (code == ZIP_ER_MEMORY) return Status::failure(ErrorCode::TooLarge, text);
    return damaged(text);
  }
  zip_error_fini(&error);
  struct Discard {
    zip_t*& a;
    ~Discard() {
      if (a) zip_discard(a);
    }
  } discard{archive};

  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return damaged("목록을 읽을 수 없습니다");
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    return Status::failure(ErrorCode::TooLarge, "파일 안의 항목이 너무 많습니다 (" + std::to_string(count) + "개, 한도 " +
                                                    std::to_string(limits.max_entries) + "개)");

  // The stored names are taken only where libzip reads every entry of the directory by the name
  // expected of it: then the directory is the one libzip read, entry by entry.
  bool named = names.size() == static_cast<std::uint64_t>(count);
  for (zip_int64_t i = 0; named && i < count; ++i) {
    const char* read = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    named = read && names[static_cast<std::size_t>(i)].read == read;
  }

  std::uint64_t total = 0;
  new_entries.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return damaged("항목 정보를 읽을 수 없습니다");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return damaged("암호화된 항목이 있습니다");
    ZipEntry e;
    e.name = named ? std::string(names[static_cast<std::size_t>(i)].stored) : std::string(st.name);
    e.index = static_cast<std::uint64_t>(i);
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (e.size > limits.max_total_uncompressed || total + e.size > limits.max_total_uncompressed)
      return Status::failure(ErrorCode::TooLarge, "압축을 푼 전체 크기가 한도를 넘습니다 (한도 " +
                                                      size_text(limits.max_total_uncompressed) + ")");
    total += e.size;
    // XML parts are parsed whole: refuse one that says it inflates past the part limit.
    if (e.size > limits.max_part_uncompressed && is_xml_part_name(e.name))
      return Status::failure(ErrorCode::TooLarge, "압축을 푼 크기가 한도를 넘습니다: " + valid_utf8(e.name) + " (" +
                                                      size_text(e.size) + ", 한도 " +
                                                      size_text(limits.max_part_uncompressed) + ")");
    bool folder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    if (!folder) {
      auto part = normalise_part_name(e.name);
      if (!part) return damaged("잘못된 항목 이름: " + valid_utf8(e.name));
      e.part = *part;
      auto key = ascii_lower(e.part);
      if (new_keys.count(key)) return damaged("같은 이름의 항목이 두 번 있습니다: " + valid_utf8(e.part));
      new_keys[key] = new_entries.size();
    }
    new_entries.push_back(std::move(e));
  }
  if (archive_) zip_discard(archive_);
  archive_ = archive;
  archive = nullptr;
  owners_ = std::move(owners);
  entries_ = std::move(new_entries);
  by_key_ = std::move(new_keys);
  return {};
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < (1u << 20)) return std::to_string((bytes + 1023) >> 10) + " KiB";
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

std::optional<std::size_t> ZipReader::find(std::string_view part) const {
  auto it = by_key_.find(ascii_lower(part));
  if (it == by_key_.end()) return std::nullopt;
  return it->second;
}

Status ZipReader::read(std::size_t entry, std::string& out, std::uint64_t max_bytes,
                       const std::function<bool()>* cancel) const {
  out.clear();
  const ZipEntry& e = entries_.at(entry);
  if (e.size > max_bytes)
    return Status::failure(ErrorCode::TooLarge, "항목이 너무 큽니다: " + valid_utf8(e.part) + " (" + size_text(e.size) +
                                                    ", 한도 " + size_text(max_bytes) + ")");
  zip_file_t* file = zip_fopen_index(archive_, e.index, 0);
  if (!file) return damaged(valid_utf8(e.part) + ": " + archive_error_text(archive_, e.part));
  out.reserve(static_cast<std::size_t>(e.size));
  char buffer[65536];
  for (unsigned chunk = 1;; ++chunk) {
    if (chunk % 16 == 0 && cancel && *cancel && (*cancel)()) {
      zip_fclose(file);
      std::string().swap(out);
      return Status::failure(ErrorCode::Cancelled, "읽기를 멈췄습니다");
    }
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      std::string why = file_error_text(file, e.part);
      zip_fclose(file);
      out.clear();
      return damaged(valid_utf8(e.part) + ": " + why);
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::uint64_t>(n) > e.size) {
      // More than the directory gives (libzip checks only the CRC): other readers read another
      // thing, or nothing.
      zip_fclose(file);
      out.clear();
      return damaged(valid_utf8(e.part) + ": " + package_words::inflated_size_differs(e.size + 1, e.size));
    }
    if (out.size() + static_cast<std::uint64_t>(n) > max_bytes) {
      zip_fclose(file);
      out.clear();
      return Status::failure(ErrorCode::TooLarge,
                             "압축을 푼 크기가 한도를 넘습니다 (압축 폭탄?): " + valid_utf8(e.part) + " (한도 " +
                                 size_text(max_bytes) + ")");
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  if (out.size() != e.size) {
    const std::uint64_t inflated = out.size();
    out.clear();
    return damaged(valid_utf8(e.part) + ": " + package_words::inflated_size_differs(inflated, e.size));
  }
  return {};
}

namespace {

// A time as the DOS date and time fields of a zip header (local time; 1980 at the earliest).
void dos_time_of(time_t t, std::uint16_t& time, std::uint16_t& date) {
  struct tm tm {};
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date = static_cast<std::uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Names beyond ASCII that are UTF-8 say so (general purpose bit 11); a stored name in another
// encoding is written as it came, without the bit.
std::uint16_t name_flags(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return is_valid_utf8(name) ? 0x0800 : 0;
  return 0;
}

// The fields a local header and its central directory record share, from "version needed" to
// the name's length.
void put_shared_fields(std::string& out, const StoredData& d, const std::string& name) {
  put16(out, d.version_needed);
  put16(out, d.flags | name_flags(name));
  put16(out, d.method);
  put16(out, d.dos_time);
  put16(out, d.dos_date);
  put32(out, d.crc);
  put32(out, static_cast<std::uint32_t>(d.bytes.size()));
  put32(out, static_cast<std::uint32_t>(d.size));
  put16(out, static_cast<std::uint32_t>(name.size()));
}

}  // namespace

namespace {

// Whether `bytes` are what libzip reads, still compressed, for entry `index`.
bool same_as_libzip_read(zip_t* archive, std::uint64_t index, std::string_view bytes) {
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (!file) return false;
  char buffer[65536];
  std::size_t done = 0;
  bool same = true;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) same = false;
    if (n <= 0) break;
    const auto length = static_cast<std::size_t>(n);
    if (bytes.size() - done < length || std::memcmp(bytes.data() + done, buffer, length) != 0) {
      same = false;
      break;
    }
    done += length;
  }
  zip_fclose(file);
  return same && done == bytes.size();
}

// Whether entry `index` decompresses through libzip to the CRC and size its directory gives; the
// reason when not. Libzip checks the CRC at the end of a whole read, not the size: an entry whose
// data inflates past the size its headers agree on reads whole here and short (or not at all) in
// readers that stop at the directory's size, so the bytes are counted too.
std::optional<std::string> libzip_read_fails(zip_t* archive, std::uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return archive_error_text(archive, "entry " + std::to_string(index));
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return archive_error_text(archive, "entry " + std::to_string(index));
  char buffer[65536];
  std::optional<std::string> why;
  std::uint64_t inflated = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) why = file_error_text(file, "entry " + std::to_string(index));
    if (n <= 0) break;
    inflated += static_cast<std::uint64_t>(n);
    // Past the directory's size nothing more is needed to know it is wrong.
    if (inflated > st.size) break;
  }
  zip_fclose(file);
  if (!why && inflated != st.size) why = package_words::inflated_size_differs(inflated, st.size);
  return why;
}

}  // namespace

Status ZipReader::stored(std::uint64_t index, StoredData& out) {
  ZipEntry* entry = nullptr;
  if (index < entries_.size() && entries_[index].index == index) entry = &entries_[index];
  for (std::size_t i = 0; !entry && i < entries_.size(); ++i)
    if (entries_[i].index == index) entry = &entries_[i];
  if (!entry) return damaged("없는 항목입니다");
  if (entry->stored.located && !entry->stored_checked) {
    // Located by our own reading of the directory: used only where libzip reads the same bytes
    // (a second local header of the same name, at another offset, would agree in all else).
    entry->stored_checked = true;
    if (!same_as_libzip_read(archive_, index, entry->stored.bytes)) entry->stored = StoredData{};
  }
  if (entry->stored.located) {
    out = entry->stored;
    return {};
  }
  // Not found in memory as plain zip data: read the stored bytes through libzip.
  zip_stat_t st;
  zip_stat_init(&st);
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  if (zip_stat_index(archive_, index, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded)
    return damaged("항목 정보를 읽을 수 없습니다: " + valid_utf8(entry->name));
  auto buffer = std::make_shared<std::string>(static_cast<std::size_t>(st.comp_size), '\0');
  zip_file_t* file = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
  if (!file) return damaged(valid_utf8(entry->name) + ": " + archive_error_text(archive_, entry->name));
  std::size_t done = 0;
  while (done < buffer->size()) {
    const zip_int64_t n = zip_fread(file, buffer->data() + done, buffer->size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  zip_fclose(file);
  if (done != buffer->size()) return damaged("항목을 읽을 수 없습니다: " + valid_utf8(entry->name));
  // Where other readers may have read another directory, the copy replaces what they read with
  // libzip's entry: it has to be sound (a compressed read does not check it).
  if (Status sound = check_copy(index); !sound) return sound;
  StoredData d;
  d.bytes = *buffer;
  d.owner = std::move(buffer);
  d.size = st.size;
  d.crc = st.crc;
  d.method = st.comp_method;
  if (st.valid & ZIP_STAT_MTIME) dos_time_of(st.mtime, d.dos_time, d.dos_date);
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) == 0) {
    d.made_by = static_cast<std::uint16_t>(system << 8 | 63);
    d.external_attributes = attributes;
  }
  d.located = true;
  out = std::move(d);
  return {};
}

Status ZipReader::check_copy(std::uint64_t index) const {
  if (directory_read_here_) return {};
  auto why = libzip_read_fails(archive_, index);
  if (!why) return {};
  std::string name;
  for (const auto& e : entries_)
    if (e.index == index) name = valid_utf8(e.name);
  return damaged(name + ": " + *why);
}

Status ZipReader::check_copies() const {
  if (directory_read_here_) return {};
  for (const auto& e : entries_)
    if (Status s = check_copy(e.index); !s) return s;
  return {};
}

Status ZipReader::check_contents() const {
  for (const auto& e : entries_)
    if (auto why = libzip_read_fails(archive_, e.index)) return damaged(valid_utf8(e.name) + ": " + *why);
  return {};
}

Status lay_out_package(ZipReader* source, const std::vector<OutEntry>& entries, PackageLayout& out) {
  out = PackageLayout{};
  std::uint16_t now_time = 0, now_date = 0;
  dos_time_of(std::time(nullptr), now_time, now_date);
  out.names.reserve(entries.size());
  out.stored.reserve(entries.size());
  std::size_t header_bytes = 22;
  for (const auto& e : entries) {
    StoredData d;
    if (e.copy) {
      if (!source) return Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: 원본이 없습니다");
      Status s = source->stored(e.source_index, d);
      if (!s) return s;
    } else {
      Status s = deflate_part(*e.data, d);
      if (!s) return s;
      d.dos_time = now_time;
      d.dos_date = now_date;
      d.made_by = 3 << 8 | 63;  // Unix, zip 6.3
      d.external_attributes = 0100666u << 16;
    }
    out.names.push_back(e.name);
    out.stored.push_back(std::move(d));
    header_bytes += 30 + 46 + 2 * e.name.size();
  }

  // Local headers, then the central directory in one pass; sizes past the plain zip format
  // (Zip64) are left to libzip.
  std::uint64_t offset = 0, central_bytes = 22;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (out.stored[i].size >= 0xFFFFFFFF || out.names[i].size() > 0xFFFF) out.needs_zip64 = true;
    offset += 30 + out.names[i].size() + out.stored[i].bytes.size();
    central_bytes += 46 + out.names[i].size();
  }
  if (entries.size() >= 0xFFFF || offset + central_bytes >= 0xFFFFFFFF) out.needs_zip64 = true;
  if (out.needs_zip64) {
    out.stored.clear();
    out.names.clear();
    out.size = offset + central_bytes;  // at least; Zip64 records come on top
    return {};
  }
  std::string headers;
  headers.reserve(header_bytes);
  std::vector<std::size_t> local_at(entries.size());
  std::vector<std::uint32_t> local_offset(entries.size());
  offset = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredData& d = out.stored[i];
    const std::string& name = out.names[i];
    local_at[i] = headers.size();
    local_offset[i] = static_cast<std::uint32_t>(offset);
    put32(headers, 0x04034b50);
    put_shared_fields(headers, d, name);
    put16(headers, 0);
    headers += name;
    offset += 30 + name.size() + d.bytes.size();
  }
  const std::size_t central_at = headers.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredData& d = out.stored[i];
    const std::string& name = out.names[i];
    put32(headers, 0x02014b50);
    put16(headers, d.made_by);
    put_shared_fields(headers, d, name);
    put16(headers, 0);  // extra field
    put16(headers, 0);  // comment
    put16(headers, 0);  // disk
    put16(headers, 0);  // internal attributes
    put32(headers, d.external_attributes);
    put32(headers, local_offset[i]);
    headers += name;
  }
  const std::size_t central_size = headers.size() - central_at;
  put32(headers, 0x06054b50);
  put16(headers, 0);
  put16(headers, 0);
  put16(headers, static_cast<std::uint32_t>(entries.size()));
  put16(headers, static_cast<std::uint32_t>(entries.size()));
  put32(headers, static_cast<std::uint32_t>(central_size));
  put32(headers, static_cast<std::uint32_t>(offset));
  put16(headers, 0);

  auto owner = std::make_shared<const std::string>(std::move(headers));
  const std::string_view all(*owner);
  out.owners.push_back(owner);
  out.pieces.reserve(2 * entries.size() + 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.pieces.push_back(all.substr(local_at[i], 30 + out.names[i].size()));
    out.pieces.push_back(out.stored[i].bytes);
    const auto& held = out.stored[i].owner;
    if (held && std::find(out.owners.begin(), out.owners.end(), held) == out.owners.end()) out.owners.push_back(held);
  }
  out.pieces.push_back(all.substr(central_at));
  out.size = offset + (all.size() - central_at);
  return {};
}

Status write_zip(ZipReader* source, const std::vector<OutEntry>& entries, std::string& out) {
  out.clear();
  StringSink sink(out);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_function_create(&StringSink::callback, &sink, &error);
  if (!target) {
    zip_error_fini(&error);
    return Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: 메모리가 부족합니다");
  }
  zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string why = zip_error_text(&error, "zip_open (write)");
    zip_source_free(target);
    zip_error_fini(&error);
    return Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: " + why);
  }
  zip_error_fini(&error);
  auto give_up = [&](Status s) {
    zip_discard(archive);  // frees the target source too
    out.clear();
    return s;
  };
  auto fail = [&](const std::string& why) {
    return give_up(Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: " + why));
  };
  const time_t now = std::time(nullptr);
  std::deque<DeflatedPart> parts;  // read by zip_close; outlive it
  for (const auto& e : entries) {
    zip_source_t* data = nullptr;
    if (e.copy) {
      if (!source) return fail("원본이 없습니다");
      if (Status sound = source->check_copy(e.source_index); !sound) return give_up(sound);
      data = zip_source_zip(archive, source->archive(), e.source_index, 0, 0, -1);
    } else {
      DeflatedPart& part = parts.emplace_back();
      if (!part.compress(*e.data, now)) return fail("내용을 압축하지 못했습니다");
      data = zip_source_function(archive, &DeflatedPart::callback, &part);
    }
    if (!data) return fail(archive_error_text(archive, e.name));
    zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(data);
      return fail(archive_error_text(archive, e.name));
    }
    if (!e.copy) zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), now, 0);
  }
  if (zip_close(archive) != 0) return fail(archive_error_text(archive, "zip_close"));
  return {};
}

Status zip_to_string(ZipReader* source, const std::vector<OutEntry>& entries, std::string& out) {
  out.clear();
  PackageLayout layout;
  if (Status s = lay_out_package(source, entries, layout); !s) return s;
  if (layout.needs_zip64) return write_zip(source, entries, out);
  out.reserve(static_cast<std::size_t>(layout.size));
  for (std::string_view piece : layout.pieces) out.append(piece);
  return {};
}

}  // namespace kestrin::xlsx::detail
