/*
 * Keeps table rows as shared immutable pieces and computes digests for rows and whole sheets.
 * share() builds a state, taking over pieces of an earlier state where rows are exactly equal, and
 * each piece carries its row's digest. The digest of a state is folded from those stored values by
 * the same routine that sheet_digest uses on plain rows, so a table state and a sheet read from a
 * file can be compared by one number. Digests forgive differences that exactly_equal does not, so
 * sharing needs the full comparison as well.
 */
#include "shell/core/shared_rows.hpp"

#include <bit>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "shell/core/doc_detail.hpp"

namespace kestrin {
namespace {

// splitmix64's finaliser: every bit of the input reaches every bit of the output.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

// mix(0) is 0, so the constant is added to keep a zero seed and a zero value from giving 0.
// Because the result becomes the next seed, the order of the values counts.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value) { return mix(seed ^ (value + 0x9e3779b97f4a7c15ULL)); }

// std::hash promises equal results only within one run of the program, so digests must not be
// stored and compared in a later run.
std::uint64_t text_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

using doc_detail::blank_cell;

// One kind code per kind that same_row tells apart, Number and Date as one.
std::uint64_t kind_code(xlsx::CellKind kind) {
  switch (kind) {
    case xlsx::CellKind::Number:
    case xlsx::CellKind::Date:
      return 2;
    case xlsx::CellKind::Boolean:
      return 3;
    case xlsx::CellKind::Error:
      return 4;
    default:
      return 1;
  }
}

bool exactly_equal(const WholeRow& a, const WholeRow& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const xlsx::Cell &x = a[i], &y = b[i];
    // Numbers are compared by their bits: a NaN equals the same NaN, and 0.0 differs from -0.0, so
    // a shared piece gives back exactly the number that was there.
    if (x.kind != y.kind || std::bit_cast<std::uint64_t>(x.number) != std::bit_cast<std::uint64_t>(y.number) ||
        x.text != y.text || x.formula != y.formula)
      return false;
    // A state gives its rows back as they were stored (a shared formula, a blank cell's format).
    if (x.stored != y.stored && !xlsx::same_stored_form(x, y)) return false;
  }
  return true;
}

constexpr std::uint64_t kBlankRow = 0;

}  // namespace

std::uint64_t row_digest(const WholeRow& row) {
  std::uint64_t h = kBlankRow;
  bool any = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const xlsx::Cell& c = row[i];
    if (blank_cell(c)) continue;
    any = true;
    // The position goes in first. Blank cells are skipped, so without it "x" in column A and "x"
    // in column B would give the same digest.
    std::uint64_t cell = combine(i + 1, 0);
    if (!c.formula.empty()) {
      // A code outside the 1 to 4 of kind_code, so a formula does not hash like a plain text of
      // the same characters.
      cell = combine(cell, 5);
      cell = combine(cell, text_hash(c.formula));
    } else {
      const std::uint64_t kind = kind_code(c.kind);
      cell = combine(cell, kind);
      // Adding 0.0 turns -0.0 into 0.0, so two zeros that compare equal also have equal bits.
      cell = kind == 2 || kind == 3 ? combine(cell, std::bit_cast<std::uint64_t>(c.number + 0.0))
                                    : combine(cell, text_hash(c.text));
    }
    h = combine(h, cell);
  }
  return any && h == kBlankRow ? 1 : h;  // only a blank row digests to kBlankRow
}

namespace {
template <typename DigestAt>
std::uint64_t digest_of(std::size_t n, DigestAt at) {
  std::size_t end = n;
  while (end > 0 && at(end - 1) == kBlankRow) --end;
  // The count without the blank tail is the start value. For row digests 7, 0, 9, 0, 0 it is 3:
  // the blank row in the middle still counts, the two at the end do not.
  std::uint64_t h = combine(0x6b657374ULL, end);
  for (std::size_t i = 0; i < end; ++i) h = combine(h, at(i));
  return h;
}
}  // namespace

std::uint64_t sheet_digest(const WholeRows& rows) {
  return digest_of(rows.size(), [&](std::size_t i) { return row_digest(rows[i]); });
}

SharedRows SharedRows::share(const WholeRows& rows, const SharedRows* reuse) {
  SharedRows out;
  out.pieces_.reserve(rows.size());
  // By digest, built on the first row that is not at its old place.
  std::unordered_multimap<std::uint64_t, const std::shared_ptr<const Piece>*> by_digest;
  bool indexed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WholeRow& row = rows[i];
    // Tried first because most edits leave rows in place; a match here needs neither a digest nor
    // the index.
    if (reuse && i < reuse->pieces_.size() && exactly_equal(reuse->pieces_[i]->row, row)) {
      out.pieces_.push_back(reuse->pieces_[i]);
      continue;
    }
    const std::uint64_t digest = row_digest(row);
    const std::shared_ptr<const Piece>* found = nullptr;
    if (reuse) {
      if (!indexed) {
        by_digest.reserve(reuse->pieces_.size());
        // The index holds addresses of the shared_ptrs inside reuse, so reuse must not change
        // until the loop ends.
        for (const auto& p : reuse->pieces_) by_digest.emplace(p->digest, &p);
        indexed = true;
      }
      auto [first, last] = by_digest.equal_range(digest);
      for (auto it = first; it != last && !found; ++it)
        if (exactly_equal((*it->second)->row, row)) found = it->second;
    }
    out.pieces_.push_back(found ? *found : std::make_shared<const Piece>(Piece{row, digest}));
  }
  out.digest_ = digest_of(out.pieces_.size(), [&](std::size_t i) { return out.pieces_[i]->digest; });
  return out;
}

SharedRows SharedRows::reordered(const std::vector<int>& from) const {
  SharedRows out;
  // Starts from all the pieces so that rows past the end of from keep their places. Entries are
  // read from pieces_, not from out, so none is overwritten before use: A, B, C with from {1, 0}
  // gives B, A, C. Every entry used must be a valid position, as it indexes directly.
  out.pieces_ = pieces_;
  for (std::size_t i = 0; i < from.size() && i < pieces_.size(); ++i)
    out.pieces_[i] = pieces_[static_cast<std::size_t>(from[i])];
  out.digest_ = digest_of(out.pieces_.size(), [&](std::size_t i) { return out.pieces_[i]->digest; });
  return out;
}

WholeRows SharedRows::whole() const {
  WholeRows rows;
  rows.reserve(pieces_.size());
  for (const auto& p : pieces_) rows.push_back(p->row);
  return rows;
}

bool SharedRows::same_texts(const QuestionRows& texts) const {
  if (texts.size() != pieces_.size()) return false;
  static const std::string kNone;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const WholeRow& row = pieces_[i]->row;
    // A column the row does not reach counts as an empty text.
    for (std::size_t c = 0; c < texts[i].size(); ++c)
      if ((c < row.size() ? row[c].text : kNone) != texts[i][c]) return false;
  }
  return true;
}

bool SharedRows::shares_all_with(const SharedRows& other) const {
  if (pieces_.size() != other.pieces_.size()) return false;
  for (std::size_t i = 0; i < pieces_.size(); ++i)
    if (pieces_[i] != other.pieces_[i]) return false;
  return true;
}

DocResult read_sheet_digest(const std::filesystem::path& workbook, const std::string& sheet,
                            std::optional<std::uint64_t>& digest) {
  // Cleared first, so a failed open or read leaves nullopt too; the result tells that apart from a
  // missing sheet, which succeeds.
  digest.reset();
  xlsx::Workbook wb;
  if (auto st = wb.open(workbook, xlsx::OpenMode::ReadOnly); !st) return doc_detail::from(st);
  if (!wb.has_sheet(sheet)) return {};
  WholeRows rows;
  if (auto st = wb.read_sheet(sheet, rows); !st) return doc_detail::from(st);
  digest = sheet_digest(rows);
  return {};
}

}  // namespace kestrin
