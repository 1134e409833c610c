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
// Thread use: the thumbnail functions block (seconds per template); the window runs them off the
// UI thread (run_then_callback). They touch no shared state.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.hpp"

namespace kestrin::word_export {

std::vector<std::filesystem::path> list_cover_templates(const std::filesystem::path& folder);

struct ThumbnailOptions {
  // The converter's command line before its arguments; empty: LibreOffice ("soffice", or the
  // application bundle's binary on macOS).
  std::vector<std::string> converter;
  int timeout_ms = 90'000;
  int dpi = 200;
  // Where thumbnails go when the template folder cannot be written ("" : nowhere else).
  std::filesystem::path cache_dir;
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
// "Failed to convert PDF to image: {e}" (rendering or writing the PNG).
Status docx_first_page_to_image(const std::filesystem::path& docx, const std::filesystem::path& png,
                                const ThumbnailOptions& options);

// Every template of the folder with its thumbnail, making the missing ones (sorted by stem).
std::vector<CoverTemplate> generate_thumbnails_for_docx(const std::filesystem::path& folder,
                                                        const ThumbnailOptions& options);

}  // namespace kestrin::word_export
