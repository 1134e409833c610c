#pragma once
// The look a writer takes before it writes over what it wrote earlier: a compare-and-swap on the
// workbook file. The writer keeps the digest of what it left there; before it writes again it reads
// the digest of the same thing back from the file, and writes only while the two are equal. So a
// program outside, or a writer of ours that did not report itself, is never written over, whatever
// the callers remembered to report.
//
// The scope looked at is what the coming write replaces:
//  - one sheet's values: the main table and its undo write one sheet and leave every other sheet to
//    its own writers (sheet_digest() of the rows read back, shell/core/shared_rows.hpp);
//  - the whole file, byte for byte: a generation pass holds its own copy of the whole package and
//    saves it whole, so any change to any part of the file since its last save would be lost.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin {

struct WriteScope {
  std::optional<std::string> sheet;  // nullopt: the whole file
  static WriteScope whole_file() { return {}; }
  static WriteScope of_sheet(std::string name) { return {std::move(name)}; }
};

// The digest of what `scope` of `workbook` holds now; nullopt when the sheet (or, for the whole
// file, the file) is not there. A workbook whose sheet cannot be read fails.
DocResult read_left_digest(const std::filesystem::path& workbook, const WriteScope& scope,
                           std::optional<std::uint64_t>& digest);

enum class LeftCheck {
  Held,     // the scope holds what the writer left: the write may go ahead
  Changed,  // something else wrote there since (or what was left is not known)
  Gone,     // the sheet, or the file, is not there any more
};
// Whether `scope` of `workbook` still holds `left` (nullopt: not known, which never holds).
// `now`, when given, receives the digest read back.
DocResult check_left(const std::filesystem::path& workbook, const WriteScope& scope,
                     const std::optional<std::uint64_t>& left, LeftCheck& out,
                     std::optional<std::uint64_t>* now = nullptr);

// The look every write of one sheet by the main table takes first, on the workbook the write has
// opened (so the file is read once): whether `sheet` of `wb` still holds the rows whose
// sheet_digest() is `held`, the rows the table last read from that sheet or wrote into it. When it
// holds anything else (another program saved it since), is not there (renamed or removed), or
// `held` is not known, the result fails with changed_elsewhere set and the reason in the teacher's
// words, and the caller writes nothing. `stored`, when given, gets the sheet's rows as read: their
// values, without the cells' stored forms (the digest looks at values only).
//
// `known` (when given): the rows whose digest `held` is, as the caller holds them. When this
// program itself left the sheet's part as the file holds it now (note_sheet_left: its stamp is the
// one noted, and so is `held`), the sheet is not read at all: `stored` gets a copy of `known`,
// whose values are the sheet's.
DocResult check_sheet_held(xlsx::Workbook& wb, const std::string& sheet, const std::optional<std::uint64_t>& held,
                           std::vector<xlsx::Row>* stored = nullptr, const std::vector<xlsx::Row>* known = nullptr);

// What this program itself last found or left in `sheet` of `workbook`: the stamp of the sheet's
// part in the file (xlsx::Workbook::sheet_stamp) when it read the rows of digest `digest` from it
// or wrote them into it. Any other writer's save of the sheet gives the part other bytes, and so
// another stamp; a stamp of nullopt forgets the sheet. Thread-safe (the table reads on a worker).
void note_sheet_left(const std::filesystem::path& workbook, const std::string& sheet,
                     std::optional<std::uint64_t> stamp, std::uint64_t digest);

// A workbook held open over many saves (a generation pass): it is opened through here and every
// save goes through here, each after the whole-file look. Not thread-safe; one holder per thread.
//
// When a save finds the file gone (deleted, or moved away), what the holder has is the only copy of
// its work: it is written to a new file beside the lost one, under the first free name of
// rescue_candidates() (a name is taken only when nothing is there: never over an existing file),
// and when that cannot be written (the folder went too, or refuses), to the file the asker names.
class HeldWorkbook {
 public:
  // Asked, on the holder's thread, where the workbook goes when no file beside the lost one could
  // be written (`why`: what that write met); nullopt: the teacher chose nowhere.
  using RescueAsker =
      std::function<std::optional<std::filesystem::path>(const std::filesystem::path& lost, const std::string& why)>;

  explicit HeldWorkbook(xlsx::Workbook& workbook) : wb_(workbook) {}
  void set_rescue_asker(RescueAsker ask) { ask_rescue_ = std::move(ask); }
  // Opens `path` for editing. What the file holds just before it is read is what the holder
  // starts from (a change made while it opens is then taken for another program's: conservative).
  DocResult open(const std::filesystem::path& path);
  // Saves the workbook unless the file no longer holds what this holder opened or last saved:
  // then nothing is written there, `changed_elsewhere` is set and the result's error names the file
  // and says what happened to it. A file gone is also rescued (above): `file_gone()` is then set,
  // `rescued()` names the new file when one was written, and the error says where the work is.
  DocResult save(bool& changed_elsewhere);
  bool file_gone() const { return gone_; }
  const std::optional<std::filesystem::path>& rescued() const { return rescued_; }
  xlsx::Workbook& workbook() { return wb_; }

  // The names a rescue of `lost` tries, in order: "NAME (복구).xlsx", "NAME (복구 2).xlsx", ...
  static std::vector<std::filesystem::path> rescue_candidates(const std::filesystem::path& lost);

 private:
  // Writes the workbook to a new file beside `lost` or where the asker says; the sentence the
  // error ends with.
  std::string rescue(const std::filesystem::path& lost);
  xlsx::Workbook& wb_;
  std::optional<std::uint64_t> left_;
  RescueAsker ask_rescue_;
  bool gone_ = false;
  std::optional<std::filesystem::path> rescued_;
};

}  // namespace kestrin
