/*
 * Builds two kinds of quiz from word-list tables, without any request to the backend. Both makers
 * skip the table's two head lines, keep the usable rows, shuffle them with the caller's random
 * engine and write one text: the items, then "Answers:", then "Explanations:". The number "(n)" is
 * given after the shuffle and ties an item to its answer and its explanation. The two headings are
 * what quiz_cells in result_split.cpp cuts at, so both sides must change together.
 */
#include "generation/core/quizzes.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "generation/core/result_split.hpp"
#include "generation/core/result_split_text.hpp"

namespace kestrin {

using namespace split_text;

namespace {

// The word lines of a table: the header and the separator line are skipped unread.
std::vector<std::string_view> word_lines(std::string_view table) {
  // Trimming first keeps blank lines above the table from being counted as its header. A table of
  // two lines or fewer has no words, and the size test also keeps the erase below within range.
  std::vector<std::string_view> lines = split_lines(trim_view(table));
  if (lines.size() <= 2) return {};
  lines.erase(lines.begin(), lines.begin() + 2);
  return lines;
}

// The cells of one table line by position, each trimmed: "| a | b |" -> {"a", "b"}.
std::vector<std::string> cells_of(std::string_view line) {
  std::string_view body = trim_view(line);
  if (body.find('|') == std::string_view::npos) return {};
  // Only one bar is taken off each end; removing more would shift the positions by which the cells
  // are read.
  if (body.starts_with("|")) body.remove_prefix(1);
  if (body.ends_with("|")) body.remove_suffix(1);
  std::vector<std::string> cells;
  for (const std::string& cell : split_on(body, "|")) cells.push_back(trim(cell));
  return cells;
}

// Terms of a synonym or antonym cell, split at ", ", without blanks and repeats (letter case
// ignored; the first spelling stays).
std::vector<std::string> terms_of(const std::string& cell) {
  std::vector<std::string> terms;
  std::unordered_set<std::string> seen;
  for (const std::string& part : split_on(cell, ", ")) {
    std::string term = trim(part);
    // The lowered form is used for the comparison alone: "big, Big, large" gives "big" and
    // "large". The separator includes the space, so "big,large" stays one term.
    if (term.empty() || !seen.insert(ascii_lower(term)).second) continue;
    terms.push_back(std::move(term));
  }
  return terms;
}

// One usable table row. After read_synonym_table both lists hold at least three terms, and no term
// stands in both.
struct SynonymEntry {
  std::string word, meaning;
  std::vector<std::string> synonyms, antonyms;
};

std::vector<SynonymEntry> read_synonym_table(std::string_view table) {
  std::vector<SynonymEntry> entries;
  for (std::string_view line : word_lines(table)) {
    const std::vector<std::string> cells = cells_of(line);
    // Blank lines, lines without bars and lines without a word and its meaning are skipped.
    if (cells.size() < 2 || cells[0].empty() || cells[1].empty()) continue;
    SynonymEntry e{cells[0], cells[1], {}, {}};
    if (cells.size() > 2) e.synonyms = terms_of(cells[2]);
    if (cells.size() > 3) e.antonyms = terms_of(cells[3]);
    // A term listed on both sides is no fair option on either.
    std::unordered_set<std::string> syn, ant;
    // Both sets are filled before either list is cut. If the synonyms were cut first and their set
    // taken afterwards, a shared term would be missing from it and would survive among the
    // antonyms.
    for (const auto& s : e.synonyms) syn.insert(ascii_lower(s));
    for (const auto& a : e.antonyms) ant.insert(ascii_lower(a));
    std::erase_if(e.synonyms, [&](const std::string& s) { return ant.count(ascii_lower(s)) > 0; });
    std::erase_if(e.antonyms, [&](const std::string& a) { return syn.count(ascii_lower(a)) > 0; });
    // Either quiz kind draws three terms from one side and one from the other, so three on both
    // sides is enough for both. Three synonyms of which one is shared leave two, and the word is
    // dropped.
    if (e.synonyms.size() >= 3 && e.antonyms.size() >= 3) entries.push_back(std::move(e));
  }
  return entries;
}

// Needs at least n terms in `from`: resize would otherwise fill up with empty options. Shuffling a
// copy and keeping its front gives n different positions, and so different terms, as terms_of
// removed the repeats.
std::vector<std::string> draw_distinct(const std::vector<std::string>& from, std::size_t n, std::mt19937& rng) {
  std::vector<std::string> pool = from;
  std::shuffle(pool.begin(), pool.end(), rng);
  pool.resize(n);
  return pool;
}

// `from` must not be empty, or size() - 1 would wrap round to a huge index. The reference points
// into `from`.
const std::string& draw_one(const std::vector<std::string>& from, std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
  return from[pick(rng)];
}

}  // namespace

std::optional<SynonymQuizKind> synonym_quiz_kind(std::string_view name) {
  if (name == "type1") return SynonymQuizKind::ChooseSynonym;
  if (name == "type2") return SynonymQuizKind::ChooseNonSynonym;
  return std::nullopt;
}

std::optional<std::string> 동반의어문제출제(std::string_view word_list, SynonymQuizKind kind, std::mt19937& rng) {
  std::vector<SynonymEntry> entries = read_synonym_table(word_list);
  if (entries.empty()) return std::nullopt;
  std::shuffle(entries.begin(), entries.end(), rng);

  std::vector<std::string> items, answers, explanations;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SynonymEntry& e = entries[i];
    const std::string idx = "(" + std::to_string(i + 1) + ")";
    std::vector<std::string> options;
    std::string correct, question;
    if (kind == SynonymQuizKind::ChooseSynonym) {
      correct = draw_one(e.synonyms, rng);
      options = draw_distinct(e.antonyms, 3, rng);
      question = idx + " 다음 단어의 동의어를 고르시오: " + e.word;
    } else {
      options = draw_distinct(e.synonyms, 3, rng);
      correct = draw_one(e.antonyms, rng);
      question = idx + " 다음 단어의 동의어가 아닌 것을 고르시오: " + e.word;
    }
    // The right option joins last and is then mixed in, so its place among ① to ④ says nothing.
    options.push_back(correct);
    std::shuffle(options.begin(), options.end(), rng);
    std::string line;
    std::string answer_number;
    for (std::size_t k = 0; k < options.size(); ++k) {
      line += circled_number(static_cast<int>(k + 1)) + " " + options[k] + "\t";
      // The right option is found again by its text after the shuffle. That is unambiguous because
      // a term on both sides was dropped earlier, so none of the three other options can equal it.
      if (options[k] == correct) answer_number = circled_number(static_cast<int>(k + 1));
    }
    items.push_back(question + "\n" + line + "\n");
    answers.push_back(idx + " " + answer_number);
    explanations.push_back(idx + " " + e.meaning);
  }
  return join(items, "\n") + "\nAnswers:\n" + join(answers, "\n") + "\nExplanations:\n" + join(explanations, "\n");
}

std::optional<std::string> 영영정의문제출제(std::string_view word_list, std::mt19937& rng) {
  struct Entry {
    std::string word, meaning, definition;
  };
  std::vector<Entry> entries;
  std::unordered_set<std::string> seen;
  for (std::string_view line : word_lines(word_list)) {
    std::vector<std::string> pieces;
    for (const std::string& piece : split_on(line, "|")) {
      std::string p = trim(piece);
      // Dropping empty pieces also removes those outside the outer bars: "| cat | 고양이 | a small
      // animal |" leaves exactly three.
      if (!p.empty()) pieces.push_back(std::move(p));
    }
    // Exactly word, meaning and definition; a definition holding "|" gives more and is left out.
    if (pieces.size() != 3 || !seen.insert(ascii_lower(pieces[0])).second) continue;
    entries.push_back({pieces[0], pieces[1], pieces[2]});
  }
  if (entries.empty()) return std::nullopt;

  std::vector<std::string> bank;
  for (const auto& e : entries) bank.push_back(e.word);
  // The word bank and the items are shuffled separately; otherwise the bank would list the answers
  // in the order of the questions.
  std::shuffle(bank.begin(), bank.end(), rng);
  std::shuffle(entries.begin(), entries.end(), rng);

  std::string text = "[보기] " + join(bank, " / ") + "\n";
  text += "아래 주어진 정의에 해당하는 단어를 위 [보기]에서 골라 쓰시오.\n";
  std::string answers, explanations;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string idx = "(" + std::to_string(i + 1) + ") ";
    text += idx + entries[i].definition + "\n";
    answers += idx + entries[i].word + "\n";
    explanations += idx + entries[i].meaning + "\n";
  }
  return text + "\nAnswers:\n" + answers + "\nExplanations:\n" + explanations;
}

}  // namespace kestrin
