#include "export/cover_merge.hpp"

#include "export/doc_format.hpp"
#include "export/state_files.hpp"

#include <QTemporaryDir>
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

Status merge_cover(const std::filesystem::path& document, const CoverMergeInput& input) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(input.template_path, ec))
    return Status::error(StatusCode::NotFound, "cover template not found: " + input.template_path.string());
  // A working copy of our own: two exports at once never share it, and it goes away with `work`.
  QTemporaryDir work;
  if (!work.isValid()) return Status::error(StatusCode::Io, "no temporary folder for the cover");
  const std::filesystem::path copy = std::filesystem::path(work.path().toStdString()) / "temp_cover.docx";
  std::filesystem::copy_file(input.template_path, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return Status::error(StatusCode::Io, "cannot copy the cover template: " + ec.message());
  {
    auto filled = docx::DocxPackage::open(copy);
    if (!filled) return Status::error(StatusCode::Cancelled, filled.message());
    fill_cover_placeholders(*filled, input.texts);
    if (auto st = filled->save(copy); !st) return Status::error(StatusCode::Cancelled, st.message());
  }

  auto cover = docx::DocxPackage::open(copy);
  if (!cover) return cover.status();
  auto body = docx::DocxPackage::open(document);
  if (!body) return body.status();

  if (auto st = cover->set_first_section_margins({1.5, 1.6, 1.9, 1.9}); !st) return st;
  for (const auto& spec : input.styles) {
    const bool added =
        std::find(kExportAddedStyles.begin(), kExportAddedStyles.end(), spec.name) != kExportAddedStyles.end();
    if (auto st = cover->set_paragraph_style(spec, added ? docx::StyleMode::AddOnly : docx::StyleMode::EditOrAdd); !st)
      return st;
  }
  if (auto st = cover->set_paragraph_style(blank_style()); !st) return st;

  const std::size_t cover_count = cover->paragraphs().size();
  if (auto st = cover->append_body(*body); !st) return st;

  const auto merged = cover->paragraphs();
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const std::string& text = merged[i].text;
    const char* style = nullptr;
    if (is_answer_heading(text))
      style = "Heading_ans";
    else if (is_section_title(text) || is_answer_and_explanation(text) || fast_answer(text))
      style = "Heading 1";
    if (style)
      if (auto st = cover->set_paragraph_style_of(i, style); !st) return st;
  }
  if (cover_count > 0 && merged[cover_count - 1].is_empty())
    if (auto st = cover->delete_paragraph(cover_count - 1); !st) return st;

  return cover->save(document);
}

std::vector<docx::ParagraphStyleSpec> export_style_specs(const ExportStyleOptions& o) {
  auto spec = [](std::string name, std::optional<std::string> based_on, std::string font, double size,
                 std::optional<std::string> color, std::optional<bool> bold, double line,
                 std::optional<std::string> align) {
    docx::ParagraphStyleSpec s;
    s.name = std::move(name);
    s.based_on = std::move(based_on);
    s.font = std::move(font);
    s.size_pt = size;
    s.color = std::move(color);
    s.bold = bold;
    s.line_multiple = line;
    s.space_before_pt = 0;
    s.space_after_pt = 0;
    s.alignment = std::move(align);
    return s;
  };
  return {
      spec("Heading 1", std::nullopt, o.selected_font_for_title, o.size_heading, o.color_heading, true, 1.2, "both"),
      spec("Normal", std::nullopt, "나눔고딕", 8, std::nullopt, std::nullopt, 1.2, "both"),
      spec("Heading_ans", "Heading 2", o.selected_font_for_title, o.size_heading, o.color_heading, true, 1.2, "both"),
      spec("Heading_num", "Heading 2", o.selected_font_for_num, o.size_num, o.color_num, true, 1.2, std::nullopt),
      spec("Normal_modified", "Normal", o.selected_font_for_text, o.size_text, o.color_text, std::nullopt, o.line_text,
           "both"),
      spec("Normal_left", "Normal", o.selected_font_for_text, o.size_text, o.color_text, std::nullopt, o.line_text,
           "left"),
      spec("Normal_right", "Normal", o.selected_font_for_text, o.size_text - 1, o.color_text, std::nullopt, o.line_text,
           "right"),
      spec("Normal_exp", "Normal", o.selected_font_for_exp, o.size_exp, o.color_exp, std::nullopt, o.line_exp, "left"),
  };
}

Status merge_cover_for_export(const std::filesystem::path& document, const ExportStyleOptions& style,
                              const std::filesystem::path& program_dir, Logger& log) {
  CoverMergeInput input;
  input.template_path = resolve_cover_template(style.book_cover_path, program_dir, log);
  input.texts = {style.text_school_grade, style.text_exam_type, style.text_week};
  input.styles = export_style_specs(style);
  return merge_cover(document, input);
}

}  // namespace kestrin::word_export
