#pragma once
// What the export window hands to the converter, and the converter's entry point.
//
// One export: the window collects the ticks, the row order, the passage-id text and the style
// record, asks for the output path and calls convert_to_word on the UI thread. The converter
// reads the workbook without changing it, builds the whole document in memory and writes it to
// output_path atomically at the very end; any stop before that leaves an existing file untouched.
//
// The engine has no widgets: every box the run shows goes through the hooks, which the window
// fills with shell/ui/message_boxes.hpp (and tests with recorders).
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "export/style_options.hpp"
#include "platform/docx/docx_document.hpp"
#include "platform/logger.hpp"
#include "platform/status.hpp"

namespace kestrin::word_export {

// The grey hint text of the window's passage-id box. A box showing it holds no passage ids.
inline constexpr const char* kPassageIdPlaceholder = "추출할 지문번호를 이곳에 입력하세요 (여러 항목은 엔터로 구분).";

struct ExportRequest {
  std::filesystem::path workbook_path;  // the open question workbook (read only)
  std::filesystem::path output_path;    // the .docx to write; an existing file is replaced
  // The export rows in the user's order: question types ("빈칸추론"), mock-test sheet names
  // ("실전모의고사 1회") and past-exam set sheet names ("기출문제세트1").
  std::vector<std::string> rows_order;
  // The window's tick map: "<type>_Normal" / "<type>_Hard" for type rows, the sheet name itself
  // for mock-test and past-exam rows. A missing key counts as not ticked.
  std::map<std::string, bool> ticks;
  // The whole text of the passage-id box, one id a line (the placeholder counts as empty).
  std::string passage_ids_text;
  // The "옵션 적용" flag: true merges the cover in front of the saved document.
  bool apply_option = false;
  ExportStyleOptions style;
  // The program folder: the default cover lies in its assets/bookcovers.
  std::filesystem::path program_dir;
};

// How the run speaks to the user and reaches the parts other code provides.
struct ConverterHooks {
  // A modal error box (title, message); the run waits until it is closed.
  std::function<void(const std::string& title, const std::string& message)> show_error;
  // The nothing-to-export dialog ("오류", "-추출할 지문이 없습니다.…"), shown when no item was
  // collected. The run has already decided to write nothing when it is called.
  std::function<void()> show_nothing_to_export;
  // Puts the cover in front of the finished document, given as it is in memory and handed back as
  // the merged package's bytes (apply_option only). A failure is logged ("Failed to merge
  // documents: …") and the document is written without a cover.
  std::function<Result<std::string>(const docx::Document& body, const ExportStyleOptions& style)> merge_cover;
  // A uniform number in [0, 1) for the choice lettering; empty: the process generator.
  std::function<double()> random;
  // The run's log ("app" when null).
  Logger* logger = nullptr;
};

// Runs one export. Ok: the document was saved (the window then closes; a failed cover merge still
// counts as saved). The file is written once, body and cover together. Memory the run freed is
// given back to the system when it returns. Otherwise nothing was written and the status says why:
//  - Cancelled: an item with an empty answer stopped the run (the error box was shown);
//  - NotFound: nothing to export (the dialog was shown), or the workbook lacks "대기열";
//  - Io / Invalid: the workbook could not be read, or the document could not be saved.
Status convert_to_word(const ExportRequest& request, ConverterHooks& hooks);

}  // namespace kestrin::word_export
