#include "export/export_request.hpp"

namespace kestrin::word_export {

Status convert_to_word(const ExportRequest&, ConverterHooks&) {
  return Status::error(StatusCode::Internal, "the Word export is not built yet");
}

}  // namespace kestrin::word_export
