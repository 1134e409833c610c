#pragma once
// Rendering a PDF page to a PNG file. The rendering runs in the module kestrin_pdf (poppler),
// loaded on the first call.
#include <filesystem>

#include "platform/status.hpp"

namespace kestrin {

// Renders page 1 of `pdf` at `dpi` (antialiased text and shapes) and writes it as a PNG at `png`:
// written beside it and renamed, so a half-written PNG never appears. Fails (Invalid) on a PDF
// that cannot be read, is locked or has no page, (Io) when the PNG cannot be written, and
// (Internal) when the rendering module cannot be loaded.
Status render_pdf_first_page(const std::filesystem::path& pdf, const std::filesystem::path& png, int dpi);

}  // namespace kestrin
