/*
 * Supplies the built-in export style: member initialisers give everything except the cover path,
 * which defaults() adds because it depends on the program folder.
 */
#include "export/style_options.hpp"

namespace kestrin::word_export {

std::filesystem::path default_cover_path(const std::filesystem::path& program_dir) {
  return program_dir / "assets" / "bookcovers" / "bookcover01.docx";
}

ExportStyleOptions ExportStyleOptions::defaults(const std::filesystem::path& program_dir) {
  ExportStyleOptions o;
  o.book_cover_path = default_cover_path(program_dir).string();
  return o;
}

}  // namespace kestrin::word_export
