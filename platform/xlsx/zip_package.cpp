// The zip container of a package: bounded reads from memory and writes that copy untouched
// entries without recompressing them.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {
namespace {

Status damaged(std::string why) {
  return Status::failure(ErrorCode::NotXlsx, "손상되었거나 올바른 xlsx 파일이 아닙니다 (" + why + ")");
}

std::string zip_error_text(zip_error_t* error) {
  const char* s = zip_error_strerror(error);
  return s ? s : "zip error";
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
    size_ = data.size();
    mtime_ = mtime;
    crc_ = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size());
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    deflated_.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated_.data());
    z.avail_out = static_cast<uInt>(deflated_.size());
    const int result = deflate(&z, Z_FINISH);
    deflated_.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END;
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
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), deflated_.size() - read_at_);
        std::memcpy(data, deflated_.data() + read_at_, n);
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
        st->size = size_;
        st->comp_size = deflated_.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = static_cast<zip_uint32_t>(crc_);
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

  std::string deflated_;
  std::uint64_t size_ = 0;
  unsigned long crc_ = 0;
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

Status ZipReader::open(std::string bytes, const OpenLimits& limits, bool trusted) {
  // Everything is built aside and swapped in on success: a failed open leaves the reader as it was.
  auto new_bytes = std::make_unique<std::string>(std::move(bytes));
  std::vector<ZipEntry> new_entries;
  std::map<std::string, std::size_t> new_keys;

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(new_bytes->data(), new_bytes->size(), 0, &error);
  if (!source) {
    Status s = Status::failure(ErrorCode::Io, "zip: " + zip_error_text(&error));
    zip_error_fini(&error);
    return s;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | (trusted ? 0 : ZIP_CHECKCONS), &error);
  if (!archive) {
    int code = zip_error_code_zip(&error);
    std::string text = zip_error_text(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    if (code == ZIP_ER_NOZIP) return damaged("zip 압축 파일이 아닙니다");
    if (code == ZIP_ER_MEMORY) return Status::failure(ErrorCode::TooLarge, "메모리가 부족합니다");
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
    return Status::failure(ErrorCode::TooLarge, "파일 안의 항목이 너무 많습니다 (" + std::to_string(count) + "개)");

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
    e.name = st.name;
    e.index = static_cast<std::uint64_t>(i);
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (e.size > limits.max_total_uncompressed || total + e.size > limits.max_total_uncompressed)
      return Status::failure(ErrorCode::TooLarge, "압축을 푼 크기가 너무 큽니다");
    total += e.size;
    // XML parts are parsed whole: refuse one that says it inflates past the part limit.
    if (e.size > limits.max_part_uncompressed && is_xml_part_name(e.name))
      return Status::failure(ErrorCode::TooLarge,
                             "압축을 푼 크기가 한도를 넘습니다 (압축 폭탄?): " + valid_utf8(e.name));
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
  bytes_ = std::move(new_bytes);
  entries_ = std::move(new_entries);
  by_key_ = std::move(new_keys);
  return {};
}

std::optional<std::size_t> ZipReader::find(std::string_view part) const {
  auto it = by_key_.find(ascii_lower(part));
  if (it == by_key_.end()) return std::nullopt;
  return it->second;
}

Status ZipReader::read(std::size_t entry, std::string& out, std::uint64_t max_bytes) const {
  out.clear();
  const ZipEntry& e = entries_.at(entry);
  if (e.size > max_bytes) return Status::failure(ErrorCode::TooLarge, "항목이 너무 큽니다: " + valid_utf8(e.part));
  zip_file_t* file = zip_fopen_index(archive_, e.index, 0);
  if (!file) return damaged(std::string("항목을 열 수 없습니다: ") + zip_strerror(archive_));
  out.reserve(static_cast<std::size_t>(e.size));
  char buffer[65536];
  for (;;) {
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      std::string why = zip_file_strerror(file);
      zip_fclose(file);
      out.clear();
      return damaged(valid_utf8(e.part) + ": " + why);
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::uint64_t>(n) > max_bytes) {
      zip_fclose(file);
      out.clear();
      return Status::failure(ErrorCode::TooLarge,
                             "압축을 푼 크기가 한도를 넘습니다 (압축 폭탄?): " + valid_utf8(e.part));
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  return {};
}

Status write_zip(struct zip* source, const std::vector<OutEntry>& entries, std::string& out) {
  out.clear();
  StringSink sink(out);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_function_create(&StringSink::callback, &sink, &error);
  if (!target) {
    zip_error_fini(&error);
    return Status::failure(ErrorCode::Io, "zip buffer");
  }
  zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string why = zip_error_text(&error);
    zip_source_free(target);
    zip_error_fini(&error);
    return Status::failure(ErrorCode::Io, "zip: " + why);
  }
  zip_error_fini(&error);
  auto fail = [&](const std::string& why) {
    Status s = Status::failure(ErrorCode::Io, "저장할 파일을 만들 수 없습니다: " + why);
    zip_discard(archive);  // frees the target source too
    out.clear();
    return s;
  };
  const time_t now = std::time(nullptr);
  std::deque<DeflatedPart> parts;  // read by zip_close; outlive it
  for (const auto& e : entries) {
    zip_source_t* data = nullptr;
    if (e.copy) {
      data = zip_source_zip(archive, source, e.source_index, 0, 0, -1);
    } else {
      DeflatedPart& part = parts.emplace_back();
      if (!part.compress(*e.data, now)) return fail("deflate");
      data = zip_source_function(archive, &DeflatedPart::callback, &part);
    }
    if (!data) return fail(zip_strerror(archive));
    zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(data);
      return fail(zip_strerror(archive));
    }
    if (!e.copy) zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), now, 0);
  }
  if (zip_close(archive) != 0) return fail(zip_strerror(archive));
  return {};
}

}  // namespace kestrin::xlsx::detail
