/*
 * Tells whether a workbook, or one sheet of it, still holds what this program last left there, by
 * comparing digests before a write. Sheet writers use check_sheet_held, which can skip reading
 * when a note kept under a shared mutex matches. Whole-file writers use HeldWorkbook: open
 * supplies the digest that save compares, so it has to come first, and a save that goes through
 * rereads the file for the next comparison. When the file has gone, save puts the workbook
 * elsewhere and still reports failure.
 */
#include "shell/core/file_check.hpp"

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/core/doc_detail.hpp"
#include "shell/core/shared_rows.hpp"

namespace kestrin {
namespace {

// Order matters: mixing a then b generally differs from b then a, so swapped pieces change the
// digest.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// The file's bytes, read in pieces; nullopt in `digest` when there is no such file.
DocResult file_digest(const std::filesystem::path& path, std::optional<std::uint64_t>& digest) {
  digest.reset();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return DocResult::fail("파일을 읽지 못했습니다: " + path.string());
  // The piece size is part of the digest, since each piece is hashed by itself: 2.5 MiB gives
  // pieces of 1, 1 and 0.5 MiB. std::hash need only agree within one run, so digests must not be
  // stored on disk.
  std::vector<char> buffer(1 << 20);
  std::uint64_t h = 0x6b657374ULL, total = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    h = mix(h, std::hash<std::string_view>{}(std::string_view(buffer.data(), n)));
    total += n;
  }
  // Reaching the end sets eof and fail as a matter of course; only bad means the reading itself
  // broke.
  if (in.bad()) return DocResult::fail("파일을 읽지 못했습니다: " + path.string());
  // An empty file still gets a digest here, which keeps it distinct from a file that is not there.
  digest = mix(h, total);
  return {};
}

}  // namespace

DocResult read_left_digest(const std::filesystem::path& workbook, const WriteScope& scope,
                           std::optional<std::uint64_t>& digest) {
  if (scope.sheet) return read_sheet_digest(workbook, *scope.sheet, digest);
  return file_digest(workbook, digest);
}

DocResult check_left(const std::filesystem::path& workbook, const WriteScope& scope,
                     const std::optional<std::uint64_t>& left, LeftCheck& out, std::optional<std::uint64_t>* now) {
  std::optional<std::uint64_t> held;
  if (DocResult r = read_left_digest(workbook, scope, held); !r) return r;
  if (now) *now = held;
  // An unknown `left` gives Changed even though the scope is readable, so a writer without a
  // starting digest is stopped.
  if (!held)
    out = LeftCheck::Gone;
  else
    out = left && *held == *left ? LeftCheck::Held : LeftCheck::Changed;
  return {};
}

namespace {
struct LeftNote {
  std::uint64_t stamp = 0, digest = 0;
};
// A function-local static is built on first use, and C++ makes that safe across threads. Hold this
// lock for every use of left_notes().
std::mutex& left_notes_lock() {
  static std::mutex lock;
  return lock;
}
// By workbook path and sheet name; a few sheets of a few workbooks at a time.
std::map<std::pair<std::string, std::string>, LeftNote>& left_notes() {
  static std::map<std::pair<std::string, std::string>, LeftNote> notes;
  return notes;
}
}  // namespace

void note_sheet_left(const std::filesystem::path& workbook, const std::string& sheet,
                     std::optional<std::uint64_t> stamp, std::uint64_t digest) {
  std::lock_guard<std::mutex> hold(left_notes_lock());
  auto& notes = left_notes();
  // Normalising is purely textual: "a/./b.xlsx" and "a/b.xlsx" share a key, while a relative and
  // an absolute spelling do not. A missed note only costs a sheet read.
  auto key = std::make_pair(workbook.lexically_normal().string(), sheet);
  if (!stamp) {
    notes.erase(key);
    return;
  }
  // Tested before inserting, so the map can reach 257 notes and the next noted sheet then starts
  // it afresh. Dropping notes loses no correctness, as check_sheet_held falls back to reading.
  if (notes.size() > 256) notes.clear();
  notes[std::move(key)] = {*stamp, digest};
}

DocResult check_sheet_held(xlsx::Workbook& wb, const std::string& sheet, const std::optional<std::uint64_t>& held,
                           std::vector<xlsx::Row>* stored, const std::vector<xlsx::Row>* known) {
  // Sets changed_elsewhere, which a plain read failure below leaves alone, so callers can tell a
  // conflict from an unreadable sheet.
  auto refused = [](std::string why) {
    DocResult r = DocResult::fail(std::move(why));
    r.changed_elsewhere = true;
    return r;
  };
  if (!wb.has_sheet(sheet)) return refused(missing_sheet_text(sheet));
  if (known && held) {
    if (const auto stamp = wb.sheet_stamp(sheet)) {
      bool left_so = false;
      {
        // The lock covers only the lookup; copying the rows happens after it is released.
        std::lock_guard<std::mutex> hold(left_notes_lock());
        const auto& notes = left_notes();
        auto it = notes.find({wb.path().lexically_normal().string(), sheet});
        // Both must match: the stamp ties the note to the part now in the file, the digest ties it
        // to the rows the caller holds.
        left_so = it != notes.end() && it->second.stamp == *stamp && it->second.digest == *held;
      }
      if (left_so) {
        if (stored) *stored = *known;
        return {};
      }
    }
  }
  std::vector<xlsx::Row> rows;
  xlsx::ReadOptions values_only;
  values_only.keep_stored = false;
  if (auto st = wb.read_sheet(sheet, rows, values_only); !st) return doc_detail::from(st);
  // `stored` is filled only after this test, so a refusal leaves the caller's rows untouched.
  if (!held || sheet_digest(rows) != *held)
    return refused("'" + sheet + "' 시트를 표에 불러오거나 마지막으로 저장한 뒤에 다른 프로그램이 바꿨습니다.");
  if (stored) *stored = std::move(rows);
  return {};
}

DocResult HeldWorkbook::open(const std::filesystem::path& path) {
  left_.reset();
  std::optional<std::uint64_t> before;
  // Taken before the workbook is read. Were it taken afterwards, a change landing in between would
  // count as already known and the next save would overwrite it.
  if (DocResult r = read_left_digest(path, WriteScope::whole_file(), before); !r) return r;
  if (auto st = wb_.open(path); !st) return doc_detail::from(st);
  left_ = before;
  return {};
}

DocResult HeldWorkbook::save(bool& changed_elsewhere) {
  changed_elsewhere = false;
  const std::filesystem::path path = wb_.path();
  LeftCheck still = LeftCheck::Changed;
  if (DocResult r = check_left(path, WriteScope::whole_file(), left_, still); !r) return r;
  if (still == LeftCheck::Gone) {
    changed_elsewhere = true;
    gone_ = true;
    return DocResult::fail("'" + path.string() + "' 파일이 읽거나 마지막으로 저장한 뒤에 지워지거나 옮겨졌습니다. " +
                           rescue(path));
  }
  if (still != LeftCheck::Held) {
    changed_elsewhere = true;
    return DocResult::fail("'" + path.string() + "' 파일을 읽거나 마지막으로 저장한 뒤에 다른 프로그램이 바꿨습니다.");
  }
  if (auto st = wb_.save(); !st) return doc_detail::from(st);
  // What this holder left: the file as its save wrote it.
  std::optional<std::uint64_t> written;
  // Reads back from disk because the saved bytes differ from those digested at open; keeping the
  // old digest would make the next save refuse its own work.
  if (DocResult r = read_left_digest(path, WriteScope::whole_file(), written); !r) {
    left_.reset();
    return {};  // the save itself went through; the next one finds nothing known and stops
  }
  left_ = written;
  return {};
}

std::vector<std::filesystem::path> HeldWorkbook::rescue_candidates(const std::filesystem::path& lost) {
  std::vector<std::filesystem::path> out;
  const std::string stem = lost.stem().string();
  // For "quiz.xlsx" this gives "quiz (복구).xlsx", then "quiz (복구 2).xlsx", up to "quiz (복구
  // 50).xlsx".
  for (int n = 1; n <= 50; ++n)
    out.push_back(lost.parent_path() /
                  (stem + (n == 1 ? std::string(" (복구)") : " (복구 " + std::to_string(n) + ")") + ".xlsx"));
  return out;
}

std::string HeldWorkbook::rescue(const std::filesystem::path& lost) {
  rescued_.reset();
  const std::string kept = "지금까지 출제한 문항은 모두 새 파일 '";
  std::string why = "같은 폴더에 빈 이름이 없습니다.";
  for (const auto& candidate : rescue_candidates(lost)) {
    // The name is taken by making the file, which fails when anything is there already: no other
    // file is ever replaced. The save then replaces this empty file atomically.
    std::FILE* reserved = std::fopen(candidate.c_str(), "wx");
    if (!reserved) {
      std::error_code ec;
      // symlink_status does not follow links, so a dangling link also counts as taken. If nothing
      // is there, the folder itself refused and further names are not tried.
      if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) continue;  // taken: the next name
      why = "'" + candidate.parent_path().string() + "' 폴더에 새 파일을 만들 수 없습니다.";
      break;
    }
    std::fclose(reserved);
    if (auto st = wb_.save_as(candidate); st) {
      rescued_ = candidate;
      return kept + candidate.string() + "'에 저장했습니다.";
    } else {
      why = st.error;
    }
    std::error_code ec;
    // Removes the placeholder only while it is still zero bytes; a file with content stays. The
    // loop then ends, leaving the asker as the remaining way out.
    if (std::filesystem::file_size(candidate, ec) == 0 && !ec) std::filesystem::remove(candidate, ec);
    break;
  }
  // Without an asker the last reason found goes straight into the closing sentence; choosing
  // nowhere gets its own sentence instead.
  if (ask_rescue_) {
    if (std::optional<std::filesystem::path> chosen = ask_rescue_(lost, why)) {
      if (auto st = wb_.save_as(*chosen); st) {
        rescued_ = *chosen;
        return kept + chosen->string() + "'에 저장했습니다.";
      } else {
        why = st.error;
      }
    } else {
      return "새 파일로 저장할 곳을 고르지 않아, 이번 출제의 문항을 새 파일에 저장하지 않았습니다.";
    }
  }
  return "이번 출제의 문항을 새 파일에도 저장하지 못했습니다: " + why;
}

}  // namespace kestrin
