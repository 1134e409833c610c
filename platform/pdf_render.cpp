/*
 * Forwards rendering to the loaded module's function table, so this code needs no poppler header;
 * a failed load returns as a Status carrying the loader's message.
 */
#include "platform/pdf_render.hpp"

#include "platform/module_loader.hpp"
#include "platform/modules/pdf_module.hpp"

namespace kestrin {

Status render_pdf_first_page(const std::filesystem::path& pdf, const std::filesystem::path& png, int dpi) {
  std::string error;
  const auto* module = module_table<modules::PdfModule>("kestrin_pdf", &error);
  if (!module) return Status::error(StatusCode::Internal, error);
  return module->render_first_page(pdf, png, dpi);
}

}  // namespace kestrin
