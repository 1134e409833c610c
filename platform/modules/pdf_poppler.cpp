// The PDF module: poppler renders a page into a PNG.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <memory>
#include <system_error>

#include "platform/modules/pdf_module.hpp"

namespace kestrin::modules {
namespace {
namespace fs = std::filesystem;

Status render_first_page(const fs::path& pdf, const fs::path& png, int dpi) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  // The null test comes first because the other two dereference the document.
  if (!doc || doc->is_locked() || doc->pages() < 1)
    return Status::error(StatusCode::Invalid, "cannot read " + pdf.string());
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  if (!page) return Status::error(StatusCode::Invalid, "no first page in " + pdf.string());
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  // One dpi for both axes keeps the proportions: a page 612 points wide at 144 dpi becomes 612 *
  // 144 / 72 = 1224 pixels wide.
  poppler::image image = renderer.render_page(page.get(), dpi, dpi);
  if (!image.is_valid()) return Status::error(StatusCode::Invalid, "rendering failed");
  // Written beside its target and renamed: a half-written PNG never counts as a thumbnail.
  fs::path temp = png;
  // Appended to the whole name ("a.png" becomes "a.png.part"), so both names lie in one folder and
  // the rename stays within it.
  temp += ".part";
  // The format is passed by name, as the temporary file does not end in ".png".
  if (!image.save(temp.string(), "png", dpi)) {
    std::error_code ec;
    // The overload with `ec` does not throw, and its outcome is dropped: the failed save is what
    // the caller hears of.
    fs::remove(temp, ec);
    return Status::error(StatusCode::Io, "cannot write " + png.string());
  }
  std::error_code ec;
  fs::rename(temp, png, ec);
  if (ec) return Status::error(StatusCode::Io, "cannot write " + png.string() + ": " + ec.message());
  return Status::ok();
}

const PdfModule kTable{&render_first_page};

}  // namespace
}  // namespace kestrin::modules

extern "C" __attribute__((visibility("default"))) const void* kestrin_pdf_module() { return &kestrin::modules::kTable; }
