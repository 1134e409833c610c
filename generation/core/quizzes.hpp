#pragma once
// The quizzes built on this computer from the word-list tables that the backend made before
// (동반의어 and 영영정의 rows, column C). Their result texts carry "Answers:" and
// "Explanations:" for result가공_동반의어문제 and result가공_영영정의문제.
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace kestrin {

enum class SynonymQuizKind {
  ChooseSynonym,     // "type1": pick the synonym among one synonym and three antonyms
  ChooseNonSynonym,  // "type2": pick the antonym among three synonyms and one antonym
};

// "type1" / "type2"; nullopt for anything else.
std::optional<SynonymQuizKind> synonym_quiz_kind(std::string_view name);

// Synonym quiz from a 동반의어 table (header, separator, then "| word | 뜻 | syn, syn | ant, ant |").
// Blank and malformed lines are skipped; synonyms and antonyms are de-duplicated (a term listed
// on both sides is dropped from both); only words with at least three of each take part.
// nullopt when no word takes part.
std::optional<std::string> 동반의어문제출제(std::string_view word_list, SynonymQuizKind kind, std::mt19937& rng);

// Definition quiz from a 영영정의 table ("| word | 뜻 | definition |"). Lines that do not hold
// exactly three cells are skipped, and a word listed twice is taken once. nullopt when no entry.
std::optional<std::string> 영영정의문제출제(std::string_view word_list, std::mt19937& rng);

}  // namespace kestrin
