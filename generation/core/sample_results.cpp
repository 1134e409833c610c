#include "generation/core/sample_results.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "generation/core/quizzes.hpp"
#include "generation/core/result_split.hpp"
#include "generation/core/result_split_text.hpp"

namespace kestrin {

using namespace split_text;

namespace {

// Picks come from a generator seeded by the request; `next() % n` keeps them the same on every
// standard library (the engine's output is fixed by the standard, distributions are not).
class Picker {
 public:
  explicit Picker(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : engine_() % n; }
  template <typename T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(i)]);
  }
  std::mt19937& engine() { return engine_; }

 private:
  std::mt19937 engine_;
};

std::uint32_t fnv1a(std::string_view a, std::string_view b, std::string_view c) {
  std::uint32_t h = 2166136261u;
  for (std::string_view s : {a, b, c}) {
    for (unsigned char ch : s) {
      h ^= ch;
      h *= 16777619u;
    }
    h ^= 0xFF;
    h *= 16777619u;
  }
  return h;
}

const char* const kFillerWords[] = {"students", "learning", "science", "history", "community", "language",
                                    "research", "culture",  "natural", "teacher", "problem",   "memory",
                                    "balance",  "creative", "journey", "energy",  "economy",   "network"};

// Distinct English words of the passage (letters only, at least four), in order; fillers when
// the passage has too few.
std::vector<std::string> passage_words(std::string_view passage, std::size_t at_least) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  std::string current;
  auto flush = [&] {
    if (current.size() >= 4 && seen.insert(ascii_lower(current)).second) words.push_back(current);
    current.clear();
  };
  for (char ch : passage) {
    if (std::isalpha(static_cast<unsigned char>(ch)))
      current += ch;
    else
      flush();
  }
  flush();
  for (const char* filler : kFillerWords) {
    if (words.size() >= at_least) break;
    if (seen.insert(filler).second) words.push_back(filler);
  }
  return words;
}

// Sentences of the passage (cut after ". ", "! ", "? " and line breaks), fillers when too few.
std::vector<std::string> passage_sentences(std::string_view passage, std::size_t at_least) {
  std::vector<std::string> sentences;
  std::string current;
  for (std::size_t i = 0; i < passage.size(); ++i) {
    const char ch = passage[i];
    if (ch == '\n') {
      if (!trim(current).empty()) sentences.push_back(trim(current));
      current.clear();
      continue;
    }
    current += ch;
    if ((ch == '.' || ch == '!' || ch == '?') && (i + 1 == passage.size() || passage[i + 1] == ' ')) {
      if (!trim(current).empty()) sentences.push_back(trim(current));
      current.clear();
    }
  }
  if (!trim(current).empty()) sentences.push_back(trim(current));
  for (std::size_t k = 0; sentences.size() < at_least; ++k)
    sentences.push_back("The " + std::string(kFillerWords[k % std::size(kFillerWords)]) + " matters to everyone.");
  return sentences;
}

// The passage with the first whole-word occurrence of `word` replaced.
std::string replace_word(std::string text, const std::string& word, const std::string& with) {
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
    const bool start_ok = p == 0 || !std::isalpha(static_cast<unsigned char>(text[p - 1]));
    const std::size_t end = p + word.size();
    const bool end_ok = end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
    if (start_ok && end_ok) return text.replace(p, word.size(), with);
  }
  return text + " " + with;
}

std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// A plausible wrong form of a word for grammar items.
std::string wrong_form(const std::string& w) {
  if (w.ends_with("ed")) return w.substr(0, w.size() - 2) + "ing";
  if (w.ends_with("s")) return w.substr(0, w.size() - 1);
  return w + "s";
}

std::string five_options(const std::vector<std::string>& words, std::size_t from) {
  std::string out;
  for (int k = 1; k <= 5; ++k)
    out += circled_number(k) + " " + words[(from + static_cast<std::size_t>(k)) % words.size()] + "\n";
  return out;
}

struct VocabEntry {
  const char* word;
  const char* meaning;
  const char* synonyms;
  const char* antonyms;
  const char* definition;
};
const VocabEntry kVocabulary[] = {
    {"happy", "행복한", "glad, joyful, cheerful", "sad, unhappy, gloomy", "feeling or showing pleasure"},
    {"big", "큰", "large, huge, vast", "small, tiny, little", "of considerable size"},
    {"strong", "강한", "powerful, sturdy, tough", "weak, feeble, frail", "having great physical power"},
    {"fast", "빠른", "quick, rapid, swift", "slow, sluggish, leisurely", "moving at high speed"},
    {"begin", "시작하다", "start, commence, launch", "end, finish, conclude", "to start doing something"},
    {"increase", "증가하다", "grow, rise, expand", "decrease, drop, shrink", "to become greater in amount"},
    {"ancient", "고대의", "old, antique, archaic", "modern, new, recent", "belonging to the very distant past"},
    {"brave", "용감한", "bold, fearless, daring", "cowardly, timid, fearful", "ready to face danger"},
    {"clear", "분명한", "obvious, plain, evident", "vague, unclear, obscure", "easy to understand"},
    {"common", "흔한", "usual, ordinary, frequent", "rare, unusual, uncommon", "occurring often"},
    {"expand", "확장하다", "enlarge, extend, widen", "contract, reduce, narrow", "to become larger"},
    {"accept", "받아들이다", "receive, take, approve", "reject, refuse, decline", "to agree to take something"},
    {"simple", "간단한", "easy, plain, basic", "complex, complicated, difficult", "easily understood or done"},
    {"rich", "부유한", "wealthy, affluent, prosperous", "poor, needy, broke", "having a great deal of money"},
    {"protect", "보호하다", "guard, defend, shield", "attack, harm, expose", "to keep safe from harm"},
    {"improve", "향상시키다", "enhance, better, upgrade", "worsen, damage, impair", "to make better"},
};

// Four to six entries: those whose word the passage uses first, then others by the picker.
std::vector<const VocabEntry*> vocabulary_for(std::string_view passage, Picker& pick) {
  const std::string lower = ascii_lower(passage);
  std::vector<const VocabEntry*> used, rest;
  for (const auto& e : kVocabulary) (lower.find(e.word) != std::string::npos ? used : rest).push_back(&e);
  pick.shuffle(rest);
  const std::size_t want = 4 + pick.below(3);
  for (const VocabEntry* e : rest) {
    if (used.size() >= want) break;
    used.push_back(e);
  }
  pick.shuffle(used);
  return used;
}

std::string synonym_table(std::string_view passage, Picker& pick) {
  std::string t = "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|";
  for (const VocabEntry* e : vocabulary_for(passage, pick))
    t += std::string("\n| ") + e->word + " | " + e->meaning + " | " + e->synonyms + " | " + e->antonyms + " |";
  return t;
}

std::string definition_table(std::string_view passage, Picker& pick) {
  std::string t = "| English Word | Korean Translation | Definition |\n|---|---|---|";
  for (const VocabEntry* e : vocabulary_for(passage, pick))
    t += std::string("\n| ") + e->word + " | " + e->meaning + " | " + e->definition + " |";
  return t;
}

std::string option_analysis(const std::vector<std::string>& words, std::size_t answer) {
  std::string out = "1. Option Analysis:\n";
  for (std::size_t k = 1; k <= 5; ++k)
    out += circled_number(static_cast<int>(k)) +
           (k == answer ? " 정답: 지문의 내용과 일치합니다.\n" : " 오답: 지문에서 근거를 찾을 수 없습니다.\n");
  out += "2. Conclusion: 정답은 " + circled_number(static_cast<int>(answer)) + "입니다. (" +
         words[answer % words.size()] + ")";
  return out;
}

// The quoted phrases of one 어휘종합 item: the word asked about (short) and the stretch of the
// passage it stands in (long), in the order the backend varies. Item 0 quotes the stretch as the
// passage writes it; item 1 adds a word the passage does not have there, so that a reader must
// narrow the stretch to the word and its neighbours; item 2 quotes the word alone.
std::string vocabulary_item_phrases(std::string_view passage, std::size_t item) {
  const std::vector<std::string> tokens = split_words(passage);
  auto bare = [](std::string w) {
    while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.back()))) w.pop_back();
    while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.front()))) w.erase(0, 1);
    return w;
  };
  // Word positions spread over the passage, each with a neighbour on both sides.
  std::vector<std::size_t> at;
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i)
    if (bare(tokens[i]).size() >= 4 && bare(tokens[i]) == tokens[i]) at.push_back(i);
  if (at.size() < 3) return "\"" + std::string(kFillerWords[item % std::size(kFillerWords)]) + "\"";
  const std::size_t i = at[(item * at.size()) / 3];
  const std::string short_phrase = tokens[i];
  const std::string stretch = tokens[i - 1] + " " + tokens[i] + " " + tokens[i + 1];
  if (item == 0) return "\"" + stretch + "\" \"" + short_phrase + "\"";
  if (item == 1) return "\"" + short_phrase + "\" \"indeed " + stretch + "\"";
  return "\"" + short_phrase + "\"";
}

}  // namespace

std::string sample_result_text(std::string_view key, std::string_view passage_id, std::string_view sent_passage) {
  // A parallel-question request carries the sample before the passage itself.
  std::string_view passage = sent_passage;
  if (const std::size_t p = passage.find("#Your Passage\n"); p != std::string_view::npos)
    passage = passage.substr(p + std::string_view("#Your Passage\n").size());
  passage = trim_view(passage);

  Picker pick(fnv1a(key, passage_id, passage));
  const std::vector<std::string> words = passage_words(passage, 12);
  const std::vector<std::string> sentences = passage_sentences(passage, 4);
  const std::string body = passage.empty() ? sentences[0] : std::string(passage);
  const std::string id(passage_id);
  const std::size_t answer = 1 + pick.below(5);
  const std::string answer_mark = circled_number(static_cast<int>(answer));
  const std::size_t base = pick.below(words.size());
  auto word = [&](std::size_t k) { return words[(base + k) % words.size()]; };
  auto has = [&](std::string_view part) { return key.find(part) != std::string_view::npos; };
  const bool hard = has("_Hard");

  // The same order of tests as the splitting, so a key gets the form its splitter reads.
  if (has("어휘1단계") || has("어휘2단계")) {
    std::string text = body;
    for (std::size_t k = 0; k < 3; ++k)
      text = replace_word(text, word(k), "❮ ■ " + word(k) + " / □ " + word(k + 5) + " ❯");
    return text;
  }
  if (has("어법1단계")) {
    std::string text = body;
    for (std::size_t k = 0; k < 3; ++k) text = replace_word(text, word(k), "❮ " + word(k) + " / " + word(k) + "ing ❯");
    return text;
  }
  if (has("어법2단계")) {
    const int count = hard ? 8 : 5;
    std::string text = body;
    std::vector<int> wrong;
    if (hard) {
      wrong = {2, static_cast<int>(4 + pick.below(4))};
    } else {
      wrong = {static_cast<int>(answer)};
    }
    for (int k = 1; k <= count; ++k) {
      const std::string w = word(static_cast<std::size_t>(k));
      const bool is_wrong = std::find(wrong.begin(), wrong.end(), k) != wrong.end();
      text = replace_word(text, w, circled_number(k) + "[" + (is_wrong ? wrong_form(w) : w) + "]");
    }
    std::string out = "다음 글의 밑줄 친 부분 중, 어법상 틀린 것을 모두 고르시오.\n" + text + "\nAnswer: ";
    if (!hard)
      return out + answer_mark + "\nOriginal form: " + word(answer) + "\nExplanation: 어법상 " + word(answer) +
             "가 맞습니다.";
    for (std::size_t i = 0; i < wrong.size(); ++i) out += (i ? " " : "") + circled_number(wrong[i]);
    out += "\nOriginal form:";
    for (int k : wrong) out += "\n" + circled_number(k) + " " + word(static_cast<std::size_t>(k));
    return out;
  }
  if (has("어휘3단계")) {
    std::string text = body;
    for (int k = 1; k <= 5; ++k) {
      const std::string w = word(static_cast<std::size_t>(k));
      text = replace_word(text, w,
                          circled_number(k) + "(" + (static_cast<std::size_t>(k) == answer ? word(k + 6) : w) + ")");
    }
    return "Step 1:\n다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임이 적절하지 않은 것은?\n" + text +
           "\nStep 2:\n각 선택지를 문맥과 비교합니다.\nAnswer: " + answer_mark + " (" + word(answer + 6) + " → " +
           word(answer) + ")\nExplanation:\n문맥상 " + word(answer) + "가 알맞습니다.";
  }
  if (has("내용일치")) {
    const bool korean = has("(한)");
    std::string questions, answers;
    const std::size_t n = std::min<std::size_t>(5, std::max<std::size_t>(3, sentences.size()));
    for (std::size_t k = 0; k < n; ++k) {
      const bool truth = pick.below(2) == 0;
      const std::string s = sentences[k % sentences.size()];
      questions += "(" + std::to_string(k + 1) + ") " +
                   (korean ? "지문에 따르면 다음 내용이 언급되어 있다: " + s
                           : (truth ? s : "It is not true that " + lower_first(s))) +
                   " ❮ T / F ❯\n";
      // The backend writes its verdicts in several ways: bare, in bold, or after a few words.
      const bool is_true = truth || korean;
      static const char* const kTrueForms[] = {"True. ", "**True.** ", "The statement is True. "};
      static const char* const kFalseForms[] = {"False. ", "**False.** ", "Not True. ", "The statement is False. "};
      const std::string verdict =
          is_true ? kTrueForms[(k + base) % std::size(kTrueForms)] : kFalseForms[(k + base) % std::size(kFalseForms)];
      answers += "(" + std::to_string(k + 1) + ") " + verdict + "지문의 " + std::to_string(k + 1) +
                 "번째 문장을 근거로 합니다.\n";
    }
    return "Questions:\n" + questions + "Answers:\n" + answers;
  }
  if (has("밑줄의미") || has("요지")) {
    const bool gist = has("요지");
    return std::string(gist ? "다음 글의 요지로 가장 적절한 것은?\n"
                            : "밑줄 친 부분이 다음 글에서 의미하는 바로 가장 적절한 것은?\n") +
           replace_word(body, word(0), "<u>" + word(0) + "</u>") + "\n" + five_options(words, base) +
           "Answer: " + answer_mark + "\nExplanation: 글의 흐름상 " + answer_mark + "이 가장 적절합니다. (" + id + ")";
  }
  if (has("함축의미") || has("삽입")) {
    const bool insertion = has("삽입");
    std::string item;
    if (insertion) {
      item = "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳은?\n" + sentences[1] + "\n";
      for (std::size_t k = 0; k < sentences.size() && k < 5; ++k)
        item += "( " + circled_number(static_cast<int>(k + 1)) + " ) " + sentences[k] + "\n";
    } else {
      item = "밑줄 친 부분이 다음 글에서 의미하는 바로 가장 적절한 것은?\n" + body + "\n" + five_options(words, base);
    }
    return item + "Answer: " + answer_mark + "\n" + option_analysis(words, answer);
  }
  if (has("빈칸추론")) {
    const std::string phrase = word(0) + " " + word(1);
    std::string text = replace_word(body, word(0), "__________");
    // The note comes in two forms: "<Original expression: …>" or a labelled line with the text in
    // angle brackets.
    const std::string note =
        pick.below(2) == 0 ? "<Original expression: " + phrase + ">" : "Original expression: <" + phrase + ">";
    return "다음 빈칸에 들어갈 말로 가장 적절한 것은?\n" + text + "\n" + five_options(words, base) +
           "Answer: " + answer_mark + "\n" + note + "\n" + option_analysis(words, answer);
  }
  if (has("추론") || has("주제") || has("제목") || (has("요약") && !has("요약문"))) {
    const char* question =
        has("추론불가") ? "다음 글의 내용으로부터 추론할 수 없는 것은?"
        : has("추론")   ? "다음 글의 내용으로부터 추론할 수 있는 것은?"
        : has("주제")   ? "다음 글의 주제로 가장 적절한 것은?"
        : has("제목")   ? "다음 글의 제목으로 가장 적절한 것은?"
                        : "다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?";
    std::string d = answer_mark;
    if (has("추론") && hard) d += circled_number(static_cast<int>(answer % 5 + 1));
    return std::string(question) + "\n" + body + "\n" + five_options(words, base) + "Answer: " + d + "\n" +
           option_analysis(words, answer);
  }
  if (has("순서")) {
    // Too few sentences of its own: no order item, as the backend answers.
    const std::vector<std::string> own = passage_sentences(passage, 0);
    if (own.size() < (hard ? 5u : 4u)) return "문제 미출제";
    if (hard) {
      // Four parts (A) to (D), answered by their order itself.
      const std::string orders[] = {"(B) - (D) - (A) - (C)", "(C) - (A) - (D) - (B)", "(D) - (B) - (C) - (A)",
                                    "(A) - (C) - (B) - (D)", "(B) - (A) - (D) - (C)"};
      return "주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 쓰시오.\n" + sentences[0] + "\n(A) " + sentences[1] +
             "\n(B) " + sentences[2] + "\n(C) " + sentences[3] + "\n(D) " + sentences[4] +
             "\nAnswer: " + orders[answer - 1] + "\n" + option_analysis(words, answer);
    }
    // Three parts and five choices of their order, answered by the choice's number.
    const std::string orders[] = {"(A) - (C) - (B)", "(B) - (A) - (C)", "(B) - (C) - (A)", "(C) - (A) - (B)",
                                  "(C) - (B) - (A)"};
    std::string choices;
    for (int k = 1; k <= 5; ++k) choices += circled_number(k) + " " + orders[k - 1] + "\n";
    return "주어진 글 다음에 이어질 글의 순서로 가장 적절한 것은?\n" + sentences[0] + "\n(A) " + sentences[1] +
           "\n(B) " + sentences[2] + "\n(C) " + sentences[3] + "\n" + choices + "Answer: " + answer_mark + "\n" +
           option_analysis(words, answer);
  }
  if (has("연결어")) {
    const std::string pairs[] = {"However - Therefore", "For example - In addition", "In contrast - As a result",
                                 "Moreover - Nevertheless", "Instead - Similarly"};
    std::string options;
    for (int k = 1; k <= 5; ++k) options += circled_number(k) + " " + pairs[k - 1] + "\n";
    return "다음 글의 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?\n" + sentences[0] + " (A) ______ " + sentences[1] +
           " (B) ______ " + sentences[2] + "\n" + options + "Answer: " + answer_mark + " " + pairs[answer - 1] +
           "\nExplanation: 앞뒤 문장의 관계로 보아 " + pairs[answer - 1] + "가 알맞습니다.";
  }
  if (has("요약문")) {
    return "Summary: " + sentences[0] + " The passage, " + id + ", stresses " + word(0) + " and " + word(1) +
           ".\n요약: " + word(0) + "와 " + word(1) + "의 중요성을 다룬 글이다.";
  }
  if (has("빈칸암기")) {
    std::string text = body;
    for (std::size_t k = 0; k < 4; ++k) text = replace_word(text, word(k), "(" + std::to_string(k + 1) + ") ________");
    std::string key_lines = "\n\n[정답]";
    for (std::size_t k = 0; k < 4; ++k) key_lines += "\n(" + std::to_string(k + 1) + ") " + word(k);
    return text + key_lines;
  }
  if (has("영작1") || has("영작2")) {
    const std::size_t which = pick.below(sentences.size());
    // Up to eight words of one sentence are the span to compose; the rest of it stays.
    std::vector<std::string> span_words = split_words(sentences[which]);
    std::vector<std::string> rest_words;
    if (span_words.size() > 8) {
      rest_words.assign(span_words.begin() + 8, span_words.end());
      span_words.resize(8);
    }
    std::string span = join(span_words, " ");
    while (!span.empty() && (span.back() == '.' || span.back() == '!' || span.back() == '?')) span.pop_back();
    if (split_words(span).empty()) span = "the " + word(0) + " matters";
    std::string text;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
      if (k) text += " ";
      text += k == which ? "[[" + span + "]]" + (rest_words.empty() ? "." : " " + join(rest_words, " ")) : sentences[k];
    }
    return text + "\n해석: 지문 " + id + "의 밑줄 친 부분(" + std::to_string(split_words(span).size()) +
           "단어)의 우리말 해석";
  }
  if (has("동형문제")) {
    return "[Passage]\n" + body + "\n[Question]\n다음 글의 주제로 가장 적절한 것은?\n" + five_options(words, base) +
           "[Answer]\n" + answer_mark + "\n[Explanation]\n" + word(answer) + "에 관한 글이므로 " + answer_mark +
           "이 정답입니다.";
  }
  if (has("어휘종합") || has("내용종합")) {
    const bool vocabulary = has("어휘종합");
    std::string items, answers;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t correct = 1 + pick.below(4);
      const std::string n = "(" + std::to_string(k + 1) + ")";
      if (vocabulary) {
        items += n + " " + vocabulary_item_phrases(passage, k) + "\n";
      } else {
        items += n + " 지문의 " + std::to_string(k + 1) + "번째 문장과 일치하는 것은?\n";
      }
      for (int o = 1; o <= 4; ++o) items += circled_number(o) + " " + word(k + static_cast<std::size_t>(o)) + " ";
      items += "\n";
      answers += n + " " + circled_number(static_cast<int>(correct)) + " " + word(k + correct) + "\n";
    }
    return items + "Answers:\n" + answers;
  }
  if (has("동반의어문제1_Normal") || has("동반의어문제2_Normal")) {
    const auto quiz = 동반의어문제출제(
        synonym_table(passage, pick), has("문제1") ? SynonymQuizKind::ChooseSynonym : SynonymQuizKind::ChooseNonSynonym,
        pick.engine());
    return quiz.value_or("Error");
  }
  if (has("동반의어")) return synonym_table(passage, pick);
  if (has("영영정의문제_Normal"))
    return 영영정의문제출제(definition_table(passage, pick), pick.engine()).value_or("Error");
  if (has("영영정의")) return definition_table(passage, pick);
  if (has("커스텀")) {
    return "지문 " + id + "에 대한 커스텀 문항입니다.\n" + sentences[0] + "\n다음 중 " + word(0) +
           "의 의미로 가장 알맞은 것은?\n" + five_options(words, base) + "Answer: " + answer_mark +
           "\nExplanation: " + word(0) + "는 문맥상 " + answer_mark + "의 의미로 쓰였습니다.";
  }
  return "Sample result for " + std::string(key) + " (" + id + "): " + sentences[0];
}

}  // namespace kestrin
