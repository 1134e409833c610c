#pragma once
// Cover templates and their thumbnails.
//
// Templates: the files of the template folder (assets/bookcovers of the program folder) whose
// name ends in ".docx" (letter case counts) and does not begin with "~$" (Word's lock files),
// sorted by stem. A template's thumbnail is the PNG of the same stem beside it; when the folder
// cannot be written, thumbnails (and their PDFs) are made in a cache folder of the app-data folder
// instead. A PNG that exists is never made again, even when the template changed.
//
// Making one thumbnail: LibreOffice's command-line converter turns the template into a PDF of the
// same stem (each run with a profile folder of its own and a time limit; a name beginning with
// "-" is passed as "./name", never as an option), then poppler renders page 1 at 200 dpi into the
// PNG. The PDF stays (a PDF left from an earlier run still yields a thumbnail when the conversion
// fails). Failures print a console line and leave the template without a thumbnail.
//
// The converter runs in a process group of its own: its time limit and a stop request end the
// whole group (LibreOffice's launcher and the office process it starts) and wait until no member
// is left running. Each run has a folder of its own in the system's temporary folder
// ("kestrin-converter-*"), holding LibreOffice's profile, as its TMPDIR its temporary files, and
// the PDF as it writes it (moved beside the PNG once the group has ended, so a run ended while it
// saves leaves no temporary or lock file there); the folder is removed when the run ends, and a run
// removes the folders that runs of a killed program left.
//
// Thread use: the thumbnail functions block (seconds per template). The windows use them through
// ThumbnailMaker, whose worker thread runs one conversion at a time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/status.hpp"

namespace kestrin::word_export {

std::vector<std::filesystem::path> list_cover_templates(const std::filesystem::path& folder);

// A stop request for converter runs, safe from any thread: a run that sees it ends its process
// group and returns Cancelled; a run started after it does not start the converter.
class ConversionStop {
 public:
  void request() { requested_ = true; }
  bool requested() const { return requested_; }

 private:
  std::atomic<bool> requested_{false};
};

struct ThumbnailOptions {
  // The converter's command line before its arguments; empty: LibreOffice ("soffice", or the
  // application bundle's binary on macOS).
  std::vector<std::string> converter;
  int timeout_ms = 90'000;
  int dpi = 200;
  // Where thumbnails go when the template folder cannot be written ("" : nowhere else).
  std::filesystem::path cache_dir;
  // Checked while the converter runs (none: only the time limit ends it).
  std::shared_ptr<const ConversionStop> stop;
};

struct CoverTemplate {
  std::filesystem::path docx;
  std::optional<std::filesystem::path> png;  // none when no thumbnail could be made
};

// The PNG a template already has (beside it, else in the cache), if any.
std::optional<std::filesystem::path> existing_thumbnail(const std::filesystem::path& docx,
                                                        const ThumbnailOptions& options);

// Makes `png` from `docx` (the PDF goes beside the PNG). Failures: the console line
// "PDF conversion failed for {docx_path}, skipping thumbnail generation." (no PDF) or
// "Failed to convert PDF to image: {e}" (rendering or writing the PNG). Cancelled, without a
// line, when the stop was requested.
Status docx_first_page_to_image(const std::filesystem::path& docx, const std::filesystem::path& png,
                                const ThumbnailOptions& options);

// Templates whose thumbnail could not be made in this program run, each with the size and time
// its file had then; one that changed since is tried again. Safe from any thread.
class ThumbnailFailures {
 public:
  void remember(const std::filesystem::path& docx);
  void forget(const std::filesystem::path& docx);
  // True when the template failed before and its file has not changed since.
  bool failed_before(const std::filesystem::path& docx) const;

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
  };
  static std::optional<Stamp> stamp_of(const std::filesystem::path& docx);
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, Stamp> failed_;
};

// Every template of the folder with its thumbnail, making the missing ones (sorted by stem).
// With `failures`, a template that failed before (and did not change) is not converted again,
// and a new failure is remembered. A stop leaves the remaining templates without thumbnails.
std::vector<CoverTemplate> generate_thumbnails_for_docx(const std::filesystem::path& folder,
                                                        const ThumbnailOptions& options,
                                                        ThumbnailFailures* failures = nullptr);

// The thumbnail work of a program run: one worker thread takes the requests in order and makes
// the missing thumbnails of each folder, so no two conversions ever run at once (a request made
// while the same folder is being done finds the thumbnails made and converts nothing again).
// Failures are remembered for the run (ThumbnailFailures).
class ThumbnailMaker {
 public:
  using Done = std::function<void(std::vector<CoverTemplate>)>;
  ThumbnailMaker() = default;
  // shutdown().
  ~ThumbnailMaker();
  ThumbnailMaker(const ThumbnailMaker&) = delete;
  ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

  // Queues the folder. `done` gets the folder's templates with their thumbnails, on the worker
  // thread, unless the request was cancelled first. Ignored after shutdown().
  void request(const std::filesystem::path& folder, const ThumbnailOptions& options, Done done);
  // Ends the running conversion (its whole process group) and drops the waiting requests; their
  // `done` is not called. A cancelled conversion is not remembered as failed.
  void cancel();
  // cancel(), then the worker ends and is joined. Safe to call more than once.
  void shutdown();
  // Waits until no request is queued or running (tests).
  void wait_idle();
  const ThumbnailFailures& failures() const { return failures_; }

 private:
  struct Job {
    std::filesystem::path folder;
    ThumbnailOptions options;
    Done done;
    std::shared_ptr<ConversionStop> stop;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  std::shared_ptr<ConversionStop> running_;  // the stop of the job being done
  bool busy_ = false;
  bool shut_down_ = false;
  std::thread worker_;
  ThumbnailFailures failures_;
};

}  // namespace kestrin::word_export
