#pragma once
// The cover merge: puts a filled cover template in front of an export document, in memory.
//
//  1. The template is read once, within the bounds of a cover (docx::DocxLimits::cover_template);
//     a template that cannot be read or passes them fails the merge.
//  2. Its placeholders are filled: a paragraph in style "School" holding "2024 학교이름 ㅇ학년 ㅇ학기",
//     "Examtype" holding "ㅇㅇ고사 내신대비", "Week" holding "ㅇ주차 숙제", each only with a
//     non-empty text; the filled paragraph becomes one plain run in its own style. A template
//     without a placeholder paragraph is fine.
//  3. The cover's first section gets the export margins, the export's paragraph styles are set on
//     it (a template that already defines one of the six added styles fails), and style "blank".
//  4. The exported body is appended before the cover's final section properties.
//  5. Top-level paragraphs are restyled by text: ending in "정답" -> Heading_ans; a section title,
//     "정답 및 해설" or "빠른 정답 찾기" -> Heading 1.
//  6. The cover's own last paragraph is removed when it is empty (ParagraphInfo::is_empty: nothing
//     but perhaps a page break, and no section properties). No paragraph of the appended body is
//     ever removed.
//  7. The merged package is handed back; the caller writes it (the export writes its file once).
// Failure messages name the file and say what is wrong with it as a Word document.
//
// The export merges its body while it is still the document in memory (merge_cover_document): the
// body is written once, straight into the merged document.xml, so a cover costs the export little
// more than the cover itself. A saved export file is merged by reading it back (merge_cover); both
// give the same document.
#include <filesystem>
#include <string>
#include <vector>

#include "export/doc_format.hpp"
#include "export/style_options.hpp"
#include "platform/docx/docx_document.hpp"
#include "platform/docx/docx_package.hpp"
#include "platform/logger.hpp"
#include "platform/status.hpp"

namespace kestrin::word_export {

inline constexpr const char* kSchoolPlaceholder = "2024 학교이름 ㅇ학년 ㅇ학기";
inline constexpr const char* kExamPlaceholder = "ㅇㅇ고사 내신대비";
inline constexpr const char* kWeekPlaceholder = "ㅇ주차 숙제";
// The six paragraph styles the export adds; a cover must not define them already.
inline const std::vector<std::string> kExportAddedStyles = {"Heading_ans", "Heading_num",  "Normal_modified",
                                                            "Normal_left", "Normal_right", "Normal_exp"};

struct CoverTexts {
  std::string school_grade;
  std::string exam_type;
  std::string week;
};

struct CoverMergeInput {
  std::filesystem::path template_path;
  CoverTexts texts;
  // The export's style table in the order it is set: the two restyled built-ins and the six added.
  std::vector<docx::ParagraphStyleSpec> styles;
};

// Fills the placeholders of the package in memory (step 2).
void fill_cover_placeholders(docx::DocxPackage& cover, const CoverTexts& texts);

// The merge over the bytes of an export package this program wrote: the merged package's bytes.
Result<std::string> merge_cover_package(std::string body_package, const CoverMergeInput& input);
// The merge over the export's document in memory: the merged package's bytes (`body` is unchanged).
Result<std::string> merge_cover_document(const docx::Document& body, const CoverMergeInput& input);
// The merge over a saved export file, written back over it atomically.
Status merge_cover(const std::filesystem::path& document, const CoverMergeInput& input);

// The converter's cover hook: the record's template (resolve_cover_template), texts and styles.
Result<std::string> merge_cover_for_export(const docx::Document& body, const ExportStyleOptions& style,
                                           const std::filesystem::path& program_dir, Logger& log);

}  // namespace kestrin::word_export
