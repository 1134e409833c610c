#pragma once
// The entry table of the PDF module (libkestrin_pdf_module.so, over poppler-cpp).
#include <filesystem>

#include "platform/status.hpp"

namespace kestrin::modules {

struct PdfModule {
  // render_pdf_first_page (platform/pdf_render.hpp).
  Status (*render_first_page)(const std::filesystem::path& pdf, const std::filesystem::path& png, int dpi);
};

}  // namespace kestrin::modules

extern "C" const void* kestrin_pdf_module();
