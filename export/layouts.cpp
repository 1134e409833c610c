// Problem layouts of type-sheet items, and the blocks mock-test and past-exam pages share.
#include <QRegularExpression>
#include <QString>

#include "export/converter_run.hpp"
#include "export/doc_format.hpp"

namespace kestrin::word_export {
namespace {

// Printed only when draw_summary_block gets with_stem. On the exam pages the title line carries
// this sentence from the edit function, so the block leaves it out.
constexpr const char* kSummaryStemPrinted =
    "다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?";

void passage_box(docx::Document& doc, const std::string& text, BoxWriter writer) {
  write_box(add_box(doc).cell(0, 0), text, writer);
}

// Before the first "①": the stem; from it on: the choices. Without "①" the whole part is the stem.
void stem_split(docx::Document& doc, const std::string& passage, const std::string& question, bool implied) {
  std::size_t at = question.find("①");
  std::string stem = trim(at == std::string::npos ? question : question.substr(0, at));
  std::string choices = at == std::string::npos ? std::string() : trim(question.substr(at));
  docx::Paragraph& p = doc.add_paragraph("Normal_modified");
  if (implied)
    add_double_bracket_emphasis(p, stem);
  else
    add_formatted_text(p, stem, {"않은"});
  passage_box(doc, passage, BoxWriter::BoldUnderlineMarks);
  if (!choices.empty()) add_question_lines(doc, choices);
}

// The insertion places "( ① )" … "( ⑤ )" with no-break spaces inside, so a line never breaks
// within one.
std::string places_kept_whole(const std::string& text) {
  // Matches one ordinary space on each side of a mark from ① to ⑤; "(①)" without spaces passes
  // through unchanged.
  static const QRegularExpression place(QStringLiteral("\\( ([\\x{2460}-\\x{2464}]) \\)"));
  return QString::fromStdString(text).replace(place, QStringLiteral("(\u00A0\\1\u00A0)")).toStdString();
}

}  // namespace

// Makes one paragraph per line. With footnotes_right, lines that start with "*" take the
// Normal_right style instead of that of the choices.
void add_question_lines(docx::Document& doc, const std::string& text, bool footnotes_right) {
  for (const std::string& line : split_lines(places_kept_whole(text)))
    doc.add_paragraph(footnotes_right && starts_with(line, "*") ? "Normal_right" : "Normal_modified", line);
}

// Draws, from top to bottom, the optional stem, the boxed passage, an arrow, the boxed summary
// sentence and the choices. The question holds summary and choices together; "(A) -" marks where
// the choices begin, and without it the whole text is the summary.
void draw_summary_block(docx::Document& doc, const std::string& passage, std::string question, bool with_stem) {
  // Takes the stem out together with its line break; a stored stem in other words would stay and
  // land in the summary box.
  question = replace_all(std::move(question), std::string(kSummaryStemStored) + "\n", "");
  if (with_stem) doc.add_paragraph("Normal_modified", kSummaryStemPrinted).align = docx::Align::Left;
  passage_box(doc, passage, BoxWriter::BoldUnderlineMarks);
  doc.add_paragraph("Normal_modified", "⇩").align = docx::Align::Center;
  std::size_t at = question.find("(A) -");
  std::string summary = trim(at == std::string::npos ? question : question.substr(0, at));
  std::string choices = at == std::string::npos ? std::string() : trim(question.substr(at));
  passage_box(doc, summary, BoxWriter::RemoveMarks);
  // The header has to be rewritten before the " -" rule below, which would otherwise break up "(A)
  // - (B)" and leave nothing to match. A choice such as "① gain - loss" then has a tab, "..." and
  // a tab in place of " -".
  choices = replace_all(std::move(choices), "(A) - (B)", "          (A)\t\t       (B)");
  choices = replace_all(std::move(choices), " -", "\t...\t");
  if (choices.empty()) return;
  for (const std::string& line : split_lines(choices)) {
    docx::Paragraph& p = doc.add_paragraph("Normal_modified", line);
    p.left_tabs = {docx::dxa_from_inches(1.1)};
  }
}

// Splits the question into stem, task and optional [보기] example, boxes the task, sets the example
// above a ruled answer line and returns the stem. Pass with_stem as false where a title line
// already shows it.
std::string draw_composition_block(docx::Document& doc, const std::string& question, bool second, bool with_stem) {
  static const QRegularExpression first_stem(QStringLiteral("다음의 밑줄 친[^\\n]*?\\)"));
  static const QRegularExpression second_stem(QStringLiteral("\\[보기\\]에[^\\n]*?\\)"));
  const QString q = QString::fromStdString(question);
  QRegularExpressionMatch m = (second ? second_stem : first_stem).match(q);
  std::string stem = m.hasMatch() ? m.captured(0).toStdString() : std::string();
  // The stem must go before the search below, because the second form itself begins with "[보기]에"
  // and would be taken for the start of the example.
  std::string rest = trim(stem.empty() ? question : replace_all(question, stem, ""));
  std::string task = rest, example;
  std::size_t at = rest.find("[보기]");
  if (at != std::string::npos) {
    task = trim(rest.substr(0, at));
    example = "[보기] " + trim(rest.substr(at + std::string("[보기]").size()));
  }
  if (with_stem) add_word_count_emphasis(doc.add_paragraph("Normal_modified"), stem);
  passage_box(doc, task, BoxWriter::BoldUnderlineMarks);
  add_question_lines(doc, example + "\n\n → " + std::string(92, '_'));
  return stem;
}

void add_title_line(docx::Document& doc, const std::string& line, const std::string& type_key) {
  docx::Paragraph& p = doc.add_paragraph("Normal_left");
  if (contains(type_key, "함축의미"))
    add_double_bracket_emphasis(p, line);
  else if (contains(type_key, "영작2"))
    add_word_count_emphasis(p, line);
  else
    add_formatted_text(p, line, words_present(line, {"없는", "않는", "않은", "틀린", "2개", "3개"}));
}

// Picks the layout by substrings of fn, and the first hit wins, so branch order matters: "빈칸추론"
// also contains "추론" and has to be tested before it. answer and explanation are in-out and are
// overwritten in the first two branches only.
void draw_problem_layout(ExportRun& run, const std::string& fn, const std::string& passage, const std::string& question,
                         std::string& answer, std::string& explanation) {
  docx::Document& doc = run.doc;
  auto any = [&](std::initializer_list<const char*> parts) {
    for (const char* part : parts)
      if (contains(fn, part)) return true;
    return false;
  };
  auto box_then_lines = [&](BoxWriter writer) {
    passage_box(doc, passage, writer);
    add_question_lines(doc, question);
  };
  if (any({"동반의어_편집", "영영정의_편집"})) {
    insert_word_table(doc, parse_data(question), contains(fn, "영영정의_편집"), run.log);
    answer = explanation = " ";
  } else if (any({"커스텀", "요약문"})) {
    add_question_lines(doc, question);
    answer = explanation = " ";
  } else if (any({"어휘1단계", "어휘2단계", "어법1단계"})) {
    // vocab1, vocab2 and grammar1 return the lettered text as the question, so the question fills
    // the box and passage is not printed.
    write_box(add_box(doc).cell(0, 0), question, BoxWriter::BoldNumberedBrackets);
  } else if (any({"어휘3단계", "어법2단계"})) {
    box_then_lines(BoxWriter::BoldUnderlineMarks);
  } else if (any({"밑줄의미", "함축의미"})) {
    stem_split(doc, passage, question, contains(fn, "함축의미"));
  } else if (any({"빈칸추론"})) {
    box_then_lines(BoxWriter::RemoveMarks);
  } else if (any({"내용일치", "추론", "순서", "삽입", "주제", "제목", "요지", "어휘종합", "내용종합"})) {
    box_then_lines(BoxWriter::BoldUnderlineMarks);
  } else if (any({"요약_편집"})) {
    draw_summary_block(doc, passage, question, true);
  } else if (any({"영영정의문제"})) {
    box_then_lines(BoxWriter::BoldMarks);
  } else if (any({"영작1"})) {
    draw_composition_block(doc, question, false, true);
  } else if (any({"영작2"})) {
    draw_composition_block(doc, question, true, true);
  } else if (any({"동형문제"})) {
    box_then_lines(BoxWriter::BoldUnderlineMarks);
  }
  // Anything else: the edit function has drawn the item itself.
}

}  // namespace kestrin::word_export
