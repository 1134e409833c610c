#pragma once
// Table rows held as shared, immutable pieces, for the undo states of the main table. A state
// shares every row that did not change with the state it was taken after, so a state costs a
// pointer per row plus the rows that changed, whatever the table's length. Each piece carries the
// digest of its row, computed once; a state's digest describes the sheet as a file holds it, so
// undo can tell whether a sheet still holds what the table left there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/whole_rows.hpp"

namespace kestrin {

// The digest of a row's values as the file holds them. Rows that same_row() counts equal have the
// same digest: a blank cell counts as missing, Number and Date are one kind (a written date takes
// the number format of its place), a formula cell counts by its formula alone (the value stored
// with it is the last result, which any spreadsheet program may recompute).
std::uint64_t row_digest(const WholeRow& row);
// The digest of a sheet of these rows, without its blank rows at the end (a sheet read back from
// a file has none; the table pads the queue sheet with them).
std::uint64_t sheet_digest(const WholeRows& rows);

class SharedRows {
 public:
  SharedRows() = default;
  // Pieces for `rows`. A row exactly equal (cell for cell: kind, text, number, formula, and the
  // row's length) to a row of `reuse` shares that row's piece; the other rows are copied once.
  // The rows of `reuse` at the same position are compared first, then by digest, so rows that
  // moved, or a row inserted or removed above, still share.
  static SharedRows share(const WholeRows& rows, const SharedRows* reuse = nullptr);
  // The same pieces in another order: the row now at i is the one at from[i] (rows past the end
  // of `from` stay where they are), for rows a sort put into that order.
  SharedRows reordered(const std::vector<int>& from) const;

  std::size_t size() const { return pieces_.size(); }
  bool empty() const { return pieces_.empty(); }
  const WholeRow& operator[](std::size_t i) const { return pieces_[i]->row; }
  // A copy of the rows, whole.
  WholeRows whole() const;
  // Whether columns A-E of the rows are these texts, row for row.
  bool same_texts(const QuestionRows& texts) const;
  // sheet_digest() of the rows, computed once when the pieces were made.
  std::uint64_t digest() const { return digest_; }
  // Whether both hold the very same pieces (no row copied between them).
  bool shares_all_with(const SharedRows& other) const;

 private:
  struct Piece {
    WholeRow row;
    std::uint64_t digest = 0;
  };
  std::vector<std::shared_ptr<const Piece>> pieces_;
  std::uint64_t digest_ = 0;
};

// The digest of `sheet` as `workbook` holds it, read through the xlsx layer; nullopt in `digest`
// when the workbook has no such sheet. A workbook that cannot be read fails.
DocResult read_sheet_digest(const std::filesystem::path& workbook, const std::string& sheet,
                            std::optional<std::uint64_t>& digest);

}  // namespace kestrin
