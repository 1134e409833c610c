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

// Fills the placeholders of the listed paragraphs; a filled paragraph's text in `listing` becomes
// its new text.
void fill_placeholders(docx::DocxPackage& cover, const CoverTexts& texts, std::vector<docx::ParagraphInfo>& listing) {
  if (texts.school_grade.empty() && texts.exam_type.empty() && texts.week.empty()) return;
  struct Rule {
    const char* style;
    const char* placeholder;
    const std::string* text;
  };
  const Rule rules[] = {{"School", kSchoolPlaceholder, &texts.school_grade},
                        {"Examtype", kExamPlaceholder, &texts.exam_type},
                        {"Week", kWeekPlaceholder, &texts.week}};
  for (std::size_t i = 0; i < listing.size(); ++i) {
    auto& p = listing[i];
    for (const Rule& r : rules) {
      if (p.style_name != r.style || p.text.find(r.placeholder) == std::string::npos || r.text->empty()) continue;
      std::string filled = replace_all(p.text, r.placeholder, *r.text);
      if (cover.replace_paragraph_text(i, filled)) p.text = std::move(filled);
      break;
    }
  }
}

// The style a top-level paragraph of the merged body takes by its text, or null for its own.
const char* restyle_for(std::string_view text) {
  if (is_answer_heading(text)) return "Heading_ans";
  if (is_section_title(text) || is_answer_and_explanation(text) || fast_answer(text)) return "Heading 1";
  return nullptr;
}

// The cover read once with the bounds of a cover and filled in memory (nothing of it is written
// anywhere but into the merged document), with the export's margins and paragraph styles.
// `listing`: its paragraphs, as filled.
Result<docx::DocxPackage> prepared_cover(const CoverMergeInput& input, std::vector<docx::ParagraphInfo>& listing) {
  using R = Result<docx::DocxPackage>;
  std::error_code ec;
  const std::string name = input.template_path.string();
  if (!std::filesystem::is_regular_file(input.template_path, ec))
    return R::error(StatusCode::NotFound, "표지 파일이 없습니다: " + name);
  auto cover = docx::DocxPackage::open(input.template_path, docx::DocxLimits::cover_template());
  if (!cover) {
    std::string why = "표지를 열 수 없습니다: " + cover.message();
    if (cover.code() == StatusCode::Invalid && why.find("하십시오") == std::string::npos &&
        why.find("쓰십시오") == std::string::npos)
      why += ". 다른 표지를 고르거나, Word에서 이 표지를 열어 Word 문서(*.docx)로 다시 저장한 뒤 고르십시오";
    return R::error(cover.code(), why);
  }
  // A template, a macro document or a cover with a dangling relationship still makes a document
  // every reader opens.
  (void)cover->make_plain_document();
  listing = cover->paragraphs();
  fill_placeholders(*cover, input.texts, listing);

  auto in_cover = [&](Status st) { return R::error(st.code(), name + ": " + st.message()); };
  if (auto st = cover->set_first_section_margins({1.5, 1.6, 1.9, 1.9}); !st) return in_cover(st);
  for (const auto& spec : input.styles) {
    const bool added =
        std::find(kExportAddedStyles.begin(), kExportAddedStyles.end(), spec.name) != kExportAddedStyles.end();
    const Status st = cover->set_paragraph_style(spec, added ? docx::StyleMode::AddOnly : docx::StyleMode::EditOrAdd);
    // The style an export style is based on; Word writes a built-in style into a document only
    // once some paragraph has used it.
    if (st.code() == StatusCode::NotFound && spec.based_on)
      return R::error(st.code(), name + ": 표지에 '" + *spec.based_on +
                                     "' 스타일이 없습니다. Word에서 표지의 문단 하나에 이 스타일을 적용한 뒤 "
                                     "저장하면 표지가 그 스타일을 갖습니다");
    if (!st) return in_cover(st);
  }
  if (auto st = cover->set_paragraph_style(blank_style()); !st) return in_cover(st);
  return cover;
}

// Restyles the listed paragraphs by their text (positions from `first`), then removes the cover's
// own last paragraph (at `cover_count` - 1) when it is empty.
Status restyle_and_trim(docx::DocxPackage& doc, const std::vector<docx::ParagraphInfo>& listing,
                        std::size_t cover_count) {
  for (std::size_t i = 0; i < listing.size(); ++i)
    if (const char* style = restyle_for(listing[i].text))
      if (auto st = doc.set_paragraph_style_of(i, style); !st) return st;
  if (cover_count > 0 && listing[cover_count - 1].is_empty()) return doc.delete_paragraph(cover_count - 1);
  return Status::ok();
}

}  // namespace

void fill_cover_placeholders(docx::DocxPackage& cover, const CoverTexts& texts) {
  auto listing = cover.paragraphs();
  fill_placeholders(cover, texts, listing);
}

Result<std::string> merge_cover_package(std::string body_package, const CoverMergeInput& input) {
  using R = Result<std::string>;
  std::vector<docx::ParagraphInfo> listing;
  auto cover = prepared_cover(input, listing);
  if (!cover) return R::error(cover.status().code(), cover.status().message());
  auto body = docx::DocxPackage::open_bytes(std::move(body_package), docx::DocxLimits::export_body(), true);
  if (!body) return R::error(body.code(), "추출한 본문을 읽을 수 없습니다: " + body.message());

  const std::string name = input.template_path.string();
  auto in_cover = [&](Status st) { return R::error(st.code(), name + ": " + st.message()); };
  const std::size_t cover_count = listing.size();
  if (auto st = cover->append_body(*body); !st) return in_cover(st);
  if (auto st = restyle_and_trim(*cover, cover->paragraphs(), cover_count); !st) return in_cover(st);
  return cover->package_bytes();
}

Result<std::string> merge_cover_document(const docx::Document& body, const CoverMergeInput& input) {
  using R = Result<std::string>;
  std::vector<docx::ParagraphInfo> listing;
  auto cover = prepared_cover(input, listing);
  if (!cover) return R::error(cover.status().code(), cover.status().message());
  const std::string name = input.template_path.string();
  auto in_cover = [&](Status st) { return R::error(st.code(), name + ": " + st.message()); };
  // The cover's own paragraphs in the cover; the body's as they are written after it. A body
  // paragraph reads as its runs' text without page breaks, as it would read from the saved body.
  if (auto st = restyle_and_trim(*cover, listing, listing.size()); !st) return in_cover(st);
  std::vector<docx::DocxPackage::Restyle> restyle;
  std::string text;
  const auto& blocks = body.body();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* p = std::get_if<docx::Paragraph>(&blocks[i]);
    if (!p) continue;
    text.clear();
    for (const docx::Run& r : p->runs())
      for (char c : r.text())
        if (c != '\f') text += c;
    if (const char* style = restyle_for(text)) restyle.push_back({i, style});
  }
  auto merged = cover->package_bytes_with(body, std::move(restyle));
  if (!merged) return in_cover(merged.status());
  return merged;
}

Status merge_cover(const std::filesystem::path& document, const CoverMergeInput& input) {
  auto body = read_whole_file(document);
  if (!body) return Status::error(StatusCode::Io, "파일을 읽을 수 없습니다: " + document.string());
  auto merged = merge_cover_package(std::move(*body), input);
  if (!merged) return merged.status();
  return docx::save_package_file(document, *merged);
}

Result<std::string> merge_cover_for_export(const docx::Document& body, const ExportStyleOptions& style,
                                           const std::filesystem::path& program_dir, Logger& log) {
  CoverMergeInput input;
  input.template_path = resolve_cover_template(style.book_cover_path, program_dir, log);
  input.texts = {style.text_school_grade, style.text_exam_type, style.text_week};
  input.styles = export_style_specs(style);
  return merge_cover_document(body, input);
}

}  // namespace kestrin::word_export
