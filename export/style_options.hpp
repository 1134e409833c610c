#pragma once
// The look of an exported document: fonts, sizes, colours and line spacings of its text roles,
// the tag-removal flag of the section titles, the cover template and the three cover texts.
// The main frame keeps one record for the program run; the export window hands a copy to the
// converter. The JSON forms of its two files are read and written by the export state code.
#include <filesystem>
#include <set>
#include <string>

namespace kestrin::word_export {

// The cover template used when the record names none: assets/bookcovers/bookcover01.docx
// below the program folder.
std::filesystem::path default_cover_path(const std::filesystem::path& program_dir);

struct ExportStyleOptions {
  std::string selected_font_for_title = "나눔고딕";  // type titles, answer-key headings
  std::string selected_font_for_num = "나눔고딕";    // passage numbers (item headings)
  std::string selected_font_for_text = "나눔고딕";   // passages and questions
  std::string selected_font_for_exp = "나눔고딕";    // answer key and grid
  double size_heading = 12;                          // points
  double size_num = 10;
  double size_text = 8;
  double size_exp = 7;
  std::string color_heading = "#335581";  // "#" and six hex digits
  std::string color_num = "#4B76B0";
  std::string color_text = "#000000";
  std::string color_exp = "#000000";
  double line_text = 1.2;  // multiples of single spacing
  double line_exp = 1.1;
  bool tagremoval_flag = false;  // true: section titles show the type without its level
  // File key "last_clicked_button". Empty means the default cover of the program folder;
  // "No button clicked" is passed on as it is (the merge then fails and logs it).
  std::string book_cover_path;
  std::string text_school_grade = "2024 한국학교 1학년 1학기";  // file key "school_grade"
  std::string text_exam_type = "중간고사 내신대비";             // file key "exam_type"
  std::string text_week = "1주차 숙제";                         // file key "week"
  // File keys of the sizes and line spacings that came as numbers with a fraction ("12.0",
  // "10.5"), so they are written back in that form; the others are written whole when they are.
  std::set<std::string, std::less<>> fraction_form;

  // The defaults with the cover set to the program folder's default template.
  static ExportStyleOptions defaults(const std::filesystem::path& program_dir);
};

}  // namespace kestrin::word_export
