#pragma once
// The rewrite ("edit") functions: between reading a question row and laying it out, each item's
// cells pass through the function of its type. A function separates the passage from the
// question, puts the Korean exam stem in place of the stored English one, letters and numbers the
// two-way choices with their answer lines, and for a few types draws its part of the page itself.
//
// Keys: "<type>_편집" for type sheets, "<type>_편집_실모" for mock-test items, "<exam type>_편집_기출"
// for past-exam set items; 내용일치(한) is keyed without parentheses ("내용일치한_편집").
#include <functional>
#include <map>
#include <string>

#include "platform/docx/docx_document.hpp"
#include "platform/logger.hpp"
#include "platform/status.hpp"

namespace kestrin::word_export {

struct EditItem {
  std::string title;        // passage id, or "{n}." on mock-test and past-exam pages
  std::string passage;      // column B
  std::string question;     // column C as stored
  std::string answer;       // column D
  std::string explanation;  // column E
};

struct EditResult {
  std::string title, passage, stem, question, answer, explanation;
};

struct EditEnv {
  docx::Document* doc = nullptr;  // given only to the functions that take the document
  Logger& log;
  const std::function<double()>& random;  // uniform in [0, 1)
};

// A failure with an empty message is one the function has logged itself.
using EditFunction = Result<EditResult> (*)(const EditItem&, EditEnv&);
struct EditEntry {
  EditFunction function = nullptr;
  bool takes_doc = false;
};

const std::map<std::string, EditEntry, std::less<>>& function_map();

// "빈칸추론_Hard" -> "빈칸추론_편집", "내용일치(한)_Normal" -> "내용일치한_편집".
std::string function_name_for(std::string key);

// Calls one edit function. A missing name or a failing function is logged and gives the fallback:
// the item's title, passage, answer and explanation with an empty stem and question. `sheet` and
// `item_id` name the item in the failure line ("Error executing {function}: 시트 '{sheet}',
// 지문번호 {id}: {reason}"), so the teacher finds the item whose question stayed empty.
EditResult process_question_part(docx::Document& doc, const std::string& function_name, const EditItem& item,
                                 Logger& log, const std::function<double()>& random, std::string_view sheet = {},
                                 std::string_view item_id = {});

// The choice lettering of vocabulary and grammar brackets ("❮ ■ right / □ wrong ❯"): numbers
// the brackets, swaps about half of them, and gives the lettered text and the answer lines.
struct Lettering {
  std::string text;
  std::string answer;
};
Lettering letter_choices(const std::string& text, const std::function<double()>& random, Logger& log);

// Long-reading sub-questions: ("문제1)", text up to the next marker) pairs.
std::vector<std::pair<std::string, std::string>> split_multi_questions(const std::string& text);
// One answer per non-blank character ("①④" or "① ④" -> "①", "④").
std::vector<std::string> split_answers(const std::string& text);
std::map<std::string, std::string> split_explanations(const std::string& text);

}  // namespace kestrin::word_export
