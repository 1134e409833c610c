#pragma once
// Internals of the .xlsx layer: the zip container, XML helpers and value formats.
// Not for use outside platform/xlsx.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/atomic_file.hpp"
#include "platform/utf8.hpp"
#include "platform/xlsx/workbook.hpp"
#include "platform/ascii.hpp"

struct zip;
struct zip_source;

namespace kestrin::xlsx::detail {

// ---- zip container -------------------------------------------------------------------------

// An entry's data as stored (compressed) in memory, with what the zip headers say of it: what a
// save needs to copy the entry unchanged, without inflating or deflating it again.
struct StoredData {
  std::shared_ptr<const void> owner;  // keeps `bytes` alive
  std::string_view bytes;             // the stored data, comp_size bytes
  std::uint64_t size = 0;             // uncompressed size
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // the general purpose bits a copy keeps (deflate options)
  std::uint16_t dos_time = 0, dos_date = 0;
  std::uint16_t made_by = 0;  // host system in the high byte
  std::uint16_t version_needed = 20;
  std::uint32_t external_attributes = 0;
  bool located = false;  // false: the data was not found in memory; a copy goes through libzip
};

struct ZipEntry {
  // As stored in the directory (the raw bytes, which other readers go by; libzip reports the name a
  // Unicode Path field gives instead), or as libzip reads it where the directory was not read here.
  std::string name;
  std::string part;         // normalised part name ("xl/workbook.xml"); empty for folders
  std::uint64_t index = 0;  // index in the archive
  std::uint64_t size = 0;   // declared uncompressed size
  StoredData stored;
  bool stored_checked = false;  // stored.bytes were found the same as libzip's read of the entry
};

struct OutEntry {
  std::string name;
  bool copy = false;  // true: copy entry `source_index` of the source archive unchanged
  std::uint64_t source_index = 0;
  const std::string* data = nullptr;  // new content (when !copy); must outlive write_zip
};

// A package laid out for one gathered write: its pieces in file order, the buffers that hold
// them, and per entry (in the order written) where its stored data lies.
struct PackageLayout {
  std::vector<std::shared_ptr<const void>> owners;
  std::vector<std::string_view> pieces;
  std::vector<std::string> names;
  std::vector<StoredData> stored;
  std::uint64_t size = 0;    // of the file (with needs_zip64: the least it can be)
  bool needs_zip64 = false;  // too large for a plain zip; nothing laid out (use write_zip)
};

class ZipReader;

// Lays out a package of `entries`: a copied entry refers to its stored bytes in `source`
// (neither copied nor recompressed), new content is deflated once (level 6). With needs_zip64
// set on return, nothing was laid out.
Status lay_out_package(ZipReader* source, const std::vector<OutEntry>& entries, PackageLayout& out);

// A zip archive held in memory, opened read-only with the limits checked.
class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // On failure the reader keeps what it held. A package whose local headers disagree with its
  // directory in what decides how an entry reads (name, method, where its data lies, CRC and
  // sizes where no data descriptor gives them) is refused as NotXlsx, naming the entry: it could
  // be read two ways; so is one whose directory does not end where its end record begins, or
  // holds more records than the end record counts (a second directory, which other programs
  // read). Times, versions and extra fields may differ. trusted: our own output,
  // whose consistency was made sure of when it was written (skips that check).
  Status open(std::string bytes, const OpenLimits& limits, bool trusted = false);
  // Takes a package this process laid out and wrote as the archive held: its pieces stay where
  // they are. The archive's directory is read back and must list what was laid out (entry by
  // entry: name, sizes, CRC, method); else NotXlsx, and the reader keeps what it held.
  Status adopt(PackageLayout layout, const OpenLimits& limits);
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Entry position (in entries()) of a normalised part name, compared without regard to case.
  std::optional<std::size_t> find(std::string_view part) const;
  // Decompresses one entry, refusing more than max_bytes, and one that inflates to another size
  // than its directory gives (NotXlsx: libzip checks only the CRC). `cancel`, when set, is asked after each
  // megabyte; when it says true the read stops with Cancelled and `out` is empty.
  Status read(std::size_t entry, std::string& out, std::uint64_t max_bytes,
              const std::function<bool()>* cancel = nullptr) const;
  // The entry at archive index `index` as stored, for a copy: located in memory, or else read
  // (still compressed) through libzip. Either way they are the bytes libzip reads for the entry,
  // so a copy never writes an entry other than the one shown: located bytes are compared with
  // libzip's read before they are first handed out (an entry that differs is read through libzip
  // from then on).
  // Where the directory was not read here (it can be read more than one way: two end records
  // reaching the end of the file, a Zip64 end record and a plain one naming different
  // directories; or it is unusual), nothing is located, and an entry read through libzip must
  // also decompress to its CRC and size (else NotXlsx, naming the entry): the copy replaces what
  // other readers may have read, and must not turn a package they accept into one they reject.
  Status stored(std::uint64_t index, StoredData& out);
  // Whether entry `index` may be copied through libzip as it is stored: always where the directory
  // was read here; elsewhere only when it decompresses to its CRC and size (else NotXlsx).
  Status check_copy(std::uint64_t index) const;
  // check_copy over every entry: the first refusal, if any (decompresses each entry only where the
  // directory was not read here).
  Status check_copies() const;
  // Whether every entry decompresses to the CRC and size its directory gives (each is read once,
  // through to its end): the first that does not, NotXlsx naming it.
  Status check_contents() const;
  struct zip* archive() const {
    return archive_;
  }

 private:
  // Per archive index, the name as the directory stores it and the one libzip reads for it (another
  // where a Unicode Path field names the entry).
  struct DirectoryName {
    std::string_view stored, read;
  };
  // Opens the archive of `source`. With `names` for every entry, each of which libzip reads as
  // given, entries keep their stored names; else libzip's.
  // check_consistency: libzip's own check of the local headers (ZIP_CHECKCONS).
  Status load(struct zip_source* source, bool check_consistency, const OpenLimits& limits,
              std::vector<std::shared_ptr<const void>> owners, std::span<const DirectoryName> names = {});

  std::vector<std::shared_ptr<const void>> owners_;  // the memory the archive is read from
  struct zip* archive_ = nullptr;
  bool directory_read_here_ = false;  // the directory libzip read was read here too, one way only
  std::vector<ZipEntry> entries_;
  std::map<std::string, std::size_t> by_key_;
};

// Builds a zip archive in memory through libzip (Zip64 where the package needs it). Copied entries
// keep their compressed bytes; where the source's directory was not read here, each must also
// decompress to its CRC and size, as ZipReader::stored requires (else NotXlsx, naming the entry).
Status write_zip(ZipReader* source, const std::vector<OutEntry>& entries, std::string& out);
// The package of `entries` as one string: laid out as lay_out_package does and joined, or built by
// write_zip where it needs Zip64.
Status zip_to_string(ZipReader* source, const std::vector<OutEntry>& entries, std::string& out);

// Normalises a name inside the package: '\' as '/', no leading '/', "." and ".." resolved.
// nullopt when it leaves the package root or is empty.
std::optional<std::string> normalise_part_name(std::string_view name);
// Resolves a relationship target against the folder of the part that holds it.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target);
// The relative target from source_part's folder to part (for new relationships).
std::string relative_target(std::string_view source_part, std::string_view part);
// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels"
std::string rels_part_of(std::string_view part);
using kestrin::ascii_lower;
// Names of parts that are parsed whole (.xml, .rels), to which the part limit applies.
bool is_xml_part_name(std::string_view name);

// ---- files --------------------------------------------------------------------------------

// Reads a whole file straight into `out`; TooLarge past max_bytes.
Status read_file(const std::filesystem::path& path, std::uint64_t max_bytes, std::string& out);
// The file a save replaces and the sweep of stale temp files are the ones every atomic writer
// shares (platform/atomic_file.hpp).
using kestrin::remove_stale_temp_files;
using kestrin::save_target;
// Writes the file atomically (locked temp file beside the real target, fsync, rename). A file
// without write permission is refused with Io.
Status write_package(const std::filesystem::path& path, std::string_view data);
// The same, for a package laid out in pieces (written as they are, without joining them first).
Status write_package(const std::filesystem::path& path, std::span<const std::string_view> pieces);

// ---- XML -----------------------------------------------------------------------------------

// Parses a package part. Refuses a DOCTYPE (no DTDs, no entity declarations). With a budget, the
// parse allocates at most *budget bytes (TooLarge past it) and takes what it used from it.
// `utf8_source` (when given) tells whether the data was read as UTF-8 (no other encoding named or
// marked), so its text nodes are the data's own bytes.
Status parse_xml(const std::string& data, pugi::xml_document& doc, std::string_view part,
                 std::uint64_t* budget = nullptr, bool* utf8_source = nullptr);
// The same, without a copy: the tree is built in `data`, which it points into from then on, so
// `data` must stay in place (not be changed, moved or freed) while `doc` holds that tree.
Status parse_xml_in_place(std::string& data, pugi::xml_document& doc, std::string_view part,
                          std::uint64_t* budget = nullptr, bool* utf8_source = nullptr);
// size_hint: about how long the text will be (e.g. the part's size as read), so the text is
// written into one buffer of that size instead of one that grows by copying.
std::string serialise_xml(const pugi::xml_document& doc, std::size_t size_hint = 0);
// One element as the file would hold it (raw, carriage returns as character references), for a
// parse with the flags parse_xml uses.
std::string serialise_node(const pugi::xml_node& node);

std::string_view local_name(const char* qualified);
// Whether a node is an element of local name `local` (a name without prefix), whatever its
// prefix; the first such child of `parent`.
bool is(const pugi::xml_node& node, std::string_view local);
pugi::xml_node child(const pugi::xml_node& parent, std::string_view local);
// The prefix ("x:" or "") of an element, to name new siblings alike.
std::string prefix_of(const pugi::xml_node& node);
// The value of the first attribute with this local name and a prefix (e.g. r:id).
pugi::xml_attribute prefixed_attribute(const pugi::xml_node& node, std::string_view local);
// Inserts a child named prefix+local at the place the schema's order gives it.
pugi::xml_node insert_ordered(pugi::xml_node parent, std::string_view local,
                              const std::vector<std::string_view>& order);

// Cell strings: characters XML cannot hold travel as _xHHHH_ (and a literal "_xHHHH_" as
// "_x005F_xHHHH_"); invalid UTF-8 becomes U+FFFD.
std::string encode_cell_string(std::string_view text);
std::string decode_cell_string(std::string_view text);
bool needs_space_preserve(std::string_view text);
// Replaces invalid UTF-8 with U+FFFD (the one validating decoder, platform/utf8.hpp).
using kestrin::valid_utf8;
// A size as limit messages write it: "265 MiB" (whole MiB, rounded up), "12 KiB" below 1 MiB.
std::string size_text(std::uint64_t bytes);
bool is_valid_utf8(std::string_view text);
// Replaces invalid UTF-8 in place (nothing copied when the text is valid).
void make_valid_utf8(std::string& text);
// Invalid UTF-8, control characters or U+FFFE/U+FFFF (which XML 1.0 forbids) in a name.
bool xml_forbids_in_name(std::string_view text);
// UTF-16 length of valid UTF-8, or nullopt for invalid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

// ---- values --------------------------------------------------------------------------------

// Shortest text that reads back as the same double, in the file's lexical form ("7", "0.1", "1e-05").
std::string number_lexical(double value);
std::optional<double> parse_number(std::string_view text);

enum class DateKind { None, Date, Time };
DateKind builtin_date_kind(int num_fmt_id);
DateKind format_code_date_kind(std::string_view code);
// Text form of a serial date; nullopt when it is no valid date.
std::optional<std::string> date_text(double serial, bool date1904, DateKind kind);
// Serial of an ISO 8601 date ("2024-01-05" or "2024-01-05T10:20:30"), 1900 system.
std::optional<double> iso_to_serial(std::string_view iso, bool date1904);

// "AB12" -> (row 12, column 28); nullopt when malformed or out of Excel's range.
struct CellRef {
  int row = 0;
  int column = 0;
};
std::optional<CellRef> parse_cell_ref(std::string_view ref);
std::optional<int> parse_column_letters(std::string_view letters);
std::optional<int> parse_int(std::string_view text);

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

}  // namespace kestrin::xlsx::detail
