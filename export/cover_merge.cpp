#include "export/cover_merge.hpp"

#include "export/doc_format.hpp"
#include "export/state_files.hpp"

#include "platform/atomic_file.hpp"

#include <algorithm>
#include <system_error>

namespace kestrin::word_export {
namespace {

docx::ParagraphStyleSpec blank_style() {
  docx::ParagraphStyleSpec s;
  s.name = "blank";
  s.font = "굴림";
  s.size_pt = 6;
  s.line_multiple = 1.0;
  s.space_before_pt = 0;
  s.space_after_pt = 0;
  s.alignment = "both";
  return s;
}

}  // namespace

void fill_cover_placeholders(docx::DocxPackage& cover, const CoverTexts& texts) {
  if (texts.school_grade.empty() && texts.exam_type.empty() && texts.week.empty()) return;
  struct Rule {
    const char* style;
    const char* placeholder;
    const std::string* text;
  };
  const Rule rules[] = {{"School", kSchoolPlaceholder, &texts.school_grade},
                        {"Examtype", kExamPlaceholder, &texts.exam_type},
                        {"Week", kWeekPlaceholder, &texts.week}};
  const auto paragraphs = cover.paragraphs();
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const auto& p = paragraphs[i];
    for (const Rule& r : rules) {
      if (p.style_name != r.style || p.text.find(r.placeholder) == std::string::npos || r.text->empty()) continue;
      (void)cover.replace_paragraph_text(i, replace_all(p.text, r.placeholder, *r.text));
      break;
    }
  }
}

Result<std::string> merge_cover_package(std::string body_package, const CoverMergeInput& input) {
  using R = Result<std::string>;
  std::error_code ec;
  const std::string name = input.template_path.string();
  if (!std::filesystem::is_regular_file(input.template_path, ec))
    return R::error(StatusCode::NotFound, "표지 파일이 없습니다: " + name);
  // The template is read once, with the bounds of a cover, and filled in memory: nothing of it
  // is written anywhere but into the merged document.
  auto cover = docx::DocxPackage::open(input.template_path, docx::DocxLimits::cover_template());
  if (!cover) return R::error(cover.code(), "표지를 열 수 없습니다: " + cover.message());
  fill_cover_placeholders(*cover, input.texts);

  auto body = docx::DocxPackage::open_bytes(std::move(body_package), docx::DocxLimits::export_body(), true);
  if (!body) return R::error(body.code(), "추출한 본문을 읽을 수 없습니다: " + body.message());

  auto in_cover = [&](Status st) { return R::error(st.code(), name + ": " + st.message()); };
  if (auto st = cover->set_first_section_margins({1.5, 1.6, 1.9, 1.9}); !st) return in_cover(st);
  for (const auto& spec : input.styles) {
    const bool added =
        std::find(kExportAddedStyles.begin(), kExportAddedStyles.end(), spec.name) != kExportAddedStyles.end();
    if (auto st = cover->set_paragraph_style(spec, added ? docx::StyleMode::AddOnly : docx::StyleMode::EditOrAdd); !st)
      return in_cover(st);
  }
  if (auto st = cover->set_paragraph_style(blank_style()); !st) return in_cover(st);

  const std::size_t cover_count = cover->paragraphs().size();
  if (auto st = cover->append_body(*body); !st) return in_cover(st);

  const auto merged = cover->paragraphs();
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const std::string& text = merged[i].text;
    const char* style = nullptr;
    if (is_answer_heading(text))
      style = "Heading_ans";
    else if (is_section_title(text) || is_answer_and_explanation(text) || fast_answer(text))
      style = "Heading 1";
    if (style)
      if (auto st = cover->set_paragraph_style_of(i, style); !st) return in_cover(st);
  }
  if (cover_count > 0 && merged[cover_count - 1].is_empty())
    if (auto st = cover->delete_paragraph(cover_count - 1); !st) return in_cover(st);
  return cover->package_bytes();
}

Status merge_cover(const std::filesystem::path& document, const CoverMergeInput& input) {
  auto body = read_whole_file(document);
  if (!body) return Status::error(StatusCode::Io, "cannot read " + document.string());
  auto merged = merge_cover_package(std::move(*body), input);
  if (!merged) return merged.status();
  return docx::save_package_file(document, *merged);
}

Result<std::string> merge_cover_for_export(std::string body_package, const ExportStyleOptions& style,
                                           const std::filesystem::path& program_dir, Logger& log) {
  CoverMergeInput input;
  input.template_path = resolve_cover_template(style.book_cover_path, program_dir, log);
  input.texts = {style.text_school_grade, style.text_exam_type, style.text_week};
  input.styles = export_style_specs(style);
  return merge_cover_package(std::move(body_package), input);
}

}  // namespace kestrin::word_export
